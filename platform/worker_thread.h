#pragma once
// A thread with a cooperative stop. The routine polls IsWorkerStopRequested
// and ends itself; StopWorkerThread ends it by force when it does not.

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"

constexpr uint32_t kWorkerNew = 0;
constexpr uint32_t kWorkerRunning = 1;
constexpr uint32_t kWorkerStopRequested = 2;
constexpr uint32_t kWorkerStopped = 3;

// The exit code of a thread that StopWorkerThread had to end.
constexpr DWORD kWorkerForcedExitCode = 22;

// A heap record. The state is written only with interlocked exchanges.
struct WorkerThread {
    HANDLE thread;
    uint32_t reserved;  // always zero
    volatile LONG state;
};

using WorkerRoutine = DWORD(WINAPI*)(void* parameter);

// Starts routine(parameter) at once; the state stays kWorkerNew until someone
// sets it. RC_INVALID_ARG for a null routine or out, RC_NO_MEMORY,
// RC_GENERAL_FAILURE when the thread cannot be made.
ResultCode StartWorkerThread(WorkerRoutine routine, void* parameter, WorkerThread** out);

// 1 when the state is kWorkerStopRequested, else 0 (0 for null).
int IsWorkerStopRequested(const WorkerThread* wt);
// The state; 0 for a null record or handle.
uint32_t GetWorkerThreadState(const WorkerThread* wt);
// Stores state 1, 2 or 3; anything else, a null record or handle is RC_INVALID_ARG.
ResultCode SetWorkerThreadState(WorkerThread* wt, uint32_t state);

// Asks the thread to stop, gives it about 1.2 s (0.3 s once it is marked
// stopped) and then ends it with kWorkerForcedExitCode; closes the handle and
// frees the record. 0 in every case it accepts; RC_INVALID_ARG for a null
// record or handle. Must not run twice on one record.
ResultCode StopWorkerThread(WorkerThread* wt);
// 0 once the thread has ended (the state becomes kWorkerStopped), RC_TIMEOUT,
// RC_GENERAL_FAILURE for another wait failure, RC_INVALID_ARG for null.
ResultCode WaitWorkerThread(WorkerThread* wt, uint32_t ms);
// Closes the handle and frees the record without stopping the thread.
ResultCode CloseWorkerThread(WorkerThread* wt);

// What SuspendThread and ResumeThread return: the previous suspend count, or
// 0xFFFFFFFF on failure; RC_INVALID_ARG for a null record or handle.
uint32_t SuspendWorkerThread(WorkerThread* wt);
uint32_t ResumeWorkerThread(WorkerThread* wt);
