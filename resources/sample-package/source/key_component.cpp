// The sample product's COM server: one in-process class, registered under
// HKEY_CLASSES_ROOT\CLSID by DllRegisterServer and removed by
// DllUnregisterServer. Its objects offer IUnknown only.

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <shlwapi.h>

#include <new>

namespace {

// {6B1F3C52-8E4D-4A27-9C1B-2F5D7E9A0C34}
constexpr CLSID kComponentClass = {
    0x6b1f3c52, 0x8e4d, 0x4a27, {0x9c, 0x1b, 0x2f, 0x5d, 0x7e, 0x9a, 0x0c, 0x34}};
constexpr wchar_t kClassKey[] = L"CLSID\\{6B1F3C52-8E4D-4A27-9C1B-2F5D7E9A0C34}";
constexpr wchar_t kClassName[] = L"TQ Key Component";

HMODULE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;

class Component : public IUnknown {
  public:
    Component() { InterlockedIncrement(&g_objects); }
    virtual ~Component() { InterlockedDecrement(&g_objects); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

  private:
    LONG m_refs = 1;
};

class Factory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory) ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The factory is static: it lives as long as the library.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) Component();
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            InterlockedIncrement(&g_locks);
        } else {
            InterlockedDecrement(&g_locks);
        }
        return S_OK;
    }
};

Factory g_factory;

LONG SetKeyText(HKEY root, const wchar_t* path, const wchar_t* name, const wchar_t* text) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, kComponentClass)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() {
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
    wchar_t server[MAX_PATH] = {};
    lstrcpyW(server, kClassKey);
    lstrcatW(server, L"\\InprocServer32");
    if (SetKeyText(HKEY_CLASSES_ROOT, kClassKey, nullptr, kClassName) != ERROR_SUCCESS ||
        SetKeyText(HKEY_CLASSES_ROOT, server, nullptr, path) != ERROR_SUCCESS ||
        SetKeyText(HKEY_CLASSES_ROOT, server, L"ThreadingModel", L"Apartment") != ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

STDAPI DllUnregisterServer() {
    const LONG rc = SHDeleteKeyW(HKEY_CLASSES_ROOT, kClassKey);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
