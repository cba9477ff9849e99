#include "installer/actions/registry_actions.h"

#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "installer/actions/description_text.h"
#include "installer/model/script_element.h"
#include "installer/sysops/registry_operations.h"
#include "platform/hex_text.h"

namespace {

struct RootName {
    const wchar_t* name;
    HKEY root;
};

const RootName kRootNames[] = {
    {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {L"HKEY_USERS", HKEY_USERS},
    {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

bool IsValueType(const CMultiEncodingString& type, const wchar_t* name) {
    return std::wcscmp(type.GetWide(), name) == 0;
}

// The value an element names; RC_INVALID_ARG for a root name not in the table.
ResultCode LocationOf(const CMultiEncodingString& root, const CMultiEncodingString& subKey,
                      const CMultiEncodingString& valueName, BOOL key64, RegValueLocation& out) {
    const HKEY rootKey = RegistryRootOf(root.GetWide());
    if (!rootKey) return RC_INVALID_ARG;
    out = {rootKey, subKey.GetWide(), valueName.GetWide(), key64 ? 1 : 0};
    return RC_SUCCESS;
}

}  // namespace

HKEY RegistryRootOf(const wchar_t* name) {
    for (const RootName& entry : kRootNames) {
        if (name && std::wcscmp(name, entry.name) == 0) return entry.root;
    }
    return nullptr;
}

ResultCode ParseBinaryValueData(const wchar_t* text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::wstring_view digits = text ? text : L"";
    if (digits.size() % 2) return RC_INVALID_ARG;
    if (digits.empty()) return RC_SUCCESS;
    std::vector<uint8_t> decoded(digits.size() / 2);
    uint32_t count = 0;
    if (Failed(DecodeHexW(digits.data(), static_cast<int>(digits.size()), decoded.data(), &count)) ||
        count != decoded.size()) {
        return RC_INVALID_ARG;
    }
    bytes.swap(decoded);
    return RC_SUCCESS;
}

CAddRegisterAction::CAddRegisterAction(CScriptElement* element)
    : CNativePathsAction(element), m_b64Key(FALSE) {}

ResultCode CAddRegisterAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Root", m_strRoot));
    RETURN_IF_FAILED(ReadRequiredText("SubKey", m_strSubKey));
    ReadOptionalText("ValueName", m_strValueName);
    ReadOptionalText("ValueType", m_strValueType);
    CMultiEncodingString data;
    ResultCode result = m_pElement->GetAttribute("ValueData", data);
    if (result == RC_SUCCESS) {
        m_strValueData = data;
        // Only a binary value may be empty.
        if (data.IsEmpty() && !IsValueType(m_strValueType, L"REG_BINARY")) result = RC_INVALID_ARG;
    }
    m_b64Key = ReadFlag("Key64", FALSE);
    ReadOptionalText("os", m_strOs);
    return result;
}

void CAddRegisterAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[path]"), JoinedPath(m_strRoot, m_strSubKey, m_strValueName));
}

ResultCode CAddRegisterAction::Perform(CInstallInfo*) {
    if (!PlatformFilterAllows(m_strOs)) return RC_SUCCESS;
    RegValueLocation location{};
    RETURN_IF_FAILED(LocationOf(m_strRoot, m_strSubKey, m_strValueName, m_b64Key, location));
    if (IsValueType(m_strValueType, L"REG_SZ")) return WriteRegString(&location, m_strValueData.GetWide());
    if (IsValueType(m_strValueType, L"REG_DWORD")) {
        // Read the way atoi reads: blanks, a sign, digits; negative numbers in
        // two's complement.
        return WriteRegDword(&location, static_cast<uint32_t>(_wtoi(m_strValueData.GetWide())));
    }
    if (IsValueType(m_strValueType, L"REG_BINARY")) {
        std::vector<uint8_t> bytes;
        RETURN_IF_FAILED(ParseBinaryValueData(m_strValueData.GetWide(), bytes));
        return WriteRegBinary(&location, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return RC_INVALID_ARG;
}

CRunRegFileAction::CRunRegFileAction(CScriptElement* element)
    : CNativePathsAction(element), m_b64Key(FALSE) {}

ResultCode CRunRegFileAction::LoadAttributes() {
    const ResultCode result = ReadRequiredText("Src", m_strSrc);
    m_b64Key = ReadFlag("Key64", FALSE);
    ReadOptionalText("os", m_strOs);
    return result;
}

void CRunRegFileAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[src]"), m_strSrc);
}

ResultCode CRunRegFileAction::Perform(CInstallInfo*) {
    if (!PlatformFilterAllows(m_strOs)) return RC_SUCCESS;
    return ImportRegFile(m_strSrc.GetWide(), m_b64Key ? 1 : 0);
}

CDelRegisterAction::CDelRegisterAction(CScriptElement* element)
    : CNativePathsAction(element), m_b64Key(FALSE) {}

ResultCode CDelRegisterAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Root", m_strRoot));
    RETURN_IF_FAILED(ReadRequiredText("SubKey", m_strSubKey));
    ReadOptionalText("ValueName", m_strValueName);
    m_b64Key = ReadFlag("Key64", FALSE);
    m_strOs.Reset(TRUE);
    ReadOptionalText("os", m_strOs);
    return RC_SUCCESS;
}

void CDelRegisterAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAll(CMultiEncodingString(L"$[path]"), JoinedPath(m_strRoot, m_strSubKey, m_strValueName));
    text.AppendW(m_b64Key ? L" m_b64Key=true" : L" m_b64Key=false");
}

ResultCode CDelRegisterAction::Perform(CInstallInfo*) {
    if (!PlatformFilterAllows(m_strOs)) return RC_SUCCESS;
    RegValueLocation location{};
    RETURN_IF_FAILED(LocationOf(m_strRoot, m_strSubKey, m_strValueName, m_b64Key, location));
    if (m_strValueName.IsEmpty()) return DeleteRegKeyTree(&location);
    return DeleteRegValue(&location);
}

CSetupAction* CreateAddRegisterAction(CScriptElement* element) {
    return CreateActionOf<CAddRegisterAction>(element);
}

CSetupAction* CreateRunRegFileAction(CScriptElement* element) {
    return CreateActionOf<CRunRegFileAction>(element);
}

CSetupAction* CreateDelRegisterAction(CScriptElement* element) {
    return CreateActionOf<CDelRegisterAction>(element);
}
