/*
 * Exercises an action's life from script element to description: it loads its attributes, refuses
 * to run when a load fails, and fills a text template from a table. The probe action counts loads
 * and executions in Probes(), which the cases that use the counts reset first. Elements are picked
 * by moving the config wrapper's cursor, so their order in kScript matters.
 */
#include <doctest.h>

#include <string>

#include "installer/model/script_element.h"
#include "platform/xml/xml_api.h"
#include "tests/support/probe_action.h"

namespace {

// Owns the parsed script. The cases declare it before the wrappers and actions, so it is destroyed
// after them.
struct Document {
    explicit Document(const char* xml) { REQUIRE(LoadXmlBuffer(xml, 0, &handle) == RC_SUCCESS); }
    ~Document() { FreeXmlDocument(handle); }
    XmlNodeHandle Root() const {
        XmlNodeHandle root = nullptr;
        uint32_t count = 1;
        REQUIRE(GetXmlChildElements(handle, &root, &count) == RC_SUCCESS);
        return root;
    }
    XmlDocHandle handle = nullptr;
};

constexpr char kScript[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
    "<Probe Src=\"C:\\a\"/><Probe/><Probe Src=\"\"/><Other Src=\"x\"/>"
    "<Desc><Probe><en_us>copy $[src] and $[src]</en_us></Probe></Desc></Config>";

}  // namespace

TEST_CASE("an action reads its attributes once unless forced, and only from an element") {
    Document document(kScript);
    CScriptElement config(document.Root(), kXmlEncodingUtf8, 1, nullptr);
    CProbeAction action(config.FirstChild());
    Probes() = {};
    CHECK(action.Load(FALSE) == RC_SUCCESS);
    // The second unforced call succeeds without reading again, so the count stays at 1; forcing
    // takes it to 2.
    CHECK(action.Load(FALSE) == RC_SUCCESS);
    CHECK(Probes().loads == 1);
    CHECK(action.Load(TRUE) == RC_SUCCESS);
    CHECK(Probes().loads == 2);

    CProbeAction without(nullptr);
    CHECK(without.Load(TRUE) == RC_INVALID_ARG);
    CHECK(without.Execute(nullptr) == RC_INVALID_ARG);
}

TEST_CASE("a required text that is absent or empty fails the load, and the action is not run") {
    Document document(kScript);
    CScriptElement config(document.Root(), kXmlEncodingUtf8, 1, nullptr);
    // Called only to move the cursor past the first Probe. The next two steps then give the one
    // without Src and the one with an empty Src.
    config.FirstChild();
    CProbeAction absent(config.NextChild());
    CProbeAction empty(config.NextChild());
    Probes() = {};
    // Execute loads the action itself, so the load's error comes back from it.
    CHECK(absent.Execute(nullptr) == RC_XML_NO_ATTRIBUTE);
    CHECK(empty.Execute(nullptr) == RC_INVALID_ARG);
    CHECK(Probes().executes == 0);
}

TEST_CASE("the description is the table's template for the element's name with its placeholders filled") {
    Document document(kScript);
    CScriptElement config(document.Root(), kXmlEncodingUtf8, 1, nullptr);
    CScriptElement* table = config.FindChild("Desc");
    CProbeAction probe(config.FirstChild());
    // The old text must be replaced, not added to.
    CMultiEncodingString text(L"from an earlier action");
    REQUIRE(probe.Describe(table, nullptr, text) == RC_SUCCESS);
    CHECK(std::wstring(text.GetWide()) == L"copy C:\\a and C:\\a");

    // The last child is Desc, so one step back is Other, which has no entry in the table.
    config.LastChild();
    CProbeAction other(config.PrevChild());
    CHECK(other.Describe(table, nullptr, text) == RC_ACTION_NOT_DESCRIBED);
}
