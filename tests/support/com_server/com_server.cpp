// A minimal in-process COM server for the registration tests: registering
// writes its class under CLSID with this file as InprocServer32, unregistering
// removes it. It serves no objects.

#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{6A1F0C52-3E4B-4D6A-9B0E-5C7D2F18A934}";
// Set at process attach and read by DllRegisterServer; a null handle there would yield the host
// program's path instead of this DLL's.
HMODULE g_module = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A truncated path makes the call return the buffer size, so this stops before a cut-off path
    // reaches the registry.
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    const std::wstring serverKey = std::wstring(kClassKey) + L"\\InprocServer32";
    HKEY key = nullptr;
    // Creates missing parent keys too, so the class key needs no call of its own.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, serverKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr)) {
        return E_FAIL;
    }
    // The null name sets the key's default value, where COM looks for the path. n leaves out the
    // terminator: 20 characters give 42 bytes.
    const LONG written = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                        (n + 1) * sizeof(wchar_t));
    RegCloseKey(key);
    return written == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
    // RegDeleteKeyW refuses a key that has subkeys, so the child goes first. Results are ignored,
    // so unregistering an absent class still succeeds.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\InprocServer32").c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kClassKey);
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID, REFIID, void** out) {
    if (out) *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() {
    return S_OK;
}
