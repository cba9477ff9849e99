#include <doctest.h>

#include <string>

#include "installer/actions/file_actions.h"
#include "installer/actions/process_actions.h"
#include "installer/actions/registry_actions.h"
#include "installer/app/progress_policy.h"
#include "tests/installer/actions/action_fixture.h"
#include "tests/support/system_fixtures.h"

TEST_CASE("what a real action gives when it fails decides by its kind whether the run goes on") {
    fixtures::ScratchFolder folder(L"policy");
    const std::string missing = Narrow(folder / L"missing.txt");
    struct Case {
        CSetupAction* (*creator)(CScriptElement*);
        const wchar_t* kind;
        std::string element;
        bool goesOn;
    };
    const Case cases[] = {
        {CreateDelRegisterAction, L"DelRegister",
         "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\TqSysopsTest\\missing\"/>", true},
        {CreateDelRegisterAction, L"DelRegister", "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"\\\\\"/>",
         false},
        {CreateKillProcessAction, L"KillProcess", "<KillProcess Pid=\"-16\"/>", true},
        {CreateFileAction, L"File",
         "<File Src=\"" + missing + "\" Dest=\"" + Narrow(folder / L"copy.txt") + "\"/>", false},
        {CreateDelFileAction, L"DelFile", "<DelFile Src=\"" + Narrow(folder.path()) + "\"/>", false},
        {CreateAddRegisterAction, L"AddRegister",
         "<AddRegister Root=\"HKCU\" SubKey=\"Software\\TqSysopsTest\" ValueType=\"REG_SZ\" "
         "ValueData=\"x\"/>",
         false},
        {CreateRunRegFileAction, L"RunRegFile", "<RunRegFile Src=\"\"/>", false},
        {CreateStartProcessAction, L"StartProcess", "<StartProcess Src=\"" + missing + "\"/>", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.element);
        const ActionScript script(c.element);
        const ActionPtr action = MakeAction(c.creator, script);
        const ResultCode result = Execute(*action);
        CHECK(result != RC_SUCCESS);
        CHECK(FailureMayContinue(c.kind, static_cast<int>(result)) == c.goesOn);
    }
    CHECK_FALSE(fixtures::Exists(folder / L"copy.txt"));
    CHECK_FALSE(fixtures::KeyExists(HKEY_CURRENT_USER, fixtures::kTestKey, 0));
}
