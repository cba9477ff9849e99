#include "installer/sysops/scheduled_task.h"

#include <windows.h>
#include <mstask.h>

#include "installer/sysops/com_apartment.h"
#include "installer/sysops/text_copies.h"
#include "platform/owned.h"

namespace {

constexpr HRESULT kTaskNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr WORD kDayMinutes = 1440;

const wchar_t* OrEmpty(const wchar_t* text) {
    return text ? text : L"";
}

ResultCode ToResult(HRESULT hr) {
    return SUCCEEDED(hr) ? RC_SUCCESS : static_cast<ResultCode>(hr);
}

static_assert(sizeof(TASK_TRIGGER) == 48);

// Daily from today, starting at 00:01 and repeating every interval minutes for
// a whole day, without an end date.
TASK_TRIGGER DailyRepeatingTrigger(uint32_t intervalMinutes) {
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    TASK_TRIGGER trigger{};
    trigger.cbTriggerSize = sizeof(trigger);
    trigger.wBeginYear = now.wYear;
    trigger.wBeginMonth = now.wMonth;
    trigger.wBeginDay = now.wDay;
    trigger.wStartHour = 0;
    trigger.wStartMinute = 1;
    trigger.MinutesDuration = kDayMinutes;
    trigger.MinutesInterval = intervalMinutes;
    trigger.rgFlags = 0;
    trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
    trigger.Type.Daily.DaysInterval = 1;
    return trigger;
}

HRESULT CreateTask(ITaskScheduler* scheduler, const wchar_t* name, const wchar_t* program,
                   const wchar_t* parameters, uint32_t intervalMinutes, const wchar_t* comment) {
    HRESULT hr = scheduler->Delete(name);
    if (FAILED(hr) && hr != kTaskNotFound) return hr;
    ComPtr<ITask> task;
    hr = scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task.put()));
    if (FAILED(hr)) return hr;

    DWORD flags = 0;
    task.get()->GetFlags(&flags);
    task.get()->SetFlags(flags | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
    task.get()->SetApplicationName(program);
    task.get()->SetParameters(OrEmpty(parameters));
    wchar_t user[260] = {};
    DWORD userLength = 260;
    ::GetUserNameW(user, &userLength);
    task.get()->SetAccountInformation(user, nullptr);
    task.get()->SetComment(OrEmpty(comment));

    WORD triggerIndex = 0;
    ComPtr<ITaskTrigger> trigger;
    hr = task.get()->CreateTrigger(&triggerIndex, trigger.put());
    if (FAILED(hr)) return hr;
    TASK_TRIGGER schedule = DailyRepeatingTrigger(intervalMinutes);
    hr = trigger.get()->SetTrigger(&schedule);
    if (FAILED(hr)) return hr;

    ComPtr<IPersistFile> file;
    hr = task.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
    if (FAILED(hr)) return hr;
    hr = file.get()->Save(nullptr, TRUE);
    if (FAILED(hr)) return hr;
    return file.get()->SaveCompleted(nullptr);
}

HRESULT ActivateTask(ITaskScheduler* scheduler, const wchar_t* name, ComPtr<ITask>& task) {
    return scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task.put()));
}

HRESULT EndTask(ITaskScheduler* scheduler, const wchar_t* name) {
    ComPtr<ITask> task;
    HRESULT hr = ActivateTask(scheduler, name, task);
    if (FAILED(hr)) return hr;
    HRESULT status = S_OK;
    hr = task.get()->GetStatus(&status);
    if (FAILED(hr)) return hr;
    return status == SCHED_S_TASK_RUNNING ? task.get()->Terminate() : S_OK;
}

}  // namespace

ResultCode ManageScheduledTask(const wchar_t* name, const wchar_t* program, const wchar_t* parameters,
                               uint32_t intervalMinutes, uint32_t operation, const wchar_t* comment) {
    if (IsEmptyText(name)) return RC_SUCCESS;
    const bool creates = operation != TASK_OP_DELETE && operation != TASK_OP_RUN && operation != TASK_OP_END;
    if (creates && (IsEmptyText(program) || intervalMinutes == 0)) return RC_SUCCESS;

    ComApartment com;
    if (FAILED(com.result())) return static_cast<ResultCode>(com.result());
    ComPtr<ITaskScheduler> scheduler;
    HRESULT hr = ::CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                    reinterpret_cast<void**>(scheduler.put()));
    if (FAILED(hr)) return static_cast<ResultCode>(hr);

    switch (operation) {
        case TASK_OP_DELETE:
            hr = scheduler.get()->Delete(name);
            return hr == kTaskNotFound ? RC_SUCCESS : ToResult(hr);
        case TASK_OP_RUN: {
            ComPtr<ITask> task;
            hr = ActivateTask(scheduler.get(), name, task);
            return ToResult(SUCCEEDED(hr) ? task.get()->Run() : hr);
        }
        case TASK_OP_END:
            return ToResult(EndTask(scheduler.get(), name));
        default:
            return ToResult(CreateTask(scheduler.get(), name, program, parameters, intervalMinutes, comment));
    }
}

ResultCode ManageScheduledTaskA(const char* name, const char* program, const char* parameters,
                                uint32_t intervalMinutes, uint32_t operation, const char* comment) {
    const WideCopy wideName(name);
    const WideCopy wideProgram(program);
    const WideCopy wideParameters(parameters);
    const WideCopy wideComment(comment);
    return ManageScheduledTask(wideName.get(), wideProgram.get(), wideParameters.get(), intervalMinutes,
                               operation, wideComment.get());
}
