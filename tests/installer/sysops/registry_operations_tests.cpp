#include <doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "installer/sysops/registry_operations.h"
#include "platform/wow64.h"
#include "tests/support/system_fixtures.h"

using fixtures::CleanTestKey;
using fixtures::KeyExists;
using fixtures::kTestKey;
using fixtures::ReadRaw;
using fixtures::ReadRawString;

namespace {

std::wstring Under(const wchar_t* rest) {
    return std::wstring(kTestKey) + L"\\" + rest;
}

}  // namespace

TEST_CASE("a value under three missing keys creates them all; a path with an empty part writes nothing") {
    CleanTestKey clean;
    const std::wstring path = Under(L"a\\b\\c");
    const RegValueLocation location{HKEY_CURRENT_USER, path.c_str(), L"Name", 0};
    CHECK(WriteRegString(&location, L"abc") == RC_SUCCESS);
    const fixtures::RawValue written = ReadRaw(HKEY_CURRENT_USER, path.c_str(), L"Name", 0);
    CHECK(written.type == REG_SZ);
    CHECK(written.bytes.size() == 8);  // three characters and the terminator
    CHECK(ReadRawString(HKEY_CURRENT_USER, path.c_str(), L"Name", 0) == L"abc");

    for (const std::wstring& bad : {std::wstring(), L"\\" + Under(L"x"), Under(L"x\\\\y")}) {
        const RegValueLocation badLocation{HKEY_CURRENT_USER, bad.c_str(), L"Name", 0};
        CHECK(WriteRegDword(&badLocation, 1) == RC_GENERAL_FAILURE);
    }
    CHECK_FALSE(KeyExists(HKEY_CURRENT_USER, Under(L"x").c_str(), 0));
    CHECK(WriteRegString(nullptr, L"abc") == RC_INVALID_ARG);
}

TEST_CASE("the same value written in each view lands in two places, the 32-bit one under Wow6432Node") {
    CleanTestKey clean;
    const RegValueLocation view32{HKEY_LOCAL_MACHINE, kTestKey, L"Bits", 0};
    const RegValueLocation view64{HKEY_LOCAL_MACHINE, kTestKey, L"Bits", 1};
    REQUIRE(WriteRegDword(&view32, 32) == RC_SUCCESS);
    REQUIRE(WriteRegDword(&view64, 64) == RC_SUCCESS);
    const auto raw = [](const wchar_t* path, REGSAM view) {
        const fixtures::RawValue value = ReadRaw(HKEY_LOCAL_MACHINE, path, L"Bits", view);
        return value.type == REG_DWORD ? *reinterpret_cast<const DWORD*>(value.bytes.data()) : 0u;
    };
    CHECK(raw(kTestKey, KEY_WOW64_32KEY) == 32);
    CHECK(raw(kTestKey, KEY_WOW64_64KEY) == 64);
    CHECK(raw(L"Software\\Wow6432Node\\TqSysopsTest", KEY_WOW64_64KEY) == 32);
    uint32_t read = 0;
    CHECK(ReadRegDword(&view32, &read) == RC_SUCCESS);
    CHECK(read == 32);
    CHECK(ReadRegDword(&view64, &read) == RC_SUCCESS);
    CHECK(read == 64);
}

TEST_CASE("a text read reports its size, refuses a short buffer and is always terminated") {
    CleanTestKey clean;
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS);
    const wchar_t terminated[] = L"abc";
    RegSetValueExW(key, L"Terminated", 0, REG_SZ, reinterpret_cast<const BYTE*>(terminated), 8);
    // Five bytes: "ab" and half of "c", with no terminator stored.
    RegSetValueExW(key, L"Odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 5);
    RegCloseKey(key);

    struct Case {
        const wchar_t* name;
        uint32_t needed;
    };
    for (const Case c : {Case{L"Terminated", 5}, Case{L"Odd", 4}}) {
        CAPTURE(c.needed);
        const RegValueLocation location{HKEY_CURRENT_USER, kTestKey, c.name, 0};
        uint32_t length = 0;
        CHECK(ReadRegString(&location, nullptr, &length) == RC_SUCCESS);
        CHECK(length == c.needed);
        std::vector<wchar_t> buffer(c.needed, L'\xFFFF');
        length = c.needed - 1;
        CHECK(ReadRegString(&location, buffer.data(), &length) == RC_BUFFER_TOO_SMALL);
        CHECK(length == c.needed);
        CHECK(buffer[0] == L'\xFFFF');
        CHECK(ReadRegString(&location, buffer.data(), &length) == RC_SUCCESS);
        CHECK(buffer.back() == L'\0');
        CHECK(std::wstring(buffer.data()).substr(0, 2) == L"ab");
    }
    const RegValueLocationA narrow{HKEY_CURRENT_USER, "Software\\TqSysopsTest", "Terminated", 0};
    uint32_t length = 0;
    CHECK(ReadRegStringA(&narrow, nullptr, &length) == RC_SUCCESS);
    CHECK(length == 5);  // the bytes read in the system code page and one more
    const RegValueLocation missing{HKEY_CURRENT_USER, kTestKey, L"Missing", 0};
    CHECK(ReadRegString(&missing, nullptr, &length) == ERROR_FILE_NOT_FOUND);
    CHECK(ReadRegString(&missing, nullptr, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("binary values are written and read back under the size rule; an empty one has no bytes") {
    CleanTestKey clean;
    const RegValueLocation location{HKEY_CURRENT_USER, kTestKey, L"Bytes", 0};
    const BYTE bytes[] = {0x0A, 0x0B, 0x00, 0xFF};
    REQUIRE(WriteRegBinary(&location, bytes, sizeof(bytes)) == RC_SUCCESS);
    const fixtures::RawValue raw = ReadRaw(HKEY_CURRENT_USER, kTestKey, L"Bytes", 0);
    CHECK(raw.type == REG_BINARY);
    CHECK(raw.bytes == std::vector<BYTE>(bytes, bytes + 4));
    uint32_t length = 3;
    BYTE out[4] = {};
    CHECK(ReadRegBinary(&location, out, &length) == RC_BUFFER_TOO_SMALL);
    CHECK(length == 4);
    CHECK(ReadRegBinary(&location, out, &length) == RC_SUCCESS);
    CHECK(std::vector<BYTE>(out, out + 4) == raw.bytes);
    const RegValueLocation empty{HKEY_CURRENT_USER, kTestKey, L"Empty", 0};
    CHECK(WriteRegBinary(&empty, nullptr, 0) == RC_SUCCESS);
    CHECK(ReadRaw(HKEY_CURRENT_USER, kTestKey, L"Empty", 0).type == REG_BINARY);
    CHECK(ReadRaw(HKEY_CURRENT_USER, kTestKey, L"Empty", 0).bytes.empty());
}

TEST_CASE("deleting a missing value, or one under a missing key, gives 2; a nameless value is refused") {
    CleanTestKey clean;
    const RegValueLocation value{HKEY_CURRENT_USER, kTestKey, L"Value", 0};
    REQUIRE(WriteRegDword(&value, 7) == RC_SUCCESS);
    CHECK(DeleteRegValue(&value) == RC_SUCCESS);
    CHECK(ReadRaw(HKEY_CURRENT_USER, kTestKey, L"Value", 0).type == 0);
    CHECK(DeleteRegValue(&value) == ERROR_FILE_NOT_FOUND);
    const std::wstring missingKey = Under(L"missing");
    const RegValueLocation underMissing{HKEY_CURRENT_USER, missingKey.c_str(), L"Value", 0};
    CHECK(DeleteRegValue(&underMissing) == ERROR_FILE_NOT_FOUND);
    const RegValueLocation nameless{HKEY_CURRENT_USER, kTestKey, L"", 0};
    CHECK(DeleteRegValue(&nameless) == RC_INVALID_ARG);
}

TEST_CASE("a key tree is deleted in its view only, and a root key is never emptied") {
    CleanTestKey clean;
    for (const wchar_t* leaf : {L"tree\\a\\b", L"tree\\a\\c", L"tree\\d"}) {
        const std::wstring path = Under(leaf);
        for (int key64 : {0, 1}) {
            const RegValueLocation location{HKEY_LOCAL_MACHINE, path.c_str(), L"v", key64};
            REQUIRE(WriteRegDword(&location, 1) == RC_SUCCESS);
        }
    }
    const std::wstring tree = Under(L"tree");
    const RegValueLocation tree32{HKEY_LOCAL_MACHINE, tree.c_str(), nullptr, 0};
    CHECK(DeleteRegKeyTree(&tree32) == RC_SUCCESS);
    CHECK_FALSE(KeyExists(HKEY_LOCAL_MACHINE, tree.c_str(), KEY_WOW64_32KEY));
    CHECK(KeyExists(HKEY_LOCAL_MACHINE, Under(L"tree\\a\\b").c_str(), KEY_WOW64_64KEY));
    CHECK(DeleteRegKeyTree(&tree32) == ERROR_FILE_NOT_FOUND);

    for (const wchar_t* rootOnly : {L"", L"\\", L"\\\\\\"}) {
        const RegValueLocation root{HKEY_CURRENT_USER, rootOnly, nullptr, 0};
        CHECK(DeleteRegKeyTree(&root) == RC_INVALID_ARG);
        CHECK(DeleteRegKeyRecursive(HKEY_CURRENT_USER, rootOnly, 0) == RC_INVALID_ARG);
    }
    CHECK(KeyExists(HKEY_CURRENT_USER, L"Software", 0));
    const RegValueLocationA narrowRoot{HKEY_CURRENT_USER, "\\\\", nullptr, 0};
    CHECK(DeleteRegKeyTreeA(&narrowRoot) == RC_INVALID_ARG);
}

TEST_CASE("subkeys and values are enumerated by index until there are no more") {
    CleanTestKey clean;
    for (const wchar_t* sub : {L"one", L"two"}) {
        const std::wstring path = Under(sub);
        const RegValueLocation location{HKEY_CURRENT_USER, path.c_str(), L"v", 0};
        REQUIRE(WriteRegDword(&location, 1) == RC_SUCCESS);
    }
    const RegValueLocation parent{HKEY_CURRENT_USER, kTestKey, nullptr, 0};
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[64];
        DWORD length = 64;
        if (EnumRegSubkey(&parent, i, name, &length) != RC_SUCCESS) break;
        names.emplace_back(name);
    }
    CHECK(names.size() == 2);
    wchar_t name[64];
    DWORD length = 64, type = 0, data = 0, size = sizeof(data);
    const std::wstring one = Under(L"one");
    const RegValueLocation oneKey{HKEY_CURRENT_USER, one.c_str(), nullptr, 0};
    CHECK(EnumRegValue(&oneKey, 0, name, &length, &type, &data, &size) == RC_SUCCESS);
    CHECK(std::wstring(name) == L"v");
    CHECK(type == REG_DWORD);
    length = 64;
    CHECK(EnumRegValue(&oneKey, 1, name, &length, &type, &data, &size) == ERROR_NO_MORE_ITEMS);
    const RegValueLocation noPath{HKEY_CURRENT_USER, L"", nullptr, 0};
    CHECK(EnumRegSubkey(&noPath, 0, name, &length) == RC_INVALID_ARG);
    char narrow[64];
    DWORD narrowLength = 64;
    const RegValueLocationA narrowParent{HKEY_CURRENT_USER, "Software\\TqSysopsTest", nullptr, 0};
    CHECK(EnumRegSubkeyA(&narrowParent, 0, narrow, &narrowLength) == RC_SUCCESS);
}

TEST_CASE("a registry file in a folder with blanks is imported into the view of the chosen editor") {
    CleanTestKey clean;
    fixtures::ScratchFolder folder(L"reg files");
    const std::wstring file = folder / L"import me.reg";
    fixtures::WriteFileBytes(file,
                             "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\TqSysopsTest\\Imported]\r\n"
                             "\"Name\"=\"from file\"\r\n\r\n");
    const std::wstring imported = Under(L"Imported");
    CHECK(ImportRegFile(file.c_str(), 0) == RC_SUCCESS);
    CHECK(ReadRawString(HKEY_LOCAL_MACHINE, imported.c_str(), L"Name", KEY_WOW64_32KEY) == L"from file");
    CHECK_FALSE(KeyExists(HKEY_LOCAL_MACHINE, imported.c_str(), KEY_WOW64_64KEY));
    CleanTestKey::Clean();
    const std::string narrow(file.begin(), file.end());
    {
        // As the registry-file action runs it: the system's own programs are
        // then the native ones.
        const Wow64RedirectionOff native;
        CHECK(ImportRegFileA(narrow.c_str(), 1) == RC_SUCCESS);
    }
    CHECK(ReadRawString(HKEY_LOCAL_MACHINE, imported.c_str(), L"Name", KEY_WOW64_64KEY) == L"from file");
    CHECK_FALSE(KeyExists(HKEY_LOCAL_MACHINE, imported.c_str(), KEY_WOW64_32KEY));
    CHECK(ImportRegFile(L"", 0) == RC_INVALID_ARG);
}

TEST_CASE("the ANSI forms write and read through the same keys; a name that can't convert is refused") {
    CleanTestKey clean;
    const RegValueLocationA location{HKEY_CURRENT_USER, "Software\\TqSysopsTest\\narrow", "Text", 0};
    CHECK(WriteRegStringA(&location, "narrow text") == RC_SUCCESS);
    CHECK(ReadRawString(HKEY_CURRENT_USER, Under(L"narrow").c_str(), L"Text", 0) == L"narrow text");
    char buffer[32];
    uint32_t length = sizeof(buffer);
    CHECK(ReadRegStringA(&location, buffer, &length) == RC_SUCCESS);
    CHECK(std::string(buffer) == "narrow text");
    const RegValueLocationA number{HKEY_CURRENT_USER, "Software\\TqSysopsTest\\narrow", "Number", 0};
    CHECK(WriteRegDwordA(&number, 0x01020304) == RC_SUCCESS);
    uint32_t value = 0;
    CHECK(ReadRegDwordA(&number, &value) == RC_SUCCESS);
    CHECK(value == 0x01020304);
    CHECK(DeleteRegValueA(&number) == RC_SUCCESS);
    const RegValueLocationA nameless{HKEY_CURRENT_USER, "Software\\TqSysopsTest", nullptr, 0};
    CHECK(WriteRegDwordA(&nameless, 1) == RC_NO_MEMORY);
    CHECK(WriteRegValueA(HKEY_CURRENT_USER, "Software\\TqSysopsTest\\raw", "r", REG_DWORD, &value, 4, 0) ==
          RC_SUCCESS);
    DWORD type = 0, size = 4;
    CHECK(QueryRegValueA(HKEY_CURRENT_USER, "Software\\TqSysopsTest\\raw", "r", &type, &value, &size, 0) ==
          RC_SUCCESS);
    CHECK(type == REG_DWORD);
}
