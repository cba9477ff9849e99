/*
 * Exercises a string that can be read as UTF-16, as bytes of the system code page and as bytes of
 * a code page it carries along. The cases build it from one form, change it, then read another
 * form back, so a conversion skipped after a change would show. They also check which code page is
 * left afterwards, because appending, replacing and converting treat it differently.
 */
#include <doctest.h>

#include <cstring>
#include <string>

#include "installer/model/multi_encoding_string.h"

namespace {

// "中文" in UTF-8, in code page 936 and as UTF-16.
constexpr char kChineseUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
constexpr char kChineseGbk[] = "\xD6\xD0\xCE\xC4";
constexpr wchar_t kChineseWide[] = L"\u4E2D\u6587";

}  // namespace

TEST_CASE("a new string is empty in every form, with code page UTF-8") {
    CMultiEncodingString text;
    CHECK(text.IsEmpty());
    CHECK(std::wstring(text.GetWide()).empty());
    CHECK(std::string(text.GetAnsi()).empty());
    CHECK(std::string(text.GetCodePageText()).empty());
    CHECK(text.GetCodePage() == 65001u);
}

TEST_CASE("a UTF-8 word read for code page 936 holds the same word in each form") {
    CMultiEncodingString text(kChineseUtf8, CP_UTF8, 936);
    CHECK(std::wstring(text.GetWide()) == kChineseWide);
    CHECK(std::string(text.GetCodePageText()) == kChineseGbk);
    CHECK(text.GetCodePage() == 936u);
    // The system code page's form: the word where that page has it, its
    // default character otherwise, never empty.
    CHECK(std::strlen(text.GetAnsi()) > 0);
}

TEST_CASE("appending wide text moves the string to UTF-8; an empty append changes nothing") {
    CMultiEncodingString text(kChineseGbk, 936, 936);
    // Both empty appends run while the page is still 936, so the check below would catch either of
    // them switching it to 65001 as a real wide append does.
    text.AppendW(nullptr);
    text.AppendW(L"");
    CHECK(text.GetCodePage() == 936u);
    text.AppendW(L"ab");
    CHECK(text.GetCodePage() == 65001u);
    CHECK(std::string(text.GetCodePageText()) == std::string(kChineseUtf8) + "ab");

    CMultiEncodingString other(L"x", 936);
    // The page comes from the appended string here: text is at 65001, other at 936, and the result
    // is at 936 with the Chinese word back in its four GBK bytes.
    text.Append(other);
    CHECK(text.GetCodePage() == 936u);
    CHECK(std::string(text.GetCodePageText()) == std::string(kChineseGbk) + "abx");
}

TEST_CASE("replacing works left to right and never searches its own insertions") {
    struct Case {
        const wchar_t* text;
        const wchar_t* from;
        const wchar_t* to;
        const wchar_t* expected;
    };
    // Four backslashes hold two pairs, and each pair becomes one, giving two; scanning the result
    // again would shrink them to one. Likewise "aaa" must end at six letters, where searching the
    // inserted "aa" would never finish. An empty search text changes nothing, but an empty
    // replacement deletes the match.
    const Case cases[] = {
        {L"\\\\\\\\", L"\\\\", L"\\", L"\\\\"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"$[src] to $[dest]", L"$[src]", L"C:\\a", L"C:\\a to $[dest]"},
        {L"abc", L"", L"x", L"abc"},
        {L"abc", L"b", L"", L"ac"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::wstring(c.text).size());
        CMultiEncodingString text(c.text, 936);
        text.ReplaceAllW(c.from, c.to);
        CHECK(std::wstring(text.GetWide()) == c.expected);
        CHECK(text.GetCodePage() == 936u);
    }
}

TEST_CASE("a string replaced by parts of itself is read before it changes") {
    CMultiEncodingString text(L"abab");
    // The pattern is the target itself, so it must be read before the target is rewritten. The
    // whole "abab" is one match and becomes a single "x".
    text.ReplaceAll(text, CMultiEncodingString(L"x"));
    CHECK(std::wstring(text.GetWide()) == L"x");
    text.AppendString(text);
    CHECK(std::wstring(text.GetWide()) == L"xx");
}

TEST_CASE("a code page Windows lacks is refused by a conversion and empties an append") {
    CMultiEncodingString text(L"abc", 936);
    CHECK_FALSE(text.ConvertToCodePage(12345));
    CHECK(std::wstring(text.GetWide()) == L"abc");
    CHECK(text.GetCodePage() == 936u);
    CHECK(text.ConvertToCodePage(CP_UTF8));
    CHECK(text.GetCodePage() == 65001u);

    text.AppendWideCp(L"d", 12345);
    CHECK(text.IsEmpty());
    CHECK(text.GetCodePage() == 65001u);
    // Even a page that exists is refused once the string is empty.
    CHECK_FALSE(text.ConvertToCodePage(936));
}

TEST_CASE("a number is held as its decimal text") {
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would give
    // the constructor a wider type.
    CHECK(std::wstring(CMultiEncodingString(-2147483647 - 1).GetWide()) == L"-2147483648");
    CHECK(std::string(CMultiEncodingString(42).GetCodePageText()) == "42");
}

TEST_CASE("the narrow replacement does nothing when either text is empty") {
    CMultiEncodingString text(L"a-b");
    // Unlike ReplaceAllW, which deletes the match when the replacement is empty, the narrow call
    // leaves the text alone.
    text.ReplaceAllA("-", "");
    CHECK(std::wstring(text.GetWide()) == L"a-b");
    text.ReplaceAllA("-", "+");
    CHECK(std::wstring(text.GetWide()) == L"a+b");
}
