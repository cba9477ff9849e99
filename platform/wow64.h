#pragma once
// 64-bit Windows and the file-system redirection of this 32-bit process.

// 1 when the operating system is 64-bit (x64, IA-64, Alpha 64 or ARM64), else 0.
int Is64BitWindows();

// Non-zero switches the file-system redirection off and keeps the old state
// in one process-wide slot; 0 restores the state kept there. Nothing happens
// on 32-bit Windows or where the system lacks the switch. There is one slot:
// callers pair a switch-off with its switch-back, never nest them, and switch
// from one thread at a time.
void SetWow64Redirection(int off);

// Switches the redirection off for the life of a scope.
class Wow64RedirectionOff {
  public:
    Wow64RedirectionOff() { SetWow64Redirection(1); }
    ~Wow64RedirectionOff() { SetWow64Redirection(0); }
    Wow64RedirectionOff(const Wow64RedirectionOff&) = delete;
    Wow64RedirectionOff& operator=(const Wow64RedirectionOff&) = delete;
};
