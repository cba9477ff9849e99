/*
 * Checks the bounded text helpers: copying, appending and formatting, comparison, case changes,
 * scanning, tokenizing, wildcard matching and text output. Capacities count the terminating NUL.
 * The copy, append and format functions return 1 when everything fitted and 0 when the text was
 * cut or the call refused. Many helpers come in a byte form ending in A and a wide form ending in
 * W.
 */
#include <doctest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/bounded_text.h"

TEST_CASE("bounded copy, append and format cut, terminate and say so") {
    char buf[8];
    // A capacity of 4 leaves room for three characters and the NUL; six characters need 7, as the
    // next call shows.
    CHECK(SafeCopyTextA(buf, 4, "abcdef") == 0);
    CHECK(std::strcmp(buf, "abc") == 0);
    CHECK(SafeCopyTextA(buf, 7, "abcdef") == 1);
    CHECK(std::strcmp(buf, "abcdef") == 0);

    // With no room or no source the buffer isn't even emptied, so the old text remains.
    std::strcpy(buf, "keep");
    CHECK(SafeCopyTextA(buf, 0, "x") == 0);
    CHECK(SafeCopyTextA(buf, 8, nullptr) == 0);
    CHECK(std::strcmp(buf, "keep") == 0);

    char cat[5] = "abc";
    // Three characters and the NUL leave one free place of the five, so 'x' is added and 'y' is
    // lost.
    CHECK(SafeConcatA(cat, 5, "xy") == 0);
    CHECK(std::strcmp(cat, "abcx") == 0);
    CHECK(SafeConcatA(cat, 5, "") == 1);
    // No NUL lies within the given size, so there is no end to append at, and the array stays as
    // it is.
    char unterminated[3] = {'a', 'b', 'c'};
    CHECK(SafeConcatA(unterminated, 3, "d") == 0);
    CHECK(unterminated[2] == 'c');

    char f[6];
    CHECK(SafeFormatA(f, 6, "%d", 12345) == 1);
    CHECK(std::strcmp(f, "12345") == 0);
    CHECK(SafeFormatA(f, 6, "%d", 123456) == 0);
    CHECK(std::strcmp(f, "12345") == 0);
    // A capacity above 0x7FFFFFFF is refused, whatever the length of the output.
    CHECK(SafeFormatA(f, 0x80000000u, "%d", 1) == 0);
}

TEST_CASE("the wide format takes wide texts for %s, as the system's run-time library does") {
    wchar_t path[MAX_PATH];
    // Standard C reads %s in a wide format as a narrow text; here both arguments are wide. %08X
    // pads 0xABC to 00000ABC.
    CHECK(SafeFormatW(path, MAX_PATH, L"%s\\%s_%08X.exe", L"C:\\Temp", L"Uninstallation", 0xABCu) == 1);
    CHECK(std::wcscmp(path, L"C:\\Temp\\Uninstallation_00000ABC.exe") == 0);
    wchar_t small[4];
    CHECK(SafeCopyTextW(small, 4, L"abcd") == 0);
    CHECK(std::wcscmp(small, L"abc") == 0);
    CHECK(SafeConcatW(small, 4, L"z") == 0);
}

TEST_CASE("comparisons treat null as empty and fold ASCII only") {
    CHECK(CompareTextA(nullptr, "") == 0);
    // As signed characters, 0xE0 would be negative and sort before 'a'.
    CHECK(CompareTextA("a", "\xE0") < 0);  // unsigned bytes
    CHECK(CompareTextNoCaseA("ReadMe.TXT", "readme.txt") == 0);
    CHECK(CompareTextNoCaseW(L"UNINSTALL.EXE", L"uninstall.exe") == 0);
    CHECK(CompareTextNoCaseW(L"\u00C4", L"\u00E4") != 0);  // not an ASCII letter
    CHECK(CompareTextW(L"abc", L"abd") < 0);
    // The letters are folded to compare them, but the result is the difference of the bytes as
    // given: 67 - 100 = -33, not -1.
    CHECK(CompareBytesNoCase("ABC", 3, "abd", 3) == 'C' - 'd');
    CHECK(CompareBytesNoCase("abc", 3, "ABC", 3) == 0);
    CHECK(CompareBytesNoCase("ab", 2, "abc", 3) == -1);
    // A null pointer counts as empty even when a length of 3 comes with it.
    CHECK(CompareBytes(nullptr, 3, "", 0) == 0);
    CHECK(CompareBytes("", 0, "a", 1) == -1);
}

TEST_CASE("case changes, lengths and scanners") {
    wchar_t name[] = L"C:\\Program Files\\UNINSTALL.EXE";
    // The limit may exceed the text, since the change stops at the NUL; in the upper-case call
    // below, the limit 3 stops it first.
    LowerCaseTextW(name, 1000);
    CHECK(std::wcscmp(name, L"c:\\program files\\uninstall.exe") == 0);
    char up[] = "abcdef";
    UpperCaseTextA(up, 3);
    CHECK(std::strcmp(up, "ABCdef") == 0);
    CHECK(GetLineLengthA("ab\r\ncd") == 2);
    CHECK(GetBoundedLengthW(L"abcdef", 4) == 4);
    CHECK(GetTextLengthA(nullptr) == 0);
    // The byte form skips 0xA1 as a blank, while the wide form stops at U+00A1.
    CHECK(*SkipBlanksA("\xA1x") == 'x');
    CHECK(*SkipBlanksW(L"\u00A1x") == L'\u00A1');
    CHECK(FindFirstOfA("path/to\\x", "\\/") - "path/to\\x" == 4);
    CHECK(FindFirstOfW(L"", L"a") == nullptr);
}

TEST_CASE("the tokenizer keeps no state of its own") {
    char a[] = ",,a,b";
    char b[] = "x;y";
    char* ca = nullptr;
    char* cb = nullptr;
    // The first call passes the text and later ones null; the position lives in the caller's
    // pointer, so two texts can be read in turn. Leading delimiters give no empty token.
    CHECK(std::strcmp(NextToken(a, ",", &ca), "a") == 0);
    CHECK(std::strcmp(NextToken(b, ";", &cb), "x") == 0);
    CHECK(std::strcmp(NextToken(nullptr, ",", &ca), "b") == 0);
    CHECK(NextToken(nullptr, ",", &ca) == nullptr);
    CHECK(std::strcmp(NextToken(nullptr, ";", &cb), "y") == 0);
    char only[] = ",,,";
    char* c = nullptr;
    CHECK(NextToken(only, ",", &c) == nullptr);
}

TEST_CASE("wildcard matching") {
    struct Case {
        const char* pattern;
        const char* text;
        int fold;
        int expected;
    };
    // '^' negates a class, a reversed range such as [C-A] works like [A-C], and a class without
    // its closing bracket still matches. A backslash makes the next character literal, and one at
    // the end stands for itself. Within a class, an escaped 'A' doesn't match 'a' even with
    // folding on.
    const Case cases[] = {
        {"*.TXT", "readme.txt", 1, 1},
        {"*.TXT", "readme.txt", 0, 0},
        {"[a-c]?", "bz", 0, 1},
        {"[^a-c]?", "bz", 0, 0},
        {"a\\*", "a*", 0, 1},
        {"a\\*", "ab", 0, 0},
        {"**", "", 0, 1},
        {"", "", 0, 1},
        {"", "a", 0, 0},
        {"a*b", "ab", 0, 1},
        {"a*", "a", 0, 1},
        {"*a", "a", 0, 1},
        {"a*?", "a", 0, 0},
        {"*a", "", 0, 0},
        {"[C-A]x", "Bx", 0, 1},
        {"[C-A]x", "bx", 0, 0},
        {"[A-C]x", "bx", 1, 1},
        {"[\\A]", "a", 1, 0},
        {"?", "", 0, 0},
        {"a\\", "a\\", 0, 1},
        {"x[ab", "xa", 0, 1},
    };
    for (const Case& c : cases) {
        const std::string pattern = c.pattern, text = c.text;
        CAPTURE(pattern);
        CAPTURE(text);
        CHECK(WildcardMatch(c.pattern, c.text, c.fold) == c.expected);
    }
    // Just the first two characters of "abX" count here. A null pattern matches nothing, not even
    // the empty text that "" matches.
    CHECK(WildcardMatchN("abX", 2, "ab", 2, 0) == 1);
    CHECK(WildcardMatch(nullptr, "", 0) == 0);
}

TEST_CASE("string output and the module folder") {
    char out[4];
    uint32_t len = sizeof out;
    CHECK(CopyStringOut("abcd", out, &len) == RC_BUFFER_TOO_SMALL);
    CHECK(len == 5);
    len = sizeof out;
    // A null source is written as an empty text, so the length is 1 for the NUL.
    CHECK(CopyStringOut(nullptr, out, &len) == RC_SUCCESS);
    CHECK(len == 1);
    char folder[MAX_PATH];
    REQUIRE(GetModuleFolderA(folder) == RC_SUCCESS);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    CHECK(folder[std::strlen(folder) - 1] == '\\');
    CHECK(std::strncmp(self, folder, std::strlen(folder)) == 0);
    // No backslash remains after the folder, so the folder reaches up to the last separator of the
    // module's path.
    CHECK(std::strchr(self + std::strlen(folder), '\\') == nullptr);
}
