#include "installer/actions/process_actions.h"

#include <utility>

#include "installer/actions/description_text.h"
#include "installer/model/script_element.h"
#include "installer/sysops/process_operations.h"

CKillProcessAction::CKillProcessAction(CScriptElement* element) : CNativePathsAction(element), m_nPid(0) {}

ResultCode CKillProcessAction::LoadAttributes() {
    CMultiEncodingString name;
    if (m_pElement->GetAttribute("Name", name) == RC_SUCCESS) {
        if (name.IsEmpty()) return RC_INVALID_ARG;
        m_strName = name;
        return RC_SUCCESS;
    }
    m_nPid = static_cast<DWORD>(ReadNumber("Pid", 0));
    return m_nPid ? RC_SUCCESS : RC_ACTION_NOT_DESCRIBED;
}

void CKillProcessAction::FillDescription(CMultiEncodingString& text) {
    const CMultiEncodingString name =
        m_strName.IsEmpty() ? CMultiEncodingString(std::to_wstring(m_nPid).c_str()) : m_strName;
    text.ReplaceAll(CMultiEncodingString(L"$[pname]"), name);
}

ResultCode CKillProcessAction::Perform(CInstallInfo*) {
    if (!m_strName.IsEmpty()) return KillProcessByName(m_strName.GetWide());
    return KillProcessById(m_nPid) ? RC_SUCCESS : 1;
}

CStartProcessAction::CStartProcessAction(CScriptElement* element)
    : CSetupAction(element), m_bSilent(TRUE), m_bWait(TRUE) {}

ResultCode CStartProcessAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Src", m_strSrc));
    // In the script's code page, like every other attribute.
    ReadOptionalText("CmdLine", m_strCmdLine);
    m_bSilent = ReadFlag("Silent", TRUE);
    m_bWait = ReadFlag("Wait", TRUE);
    return RC_SUCCESS;
}

void CStartProcessAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[src]"), m_strSrc);
    if (!m_strCmdLine.IsEmpty()) {
        text.AppendW(L" CmdLine=\"");
        text.AppendW(m_strCmdLine.GetWide());
        text.AppendW(L"\"");
    }
    for (const auto& [label, flag] : {std::pair{L" Silent=\"", m_bSilent}, std::pair{L" Wait=\"", m_bWait}}) {
        text.AppendW(label);
        text.AppendW(FlagText(flag));
        text.AppendW(L"\"");
    }
}

ResultCode CStartProcessAction::Perform(CInstallInfo*) {
    return LaunchProgram(m_strSrc.GetWide(), m_strCmdLine.GetWide(), m_bSilent, m_bWait ? INFINITE : 0);
}

CSetupAction* CreateKillProcessAction(CScriptElement* element) {
    return CreateActionOf<CKillProcessAction>(element);
}

CSetupAction* CreateStartProcessAction(CScriptElement* element) {
    return CreateActionOf<CStartProcessAction>(element);
}
