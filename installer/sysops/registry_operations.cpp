#include "installer/sysops/registry_operations.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "installer/sysops/process_operations.h"
#include "installer/sysops/text_copies.h"
#include "platform/win_handles.h"
#include "platform/wow64.h"

namespace {

constexpr DWORD kValueArea = 8192;
constexpr DWORD kSubkeyNameCapacity = 260;

// The registry functions of one character kind, so that each procedure is
// written once for both.
template <typename Char>
struct Registry;

template <>
struct Registry<wchar_t> {
    static LONG Open(HKEY root, const wchar_t* path, REGSAM access, HKEY* key) {
        return RegOpenKeyExW(root, path, 0, access, key);
    }
    static LONG Create(HKEY root, const wchar_t* path, REGSAM access, HKEY* key) {
        return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key,
                               nullptr);
    }
    static LONG Set(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    }
    static LONG Query(HKEY key, const wchar_t* name, DWORD* type, void* data, DWORD* size) {
        return RegQueryValueExW(key, name, nullptr, type, static_cast<BYTE*>(data), size);
    }
    static LONG EnumKey(HKEY key, DWORD index, wchar_t* name, DWORD* length) {
        return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG EnumValue(HKEY key, DWORD index, wchar_t* name, DWORD* length, DWORD* type, void* data,
                          DWORD* size) {
        return RegEnumValueW(key, index, name, length, nullptr, type, static_cast<BYTE*>(data), size);
    }
};

template <>
struct Registry<char> {
    static LONG Open(HKEY root, const char* path, REGSAM access, HKEY* key) {
        return RegOpenKeyExA(root, path, 0, access, key);
    }
    static LONG Create(HKEY root, const char* path, REGSAM access, HKEY* key) {
        return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key,
                               nullptr);
    }
    static LONG Set(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
        return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    }
    static LONG Query(HKEY key, const char* name, DWORD* type, void* data, DWORD* size) {
        return RegQueryValueExA(key, name, nullptr, type, static_cast<BYTE*>(data), size);
    }
    static LONG EnumKey(HKEY key, DWORD index, char* name, DWORD* length) {
        return RegEnumKeyExA(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG EnumValue(HKEY key, DWORD index, char* name, DWORD* length, DWORD* type, void* data,
                          DWORD* size) {
        return RegEnumValueA(key, index, name, length, nullptr, type, static_cast<BYTE*>(data), size);
    }
};

template <typename Char>
std::basic_string_view<Char> TextOrEmpty(const Char* text) {
    return text ? std::basic_string_view<Char>(text) : std::basic_string_view<Char>();
}

// A path with no name in it would name the root key itself.
template <typename Char>
bool HasKeyName(const Char* path) {
    return TextOrEmpty(path).find_first_not_of(Char('\\')) != std::basic_string_view<Char>::npos;
}

template <typename Char>
ResultCode OpenKey(HKEY root, const Char* path, int write, int key64, UniqueRegKey& key) {
    const Char empty[1] = {};
    return static_cast<ResultCode>(
        Registry<Char>::Open(root, path ? path : empty, RegAccessMask(write, key64), key.put()));
}

// A path to write under must name a key, and no part of it may be empty
// (a leading or doubled backslash); a trailing backslash is allowed.
template <typename Char>
bool IsWritablePath(std::basic_string_view<Char> path) {
    if (path.empty()) return false;
    for (size_t start = 0;;) {
        const size_t end = path.find(Char('\\'), start);
        if (end == std::basic_string_view<Char>::npos) return true;
        if (end == start) return false;
        start = end + 1;
        if (start == path.size()) return true;
    }
}

template <typename Char>
ResultCode WriteValue(HKEY root, const Char* subKey, const Char* name, DWORD type, const void* data,
                      DWORD size, int key64) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        using Api = Registry<Char>;
        const std::basic_string<Char> path(TextOrEmpty(subKey));
        if (!IsWritablePath<Char>(path)) return RC_GENERAL_FAILURE;
        const REGSAM access = RegAccessMask(1, key64);
        // A key that opens has every key on its way: nothing to create.
        UniqueRegKey whole;
        if (Api::Open(root, path.c_str(), access, whole.put()) == ERROR_SUCCESS) {
            return static_cast<ResultCode>(Api::Set(whole.get(), name, type, data, size));
        }
        // Every key on the way is opened, or created when missing.
        for (size_t end = path.find(Char('\\'));; end = path.find(Char('\\'), end + 1)) {
            const std::basic_string<Char> part = path.substr(0, end);
            UniqueRegKey key;
            if (Api::Open(root, part.c_str(), access, key.put()) != ERROR_SUCCESS) {
                const LONG created = Api::Create(root, part.c_str(), access, key.put());
                if (created != ERROR_SUCCESS) return static_cast<ResultCode>(created);
            }
            if (end == std::basic_string<Char>::npos) break;
        }
        UniqueRegKey key;
        RETURN_IF_FAILED(OpenKey(root, path.c_str(), 1, key64, key));
        return static_cast<ResultCode>(Api::Set(key.get(), name, type, data, size));
    });
}

template <typename Char>
ResultCode QueryValue(HKEY root, const Char* subKey, const Char* name, DWORD* type, void* data, DWORD* size,
                      int key64) {
    UniqueRegKey key;
    RETURN_IF_FAILED(OpenKey(root, subKey, 0, key64, key));
    return static_cast<ResultCode>(Registry<Char>::Query(key.get(), name, type, data, size));
}

template <typename Char>
ResultCode EnumKeyAt(HKEY root, const Char* subKey, int key64, DWORD index, Char* name, DWORD* length) {
    UniqueRegKey key;
    RETURN_IF_FAILED(OpenKey(root, subKey, 0, key64, key));
    return static_cast<ResultCode>(Registry<Char>::EnumKey(key.get(), index, name, length));
}

template <typename Char>
ResultCode EnumValueAt(HKEY root, const Char* subKey, int key64, DWORD index, Char* name, DWORD* length,
                       DWORD* type, void* data, DWORD* size) {
    UniqueRegKey key;
    RETURN_IF_FAILED(OpenKey(root, subKey, 0, key64, key));
    return static_cast<ResultCode>(
        Registry<Char>::EnumValue(key.get(), index, name, length, type, data, size));
}

// Reads a value into the fixed area; size receives its byte count.
template <typename Location>
ResultCode ReadValueArea(const Location& location, std::vector<BYTE>& area, DWORD& size) {
    area.assign(kValueArea, 0);
    size = kValueArea;
    DWORD type = 0;
    return QueryValue(location.hRoot, location.pszSubKey, location.pszValueName, &type, area.data(), &size,
                      location.bKey64);
}

// Hands out the first bytes of the area under the size protocol, in units of
// Unit; needed counts units. The output is cleared first, so a text whose
// stored form lacks its terminator is terminated all the same.
template <typename Unit>
ResultCode HandOut(const std::vector<BYTE>& area, DWORD size, uint32_t needed, void* out, uint32_t* length) {
    if (!out) {
        *length = needed;
        return RC_SUCCESS;
    }
    if (*length < needed) {
        *length = needed;
        return RC_BUFFER_TOO_SMALL;
    }
    ZeroMemory(out, static_cast<size_t>(*length) * sizeof(Unit));
    CopyMemory(out, area.data(), size);
    *length = needed;
    return RC_SUCCESS;
}

// A wide copy of a location for the ANSI forms; the subkey is optional, the
// value name required unless nameOptional.
struct WideLocation {
    WideLocation(const RegValueLocationA& in, bool nameOptional)
        : subKey(in.pszSubKey), name(in.pszValueName) {
        ok = bool(name) || nameOptional;
        value = {in.hRoot, subKey.get(), name.get(), in.bKey64};
    }
    WideCopy subKey;
    WideCopy name;
    RegValueLocation value{};
    bool ok = false;
};

using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

}  // namespace

REGSAM RegAccessMask(int write, int key64) {
    REGSAM access = write ? KEY_ALL_ACCESS : KEY_READ;
    if (Is64BitWindows()) access |= key64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    return access;
}

ResultCode WriteRegValue(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data,
                         DWORD size, int key64) {
    return WriteValue(root, subKey, name, type, data, size, key64);
}

ResultCode WriteRegValueA(HKEY root, const char* subKey, const char* name, DWORD type, const void* data,
                          DWORD size, int key64) {
    return WriteValue(root, subKey, name, type, data, size, key64);
}

ResultCode WriteRegString(const RegValueLocation* location, const wchar_t* text) {
    if (!location) return RC_INVALID_ARG;
    const std::wstring_view value = TextOrEmpty(text);
    const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return WriteRegValue(location->hRoot, location->pszSubKey, location->pszValueName, REG_SZ,
                         text ? text : L"", size, location->bKey64);
}

ResultCode WriteRegDword(const RegValueLocation* location, uint32_t value) {
    if (!location) return RC_INVALID_ARG;
    return WriteRegValue(location->hRoot, location->pszSubKey, location->pszValueName, REG_DWORD, &value,
                         sizeof(value), location->bKey64);
}

ResultCode WriteRegBinary(const RegValueLocation* location, const void* bytes, uint32_t count) {
    if (!location || (!bytes && count)) return RC_INVALID_ARG;
    return WriteRegValue(location->hRoot, location->pszSubKey, location->pszValueName, REG_BINARY, bytes,
                         count, location->bKey64);
}

ResultCode QueryRegValue(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD* type, void* data,
                         DWORD* size, int key64) {
    return QueryValue(root, subKey, name, type, data, size, key64);
}

ResultCode QueryRegValueA(HKEY root, const char* subKey, const char* name, DWORD* type, void* data,
                          DWORD* size, int key64) {
    return QueryValue(root, subKey, name, type, data, size, key64);
}

ResultCode ReadRegString(const RegValueLocation* location, wchar_t* buffer, uint32_t* length) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (!location || !length) return RC_INVALID_ARG;
        std::vector<BYTE> area;
        DWORD size = 0;
        RETURN_IF_FAILED(ReadValueArea(*location, area, size));
        // An odd byte count still needs its last half character and a terminator.
        const uint32_t needed = size ? (size + 1) / 2 + 1 : 0;
        return HandOut<wchar_t>(area, size, needed, buffer, length);
    });
}

ResultCode ReadRegStringA(const RegValueLocationA* location, char* buffer, uint32_t* length) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (!location || !length || IsEmptyText(location->pszValueName)) return RC_INVALID_ARG;
        std::vector<BYTE> area;
        DWORD size = 0;
        RETURN_IF_FAILED(ReadValueArea(*location, area, size));
        return HandOut<char>(area, size, size + 1, buffer, length);
    });
}

ResultCode ReadRegDword(const RegValueLocation* location, uint32_t* value) {
    if (!location || !value) return RC_INVALID_ARG;
    uint32_t read = 0;
    DWORD size = sizeof(read), type = 0;
    RETURN_IF_FAILED(QueryRegValue(location->hRoot, location->pszSubKey, location->pszValueName, &type, &read,
                                   &size, location->bKey64));
    *value = read;
    return RC_SUCCESS;
}

ResultCode ReadRegBinary(const RegValueLocation* location, void* buffer, uint32_t* length) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (!location || !length) return RC_INVALID_ARG;
        std::vector<BYTE> area;
        DWORD size = 0;
        RETURN_IF_FAILED(ReadValueArea(*location, area, size));
        return HandOut<BYTE>(area, size, size, buffer, length);
    });
}

ResultCode DeleteRegValue(const RegValueLocation* location) {
    if (!location || IsEmptyText(location->pszValueName)) return RC_INVALID_ARG;
    UniqueRegKey key;
    RETURN_IF_FAILED(OpenKey(location->hRoot, location->pszSubKey, 1, location->bKey64, key));
    return static_cast<ResultCode>(RegDeleteValueW(key.get(), location->pszValueName));
}

ResultCode DeleteRegKeyTree(const RegValueLocation* location) {
    if (!location) return RC_INVALID_ARG;
    return DeleteRegKeyRecursive(location->hRoot, location->pszSubKey, location->bKey64);
}

ResultCode DeleteRegKeyRecursive(HKEY root, const wchar_t* path, int key64) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (!HasKeyName(path)) return RC_INVALID_ARG;
        if (DeleteRegKeyView(root, path, key64) == RC_SUCCESS) return RC_SUCCESS;
        UniqueRegKey key;
        RETURN_IF_FAILED(OpenKey(root, path, 1, key64, key));
        std::wstring prefix(path);
        if (prefix.back() != L'\\') prefix += L'\\';
        // Always the first subkey: each deletion moves the next one to index 0.
        for (;;) {
            wchar_t name[kSubkeyNameCapacity];
            DWORD length = kSubkeyNameCapacity;
            if (RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            if (Failed(DeleteRegKeyRecursive(root, (prefix + name).c_str(), key64))) break;
            key.reset();
            if (Failed(OpenKey(root, path, 1, key64, key))) break;
        }
        key.reset();
        return DeleteRegKeyView(root, path, key64);
    });
}

ResultCode DeleteRegKeyView(HKEY root, const wchar_t* path, int key64) {
    if (!Is64BitWindows()) return static_cast<ResultCode>(RegDeleteKeyW(root, path));
    const UniqueModule advapi(LoadLibraryW(L"Advapi32.dll"));
    if (!advapi) return LastSystemError();
    const auto deleteKeyEx = reinterpret_cast<DeleteKeyExFn>(
        reinterpret_cast<void*>(GetProcAddress(advapi.get(), "RegDeleteKeyExW")));
    if (!deleteKeyEx) return LastSystemError();
    const REGSAM view = KEY_ALL_ACCESS | (key64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
    return static_cast<ResultCode>(deleteKeyEx(root, path, view, 0));
}

ResultCode EnumRegKeyAt(HKEY root, const wchar_t* subKey, int key64, DWORD index, wchar_t* name,
                        DWORD* nameLength) {
    return EnumKeyAt(root, subKey, key64, index, name, nameLength);
}

ResultCode EnumRegValueAt(HKEY root, const wchar_t* subKey, int key64, DWORD index, wchar_t* name,
                          DWORD* nameLength, DWORD* type, void* data, DWORD* dataSize) {
    return EnumValueAt(root, subKey, key64, index, name, nameLength, type, data, dataSize);
}

ResultCode EnumRegKeyAtA(HKEY root, const char* subKey, int key64, DWORD index, char* name,
                         DWORD* nameLength) {
    return EnumKeyAt(root, subKey, key64, index, name, nameLength);
}

ResultCode EnumRegValueAtA(HKEY root, const char* subKey, int key64, DWORD index, char* name,
                           DWORD* nameLength, DWORD* type, void* data, DWORD* dataSize) {
    return EnumValueAt(root, subKey, key64, index, name, nameLength, type, data, dataSize);
}

ResultCode EnumRegSubkey(const RegValueLocation* location, DWORD index, wchar_t* name, DWORD* nameLength) {
    if (!location || IsEmptyText(location->pszSubKey)) return RC_INVALID_ARG;
    return EnumRegKeyAt(location->hRoot, location->pszSubKey, location->bKey64, index, name, nameLength);
}

ResultCode EnumRegValue(const RegValueLocation* location, DWORD index, wchar_t* name, DWORD* nameLength,
                        DWORD* type, void* data, DWORD* dataSize) {
    if (!location || IsEmptyText(location->pszSubKey)) return RC_INVALID_ARG;
    return EnumRegValueAt(location->hRoot, location->pszSubKey, location->bKey64, index, name, nameLength,
                          type, data, dataSize);
}

ResultCode EnumRegSubkeyA(const RegValueLocationA* location, DWORD index, char* name, DWORD* nameLength) {
    if (!location) return RC_INVALID_ARG;
    return EnumRegKeyAtA(location->hRoot, location->pszSubKey, location->bKey64, index, name, nameLength);
}

ResultCode EnumRegValueA(const RegValueLocationA* location, DWORD index, char* name, DWORD* nameLength,
                         DWORD* type, void* data, DWORD* dataSize) {
    if (!location || IsEmptyText(location->pszSubKey)) return RC_INVALID_ARG;
    return EnumRegValueAtA(location->hRoot, location->pszSubKey, location->bKey64, index, name, nameLength,
                           type, data, dataSize);
}

ResultCode ImportRegFile(const wchar_t* file, int key64) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (IsEmptyText(file)) return RC_INVALID_ARG;
        wchar_t windows[kPathCapacity];
        const UINT n = GetSystemWindowsDirectoryW(windows, kPathCapacity);
        if (n == 0 || n >= kPathCapacity) return LastSystemError();
        // The 32-bit editor imports into the 32-bit view.
        const std::wstring editor =
            std::wstring(windows) +
            (Is64BitWindows() && !key64 ? L"\\SysWOW64\\regedit.exe" : L"\\regedit.exe");
        const std::wstring parameters = std::wstring(L" /s \"") + file + L"\"";
        if (!FitsPath(editor) || !FitsPath(parameters)) return RC_INVALID_ARG;
        return LaunchProgram(editor.c_str(), parameters.c_str(), 1, INFINITE);
    });
}

// The ANSI forms that convert and call the wide ones.

ResultCode WriteRegStringA(const RegValueLocationA* location, const char* text) {
    if (!location) return RC_INVALID_ARG;
    const WideLocation wide(*location, false);
    const WideCopy value(text);
    return wide.ok && value ? WriteRegString(&wide.value, value.get()) : RC_NO_MEMORY;
}

ResultCode WriteRegDwordA(const RegValueLocationA* location, uint32_t value) {
    if (!location) return RC_INVALID_ARG;
    const WideLocation wide(*location, false);
    return wide.ok ? WriteRegDword(&wide.value, value) : RC_NO_MEMORY;
}

ResultCode WriteRegBinaryA(const RegValueLocationA* location, const void* bytes, uint32_t count) {
    if (!location) return RC_INVALID_ARG;
    const WideLocation wide(*location, false);
    return wide.ok ? WriteRegBinary(&wide.value, bytes, count) : RC_NO_MEMORY;
}

ResultCode ReadRegDwordA(const RegValueLocationA* location, uint32_t* value) {
    if (!location) return RC_INVALID_ARG;
    const WideLocation wide(*location, false);
    return wide.ok ? ReadRegDword(&wide.value, value) : RC_NO_MEMORY;
}

ResultCode ReadRegBinaryA(const RegValueLocationA* location, void* buffer, uint32_t* length) {
    if (!location) return RC_INVALID_ARG;
    const WideLocation wide(*location, false);
    return wide.ok ? ReadRegBinary(&wide.value, buffer, length) : RC_NO_MEMORY;
}

ResultCode DeleteRegValueA(const RegValueLocationA* location) {
    if (!location) return RC_INVALID_ARG;
    const WideLocation wide(*location, false);
    return wide.ok ? DeleteRegValue(&wide.value) : RC_NO_MEMORY;
}

ResultCode DeleteRegKeyTreeA(const RegValueLocationA* location) {
    if (!location) return RC_INVALID_ARG;
    const WideLocation wide(*location, true);
    return wide.subKey ? DeleteRegKeyTree(&wide.value) : RC_NO_MEMORY;
}

ResultCode ImportRegFileA(const char* file, int key64) {
    const WideCopy wide(file);
    return wide ? ImportRegFile(wide.get(), key64) : RC_NO_MEMORY;
}
