#include <doctest.h>

#include <string>
#include <vector>

#include "installer/engine/action_factory.h"
#include "installer/engine/setup_engine.h"
#include "platform/wow64.h"
#include "tests/support/probe_action.h"

namespace {

struct Seen {
    unsigned done;
    unsigned total;
    BOOL executed;
    ResultCode result;
    std::wstring action;
    std::wstring text;
};

// What the callback saw, and what it answers, in order (then CONTINUE).
struct CallbackLog {
    std::vector<Seen> seen;
    std::vector<int> answers;
    CSetupEngine* cancelOnFirstExecute = nullptr;
};
CallbackLog* g_log = nullptr;

int RecordingCallback(CActionStatus* status, CPropertyBag* bag) {
    REQUIRE(bag != nullptr);
    CHECK(bag->GetDword(PROPERTY_TAG_WINDOW, 0) == 0x1234u);
    g_log->seen.push_back({status->m_nDone, status->m_nTotal, status->m_bExecuted, status->m_nResult,
                           status->m_strAction.GetWide(), status->m_strText.GetWide()});
    if (status->m_bExecuted && g_log->cancelOnFirstExecute) {
        g_log->cancelOnFirstExecute->Cancel();
        g_log->cancelOnFirstExecute = nullptr;
    }
    if (g_log->answers.empty()) return PROGRESS_CONTINUE;
    const int answer = g_log->answers.front();
    g_log->answers.erase(g_log->answers.begin());
    return answer;
}

// An engine whose script holds the given lists, with the probe registered.
struct RunFixture {
    explicit RunFixture(const std::string& lists, SetupMode mode = SETUP_MODE_INSTALL) : bag(2048) {
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
            "<ActionDescString><Probe><en_us>Probe $[src]</en_us><zh_cn>Probe $[src]</zh_cn>"
            "<zh_tw>Probe $[src]</zh_tw></Probe><NativeProbe><en_us>Native $[src]</en_us>"
            "<zh_cn>Native $[src]</zh_cn><zh_tw>Native $[src]</zh_tw></NativeProbe></ActionDescString>" +
            lists + "</Config>";
        REQUIRE(engine.m_script.LoadBuffer(text.data(), static_cast<unsigned>(text.size())) == RC_SUCCESS);
        REQUIRE(engine.m_script.SetFolderVariables(L"C:\\pkg\\"));
        REQUIRE(engine.m_script.ExpandMacros() == RC_SUCCESS);
        REQUIRE(engine.RegisterAction(CMultiEncodingString(L"Probe"), CreateProbeAction));
        engine.m_nMode = mode;
        engine.m_info.m_nActionMode = mode;
        // An uninstall that succeeds here must not remove the test program.
        engine.SetMayDeleteSelf(FALSE);
        REQUIRE(bag.SetDword(PROPERTY_TAG_WINDOW, 0x1234) == RC_SUCCESS);
        Probes() = {};
        g_log = &log;
    }
    ~RunFixture() { g_log = nullptr; }
    BOOL Run(bool withCallback = true) {
        return engine.RunActions(withCallback ? RecordingCallback : nullptr, &bag);
    }

    CSetupEngine engine;
    CPropertyBag bag;
    CallbackLog log;
};

// A probe that, like the file actions, has the redirection off while it lives.
class CNativeProbeAction : public CProbeAction {
  public:
    using CProbeAction::CProbeAction;

  private:
    Wow64RedirectionOff m_redirectionOff;
};

CSetupAction* CreateNativeProbeAction(CScriptElement* element) {
    return CreateActionOf<CNativeProbeAction>(element);
}

// True while this thread sees the 32-bit system folder under the system
// folder's name, told by a marker placed in the 32-bit one.
struct RedirectionWitness {
    RedirectionWitness() {
        wchar_t wow[MAX_PATH] = {}, system[MAX_PATH] = {};
        REQUIRE(GetSystemWow64DirectoryW(wow, MAX_PATH) != 0);
        REQUIRE(GetSystemDirectoryW(system, MAX_PATH) != 0);
        real = std::wstring(wow) + L"\\tq_run_redirection.txt";
        seen = std::wstring(system) + L"\\tq_run_redirection.txt";
        HANDLE file = CreateFileW(real.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        REQUIRE(file != INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    ~RedirectionWitness() { DeleteFileW(real.c_str()); }
    bool On() const { return GetFileAttributesW(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::wstring real, seen;
};

std::string List(const char* name, const std::string& elements) {
    return std::string("<Action name=\"") + name + "\">" + elements + "</Action>";
}

}  // namespace

TEST_CASE("a list that succeeds reports before and after each action, one action object at a time") {
    RunFixture f(List("Insall", "<Probe Src=\"a\"/><Probe Src=\"b\"/><Probe Src=\"c\"/>"));
    CHECK(f.Run());
    const unsigned expectedDone[] = {0, 1, 1, 2, 2, 3};
    REQUIRE(f.log.seen.size() == 6);
    for (size_t i = 0; i < 6; ++i) {
        CHECK(f.log.seen[i].done == expectedDone[i]);
        CHECK(f.log.seen[i].total == 3u);
        CHECK(f.log.seen[i].executed == (i % 2 == 1));
        CHECK(f.log.seen[i].action == L"Probe");
    }
    CHECK(f.log.seen[2].text == L"Probe b");
    CHECK(Probes().mostAlive == 1);
    CHECK(Probes().alive == 0);
}

TEST_CASE("a retry runs the same action again and counts it once") {
    RunFixture f(List("Insall", "<Probe Src=\"a\"/><Probe Src=\"b\"/>"));
    f.log.answers = {PROGRESS_CONTINUE, PROGRESS_RETRY, PROGRESS_CONTINUE, PROGRESS_RETRY};
    CHECK(f.Run());
    CHECK(Probes().describes == 4);
    CHECK(Probes().executes == 4);
    CHECK(Probes().loads == 2);
    CHECK(f.log.seen.back().done == 2u);
}

TEST_CASE("an element no action class has ends the run after telling the callback once") {
    for (const char* unknown : {"Nothing", "probe"}) {
        CAPTURE(unknown);
        RunFixture f(
            List("Insall", std::string("<Probe Src=\"a\"/><") + unknown + " Src=\"b\"/><Probe Src=\"c\"/>"));
        CHECK_FALSE(f.Run());
        CHECK(Probes().executes == 1);
        REQUIRE(f.log.seen.size() == 3);
        CHECK(f.log.seen[2].action == CMultiEncodingString(unknown, CP_ACP, CP_UTF8).GetWide());
        CHECK(f.log.seen[2].result == ACTION_RESULT_NO_CLASS);
    }
}

TEST_CASE("the callback's abort, before or after an action, cancels the run") {
    for (const std::vector<int>& answers :
         {std::vector<int>{PROGRESS_ABORT}, std::vector<int>{0, PROGRESS_ABORT}}) {
        RunFixture f(List("Insall", "<Probe Src=\"a\"/><Probe Src=\"b\"/>"));
        f.log.answers = answers;
        CHECK_FALSE(f.Run());
        CHECK(Probes().executes == static_cast<int>(answers.size()) - 1);
        CHECK(Probes().alive == 0);
    }
}

TEST_CASE("a run that ends while an action is held leaves the redirection as it found it") {
    if (!Is64BitWindows()) return;
    const RedirectionWitness witness;
    REQUIRE(witness.On());
    // Abort before and after Execute, and a description that can't be made.
    struct Case {
        std::vector<int> answers;
        std::string elements;
    };
    const Case cases[] = {
        {{PROGRESS_ABORT}, "<NativeProbe Src=\"a\"/>"},
        {{0, PROGRESS_ABORT}, "<NativeProbe Src=\"a\"/><NativeProbe Src=\"b\"/>"},
        {{}, "<NativeProbe Src=\"a\"/><NativeProbe/>"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.elements);
        RunFixture f(List("Insall", c.elements));
        REQUIRE(f.engine.RegisterAction(CMultiEncodingString(L"NativeProbe"), CreateNativeProbeAction));
        f.log.answers = c.answers;
        CHECK_FALSE(f.Run());
        CHECK(Probes().alive == 0);
        CHECK(witness.On());
    }
}

TEST_CASE("a failed action goes on when the callback says so, and counts as failed without a callback") {
    RunFixture f(List("Insall", "<Probe Src=\"a\" Result=\"5\"/><Probe Src=\"b\"/>"));
    CHECK(f.Run());
    CHECK(Probes().executes == 2);
    CHECK(f.log.seen[1].result == 5u);

    RunFixture quiet(List("Insall", "<Probe Src=\"a\" Result=\"5\"/><Probe Src=\"b\"/>"));
    CHECK_FALSE(quiet.Run(false));
    CHECK(Probes().executes == 2);
}

TEST_CASE("a description that can't be made ends the run without asking the callback") {
    RunFixture f(List("Insall", "<Probe Src=\"a\"/><Probe/><Probe Src=\"c\"/>"));
    CHECK_FALSE(f.Run());
    CHECK(f.log.seen.size() == 2);
    CHECK(Probes().executes == 1);
    CHECK(Probes().alive == 0);
}

TEST_CASE("cancelling lets the running action finish and ends the run with success before the next") {
    RunFixture f(List("Insall", "<Probe Src=\"a\"/><Probe Src=\"b\"/>"));
    f.log.cancelOnFirstExecute = &f.engine;
    CHECK(f.Run());
    CHECK(Probes().executes == 1);
    CHECK(f.log.seen.size() == 2);
}

TEST_CASE("modes without lists, and missing lists, run nothing") {
    struct Case {
        SetupMode mode;
        const char* lists;
    };
    const Case cases[] = {
        {SETUP_MODE_REPAIR, "Insall"},
        {SETUP_MODE_UPGRADE, "Insall"},
        {SETUP_MODE_UNINSTALL, "Insall"},
    };
    for (const Case& c : cases) {
        RunFixture f(List(c.lists, "<Probe Src=\"a\"/>") + List("Install Finish", "<Probe Src=\"a\"/>"),
                     c.mode);
        CHECK_FALSE(f.Run());
        CHECK_FALSE(f.engine.RunFinishActions());
        CHECK(Probes().executes == 0);
        CHECK(f.log.seen.empty());
    }
    RunFixture empty(List("Insall", ""));
    CHECK(empty.Run());
    CHECK(empty.log.seen.empty());
}

TEST_CASE("the finish list skips unknown elements and stops at the first failure") {
    RunFixture f(List("Uninstall Finish",
                      "<Probe Src=\"a\"/><Unknown/><Probe Src=\"b\" Result=\"7\"/>"
                      "<Probe Src=\"c\"/>"),
                 SETUP_MODE_UNINSTALL);
    CHECK_FALSE(f.engine.RunFinishActions());
    CHECK(Probes().executes == 2);

    RunFixture ok(List("Install Finish", "<Probe Src=\"a\"/><Unknown/><Probe Src=\"b\"/>"));
    CHECK(ok.engine.RunFinishActions());
    CHECK(Probes().executes == 2);
}

TEST_CASE("the factory makes the first registered class whose name matches exactly") {
    CActionFactory factory;
    const unsigned builtIn = factory.GetCount();
    CHECK_FALSE(factory.Register("", CreateProbeAction));
    CHECK_FALSE(factory.Register(nullptr, CreateProbeAction));
    CHECK_FALSE(factory.Register("Probe", nullptr));
    while (factory.GetCount() < CActionFactory::kCapacity)
        REQUIRE(factory.Register("Filler", CreateProbeAction));
    CHECK_FALSE(factory.Register("Probe", CreateProbeAction));
    CHECK(factory.GetCount() == 256u);
    CHECK(builtIn == 14u);
}

TEST_CASE("the factory knows the product's action kinds by their exact names") {
    const char* const kinds[] = {
        "KillProcess", "StartProcess",        "File",           "DelFile",
        "DelDir",      "CreateShortcut",      "AddRegister",    "RunRegFile",
        "DelRegister", "AddTrustedSite",      "DelTrustedSite", "RegCertFile",
        "UnRegCert",   "SetAppTaskScheduler",
    };
    std::string xml = "<?xml version=\"1.0\"?><L>";
    for (const char* kind : kinds)
        xml += std::string("<") + kind + "/>";
    xml += "<file/><Unknown/></L>";
    XmlDocHandle document = nullptr;
    REQUIRE(LoadXmlBuffer(xml.c_str(), 0, &document) == RC_SUCCESS);
    XmlNodeHandle root = nullptr;
    uint32_t count = 1;
    REQUIRE(GetXmlChildElements(document, &root, &count) == RC_SUCCESS);
    {
        CScriptElement list(root, kXmlEncodingUtf8, 1, nullptr);
        CActionFactory factory;
        CHECK(factory.GetCount() == std::size(kinds));
        size_t made = 0;
        for (CScriptElement* element = list.FirstChild(); element; element = list.NextChild()) {
            CSetupAction* action = factory.Create(element);
            if (action) ++made;
            delete action;
        }
        CHECK(made == std::size(kinds));
    }
    FreeXmlDocument(document);
}

TEST_CASE("only an uninstall run that went to its end counts as a successful uninstall") {
    RunFixture done(List("Uninstall", "<Probe Src=\"a\"/><Probe Src=\"b\"/>"), SETUP_MODE_UNINSTALL);
    CHECK(done.Run());
    CHECK(done.engine.m_bUninstallSucceeded);

    RunFixture cancelled(List("Uninstall", "<Probe Src=\"a\"/><Probe Src=\"b\"/>"), SETUP_MODE_UNINSTALL);
    cancelled.log.cancelOnFirstExecute = &cancelled.engine;
    CHECK(cancelled.Run());
    CHECK_FALSE(cancelled.engine.m_bUninstallSucceeded);

    RunFixture failed(List("Uninstall", "<Probe Src=\"a\"/><Probe Src=\"b\"/>"), SETUP_MODE_UNINSTALL);
    failed.log.answers = {PROGRESS_CONTINUE, PROGRESS_ABORT};
    CHECK_FALSE(failed.Run());
    CHECK_FALSE(failed.engine.m_bUninstallSucceeded);
}
