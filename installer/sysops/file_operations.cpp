#include "installer/sysops/file_operations.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <string_view>

#include "installer/model/multi_encoding_string.h"
#include "installer/sysops/file_version.h"
#include "installer/sysops/process_operations.h"
#include "installer/sysops/restart_moves.h"
#include "installer/sysops/text_copies.h"
#include "platform/bounded_text.h"
#include "platform/win_handles.h"

namespace {

bool Exists(const std::wstring& path) {
    return PathFileExistsW(path.c_str()) != FALSE;
}

bool IsFolderAttributes(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasExtension(const wchar_t* path, const wchar_t* extension) {
    return CompareTextNoCaseW(PathFindExtensionW(path), extension) == 0;
}

// The text with one trailing backslash, doubled backslashes merged in one
// left-to-right pass and "/" turned into "\". The two backslashes that open a
// network path are kept: merging them would make it a path on this drive.
std::wstring NormalizeFolderText(std::wstring_view text) {
    std::wstring in(text);
    in += L'\\';
    const size_t keep = in.compare(0, 2, L"\\\\") == 0 ? 2 : 0;
    std::wstring out = in.substr(0, keep);
    for (size_t i = keep; i < in.size(); ++i) {
        out += in[i];
        if (in[i] == L'\\' && i + 1 < in.size() && in[i + 1] == L'\\') ++i;
    }
    for (wchar_t& c : out) {
        if (c == L'/') c = L'\\';
    }
    return out;
}

// True when both names lead to one file (another spelling, a short name, a
// hard link). Names that can't be opened are compared as full paths.
bool IsSameFile(const wchar_t* first, const wchar_t* second) {
    auto open = [](const wchar_t* path) {
        return UniqueFileHandle(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    };
    UniqueFileHandle a = open(first), b = open(second);
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (a && b && GetFileInformationByHandle(a.get(), &ia) && GetFileInformationByHandle(b.get(), &ib)) {
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    }
    wchar_t fa[kPathCapacity], fb[kPathCapacity];
    const DWORD na = GetFullPathNameW(first, kPathCapacity, fa, nullptr);
    const DWORD nb = GetFullPathNameW(second, kPathCapacity, fb, nullptr);
    return na && nb && na < kPathCapacity && nb < kPathCapacity && CompareTextNoCaseW(fa, fb) == 0;
}

// Moves a file at once to a new "_@" name in the Windows temporary folder (or
// the root of its drive), into *moved.
ResultCode MoveToTemporaryName(const wchar_t* path, std::wstring& moved) {
    wchar_t windows[kPathCapacity];
    const UINT n = GetSystemWindowsDirectoryW(windows, kPathCapacity);
    if (n == 0 || n >= kPathCapacity) return LastSystemError();
    const std::wstring tempFolder = std::wstring(windows) + L"\\TEMP\\";
    wchar_t letter = path[0];
    if (path[1] != L':') {
        wchar_t self[kPathCapacity];
        const DWORD m = GetModuleFileNameW(nullptr, self, kPathCapacity);
        if (m == 0 || m >= kPathCapacity) return LastSystemError();
        letter = self[0];
    }
    const std::wstring driveRoot = std::wstring(1, letter) + L":\\";
    const std::wstring& folder = path[0] == tempFolder[0] ? tempFolder : driveRoot;
    if (folder.size() > kPathCapacity - 14) return RC_INVALID_ARG;
    wchar_t temporary[kPathCapacity];
    if (!GetTempFileNameW(folder.c_str(), L"_@", 0, temporary)) return LastSystemError();
    moved = temporary;
    if (MoveFileExW(path, temporary, MOVEFILE_REPLACE_EXISTING)) return RC_SUCCESS;
    return LastSystemError();
}

// Moves a locked file to a new "_@" temporary name, which goes at the next
// restart; a file that can't even be moved now is scheduled to be moved then.
ResultCode MoveLockedFileAside(const wchar_t* path, int* needsReboot) {
    std::wstring temporary;
    const ResultCode moveError = MoveToTemporaryName(path, temporary);
    if (moveError != RC_SUCCESS) {
        if (temporary.empty()) return moveError;
        if (!DeleteFileW(temporary.c_str())) return LastSystemError();
        if (!MoveFileExW(path, temporary.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT)) return LastSystemError();
    }
    if (!MoveFileExW(temporary.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return LastSystemError();
    if (needsReboot) *needsReboot = 1;
    return RC_SUCCESS;
}

// The first "<target>_Discard_<n>" that doesn't exist, n from 1.
ResultCode FindDiscardName(const wchar_t* target, std::wstring& out) {
    for (unsigned n = 1;; ++n) {
        out = std::wstring(target) + L"_Discard_" + std::to_wstring(n);
        if (!FitsPath(out)) return RC_INVALID_ARG;
        if (!Exists(out)) return RC_SUCCESS;
    }
}

// A copy onto a name that is not there makes a new file (CREATE_NEW): some
// file systems write a file out at its close, and make its deletion dear,
// when it was truncated at its creation, as a replacing copy does. Should the
// name have come into being meanwhile, it is replaced as before.
ResultCode CopyToNewName(const wchar_t* source, const wchar_t* target) {
    if (CopyFileW(source, target, TRUE)) return RC_SUCCESS;
    if (!IsNameTakenError(GetLastError())) return LastSystemError();
    return CopyFileW(source, target, FALSE) ? RC_SUCCESS : LastSystemError();
}

// The new content waits beside the target under a temporary name, so that a
// copy that fails leaves the old target as it was.
ResultCode StageCopy(const wchar_t* source, const wchar_t* target, std::wstring& staged) {
    std::wstring folder(target);
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash + 1);
    if (folder.size() > kPathCapacity - 14) return RC_INVALID_ARG;
    wchar_t name[kPathCapacity];
    if (!GetTempFileNameW(folder.c_str(), L"_@", 0, name)) return LastSystemError();
    if (!CopyFileW(source, name, FALSE)) {
        const ResultCode error = LastSystemError();
        DeleteFileW(name);
        return error;
    }
    staged = name;
    return RC_SUCCESS;
}

// Every rename on the replacement road goes through here, so that a test can
// make one of them fail as the system may.
BOOL(WINAPI* g_moveFile)(const wchar_t*, const wchar_t*, DWORD) = ::MoveFileExW;

BOOL MoveOnReplace(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return g_moveFile(from, to, flags);
}

// Puts the staged file under the target's name once the old target has been
// moved to *aside. When that fails the old target is moved back, so that a
// failing replacement never leaves the name missing; when it succeeds the old
// content goes at the restart.
ResultCode TakeTargetName(std::wstring& staged, const wchar_t* target, const std::wstring& aside,
                          int* needsReboot) {
    if (!MoveOnReplace(staged.c_str(), target, MOVEFILE_REPLACE_EXISTING)) {
        const ResultCode error = LastSystemError();
        // Should even that fail, the old file gets its name back at the restart.
        if (!MoveOnReplace(aside.c_str(), target, 0)) {
            MoveOnReplace(aside.c_str(), target, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
        }
        return error;
    }
    staged.clear();
    MoveOnReplace(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    if (needsReboot) *needsReboot = 1;
    return RC_SUCCESS;
}

ResultCode ReplaceExistingTarget(const wchar_t* source, const wchar_t* target, int* needsReboot) {
    if (needsReboot) *needsReboot = 0;
    std::wstring staged;
    RETURN_IF_FAILED(StageCopy(source, target, staged));
    ScopeExit dropStaged([&] {
        if (!staged.empty()) DeleteFileW(staged.c_str());
    });
    SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
    if (HasExtension(target, L".exe")) KillProcessByName(target);
    // A target nobody holds is replaced in one step. Deleting it first would
    // lose it for good if the new file then failed to take its name.
    if (MoveOnReplace(staged.c_str(), target, MOVEFILE_REPLACE_EXISTING)) {
        staged.clear();
        return RC_SUCCESS;
    }
    // In use: moved aside now (a loaded library can be), out of the folder.
    // Only immediate moves here: a move of the target's name left for the
    // restart would carry off the new file placed under that name.
    std::wstring aside;
    if (MoveToTemporaryName(target, aside) == RC_SUCCESS) {
        return TakeTargetName(staged, target, aside, needsReboot);
    }
    if (!aside.empty()) DeleteFileW(aside.c_str());
    std::wstring discard;
    RETURN_IF_FAILED(FindDiscardName(target, discard));
    if (MoveOnReplace(target, discard.c_str(), 0))
        return TakeTargetName(staged, target, discard, needsReboot);
    // The target can't even be renamed: the new file waits under the discard
    // name and takes the target's place at the restart.
    if (!MoveOnReplace(staged.c_str(), discard.c_str(), 0)) return LastSystemError();
    staged.clear();
    if (!MoveOnReplace(target, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return LastSystemError();
    if (!MoveOnReplace(discard.c_str(), target, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        return LastSystemError();
    }
    if (needsReboot) *needsReboot = 1;
    return RC_SUCCESS;
}

}  // namespace

int IsDirectory(const wchar_t* path) {
    return path && IsFolderAttributes(GetFileAttributesW(path)) ? 1 : 0;
}

int IsDirectoryA(const char* path) {
    return path && IsFolderAttributes(GetFileAttributesA(path)) ? 1 : 0;
}

ResultCode CreateFolderChain(const wchar_t* path) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (!path) return RC_INVALID_ARG;
        const std::wstring_view text(path);
        if (text.size() < 4 || !FitsPath(text)) return RC_INVALID_ARG;
        std::wstring folder(text);
        if (text.find(L'.') != std::wstring_view::npos) {
            // Taken to end in a file name, which is not a folder to create.
            const size_t slash = text.rfind(L'\\');
            if (slash != std::wstring_view::npos) folder = text.substr(0, slash);
        }
        if (folder.back() != L'\\') folder += L'\\';
        // The last level there means every level is: one look-up, not one per
        // level. A network path still goes the walk, whose empty first level fails.
        if (folder[0] != L'\\' && Exists(folder.substr(0, folder.size() - 1))) return RC_SUCCESS;
        for (size_t slash = folder.find(L'\\'); slash != std::wstring::npos;
             slash = folder.find(L'\\', slash + 1)) {
            const std::wstring prefix = folder.substr(0, slash);
            if (Exists(prefix)) continue;
            if (!CreateDirectoryW(prefix.c_str(), nullptr)) {
                const ResultCode error = LastSystemError();
                if (error == ERROR_ALREADY_EXISTS && IsDirectory(prefix.c_str())) continue;
                return error;
            }
        }
        return RC_SUCCESS;
    });
}

bool IsNameTakenError(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

ResultCode CopyFileReplacing(const wchar_t* source, const wchar_t* target, int compareVersions,
                             int* needsReboot) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (IsEmptyText(source) || IsEmptyText(target)) return RC_INVALID_ARG;
        // One look-up per name tells both whether it is there and whether it
        // is a folder.
        const DWORD sourceAttributes = GetFileAttributesW(source);
        if (sourceAttributes == INVALID_FILE_ATTRIBUTES) return ERROR_FILE_NOT_FOUND;
        const DWORD targetAttributes = GetFileAttributesW(target);
        if (IsFolderAttributes(sourceAttributes) || IsFolderAttributes(targetAttributes))
            return RC_INVALID_ARG;
        const bool targetExists = targetAttributes != INVALID_FILE_ATTRIBUTES;
        if (targetExists && IsSameFile(source, target)) return RC_SUCCESS;
        // An earlier uninstall or install may have left the target's name to
        // be deleted, moved away or covered at the restart: the file that
        // stands there after this call is the one the restart keeps.
        RETURN_IF_FAILED(ForgetRestartMovesOf(target));
        if (!targetExists) return CopyToNewName(source, target);
        if (compareVersions == 1 && IsOlderFileVersion(source, target)) return RC_SUCCESS;
        return ReplaceExistingTarget(source, target, needsReboot);
    });
}

ResultCode CopyFolder(const wchar_t* source, const wchar_t* target) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (IsEmptyText(source) || IsEmptyText(target)) return RC_INVALID_ARG;
        if (!PathFileExistsW(source)) return ERROR_FILE_NOT_FOUND;
        if (!IsDirectory(source)) return RC_INVALID_ARG;
        const std::wstring from = NormalizeFolderText(source);
        const std::wstring to = NormalizeFolderText(target);
        const std::wstring pattern = from + L"*";
        if (!FitsPath(pattern)) return RC_INVALID_ARG;
        WIN32_FIND_DATAW entry;
        const HANDLE found = FindFirstFileW(pattern.c_str(), &entry);
        if (found == INVALID_HANDLE_VALUE) return LastSystemError();
        ScopeExit closeSearch([found] { FindClose(found); });
        do {
            const std::wstring_view name(entry.cFileName);
            if (name == L"." || name == L"..") continue;
            const std::wstring fromItem = from + entry.cFileName;
            const std::wstring toItem = to + entry.cFileName;
            if (!FitsPath(fromItem) || !FitsPath(toItem + L'\\')) return RC_INVALID_ARG;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RETURN_IF_FAILED(CreateFolderChain((toItem + L'\\').c_str()));
                RETURN_IF_FAILED(CopyFolder(fromItem.c_str(), toItem.c_str()));
            } else {
                RETURN_IF_FAILED(CopyFileReplacing(fromItem.c_str(), toItem.c_str(), 0, nullptr));
            }
        } while (FindNextFileW(found, &entry));
        return RC_SUCCESS;
    });
}

CMultiEncodingString NormalizeFolderPath(const wchar_t* text) {
    try {
        return CMultiEncodingString(NormalizeFolderText(text ? text : L"").c_str(), CP_UTF8);
    } catch (...) {
        return CMultiEncodingString();
    }
}

ResultCode ForceDeleteFile(const wchar_t* path, int* needsReboot) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (needsReboot) *needsReboot = 0;
        if (!path || GetTextLengthW(path) < 4) return RC_INVALID_ARG;
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return RC_SUCCESS;
        if (IsFolderAttributes(attributes)) return RC_INVALID_ARG;
        // A move onto this name left by an earlier install would bring the
        // file back at the restart.
        RETURN_IF_FAILED(ForgetRestartMovesOf(path));
        // Only a read-only file needs its attributes cleared before it can go;
        // should another go first anyway, it is cleared and tried again, so a
        // file that stays is left as before.
        if (!(attributes & FILE_ATTRIBUTE_READONLY) && DeleteFileW(path)) return RC_SUCCESS;
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(path)) return RC_SUCCESS;
        return MoveLockedFileAside(path, needsReboot);
    });
}

ResultCode ForceDeleteFolder(const wchar_t* path, int* needsReboot) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (needsReboot) *needsReboot = 0;
        if (!path || !PathFileExistsW(path)) return RC_SUCCESS;
        const DWORD attributes = GetFileAttributesW(path);
        ResultCode result = RC_SUCCESS;
        // A junction or link is removed as it is: what it points to is not ours.
        const bool walk = IsFolderAttributes(attributes) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (walk) {
            const std::wstring folder(path);
            const std::wstring pattern = folder + L"\\*";
            if (!FitsPath(pattern)) return RC_INVALID_ARG;
            WIN32_FIND_DATAW entry;
            const HANDLE found = FindFirstFileW(pattern.c_str(), &entry);
            if (found == INVALID_HANDLE_VALUE) {
                result = LastSystemError();
            } else {
                ScopeExit closeSearch([found] { FindClose(found); });
                do {
                    const std::wstring_view name(entry.cFileName);
                    if (name == L"." || name == L"..") continue;
                    const std::wstring item = folder + L"\\" + entry.cFileName;
                    if (!FitsPath(item)) continue;
                    int itemReboot = 0;
                    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                        ForceDeleteFolder(item.c_str(), &itemReboot);
                    } else {
                        ForceDeleteFile(item.c_str(), &itemReboot);
                    }
                    if (itemReboot && needsReboot) *needsReboot = 1;
                } while (FindNextFileW(found, &entry));
            }
        }
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        if (!RemoveDirectoryW(path)) {
            // A link to a file is a file to the system.
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && DeleteFileW(path)) return result;
            if (!MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return LastSystemError();
        }
        return result;
    });
}

void SetFileMoveForTesting(BOOL(WINAPI* move)(const wchar_t*, const wchar_t*, DWORD)) {
    g_moveFile = move ? move : ::MoveFileExW;
}

ResultCode FileOperationStub(const wchar_t*, const wchar_t*) {
    return RC_GENERAL_FAILURE;
}

// The ANSI forms.

ResultCode CreateFolderChainA(const char* path) {
    const WideCopy wide(path);
    return wide ? CreateFolderChain(wide.get()) : RC_NO_MEMORY;
}

ResultCode CopyFileReplacingA(const char* source, const char* target, int compareVersions, int* needsReboot) {
    const WideCopy from(source), to(target);
    return from && to ? CopyFileReplacing(from.get(), to.get(), compareVersions, needsReboot) : RC_NO_MEMORY;
}

ResultCode CopyFolderA(const char* source, const char* target) {
    const WideCopy from(source), to(target);
    return from && to ? CopyFolder(from.get(), to.get()) : RC_NO_MEMORY;
}

ResultCode ForceDeleteFileA(const char* path, int* needsReboot) {
    const WideCopy wide(path);
    return wide ? ForceDeleteFile(wide.get(), needsReboot) : RC_NO_MEMORY;
}

ResultCode ForceDeleteFolderA(const char* path, int* needsReboot) {
    const WideCopy wide(path);
    return wide ? ForceDeleteFolder(wide.get(), needsReboot) : RC_NO_MEMORY;
}

ResultCode FileOperationStubA(const char* first, const char* second) {
    const WideCopy a(first), b(second);
    return a && b ? FileOperationStub(a.get(), b.get()) : RC_NO_MEMORY;
}
