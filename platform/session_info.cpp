#include "platform/session_info.h"

#include <windows.h>
#include <wtsapi32.h>

#include <array>
#include <vector>

#include "platform/bounded_text.h"
#include "platform/library_core.h"
#include "platform/os_version.h"
#include "platform/win_handles.h"

namespace {

constexpr std::array<const char*, 3> kServiceAccounts{"SYSTEM", "LOCAL SERVICE", "NETWORK SERVICE"};
constexpr int kNotKnown = 2;

volatile uint32_t g_userNameLock = 0;
char g_userName[260] = {};

volatile uint32_t g_consoleLock = 0;
int g_serviceAnswer = kNotKnown;

using WtsGetActiveConsoleSessionIdFn = DWORD(WINAPI*)();
WtsGetActiveConsoleSessionIdFn g_activeConsoleSession = nullptr;
bool g_activeConsoleSessionResolved = false;

class SpinLockHeld {
  public:
    explicit SpinLockHeld(volatile uint32_t* lock) : lock_(lock) { SpinLockAcquire(lock_); }
    ~SpinLockHeld() { SpinLockRelease(lock_); }
    SpinLockHeld(const SpinLockHeld&) = delete;
    SpinLockHeld& operator=(const SpinLockHeld&) = delete;

  private:
    volatile uint32_t* lock_;
};

void FillUserName() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return;
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return;
    std::vector<uint8_t> info(size);
    if (!GetTokenInformation(token.get(), TokenUser, info.data(), size, &size)) return;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(info.data());
    char name[260] = {};
    char domain[260] = {};
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use{};
    if (!LookupAccountSidA(nullptr, user->User.Sid, name, &nameSize, domain, &domainSize, &use)) return;
    SafeCopyTextA(g_userName, sizeof g_userName, name);
}

DWORD ActiveConsoleSession() {
    if (!g_activeConsoleSessionResolved) {
        HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
        g_activeConsoleSession =
            kernel32 ? reinterpret_cast<WtsGetActiveConsoleSessionIdFn>(
                           reinterpret_cast<void*>(GetProcAddress(kernel32, "WTSGetActiveConsoleSessionId")))
                     : nullptr;
        g_activeConsoleSessionResolved = true;
    }
    return g_activeConsoleSession ? g_activeConsoleSession() : 0xFFFFFFFFu;
}

}  // namespace

int IsServiceAccountProcess(const char* name) {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return kNotKnown;
    // From Vista on, services run alone in session 0.
    if (GetOsVersionCode() >= kOsVersionVista && session == 0) return 1;
    if (!name) name = GetProcessUserName();
    if (!name) return kNotKnown;
    for (const char* account : kServiceAccounts) {
        if (CompareTextNoCaseA(name, account) == 0) return 1;
    }
    return 0;
}

int IsRemoteDesktopSession() {
    return IsServiceAccountProcess(nullptr) != 1 && GetSystemMetrics(SM_REMOTESESSION) != 0 ? 1 : 0;
}

const char* GetProcessUserName() {
    SpinLockHeld held(&g_userNameLock);
    if (g_userName[0] == '\0') FillUserName();
    return g_userName[0] != '\0' ? g_userName : nullptr;
}

int IsConsoleUserProcess() {
    SpinLockHeld held(&g_consoleLock);
    if (g_serviceAnswer == kNotKnown) g_serviceAnswer = IsServiceAccountProcess(nullptr);
    if (g_serviceAnswer == 1) return 1;

    const char* user = GetProcessUserName();
    if (!user || user[0] == '\0') return 1;
    const DWORD console = ActiveConsoleSession();
    if (console == 0xFFFFFFFFu) return 1;

    LPSTR consoleUser = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, console, WTSUserName, &consoleUser, &bytes)) {
        return 1;
    }
    int answer = 1;
    if (consoleUser && consoleUser[0] != '\0' && CompareTextNoCaseA(consoleUser, user) != 0) {
        DWORD session = 0;
        answer = ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == console ? 1 : 0;
    }
    if (consoleUser) WTSFreeMemory(consoleUser);
    return answer;
}
