#pragma once
// The setup script's actions on the registry: "AddRegister" writes one value,
// "DelRegister" deletes one value or a whole key tree, "RunRegFile" imports a
// registry file with the system's registry editor. Key64 chooses the 64-bit
// view (or editor); the root is named as "HKEY_LOCAL_MACHINE" and so on.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "installer/actions/native_paths_action.h"
#include "installer/model/multi_encoding_string.h"

// Root, SubKey, ValueName, ValueType ("REG_SZ", "REG_DWORD" or "REG_BINARY"),
// ValueData (decimal for REG_DWORD, hex pairs for REG_BINARY, which alone may
// be empty), Key64, os.
class CAddRegisterAction : public CNativePathsAction {
  public:
    explicit CAddRegisterAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strRoot;
    CMultiEncodingString m_strSubKey;
    CMultiEncodingString m_strValueName;
    CMultiEncodingString m_strValueType;
    CMultiEncodingString m_strValueData;
    BOOL m_b64Key;
    CMultiEncodingString m_strOs;
};

// Src, Key64, os. Only whether the editor could run is reported.
class CRunRegFileAction : public CNativePathsAction {
  public:
    explicit CRunRegFileAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strSrc;
    BOOL m_b64Key;
    CMultiEncodingString m_strOs;
};

// Root, SubKey, ValueName (empty: the whole key tree), Key64, os. A key or
// value that isn't there gives 2.
class CDelRegisterAction : public CNativePathsAction {
  public:
    explicit CDelRegisterAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strRoot;
    CMultiEncodingString m_strSubKey;
    CMultiEncodingString m_strValueName;
    BOOL m_b64Key;
    CMultiEncodingString m_strOs;
};

// The root key of a root name, compared exactly; null for any other name.
HKEY RegistryRootOf(const wchar_t* name);
// REG_BINARY value data: two hex digits per byte, the first the high half. An
// odd length or a character that is no hex digit gives RC_INVALID_ARG.
ResultCode ParseBinaryValueData(const wchar_t* text, std::vector<uint8_t>& bytes);

CSetupAction* CreateAddRegisterAction(CScriptElement* element);
CSetupAction* CreateRunRegFileAction(CScriptElement* element);
CSetupAction* CreateDelRegisterAction(CScriptElement* element);
