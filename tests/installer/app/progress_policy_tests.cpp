#include <doctest.h>

#include "installer/app/progress_policy.h"

TEST_CASE("a failed action stops the run unless its kind may fail") {
    struct Case {
        const wchar_t* action;
        int result;
        bool goesOn;
    };
    const Case cases[] = {
        {L"DelRegister", ERROR_FILE_NOT_FOUND, true},
        {L"DelRegister", ERROR_ACCESS_DENIED, false},
        {L"KillProcess", 5, true},
        {L"AddTrustedSite", -1, true},
        {L"DelTrustedSite", static_cast<int>(0x80004001u), true},
        {L"SetAppTaskScheduler", 1, true},
        {L"File", ERROR_FILE_NOT_FOUND, false},
        {L"AddRegister", 5, false},
        {L"killprocess", 5, false},  // names are compared exactly
        {L"Bogus", -1, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.action);
        const ProgressStep step = DecideProgress(10, 3, TRUE, c.result, c.action, TRUE);
        CHECK((step.answer == PROGRESS_CONTINUE) == c.goesOn);
    }
    CHECK(DecideProgress(10, 3, TRUE, 0, L"File", TRUE).answer == PROGRESS_CONTINUE);
}

TEST_CASE("the bar shows the share done and jumps to 100 after the next-to-last action") {
    struct Case {
        unsigned total, done;
        BOOL executed;
        int bar;
        bool firefox;
    };
    const Case cases[] = {
        {4, 0, FALSE, 0, false},  {4, 1, TRUE, 25, false},  {4, 2, FALSE, 50, false},
        {4, 3, TRUE, 100, true},   // next-to-last just ran
        {4, 3, FALSE, -1, false},  // before the last one: the bar stays
        {4, 4, TRUE, 100, false},  // after the last one
        {3, 1, TRUE, 33, false},  {1, 0, FALSE, -1, false}, {1, 1, TRUE, 100, false},  // one action: never
    };
    for (const Case& c : cases) {
        CAPTURE(c.total);
        CAPTURE(c.done);
        const ProgressStep step = DecideProgress(c.total, c.done, c.executed, 0, L"File", TRUE);
        CHECK(step.barPosition == c.bar);
        CHECK(step.runFirefoxStep == c.firefox);
    }
}

TEST_CASE("the Firefox step runs in install mode only, and not after an action that stops the run") {
    CHECK(DecideProgress(5, 4, TRUE, 0, L"File", TRUE).runFirefoxStep);
    CHECK_FALSE(DecideProgress(5, 4, TRUE, 0, L"File", FALSE).runFirefoxStep);
    CHECK_FALSE(DecideProgress(5, 4, TRUE, 5, L"File", TRUE).runFirefoxStep);
    CHECK(DecideProgress(5, 4, TRUE, 5, L"KillProcess", TRUE).runFirefoxStep);
    CHECK(DecideProgress(5, 4, TRUE, 5, L"File", TRUE).barPosition == 100);
}

TEST_CASE("the old Run-key command keeps its odd quoting") {
    CHECK(ExpectedRunCommand(L"C:\\Program Files\\Tq", L"Mgr.exe") ==
          L"\"C:\\Program Files\\Tq\"Mgr.exe /RunMode AutoRun");
}
