#include "installer/sysops/shell_links.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "installer/sysops/com_apartment.h"
#include "installer/sysops/file_operations.h"
#include "installer/sysops/text_copies.h"
#include "platform/bounded_text.h"
#include "platform/owned.h"

namespace {

template <typename Char>
std::basic_string<Char> TextOf(const Char* text) {
    return text ? std::basic_string<Char>(text) : std::basic_string<Char>();
}

template <typename Char>
bool EndsInLnk(const std::basic_string<Char>& path);

template <>
bool EndsInLnk(const std::wstring& path) {
    return CompareTextNoCaseW(PathFindExtensionW(path.c_str()), L".lnk") == 0;
}

template <>
bool EndsInLnk(const std::string& path) {
    return CompareTextNoCaseA(PathFindExtensionA(path.c_str()), ".lnk") == 0;
}

BOOL SpecialFolderPath(int csidl, wchar_t* out) {
    return SHGetSpecialFolderPathW(nullptr, out, csidl, FALSE);
}

BOOL SpecialFolderPath(int csidl, char* out) {
    return SHGetSpecialFolderPathA(nullptr, out, csidl, FALSE);
}

ResultCode WriteShortcut(const std::wstring& linkPath, const wchar_t* target,
                         const std::wstring& workingFolder, const wchar_t* iconFile, int iconIndex,
                         const wchar_t* arguments) {
    const ComApartment com;
    // COM set up in another mode on this thread serves as well.
    if (FAILED(com.result()) && com.result() != RPC_E_CHANGED_MODE)
        return static_cast<ResultCode>(com.result());
    ComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.put()));
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    const wchar_t* icon = IsEmptyText(iconFile) ? target : iconFile;
    const HRESULT steps[] = {
        link.get()->SetPath(target),
        link.get()->SetWorkingDirectory(workingFolder.c_str()),
        link.get()->SetShowCmd(SW_SHOW),
        link.get()->SetIconLocation(icon, iconIndex),
        IsEmptyText(arguments) ? S_OK : link.get()->SetArguments(arguments),
    };
    for (const HRESULT step : steps) {
        if (FAILED(step)) return static_cast<ResultCode>(step);
    }
    ComPtr<IPersistFile> file;
    hr = link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    hr = file.get()->Save(linkPath.c_str(), TRUE);
    return FAILED(hr) ? static_cast<ResultCode>(hr) : RC_SUCCESS;
}

// The special folder, a backslash, subfolder and name joined directly, and
// ".lnk" unless it is there. The narrow form tests for ".lnk" only when a
// name is given.
template <typename Char>
ResultCode BuildLinkPath(int csidl, const Char* subfolder, const Char* name, Char* out) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if ((IsEmptyText(subfolder) && IsEmptyText(name)) || !out) return RC_INVALID_ARG;
        Char folder[kPathCapacity] = {};
        if (!SpecialFolderPath(csidl, folder)) return LastSystemError();
        std::basic_string<Char> path(folder);
        path += Char('\\');
        path += TextOf(subfolder);
        path += TextOf(name);
        constexpr bool narrow = sizeof(Char) == 1;
        if ((!narrow || !IsEmptyText(name)) && !EndsInLnk(path)) {
            for (const char c : std::string_view(".lnk"))
                path += Char(c);
        }
        if (path.size() >= kPathCapacity) return RC_INVALID_ARG;
        std::copy(path.c_str(), path.c_str() + path.size() + 1, out);
        return RC_SUCCESS;
    });
}

}  // namespace

ResultCode CreateLinkFile(const wchar_t* root, const wchar_t* subfolder, const wchar_t* name,
                          const wchar_t* target, const wchar_t* iconFile, int iconIndex,
                          const wchar_t* arguments) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (IsEmptyText(name) || IsEmptyText(target)) return RC_INVALID_ARG;
        const std::wstring folder = TextOf(root) + L"\\" + TextOf(subfolder);
        if (!FitsPath(folder + L"\\")) return RC_INVALID_ARG;
        RETURN_IF_FAILED(CreateFolderChain((folder + L"\\").c_str()));
        std::wstring linkPath = folder + L"\\" + name;
        if (!EndsInLnk(linkPath)) linkPath += L".lnk";
        if (!FitsPath(linkPath)) return RC_INVALID_ARG;
        const std::wstring targetPath(target);
        const size_t slash = targetPath.rfind(L'\\');
        const std::wstring workingFolder =
            slash == std::wstring::npos ? targetPath : targetPath.substr(0, slash);
        return WriteShortcut(linkPath, target, workingFolder, iconFile, iconIndex, arguments);
    });
}

ResultCode CreateSpecialFolderLink(int csidl, const wchar_t* subfolder, const wchar_t* name,
                                   const wchar_t* target, const wchar_t* iconFile, int iconIndex,
                                   const wchar_t* arguments) {
    wchar_t folder[kPathCapacity] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) return LastSystemError();
    return CreateLinkFile(folder, subfolder, name, target, iconFile, iconIndex, arguments);
}

ResultCode BuildSpecialFolderLinkPath(int csidl, const wchar_t* subfolder, const wchar_t* name,
                                      wchar_t* out) {
    return BuildLinkPath(csidl, subfolder, name, out);
}

ResultCode BuildSpecialFolderLinkPathA(int csidl, const char* subfolder, const char* name, char* out) {
    return BuildLinkPath(csidl, subfolder, name, out);
}

// The ANSI forms that convert and call the wide ones.

ResultCode CreateLinkFileA(const char* root, const char* subfolder, const char* name, const char* target,
                           const char* iconFile, int iconIndex, const char* arguments) {
    const WideCopy wideRoot(root), wideName(name), wideTarget(target);
    const WideCopy wideSubfolder(subfolder), wideIcon(iconFile), wideArguments(arguments);
    if (!wideRoot || !wideName || !wideTarget) return RC_NO_MEMORY;
    return CreateLinkFile(wideRoot.get(), wideSubfolder.get(), wideName.get(), wideTarget.get(),
                          wideIcon.get(), iconIndex, wideArguments.get());
}

ResultCode CreateSpecialFolderLinkA(int csidl, const char* subfolder, const char* name, const char* target,
                                    const char* iconFile, int iconIndex, const char* arguments) {
    const WideCopy wideName(name), wideTarget(target);
    const WideCopy wideSubfolder(subfolder), wideIcon(iconFile), wideArguments(arguments);
    if (!wideName || !wideTarget) return RC_NO_MEMORY;
    return CreateSpecialFolderLink(csidl, wideSubfolder.get(), wideName.get(), wideTarget.get(),
                                   wideIcon.get(), iconIndex, wideArguments.get());
}
