#pragma once
// An action for tests: reads a required "Src" and an optional "Result" (what
// Execute answers), fills "$[src]" in its description and counts its calls.

#include "installer/model/install_info.h"
#include "installer/model/script_element.h"
#include "installer/model/setup_action.h"

struct ProbeCounters {
    int loads = 0;
    int describes = 0;
    int executes = 0;
    int alive = 0;
    int mostAlive = 0;
};

inline ProbeCounters& Probes() {
    static ProbeCounters counters;
    return counters;
}

class CProbeAction : public CSetupAction {
  public:
    explicit CProbeAction(CScriptElement* element) : CSetupAction(element) {
        ProbeCounters& c = Probes();
        if (++c.alive > c.mostAlive) c.mostAlive = c.alive;
    }
    ~CProbeAction() override { --Probes().alive; }

    ResultCode Describe(CScriptElement* table, CInstallInfo* info, CMultiEncodingString& text) override {
        ++Probes().describes;
        return CSetupAction::Describe(table, info, text);
    }

    CMultiEncodingString m_strSrc;
    CMultiEncodingString m_strNote;
    int m_nResult = 0;

  protected:
    ResultCode LoadAttributes() override {
        ++Probes().loads;
        RETURN_IF_FAILED(ReadRequiredText("Src", m_strSrc));
        ReadOptionalText("Note", m_strNote);
        m_nResult = ReadNumber("Result", 0);
        return RC_SUCCESS;
    }
    void FillDescription(CMultiEncodingString& text) override {
        text.ReplaceAllW(L"$[src]", m_strSrc.GetWide());
    }
    ResultCode Perform(CInstallInfo*) override {
        ++Probes().executes;
        return static_cast<ResultCode>(m_nResult);
    }
};

inline CSetupAction* CreateProbeAction(CScriptElement* element) {
    return CreateActionOf<CProbeAction>(element);
}
