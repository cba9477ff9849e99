#include "installer/actions/trusted_site_actions.h"

#include "installer/sysops/trusted_zone.h"

namespace {
constexpr ResultCode kMappingExists = 0x80070050;  // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)
}

CAddTrustedSiteAction::CAddTrustedSiteAction(CScriptElement* element) : CSetupAction(element) {}

ResultCode CAddTrustedSiteAction::LoadAttributes() {
    return ReadRequiredText("Url", m_strUrl);
}

void CAddTrustedSiteAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAllW(L"$[url]", m_strUrl.GetWide());
}

ResultCode CAddTrustedSiteAction::Perform(CInstallInfo*) {
    const ResultCode rc = AddTrustedSiteUrl(m_strUrl.GetWide());
    return rc == kMappingExists ? RC_SUCCESS : rc;
}

CDelTrustedSiteAction::CDelTrustedSiteAction(CScriptElement* element) : CAddTrustedSiteAction(element) {}

ResultCode CDelTrustedSiteAction::Perform(CInstallInfo*) {
    return RemoveTrustedSiteUrl(m_strUrl.GetWide());
}

CSetupAction* CreateAddTrustedSiteAction(CScriptElement* element) {
    return CreateActionOf<CAddTrustedSiteAction>(element);
}

CSetupAction* CreateDelTrustedSiteAction(CScriptElement* element) {
    return CreateActionOf<CDelTrustedSiteAction>(element);
}
