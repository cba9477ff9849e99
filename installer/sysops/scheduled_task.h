#pragma once
// Scheduled tasks through the Task Scheduler 1.0 interfaces.

#include <cstdint>

#include "platform/result_codes.h"

enum ScheduledTaskOperation : uint32_t {
    TASK_OP_CREATE = 0,  // replace any task of that name by a new one
    TASK_OP_DELETE = 1,  // a missing task is success
    TASK_OP_RUN = 2,
    TASK_OP_END = 3,  // stops the task only when it is running
};

// Creates, deletes, runs or ends the named task. A created task runs program
// with parameters every intervalMinutes from 00:01 for 24 hours, every day from
// today, as the current user and only while that user is logged on. A null or
// empty name, or for a create an empty program or an interval of 0, does
// nothing and gives 0. Otherwise 0 or the failing HRESULT (a failing Save is
// the result). COM is initialised (apartment-threaded) on the calling thread
// for the call and uninitialised exactly as often afterwards.
ResultCode ManageScheduledTask(const wchar_t* name, const wchar_t* program, const wchar_t* parameters,
                               uint32_t intervalMinutes, uint32_t operation, const wchar_t* comment);
ResultCode ManageScheduledTaskA(const char* name, const char* program, const char* parameters,
                                uint32_t intervalMinutes, uint32_t operation, const char* comment);
