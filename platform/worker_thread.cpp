#include "platform/worker_thread.h"

#include "platform/bytes.h"

namespace {

constexpr int kPollsBeforeForce = 40;
constexpr int kPollsBeforeForceOnceStopped = 10;
constexpr DWORD kPollIntervalMs = 30;

bool HasThread(const WorkerThread* wt) {
    return wt && wt->thread;
}

bool ThreadEnded(HANDLE thread) {
    DWORD code = 0;
    // A failed read counts as ended: there is nothing left to wait for.
    return !GetExitCodeThread(thread, &code) || code != STILL_ACTIVE;
}

void FreeRecord(WorkerThread* wt) {
    CloseHandle(wt->thread);
    FillBytes(wt, 0, sizeof *wt);
    FreeArray(&wt);
}

}  // namespace

ResultCode StartWorkerThread(WorkerRoutine routine, void* parameter, WorkerThread** out) {
    if (!routine || !out) return RC_INVALID_ARG;
    WorkerThread* wt = nullptr;
    RETURN_IF_FAILED(AllocateArray(&wt, 1));
    wt->thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (!wt->thread) {
        FreeArray(&wt);
        return RC_GENERAL_FAILURE;
    }
    *out = wt;
    return RC_SUCCESS;
}

int IsWorkerStopRequested(const WorkerThread* wt) {
    return wt && wt->state == static_cast<LONG>(kWorkerStopRequested) ? 1 : 0;
}

uint32_t GetWorkerThreadState(const WorkerThread* wt) {
    return HasThread(wt) ? static_cast<uint32_t>(wt->state) : 0;
}

ResultCode SetWorkerThreadState(WorkerThread* wt, uint32_t state) {
    if (!HasThread(wt) || state < kWorkerRunning || state > kWorkerStopped) return RC_INVALID_ARG;
    InterlockedExchange(&wt->state, static_cast<LONG>(state));
    return RC_SUCCESS;
}

ResultCode StopWorkerThread(WorkerThread* wt) {
    if (!HasThread(wt)) return RC_INVALID_ARG;
    InterlockedExchange(&wt->state, static_cast<LONG>(kWorkerStopRequested));
    for (int polls = 1; !ThreadEnded(wt->thread); ++polls) {
        const bool markedStopped = wt->state == static_cast<LONG>(kWorkerStopped);
        if ((markedStopped && polls >= kPollsBeforeForceOnceStopped) || polls >= kPollsBeforeForce) {
            TerminateThread(wt->thread, kWorkerForcedExitCode);
            break;
        }
        Sleep(kPollIntervalMs);
    }
    InterlockedExchange(&wt->state, static_cast<LONG>(kWorkerStopped));
    FreeRecord(wt);
    return RC_SUCCESS;
}

ResultCode WaitWorkerThread(WorkerThread* wt, uint32_t ms) {
    if (!HasThread(wt)) return RC_INVALID_ARG;
    if (wt->state == static_cast<LONG>(kWorkerStopped)) return RC_SUCCESS;
    switch (WaitForSingleObject(wt->thread, ms)) {
        case WAIT_OBJECT_0:
            InterlockedExchange(&wt->state, static_cast<LONG>(kWorkerStopped));
            return RC_SUCCESS;
        case WAIT_TIMEOUT:
            return RC_TIMEOUT;
        default:
            return RC_GENERAL_FAILURE;
    }
}

ResultCode CloseWorkerThread(WorkerThread* wt) {
    if (!HasThread(wt)) return RC_INVALID_ARG;
    FreeRecord(wt);
    return RC_SUCCESS;
}

uint32_t SuspendWorkerThread(WorkerThread* wt) {
    if (!HasThread(wt)) return RC_INVALID_ARG;
    return SuspendThread(wt->thread);
}

uint32_t ResumeWorkerThread(WorkerThread* wt) {
    if (!HasThread(wt)) return RC_INVALID_ARG;
    return ResumeThread(wt->thread);
}
