#include <doctest.h>
#include <windows.h>
#include <mstask.h>

#include <string>

#include "installer/sysops/scheduled_task.h"
#include "tests/support/standins/registration.h"

namespace {

constexpr wchar_t kTask[] = L"TqTestTask";

// The system's own scheduler, taken from its library: what it finds is what
// was saved.
ITaskScheduler* SystemScheduler() {
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    HMODULE module = LoadLibraryW(L"mstask.dll");
    auto get = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    ITaskScheduler* scheduler = nullptr;
    if (get && SUCCEEDED(get(CLSID_CTaskScheduler, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        factory->CreateInstance(nullptr, IID_ITaskScheduler, reinterpret_cast<void**>(&scheduler));
        factory->Release();
    }
    return scheduler;
}

struct SavedTask {
    HRESULT found = E_FAIL;
    std::wstring program, parameters, comment;
    DWORD flags = 0;
    WORD triggers = 0;
    TASK_TRIGGER trigger{};
};

std::wstring Take(LPWSTR text) {
    std::wstring out = text ? text : L"";
    CoTaskMemFree(text);
    return out;
}

SavedTask ReadSaved(const wchar_t* name) {
    CoInitialize(nullptr);
    SavedTask saved;
    ITaskScheduler* scheduler = SystemScheduler();
    ITask* task = nullptr;
    saved.found =
        scheduler ? scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(&task)) : E_FAIL;
    if (SUCCEEDED(saved.found)) {
        LPWSTR text = nullptr;
        task->GetApplicationName(&text);
        saved.program = Take(text);
        task->GetParameters(&(text = nullptr));
        saved.parameters = Take(text);
        task->GetComment(&(text = nullptr));
        saved.comment = Take(text);
        task->GetFlags(&saved.flags);
        task->GetTriggerCount(&saved.triggers);
        ITaskTrigger* trigger = nullptr;
        if (SUCCEEDED(task->GetTrigger(0, &trigger))) {
            saved.trigger.cbTriggerSize = sizeof(saved.trigger);
            trigger->GetTrigger(&saved.trigger);
            trigger->Release();
        }
        task->Release();
    }
    if (scheduler) scheduler->Release();
    CoUninitialize();
    return saved;
}

// Wine's scheduler service reads a job file on a thread of its own whenever
// the tasks folder changes, and while it holds the file a deletion is
// refused with a sharing violation: the deletion is asked again then.
template <typename Delete>
uint32_t DeleteWhenFree(Delete deleteTask) {
    for (;;) {
        const uint32_t result = deleteTask();
        if (result != 0x80070020u) return result;
        Sleep(10);
    }
}

uint32_t DeleteTask(const wchar_t* name) {
    return DeleteWhenFree(
        [name] { return ManageScheduledTask(name, nullptr, nullptr, 0, TASK_OP_DELETE, nullptr); });
}

HRESULT ProbeComLeft() {
    const HRESULT hr = CoInitialize(nullptr);
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr;
}

}  // namespace

TEST_CASE("a created task runs the program every interval from 00:01 all day, daily from today") {
    StandInRegistration standIns;
    REQUIRE(ManageScheduledTask(kTask, L"C:\\Tools\\agent.exe", L"/check", 30, TASK_OP_CREATE,
                                L"keeps watch") == RC_SUCCESS);
    SYSTEMTIME today{};
    GetSystemTime(&today);
    const SavedTask saved = ReadSaved(kTask);
    REQUIRE(saved.found == S_OK);
    CHECK(saved.program == L"C:\\Tools\\agent.exe");
    CHECK(saved.parameters == L"/check");
    CHECK(saved.comment == L"keeps watch");
    CHECK((saved.flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON) != 0);
    CHECK(saved.triggers == 1);
    CHECK(saved.trigger.TriggerType == TASK_TIME_TRIGGER_DAILY);
    CHECK(saved.trigger.Type.Daily.DaysInterval == 1);
    CHECK(saved.trigger.wStartHour == 0);
    CHECK(saved.trigger.wStartMinute == 1);
    CHECK(saved.trigger.MinutesDuration == 1440);
    CHECK(saved.trigger.MinutesInterval == 30);
    CHECK(saved.trigger.wBeginYear == today.wYear);
    CHECK(saved.trigger.wBeginMonth == today.wMonth);
    CHECK(saved.trigger.wBeginDay == today.wDay);
    CHECK((saved.trigger.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE) == 0);

    // Creating again replaces the task.
    REQUIRE(ManageScheduledTask(kTask, L"C:\\Tools\\other.exe", nullptr, 15, TASK_OP_CREATE, nullptr) == 0);
    const SavedTask replaced = ReadSaved(kTask);
    CHECK(replaced.program == L"C:\\Tools\\other.exe");
    CHECK(replaced.triggers == 1);
    CHECK(replaced.trigger.MinutesInterval == 15);

    CHECK(DeleteTask(kTask) == RC_SUCCESS);
    CHECK(ReadSaved(kTask).found == static_cast<HRESULT>(0x80070002));
    CHECK(DeleteTask(kTask) == RC_SUCCESS);
}

TEST_CASE("an interval of a whole day or more is refused and nothing is saved; the ANSI form creates too") {
    StandInRegistration standIns;
    CHECK(ManageScheduledTask(kTask, L"C:\\Tools\\agent.exe", nullptr, 1440, TASK_OP_CREATE, nullptr) != 0);
    CHECK(ReadSaved(kTask).found == static_cast<HRESULT>(0x80070002));
    CHECK(ManageScheduledTaskA("TqTestTaskA", "C:\\Tools\\agent.exe", nullptr, 60, TASK_OP_CREATE, nullptr) ==
          0);
    CHECK(ReadSaved(L"TqTestTaskA").program == L"C:\\Tools\\agent.exe");
    CHECK(DeleteWhenFree([] {
              return ManageScheduledTaskA("TqTestTaskA", nullptr, nullptr, 0, TASK_OP_DELETE, nullptr);
          }) == 0);
}

TEST_CASE("a task is ended only while it runs") {
    StandInRegistration standIns;
    REQUIRE(ManageScheduledTask(kTask, L"C:\\Tools\\agent.exe", nullptr, 30, TASK_OP_CREATE, nullptr) == 0);
    CHECK(ManageScheduledTask(kTask, nullptr, nullptr, 0, TASK_OP_END, nullptr) == RC_SUCCESS);
    CHECK(StandInRegistration::Trace(L"Terminated", kTask) == 0);
    CHECK(ManageScheduledTask(kTask, nullptr, nullptr, 0, TASK_OP_RUN, nullptr) == RC_SUCCESS);
    CHECK(StandInRegistration::Trace(L"Running", kTask) == 1);
    CHECK(ManageScheduledTask(kTask, nullptr, nullptr, 0, TASK_OP_END, nullptr) == RC_SUCCESS);
    CHECK(StandInRegistration::Trace(L"Terminated", kTask) == 1);
    DeleteTask(kTask);
    // Running or ending a missing task fails with the scheduler's answer.
    CHECK(ManageScheduledTask(kTask, nullptr, nullptr, 0, TASK_OP_RUN, nullptr) == 0x80070002u);
    CHECK(ManageScheduledTask(kTask, nullptr, nullptr, 0, TASK_OP_END, nullptr) == 0x80070002u);
}

TEST_CASE("incomplete task requests do nothing and succeed") {
    StandInRegistration standIns;
    struct Case {
        const wchar_t* name;
        const wchar_t* program;
        uint32_t interval;
        uint32_t operation;
    };
    const Case cases[] = {
        {nullptr, L"C:\\a.exe", 30, TASK_OP_CREATE},
        {L"", L"C:\\a.exe", 30, TASK_OP_CREATE},
        {kTask, L"", 30, TASK_OP_CREATE},
        {kTask, L"C:\\a.exe", 0, TASK_OP_CREATE},
        {kTask, nullptr, 0, 7},
        {L"", nullptr, 0, TASK_OP_RUN},
    };
    for (const Case& c : cases) {
        CHECK(ManageScheduledTask(c.name, c.program, nullptr, c.interval, c.operation, nullptr) ==
              RC_SUCCESS);
        CHECK(ReadSaved(kTask).found == static_cast<HRESULT>(0x80070002));
    }
}

TEST_CASE("a failing save is the result and the caller's COM stays as it was") {
    StandInRegistration standIns;
    CHECK(ManageScheduledTask(L"TqFailSave", L"C:\\a.exe", nullptr, 30, TASK_OP_CREATE, nullptr) ==
          static_cast<ResultCode>(E_ACCESSDENIED));
    CHECK(ProbeComLeft() == S_OK);

    REQUIRE(CoInitialize(nullptr) == S_OK);
    CHECK(DeleteTask(kTask) == RC_SUCCESS);
    CHECK(CoInitialize(nullptr) == S_FALSE);  // still initialised by this caller
    CoUninitialize();
    CoUninitialize();
    CHECK(ProbeComLeft() == S_OK);
}
