#include "platform/object_security.h"

#include <aclapi.h>

namespace {

constexpr SECURITY_INFORMATION kLabelSecurityInformation = 0x00000010L;
constexpr DWORD kSddlRevision = 1;

// ALL APPLICATION PACKAGES, which systems before Windows 8 do not know.
constexpr WELL_KNOWN_SID_TYPE kAllApplicationPackages = static_cast<WELL_KNOWN_SID_TYPE>(84);
constexpr DWORD kPackagesSidBytes = 68;
constexpr wchar_t kLowLabelSddl[] = L"S:(ML;;NW;;;LW)";

using ConvertSddlFn = BOOL(WINAPI*)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
ConvertSddlFn g_convertSddl = nullptr;
bool g_convertSddlLookedUp = false;

ConvertSddlFn ConvertSddl() {
    if (!g_convertSddlLookedUp) {
        // Only an advapi32 already in the process is asked; a later call looks again.
        HMODULE advapi = GetModuleHandleW(L"Advapi32.dll");
        if (!advapi) return nullptr;
        g_convertSddl = reinterpret_cast<ConvertSddlFn>(reinterpret_cast<void*>(
            GetProcAddress(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW")));
        g_convertSddlLookedUp = true;
    }
    return g_convertSddl;
}

DWORD RoundUpTo4(DWORD n) {
    return (n + 3) & ~DWORD{3};
}

}  // namespace

int BuildOpenSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, PACL* outAcl) {
    if (!descriptor || !outAcl) return 0;
    *outAcl = nullptr;
    if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) return 0;

    alignas(4) BYTE packages[kPackagesSidBytes] = {};
    DWORD packagesSize = sizeof packages;
    const bool havePackages =
        CreateWellKnownSid(kAllApplicationPackages, nullptr, packages, &packagesSize) != 0;

    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return 0;

    const DWORD aclSize = RoundUpTo4(havePackages ? GetLengthSid(everyone) + GetLengthSid(packages) + 24
                                                  : GetLengthSid(everyone) + 16);
    auto* acl = static_cast<PACL>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, aclSize));
    *outAcl = acl;
    const bool ok = acl && InitializeAcl(acl, aclSize, ACL_REVISION) &&
                    AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, everyone) &&
                    (!havePackages || AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, packages)) &&
                    SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE);
    const DWORD error = GetLastError();
    FreeSid(everyone);
    SetLastError(error);
    return ok ? 1 : 0;
}

PSECURITY_DESCRIPTOR BuildLowLabelDescriptor() {
    ConvertSddlFn convert = ConvertSddl();
    if (!convert) return nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!convert(kLowLabelSddl, kSddlRevision, &sd, nullptr)) return nullptr;
    return sd;
}

int SetLowIntegrityLabel(HANDLE handle) {
    if (!handle) return 0;
    PSECURITY_DESCRIPTOR sd = BuildLowLabelDescriptor();
    if (!sd) return 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL sacl = nullptr;
    int ok = 0;
    if (GetSecurityDescriptorSacl(sd, &present, &sacl, &defaulted)) {
        ok = SetSecurityInfo(handle, SE_KERNEL_OBJECT, kLabelSecurityInformation, nullptr, nullptr, nullptr,
                             sacl) == ERROR_SUCCESS;
    }
    LocalFree(sd);
    return ok;
}
