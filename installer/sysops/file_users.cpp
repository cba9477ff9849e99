#include "installer/sysops/file_users.h"

#include "platform/wow64.h"

namespace {

constexpr UINT kPathCapacity = MAX_PATH;
// Far above any real answer; the count comes from the system, and bounds the
// allocation all the same.
constexpr UINT kMaxUsers = 4096;
// A process that starts using a file between two calls asks for a larger list.
constexpr int kListAttempts = 4;

const RestartManagerFunctions* g_standIns = nullptr;

std::wstring SystemFolder() {
    wchar_t folder[kPathCapacity];
    const UINT n = ::GetSystemDirectoryW(folder, kPathCapacity);
    return n && n < kPathCapacity ? folder : L"";
}

// 64-bit processes load from the native system folder, which a 32-bit
// process reaches under this alias.
std::wstring NativeSystemFolder() {
    wchar_t folder[kPathCapacity];
    const UINT n = ::GetSystemWindowsDirectoryW(folder, kPathCapacity);
    return n && n < kPathCapacity ? std::wstring(folder) + L"\\Sysnative" : L"";
}

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The library stays loaded for the life of the process once found.
const RestartManagerFunctions* SystemFunctions() {
    static const RestartManagerFunctions functions = [] {
        RestartManagerFunctions f{};
        const std::wstring folder = SystemFolder();
        if (folder.empty()) return f;
        const HMODULE module = ::LoadLibraryW((folder + L"\\rstrtmgr.dll").c_str());
        if (!module) return f;
        Resolve(module, "RmStartSession", f.startSession);
        Resolve(module, "RmRegisterResources", f.registerResources);
        Resolve(module, "RmGetList", f.getList);
        Resolve(module, "RmEndSession", f.endSession);
        return f;
    }();
    return &functions;
}

class Session {
  public:
    explicit Session(const RestartManagerFunctions& f) : f_(f) {
        wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
        error_ = f_.startSession(&handle_, 0, key);
    }
    ~Session() {
        if (error_ == ERROR_SUCCESS) f_.endSession(handle_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    DWORD error() const { return error_; }
    DWORD handle() const { return handle_; }

  private:
    const RestartManagerFunctions& f_;
    DWORD handle_ = 0;
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

ResultCode FindFileUsers(std::span<const std::wstring> files, std::vector<DWORD>& processIds) {
    const RestartManagerFunctions& f = g_standIns ? *g_standIns : *SystemFunctions();
    if (!f.startSession || !f.registerResources || !f.getList || !f.endSession) return ERROR_PROC_NOT_FOUND;
    if (files.empty()) return RC_SUCCESS;
    std::vector<LPCWSTR> names;
    for (const std::wstring& file : files)
        names.push_back(file.c_str());

    Session session(f);
    if (session.error() != ERROR_SUCCESS) return session.error();
    DWORD rc = f.registerResources(session.handle(), static_cast<UINT>(names.size()), names.data(), 0,
                                   nullptr, 0, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<RM_PROCESS_INFO> users;
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        UINT needed = 0;
        UINT count = static_cast<UINT>(users.size());
        DWORD reasons = 0;
        rc = f.getList(session.handle(), &needed, &count, users.empty() ? nullptr : users.data(), &reasons);
        if (rc == ERROR_SUCCESS) {
            for (UINT i = 0; i < count && i < users.size(); ++i)
                processIds.push_back(users[i].Process.dwProcessId);
            return RC_SUCCESS;
        }
        if (rc != ERROR_MORE_DATA || needed > kMaxUsers) return rc;
        users.assign(needed, RM_PROCESS_INFO{});
    }
    return rc;
}

std::vector<std::wstring> SystemFolderCandidates(const std::wstring& fileName) {
    std::vector<std::wstring> paths;
    if (fileName.empty() || fileName.find_first_of(L"\\/:") != std::wstring::npos) return paths;
    std::vector<std::wstring> folders = {SystemFolder()};
    if (Is64BitWindows()) folders.push_back(NativeSystemFolder());
    for (const std::wstring& folder : folders) {
        if (folder.empty()) continue;
        std::wstring path = folder;
        path += L'\\';
        path += fileName;
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) paths.push_back(std::move(path));
    }
    return paths;
}

void SetRestartManagerFunctionsForTesting(const RestartManagerFunctions* functions) {
    g_standIns = functions;
}
