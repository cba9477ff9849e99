#pragma once
// The setup script's actions on processes: "KillProcess" ends the processes
// of a program file (or one process by id) and never stops the run,
// "StartProcess" starts a program or document through the shell.

#include <windows.h>

#include "installer/actions/native_paths_action.h"
#include "installer/model/multi_encoding_string.h"

// Name (a full path or a bare file name), or without it Pid (non-zero).
class CKillProcessAction : public CNativePathsAction {
  public:
    explicit CKillProcessAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strName;
    DWORD m_nPid;
};

// Src, CmdLine (its parameters), Silent (default true: hidden), Wait (default
// true: until the started program ends, without a time limit).
class CStartProcessAction : public CSetupAction {
  public:
    explicit CStartProcessAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strSrc;
    CMultiEncodingString m_strCmdLine;
    BOOL m_bSilent;
    BOOL m_bWait;
};

CSetupAction* CreateKillProcessAction(CScriptElement* element);
CSetupAction* CreateStartProcessAction(CScriptElement* element);
