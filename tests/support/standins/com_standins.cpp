// In-process COM stand-ins for the tests, registered under the real class ids
// of the Internet security manager, the Internet zone manager and the task
// scheduler. Where the test system has a working implementation, calls go on
// to it (zone attributes, saved tasks); the rest is done here and leaves its
// traces in the registry under kTraceKey, where the tests read them:
//   ZoneMap\<pattern>        DWORD zone of a mapping made through SetZoneMapping
//   MappingCalls             DWORD number of SetZoneMapping calls
//   FlagsAtMapping           DWORD zone 2's attribute flags during the last call
//   Running\<task>           DWORD 1 while a task started through Run runs
//   Terminated\<task>        DWORD number of Terminate calls that ended it
// and the URL-action policies go where the system keeps them, the user's
// Internet Settings\Zones\<zone> values named by the action in hex.
// A mapping whose pattern contains "fail." fails with E_FAIL, and saving a task
// whose name contains "FailSave" fails with E_ACCESSDENIED.

#include <windows.h>
#include <mstask.h>
#include <urlmon.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "installer/sysops/zone_classes.h"

namespace {

constexpr wchar_t kTraceKey[] = L"Software\\TqStandIns";
constexpr wchar_t kZonesKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\";

constexpr CLSID kClsidTaskScheduler = {
    0x148BD52A, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
constexpr IID kIidTaskScheduler = {
    0x148BD527, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
constexpr IID kIidTask = {0x148BD524, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
constexpr IID kIidWorkItem = {0xA6B952F0, 0xA4B1, 0x11D0, {0x99, 0x7D, 0x00, 0xAA, 0x00, 0x68, 0x87, 0xEC}};

LONG g_objects = 0;

DWORD ReadTrace(const std::wstring& key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

void WriteTrace(const std::wstring& key, const wchar_t* name, DWORD value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(handle);
}

void DeleteTrace(const std::wstring& key, const wchar_t* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueW(handle, name);
    RegCloseKey(handle);
}

std::wstring TraceKey(const wchar_t* sub = nullptr) {
    std::wstring key(kTraceKey);
    if (sub) key.append(L"\\").append(sub);
    return key;
}

// The system's own class object, taken from its library without the registry
// (which names this library for the class now).
HRESULT SystemObject(const wchar_t* library, const CLSID& clsid, const IID& iid, void** out) {
    HMODULE module = LoadLibraryW(library);
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!get) return E_NOINTERFACE;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, iid, out);
    factory->Release();
    return hr;
}

template <typename Interface>
class Unknown : public Interface {
  public:
    Unknown() { InterlockedIncrement(&g_objects); }
    virtual ~Unknown() { InterlockedDecrement(&g_objects); }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return left;
    }

  protected:
    HRESULT Answer(bool known, void** out) {
        if (!out) return E_POINTER;
        if (!known) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

  private:
    LONG refs_ = 1;
};

// ---- Internet security manager: zone mappings ----

class SecurityManager : public Unknown<IInternetSecurityManager> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Answer(iid == IID_IUnknown || iid == kIidInternetSecurityManager, out);
    }
    HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR, DWORD*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD,
                                               DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD,
                                                DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString**, DWORD) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD zone, LPCWSTR pattern, DWORD flags) override {
        WriteTrace(TraceKey(), L"MappingCalls", ReadTrace(TraceKey(), L"MappingCalls") + 1);
        WriteTrace(TraceKey(), L"FlagsAtMapping", ZoneTwoFlags());
        if (!pattern) return E_INVALIDARG;
        if (std::wcsstr(pattern, L"fail.")) return E_FAIL;
        const std::wstring map = TraceKey(L"ZoneMap");
        const bool mapped = ReadTrace(map, pattern) != 0;
        if (flags & SZM_DELETE) {
            if (!mapped) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            DeleteTrace(map, pattern);
            return S_OK;
        }
        if (mapped) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
        WriteTrace(map, pattern, zone);
        return S_OK;
    }

  private:
    static DWORD ZoneTwoFlags() {
        IInternetZoneManager* zones = nullptr;
        if (FAILED(SystemObject(L"urlmon.dll", kClsidInternetZoneManager, kIidInternetZoneManager,
                                reinterpret_cast<void**>(&zones))) ||
            !zones) {
            return 0xFFFFFFFF;
        }
        ZONEATTRIBUTES attributes{};
        attributes.cbSize = sizeof(attributes);
        const DWORD flags =
            SUCCEEDED(zones->GetZoneAttributes(2, &attributes)) ? attributes.dwFlags : 0xFFFFFFFF;
        zones->Release();
        return flags;
    }
};

// ---- Internet zone manager: the system's, with URL-action policies kept here ----

class ZoneManager : public Unknown<IInternetZoneManager> {
  public:
    explicit ZoneManager(IInternetZoneManager* system) : system_(system) {}
    ~ZoneManager() override { system_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Answer(iid == IID_IUnknown || iid == kIidInternetZoneManager, out);
    }
    HRESULT STDMETHODCALLTYPE GetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes) override {
        return system_->GetZoneAttributes(zone, attributes);
    }
    HRESULT STDMETHODCALLTYPE SetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes) override {
        return system_->SetZoneAttributes(zone, attributes);
    }
    HRESULT STDMETHODCALLTYPE GetZoneCustomPolicy(DWORD zone, REFGUID key, BYTE** policy, DWORD* size,
                                                  URLZONEREG reg) override {
        return system_->GetZoneCustomPolicy(zone, key, policy, size, reg);
    }
    HRESULT STDMETHODCALLTYPE SetZoneCustomPolicy(DWORD zone, REFGUID key, BYTE* policy, DWORD size,
                                                  URLZONEREG reg) override {
        return system_->SetZoneCustomPolicy(zone, key, policy, size, reg);
    }
    HRESULT STDMETHODCALLTYPE GetZoneActionPolicy(DWORD zone, DWORD action, BYTE* policy, DWORD size,
                                                  URLZONEREG) override {
        if (!policy || size < sizeof(DWORD)) return E_INVALIDARG;
        DWORD value = 0;
        DWORD bytes = sizeof(value);
        const LONG rc = RegGetValueW(HKEY_CURRENT_USER, ZoneKey(zone).c_str(), ActionName(action).c_str(),
                                     RRF_RT_REG_DWORD, nullptr, &value, &bytes);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        std::memcpy(policy, &value, sizeof(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetZoneActionPolicy(DWORD zone, DWORD action, BYTE* policy, DWORD size,
                                                  URLZONEREG) override {
        if (!policy || size != sizeof(DWORD)) return E_INVALIDARG;
        DWORD value = 0;
        std::memcpy(&value, policy, sizeof(value));
        WriteTrace(ZoneKey(zone), ActionName(action).c_str(), value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PromptAction(DWORD action, HWND parent, LPCWSTR url, LPCWSTR text,
                                           DWORD flags) override {
        return system_->PromptAction(action, parent, url, text, flags);
    }
    HRESULT STDMETHODCALLTYPE LogAction(DWORD action, LPCWSTR url, LPCWSTR text, DWORD flags) override {
        return system_->LogAction(action, url, text, flags);
    }
    HRESULT STDMETHODCALLTYPE CreateZoneEnumerator(DWORD* enumerator, DWORD* count, DWORD flags) override {
        return system_->CreateZoneEnumerator(enumerator, count, flags);
    }
    HRESULT STDMETHODCALLTYPE GetZoneAt(DWORD enumerator, DWORD index, DWORD* zone) override {
        return system_->GetZoneAt(enumerator, index, zone);
    }
    HRESULT STDMETHODCALLTYPE DestroyZoneEnumerator(DWORD enumerator) override {
        return system_->DestroyZoneEnumerator(enumerator);
    }
    HRESULT STDMETHODCALLTYPE CopyTemplatePoliciesToZone(DWORD level, DWORD zone, DWORD reserved) override {
        return system_->CopyTemplatePoliciesToZone(level, zone, reserved);
    }

  private:
    static std::wstring ZoneKey(DWORD zone) { return std::wstring(kZonesKey) + std::to_wstring(zone); }
    static std::wstring ActionName(DWORD action) {
        wchar_t name[16];
        swprintf(name, 16, L"%X", static_cast<unsigned>(action));
        return name;
    }
    IInternetZoneManager* system_;
};

// ---- Task scheduler: the system's saved tasks; running is kept here ----

class PersistedTask : public Unknown<IPersistFile> {
  public:
    PersistedTask(IPersistFile* system, const std::wstring& name) : system_(system), name_(name) {}
    ~PersistedTask() override { system_->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Answer(iid == IID_IUnknown || iid == IID_IPersistFile || iid == IID_IPersist, out);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return system_->GetClassID(clsid); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return system_->IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override { return system_->Load(name, mode); }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, BOOL remember) override {
        if (name_.find(L"FailSave") != std::wstring::npos) return E_ACCESSDENIED;
        return system_->Save(name, remember);
    }
    // The one call the test system leaves unimplemented.
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override { return system_->GetCurFile(name); }

  private:
    IPersistFile* system_;
    std::wstring name_;
};

#define FORWARD(method, params, args)                  \
    HRESULT STDMETHODCALLTYPE method params override { \
        return system_->method args;                   \
    }

class Task : public Unknown<ITask> {
  public:
    Task(ITask* system, const wchar_t* name) : system_(system), name_(name ? name : L"") {}
    ~Task() override { system_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IPersistFile) {
            IPersistFile* file = nullptr;
            const HRESULT hr = system_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
            if (FAILED(hr)) return hr;
            *out = static_cast<IPersistFile*>(new PersistedTask(file, name_));
            return S_OK;
        }
        return Answer(iid == IID_IUnknown || iid == kIidTask || iid == kIidWorkItem, out);
    }

    // Starting would run the program; the stand-in only marks the task running.
    HRESULT STDMETHODCALLTYPE Run() override {
        WriteTrace(TraceKey(L"Running"), name_.c_str(), 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Terminate() override {
        if (!ReadTrace(TraceKey(L"Running"), name_.c_str())) return SCHED_E_TASK_NOT_RUNNING;
        DeleteTrace(TraceKey(L"Running"), name_.c_str());
        WriteTrace(TraceKey(L"Terminated"), name_.c_str(),
                   ReadTrace(TraceKey(L"Terminated"), name_.c_str()) + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) override {
        if (status && ReadTrace(TraceKey(L"Running"), name_.c_str())) {
            *status = SCHED_S_TASK_RUNNING;
            return S_OK;
        }
        return system_->GetStatus(status);
    }

    FORWARD(CreateTrigger, (WORD * index, ITaskTrigger** trigger), (index, trigger))
    FORWARD(DeleteTrigger, (WORD index), (index))
    FORWARD(GetTriggerCount, (WORD * count), (count))
    FORWARD(GetTrigger, (WORD index, ITaskTrigger** trigger), (index, trigger))
    FORWARD(GetTriggerString, (WORD index, LPWSTR* text), (index, text))
    FORWARD(GetRunTimes, (const LPSYSTEMTIME begin, const LPSYSTEMTIME end, WORD* count, LPSYSTEMTIME* times),
            (begin, end, count, times))
    FORWARD(GetNextRunTime, (SYSTEMTIME * next), (next))
    FORWARD(SetIdleWait, (WORD idle, WORD deadline), (idle, deadline))
    FORWARD(GetIdleWait, (WORD * idle, WORD* deadline), (idle, deadline))
    FORWARD(EditWorkItem, (HWND parent, DWORD reserved), (parent, reserved))
    FORWARD(GetMostRecentRunTime, (SYSTEMTIME * last), (last))
    FORWARD(GetExitCode, (DWORD * code), (code))
    FORWARD(SetComment, (LPCWSTR text), (text))
    FORWARD(GetComment, (LPWSTR * text), (text))
    FORWARD(SetCreator, (LPCWSTR text), (text))
    FORWARD(GetCreator, (LPWSTR * text), (text))
    FORWARD(SetWorkItemData, (WORD size, BYTE data[]), (size, data))
    FORWARD(GetWorkItemData, (WORD * size, BYTE** data), (size, data))
    FORWARD(SetErrorRetryCount, (WORD count), (count))
    FORWARD(GetErrorRetryCount, (WORD * count), (count))
    FORWARD(SetErrorRetryInterval, (WORD interval), (interval))
    FORWARD(GetErrorRetryInterval, (WORD * interval), (interval))
    FORWARD(SetFlags, (DWORD flags), (flags))
    FORWARD(GetFlags, (DWORD * flags), (flags))
    FORWARD(SetAccountInformation, (LPCWSTR account, LPCWSTR password), (account, password))
    FORWARD(GetAccountInformation, (LPWSTR * account), (account))
    FORWARD(SetApplicationName, (LPCWSTR name), (name))
    FORWARD(GetApplicationName, (LPWSTR * name), (name))
    FORWARD(SetParameters, (LPCWSTR text), (text))
    FORWARD(GetParameters, (LPWSTR * text), (text))
    FORWARD(SetWorkingDirectory, (LPCWSTR folder), (folder))
    FORWARD(GetWorkingDirectory, (LPWSTR * folder), (folder))
    FORWARD(SetPriority, (DWORD priority), (priority))
    FORWARD(GetPriority, (DWORD * priority), (priority))
    FORWARD(SetTaskFlags, (DWORD flags), (flags))
    FORWARD(GetTaskFlags, (DWORD * flags), (flags))
    FORWARD(SetMaxRunTime, (DWORD ms), (ms))
    FORWARD(GetMaxRunTime, (DWORD * ms), (ms))

  private:
    ITask* system_;
    std::wstring name_;
};

class TaskScheduler : public Unknown<ITaskScheduler> {
  public:
    explicit TaskScheduler(ITaskScheduler* system) : system_(system) {}
    ~TaskScheduler() override { system_->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Answer(iid == IID_IUnknown || iid == kIidTaskScheduler, out);
    }
    FORWARD(SetTargetComputer, (LPCWSTR computer), (computer))
    FORWARD(GetTargetComputer, (LPWSTR * computer), (computer))
    FORWARD(Enum, (IEnumWorkItems * *items), (items))
    FORWARD(AddWorkItem, (LPCWSTR name, IScheduledWorkItem* item), (name, item))
    FORWARD(IsOfType, (LPCWSTR name, REFIID iid), (name, iid))
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR name) override {
        const HRESULT hr = system_->Delete(name);
        if (SUCCEEDED(hr) && name) DeleteTrace(TraceKey(L"Running"), name);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR name, REFIID iid, IUnknown** out) override {
        return Wrap(system_->Activate(name, kIidTask, Slot()), name, iid, out);
    }
    HRESULT STDMETHODCALLTYPE NewWorkItem(LPCWSTR name, REFCLSID clsid, REFIID iid, IUnknown** out) override {
        return Wrap(system_->NewWorkItem(name, clsid, kIidTask, Slot()), name, iid, out);
    }

  private:
    IUnknown** Slot() {
        made_ = nullptr;
        return &made_;
    }
    HRESULT Wrap(HRESULT hr, LPCWSTR name, REFIID iid, IUnknown** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (FAILED(hr)) return hr;
        Task* task = new Task(static_cast<ITask*>(static_cast<void*>(made_)), name);
        hr = task->QueryInterface(iid, reinterpret_cast<void**>(out));
        task->Release();
        return hr;
    }
    ITaskScheduler* system_;
    IUnknown* made_ = nullptr;
};

#undef FORWARD

class Factory : public Unknown<IClassFactory> {
  public:
    explicit Factory(const CLSID& clsid) : clsid_(clsid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Answer(iid == IID_IUnknown || iid == IID_IClassFactory, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* object = nullptr;
        if (clsid_ == kClsidInternetSecurityManager) {
            object = new SecurityManager();
        } else if (clsid_ == kClsidInternetZoneManager) {
            IInternetZoneManager* system = nullptr;
            const HRESULT hr = SystemObject(L"urlmon.dll", kClsidInternetZoneManager, kIidInternetZoneManager,
                                            reinterpret_cast<void**>(&system));
            if (FAILED(hr)) return hr;
            object = new ZoneManager(system);
        } else {
            ITaskScheduler* system = nullptr;
            const HRESULT hr = SystemObject(L"mstask.dll", kClsidTaskScheduler, kIidTaskScheduler,
                                            reinterpret_cast<void**>(&system));
            if (FAILED(hr)) return hr;
            object = new TaskScheduler(system);
        }
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }

  private:
    CLSID clsid_;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kClsidInternetSecurityManager && clsid != kClsidInternetZoneManager &&
        clsid != kClsidTaskScheduler) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    Factory* factory = new Factory(clsid);
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() {
    return g_objects == 0 ? S_OK : S_FALSE;
}
