#include "platform/object_namespace.h"

#include <cstring>
#include <utility>

#include "platform/bounded_text.h"
#include "platform/last_error.h"
#include "platform/namespace_functions.h"
#include "platform/object_security.h"
#include "platform/win_handles.h"

namespace {

constexpr size_t kStoreNameBytes = 128;
constexpr WELL_KNOWN_SID_TYPE kAllApplicationPackages = static_cast<WELL_KNOWN_SID_TYPE>(84);

// A handle that is closed at the end of the scope only when it was opened,
// not created, there: a store object created by this process stays open so
// that it lasts as long as the process.
class StoreHandle {
  public:
    StoreHandle() = default;
    StoreHandle(HANDLE h, bool keep) : handle_(h), keep_(keep) {}
    ~StoreHandle() {
        if (handle_ && !keep_) CloseHandle(handle_);
    }
    StoreHandle(const StoreHandle&) = delete;
    StoreHandle& operator=(const StoreHandle&) = delete;
    StoreHandle& operator=(StoreHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        std::swap(keep_, other.keep_);
        return *this;
    }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
    bool keep_ = false;
};

class MutexHeld {
  public:
    explicit MutexHeld(HANDLE mutex) : mutex_(mutex) { WaitForSingleObject(mutex_, INFINITE); }
    ~MutexHeld() { ReleaseMutex(mutex_); }
    MutexHeld(const MutexHeld&) = delete;
    MutexHeld& operator=(const MutexHeld&) = delete;

  private:
    HANDLE mutex_;
};

class MappedStore {
  public:
    explicit MappedStore(HANDLE section)
        : view_(MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kNamespaceStoreSize)) {}
    ~MappedStore() {
        if (view_) UnmapViewOfFile(view_);
    }
    MappedStore(const MappedStore&) = delete;
    MappedStore& operator=(const MappedStore&) = delete;
    NamespaceRecord* record() const { return static_cast<NamespaceRecord*>(view_); }

  private:
    void* view_;
};

struct StoreNames {
    char mutex[kStoreNameBytes] = {};
    char section[kStoreNameBytes] = {};
    StoreNames() { FormatNamespaceStoreNames(mutex, sizeof mutex, section, sizeof section); }
};

struct Sids {
    alignas(4) BYTE packages[68] = {};
    bool havePackages = false;
    PSID everyone = nullptr;
    Sids() {
        DWORD size = sizeof packages;
        havePackages = CreateWellKnownSid(kAllApplicationPackages, nullptr, packages, &size) != 0;
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    }
    ~Sids() {
        if (everyone) FreeSid(everyone);
    }
    Sids(const Sids&) = delete;
    Sids& operator=(const Sids&) = delete;
};

bool AllPresent(const NamespaceFunctions& f) {
    return f.createBoundaryDescriptorA && f.deleteBoundaryDescriptor && f.addSidToBoundaryDescriptor &&
           f.createPrivateNamespaceA && f.openPrivateNamespaceA;
}

// Opens or creates the namespace from a boundary descriptor that is filled.
HANDLE OpenOrCreateNamespace(const NamespaceFunctions& f, HANDLE boundary, const char* alias) {
    if (HANDLE ns = f.openPrivateNamespaceA(boundary, alias)) return ns;
    OpenSecurity security;
    SECURITY_ATTRIBUTES attributes = security.Attributes(FALSE);
    HANDLE ns = f.createPrivateNamespaceA(&attributes, boundary, alias);
    if (ns) SetLowIntegrityLabel(ns);
    return ns;
}

}  // namespace

void FormatNamespaceStoreNames(char* mutexName, size_t mutexSize, char* sectionName, size_t sectionSize) {
    const int pid = static_cast<int>(GetCurrentProcessId());
    SafeFormatA(mutexName, mutexSize, kNamespaceStoreMutexFormat, kLibraryGuid, pid);
    SafeFormatA(sectionName, sectionSize, kNamespaceStoreSectionFormat, kLibraryGuid, pid);
}

int CreatePrivateObjectNamespace(NamespaceRecord* record) {
    if (!record) return 0;
    Sids sids;
    if (!sids.everyone) return 0;
    record->kernel32 = GetModuleHandleW(L"kernel32.dll");
    const NamespaceFunctions f = LookUpNamespaceFunctions(record->kernel32);
    if (!AllPresent(f)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }

    HANDLE boundary = f.createBoundaryDescriptorA(record->boundaryName, 0);
    if (!boundary) return 0;
    HANDLE ns = nullptr;
    if (f.addSidToBoundaryDescriptor(&boundary, sids.everyone) &&
        (!sids.havePackages || f.addSidToBoundaryDescriptor(&boundary, sids.packages))) {
        record->boundary = boundary;
        ns = OpenOrCreateNamespace(f, boundary, record->alias);
    }
    if (ns) {
        record->ns = ns;
        return 1;
    }
    // Never leave a deleted descriptor in the record: the next open starts again.
    const DWORD error = GetLastError();
    f.deleteBoundaryDescriptor(boundary);
    record->boundary = nullptr;
    SetLastError(error);
    return 0;
}

ResultCode OpenPrivateObjectNamespace(NamespaceRecord* record) {
    const StoreNames names;

    StoreHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, names.mutex), false);
    if (!mutex.get()) {
        HANDLE created = CreateMutexA(nullptr, FALSE, names.mutex);
        if (!created) return LastErrorOr();
        mutex = StoreHandle(created, true);
    }
    MutexHeld held(mutex.get());

    StoreHandle section(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, names.section), false);
    if (!section.get()) {
        HANDLE created = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            kNamespaceStoreSize, names.section);
        if (!created) return LastErrorOr();
        SetLowIntegrityLabel(created);
        section = StoreHandle(created, true);
    }
    MappedStore store(section.get());
    NamespaceRecord* stored = store.record();
    if (!stored) return LastErrorOr();

    if (!stored->ns) {
        SafeCopyTextA(stored->boundaryName, sizeof stored->boundaryName, kNamespaceBoundaryName);
        SafeCopyTextA(stored->alias, sizeof stored->alias, kNamespaceAlias);
        if (!CreatePrivateObjectNamespace(stored)) return LastErrorOr();
    }
    if (record) std::memcpy(record, stored, sizeof *record);
    return RC_SUCCESS;
}

ResultCode ClosePrivateObjectNamespace() {
    const StoreNames names;
    UniqueHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, names.mutex));
    if (!mutex) return LastErrorOr();
    MutexHeld held(mutex.get());

    UniqueHandle section(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, names.section));
    if (!section) return RC_SUCCESS;
    MappedStore store(section.get());
    NamespaceRecord* stored = store.record();
    if (!stored) return LastErrorOr();

    const NamespaceFunctions f = LookUpNamespaceFunctions(stored->kernel32);
    if (f.closePrivateNamespace && f.deleteBoundaryDescriptor) {
        if (stored->ns) {
            f.closePrivateNamespace(stored->ns, 0);
            stored->ns = nullptr;
        }
        if (stored->boundary) {
            f.deleteBoundaryDescriptor(stored->boundary);
            stored->boundary = nullptr;
        }
    }
    return RC_SUCCESS;
}
