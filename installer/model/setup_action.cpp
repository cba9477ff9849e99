#include "installer/model/setup_action.h"

#include <cwchar>

#include "installer/model/script_element.h"
#include "platform/wow64.h"

CSetupAction::CSetupAction(CScriptElement* element) : m_pElement(element), m_bLoaded(FALSE) {}

CSetupAction::~CSetupAction() {
    m_pElement = nullptr;
}

ResultCode CSetupAction::Load(BOOL force) {
    if (!m_pElement) {
        m_bLoaded = FALSE;
        return RC_INVALID_ARG;
    }
    if (m_bLoaded && force != TRUE) return RC_SUCCESS;
    const ResultCode rc = LoadAttributes();
    m_bLoaded = rc == RC_SUCCESS;
    return rc;
}

ResultCode CSetupAction::Describe(CScriptElement* descTable, CInstallInfo*, CMultiEncodingString& text) {
    RETURN_IF_FAILED(Load(FALSE));
    CScriptElement* description = descTable ? descTable->FindChild(m_pElement->GetName()) : nullptr;
    if (!description) return RC_ACTION_NOT_DESCRIBED;
    // A language the template has no text for leaves no earlier action's text behind.
    text.Reset(TRUE);
    RETURN_IF_FAILED(description->GetLocalizedText(text));
    FillDescription(text);
    return RC_SUCCESS;
}

ResultCode CSetupAction::Execute(CInstallInfo* info) {
    RETURN_IF_FAILED(Load(FALSE));
    return Perform(info);
}

void CSetupAction::FillDescription(CMultiEncodingString&) {}

ResultCode CSetupAction::ReadRequiredText(const char* name, CMultiEncodingString& out) {
    CMultiEncodingString value;
    RETURN_IF_FAILED(m_pElement->GetAttribute(name, value));
    if (value.IsEmpty()) return RC_INVALID_ARG;
    out = value;
    return RC_SUCCESS;
}

void CSetupAction::ReadOptionalText(const char* name, CMultiEncodingString& out) {
    CMultiEncodingString value;
    if (m_pElement->GetAttribute(name, value) == RC_SUCCESS) out = value;
}

BOOL CSetupAction::ReadFlag(const char* name, BOOL defaultValue) {
    return m_pElement->GetAttributeBool(name, defaultValue);
}

int CSetupAction::ReadNumber(const char* name, int defaultValue) {
    return m_pElement->GetAttributeInt(name, defaultValue);
}

bool CSetupAction::PlatformFilterAllows(const CMultiEncodingString& os) {
    if (os.IsEmpty()) return true;
    return std::wcscmp(os.GetWide(), Is64BitWindows() ? L"os64" : L"os32") == 0;
}
