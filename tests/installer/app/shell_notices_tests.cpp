#include <doctest.h>

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "installer/app/shell_notices.h"

namespace {

struct Told {
    LONG event;
    UINT flags;
    bool noItems;
};

CRITICAL_SECTION g_lock;
std::vector<Told> g_told;

void WINAPI RecordNotice(LONG event, UINT flags, LPCVOID first, LPCVOID second) {
    // The first notice is slow to be taken, as a shell starting up may be:
    // the later ones must still come after it.
    if (flags == 1) Sleep(150);
    EnterCriticalSection(&g_lock);
    g_told.push_back({event, flags, first == nullptr && second == nullptr});
    LeaveCriticalSection(&g_lock);
}

DWORD WINAPI PostFromAnotherThread(LPVOID flags) {
    PostAssocChanged(static_cast<UINT>(reinterpret_cast<UINT_PTR>(flags)));
    return 0;
}

}  // namespace

TEST_CASE("shell notices are told one after the other in the order posted, all before the wait returns") {
    InitializeCriticalSection(&g_lock);
    g_told.clear();
    SetShellNoticeForTesting(RecordNotice);
    for (UINT flags = 1; flags <= 6; ++flags) {
        if (flags % 2 == 0) {
            PostAssocChanged(flags);
            continue;
        }
        // The worker posts some and the window's thread others.
        const HANDLE poster =
            CreateThread(nullptr, 0, PostFromAnotherThread,
                         reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(flags)), 0, nullptr);
        REQUIRE(poster);
        WaitForSingleObject(poster, INFINITE);
        CloseHandle(poster);
    }
    WaitForShellNotices();
    EnterCriticalSection(&g_lock);
    const std::vector<Told> told = g_told;
    LeaveCriticalSection(&g_lock);
    REQUIRE(told.size() == 6);
    for (UINT i = 0; i < 6; ++i) {
        CAPTURE(i);
        CHECK(told[i].flags == i + 1);
        CHECK(told[i].event == SHCNE_ASSOCCHANGED);
        CHECK(told[i].noItems);
    }
    // Nothing is left to wait for.
    WaitForShellNotices();
    SetShellNoticeForTesting(nullptr);
    DeleteCriticalSection(&g_lock);
}
