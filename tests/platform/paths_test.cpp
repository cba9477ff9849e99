#include <doctest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace {

DWORD Attributes(const std::wstring& path) {
    return GetFileAttributesW(path.c_str());
}

bool IsFolder(const std::wstring& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

TEST_CASE(
    "a path chain with forward slashes makes its folders and an empty file, and a second call changes "
    "nothing") {
    TempFolder dir;
    std::string path = dir.narrow() + "/a/b/c.txt";
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    REQUIRE(CreatePathChainA(path.c_str(), 0) == RC_SUCCESS);
    CHECK(IsFolder(dir / L"a"));
    CHECK(IsFolder(dir / L"a\\b"));
    CHECK(IsFile(dir / L"a\\b\\c.txt"));

    HANDLE f =
        CreateFileW((dir / L"a\\b\\c.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    REQUIRE(f != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, "kept", 4, &written, nullptr);
    CloseHandle(f);
    CHECK(CreatePathChainA(path.c_str(), 0) == RC_SUCCESS);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    REQUIRE(GetFileAttributesExW((dir / L"a\\b\\c.txt").c_str(), GetFileExInfoStandard, &data));
    CHECK(data.nFileSizeLow == 4);
}

TEST_CASE("a path chain can end in a folder") {
    TempFolder dir;
    REQUIRE(CreatePathChainA((dir.narrow() + "\\x\\y").c_str(), 1) == RC_SUCCESS);
    CHECK(IsFolder(dir / L"x\\y"));
    REQUIRE(CreatePathChainW((dir / L"w1\\w2").c_str(), 1) == RC_SUCCESS);
    CHECK(IsFolder(dir / L"w1\\w2"));
    // Only exactly 1 asks the wide form for a folder.
    REQUIRE(CreatePathChainW((dir / L"w1\\f").c_str(), 2) == RC_SUCCESS);
    CHECK(IsFile(dir / L"w1\\f"));
}

TEST_CASE("a narrow path chain longer than 260 characters is refused, not cut") {
    TempFolder dir;
    std::string path = dir.narrow() + "\\";
    while (path.size() <= 262)
        path += "d\\";
    path += "file.txt";
    CHECK(CreatePathChainA(path.c_str(), 0) == RC_INVALID_ARG);
    CHECK(Attributes(dir / L"d") == INVALID_FILE_ATTRIBUTES);
    CHECK(CreatePathChainA(nullptr, 0) == RC_INVALID_ARG);
}

TEST_CASE("the wide path chain leaves the caller's text as it was") {
    TempFolder dir;
    std::wstring path = dir / L"p\\q\\r.txt";
    std::wstring copy = path;
    REQUIRE(CreatePathChainW(path.data(), 0) == RC_SUCCESS);
    CHECK(path == copy);
    CHECK(std::wcslen(path.c_str()) == copy.size());
    CHECK(IsFile(dir / L"p\\q\\r.txt"));
}

TEST_CASE("the wide path chain fails at once on a leading backslash") {
    CHECK(CreatePathChainW(L"\\tq_never\\made", 1) != RC_SUCCESS);
    CHECK(Attributes(L"C:\\tq_never") == INVALID_FILE_ATTRIBUTES);
}

TEST_CASE("a failing folder ends the chain with the system's error") {
    TempFolder dir;
    const std::string blocker = dir.narrow(L"file");
    REQUIRE(CreateEmptyFileA(blocker.c_str()) == RC_SUCCESS);
    CHECK(CreatePathChainA((blocker + "\\sub\\x.txt").c_str(), 0) == ERROR_PATH_NOT_FOUND);
    CHECK(GetFileAttributesA((blocker + "\\sub").c_str()) == INVALID_FILE_ATTRIBUTES);
}

TEST_CASE("an empty file is made only where nothing is") {
    TempFolder dir;
    const std::string path = dir.narrow(L"e.txt");
    CHECK(CreateEmptyFileA(path.c_str()) == RC_SUCCESS);
    CHECK(CreateEmptyFileA(path.c_str()) == ERROR_FILE_EXISTS);
    CHECK(CreateEmptyFileW((dir / L"e.txt").c_str()) == ERROR_FILE_EXISTS);
    CHECK(CreateSingleFolderA(dir.narrow(L"f").c_str()) == RC_SUCCESS);
    CHECK(CreateSingleFolderA(dir.narrow(L"f").c_str()) == ERROR_ALREADY_EXISTS);
}

TEST_CASE("existence and kind of a path") {
    TempFolder dir;
    const std::string file = dir.narrow(L"f.txt");
    REQUIRE(CreateEmptyFileA(file.c_str()) == RC_SUCCESS);
    CHECK(FileExistsA(file.c_str()) == 1);
    CHECK(FileExistsW((dir / L"f.txt").c_str()) == 1);
    CHECK(FileExistsA(dir.narrow(L"none").c_str()) == 0);
    CHECK(FileExistsA(nullptr) == 0);
    CHECK(FileExistsW(nullptr) == 0);

    uint32_t out = 7;
    CHECK(QueryIsFolderA(dir.narrow().c_str(), &out) == RC_SUCCESS);
    CHECK(out == 1);
    CHECK(QueryIsFolderA(file.c_str(), &out) == RC_SUCCESS);
    CHECK(out == 0);
    out = 7;
    CHECK(QueryIsFolderA(dir.narrow(L"none").c_str(), &out) == RC_INVALID_ARG);
    CHECK(out == 0);
    CHECK(QueryIsFolderA("", &out) == RC_INVALID_ARG);
    CHECK(QueryIsFolderA(file.c_str(), nullptr) == RC_INVALID_ARG);

    CHECK(QueryIsFolderW(dir.path().c_str(), &out) == RC_SUCCESS);
    CHECK(out == 1);
    out = 7;
    CHECK(QueryIsFolderW((dir / L"none").c_str(), &out) != RC_SUCCESS);
    CHECK(out == 7);
}
