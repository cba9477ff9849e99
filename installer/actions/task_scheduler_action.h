#pragma once
// Creating, deleting, running and ending a scheduled task from the setup script.

#include <cstdint>

#include "installer/model/multi_encoding_string.h"
#include "installer/model/setup_action.h"

// "SetAppTaskScheduler" Name, Type ("Create", "Delete", "Run", "End"; any
// other value creates), Param, AppPath and Interval (minutes; both required
// for "Create"), Description.
class CSetAppTaskSchedulerAction : public CSetupAction {
  public:
    explicit CSetAppTaskSchedulerAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strName;
    CMultiEncodingString m_strAppPath;
    CMultiEncodingString m_strType;
    CMultiEncodingString m_strParam;
    int32_t m_nInterval;
    CMultiEncodingString m_strDescription;
};

// The operation of a Type value (exact comparison; unknown values create).
uint32_t TaskOperationOf(const wchar_t* type);

CSetupAction* CreateSetAppTaskSchedulerAction(CScriptElement* element);
