#include <doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "installer/actions/registry_actions.h"
#include "tests/installer/actions/action_fixture.h"
#include "tests/support/system_fixtures.h"

using fixtures::CleanTestKey;
using fixtures::KeyExists;
using fixtures::kTestKey;
using fixtures::ReadRaw;

namespace {

ResultCode Run(CSetupAction* (*creator)(CScriptElement*), const std::string& element) {
    const ActionScript script(element);
    const ActionPtr action = MakeAction(creator, script);
    return Execute(*action);
}

std::string AddElement(const std::string& attributes) {
    return "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\TqSysopsTest\\add\" ValueName=\"V\" " +
           attributes + "/>";
}

}  // namespace

TEST_CASE("AddRegister writes each value type as stated, and a bad one writes nothing") {
    struct Case {
        const char* attributes;
        ResultCode result;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"ValueType=\"REG_BINARY\" ValueData=\"0A0b\"", RC_SUCCESS, REG_BINARY, {0x0A, 0x0B}},
        {"ValueType=\"REG_BINARY\" ValueData=\"\"", RC_SUCCESS, REG_BINARY, {}},
        {"ValueType=\"REG_BINARY\" ValueData=\"ABC\"", RC_INVALID_ARG, 0, {}},
        {"ValueType=\"REG_BINARY\" ValueData=\"GG\"", RC_INVALID_ARG, 0, {}},
        {"ValueType=\"REG_DWORD\" ValueData=\"1\"", RC_SUCCESS, REG_DWORD, {1, 0, 0, 0}},
        {"ValueType=\"REG_DWORD\" ValueData=\"-1\"", RC_SUCCESS, REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ValueType=\"REG_DWORD\" ValueData=\"0x10\"", RC_SUCCESS, REG_DWORD, {0, 0, 0, 0}},
        {"ValueType=\"REG_DWORD\" ValueData=\" 258abc\"", RC_SUCCESS, REG_DWORD, {2, 1, 0, 0}},
        {"ValueType=\"REG_SZ\" ValueData=\"ab\"", RC_SUCCESS, REG_SZ, {'a', 0, 'b', 0, 0, 0}},
        {"ValueType=\"REG_QWORD\" ValueData=\"1\"", RC_INVALID_ARG, 0, {}},
        {"ValueData=\"1\"", RC_INVALID_ARG, 0, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.attributes);
        CleanTestKey clean;
        CHECK(Run(CreateAddRegisterAction, AddElement(c.attributes)) == c.result);
        const fixtures::RawValue value = ReadRaw(HKEY_CURRENT_USER, L"Software\\TqSysopsTest\\add", L"V", 0);
        CHECK(value.type == c.type);
        CHECK(value.bytes == c.bytes);
        if (c.result != RC_SUCCESS) CHECK_FALSE(KeyExists(HKEY_CURRENT_USER, kTestKey, 0));
    }
}

TEST_CASE(
    "a root name outside the table, in any other letter case too, fails at Execute and writes nothing") {
    CleanTestKey clean;
    const std::string element =
        "<AddRegister Root=\"hkey_current_user\" SubKey=\"Software\\TqSysopsTest\" ValueType=\"REG_SZ\" "
        "ValueData=\"x\"/>";
    const ActionScript script(element, "<AddRegister><en_us>$[path]</en_us></AddRegister>");
    const ActionPtr action = MakeAction(CreateAddRegisterAction, script);
    CHECK(Describe(*action, script).result == RC_SUCCESS);
    CHECK(Execute(*action) == RC_INVALID_ARG);
    CHECK_FALSE(KeyExists(HKEY_CURRENT_USER, kTestKey, 0));
    CHECK(RegistryRootOf(L"HKEY_CLASSES_ROOT") == HKEY_CLASSES_ROOT);
    CHECK(RegistryRootOf(L"HKEY_CURRENT_CONFIG") == HKEY_CURRENT_CONFIG);
    CHECK(RegistryRootOf(nullptr) == nullptr);
}

TEST_CASE("Key64 chooses the view: without it a machine value lands in the 32-bit view") {
    CleanTestKey clean;
    for (const char* key64 : {"", "Key64=\"true\""}) {
        CHECK(Run(CreateAddRegisterAction,
                  std::string("<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"Software\\TqSysopsTest\" "
                              "ValueName=\"View\" ValueType=\"REG_SZ\" ValueData=\"") +
                      (*key64 ? "64" : "32") + "\" " + key64 + "/>") == RC_SUCCESS);
    }
    CHECK(fixtures::ReadRawString(HKEY_LOCAL_MACHINE, kTestKey, L"View", KEY_WOW64_32KEY) == L"32");
    CHECK(fixtures::ReadRawString(HKEY_LOCAL_MACHINE, kTestKey, L"View", KEY_WOW64_64KEY) == L"64");
}

TEST_CASE("DelRegister deletes a value or a key tree in its view; what isn't there gives 2") {
    CleanTestKey clean;
    for (const char* view : {"", "Key64=\"true\""}) {
        for (const char* leaf : {"tree\\a", "tree\\b"}) {
            REQUIRE(Run(CreateAddRegisterAction, std::string("<AddRegister Root=\"HKEY_LOCAL_MACHINE\" "
                                                             "SubKey=\"Software\\TqSysopsTest\\") +
                                                     leaf +
                                                     "\" ValueName=\"V\" ValueType=\"REG_SZ\" "
                                                     "ValueData=\"x\" " +
                                                     view + "/>") == RC_SUCCESS);
        }
    }
    const std::string tree =
        "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"Software\\TqSysopsTest\\tree\"";
    CHECK(Run(CreateDelRegisterAction, tree + " ValueName=\"V\"/>") == ERROR_FILE_NOT_FOUND);
    CHECK(Run(CreateDelRegisterAction, tree + "/>") == RC_SUCCESS);
    CHECK_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\TqSysopsTest\\tree", KEY_WOW64_32KEY));
    CHECK(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\TqSysopsTest\\tree\\a", KEY_WOW64_64KEY));
    CHECK(Run(CreateDelRegisterAction, tree + "/>") == ERROR_FILE_NOT_FOUND);
    const std::string leaf =
        "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"Software\\TqSysopsTest\\tree\\a\" Key64=\"true\"";
    CHECK(Run(CreateDelRegisterAction, leaf + " ValueName=\"V\"/>") == RC_SUCCESS);
    CHECK(ReadRaw(HKEY_LOCAL_MACHINE, L"Software\\TqSysopsTest\\tree\\a", L"V", KEY_WOW64_64KEY).type == 0);
    CHECK(Run(CreateDelRegisterAction, leaf + " ValueName=\"V\"/>") == ERROR_FILE_NOT_FOUND);
}

TEST_CASE("DelRegister never empties a root key") {
    CHECK(Run(CreateDelRegisterAction, "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"\\\\\"/>") ==
          RC_INVALID_ARG);
    CHECK(KeyExists(HKEY_CURRENT_USER, L"Software", 0));
}

TEST_CASE("RunRegFile imports with the editor of the chosen view") {
    CleanTestKey clean;
    fixtures::ScratchFolder folder(L"run reg file");
    const std::wstring file = folder / L"values.reg";
    fixtures::WriteFileBytes(
        file, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\TqSysopsTest]\r\n\"Imported\"=\"yes\"\r\n\r\n");
    CHECK(Run(CreateRunRegFileAction, "<RunRegFile Src=\"" + Narrow(file) + "\"/>") == RC_SUCCESS);
    CHECK(fixtures::ReadRawString(HKEY_LOCAL_MACHINE, kTestKey, L"Imported", KEY_WOW64_32KEY) == L"yes");
    CHECK_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_64KEY));
    CleanTestKey::Clean();
    CHECK(Run(CreateRunRegFileAction, "<RunRegFile Src=\"" + Narrow(file) + "\" Key64=\"true\"/>") ==
          RC_SUCCESS);
    CHECK(fixtures::ReadRawString(HKEY_LOCAL_MACHINE, kTestKey, L"Imported", KEY_WOW64_64KEY) == L"yes");
    CHECK_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_32KEY));
}
