#include "installer/app/blocking_programs.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "installer/sysops/file_users.h"
#include "platform/bounded_text.h"
#include "platform/win_handles.h"

namespace {

std::wstring_view FileNameOf(std::wstring_view path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (::towlower(a[i]) != ::towlower(b[i])) return false;
    }
    return true;
}

// The processes that use a listed module's file in the system folders, as
// the Restart Manager tells; empty where the system has none.
std::vector<DWORD> SystemModuleUsers(std::wstring_view moduleList) {
    std::vector<std::wstring> files;
    while (!moduleList.empty()) {
        const size_t bar = moduleList.find(L'|');
        for (std::wstring& path : SystemFolderCandidates(std::wstring(moduleList.substr(0, bar))))
            files.push_back(std::move(path));
        if (bar == std::wstring_view::npos) break;
        moduleList.remove_prefix(bar + 1);
    }
    std::vector<DWORD> users;
    if (!files.empty() && FindFileUsers(files, users) != RC_SUCCESS) users.clear();
    return users;
}

}  // namespace

bool NameListContains(std::wstring_view nameList, std::wstring_view name) {
    // The list is walked in place, so its length sets no limit.
    while (true) {
        const size_t bar = nameList.find(L'|');
        const std::wstring_view item = nameList.substr(0, bar);
        if (!item.empty() && EqualsNoCase(item, name)) return true;
        if (bar == std::wstring_view::npos) return false;
        nameList.remove_prefix(bar + 1);
    }
}

ResultCode MatchProcessName(const PROCESSENTRY32W* process, const wchar_t* nameList) {
    if (!process || !nameList) return RC_NOT_FOUND;
    const std::wstring_view exe(process->szExeFile, GetBoundedLengthW(process->szExeFile, MAX_PATH));
    return NameListContains(nameList, FileNameOf(exe)) ? RC_SUCCESS : RC_NOT_FOUND;
}

ResultCode MatchModuleName(const MODULEENTRY32W* module, const wchar_t* nameList) {
    if (!module || !nameList) return RC_NOT_FOUND;
    const std::wstring_view name(module->szModule,
                                 GetBoundedLengthW(module->szModule, MAX_MODULE_NAME32 + 1));
    return NameListContains(nameList, name) ? RC_SUCCESS : RC_NOT_FOUND;
}

ResultCode EnumMatchingProcesses(ProcessFilter filter, const wchar_t* nameList, PROCESSENTRY32W* records,
                                 DWORD* count) {
    if (!filter || !nameList || !records || !count || *count == 0 || *count == 0xFFFFFFFF)
        return RC_INVALID_ARG;
    const DWORD capacity = *count;
    UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ::GetLastError();
    DWORD found = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more && found < capacity;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (filter(&entry, nameList) == RC_SUCCESS) records[found++] = entry;
        entry.dwSize = sizeof(entry);
    }
    *count = found;
    return RC_SUCCESS;
}

ResultCode FindMatchingModule(DWORD processId, ModuleFilter filter, const wchar_t* nameList) {
    if (!filter || !nameList) return RC_INVALID_ARG;
    UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot) return RC_NOT_FOUND;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Module32FirstW(snapshot.get(), &entry); more;
         more = ::Module32NextW(snapshot.get(), &entry)) {
        if (filter(&entry, nameList) == RC_SUCCESS) return RC_SUCCESS;
        entry.dwSize = sizeof(entry);
    }
    return RC_NOT_FOUND;
}

DWORD FindBlockingPrograms(const wchar_t* browserList, const wchar_t* moduleList, PROCESSENTRY32W* blocking,
                           ResultCode* searchResult) {
    *searchResult = RC_SUCCESS;
    std::vector<PROCESSENTRY32W> candidates(kMaxBlockingCandidates);
    DWORD count = kMaxBlockingCandidates;
    if (EnumMatchingProcesses(MatchProcessName, browserList ? browserList : L"", candidates.data(), &count) !=
        RC_SUCCESS) {
        return 0;
    }
    const wchar_t* modules = moduleList ? moduleList : L"";
    // A 32-bit module snapshot of a 64-bit process fails: those are found by
    // the files they use, the snapshot stays for the rest and for systems
    // without a Restart Manager.
    const std::vector<DWORD> users = count ? SystemModuleUsers(modules) : std::vector<DWORD>();
    DWORD blockingCount = 0;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD id = candidates[i].th32ProcessID;
        *searchResult = FindMatchingModule(id, MatchModuleName, modules);
        if (*searchResult != RC_SUCCESS && std::find(users.begin(), users.end(), id) != users.end())
            *searchResult = RC_SUCCESS;
        if (*searchResult == RC_SUCCESS) blocking[blockingCount++] = candidates[i];
    }
    return blockingCount;
}
