/*
 * Checks the scan that measures nesting and attribute counts in raw XML text before TinyXML is
 * allowed to parse it. The main yardstick is the parser itself: the tests parse a text, measure
 * the tree that results, and require the scan to accept exactly that depth and refuse one less.
 * Other tests go through the loading layer to pin its limits, 256 levels and 64 attributes per
 * element. The fuzz test combines both, comparing scan, parser and layer on the same altered
 * inputs.
 */
#include <doctest.h>

#include <tinyxml/tinyxml.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/xml/xml_api.h"
#include "platform/xml/xml_shape.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fuzz.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The zeros end the text and also lie behind its end, where a multi-byte step can land: a
// four-byte step from a last byte of F0 goes past the first zero.
std::vector<char> Padded(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.resize(bytes.size() + kXmlTextPadding, '\0');
    return bytes;
}

// Counts only elements, so "<r>x<b/></r>" under a document gives 2; the document, text and
// comments add nothing. It calls itself once per level, so give it only trees whose depth is
// bounded.
unsigned ElementDepth(const TiXmlNode* node) {
    unsigned deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        const unsigned depth = ElementDepth(child) + (child->ToElement() ? 1 : 0);
        if (depth > deepest) deepest = depth;
    }
    return deepest;
}

// The deepest element the parser itself made of a text, counted in the tree
// it leaves, which keeps what it read before an error too.
unsigned ParserDepth(const std::string& text) {
    const std::vector<char> bytes = Padded(text);
    TiXmlDocument doc;
    // With the encoding left unknown, the parser picks it from the byte order mark or the
    // declaration, and the scan has to come to the same choice.
    doc.Parse(bytes.data(), nullptr, TIXML_ENCODING_UNKNOWN);
    return ElementDepth(&doc);
}

bool Within(const std::string& text, unsigned limit, bool condense = true) {
    // The attribute limit is set out of reach, so a refusal here is not about the number of
    // attributes.
    return XmlShapeWithin(Padded(text).data(), {limit, UINT_MAX}, condense);
}

}  // namespace

TEST_CASE("an element nested 12000 deep never reaches the parser") {
    const std::string open = Repeat("<a>", 12000);
    // The second text is well formed, so its refusal can only come from the depth. TinyXML parses
    // nested elements by recursion, and depth without a limit would use up the stack.
    for (const std::string& text : {open, open + Repeat("</a>", 12000)}) {
        XmlDocHandle doc = reinterpret_cast<XmlDocHandle>(1);
        CHECK(LoadXmlBuffer(text.data(), static_cast<uint32_t>(text.size()), &doc) == RC_XML_LOAD_FAILED);
        CHECK(doc == nullptr);
    }
}

TEST_CASE("documents nest 256 elements deep, not one more") {
    struct Case {
        std::string text;
        bool loads;
    };
    // An empty element counts as a level as well: 255 open tags around <b/> make 256 and load,
    // while 256 around it make 257 and do not.
    const Case cases[] = {
        {Repeat("<a>", 256) + Repeat("</a>", 256), true},
        {Repeat("<a>", 255) + "<b/>" + Repeat("</a>", 255), true},
        {Repeat("<a>", 257) + Repeat("</a>", 257), false},
        {Repeat("<a>", 256) + "<b/>" + Repeat("</a>", 256), false},
        // Deep only in the second of two top-level trees.
        {"<r/>" + Repeat("<a>", 257) + Repeat("</a>", 257), false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text.size());
        XmlDocHandle doc = nullptr;
        const ResultCode rc = LoadXmlBuffer(c.text.data(), static_cast<uint32_t>(c.text.size()), &doc);
        CHECK((rc == RC_SUCCESS) == c.loads);
        if (doc) FreeXmlDocument(doc);
    }
}

// Numbered names, a0, a1 and so on, keep the attributes distinct; TinyXML treats a repeated name
// as an error, which would hide the limit being tested.
std::string Attributes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "='1'";
    return text;
}

TEST_CASE("an element holds at most 64 attributes, so 20000 never reach the parser") {
    struct Case {
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"<r><a" + Attributes(64) + "/></r>", true},
        {"<r><a" + Attributes(65) + "/></r>", false},
        {"<a" + Attributes(65) + ">x</a>", false},
        {"<a" + Attributes(20000) + "/>", false},
        // Attributes of a declaration are not an element's.
        {"<?xml version='1.0'" + Attributes(100) + "?><a/>", true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text.size());
        XmlDocHandle doc = nullptr;
        const ResultCode rc = LoadXmlBuffer(c.text.data(), static_cast<uint32_t>(c.text.size()), &doc);
        CHECK((rc == RC_SUCCESS) == c.loads);
        if (doc) FreeXmlDocument(doc);
    }
}

TEST_CASE("the depth counted is the parser's own, whatever hides an end tag from it") {
    // Each level holds a piece that a count of "<" and "</" would misread.
    const char* const bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string prologue;
        std::string piece;
    };
    // Take "<a>\xF0</a>" three times. After a UTF-8 mark, F0 takes the next three bytes with it,
    // "</a", so no element closes and the depth is 3. Without a mark F0 stands alone, each end tag
    // counts, and the three elements are siblings at depth 1.
    const Case cases[] = {
        {"end tags in attribute values", "", "<a x=\"</a>\" y='</a>'>"},
        {"an end tag in a comment", "", "<a><!-- </a> -->"},
        {"an end tag in CDATA", "", "<a><![CDATA[</a>]]>"},
        {"an end tag in an unknown node", "", "<a><!x </a>"},
        {"a processing instruction ends at its first '>'", "", "<a><?pi </a>?>"},
        {"a hexadecimal reference that skips to its ';'", "", "<a>&#x</a>x1;"},
        {"a decimal reference that skips to its ';'", "", "<a>&#</a>#1;"},
        {"a four-byte step over '<' in UTF-8", bom, "<a>\xF0</a>"},
        {"the same bytes read one by one without a mark", "", "<a>\xF0</a>"},
        {"a declared legacy encoding", "<?xml version=\"1.0\" encoding=\"gbk\"?>", "<a>\xF0</a>"},
        {"a declared UTF-8 encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<a>\xF0</a>"},
        {"an empty element", "", "<a><b/>"},
        {"an end tag of a longer name", "", "<a><ab>x</ab>"},
        {"a bare attribute value", "", "<a x=1>"},
        {"an unclosed comment", "", "<a><!-- "},
        {"an end tag with blanks", "", "<a><b></b  >"},
    };
    for (const Case& c : cases) {
        for (int levels : {1, 3, 8}) {
            for (bool close : {false, true}) {
                CAPTURE(c.what);
                CAPTURE(levels);
                CAPTURE(close);
                const std::string text =
                    std::string(c.prologue) + Repeat(c.piece, levels) + (close ? Repeat("</a>", levels) : "");
                const unsigned depth = ParserDepth(text);
                // The depth is unsigned, so at 0 the "depth - 1" below would wrap to the largest
                // limit and accept everything.
                REQUIRE(depth > 0);
                CHECK(Within(text, depth));
                CHECK_FALSE(Within(text, depth - 1));
            }
        }
    }
}

TEST_CASE("without condensing, text keeps the blanks before it and is read from there") {
    const std::string text = "<a> &#x</a>x1; <a>\t<b/></a></a>";
    const bool was = TiXmlBase::IsWhiteSpaceCondensed();
    TiXmlBase::SetCondenseWhiteSpace(false);
    const unsigned depth = ParserDepth(text);
    // Put back before the first check, so a failing REQUIRE cannot leave the parser's shared
    // switch changed for other tests.
    TiXmlBase::SetCondenseWhiteSpace(was);
    REQUIRE(depth > 1);
    CHECK(Within(text, depth, false));
    CHECK_FALSE(Within(text, depth - 1, false));
}

TEST_CASE("a declared encoding holding a reference is not followed, and so refused") {
    // The reference &#85; stands for "U", so once decoded the name would read UTF-8. The limit of
    // 100 is far above the single level here, so the encoding alone causes the refusal.
    CHECK_FALSE(Within("<?xml version=\"1.0\" encoding=\"&#85;TF-8\"?><a/>", 100));
    CHECK(Within("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 100));
}

namespace {

fuzz::Seed TextSeed(const char* name, const std::string& text) {
    return {name, fuzz::Bytes(text.begin(), text.end())};
}

fuzz::Seed ScriptSeed(const char* name) {
    const std::string text = ReadProgramFileBytes(std::string("fuzz-seeds\\") + name);
    // Stops with the seed's name when the file gives no bytes, so the run cannot go on with an
    // empty seed.
    REQUIRE_MESSAGE(!text.empty(), name);
    return TextSeed(name, text);
}

}  // namespace

TEST_CASE("fuzzed XML: the scan counts what the parser reaches, and the layer loads what it parses") {
    const std::vector<fuzz::Seed> seeds = {
        ScriptSeed("sample-script.xml"),
        ScriptSeed("all-actions-script.xml"),
        ScriptSeed("fixture-script.xml"),
        TextSeed("decoys",
                 "\xEF\xBB\xBF<r a=\"</r>\"><!-- </r> --><![CDATA[</r>]]><!x </r><?pi </r>?>"
                 "&#x</r>x1;&#</r>#2;\xF0</r><b/><c>t</c ></r>"),
        TextSeed("legacy", "<?xml version=\"1.0\" encoding=\"gbk\"?><a x=1>\xF0</a><a>\xE3</a>"),
        TextSeed("deep", Repeat("<a>", 40) + Repeat("</a>", 40)),
    };
    const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
    // Disagreements are counted inside the run and checked once after it.
    uint64_t index = 0, parsed = 0, undercounted = 0, overcounted = 0, disagreed = 0;
    const uint32_t perSeed = fuzz::InputsPerSeed(300);
    fuzz::Limits limits;
    limits.bytesPerInput = 64ll << 20;
    const fuzz::Figures figures = fuzz::Run(
        "XML", seeds, perSeed, 20261229,
        [&](const uint8_t* data, uint32_t size) {
            // Half the inputs with the white-space switch off.
            const bool condense = index++ % 2 == 0;
            TiXmlBase::SetCondenseWhiteSpace(condense);
            // A size of 0 would ask for a terminated text, which these bytes are not.
            if (size == 0) return;
            XmlDocHandle doc = nullptr;
            const bool loaded = LoadXmlBuffer(reinterpret_cast<const char*>(data), size, &doc) == RC_SUCCESS;
            if (doc) FreeXmlDocument(doc);

            // The input has no terminator, so the scan and the parser get a padded copy.
            std::vector<char> text(data, data + size);
            text.resize(text.size() + kXmlTextPadding, '\0');
            // These are the layer's own limits as pinned by the tests above; if those change, this
            // pair must change too, or the comparison with the layer fails.
            const bool within = XmlShapeWithin(text.data(), {256, 64}, condense);
            // What the scan refuses, the layer must refuse as well. The parser is not run on it,
            // so its recursion and that of ElementDepth stay within 256 levels.
            if (!within) {
                disagreed += loaded ? 1 : 0;
                return;
            }
            TiXmlDocument document;
            document.Parse(text.data(), nullptr, TIXML_ENCODING_UNKNOWN);
            ++parsed;
            const unsigned depth = ElementDepth(&document);
            // Accepting one level less than the parser built means the scan missed a level;
            // refusing the true depth, on the next line, means it saw one too many.
            if (depth > 0 && XmlShapeWithin(text.data(), {depth - 1, 64}, condense)) ++undercounted;
            if (!XmlShapeWithin(text.data(), {depth, 64}, condense)) ++overcounted;
            disagreed += loaded == !document.Error() ? 0 : 1;
        },
        limits);
    TiXmlBase::SetCondenseWhiteSpace(condensed);
    // Each seed accounts for one input more than perSeed: with 300, six seeds make 6 * 301 = 1806.
    CHECK(figures.inputs == seeds.size() * (perSeed + 1ull));
    // Guards against an empty success: if the scan refused nearly everything, the zero counts
    // below would prove little.
    CHECK(parsed >= seeds.size());
    CHECK(undercounted == 0);
    CHECK(overcounted == 0);
    CHECK(disagreed == 0);
}
