#include <doctest.h>

#include <windows.h>

#include <string>

#include "installer/actions/process_actions.h"
#include "tests/installer/actions/action_fixture.h"
#include "tests/support/system_fixtures.h"

using fixtures::ChildProcess;
using fixtures::ScratchFolder;

namespace {

const std::wstring kSleeper = fixtures::ProgramFolder() + L"\\tq_test_sleeper.exe";

ResultCode Run(CSetupAction* (*creator)(CScriptElement*), const std::string& element,
               const char* encoding = "utf-8") {
    const ActionScript script(element, "", encoding);
    const ActionPtr action = MakeAction(creator, script);
    return Execute(*action);
}

}  // namespace

TEST_CASE("KillProcess ends the processes of a program file, or one process by its id") {
    ScratchFolder folder(L"kill action");
    const std::wstring program = folder / L"tq_kill_action.exe";
    REQUIRE(CopyFileW(kSleeper.c_str(), program.c_str(), FALSE));
    ChildProcess byName(program), byId(kSleeper);
    REQUIRE(byName.started());
    REQUIRE(byId.started());
    CHECK(Run(CreateKillProcessAction, "<KillProcess Name=\"" + Narrow(program) + "\"/>") == RC_SUCCESS);
    CHECK_FALSE(byName.Running(2000));
    CHECK(byId.Running());
    CHECK(Run(CreateKillProcessAction, "<KillProcess Pid=\"" + std::to_string(byId.id()) + "\"/>") ==
          RC_SUCCESS);
    CHECK_FALSE(byId.Running(2000));
    // An id that names no process is a failure, which the run passes over.
    CHECK(Run(CreateKillProcessAction, "<KillProcess Pid=\"-16\"/>") == 1);
}

TEST_CASE("StartProcess starts hidden and waits by default; with Wait false it returns at once") {
    ScratchFolder folder(L"start action");
    const std::wstring marker = folder / L"marker.txt";
    CHECK(Run(CreateStartProcessAction, "<StartProcess Src=\"cmd.exe\" CmdLine=\"/c echo x&gt; &quot;" +
                                            Narrow(marker) + "&quot;\"/>") == RC_SUCCESS);
    CHECK(fixtures::Exists(marker));

    const std::wstring program = folder / L"tq_started.exe";
    REQUIRE(CopyFileW(kSleeper.c_str(), program.c_str(), FALSE));
    CHECK(Run(CreateStartProcessAction, "<StartProcess Src=\"" + Narrow(program) + "\" Wait=\"false\"/>") ==
          RC_SUCCESS);
    CHECK(Run(CreateKillProcessAction, "<KillProcess Name=\"tq_started.exe\"/>") == RC_SUCCESS);
    CHECK(Run(CreateStartProcessAction, "<StartProcess Src=\"" + Narrow(folder / L"missing.exe") + "\"/>") ==
          ERROR_FILE_NOT_FOUND);
}

TEST_CASE("StartProcess reads CmdLine in the script's code page") {
    ScratchFolder folder(L"code page");
    // "中文" in code page 936, inside a GBK script.
    const std::string chinese = "\xD6\xD0\xCE\xC4";
    CHECK(Run(CreateStartProcessAction,
              "<StartProcess Src=\"cmd.exe\" CmdLine=\"/c mkdir &quot;" + Narrow(folder.path()) + "\\" +
                  chinese + "&quot;\"/>",
              "GBK") == RC_SUCCESS);
    CHECK(fixtures::IsFolder(folder / L"\u4E2D\u6587"));
}
