#pragma once
// Adding and removing trusted sites (Trusted sites zone) from the setup script.

#include "installer/model/multi_encoding_string.h"
#include "installer/model/setup_action.h"

// "AddTrustedSite" Url: maps the pattern into the zone; an existing mapping is success.
class CAddTrustedSiteAction : public CSetupAction {
  public:
    explicit CAddTrustedSiteAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strUrl;
};

// "DelTrustedSite" Url: removes the pattern from the zone.
class CDelTrustedSiteAction : public CAddTrustedSiteAction {
  public:
    explicit CDelTrustedSiteAction(CScriptElement* element);

  protected:
    ResultCode Perform(CInstallInfo* info) override;
};

CSetupAction* CreateAddTrustedSiteAction(CScriptElement* element);
CSetupAction* CreateDelTrustedSiteAction(CScriptElement* element);
