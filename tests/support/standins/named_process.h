#pragma once
// A process of the waiting fixture running under a chosen file name in a
// chosen folder, ended when the object goes.

#include <windows.h>

#include <string>

#include "tests/support/standins/registration.h"

class NamedProcess {
  public:
    NamedProcess(const std::wstring& folder, const wchar_t* fileName) {
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\" + fileName;
        ::CopyFileW((StandInRegistration::Folder() + L"tq_test_sleeper.exe").c_str(), path.c_str(), FALSE);
        std::wstring line = L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        started_ = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &process_) != FALSE;
    }
    ~NamedProcess() {
        if (!started_) return;
        ::TerminateProcess(process_.hProcess, 0);
        ::WaitForSingleObject(process_.hProcess, 5000);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    bool started() const { return started_; }
    // True when the process ended within the time.
    bool Ends(DWORD ms) const {
        return started_ && ::WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0;
    }

  private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};
