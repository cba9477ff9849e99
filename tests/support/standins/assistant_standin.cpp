// A stand-in for the assistant's COM component, for the tests only: an
// in-process IDispatch server under the component's class id whose methods
// answer fixed values. DllRegisterServer registers it for the current user.

#include <windows.h>
#include <oaidl.h>
#include <olectl.h>

#include <cwchar>
#include <string>

namespace {

// {B3D433B8-F0D2-4D58-9DC0-09C62B7B8EAD}
const CLSID kClsid = {0xB3D433B8, 0xF0D2, 0x4D58, {0x9D, 0xC0, 0x09, 0xC6, 0x2B, 0x7B, 0x8E, 0xAD}};
constexpr wchar_t kKey[] = L"CLSID\\{B3D433B8-F0D2-4D58-9DC0-09C62B7B8EAD}";
HMODULE g_module = nullptr;
// What the tests read back: objects alive, and objects whose last reference
// went when the releasing thread had no COM apartment.
LONG g_live = 0;
LONG g_releasedOutsideApartment = 0;

// Joining an apartment answers S_OK only where the thread had none.
bool InApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr != S_OK;
}

struct Method {
    const wchar_t* name;
    DISPID id;
};
constexpr Method kMethods[] = {{L"IsInstalled", 1}, {L"GetAssitVer", 2}, {L"GetVer", 3}, {L"Run", 4}};

class Assistant final : public IDispatch {
  public:
    Assistant() { InterlockedIncrement(&g_live); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) {
            if (!InApartment()) InterlockedIncrement(&g_releasedOutsideApartment);
            InterlockedDecrement(&g_live);
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1) return E_INVALIDARG;
        for (const Method& m : kMethods) {
            if (std::wcscmp(m.name, names[0]) == 0) {
                ids[0] = m.id;
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        VariantInit(result);
        switch (id) {
            case 1:
                result->vt = VT_I4;
                result->lVal = 2;  // installed
                return S_OK;
            case 2:
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(L"3.1.4.15");
                return S_OK;
            case 3:
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(L"2.7");
                return S_OK;
            case 4:
                // Answers -2 for the argument "Run", so that the sign is seen.
                if (params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
                result->vt = VT_I2;
                result->iVal = std::wcscmp(params->rgvarg[0].bstrVal, L"Run") == 0 ? -2 : 0;
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    LONG refs_ = 1;
};

class Factory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        Assistant* a = new Assistant();
        const HRESULT hr = a->QueryInterface(riid, out);
        a->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, out);
}

extern "C" __declspec(dllexport) LONG STDAPICALLTYPE StandInLiveObjects() {
    return InterlockedCompareExchange(&g_live, 0, 0);
}

extern "C" __declspec(dllexport) LONG STDAPICALLTYPE StandInReleasesOutsideApartment() {
    return InterlockedCompareExchange(&g_releasedOutsideApartment, 0, 0);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_FALSE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_module, path, MAX_PATH);
    HKEY key = nullptr;
    std::wstring sub = std::wstring(kKey) + L"\\InprocServer32";
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        0) {
        return SELFREG_E_CLASS;
    }
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>((std::wcslen(path) + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Apartment"),
                   sizeof L"Apartment");
    RegCloseKey(key);
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(kKey) + L"\\InprocServer32").c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kKey);
    return S_OK;
}
