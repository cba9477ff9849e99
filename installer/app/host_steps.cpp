#include "installer/app/host_steps.h"

#include "installer/sysops/cert_store.h"
#include "installer/sysops/registry_operations.h"
#include "platform/bounded_text.h"
#include "platform/win_handles.h"

namespace {

constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\";
constexpr const wchar_t* kProviderStores[] = {L"MY", L"CorvelSM2"};
constexpr size_t kCommandLineCapacity = 520;
constexpr size_t kPathCapacity = 260;

bool IsEmpty(const wchar_t* text) {
    return !text || !*text;
}

bool NamesProvider(PCCERT_CONTEXT cert, const wchar_t* provider) {
    std::vector<BYTE> block;
    if (!ReadKeyProvInfo(cert, block)) return false;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(block.data());
    return info->pwszProvName && CompareTextNoCaseW(info->pwszProvName, provider) == 0;
}

// The program of an uninstall text: the quoted part of a quoted text, else all.
std::wstring_view UninstallerPath(std::wstring_view text) {
    if (text.empty() || text.front() != L'"') return text;
    text.remove_prefix(1);
    const size_t close = text.find(L'"');
    return close == std::wstring_view::npos ? std::wstring_view() : text.substr(0, close);
}

}  // namespace

std::wstring UninstallKeyPath(const wchar_t* productCode) {
    if (IsEmpty(productCode)) return std::wstring();
    return std::wstring(kUninstallRoot) + productCode;
}

ResultCode RemoveProviderCertificates(const wchar_t* provider) {
    // An empty name would match every certificate whose provider is unnamed.
    if (IsEmpty(provider)) return RC_SUCCESS;
    ResultCode firstError = RC_SUCCESS;
    for (const wchar_t* name : kProviderStores) {
        UniqueCertStore store;
        RETURN_IF_FAILED(OpenUserSystemStore(name, store));
        try {
            const ResultCode rc = DeleteCertificatesWhere(
                store.get(), [provider](PCCERT_CONTEXT cert) { return NamesProvider(cert, provider); });
            if (firstError == RC_SUCCESS) firstError = rc;
        } catch (const std::bad_alloc&) {
            return RC_NO_MEMORY;
        }
    }
    return firstError;
}

ResultCode WriteInstallCodeValue(const std::wstring& keyPath, const wchar_t* installCode) {
    if (keyPath.empty()) return RC_INVALID_ARG;
    const wchar_t* code =
        installCode && GetBoundedLengthW(installCode, kPathCapacity) < kPathCapacity && *installCode
            ? installCode
            : L"0";
    UniqueRegKey key;
    const LONG opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_WRITE, key.put());
    if (opened != ERROR_SUCCESS) return static_cast<ResultCode>(opened);
    const DWORD bytes = static_cast<DWORD>((GetTextLengthW(code) + 1) * sizeof(wchar_t));
    return static_cast<ResultCode>(
        ::RegSetValueExW(key.get(), L"InstallCode", 0, REG_SZ, reinterpret_cast<const BYTE*>(code), bytes));
}

std::wstring ManagerToolCommandLine(const wchar_t* uninstallString, const wchar_t* toolName, bool autoRun) {
    if (IsEmpty(uninstallString) || IsEmpty(toolName)) return std::wstring();
    const std::wstring_view tool(toolName);
    // A quote in the name would end the program's path and start arguments.
    if (tool.find(L'"') != std::wstring_view::npos) return std::wstring();
    const std::wstring_view uninstaller = UninstallerPath(uninstallString);
    const size_t slash = uninstaller.find_last_of(L'\\');
    if (slash == std::wstring_view::npos) return std::wstring();
    std::wstring line = L"\"";
    line.append(uninstaller.substr(0, slash + 1));
    line.append(tool);
    line.push_back(L'"');
    if (autoRun) line.append(L" /RunMode AutoRun");
    return line.size() < kCommandLineCapacity ? line : std::wstring();
}

BOOL StartManagerToolFrom(const std::wstring& keyPath, const wchar_t* toolName, bool autoRun) {
    if (keyPath.empty()) return FALSE;
    wchar_t uninstallString[kPathCapacity] = {};
    uint32_t length = kPathCapacity;
    const RegValueLocation location{HKEY_LOCAL_MACHINE, keyPath.c_str(), L"UninstallString", 0};
    if (ReadRegString(&location, uninstallString, &length) != RC_SUCCESS) return FALSE;
    std::wstring commandLine = ManagerToolCommandLine(uninstallString, toolName, autoRun);
    if (commandLine.empty()) return FALSE;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return FALSE;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return TRUE;
}
