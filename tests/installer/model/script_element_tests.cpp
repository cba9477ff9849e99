/*
 * Exercises the wrapper that reads names, attributes, localized texts and children from a parsed
 * XML element. The cases parse a small document, take its root element and wrap it with the
 * encoding its texts are in and a language number. The wrapper reads nodes that belong to the
 * document, so it has to go before the document is freed. Child walks share one cursor kept in the
 * parent's wrapper, so the order of those calls decides what each returns.
 */
#include <doctest.h>

#include <memory>
#include <string>

#include "installer/model/script_element.h"
#include "platform/xml/xml_api.h"

namespace {

// A parsed document and the wrapper of its root element.
struct ElementFixture {
    explicit ElementFixture(const char* xml, unsigned language = 1) {
        REQUIRE(LoadXmlBuffer(xml, 0, &document) == RC_SUCCESS);
        XmlNodeHandle root = nullptr;
        // The count goes in as 1 because root has room for a single handle.
        uint32_t count = 1;
        REQUIRE(GetXmlChildElements(document, &root, &count) == RC_SUCCESS);
        element = std::make_unique<CScriptElement>(root, kXmlEncodingUtf8, language, nullptr);
    }
    ~ElementFixture() {
        // Members are destroyed only after this body has run, so without the reset the wrapper
        // would outlive the document it reads from.
        element.reset();
        FreeXmlDocument(document);
    }
    XmlDocHandle document = nullptr;
    std::unique_ptr<CScriptElement> element;
};

// A missing language still returns success and leaves the text alone; the preset value makes that
// visible.
std::wstring Localized(const CScriptElement& element, const wchar_t* before = L"unchanged") {
    CMultiEncodingString text(before);
    REQUIRE(element.GetLocalizedText(text) == RC_SUCCESS);
    return text.GetWide();
}

constexpr char kLanguages[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<Desc><zh_cn>\xE4\xB8\xAD</zh_cn><en_us>first</en_us><en_us>second</en_us></Desc>";

}  // namespace

TEST_CASE("the localized text is the language child's, the last of several winning") {
    struct Case {
        unsigned language;
        const wchar_t* expected;
    };
    // Numbers 0, 3 and 12 select zh_cn, while 1 and 5 select en_us, whose second child replaces
    // the first. Number 2 finds no child of its language here.
    const Case cases[] = {
        {0, L"\u4E2D"}, {1, L"second"}, {3, L"\u4E2D"}, {2, L"unchanged"}, {5, L"second"}, {12, L"\u4E2D"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.language);
        ElementFixture fixture(kLanguages, c.language);
        CHECK(Localized(*fixture.element) == c.expected);
    }
}

TEST_CASE("an element's own text wins over its language children, and a language child may nest") {
    ElementFixture own("<?xml version=\"1.0\"?><Desc>plain<en_us>no</en_us></Desc>");
    CHECK(Localized(*own.element) == L"plain");
    // The outer en_us has no text of its own, so the lookup goes on among its children with the
    // same language.
    ElementFixture nested("<?xml version=\"1.0\"?><Desc><en_us><en_us>deep</en_us></en_us></Desc>");
    CHECK(Localized(*nested.element) == L"deep");
}

TEST_CASE("attributes read as flags, numbers and texts") {
    ElementFixture fixture(
        "<?xml version=\"1.0\"?><File a=\"TRUE\" b=\"yes\" c=\"1\" n=\"12ab\" m=\"x12\" e=\"\" "
        "t=\"\xE4\xB8\xAD\"/>");
    const CScriptElement& e = *fixture.element;
    // Only the word true counts as true here, in capitals too. The default stands in for a missing
    // attribute, not for an unknown value, so "yes" and "1" give FALSE although the default is
    // TRUE.
    CHECK(e.GetAttributeBool("a", FALSE) == TRUE);
    CHECK(e.GetAttributeBool("b", TRUE) == FALSE);
    CHECK(e.GetAttributeBool("c", TRUE) == FALSE);
    CHECK(e.GetAttributeBool("missing", TRUE) == TRUE);
    // Leading digits are enough, so "12ab" reads as 12. A text that starts with no digit falls
    // back to the default, as a missing attribute does.
    CHECK(e.GetAttributeInt("n", 7) == 12);
    CHECK(e.GetAttributeInt("m", 7) == 7);
    CHECK(e.GetAttributeInt("missing", 7) == 7);

    CMultiEncodingString text(L"old");
    // A missing attribute is reported and keeps the old text, whereas one that is present but
    // empty succeeds and clears it.
    CHECK(e.GetAttribute("missing", text) == RC_XML_NO_ATTRIBUTE);
    CHECK(std::wstring(text.GetWide()) == L"old");
    CHECK(e.GetAttribute("e", text) == RC_SUCCESS);
    CHECK(text.IsEmpty());
    CHECK(e.GetAttribute("t", text) == RC_SUCCESS);
    CHECK(std::wstring(text.GetWide()) == L"\u4E2D");
    CHECK(std::string(e.GetAttributeRaw("t", "")) == "\xE4\xB8\xAD");
}

TEST_CASE("a GBK element's texts are read from code page 936") {
    XmlDocHandle document = nullptr;
    REQUIRE(LoadXmlBuffer("<?xml version=\"1.0\" encoding=\"gbk\"?><A t=\"\xD6\xD0\xCE\xC4\"/>", 0,
                          &document) == RC_SUCCESS);
    XmlNodeHandle root = nullptr;
    uint32_t count = 1;
    REQUIRE(GetXmlChildElements(document, &root, &count) == RC_SUCCESS);
    {
        // The inner block ends the wrapper's life before the document is freed below.
        CScriptElement element(root, kXmlEncodingGbk, 1, nullptr);
        CMultiEncodingString text;
        REQUIRE(element.GetAttribute("t", text) == RC_SUCCESS);
        CHECK(std::wstring(text.GetWide()) == L"\u4E2D\u6587");
    }
    FreeXmlDocument(document);
}

TEST_CASE("children are found by exact name and walked with one cursor") {
    ElementFixture fixture("<?xml version=\"1.0\"?><L><zh_cn/><b/><!-- note --><c/></L>");
    CScriptElement& list = *fixture.element;
    // The XML comment between b and c is not counted, and the walks below skip it too.
    CHECK(list.GetChildCount() == 3u);
    CHECK(list.FindChild("zh_CN") == nullptr);
    REQUIRE(list.FindChild("zh_cn") != nullptr);
    CHECK(list.FindChild("zh_cn")->GetParent() == &list);

    std::string order;
    for (CScriptElement* child = list.FirstChild(); child; child = list.NextChild())
        order += child->GetName();
    CHECK(order == "zh_cnbc");
    // Once past the end the cursor stays there, and a further step gives null instead of starting
    // over. LastChild then places it on c for the walk back.
    CHECK(list.NextChild() == nullptr);
    REQUIRE(list.LastChild() != nullptr);
    CHECK(std::string(list.LastChild()->GetName()) == "c");
    CHECK(std::string(list.PrevChild()->GetName()) == "b");
    CHECK(std::string(list.PrevChild()->GetName()) == "zh_cn");
    CHECK(list.PrevChild() == nullptr);
}

TEST_CASE("a wrapper without element reads nothing and changes nothing") {
    CScriptElement empty(nullptr, kXmlEncodingUtf8, 1, nullptr);
    CMultiEncodingString text(L"kept");
    // Without an element the call reports success and not RC_XML_NO_ATTRIBUTE, so the result code
    // alone does not show that something was read.
    CHECK(empty.GetAttribute("a", text) == RC_SUCCESS);
    CHECK(empty.GetLocalizedText(text) == RC_SUCCESS);
    CHECK(std::wstring(text.GetWide()) == L"kept");
    CHECK(empty.GetName() == nullptr);
    CHECK(empty.GetAttributeInt("a", 3) == 3);
    CHECK(empty.FirstChild() == nullptr);
}
