// Prints what its own token grants, one line:
// "administrators=enabled|deny-only|disabled|absent privileges=N integrity=RID"
// (integrity "none" on systems without integrity levels). Given a file name,
// writes the line to that file too, as it goes to the console.

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<BYTE> Information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetTokenInformation(token, kind, data.data(), size, &size)) data.clear();
    return data;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 2;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                             &administrators);

    const char* admin = "absent";
    const std::vector<BYTE> groups = Information(token, TokenGroups);
    if (!groups.empty()) {
        const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
        for (DWORD i = 0; i < list->GroupCount; ++i) {
            if (!EqualSid(list->Groups[i].Sid, administrators)) continue;
            const DWORD attributes = list->Groups[i].Attributes;
            admin = (attributes & SE_GROUP_USE_FOR_DENY_ONLY) ? "deny-only"
                    : (attributes & SE_GROUP_ENABLED)         ? "enabled"
                                                              : "disabled";
        }
    }
    const std::vector<BYTE> privileges = Information(token, TokenPrivileges);
    const DWORD privilegeCount =
        privileges.empty() ? 0 : reinterpret_cast<const TOKEN_PRIVILEGES*>(privileges.data())->PrivilegeCount;

    char integrity[16] = "none";
    const std::vector<BYTE> label = Information(token, TokenIntegrityLevel);
    if (!label.empty()) {
        PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
        std::snprintf(integrity, sizeof integrity, "%lX",
                      *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1));
    }
    char line[96];
    std::snprintf(line, sizeof line, "administrators=%s privileges=%lu integrity=%s\n", admin, privilegeCount,
                  integrity);
    std::fputs(line, stdout);
    if (argc > 1) {
        if (FILE* file = _wfopen(argv[1], L"w")) {
            std::fputs(line, file);
            std::fclose(file);
        }
    }
    FreeSid(administrators);
    CloseHandle(token);
    return 0;
}
