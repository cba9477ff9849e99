#include <doctest.h>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/engine/package_reader.h"
#include "installer/engine/setup_engine.h"
#include "installer/model/version.h"
#include "platform/bytes.h"
#include "platform/file_stream.h"
#include "platform/os_version.h"

// This suite carries, as resource 170 of type 256, the fixture folder
// package-fixture packed by the build's packing tool.

namespace {

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Text(CSetupEngine& engine, const wchar_t* key) {
    CMultiEncodingString value;
    if (!engine.GetString(CMultiEncodingString(key), value)) return L"<none>";
    return value.GetWide();
}

}  // namespace

TEST_CASE("the packed resource loads: files extracted, script expanded, record filled") {
    CSetupEngine engine;
    REQUIRE(engine.LoadPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 0));
    const std::wstring folder = engine.m_info.m_strPackageDir.GetWide();
    CHECK(IsFile(folder + L"PackageFiles\\README"));
    CHECK(IsFile(folder + L"PackageFiles\\CertToReg\\root.cer"));

    CHECK(std::wstring(engine.m_info.m_strProductCode.GetWide()) == L"{TqSetupFixture}");
    CHECK(std::wstring(engine.m_info.m_strProductName.GetWide()) == L"\u5BC6\u94A5\u5DE5\u5177");
    CHECK(std::wstring(engine.m_info.m_strPublisher.GetWide()) == L"Bank & Co");
    const unsigned version[4] = {6, 4, 0, 6};
    CHECK(CompareVersions(engine.m_info.m_dwVersion, version) == 0);
    wchar_t programFiles[MAX_PATH] = {};
    REQUIRE(SUCCEEDED(
        SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_DEFAULT, programFiles)));
    CHECK(std::wstring(engine.m_info.m_strInstallDir.GetWide()) ==
          std::wstring(programFiles) + L"\\Bank\\\u5BC6\u94A5\u5DE5\u5177");

    LanguageCode language = kLangEnglish;
    REQUIRE(GetSystemLanguageCode(&language) == RC_SUCCESS);
    const wchar_t* expected = language == kLangSimplifiedChinese    ? L"\u5B89\u88C5"
                              : language == kLangTraditionalChinese ? L"\u5B89\u88DD"
                                                                    : L"Install";
    CHECK(Text(engine, L"IDS_BTN_INSTALL") == expected);

    engine.Cleanup();
    CHECK_FALSE(IsFile(folder + L"PackageFiles\\README"));
}

namespace {

// The package folders in the temporary folder.
std::vector<std::wstring> PackageFolders() {
    CSetupEngine engine;
    CMultiEncodingString temp;
    std::vector<std::wstring> found;
    if (!engine.GetTempDir(temp)) return found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((std::wstring(temp.GetWide()) + L"TqKeyPackage_*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        found.push_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

}  // namespace

TEST_CASE(
    "a load started ahead is the one LoadPackage takes with the same arguments, and another waits for it") {
    const std::vector<std::wstring> before = PackageFolders();
    {
        CSetupEngine engine;
        engine.StartLoadingPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 0);
        REQUIRE(engine.LoadPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 0));
        const std::wstring folder = engine.m_info.m_strPackageDir.GetWide();
        CHECK(IsFile(folder + L"PackageFiles\\README"));
        CHECK(std::wstring(engine.m_info.m_strProductCode.GetWide()) == L"{TqSetupFixture}");
        // Taken once: the next call loads again, in the same folder.
        CHECK(engine.LoadPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 1));
        CHECK(std::wstring(engine.m_info.m_strPackageDir.GetWide()) == folder);
        engine.Cleanup();
        CHECK_FALSE(IsFile(folder + L"PackageFiles\\README"));
    }
    {
        // Other arguments: the started load ends first, then the call does its own.
        CSetupEngine engine;
        engine.StartLoadingPackage(PACKAGE_RESOURCE_ID + 1, kSetupScriptPath, 0);
        CHECK(engine.LoadPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 0));
        CHECK(IsFile(std::wstring(engine.m_info.m_strPackageDir.GetWide()) + L"PackageFiles\\README"));
    }
    {
        // A failing load fails the call that takes it.
        CSetupEngine engine;
        engine.StartLoadingPackage(PACKAGE_RESOURCE_ID + 1, kSetupScriptPath, 0);
        CHECK_FALSE(engine.LoadPackage(PACKAGE_RESOURCE_ID + 1, kSetupScriptPath, 0));
    }
    {
        // Never taken: it ends with the engine, which removes its folder.
        CSetupEngine engine;
        engine.StartLoadingPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 0);
    }
    CHECK(PackageFolders() == before);
    // Nor does a folder come later from a load left running.
    Sleep(500);
    CHECK(PackageFolders() == before);
}

TEST_CASE("with the script-only flag only the script is extracted") {
    CSetupEngine engine;
    REQUIRE(engine.LoadPackageA(PACKAGE_RESOURCE_ID, "\\PackageFiles\\SetupScript.xml", 1));
    const std::wstring folder = engine.m_info.m_strPackageDir.GetWide();
    CHECK(IsFile(folder + L"PackageFiles\\SetupScript.xml"));
    CHECK_FALSE(IsFile(folder + L"PackageFiles\\README"));
    CHECK_FALSE(engine.LoadPackage(PACKAGE_RESOURCE_ID, L"", 0));
    CHECK_FALSE(engine.LoadPackage(PACKAGE_RESOURCE_ID + 1, kSetupScriptPath, 0));
}

TEST_CASE("the resource is copied out whole, into memory and into a file") {
    BYTE* bytes = nullptr;
    uint32_t size = 0;
    REQUIRE(LoadPayloadResource(PACKAGE_RESOURCE_ID, &bytes, &size));
    CHECK(size > 21u);
    CHECK(std::string(reinterpret_cast<const char*>(bytes) + size - 25, 21) == kPackageMarker);

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"saved_package.bin";
    REQUIRE(SaveResourceToFile(PACKAGE_RESOURCE_ID, copy.c_str()));
    uint8_t* saved = nullptr;
    uint32_t savedSize = 0;
    REQUIRE(ReadWholeFileW(copy.c_str(), &saved, &savedSize) == RC_SUCCESS);
    CHECK(savedSize == size);
    CHECK(std::memcmp(saved, bytes, size) == 0);
    FreeBytes(reinterpret_cast<void**>(&saved));
    FreeBytes(reinterpret_cast<void**>(&bytes));
    DeleteFileW(copy.c_str());

    CHECK_FALSE(LoadPayloadResource(PACKAGE_RESOURCE_ID + 1, &bytes, &size));
    CHECK_FALSE(LoadPayloadResource(PACKAGE_RESOURCE_ID, nullptr, &size));
    CHECK_FALSE(SaveResourceToFile(PACKAGE_RESOURCE_ID + 1, copy.c_str()));
}

TEST_CASE("the Authenticated Users descriptor grants that group everything") {
    SECURITY_DESCRIPTOR descriptor;
    REQUIRE(BuildAuthenticatedUsersDacl(&descriptor));
    LPWSTR text = nullptr;
    REQUIRE(ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1,
                                                                 DACL_SECURITY_INFORMATION, &text, nullptr));
    CHECK(std::wstring(text) == L"D:(A;;GA;;;AU)");
    LocalFree(text);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    REQUIRE(GetSecurityDescriptorDacl(&descriptor, &present, &acl, &defaulted));
    HeapFree(GetProcessHeap(), 0, acl);
    CHECK_FALSE(BuildAuthenticatedUsersDacl(nullptr));

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"dacl_folder";
    REQUIRE(CreateFolderWithDacl(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\f.txt";
    HANDLE handle = CreateFileWithDacl(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(handle != INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    CHECK(IsFile(file));
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}
