#include "installer/app/mirror_select.h"

#include <wininet.h>

#include <vector>

#include "platform/bounded_text.h"
#include "platform/bytes.h"

DWORD WINAPI ProbeMirrorThread(void* parameter) {
    wchar_t* url = static_cast<wchar_t*>(parameter);
    const DWORD code = InternetCheckConnectionW(url, FLAG_ICC_FORCE_CONNECTION, 0) ? 0 : GetLastError();
    FreeArray(&url);
    return code;
}

BOOL SelectReachableMirror(const wchar_t* const* urls, int count, uint32_t limitMs, int* index) {
    if (index) *index = -1;
    if (!urls || count <= 0 || !index || count > MAXIMUM_WAIT_OBJECTS) return FALSE;
    std::vector<HANDLE> threads;
    std::vector<int> positions;
    for (int i = 0; i < count; ++i) {
        // Each probe owns its copy: it may outlive this call.
        const size_t n = GetTextLengthW(urls[i]) + 1;
        wchar_t* copy = nullptr;
        if (AllocateArray(&copy, n) != RC_SUCCESS) continue;
        SafeCopyTextW(copy, n, urls[i] ? urls[i] : L"");
        HANDLE thread = CreateThread(nullptr, 0, ProbeMirrorThread, copy, 0, nullptr);
        if (!thread) {
            FreeArray(&copy);
            continue;
        }
        threads.push_back(thread);
        positions.push_back(i);
    }
    BOOL found = FALSE;
    std::vector<HANDLE> waiting = threads;
    std::vector<int> waitingPositions = positions;
    DWORD remaining = limitMs;
    while (!waiting.empty() && remaining > 0 && !found) {
        const DWORD start = GetTickCount();
        const DWORD r =
            WaitForMultipleObjects(static_cast<DWORD>(waiting.size()), waiting.data(), FALSE, remaining);
        if (r < WAIT_OBJECT_0 || r >= WAIT_OBJECT_0 + waiting.size()) break;
        const size_t which = r - WAIT_OBJECT_0;
        DWORD code = 1;
        GetExitCodeThread(waiting[which], &code);
        if (code == 0) {
            found = TRUE;
            *index = waitingPositions[which];
        }
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(which));
        waitingPositions.erase(waitingPositions.begin() + static_cast<std::ptrdiff_t>(which));
        const DWORD spent = GetTickCount() - start;
        remaining = spent >= remaining ? 0 : remaining - spent;
    }
    for (HANDLE thread : threads)
        CloseHandle(thread);
    return found;
}
