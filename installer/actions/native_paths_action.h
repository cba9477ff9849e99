#pragma once
// The base of the actions that work on file paths (files, shortcuts, registry
// files, process files). While such an action exists, this 32-bit process's
// file-system redirection is off, so that on 64-bit Windows "System32" names
// the native system folder. The redirection state lives in one process-wide
// slot: only one of these actions may exist at a time.

#include "installer/model/setup_action.h"
#include "platform/wow64.h"

class CNativePathsAction : public CSetupAction {
  protected:
    explicit CNativePathsAction(CScriptElement* element) : CSetupAction(element) {}

  private:
    Wow64RedirectionOff m_redirectionOff;
};
