#include <doctest.h>

#include <string>

#include "installer/actions/file_actions.h"
#include "installer/actions/process_actions.h"
#include "installer/actions/registry_actions.h"
#include "tests/installer/actions/action_fixture.h"
#include "tests/support/system_fixtures.h"

namespace {

using Creator = CSetupAction* (*)(CScriptElement*);

constexpr char kDescriptions[] =
    "<File><en_us>copy $[src] to $[dest]</en_us></File>"
    "<DelFile><en_us>delete $[src]</en_us></DelFile>"
    "<DelDir><en_us>remove $[src]</en_us></DelDir>"
    "<CreateShortcut><en_us>link $[path]</en_us></CreateShortcut>"
    "<AddRegister><en_us>write $[path]</en_us></AddRegister>"
    "<DelRegister><en_us>delete $[path]</en_us></DelRegister>"
    "<RunRegFile><en_us>import $[src]</en_us></RunRegFile>"
    "<KillProcess><en_us>end $[pname]</en_us></KillProcess>"
    "<StartProcess><en_us>start $[src]</en_us></StartProcess>";

}  // namespace

TEST_CASE("bad attributes give the stated code at Describe and at Execute, and nothing is done") {
    fixtures::ScratchFolder folder(L"attributes");
    const std::string file = Narrow(folder / L"made.txt");
    struct Case {
        Creator creator;
        std::string element;
        ResultCode expected;
    };
    const Case cases[] = {
        {CreateFileAction, "<File Src=\"C:\\a.txt\"/>", RC_XML_NO_ATTRIBUTE},
        {CreateFileAction, "<File Src=\"C:\\a.txt\" Dest=\"\"/>", RC_INVALID_ARG},
        {CreateFileAction, "<File Dest=\"" + file + "\"/>", RC_XML_NO_ATTRIBUTE},
        {CreateDelFileAction, "<DelFile Src=\"\"/>", RC_INVALID_ARG},
        {CreateDelDirAction, "<DelDir/>", RC_XML_NO_ATTRIBUTE},
        {CreateCreateShortcutAction, "<CreateShortcut RootPath=\"C:\\x\" Src=\"C:\\t.exe\"/>",
         RC_XML_NO_ATTRIBUTE},
        {CreateCreateShortcutAction, "<CreateShortcut RootPath=\"C:\\x\" Name=\"n\" Src=\"\"/>",
         RC_INVALID_ARG},
        {CreateAddRegisterAction, "<AddRegister SubKey=\"Software\\TqSysopsTest\" ValueData=\"1\"/>",
         RC_XML_NO_ATTRIBUTE},
        {CreateAddRegisterAction,
         "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\TqSysopsTest\" ValueType=\"REG_SZ\"/>",
         RC_XML_NO_ATTRIBUTE},
        {CreateAddRegisterAction,
         "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\TqSysopsTest\" ValueType=\"REG_SZ\" "
         "ValueData=\"\"/>",
         RC_INVALID_ARG},
        {CreateDelRegisterAction, "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"\"/>", RC_INVALID_ARG},
        {CreateRunRegFileAction, "<RunRegFile Src=\"\" Key64=\"true\"/>", RC_INVALID_ARG},
        {CreateKillProcessAction, "<KillProcess Name=\"\"/>", RC_INVALID_ARG},
        {CreateKillProcessAction, "<KillProcess/>", RC_ACTION_NOT_DESCRIBED},
        {CreateKillProcessAction, "<KillProcess Pid=\"0\"/>", RC_ACTION_NOT_DESCRIBED},
        {CreateStartProcessAction, "<StartProcess CmdLine=\"x\"/>", RC_XML_NO_ATTRIBUTE},
    };
    for (const Case& c : cases) {
        CAPTURE(c.element);
        const ActionScript script(c.element, kDescriptions);
        const ActionPtr action = MakeAction(c.creator, script);
        CHECK(Describe(*action, script).result == c.expected);
        CHECK(Execute(*action) == c.expected);
    }
    CHECK_FALSE(fixtures::Exists(folder / L"made.txt"));
    CHECK_FALSE(fixtures::KeyExists(HKEY_CURRENT_USER, L"Software\\TqSysopsTest", 0));
}

TEST_CASE(
    "each action fills its placeholders and appends its flags; without a template it is not described") {
    struct Case {
        Creator creator;
        const char* element;
        const wchar_t* text;
    };
    const Case cases[] = {
        {CreateFileAction, "<File Src=\"S\" Dest=\"D\" Register=\"TRUE\" CmpVer=\"true\"/>",
         L"copy S to DRegister=\"True\"CmpVer=\"True\""},
        {CreateFileAction, "<File Src=\"S\" Dest=\"D\" Register=\"yes\"/>", L"copy S to D"},
        {CreateDelFileAction, "<DelFile Src=\"S\" Unregister=\"true\"/>", L"delete S UnRegister=\"True\""},
        {CreateDelDirAction, "<DelDir Src=\"S\"/>", L"remove S CheckIsEmpty=\"True\""},
        {CreateDelDirAction, "<DelDir Src=\"S\" CheckIsEmpty=\"false\"/>", L"remove S"},
        {CreateCreateShortcutAction, "<CreateShortcut RootPath=\"R\" Name=\"N\" Src=\"T\"/>", L"link R\\\\N"},
        {CreateCreateShortcutAction, "<CreateShortcut RootPath=\"R\" SubDirName=\"S\" Name=\"N\" Src=\"T\"/>",
         L"link R\\S\\N"},
        {CreateAddRegisterAction,
         "<AddRegister Root=\"HKEY_USERS\" SubKey=\"K\" ValueName=\"V\" ValueData=\"1\"/>",
         L"write HKEY_USERS\\K\\V"},
        {CreateDelRegisterAction, "<DelRegister Root=\"R\" SubKey=\"K\"/>", L"delete R\\K\\ m_b64Key=false"},
        {CreateDelRegisterAction, "<DelRegister Root=\"R\" SubKey=\"K\" ValueName=\"V\" Key64=\"True\"/>",
         L"delete R\\K\\V m_b64Key=true"},
        {CreateRunRegFileAction, "<RunRegFile Src=\"F\"/>", L"import F"},
        {CreateKillProcessAction, "<KillProcess Name=\"tool.exe\" Pid=\"12\"/>", L"end tool.exe"},
        {CreateKillProcessAction, "<KillProcess Pid=\"1234\"/>", L"end 1234"},
        {CreateStartProcessAction, "<StartProcess Src=\"P\"/>", L"start P Silent=\"true\" Wait=\"true\""},
        {CreateStartProcessAction, "<StartProcess Src=\"P\" CmdLine=\"/q\" Silent=\"no\" Wait=\"false\"/>",
         L"start P CmdLine=\"/q\" Silent=\"false\" Wait=\"false\""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.element);
        // One action at a time: the redirection switch has one slot.
        {
            const ActionScript script(c.element, kDescriptions);
            const ActionPtr action = MakeAction(c.creator, script);
            const Described described = Describe(*action, script);
            CHECK(described.result == RC_SUCCESS);
            CHECK(described.text == c.text);
        }
        const ActionScript undescribed(c.element, "<Other><en_us>x</en_us></Other>");
        const ActionPtr again = MakeAction(c.creator, undescribed);
        CHECK(Describe(*again, undescribed).result == RC_ACTION_NOT_DESCRIBED);
    }
}
