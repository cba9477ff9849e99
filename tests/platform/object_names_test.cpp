#include <doctest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/namespace_functions.h"
#include "platform/object_names.h"
#include "platform/object_namespace.h"
#include "tests/support/namespace_stand_ins.h"

namespace {

const std::string kAlias = "NAMESPACE_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280";
const std::string kStoreMutexPrefix = "Local\\QuorbelV2_Mutex_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280_";
const std::string kStoreSectionPrefix = "Local\\QuorbelV2_MapFile_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280_";

// With the namespace functions at hand (the stand-ins), names lie in the
// private namespace from Vista on and under Global before it.
bool NamespaceRoad() {
    return GetOsVersionCode() >= kOsVersionVista;
}

std::string Prefix() {
    return NamespaceRoad() ? kAlias : "Global";
}

std::string MutexName(int global, const char* name, size_t size = 260) {
    std::string out(size, 'x');
    if (BuildMutexName(global, name, out.data(), out.size()) != RC_SUCCESS) return "(failed)";
    out.resize(std::strlen(out.data()));
    return out;
}

}  // namespace

TEST_CASE("names lie under Global before Vista, without the namespace functions, or when asked") {
    const struct {
        int global;
        OsVersionCode version;
        bool functions;
        bool usesGlobal;
    } cases[] = {
        {0, kOsVersionXp, true, true},
        {0, 0x123, false, true},
        {0, kOsVersionVista, true, false},
        {0, 0x1000, true, false},
        {0, kOsVersionUnknown, true, false},
        {1, 0x1000, true, true},
        {0, 0x1000, false, true},
        {0, kOsVersionUnknown, false, true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.global);
        CAPTURE(c.version);
        CAPTURE(c.functions);
        CHECK(UsesGlobalObjectNames(c.global, c.version, c.functions) == c.usesGlobal);
    }
}

TEST_CASE("the store's mutex and section are named after the process id") {
    char mutex[128], section[128];
    FormatNamespaceStoreNames(mutex, sizeof mutex, section, sizeof section);
    const std::string pid = std::to_string(GetCurrentProcessId());
    CHECK(std::string(mutex) == kStoreMutexPrefix + pid);
    CHECK(std::string(section) == kStoreSectionPrefix + pid);
}

TEST_CASE("kernel-object names are prefix, kind and name with nothing between") {
    NamespaceStandIns standIns;
    CHECK(MutexName(0, "X") == Prefix() + "\\MutexX");
    char event[256];
    REQUIRE(BuildEventName(0, "E", event, sizeof event) == RC_SUCCESS);
    CHECK(std::string(event) == Prefix() + "\\EventE");
    char section[260];
    REQUIRE(BuildSharedMemoryName(1, "S", section, sizeof section) == RC_SUCCESS);
    CHECK(std::string(section) == "Global\\SHARE_MEMORY_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280S");
}

TEST_CASE("a global name leaves the namespace store alone") {
    NamespaceStandIns standIns;
    CHECK(MutexName(1, "X") == "Global\\MutexX");
    CHECK(standIns.calls.createBoundary == 0);
    CHECK(standIns.calls.open == 0);
}

TEST_CASE("a name longer than the buffer is cut and terminated without error") {
    NamespaceStandIns standIns;
    CHECK(MutexName(1, "LongName", 10) == "Global\\Mu");
    CHECK(MutexName(0, "X", 12) == (Prefix() + "\\MutexX").substr(0, 11));
}

TEST_CASE("a system without the namespace functions names objects under Global, whatever its version") {
    if (HasNamespaceFunctions()) {
        MESSAGE("this system has the namespace functions; the stand-in cases cover it");
        return;
    }
    CHECK(MutexName(0, "X") == "Global\\MutexX");
    NamespaceRecord record{};
    CHECK(OpenPrivateObjectNamespace(&record) == ERROR_PROC_NOT_FOUND);
    CHECK(record.ns == nullptr);
}

TEST_CASE("the first open creates the namespace with a boundary of Everyone and an open access list") {
    NamespaceStandIns standIns;
    NamespaceRecord record{};
    REQUIRE(OpenPrivateObjectNamespace(&record) == RC_SUCCESS);
    const auto& c = standIns.calls;
    CHECK(c.boundaryName == "BOUNDARY_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280");
    REQUIRE(!c.sids.empty());
    CHECK(c.sids[0] == "S-1-1-0");
    // ALL APPLICATION PACKAGES follows where the system knows it.
    BYTE packages[68];
    DWORD size = sizeof packages;
    const bool knowsPackages =
        CreateWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(84), nullptr, packages, &size);
    CHECK(c.sids.size() == (knowsPackages ? 2u : 1u));
    if (knowsPackages) CHECK(c.sids[1] == "S-1-15-2-1");
    CHECK(c.open == 1);
    CHECK(c.openAlias == kAlias);
    CHECK(c.create == 1);
    CHECK(c.createAlias == kAlias);
    CHECK(c.attributesLength == 12);
    CHECK(c.attributesInherit == FALSE);
    CHECK(c.createDacl == (knowsPackages ? "D:(A;;GA;;;WD)(A;;GA;;;AC)" : "D:(A;;GA;;;WD)"));

    CHECK(record.kernel32 == GetModuleHandleW(L"kernel32.dll"));
    CHECK(record.boundary == NamespaceStandIns::kBoundary);
    CHECK(record.ns == NamespaceStandIns::kNamespace);
    CHECK(std::string(record.boundaryName) == c.boundaryName);
    CHECK(std::string(record.alias) == kAlias);

    // The store objects are real and named after this process.
    const std::string pid = std::to_string(GetCurrentProcessId());
    HANDLE storeMutex = OpenMutexA(SYNCHRONIZE, FALSE, (kStoreMutexPrefix + pid).c_str());
    CHECK(storeMutex != nullptr);
    CloseHandle(storeMutex);
    HANDLE storeSection = OpenFileMappingA(FILE_MAP_READ, FALSE, (kStoreSectionPrefix + pid).c_str());
    CHECK(storeSection != nullptr);
    CloseHandle(storeSection);
}

TEST_CASE("a second open only copies the record") {
    NamespaceStandIns standIns;
    REQUIRE(OpenPrivateObjectNamespace(nullptr) == RC_SUCCESS);
    NamespaceRecord record{};
    REQUIRE(OpenPrivateObjectNamespace(&record) == RC_SUCCESS);
    CHECK(standIns.calls.createBoundary == 1);
    CHECK(standIns.calls.create == 1);
    CHECK(record.ns == NamespaceStandIns::kNamespace);
}

TEST_CASE("an existing namespace is opened, not created") {
    NamespaceStandIns standIns;
    standIns.namespaceExists = true;
    REQUIRE(OpenPrivateObjectNamespace(nullptr) == RC_SUCCESS);
    CHECK(standIns.calls.open == 1);
    CHECK(standIns.calls.create == 0);
}

TEST_CASE("close releases both handles, and a later open makes the namespace again") {
    NamespaceStandIns standIns;
    REQUIRE(OpenPrivateObjectNamespace(nullptr) == RC_SUCCESS);
    REQUIRE(ClosePrivateObjectNamespace() == RC_SUCCESS);
    CHECK(standIns.calls.close == 1);
    CHECK(standIns.calls.closed == NamespaceStandIns::kNamespace);
    CHECK(standIns.calls.deleted == NamespaceStandIns::kBoundary);
    NamespaceRecord record{};
    REQUIRE(OpenPrivateObjectNamespace(&record) == RC_SUCCESS);
    CHECK(standIns.calls.createBoundary == 2);
    CHECK(standIns.calls.create == 2);
    CHECK(std::string(record.alias) == kAlias);
}

TEST_CASE("a failed creation leaves no descriptor behind and the next open starts over") {
    NamespaceStandIns standIns;
    standIns.failCreate = ERROR_ACCESS_DENIED;
    NamespaceRecord record{};
    CHECK(OpenPrivateObjectNamespace(&record) == ERROR_ACCESS_DENIED);
    CHECK(standIns.calls.deleteBoundary == 1);
    CHECK(record.ns == nullptr);
    if (NamespaceRoad()) {
        // A name cannot be built while the namespace cannot be had, and the
        // caller's buffer is left as it was.
        char name[32] = "untouched";
        CHECK(BuildMutexName(0, "X", name, sizeof name) == ERROR_ACCESS_DENIED);
        CHECK(std::string(name) == "untouched");
    }
    const int attempts = standIns.calls.createBoundary;

    standIns.failCreate = 0;
    REQUIRE(OpenPrivateObjectNamespace(&record) == RC_SUCCESS);
    CHECK(record.boundary == NamespaceStandIns::kBoundary);
    CHECK(standIns.calls.createBoundary == attempts + 1);
}

TEST_CASE("a mutex or event whose name cannot be built is an error, never an unnamed object") {
    NamespaceStandIns standIns;
    standIns.failCreateBoundary = ERROR_ACCESS_DENIED;
    if (!NamespaceRoad()) {
        // Before Vista the namespace is never asked: the names lie under Global.
        HANDLE h = nullptr;
        REQUIRE(CreateNamedMutex("single", &h) == RC_SUCCESS);
        CloseHandle(h);
        CHECK(standIns.calls.createBoundary == 0);
        return;
    }
    HANDLE h = reinterpret_cast<HANDLE>(1);
    CHECK(CreateNamedMutex("single", &h) == ERROR_ACCESS_DENIED);
    CHECK(h == nullptr);
    int createdNew = 0;
    h = reinterpret_cast<HANDLE>(1);
    CHECK(CreateNamedMutexEx(0, "single", &createdNew, &h) == ERROR_ACCESS_DENIED);
    CHECK(h == nullptr);
    uint32_t eventNew = 0;
    CHECK(CreateNamedEventEx(0, "ev", &eventNew, &h) == ERROR_ACCESS_DENIED);
    CHECK(h == nullptr);
    CHECK(OpenNamedMutex("single", &h) == ERROR_ACCESS_DENIED);
    CHECK(OpenNamedEvent("ev", &h) == ERROR_ACCESS_DENIED);
    // Unnamed objects need no name.
    REQUIRE(CreateNamedMutex(nullptr, &h) == RC_SUCCESS);
    CloseHandle(h);
}

TEST_CASE("a mutex named in the private namespace is made there or not at all") {
    NamespaceStandIns standIns;
    HANDLE h = reinterpret_cast<HANDLE>(1);
    const ResultCode rc = CreateNamedMutex("single", &h);
    if (NamespaceRoad()) {
        // The stand-ins' namespace is none the system's object manager knows.
        CHECK(rc == ERROR_PATH_NOT_FOUND);
        CHECK(h == nullptr);
    } else {
        CHECK(rc == RC_SUCCESS);
    }
    if (h) CloseHandle(h);
}
