#pragma once
// The installer's registry operations. Every call names its registry view: on
// 64-bit Windows bKey64 1 is the 64-bit view and 0 the 32-bit one; on 32-bit
// Windows the flag has no effect. Results: 0, a registry error passed through
// unchanged (2 for a missing key or value), or RC_INVALID_ARG, RC_NO_MEMORY,
// RC_BUFFER_TOO_SMALL, RC_GENERAL_FAILURE. Value data is read through an area
// of 8,192 bytes; a longer value gives ERROR_MORE_DATA (234).

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"

// A registry value: root key, key path below it (null as empty), value name
// (null or empty: the key's default value) and view.
struct RegValueLocation {
    HKEY hRoot;
    const wchar_t* pszSubKey;
    const wchar_t* pszValueName;
    int bKey64;
};
struct RegValueLocationA {
    HKEY hRoot;
    const char* pszSubKey;
    const char* pszValueName;
    int bKey64;
};
static_assert(sizeof(RegValueLocation) == 16 && sizeof(RegValueLocationA) == 16);

// KEY_ALL_ACCESS for writes and deletes, KEY_READ otherwise, plus the view's
// flag on 64-bit Windows.
REGSAM RegAccessMask(int write, int key64);

// Writes a value, creating every missing key of the path on the way.
// RC_GENERAL_FAILURE (nothing written) for an empty path or an empty part.
ResultCode WriteRegValue(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data,
                         DWORD size, int key64);
ResultCode WriteRegValueA(HKEY root, const char* subKey, const char* name, DWORD type, const void* data,
                          DWORD size, int key64);
// REG_SZ with its terminator, REG_DWORD, REG_BINARY (count 0: an empty value).
ResultCode WriteRegString(const RegValueLocation* location, const wchar_t* text);
ResultCode WriteRegDword(const RegValueLocation* location, uint32_t value);
ResultCode WriteRegBinary(const RegValueLocation* location, const void* bytes, uint32_t count);
ResultCode WriteRegStringA(const RegValueLocationA* location, const char* text);
ResultCode WriteRegDwordA(const RegValueLocationA* location, uint32_t value);
ResultCode WriteRegBinaryA(const RegValueLocationA* location, const void* bytes, uint32_t count);

// RegQueryValueEx's result; *size is in bytes, in and out.
ResultCode QueryRegValue(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD* type, void* data,
                         DWORD* size, int key64);
ResultCode QueryRegValueA(HKEY root, const char* subKey, const char* name, DWORD* type, void* data,
                          DWORD* size, int key64);

// A value of any type as text. *length counts wide characters (bytes for the
// A form), in and out: a null buffer asks for the needed length, a short one
// gives RC_BUFFER_TOO_SMALL with the needed length. What is written is always
// terminated.
ResultCode ReadRegString(const RegValueLocation* location, wchar_t* buffer, uint32_t* length);
ResultCode ReadRegStringA(const RegValueLocationA* location, char* buffer, uint32_t* length);
// The first 4 bytes of a value of any type; a longer value gives ERROR_MORE_DATA.
ResultCode ReadRegDword(const RegValueLocation* location, uint32_t* value);
ResultCode ReadRegDwordA(const RegValueLocationA* location, uint32_t* value);
// The value's bytes; *length in bytes, under the same rule as ReadRegString.
ResultCode ReadRegBinary(const RegValueLocation* location, void* buffer, uint32_t* length);
ResultCode ReadRegBinaryA(const RegValueLocationA* location, void* buffer, uint32_t* length);

// Deletes one named value; RC_INVALID_ARG for an empty name.
ResultCode DeleteRegValue(const RegValueLocation* location);
ResultCode DeleteRegValueA(const RegValueLocationA* location);
// Deletes the key and all below it. RC_INVALID_ARG for a path that is empty or
// made only of backslashes: a root key is never emptied.
ResultCode DeleteRegKeyTree(const RegValueLocation* location);
ResultCode DeleteRegKeyTreeA(const RegValueLocationA* location);
ResultCode DeleteRegKeyRecursive(HKEY root, const wchar_t* path, int key64);
// Deletes one key without subkeys in the given view.
ResultCode DeleteRegKeyView(HKEY root, const wchar_t* path, int key64);

// The index-th subkey name (*nameLength in characters, in and out) or value of
// a key; RegEnumKeyEx's and RegEnumValue's results. The location forms refuse
// an empty path (the A subkey form accepts it).
ResultCode EnumRegKeyAt(HKEY root, const wchar_t* subKey, int key64, DWORD index, wchar_t* name,
                        DWORD* nameLength);
ResultCode EnumRegValueAt(HKEY root, const wchar_t* subKey, int key64, DWORD index, wchar_t* name,
                          DWORD* nameLength, DWORD* type, void* data, DWORD* dataSize);
ResultCode EnumRegKeyAtA(HKEY root, const char* subKey, int key64, DWORD index, char* name,
                         DWORD* nameLength);
ResultCode EnumRegValueAtA(HKEY root, const char* subKey, int key64, DWORD index, char* name,
                           DWORD* nameLength, DWORD* type, void* data, DWORD* dataSize);
ResultCode EnumRegSubkey(const RegValueLocation* location, DWORD index, wchar_t* name, DWORD* nameLength);
ResultCode EnumRegValue(const RegValueLocation* location, DWORD index, wchar_t* name, DWORD* nameLength,
                        DWORD* type, void* data, DWORD* dataSize);
ResultCode EnumRegSubkeyA(const RegValueLocationA* location, DWORD index, char* name, DWORD* nameLength);
ResultCode EnumRegValueA(const RegValueLocationA* location, DWORD index, char* name, DWORD* nameLength,
                         DWORD* type, void* data, DWORD* dataSize);

// Imports a registry file with the system's registry editor, hidden, and waits
// for it: with key64 0 on 64-bit Windows the 32-bit editor, whose import lands
// in the 32-bit view. 0 once the editor ran; its verdict is not examined.
ResultCode ImportRegFile(const wchar_t* file, int key64);
ResultCode ImportRegFileA(const char* file, int key64);
