#include "installer/app/firefox_root_cert.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <cstring>
#include <cwchar>

#include "installer/app/ordinary_rights.h"
#include "platform/bounded_text.h"
#include "platform/code_page.h"
#include "platform/owned.h"
#include "platform/win_handles.h"

namespace {

constexpr char kNickname[] = "VAVIDOZUZ_EVURUVEVA";
constexpr char kTrustFlags[] = "CT,C,C";
constexpr char kRootCertFile[] = "TqRootCA.cer";
constexpr wchar_t kToolName[] = L"certutil.exe";
constexpr size_t kPathCapacity = 260;
constexpr size_t kAnsiProfileCapacity = 1204;
constexpr size_t kCommandLineCapacity = 2048;
constexpr DWORD kPipeChunk = 256;

struct FindHandleTraits {
    using Value = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) noexcept { ::FindClose(h); }
};
using UniqueFindHandle = Owned<FindHandleTraits>;

bool FileExists(const wchar_t* path) {
    return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Makes a folder current for the scope's life and the old one current again.
class CurrentFolderScope {
  public:
    // False when the current folder cannot be read or the folder made current.
    bool Enter(const wchar_t* folder) {
        const DWORD length = ::GetCurrentDirectoryW(kPathCapacity, saved_);
        if (length == 0 || length >= kPathCapacity) return false;
        if (std::wcscmp(saved_, folder) == 0) return true;
        if (!::SetCurrentDirectoryW(folder)) return false;
        changed_ = true;
        return true;
    }
    ~CurrentFolderScope() {
        if (changed_) ::SetCurrentDirectoryW(saved_);
    }

  private:
    wchar_t saved_[kPathCapacity] = {};
    bool changed_ = false;
};

std::string ToAnsi(const wchar_t* text) {
    uint32_t count = 0;
    if (WideToAnsi(text, nullptr, &count) != RC_SUCCESS || count == 0) return std::string();
    std::string out(count, '\0');
    if (WideToAnsi(text, out.data(), &count) != RC_SUCCESS) return std::string();
    out.resize(GetBoundedLengthA(out.c_str(), out.size()));
    return out;
}

// The package's tool, by its full path in the current folder: a bare name
// would be looked for beside the installer first.
std::string QuotedToolPath() {
    wchar_t folder[kPathCapacity] = {};
    const DWORD length = ::GetCurrentDirectoryW(kPathCapacity, folder);
    if (length == 0 || length >= kPathCapacity) return std::string();
    std::wstring path(folder);
    if (path.back() != L'\\') path.push_back(L'\\');
    path.append(kToolName);
    const std::string ansi = ToAnsi(path.c_str());
    return ansi.empty() ? ansi : QuoteCommandLineArgument(ansi);
}

bool Fits(const std::string& commandLine) {
    return !commandLine.empty() && commandLine.size() < kCommandLineCapacity;
}

bool ListingShowsNickname(const std::string& commandLine) {
    std::string output;
    return Fits(commandLine) && RunHiddenCaptureOutput(commandLine.c_str(), output) == 1 &&
           output.find(kNickname) != std::string::npos;
}

std::string NicknameArgument() {
    return std::string(" -n \"") + kNickname + "\"";
}

// Adds the certificate file under the nickname with the trust flags.
std::string AddCommand(const std::string& tool, const std::string& certArgument,
                       const std::string& database) {
    return tool + " -A" + NicknameArgument() + " -t \"" + kTrustFlags + "\" -i " + certArgument + " -d " +
           database;
}

}  // namespace

std::string QuoteCommandLineArgument(const std::string& text) {
    // Backslashes are literal except before a quote, where each must be
    // doubled; those before the closing quote are doubled for the same reason.
    std::string out = "\"";
    size_t backslashes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
        // A trail byte may look like a backslash or a quote; it goes with its lead.
        if (::IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < text.size()) out.push_back(text[++i]);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

void PipeBytesToText(std::string& out, const char* bytes, DWORD count) {
    if (!bytes) return;
    const void* zero = std::memchr(bytes, 0, count);
    out.append(bytes, zero ? static_cast<const char*>(zero) - bytes : count);
}

int RunHiddenAndWait(const char* commandLine) {
    if (!commandLine) return 2;
    std::string line(commandLine);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessWithOrdinaryRights(line.data(), TRUE, &startup, &process)) return 2;
    UniqueHandle thread(process.hThread);
    UniqueHandle child(process.hProcess);
    ::WaitForSingleObject(child.get(), INFINITE);
    return 1;
}

int RunHiddenCaptureOutput(const char* commandLine, std::string& out) {
    out.clear();
    if (!commandLine) return 2;
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return 2;
    UniqueHandle reader(readEnd);
    UniqueHandle writer(writeEnd);

    STARTUPINFOA startup{};
    ::GetStartupInfoA(&startup);
    startup.cb = sizeof(startup);
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.dwFlags |= STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    std::string line(commandLine);
    PROCESS_INFORMATION process{};
    if (!CreateProcessWithOrdinaryRights(line.data(), TRUE, &startup, &process)) return 2;
    UniqueHandle thread(process.hThread);
    UniqueHandle child(process.hProcess);
    // Only the child holds the write end now, so the reads end with it.
    writer.reset();
    char chunk[kPipeChunk];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(reader.get(), chunk, sizeof(chunk), &read, nullptr)) {
            if (::GetLastError() != ERROR_BROKEN_PIPE) return 2;
            break;
        }
        PipeBytesToText(out, chunk, read);
    }
    return ::WaitForSingleObject(child.get(), INFINITE) == WAIT_OBJECT_0 ? 1 : 2;
}

BOOL RunCertutil(const char* certFile, const char* profile, BOOL sql) {
    if (!certFile || !profile) return FALSE;
    const std::string tool = QuotedToolPath();
    if (tool.empty()) return FALSE;
    const std::string database = QuoteCommandLineArgument(std::string(sql ? "sql:" : "") + profile);

    const std::string remove = tool + " -D" + NicknameArgument() + " -d " + database + "  2>&1";
    std::string ignored;
    if (Fits(remove)) RunHiddenCaptureOutput(remove.c_str(), ignored);

    const std::string add = tool + " -A" + NicknameArgument() + " -t \"" + kTrustFlags + "\" -i .\\" +
                            certFile + " -d " + database;
    if (!Fits(add) || RunHiddenAndWait(add.c_str()) == 2) return FALSE;

    return ListingShowsNickname(tool + " -L -d " + database + "  2>&1") ? TRUE : FALSE;
}

BOOL FindFirefoxProfile(wchar_t* out, DWORD capacity, BOOL* hasCert9) {
    if (!out || capacity == 0) return FALSE;
    wchar_t appData[kPathCapacity] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return FALSE;
    const std::wstring firefox = std::wstring(appData) + L"\\Mozilla\\Firefox";
    const std::wstring list = firefox + L"\\profiles.ini";
    if (list.size() >= kPathCapacity) return FALSE;
    if (!FileExists(list.c_str())) return TRUE;

    wchar_t value[kPathCapacity] = {};
    if (::GetPrivateProfileStringW(L"Profile0", L"Path", nullptr, value, kPathCapacity, list.c_str()) == 0) {
        return FALSE;
    }
    // A relative path lies below the Firefox folder; an absolute one stands as it is.
    const std::wstring profile = ::PathIsRelativeW(value) ? firefox + L"\\" + value : std::wstring(value);
    if (profile.size() >= capacity || profile.size() >= kPathCapacity) return FALSE;
    if (!FileExists(profile.c_str())) return FALSE;
    SafeCopyTextW(out, capacity, profile.c_str());
    if (hasCert9) *hasCert9 = FileExists((profile + L"\\cert9.db").c_str()) ? TRUE : FALSE;
    return TRUE;
}

namespace {

// The step's set-up: the folder current for the scope's life and the first
// profile found (empty when there is no profile list).
bool EnterStep(const wchar_t* folder, CurrentFolderScope& scope, wchar_t (&profile)[kPathCapacity],
               BOOL* hasCert9) {
    if (!folder || !scope.Enter(folder) || !FindFirefoxProfile(profile, kPathCapacity, hasCert9))
        return false;
    // The tool runs with the user's rights, and the package folder is the
    // administrators' own. Where the grant fails the runs go on and the tool
    // reports what it could not read.
    if (*profile) AllowUserToReadFolder(folder);
    return true;
}

}  // namespace

BOOL ImportFirefoxRootCert(const wchar_t* certToRegFolder) {
    CurrentFolderScope folder;
    wchar_t profile[kPathCapacity] = {};
    BOOL hasCert9 = FALSE;
    if (!EnterStep(certToRegFolder, folder, profile, &hasCert9)) return FALSE;
    if (!*profile) return TRUE;
    const std::string ansiProfile = ToAnsi(profile);
    if (ansiProfile.empty() || ansiProfile.size() >= kAnsiProfileCapacity) return FALSE;
    RunCertutil(kRootCertFile, ansiProfile.c_str(), FALSE);
    if (hasCert9) RunCertutil(kRootCertFile, ansiProfile.c_str(), TRUE);
    return TRUE;
}

BOOL IsBrowserRunning() {
    UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return FALSE;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        const wchar_t* name = ::PathFindFileNameW(entry.szExeFile);
        if (std::wcscmp(name, L"firefox.exe") == 0 || std::wcscmp(name, L"chrome.exe") == 0) return TRUE;
        entry.dwSize = sizeof(entry);
    }
    return FALSE;
}

BOOL ImportRootCertFromFolder(const wchar_t* certToRegFolder, BOOL sql) {
    CurrentFolderScope folder;
    wchar_t profile[kPathCapacity] = {};
    BOOL hasCert9 = FALSE;
    if (!EnterStep(certToRegFolder, folder, profile, &hasCert9) || !*profile) return FALSE;
    const std::string database =
        QuoteCommandLineArgument(std::string(hasCert9 && sql ? "sql:" : "") + ToAnsi(profile));

    const std::wstring pattern = std::wstring(certToRegFolder) + L"\\*.*";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return FALSE;
    UniqueFindHandle searchOwner(search);
    do {
        const std::wstring name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        const std::wstring fullPath = std::wstring(certToRegFolder) + L"\\" + name;
        std::wstring lowerName = name;
        LowerCaseTextW(lowerName.data(), lowerName.size());
        if (fullPath.find(L"TqRootCA.cer") == std::wstring::npos ||
            lowerName.find(L"root") == std::wstring::npos) {
            continue;
        }
        const std::string tool = QuotedToolPath();
        const std::string certArgument = QuoteCommandLineArgument(".\\" + ToAnsi(name.c_str()));
        const std::string add = AddCommand(tool, certArgument, database);
        std::string output;
        if (tool.empty() || !Fits(add) || RunHiddenCaptureOutput(add.c_str(), output) != 1) return FALSE;
        return IsFirefoxRootCertListed(certToRegFolder);
    } while (::FindNextFileW(search, &found));
    return FALSE;
}

BOOL IsFirefoxRootCertListed(const wchar_t* certToRegFolder) {
    CurrentFolderScope folder;
    wchar_t profile[kPathCapacity] = {};
    if (!EnterStep(certToRegFolder, folder, profile, nullptr) || !*profile) return FALSE;
    const std::string tool = QuotedToolPath();
    if (tool.empty()) return FALSE;
    return ListingShowsNickname(tool + " -L -d " + QuoteCommandLineArgument(ToAnsi(profile))) ? TRUE : FALSE;
}
