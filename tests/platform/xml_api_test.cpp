/*
 * Drives the handle-based XML interface from the outside: parsing from memory and files, reading
 * and building trees, printing them, and the result code for each kind of bad argument. The small
 * helpers stop a test at the first unexpected result, so the cases can chain lookups without
 * checking every handle. Node handles belong to their document and are not freed by themselves;
 * the document is freed once, when its holder goes out of scope. The white-space switch is shared
 * by all parses, so the test that changes it puts it back.
 */
#include <doctest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/xml/xml_api.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

// A parsed document freed at the end of the test.
struct Doc {
    // Stays null when a load fails, and the destructor then has nothing to free.
    XmlDocHandle h = nullptr;
    ~Doc() {
        if (h) FreeXmlDocument(h);
    }
};

// The result is only a borrowed copy of the handle that doc owns. Pass a fresh holder: a second
// parse into the same one would overwrite the first handle without freeing it.
XmlDocHandle Parse(Doc& doc, const std::string& text) {
    REQUIRE(LoadXmlBuffer(text.data(), static_cast<uint32_t>(text.size()), &doc.h) == RC_SUCCESS);
    return doc.h;
}

// Success alone does not mean the child exists, since a search that finds nothing also succeeds;
// hence the second check. A document handle works as the parent too, which is how the tests reach
// the root element.
XmlNodeHandle Child(XmlNodeHandle node, const char* name) {
    XmlNodeHandle child = nullptr;
    REQUIRE(FindXmlChild(node, name, &child) == RC_SUCCESS);
    REQUIRE(child != nullptr);
    return child;
}

std::string Text(XmlNodeHandle element) {
    const char* text = nullptr;
    REQUIRE(GetXmlElementText(element, &text) == RC_SUCCESS);
    return text ? text : "(null)";
}

// Asks for the length first, which counts the closing NUL, then prints into a buffer of just that
// size. The filler 'x' shows that the NUL at the end was written by the call; it is removed before
// the text is returned.
std::string Printed(XmlDocHandle doc) {
    uint32_t len = 0;
    REQUIRE(SaveXmlBuffer(doc, nullptr, &len) == RC_SUCCESS);
    std::string out(len, 'x');
    REQUIRE(SaveXmlBuffer(doc, out.data(), &len) == RC_SUCCESS);
    REQUIRE(out.back() == '\0');
    out.pop_back();
    return out;
}

// The items a list function gives, after checking its count protocol: a null
// array asks for the number, an array one too short is refused with the
// count left as given.
template <typename Item>
std::vector<Item> Listed(ResultCode (*list)(XmlNodeHandle, Item*, uint32_t*), XmlNodeHandle node) {
    uint32_t count = 0;
    REQUIRE(list(node, nullptr, &count) == RC_SUCCESS);
    // One spare element keeps data() from being null when there are no items, since a null array
    // would turn the later calls into questions for the count.
    std::vector<Item> items(count + 1);
    // With three items, an array said to hold two must be refused and the 2 left alone; the call
    // below offers room for four and must bring that down to 3. With none there is no shorter
    // array to try.
    if (count > 0) {
        uint32_t shortCount = count - 1;
        CHECK(list(node, items.data(), &shortCount) == RC_BUFFER_TOO_SMALL);
        CHECK(shortCount == count - 1);
    }
    uint32_t capacity = count + 1;
    REQUIRE(list(node, items.data(), &capacity) == RC_SUCCESS);
    CHECK(capacity == count);
    items.resize(count);
    CHECK(list(node, items.data(), nullptr) == RC_INVALID_ARG);
    return items;
}

}  // namespace

TEST_CASE("a buffer without a terminator is parsed for exactly its size") {
    const char bytes[] = "<a>1</a><b>";
    Doc doc;
    // Eight bytes are exactly "<a>1</a>", so the unclosed "<b>" behind them must not be seen. The
    // load of all eleven below does see it and fails.
    REQUIRE(LoadXmlBuffer(bytes, 8, &doc.h) == RC_SUCCESS);
    CHECK(Text(Child(doc.h, "a")) == "1");
    // A value that is neither null nor a real handle shows that a failed load clears the output
    // itself.
    XmlDocHandle whole = reinterpret_cast<XmlDocHandle>(1);
    CHECK(LoadXmlBuffer(bytes, 11, &whole) == RC_XML_LOAD_FAILED);
    CHECK(whole == nullptr);
    // Size 0: the text runs to its NUL.
    Doc terminated;
    REQUIRE(LoadXmlBuffer("<r>x</r>", 0, &terminated.h) == RC_SUCCESS);
    CHECK(Text(Child(terminated.h, "r")) == "x");
}

TEST_CASE("a text ending in a UTF-8 lead byte is parsed within its own bytes") {
    // After the mark, "<a>" and a lead byte: unclosed. The bytes behind the
    // terminator would close the element if the parser stepped over it.
    const std::string bytes("\xEF\xBB\xBF<a>\xE3\0a</a>", 13);
    XmlDocHandle doc = nullptr;
    CHECK(LoadXmlBuffer(bytes.data(), 8, &doc) == RC_XML_LOAD_FAILED);
    CHECK(LoadXmlBuffer(bytes.data(), 0, &doc) == RC_XML_LOAD_FAILED);
    CHECK(doc == nullptr);

    // A file is read up to its first zero, as the parser's own file load does.
    TempFolder dir;
    const std::string path = dir.narrow(L"lead.xml");
    REQUIRE(WriteFileBytes(path, bytes));
    CHECK(LoadXmlFile(path.c_str(), &doc) == RC_XML_LOAD_FAILED);
    CHECK(doc == nullptr);
}

TEST_CASE("a terminated text that ends at an inaccessible page is read no further") {
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    const DWORD page = info.dwPageSize;
    auto* block =
        static_cast<char*>(VirtualAlloc(nullptr, page * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    REQUIRE(block);
    DWORD old = 0;
    // With the second page closed to all access, reading even one byte beyond the text faults at
    // once instead of passing unnoticed.
    REQUIRE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
    // E3 announces three bytes but only one follows before the NUL. A parser that took the full
    // step would swallow the NUL and carry on at the first byte of the closed page.
    const unsigned char text[] = {0xEF, 0xBB, 0xBF, '<', 'a', '>', 0xE3, 0x80, 0x00};
    // Puts the closing NUL on the very last byte of the readable page.
    char* at = block + page - sizeof text;
    std::memcpy(at, text, sizeof text);
    XmlDocHandle doc = nullptr;
    CHECK(LoadXmlBuffer(at, sizeof text, &doc) == RC_XML_LOAD_FAILED);
    CHECK(LoadXmlBuffer(at, 0, &doc) == RC_XML_LOAD_FAILED);
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST_CASE("malformed text and bad arguments leave no document") {
    const char* bad[] = {"", "<a>", "<a></b>", "not xml at all <"};
    for (const char* text : bad) {
        CAPTURE(text);
        XmlDocHandle doc = reinterpret_cast<XmlDocHandle>(1);
        CHECK(LoadXmlBuffer(text, 0, &doc) == RC_XML_LOAD_FAILED);
        CHECK(doc == nullptr);
    }
    XmlDocHandle doc = nullptr;
    CHECK(LoadXmlBuffer(nullptr, 0, &doc) == RC_INVALID_ARG);
    CHECK(LoadXmlBuffer("<a/>", 0, nullptr) == RC_INVALID_ARG);
    // The largest 32-bit size is refused as an argument, not reported as a failed load; adding
    // even one byte to it would wrap to 0.
    CHECK(LoadXmlBuffer("<a/>", 0xFFFFFFFFu, &doc) == RC_INVALID_ARG);
}

TEST_CASE("the declared encoding is recognised without regard to case") {
    const struct {
        const char* declaration;
        XmlEncodingId id;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", kXmlEncodingUtf8},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", kXmlEncodingUtf8},
        {"<?xml version=\"1.0\" encoding=\"GBK\"?>", kXmlEncodingGbk},
        {"<?xml version=\"1.0\" encoding=\"GB18030\"?>", kXmlEncodingGb18030},
        {"<?xml version=\"1.0\" encoding=\"gb2312\"?>", kXmlEncodingGb2312},
        {"<?xml version=\"1.0\" encoding=\"big5\"?>", kXmlEncodingOther},
        {"<?xml version=\"1.0\"?>", kXmlEncodingOther},
    };
    for (const auto& c : cases) {
        CAPTURE(c.declaration);
        Doc doc;
        Parse(doc, std::string(c.declaration) + "<r><e/></r>");
        // No case expects 99, so a call that succeeded without writing the id would be caught.
        XmlEncodingId id = static_cast<XmlEncodingId>(99);
        CHECK(GetXmlEncoding(doc.h, &id) == RC_SUCCESS);
        CHECK(id == c.id);
        // Any node of the document answers for it.
        CHECK(GetXmlEncoding(Child(Child(doc.h, "r"), "e"), &id) == RC_SUCCESS);
        CHECK(id == c.id);
    }
    // A declaration that names no encoding still counts as an answer, the "other" id; a document
    // with no declaration at all gives an error instead.
    Doc bare;
    Parse(bare, "<r/>");
    XmlEncodingId id{};
    CHECK(GetXmlEncoding(bare.h, &id) == RC_BAD_DATA);
    CHECK(GetXmlEncoding(nullptr, &id) == RC_INVALID_ARG);
}

TEST_CASE("Chinese texts keep the bytes of their document's own encoding") {
    // The bytes are Python's encodings of the same words.
    const struct {
        const char* encoding;
        std::string bytes;
    } cases[] = {
        {"gbk", "\xD6\xD0\xCE\xC4"},
        {"GB18030", "\xD6\xD0\xCE\xC4\xA2\xE3"},
        {"big5", "\xB3\x5C\xA5\x5C\xBB\x5C"},  // second bytes that are backslashes
        {"utf-8", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.encoding);
        Doc doc;
        // The same bytes go in as an attribute value and as element text, and both must come back
        // without conversion, so a caller has to know the document's encoding to read them.
        Parse(doc, std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?><s k=\"" + c.bytes +
                       "\">" + c.bytes + "</s>");
        XmlNodeHandle s = Child(doc.h, "s");
        CHECK(Text(s) == c.bytes);
        const char* value = nullptr;
        REQUIRE(GetXmlAttribute(s, "k", &value) == RC_SUCCESS);
        CHECK(std::string(value) == c.bytes);
    }
}

TEST_CASE("child elements skip comments and text, with the count protocol") {
    Doc doc;
    Parse(doc, "<r>text<a/><!-- note --><b/>more<c/></r>");
    const auto elements = Listed(GetXmlChildElements, Child(doc.h, "r"));
    std::string names;
    for (XmlNodeHandle e : elements) {
        const char* name = nullptr;
        REQUIRE(GetXmlElementName(e, &name) == RC_SUCCESS);
        names += name;
    }
    CHECK(names == "abc");
    // An element with no children gives a count of 0 and success, not an error.
    CHECK(Listed(GetXmlChildElements, Child(Child(doc.h, "r"), "a")).empty());
}

TEST_CASE("finding a child that is not there gives success and a null handle") {
    Doc doc;
    Parse(doc, "<r><a/></r>");
    XmlNodeHandle found = reinterpret_cast<XmlNodeHandle>(1);
    // Names are matched with regard to case, so "A" does not find the "a" that is there. The
    // handle starts as 1 to show that the search clears it.
    CHECK(FindXmlChild(Child(doc.h, "r"), "A", &found) == RC_SUCCESS);
    CHECK(found == nullptr);
    CHECK(FindXmlChild(doc.h, nullptr, &found) == RC_INVALID_ARG);
}

TEST_CASE("an element's text is its first child's, and only when that child is text") {
    Doc doc;
    Parse(doc, "<r><t>plain</t><e><inner/>after</e><empty/></r>");
    XmlNodeHandle r = Child(doc.h, "r");
    CHECK(Text(Child(r, "t")) == "plain");
    // "after" is the second child here; the first is an element, so there is no text to give.
    CHECK(Text(Child(r, "e")) == "(null)");
    CHECK(Text(Child(r, "empty")) == "(null)");
    const char* text = nullptr;
    // A document is a node but not an element, so it has neither text nor a name to give.
    CHECK(GetXmlElementText(doc.h, &text) == RC_INVALID_ARG);
    CHECK(GetXmlElementName(doc.h, &text) == RC_INVALID_ARG);
}

TEST_CASE("attributes come in document order, and a missing one says so") {
    Doc doc;
    Parse(doc, "<r z=\"1\" a=\"2\" m=\"3\"/>");
    XmlNodeHandle r = Child(doc.h, "r");
    std::string names, values;
    for (const XmlAttributePair& pair : Listed(GetXmlAttributes, r)) {
        names += pair.name;
        values += pair.value;
    }
    // The names are neither ascending nor descending, so a list sorted either way would fail here.
    CHECK(names == "zam");
    CHECK(values == "123");
    const char* value = "stale";
    // Only the lower-case "z" exists. Unlike a search for a child, a search for an attribute
    // reports failure when it finds nothing, and it also clears the stale pointer.
    CHECK(GetXmlAttribute(r, "Z", &value) == RC_XML_NO_ATTRIBUTE);
    CHECK(value == nullptr);
    uint32_t count = 0;
    CHECK(GetXmlAttributes(doc.h, nullptr, &count) == RC_INVALID_ARG);
}

TEST_CASE("a new document prints its declaration with the table's encoding name") {
    const struct {
        XmlEncodingId id;
        const char* name;
    } cases[] = {{kXmlEncodingUtf8, "utf-8"},
                 {kXmlEncodingGbk, "gbk"},
                 {kXmlEncodingGb18030, "GB18030"},
                 {kXmlEncodingGb2312, "gb2312"}};
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(std::string(GetXmlEncodingName(c.id)) == c.name);
        Doc doc;
        REQUIRE(CreateXmlDocument(c.id, &doc.h) == RC_SUCCESS);
        // The declaration carries the table's own spelling, upper case for GB18030 alone, and a
        // blank before the closing "?>".
        CHECK(Printed(doc.h) == std::string("<?xml version=\"1.0\" encoding=\"") + c.name + "\" ?>\n");
    }
    XmlDocHandle doc = reinterpret_cast<XmlDocHandle>(1);
    CHECK(CreateXmlDocument(static_cast<XmlEncodingId>(4), &doc) == RC_INVALID_ARG);
    CHECK(doc == nullptr);
    // The "other" id is an answer for reading only: it has no name to print, so no document can be
    // created with it.
    CHECK(CreateXmlDocument(kXmlEncodingOther, &doc) == RC_INVALID_ARG);
    CHECK(GetXmlEncodingName(kXmlEncodingOther) == nullptr);
}

TEST_CASE("a built document prints four spaces a level and reads back the same") {
    Doc doc;
    REQUIRE(CreateXmlDocument(kXmlEncodingGbk, &doc.h) == RC_SUCCESS);
    XmlNodeHandle root = nullptr, item = nullptr, empty = nullptr;
    REQUIRE(AddXmlElement(doc.h, "Root", nullptr, &root) == RC_SUCCESS);
    // The text is handed over already in GBK, the encoding the document declares, and is printed
    // byte for byte.
    REQUIRE(AddXmlElement(root, "Item", "\xD6\xD0\xCE\xC4", &item) == RC_SUCCESS);
    REQUIRE(SetXmlAttribute(item, "Name", "one") == RC_SUCCESS);
    // Setting a name that is already there replaces its value, so the printed element has one
    // Name, "two".
    REQUIRE(SetXmlAttribute(item, "Name", "two") == RC_SUCCESS);
    REQUIRE(AddXmlElement(root, "Empty", nullptr, &empty) == RC_SUCCESS);
    // The output handle may be null when the caller has no use for the new element.
    REQUIRE(AddXmlElement(root, "Last", "x", nullptr) == RC_SUCCESS);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"gbk\" ?>\n"
        "<Root>\n"
        "    <Item Name=\"two\">\xD6\xD0\xCE\xC4</Item>\n"
        "    <Empty />\n"
        "    <Last>x</Last>\n"
        "</Root>\n";
    const std::string printed = Printed(doc.h);
    CHECK(printed == expected);

    uint32_t len = static_cast<uint32_t>(printed.size());  // one short of the NUL
    std::string out(len, 'x');
    CHECK(SaveXmlBuffer(doc.h, out.data(), &len) == RC_BUFFER_TOO_SMALL);
    // A refusal leaves the length as the caller gave it, so the size needed has to be asked for
    // with a null buffer.
    CHECK(len == printed.size());

    Doc again;
    Parse(again, printed);
    // Printing the parsed text gives the same bytes again, so the line breaks and indents added
    // for layout did not turn into text of their own.
    CHECK(Printed(again.h) == expected);
}

TEST_CASE("setting an element's text replaces its first child or adds one") {
    Doc doc;
    Parse(doc, "<r><t>old</t><e><inner/></e><n/></r>");
    XmlNodeHandle r = Child(doc.h, "r");
    REQUIRE(SetXmlElementText(Child(r, "t"), "new") == RC_SUCCESS);
    REQUIRE(SetXmlElementText(Child(r, "n"), "added") == RC_SUCCESS);
    // The new value goes to the first child of any kind. For an element child the value is its tag
    // name, so <inner/> turns into <renamed /> and "e" still has no text.
    REQUIRE(SetXmlElementText(Child(r, "e"), "renamed") == RC_SUCCESS);  // whatever the child is
    CHECK(Printed(doc.h) ==
          "<r>\n    <t>new</t>\n    <e>\n        <renamed />\n    </e>\n    <n>added</n>\n</r>\n");
    CHECK(SetXmlElementText(doc.h, "x") == RC_INVALID_ARG);
    CHECK(SetXmlElementText(r, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("a document saved to a file loads again, and a missing file does not load") {
    TempFolder dir;
    const std::string path = dir.narrow(L"doc.xml");
    Doc doc;
    REQUIRE(CreateXmlDocument(kXmlEncodingUtf8, &doc.h) == RC_SUCCESS);
    REQUIRE(AddXmlElement(doc.h, "Root", "\xE4\xB8\xAD", nullptr) == RC_SUCCESS);
    REQUIRE(SaveXmlFile(doc.h, path.c_str()) == RC_SUCCESS);
    // Looks at the raw bytes on disk, so that a mistake made the same way in saving and loading
    // could not cancel itself out.
    CHECK(ReadFileBytes(path).find("<Root>\xE4\xB8\xAD</Root>") != std::string::npos);

    Doc loaded;
    REQUIRE(LoadXmlFile(path.c_str(), &loaded.h) == RC_SUCCESS);
    CHECK(Text(Child(loaded.h, "Root")) == "\xE4\xB8\xAD");
    XmlDocHandle missing = reinterpret_cast<XmlDocHandle>(1);
    CHECK(LoadXmlFile(dir.narrow(L"none.xml").c_str(), &missing) == RC_XML_LOAD_FAILED);
    CHECK(missing == nullptr);
    // Saving does not create folders, so a path through folders that do not exist fails, with a
    // general code and not the one for loading.
    CHECK(SaveXmlFile(doc.h, dir.narrow(L"no\\such\\doc.xml").c_str()) == RC_GENERAL_FAILURE);
}

TEST_CASE("the white-space switch decides how later parses keep runs of blanks") {
    int on = 0;
    REQUIRE(GetXmlCondenseWhiteSpace(&on) == RC_SUCCESS);
    CHECK(on == 1);
    Doc condensed;
    Parse(condensed, "<t>  a   b  </t>");
    // Outer blanks go and each inner run shrinks to one, so "  a   b  " becomes "a b".
    CHECK(Text(Child(condensed.h, "t")) == "a b");

    // Must come before the parse it is meant for: blanks are dropped while the text is read and
    // cannot be brought back afterwards.
    REQUIRE(SetXmlCondenseWhiteSpace(0) == RC_SUCCESS);
    REQUIRE(GetXmlCondenseWhiteSpace(&on) == RC_SUCCESS);
    CHECK(on == 0);
    Doc kept;
    Parse(kept, "<t>  a   b  </t>");
    CHECK(Text(Child(kept.h, "t")) == "  a   b  ");
    REQUIRE(SetXmlCondenseWhiteSpace(2) == RC_SUCCESS);  // only 1 switches it on
    REQUIRE(GetXmlCondenseWhiteSpace(&on) == RC_SUCCESS);
    CHECK(on == 0);
    // Back to the value the test found at the start, since later parses in this process depend on
    // it.
    REQUIRE(SetXmlCondenseWhiteSpace(1) == RC_SUCCESS);
    CHECK(GetXmlCondenseWhiteSpace(nullptr) == RC_INVALID_ARG);
}

TEST_CASE("only a document can be freed") {
    Doc doc;
    Parse(doc, "<r/>");
    // The refused call must leave the document alone, because its holder still frees it at the end
    // of the test.
    CHECK(FreeXmlDocument(Child(doc.h, "r")) == RC_INVALID_ARG);
    CHECK(FreeXmlDocument(nullptr) == RC_INVALID_ARG);
}

// Run by xml_readback.py, which reads what it writes with Python's own
// parser and codecs and wrote the Big5 file it reads.
TEST_CASE("child: write the encoding samples for an outside reader" * doctest::skip()) {
    char folder[MAX_PATH] = {};
    // The result is 0 when the variable is not set, so the test stops here unless the caller has
    // named a folder.
    REQUIRE(GetEnvironmentVariableA("TQ_XML_SAMPLES", folder, MAX_PATH) > 0);
    const std::string dir = std::string(folder) + "\\";
    const struct {
        XmlEncodingId id;
        const char* file;
        const char* text;
    } samples[] = {
        {kXmlEncodingGbk, "gbk.xml", "\xD6\xD0\xCE\xC4"},
        {kXmlEncodingGb18030, "gb18030.xml", "\xD6\xD0\xCE\xC4\xA2\xE3"},
        {kXmlEncodingUtf8, "utf8.xml", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const auto& s : samples) {
        Doc doc;
        XmlNodeHandle root = nullptr, item = nullptr;
        REQUIRE(CreateXmlDocument(s.id, &doc.h) == RC_SUCCESS);
        REQUIRE(AddXmlElement(doc.h, "Root", nullptr, &root) == RC_SUCCESS);
        REQUIRE(AddXmlElement(root, "Item", s.text, &item) == RC_SUCCESS);
        // Text and attribute get the same bytes, so the outside reader can check both places
        // against one expected word.
        REQUIRE(SetXmlAttribute(item, "Name", s.text) == RC_SUCCESS);
        REQUIRE(SaveXmlFile(doc.h, (dir + s.file).c_str()) == RC_SUCCESS);
    }
    Doc big5;
    // This file has to be in the folder before the test starts; nothing here writes it.
    REQUIRE(LoadXmlFile((dir + "big5.xml").c_str(), &big5.h) == RC_SUCCESS);
    XmlEncodingId id{};
    REQUIRE(GetXmlEncoding(big5.h, &id) == RC_SUCCESS);
    const char* value = nullptr;
    REQUIRE(GetXmlAttribute(Child(big5.h, "s"), "k", &value) == RC_SUCCESS);
    // One line each for the encoding id, the element's text and the attribute. The bytes are
    // passed on as read, so the reader has to decode them as Big5.
    REQUIRE(WriteFileBytes(dir + "big5-read.txt",
                           std::to_string(id) + "\n" + Text(Child(big5.h, "s")) + "\n" + value + "\n"));
}
