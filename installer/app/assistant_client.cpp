#include "installer/app/assistant_client.h"

#include <objbase.h>

#include "platform/bounded_text.h"

// {B3D433B8-F0D2-4D58-9DC0-09C62B7B8EAD}
const CLSID CLSID_AssistantComponent = {
    0xB3D433B8, 0xF0D2, 0x4D58, {0x9D, 0xC0, 0x09, 0xC6, 0x2B, 0x7B, 0x8E, 0xAD}};

CAssistantClient g_assistantClient;

namespace {

// The library's full path in this program's folder: never the current
// folder, which is the temporary one.
bool LibraryBesideProgram(const wchar_t* library, wchar_t* path, size_t size) {
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(size));
    if (n == 0 || n >= size) return false;
    wchar_t* slash = nullptr;
    for (wchar_t* p = path; *p; ++p) {
        if (*p == L'\\') slash = p;
    }
    if (!slash) return false;
    slash[1] = L'\0';
    return SafeConcatW(path, size, library) == 1;
}

}  // namespace

CAssistantClient::~CAssistantClient() {
    Reset();
}

void CAssistantClient::Reset() {
    if (m_pDispatch) m_pDispatch->Release();
    m_pDispatch = nullptr;
    if (m_hLibrary) FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
}

BOOL CAssistantClient::Create(const wchar_t* library) {
    if (m_pDispatch) return TRUE;
    if (SUCCEEDED(CoCreateInstance(CLSID_AssistantComponent, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&m_pDispatch)))) {
        return TRUE;
    }
    m_pDispatch = nullptr;
    wchar_t path[MAX_PATH];
    if (library && LibraryBesideProgram(library, path, MAX_PATH)) {
        m_hLibrary = LoadLibraryW(path);
        using RegisterFn = HRESULT(STDAPICALLTYPE*)();
        auto reg = m_hLibrary ? reinterpret_cast<RegisterFn>(
                                    reinterpret_cast<void*>(GetProcAddress(m_hLibrary, "DllRegisterServer")))
                              : nullptr;
        if (reg && reg() == S_OK &&
            SUCCEEDED(CoCreateInstance(CLSID_AssistantComponent, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                       reinterpret_cast<void**>(&m_pDispatch)))) {
            return TRUE;
        }
    }
    Reset();
    return FALSE;
}

int CAssistantClient::Invoke(const wchar_t* method, VARIANT* argument, VARIANT* result) {
    if (!m_pDispatch) return 1;
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(method);
    if (FAILED(m_pDispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id))) return 1;
    DISPPARAMS params = {argument, nullptr, argument ? 1u : 0u, 0};
    VariantInit(result);
    if (FAILED(m_pDispatch->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, result,
                                   nullptr, nullptr))) {
        return 1;
    }
    return 0;
}

int CAssistantClient::IsInstalled(int* state) {
    VARIANT result;
    if (Invoke(L"IsInstalled", nullptr, &result) != 0) return 1;
    VARIANT value;
    VariantInit(&value);
    const bool ok = SUCCEEDED(VariantChangeType(&value, &result, 0, VT_I4));
    VariantClear(&result);
    if (!ok) return 1;
    if (state) *state = value.lVal;
    return 0;
}

int CAssistantClient::GetText(const wchar_t* method, wchar_t* buffer, size_t size) {
    VARIANT result;
    if (Invoke(method, nullptr, &result) != 0) return 1;
    VARIANT text;
    VariantInit(&text);
    const bool ok = SUCCEEDED(VariantChangeType(&text, &result, 0, VT_BSTR));
    VariantClear(&result);
    if (!ok) return 1;
    if (buffer && size > 0) SafeCopyTextW(buffer, size, text.bstrVal ? text.bstrVal : L"");
    VariantClear(&text);
    return 0;
}

int CAssistantClient::GetAssitVer(wchar_t* buffer, size_t size) {
    return GetText(L"GetAssitVer", buffer, size);
}
int CAssistantClient::GetVer(wchar_t* buffer, size_t size) {
    return GetText(L"GetVer", buffer, size);
}

int CAssistantClient::Run(const wchar_t* argument, int* result) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(argument ? argument : L"");
    VARIANT answer;
    const int rc = Invoke(L"Run", &arg, &answer);
    VariantClear(&arg);
    if (rc != 0) return 1;
    VARIANT value;
    VariantInit(&value);
    const bool ok = SUCCEEDED(VariantChangeType(&value, &answer, 0, VT_I2));
    VariantClear(&answer);
    if (!ok) return 1;
    if (result) *result = static_cast<int>(value.iVal);  // sign-extended
    return 0;
}

BOOL AssistCreate(const wchar_t* library) {
    return g_assistantClient.Create(library);
}
int AssistIsInstalled(int* state) {
    return g_assistantClient.IsInstalled(state);
}
int AssistGetAssitVer(wchar_t* buffer, size_t size) {
    return g_assistantClient.GetAssitVer(buffer, size);
}
int AssistRun(const wchar_t* argument, int* result) {
    return g_assistantClient.Run(argument, result);
}
int AssistGetVer(wchar_t* buffer, size_t size) {
    return g_assistantClient.GetVer(buffer, size);
}
void AssistReset() {
    g_assistantClient.Reset();
}
