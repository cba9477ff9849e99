#pragma once
// The setup script's actions on files: "File" copies a file or a folder tree
// into place and may register it as a COM server, "DelFile" deletes a file,
// "DelDir" a folder tree, "CreateShortcut" writes a shell shortcut. A failure
// of any of them stops the run.

#include "installer/actions/native_paths_action.h"
#include "installer/model/multi_encoding_string.h"

// Dest, Src (a value ending in "*" or "\" copies a folder), Register, CmpVer
// (keep a newer existing file), os.
class CFileAction : public CNativePathsAction {
  public:
    explicit CFileAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strSrc;
    CMultiEncodingString m_strDest;
    BOOL m_bRegister;
    BOOL m_bCmpVer;
    CMultiEncodingString m_strOs;
};

// Src, Unregister (shown in the description only), os. A missing file is success.
class CDelFileAction : public CNativePathsAction {
  public:
    explicit CDelFileAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strSrc;
    BOOL m_bUnregister;
    CMultiEncodingString m_strOs;
};

// Src, CheckIsEmpty (default true: delete only an empty folder).
class CDelDirAction : public CNativePathsAction {
  public:
    explicit CDelDirAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strSrc;
    BOOL m_bCheckIsEmpty;
};

// RootPath, Name, Src (the target), SubDirName, Icon, CmdLine, Index.
class CCreateShortcutAction : public CNativePathsAction {
  public:
    explicit CCreateShortcutAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strRootPath;
    CMultiEncodingString m_strSubDirName;
    CMultiEncodingString m_strName;
    CMultiEncodingString m_strSrc;
    CMultiEncodingString m_strIcon;
    int m_nIndex;
    CMultiEncodingString m_strCmdLine;
};

CSetupAction* CreateFileAction(CScriptElement* element);
CSetupAction* CreateDelFileAction(CScriptElement* element);
CSetupAction* CreateDelDirAction(CScriptElement* element);
CSetupAction* CreateCreateShortcutAction(CScriptElement* element);
