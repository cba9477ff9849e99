#include "installer/actions/file_actions.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>

#include "installer/actions/description_text.h"
#include "installer/model/script_element.h"
#include "installer/sysops/file_operations.h"
#include "installer/sysops/process_operations.h"
#include "installer/sysops/shell_links.h"
#include "installer/sysops/text_copies.h"

namespace {

wchar_t LastCharacter(const CMultiEncodingString& text) {
    const std::wstring_view value(text.GetWide());
    return value.empty() ? L'\0' : value.back();
}

void DropLastCharacter(CMultiEncodingString& text) {
    std::wstring value(text.GetWide());
    value.pop_back();
    text.AssignW(value.c_str());
}

std::wstring WithBackslash(std::wstring path) {
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path;
}

}  // namespace

CFileAction::CFileAction(CScriptElement* element)
    : CNativePathsAction(element), m_bRegister(FALSE), m_bCmpVer(FALSE) {}

ResultCode CFileAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Dest", m_strDest));
    RETURN_IF_FAILED(ReadRequiredText("Src", m_strSrc));
    m_bRegister = ReadFlag("Register", FALSE);
    m_bCmpVer = ReadFlag("CmpVer", FALSE);
    m_strOs.Reset(TRUE);
    ReadOptionalText("os", m_strOs);
    return RC_SUCCESS;
}

void CFileAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[src]"), m_strSrc);
    text.ReplaceAll(CMultiEncodingString(L"$[dest]"), m_strDest);
    if (m_bRegister) text.AppendW(L"Register=\"True\"");
    if (m_bCmpVer) text.AppendW(L"CmpVer=\"True\"");
}

ResultCode CFileAction::Perform(CInstallInfo*) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (!PlatformFilterAllows(m_strOs)) return RC_SUCCESS;
        const wchar_t last = LastCharacter(m_strSrc);
        if (last == L'*' || last == L'\\') {
            // "dir\*" onto "dir\*": both lose the star, so that a retry sees two
            // folder paths and takes this branch again. A Dest without the star
            // keeps its last character.
            if (last == L'*') {
                DropLastCharacter(m_strSrc);
                if (LastCharacter(m_strDest) == L'*') DropLastCharacter(m_strDest);
            }
            if (!PathFileExistsW(m_strDest.GetWide())) {
                RETURN_IF_FAILED(CreateFolderChain(WithBackslash(m_strDest.GetWide()).c_str()));
            }
            return CopyFolder(m_strSrc.GetWide(), m_strDest.GetWide());
        }

        std::wstring folder(m_strDest.GetWide());
        folder.push_back(L'\0');
        if (!PathRemoveFileSpecW(folder.data())) return RC_BAD_DATA;
        folder.resize(std::wcslen(folder.c_str()));  // the folder part ends at the terminator written above
        // The whole folder, whatever dots its path holds.
        RETURN_IF_FAILED(CreateFolderChain(WithBackslash(folder).c_str()));
        int needsReboot = 0;
        RETURN_IF_FAILED(CopyFileReplacing(m_strSrc.GetWide(), m_strDest.GetWide(), m_bCmpVer, &needsReboot));
        if (m_bRegister) return RegisterComServer(m_strDest.GetWide(), 0);
        return RC_SUCCESS;
    });
}

CDelFileAction::CDelFileAction(CScriptElement* element) : CNativePathsAction(element), m_bUnregister(FALSE) {}

ResultCode CDelFileAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Src", m_strSrc));
    m_bUnregister = ReadFlag("Unregister", FALSE);
    ReadOptionalText("os", m_strOs);
    return RC_SUCCESS;
}

void CDelFileAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[src]"), m_strSrc);
    if (m_bUnregister) text.AppendW(L" UnRegister=\"True\"");
}

ResultCode CDelFileAction::Perform(CInstallInfo*) {
    if (!PlatformFilterAllows(m_strOs)) return RC_SUCCESS;
    int needsReboot = 0;
    return ForceDeleteFile(m_strSrc.GetWide(), &needsReboot);
}

CDelDirAction::CDelDirAction(CScriptElement* element) : CNativePathsAction(element), m_bCheckIsEmpty(TRUE) {}

ResultCode CDelDirAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Src", m_strSrc));
    m_bCheckIsEmpty = ReadFlag("CheckIsEmpty", TRUE);
    return RC_SUCCESS;
}

void CDelDirAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[src]"), m_strSrc);
    if (m_bCheckIsEmpty) text.AppendW(L" CheckIsEmpty=\"True\"");
}

ResultCode CDelDirAction::Perform(CInstallInfo*) {
    // A folder that holds something, or isn't there, is left alone.
    if (m_bCheckIsEmpty && !PathIsDirectoryEmptyW(m_strSrc.GetWide())) return RC_SUCCESS;
    int needsReboot = 0;
    return ForceDeleteFolder(m_strSrc.GetWide(), &needsReboot);
}

CCreateShortcutAction::CCreateShortcutAction(CScriptElement* element)
    : CNativePathsAction(element), m_nIndex(0) {}

ResultCode CCreateShortcutAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("RootPath", m_strRootPath));
    RETURN_IF_FAILED(ReadRequiredText("Name", m_strName));
    RETURN_IF_FAILED(ReadRequiredText("Src", m_strSrc));
    ReadOptionalText("SubDirName", m_strSubDirName);
    ReadOptionalText("Icon", m_strIcon);
    ReadOptionalText("CmdLine", m_strCmdLine);
    m_nIndex = ReadNumber("Index", 0);
    return RC_SUCCESS;
}

void CCreateShortcutAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[path]"), JoinedPath(m_strRootPath, m_strSubDirName, m_strName));
}

ResultCode CCreateShortcutAction::Perform(CInstallInfo*) {
    const ResultCode result =
        CreateLinkFile(m_strRootPath.GetWide(), m_strSubDirName.GetWide(), m_strName.GetWide(),
                       m_strSrc.GetWide(), m_strIcon.GetWide(), m_nIndex, m_strCmdLine.GetWide());
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return result;
}

CSetupAction* CreateFileAction(CScriptElement* element) {
    return CreateActionOf<CFileAction>(element);
}

CSetupAction* CreateDelFileAction(CScriptElement* element) {
    return CreateActionOf<CDelFileAction>(element);
}

CSetupAction* CreateDelDirAction(CScriptElement* element) {
    return CreateActionOf<CDelDirAction>(element);
}

CSetupAction* CreateCreateShortcutAction(CScriptElement* element) {
    return CreateActionOf<CCreateShortcutAction>(element);
}
