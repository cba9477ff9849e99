#include "installer/engine/action_factory.h"
#include "installer/engine/setup_engine.h"

namespace {

constexpr char kDescriptionSection[] = "ActionDescString";
constexpr char kActionSection[] = "Action";
constexpr wchar_t kAdminCaption[] = L"Tips";
constexpr wchar_t kAdminMessage[] = L"The program need administrator privileges for running!";

struct ModeLists {
    SetupMode mode;
    const char* main;
    const char* finish;
};

// Existing scripts spell the install list this way.
constexpr ModeLists kModeLists[] = {
    {SETUP_MODE_INSTALL, "Insall", "Install Finish"},
    {SETUP_MODE_UNINSTALL, "Uninstall", "Uninstall Finish"},
};

const ModeLists* ListsOfMode(SetupMode mode) {
    for (const ModeLists& row : kModeLists) {
        if (row.mode == mode) return &row;
    }
    return nullptr;
}

}  // namespace

BOOL CSetupEngine::RunActions(ActionProgressCallback callback, CPropertyBag* userData) {
    CActionStatus status;
    CScriptElement* descriptions = nullptr;
    CScriptElement* list = nullptr;
    CSetupAction* action = nullptr;
    bool ranToEnd = false;

    auto run = [&]() -> ResultCode {
        if (!IsAdministrator()) {
            CMultiEncodingString caption(kAdminCaption);
            CMultiEncodingString message(kAdminMessage);
            GetString(CMultiEncodingString(L"ProductName"), caption);
            GetString(CMultiEncodingString(L"IDS_NEED_ADMIN"), message);
            MessageBoxW(nullptr, message.GetWide(), caption.GetWide(), MB_ICONERROR);
            return RC_GENERAL_FAILURE;
        }
        descriptions = m_script.FindSection(kDescriptionSection, nullptr);
        if (!descriptions) return RC_NOT_FOUND;
        const ModeLists* lists = ListsOfMode(m_info.m_nActionMode);
        if (lists) list = m_script.FindSection(kActionSection, lists->main);
        if (!list || !m_pFactory) return RC_NOT_FOUND;

        // Without a callback nobody decides on a failure: the run goes on and
        // its result is the first failure.
        ResultCode result = RC_SUCCESS;
        status.m_nDone = 0;
        status.m_nTotal = list->GetChildCount();
        for (CScriptElement* element = list->FirstChild(); element; element = list->NextChild()) {
            if (m_bCancel.load() == 1) return result;
            status.m_strAction = CMultiEncodingString(
                element->GetName(), ElementEncodingToCodePage(element->GetEncoding()), CP_UTF8);
            action = m_pFactory->Create(element);
            if (!action) {
                status.m_nResult = ACTION_RESULT_NO_CLASS;
                if (callback) callback(&status, userData);
                return RC_NOT_FOUND;
            }
            for (;;) {
                status.m_bExecuted = FALSE;
                status.m_nResult = RC_SUCCESS;
                RETURN_IF_FAILED(action->Describe(descriptions, &m_info, status.m_strText));
                if (callback && callback(&status, userData) == PROGRESS_ABORT) return RC_CANCELLED;
                status.m_nResult = action->Execute(&m_info);
                status.m_bExecuted = TRUE;
                ++status.m_nDone;
                if (!callback) {
                    if (result == RC_SUCCESS) result = status.m_nResult;
                    break;
                }
                const int answer = callback(&status, userData);
                if (answer == PROGRESS_ABORT) return RC_CANCELLED;
                if (answer != PROGRESS_RETRY) break;
                --status.m_nDone;
            }
            delete action;
            action = nullptr;
        }
        ranToEnd = true;
        return result;
    };

    const ResultCode result = run();
    // An action still held (after an abort or a failed description) goes
    // first: it has the redirection switched off, and the icon refresh
    // switches it off and back on again.
    delete action;
    RefreshIconCache();
    delete descriptions;
    delete list;
    if (m_info.m_nActionMode == SETUP_MODE_UNINSTALL && result == RC_SUCCESS && ranToEnd) {
        m_bUninstallSucceeded = TRUE;
    }
    return result == RC_SUCCESS;
}

BOOL CSetupEngine::RunFinishActions() {
    const ModeLists* lists = ListsOfMode(m_info.m_nActionMode);
    CScriptElement* list = lists ? m_script.FindSection(kActionSection, lists->finish) : nullptr;
    if (!list) return FALSE;
    ResultCode result = RC_SUCCESS;
    for (CScriptElement* element = list->FirstChild(); element && m_pFactory; element = list->NextChild()) {
        if (m_bCancel.load() == 1) break;
        CSetupAction* action = m_pFactory->Create(element);
        if (!action) continue;
        result = action->Execute(&m_info);
        delete action;
        if (result != RC_SUCCESS) break;
    }
    delete list;
    return result == RC_SUCCESS;
}
