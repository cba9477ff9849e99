#include "installer/actions/task_scheduler_action.h"

#include <cstdlib>
#include <cwchar>

#include "installer/model/script_element.h"
#include "installer/sysops/scheduled_task.h"

namespace {

struct TypeName {
    const wchar_t* name;
    uint32_t operation;
};

constexpr TypeName kTypes[] = {
    {L"Create", TASK_OP_CREATE},
    {L"Delete", TASK_OP_DELETE},
    {L"Run", TASK_OP_RUN},
    {L"End", TASK_OP_END},
};

}  // namespace

uint32_t TaskOperationOf(const wchar_t* type) {
    for (const auto& entry : kTypes) {
        if (type && std::wcscmp(type, entry.name) == 0) return entry.operation;
    }
    return TASK_OP_CREATE;
}

CSetAppTaskSchedulerAction::CSetAppTaskSchedulerAction(CScriptElement* element)
    : CSetupAction(element), m_nInterval(0) {}

ResultCode CSetAppTaskSchedulerAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Name", m_strName));
    RETURN_IF_FAILED(ReadRequiredText("Type", m_strType));
    // Only the exact "Create" needs a program and an interval.
    const bool creates = std::wcscmp(m_strType.GetWide(), L"Create") == 0;
    const auto present = [this](const char* name) {
        return m_pElement->GetAttributeRaw(name, nullptr) != nullptr;
    };
    if (present("Param")) RETURN_IF_FAILED(ReadRequiredText("Param", m_strParam));
    if (present("AppPath") || creates) RETURN_IF_FAILED(ReadRequiredText("AppPath", m_strAppPath));
    ReadOptionalText("Description", m_strDescription);
    if (present("Interval") || creates) {
        CMultiEncodingString interval;
        RETURN_IF_FAILED(ReadRequiredText("Interval", interval));
        m_nInterval = std::atoi(interval.GetAnsi());
    }
    return RC_SUCCESS;
}

void CSetAppTaskSchedulerAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAllW(L"$[name]", m_strName.GetWide());
    text.ReplaceAllW(L"$[type]", m_strType.GetWide());
    if (std::wcscmp(m_strType.GetWide(), L"Create") != 0) return;
    CMultiEncodingString program(L"[$[AppPath] $[Param]]");
    program.ReplaceAllW(L"$[AppPath]", m_strAppPath.GetWide());
    program.ReplaceAllW(L"$[Param]", m_strParam.GetWide());
    text.AppendW(program.GetWide());
}

ResultCode CSetAppTaskSchedulerAction::Perform(CInstallInfo*) {
    return ManageScheduledTask(m_strName.GetWide(), m_strAppPath.GetWide(), m_strParam.GetWide(),
                               static_cast<uint32_t>(m_nInterval), TaskOperationOf(m_strType.GetWide()),
                               m_strDescription.GetWide());
}

CSetupAction* CreateSetAppTaskSchedulerAction(CScriptElement* element) {
    return CreateActionOf<CSetAppTaskSchedulerAction>(element);
}
