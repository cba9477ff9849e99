#pragma once
// What the progress callback and the worker decide from their inputs alone.

#include <windows.h>

#include "installer/model/action_status.h"

#include <string>
#include <string_view>

struct ProgressStep {
    int answer;           // kProgressContinue or kProgressAbort
    int barPosition;      // 0..100, or -1 to leave the bar as it is
    bool runFirefoxStep;  // before the bar moves to 100
};

// One report of the action run: before (executed FALSE) or after an action's
// Execute. The bar shows the share of actions done; right after the
// next-to-last action has run it jumps to 100, and only then, in install mode
// and when that action doesn't stop the run, the Firefox step runs. A failed
// action stops the run unless its kind may fail (the failure policy).
ProgressStep DecideProgress(unsigned total, unsigned done, BOOL executed, int result,
                            std::wstring_view action, BOOL installMode);

// Whether a failure of this action with this result lets the run go on.
bool FailureMayContinue(std::wstring_view action, int result);

// The Run-key command that an older install left: quote, install folder,
// quote, manager tool, " /RunMode AutoRun".
std::wstring ExpectedRunCommand(std::wstring_view installDir, std::wstring_view managerTool);
