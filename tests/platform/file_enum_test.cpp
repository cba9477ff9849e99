#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/file_enum.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace {

template <typename Record, typename Char>
std::set<std::basic_string<Char>> Walk(Record* record, const Char* (*first)(Record*),
                                       const Char* (*next)(Record*)) {
    std::set<std::basic_string<Char>> found;
    for (const Char* p = first(record); p; p = next(record))
        found.insert(p);
    return found;
}

}  // namespace

TEST_CASE("an enumeration returns files and folders by full path and never the dot entries") {
    TempFolder dir;
    REQUIRE(CreateEmptyFileW((dir / L"a.txt").c_str()) == RC_SUCCESS);
    REQUIRE(CreateEmptyFileW((dir / L"b.dat").c_str()) == RC_SUCCESS);
    REQUIRE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));

    // The folder is given with forward slashes and no final separator.
    std::wstring folder = dir.path();
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    FileEnumRecordW* record = nullptr;
    REQUIRE(OpenFileEnumW(folder.c_str(), nullptr, &record) == RC_SUCCESS);
    CHECK(std::wstring(record->pattern) == dir.path() + L"\\*");
    const auto found = Walk(record, FirstFileInEnumW, NextFileInEnumW);
    CHECK(found == std::set<std::wstring>{dir / L"a.txt", dir / L"b.dat", dir / L"sub"});
    CHECK(NextFileInEnumW(record) == nullptr);
    CHECK(CloseFileEnumW(&record) == RC_SUCCESS);
    CHECK(record == nullptr);

    FileEnumRecordA* narrow = nullptr;
    REQUIRE(OpenFileEnumA(dir.narrow().c_str(), "*.txt", &narrow) == RC_SUCCESS);
    CHECK(Walk(narrow, FirstFileInEnumA, NextFileInEnumA) == std::set<std::string>{dir.narrow(L"a.txt")});
    CHECK(CloseFileEnumA(&narrow) == RC_SUCCESS);
}

TEST_CASE("an empty folder and a mask that matches nothing give no entry") {
    TempFolder dir;
    FileEnumRecordA* record = nullptr;
    REQUIRE(OpenFileEnumA(dir.narrow().c_str(), "", &record) == RC_SUCCESS);
    CHECK(FirstFileInEnumA(record) == nullptr);
    CHECK(NextFileInEnumA(record) == nullptr);
    CloseFileEnumA(&record);
    REQUIRE(OpenFileEnumA(dir.narrow().c_str(), "*.none", &record) == RC_SUCCESS);
    CHECK(FirstFileInEnumA(record) == nullptr);
    CloseFileEnumA(&record);
    CHECK(NextFileInEnumA(nullptr) == nullptr);
}

TEST_CASE("enumeration arguments are checked") {
    FileEnumRecordA* record = nullptr;
    CHECK(OpenFileEnumA(nullptr, "*", &record) == RC_INVALID_ARG);
    CHECK(OpenFileEnumA("", "*", &record) == RC_INVALID_ARG);
    CHECK(OpenFileEnumA("C:\\", "*", nullptr) == RC_INVALID_ARG);
    // A folder that fits but leaves no room for the mask.
    const std::string folder(515, 'f');
    CHECK(OpenFileEnumA(folder.c_str(), "abcdefgh", &record) == RC_INVALID_ARG);
    CHECK(record == nullptr);
}

TEST_CASE("a search folder gets one final backslash and must fit with its NUL") {
    const struct {
        size_t length;
        char last;
        ResultCode rc;
    } cases[] = {
        {518, 'f', RC_SUCCESS}, {519, 'f', RC_BUFFER_TOO_SMALL},  {519, '\\', RC_SUCCESS},
        {519, '/', RC_SUCCESS}, {520, '\\', RC_BUFFER_TOO_SMALL},
    };
    for (const auto& c : cases) {
        CAPTURE(c.length);
        CAPTURE(c.last);
        std::string src(c.length - 1, 'f');
        src += c.last;
        char dst[520];
        std::fill(std::begin(dst), std::end(dst), 'x');
        REQUIRE(NormalizeSearchFolderA(src.c_str(), dst, sizeof dst) == c.rc);
        if (c.rc == RC_SUCCESS) {
            const std::string result(dst);
            CHECK(result.back() == '\\');
            CHECK(result.size() == (c.last == 'f' ? c.length + 1 : c.length));
        }
    }
    wchar_t wide[16];
    REQUIRE(NormalizeSearchFolderW(L"C:/a/b", wide, 16) == RC_SUCCESS);
    CHECK(std::wstring(wide) == L"C:\\a\\b\\");
}
