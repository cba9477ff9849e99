#include "installer/app/ordinary_rights.h"

#include <aclapi.h>

#include <cstddef>
#include <vector>

#include "installer/engine/folder_security.h"

namespace {

// A token's information of the given class, sized by the system; empty on failure.
std::vector<BYTE> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> data(size);
    if (!::GetTokenInformation(token, kind, data.data(), size, &size)) return {};
    return data;
}

// Every privilege of the token but bypassing traverse checking, which every
// ordinary token holds; named one by one where DISABLE_MAX_PRIVILEGE would
// say the same, as not every system honours the flag.
bool PrivilegesToDrop(HANDLE token, std::vector<LUID_AND_ATTRIBUTES>& dropped) {
    const std::vector<BYTE> data = TokenInformation(token, TokenPrivileges);
    if (data.size() < sizeof(TOKEN_PRIVILEGES)) return false;
    const auto* held = reinterpret_cast<const TOKEN_PRIVILEGES*>(data.data());
    const size_t room = (data.size() - offsetof(TOKEN_PRIVILEGES, Privileges)) / sizeof(LUID_AND_ATTRIBUTES);
    if (held->PrivilegeCount > room) return false;
    LUID changeNotify{};
    if (!::LookupPrivilegeValueW(nullptr, SE_CHANGE_NOTIFY_NAME, &changeNotify)) return false;
    for (DWORD i = 0; i < held->PrivilegeCount; ++i) {
        const LUID& luid = held->Privileges[i].Luid;
        if (luid.LowPart == changeNotify.LowPart && luid.HighPart == changeNotify.HighPart) continue;
        dropped.push_back({luid, 0});
    }
    return true;
}

// Systems before Vista have no integrity levels: their tokens report none.
bool HasIntegrityLevel(HANDLE token) {
    return !TokenInformation(token, TokenIntegrityLevel).empty();
}

bool SetMediumIntegrity(HANDLE token) {
    const UniqueSid medium = [] {
        SID_IDENTIFIER_AUTHORITY label = SECURITY_MANDATORY_LABEL_AUTHORITY;
        PSID sid = nullptr;
        if (!::AllocateAndInitializeSid(&label, 1, SECURITY_MANDATORY_MEDIUM_RID, 0, 0, 0, 0, 0, 0, 0, &sid))
            return UniqueSid();
        return UniqueSid(sid);
    }();
    if (!medium) return false;
    TOKEN_MANDATORY_LABEL level{};
    level.Label.Sid = medium.get();
    level.Label.Attributes = SE_GROUP_INTEGRITY;
    return ::SetTokenInformation(token, TokenIntegrityLevel, &level,
                                 sizeof(level) + ::GetLengthSid(medium.get())) != FALSE;
}

// What the tool makes without inherited access is the user's to use, as under
// an ordinary token; an administrator's token gives it to the Administrators
// group, which the tool's token holds for deny only.
bool SetUserDefaultAccess(HANDLE token, PSID user) {
    const UniqueSid system = MakeNtSid(SECURITY_LOCAL_SYSTEM_RID, 0, 1);
    if (!system) return false;
    const PSID sids[] = {user, system.get()};
    const UniqueHeapAcl acl = BuildAllowingAcl(sids, GENERIC_ALL, 0);
    if (!acl) return false;
    TOKEN_DEFAULT_DACL dacl{acl.get()};
    return ::SetTokenInformation(token, TokenDefaultDacl, &dacl, sizeof(dacl)) != FALSE;
}

}  // namespace

UniqueHandle MakeOrdinaryUserToken() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(),
                            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT,
                            &raw)) {
        return UniqueHandle();
    }
    const UniqueHandle own(raw);
    const std::vector<BYTE> user = TokenInformation(own.get(), TokenUser);
    if (user.empty()) return UniqueHandle();
    const PSID userSid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    const UniqueSid administrators = MakeNtSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
    if (!administrators) return UniqueHandle();

    SID_AND_ATTRIBUTES disabled{administrators.get(), 0};
    std::vector<LUID_AND_ATTRIBUTES> dropped;
    if (!PrivilegesToDrop(own.get(), dropped)) return UniqueHandle();
    HANDLE restricted = nullptr;
    if (!::CreateRestrictedToken(own.get(), 0, 1, &disabled, static_cast<DWORD>(dropped.size()),
                                 dropped.empty() ? nullptr : dropped.data(), 0, nullptr, &restricted)) {
        return UniqueHandle();
    }
    UniqueHandle token(restricted);
    if (!SetUserDefaultAccess(token.get(), userSid)) return UniqueHandle();
    if (HasIntegrityLevel(own.get()) && !SetMediumIntegrity(token.get())) return UniqueHandle();
    return token;
}

BOOL CreateProcessWithOrdinaryRights(char* commandLine, BOOL inheritHandles, STARTUPINFOA* startup,
                                     PROCESS_INFORMATION* process) {
    const UniqueHandle token = MakeOrdinaryUserToken();
    if (!token) return FALSE;
    return ::CreateProcessAsUserA(token.get(), nullptr, commandLine, nullptr, nullptr, inheritHandles, 0,
                                  nullptr, nullptr, startup, process);
}

BOOL AllowUserToReadFolder(const wchar_t* folder) {
    if (!folder || !*folder) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return FALSE;
    const UniqueHandle own(raw);
    const std::vector<BYTE> user = TokenInformation(own.get(), TokenUser);
    if (user.empty()) return FALSE;

    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD rc = ::GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &current, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) {
        ::SetLastError(rc);
        return FALSE;
    }
    EXPLICIT_ACCESSW entry{};
    // Reading and running: FILE_GENERIC_EXECUTE holds nothing else.
    entry.grfAccessPermissions = FILE_GENERIC_READ | FILE_EXECUTE;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
    PACL updated = nullptr;
    rc = ::SetEntriesInAclW(1, &entry, current, &updated);
    if (rc == ERROR_SUCCESS) {
        // Setting it passes the new entry on to what the folder already holds.
        rc = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, updated, nullptr);
        ::LocalFree(updated);
    }
    ::LocalFree(descriptor);
    ::SetLastError(rc);
    return rc == ERROR_SUCCESS;
}
