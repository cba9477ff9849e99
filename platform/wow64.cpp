#include "platform/wow64.h"

#include <windows.h>

namespace {

constexpr WORD kArchitecturesOf64BitWindows[] = {
    6,   // IA-64
    7,   // Alpha 64
    9,   // x64
    12,  // ARM64
};
constexpr USHORT kMachineArm64 = 0xAA64;

using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);

template <typename Fn>
Fn Kernel32Function(HMODULE kernel32, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

// Cached for the life of the process; a race only looks them up twice.
HMODULE g_kernel32 = nullptr;
Wow64DisableFn g_disable = nullptr;
Wow64RevertFn g_revert = nullptr;
// The redirection state saved by the outermost switch-off, and how many
// switch-offs are outstanding. A nested switch-off must not overwrite the
// saved state with "off", or the last switch-back would leave it off.
PVOID g_wow64Slot = nullptr;
LONG g_offDepth = 0;

HMODULE Kernel32() {
    if (!g_kernel32) g_kernel32 = GetModuleHandleW(L"kernel32");
    return g_kernel32;
}

int AskIs64BitWindows() {
    HMODULE kernel32 = Kernel32();
    if (!kernel32) return 0;
    auto getNativeSystemInfo = Kernel32Function<GetNativeSystemInfoFn>(kernel32, "GetNativeSystemInfo");
    if (!getNativeSystemInfo) return 0;
    SYSTEM_INFO info{};
    getNativeSystemInfo(&info);
    for (WORD architecture : kArchitecturesOf64BitWindows) {
        if (info.wProcessorArchitecture == architecture) return 1;
    }
    // On ARM64 an x86 process may be told it runs on x86; IsWow64Process2 knows better.
    auto isWow64Process2 = Kernel32Function<IsWow64Process2Fn>(kernel32, "IsWow64Process2");
    if (!isWow64Process2) return 0;
    USHORT processMachine = 0, nativeMachine = 0;
    if (!isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine)) return 0;
    return nativeMachine == kMachineArm64 ? 1 : 0;
}

}  // namespace

// The machine does not change while the process runs, and every action on
// file paths asks twice: the answer is looked up once.
int Is64BitWindows() {
    static const int answer = AskIs64BitWindows();
    return answer;
}

void SetWow64Redirection(int off) {
    if (!Is64BitWindows()) return;
    HMODULE kernel32 = Kernel32();
    if (!kernel32) return;
    if (!g_disable || !g_revert) {
        g_disable = Kernel32Function<Wow64DisableFn>(kernel32, "Wow64DisableWow64FsRedirection");
        g_revert = Kernel32Function<Wow64RevertFn>(kernel32, "Wow64RevertWow64FsRedirection");
    }
    if (!g_disable || !g_revert) return;
    if (off) {
        // Under an outstanding switch-off the redirection is off already.
        if (g_offDepth++ == 0) g_disable(&g_wow64Slot);
    } else if (g_offDepth > 0 && --g_offDepth == 0) {
        g_revert(g_wow64Slot);
    }
}
