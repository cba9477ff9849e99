#include <doctest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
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
    // the wait must still wait for it.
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

TEST_CASE("every shell notice posted, from any thread, is told with its flags before the wait returns") {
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
    std::vector<UINT> flags;
    for (const Told& notice : told) {
        CHECK(notice.event == SHCNE_ASSOCCHANGED);
        CHECK(notice.noItems);
        flags.push_back(notice.flags);
    }
    std::sort(flags.begin(), flags.end());
    CHECK(flags == std::vector<UINT>{1, 2, 3, 4, 5, 6});
    // Nothing is left to wait for.
    WaitForShellNotices();
    SetShellNoticeForTesting(nullptr);
    DeleteCriticalSection(&g_lock);
}
