#pragma once
// 64-bit Windows and the file-system redirection of this 32-bit process.

// 1 when the operating system is 64-bit (x64, IA-64, Alpha 64 or ARM64), else 0.
int Is64BitWindows();

// Non-zero switches the file-system redirection off and keeps the old state
// in one process-wide slot; 0 restores the state kept there. Nothing happens
// on 32-bit Windows or where the system lacks the switch. Switch-offs nest:
// one made while another is outstanding keeps the first saved state, and only
// the switch-back that pairs with the outermost one restores it; a switch-back
// with none outstanding does nothing. There is one slot: switch from one
// thread at a time.
void SetWow64Redirection(int off);

// Switches the redirection off for the life of a scope.
class Wow64RedirectionOff {
  public:
    Wow64RedirectionOff() { SetWow64Redirection(1); }
    ~Wow64RedirectionOff() { SetWow64Redirection(0); }
    Wow64RedirectionOff(const Wow64RedirectionOff&) = delete;
    Wow64RedirectionOff& operator=(const Wow64RedirectionOff&) = delete;
};
