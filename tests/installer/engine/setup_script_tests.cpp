#include <doctest.h>

#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>

#include "installer/engine/setup_script.h"

namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A script made of the header, the given sections and a Config around them,
// loaded, given the folder keywords and expanded.
struct LoadedScript {
    explicit LoadedScript(const std::string& sections, const char* header = kHeader) {
        text = std::string(header) + "<Config name=\"test\">" + sections + "</Config>";
        loaded = script.LoadBuffer(text.data(), static_cast<unsigned>(text.size()));
        if (loaded == RC_SUCCESS) {
            REQUIRE(script.SetFolderVariables(L"C:\\pkg\\"));
            expanded = script.ExpandMacros();
        }
    }
    std::wstring Get(const char* key) {
        CMultiEncodingString value;
        if (script.GetString(key, value) != RC_SUCCESS) return L"<none>";
        return value.GetWide();
    }
    std::string text;
    CSetupScript script;
    ResultCode loaded = RC_GENERAL_FAILURE;
    ResultCode expanded = RC_GENERAL_FAILURE;
};

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    REQUIRE(SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, path)));
    return path;
}

}  // namespace

TEST_CASE("a UTF-8 mark is dropped and the script reads the same with or without it") {
    LoadedScript plain("<SetupInfo><ProductName>Key Tool</ProductName></SetupInfo>");
    LoadedScript marked("<SetupInfo><ProductName>Key Tool</ProductName></SetupInfo>",
                        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    REQUIRE(plain.expanded == RC_SUCCESS);
    REQUIRE(marked.expanded == RC_SUCCESS);
    CHECK(plain.Get("ProductName") == L"Key Tool");
    CHECK(marked.Get("ProductName") == L"Key Tool");
}

TEST_CASE("folder keywords and script values expand, in as many passes as they nest") {
    LoadedScript s(
        "<SetupInfo><ProductName>Key Tool</ProductName>"
        "<InstallDir>$(pf32)\\$(SharedDirName)</InstallDir><Native>$(pf64)</Native></SetupInfo>"
        "<CustomInfo><SharedDirName>$(Vendor) $(ProductName)</SharedDirName><Vendor>Bank</Vendor>"
        "<Where>$(srcroot)|$(win)|$(language)</Where></CustomInfo>");
    REQUIRE(s.expanded == RC_SUCCESS);
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILESX86);
    CHECK(s.Get("InstallDir") == programFiles + L"\\Bank Key Tool");
    CHECK(s.Get("Native") == L"C:\\Program Files");
    const std::wstring where = s.Get("Where");
    CHECK(where.starts_with(L"C:\\pkg\\|" + ShellFolder(CSIDL_WINDOWS) + L"|"));
    CHECK(s.Get("usercommon").ends_with(L"\\"));
}

TEST_CASE("a chain of 2000 variables behind 40000 others resolves one level a pass") {
    // Each pass meets a macro for every link of the chain not yet resolved,
    // and each link is defined after all the other variables: a search of
    // the variables from the first for every macro would take hours.
    std::string values;
    char element[64];
    for (int i = 0; i < 40000; ++i) {
        std::snprintf(element, sizeof element, "<w%d>%d</w%d>", i, i, i);
        values += element;
    }
    values += "<v0>x&amp;y</v0>";
    for (int i = 1; i < 2000; ++i) {
        std::snprintf(element, sizeof element, "<v%d>$(v%d)</v%d>", i, i - 1, i);
        values += element;
    }
    LoadedScript s("<SetupInfo><Top>[$(v1999)|$(w39999)]</Top></SetupInfo><CustomInfo>" + values +
                   "</CustomInfo>");
    REQUIRE(s.expanded == RC_SUCCESS);
    CHECK(s.Get("Top") == L"[x&y|39999]");
    CHECK(s.Get("v1000") == L"x&y");
}

TEST_CASE("values are inserted escaped and read back as written") {
    LoadedScript s(
        "<CustomInfo><Odd>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;</Odd>"
        "<Entity>x &amp;amp; y</Entity></CustomInfo>"
        "<SetupInfo><Copy attr=\"$(Odd)\">$(Odd)</Copy><CopyEntity>$(Entity)</CopyEntity></SetupInfo>");
    REQUIRE(s.expanded == RC_SUCCESS);
    CHECK(s.Get("Copy") == L"a & b <c> \"d\" 'e'");
    // A value already holding "&amp;" goes in unchanged and so reads back once unescaped.
    CHECK(s.Get("Entity") == L"x &amp; y");
    CHECK(s.Get("CopyEntity") == L"x & y");
}

TEST_CASE("the later of two definitions wins, and a script value replaces a folder keyword") {
    LoadedScript s(
        "<SetupInfo><Name>first</Name></SetupInfo><CustomInfo><Name>second</Name><win>C:\\Mine</win>"
        "</CustomInfo><SetupInfo><UsesWin>$(win)\\x</UsesWin></SetupInfo>");
    REQUIRE(s.expanded == RC_SUCCESS);
    CHECK(s.Get("Name") == L"second");
    CHECK(s.Get("win") == L"C:\\Mine");
    CHECK(s.Get("UsesWin") == L"C:\\Mine\\x");
}

TEST_CASE("texts come in the script's language, and a switch of language reads them again") {
    LoadedScript s(
        "<CustomString><IDS_A><zh_cn>\xE4\xB8\xAD</zh_cn><zh_tw>\xE7\xB9\x81</zh_tw><en_us>A</en_us></IDS_A>"
        "</CustomString><ActionDescString><File><en_us>Copy $[src]</en_us></File></ActionDescString>");
    REQUIRE(s.expanded == RC_SUCCESS);
    REQUIRE(s.script.SetLanguage(2) == RC_SUCCESS);
    CHECK(s.Get("IDS_A") == L"\u7E41");
    CHECK(std::string(s.script.GetLanguageName()) == "zh_tw");
    REQUIRE(s.script.SetLanguage(0) == RC_SUCCESS);
    CHECK(s.Get("IDS_A") == L"\u4E2D");
    REQUIRE(s.script.SetLanguage(1) == RC_SUCCESS);
    CHECK(s.Get("IDS_A") == L"A");
    CHECK(s.Get("File") == L"Copy $[src]");
}

TEST_CASE("a GBK script is read from code page 936, in each of its languages") {
    LoadedScript s(
        "<SetupInfo><ProductName>\xD6\xD0\xCE\xC4</ProductName><Dir>$(ProductName)</Dir></SetupInfo>"
        "<CustomString><IDS_BTN_INSTALL><zh_cn>\xB0\xB2\xD7\xB0</zh_cn><zh_tw>\xB0\xB2\xD1\x62</zh_tw>"
        "<en_us>Install</en_us></IDS_BTN_INSTALL></CustomString>",
        "<?xml version=\"1.0\" encoding=\"gbk\"?>");
    REQUIRE(s.expanded == RC_SUCCESS);
    CHECK(s.Get("Dir") == L"\u4E2D\u6587");
    CHECK(s.script.GetCodePage() == 936u);
    struct Case {
        unsigned language;
        const wchar_t* text;
    };
    const Case cases[] = {{0, L"\u5B89\u88C5"}, {2, L"\u5B89\u88DD"}, {1, L"Install"}};
    for (const Case& c : cases) {
        REQUIRE(s.script.SetLanguage(c.language) == RC_SUCCESS);
        CHECK(s.Get("IDS_BTN_INSTALL") == c.text);
    }
}

TEST_CASE("a bad macro fails the whole expansion") {
    struct Case {
        const char* what;
        std::string sections;
        ResultCode expected;
    };
    const std::string padding = "<CustomInfo><Pad>" + std::string(400, 'p') + "</Pad></CustomInfo>";
    const Case cases[] = {
        {"unknown name in a comment", "<!-- $(Nobody) --><SetupInfo/>", RC_BAD_DATA},
        {"no closing parenthesis", "<SetupInfo><A>$(B</A></SetupInfo>", RC_BAD_DATA},
        {"empty name", "<SetupInfo><A>$()</A></SetupInfo>", RC_BAD_DATA},
        {"name of 128 bytes", "<SetupInfo><A>$(" + std::string(128, 'n') + ")</A></SetupInfo>", RC_BAD_DATA},
        {"value naming itself", "<SetupInfo><A>$(A)</A></SetupInfo>" + padding, RC_BAD_DATA},
        {"two values naming each other", "<SetupInfo><A>$(B)</A><B>$(A)</B></SetupInfo>" + padding,
         RC_BAD_DATA},
        {"a cycle that shrinks the text",
         "<SetupInfo><A>$(B)</A><B>$(C)</B><C>$(A)</C></SetupInfo>" + padding, RC_BAD_DATA},
        {"a cycle that grows the text", "<SetupInfo><A>x$(A)x</A></SetupInfo>" + padding, RC_BAD_DATA},
        {"more than twice the script's size",
         "<CustomInfo><Big>" + std::string(300, 'b') +
             "</Big></CustomInfo><SetupInfo><U>$(Big)$(Big)$(Big)</U>" + "</SetupInfo>",
         RC_BUFFER_TOO_SMALL},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        LoadedScript s(c.sections);
        REQUIRE(s.loaded == RC_SUCCESS);
        CHECK(s.expanded == c.expected);
        CHECK(s.script.FindSection("SetupInfo", nullptr) == nullptr);
    }
}

TEST_CASE("a section is found by element name and list name; the caller owns it") {
    LoadedScript s(
        "<Action><DelFile Src=\"x\"/></Action><Action name=\"Uninstall\"><KillProcess/><DelDir/></Action>"
        "<Action name=\"Insall\"/>");
    REQUIRE(s.expanded == RC_SUCCESS);
    std::unique_ptr<CScriptElement> uninstall(s.script.FindSection("Action", "Uninstall"));
    REQUIRE(uninstall);
    CHECK(uninstall->GetChildCount() == 2u);
    std::unique_ptr<CScriptElement> install(s.script.FindSection("Action", "Insall"));
    REQUIRE(install);
    CHECK(install->GetChildCount() == 0u);
    CHECK(s.script.FindSection("Action", "Install") == nullptr);
    std::unique_ptr<CScriptElement> first(s.script.FindSection("Action", nullptr));
    REQUIRE(first);
    CHECK(first->GetChildCount() == 1u);
}

TEST_CASE("numbers and flags read from the string table") {
    LoadedScript s("<SetupInfo><N>42abc</N><T>true</T><U>TRUE</U><X>x</X></SetupInfo>");
    REQUIRE(s.expanded == RC_SUCCESS);
    CHECK(s.script.GetInt("N", 0) == 42);
    CHECK(s.script.GetInt("X", 5) == 5);
    CHECK(s.script.GetInt("Missing", 5) == 5);
    CHECK(s.script.GetBool("T", FALSE) == TRUE);
    CHECK(s.script.GetBool("U", TRUE) == FALSE);
    CHECK(s.script.GetBool("Missing", TRUE) == TRUE);
}

TEST_CASE("a script that is not one fails to load") {
    struct Case {
        const char* what;
        std::string text;
        ResultCode expected;
    };
    const Case cases[] = {
        {"no declaration", "<Config/>", RC_BAD_DATA},
        {"not well formed", std::string(kHeader) + "<Config><A></Config>", RC_XML_LOAD_FAILED},
        {"empty", "", RC_XML_LOAD_FAILED},
        {"no Config", std::string(kHeader) + "<Other/>", RC_BAD_DATA},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CSetupScript script;
        CHECK(script.LoadBuffer(c.text.data(), static_cast<unsigned>(c.text.size())) == c.expected);
    }
}

TEST_CASE("the parent folder keeps its backslash") {
    struct Case {
        const wchar_t* path;
        BOOL ok;
        const wchar_t* parent;
    };
    const Case cases[] = {
        {L"C:\\Users\\Public\\Desktop", TRUE, L"C:\\Users\\Public\\"},
        {L"C:\\Users\\Public\\Desktop\\", TRUE, L"C:\\Users\\Public\\"},
        {L"Desktop", FALSE, L"Desktop"},
        {L"", FALSE, L""},
    };
    for (const Case& c : cases) {
        CMultiEncodingString path(c.path);
        CHECK(CutToParentFolder(path) == c.ok);
        CHECK(std::wstring(path.GetWide()) == c.parent);
    }
}
