#include "installer/app/progress_policy.h"

#include <string>

namespace {

enum class OnFailure { Abort, Continue, ContinueWhenAbsent };

struct FailurePolicy {
    std::wstring_view action;
    OnFailure onFailure;
};

// Every action not named here stops the run when it fails.
constexpr FailurePolicy kFailurePolicies[] = {
    // ERROR_FILE_NOT_FOUND: the value or key was already gone.
    {L"DelRegister", OnFailure::ContinueWhenAbsent}, {L"AddTrustedSite", OnFailure::Continue},
    {L"DelTrustedSite", OnFailure::Continue},        {L"KillProcess", OnFailure::Continue},
    {L"SetAppTaskScheduler", OnFailure::Continue},
};

}  // namespace

bool FailureMayContinue(std::wstring_view action, int result) {
    for (const FailurePolicy& row : kFailurePolicies) {
        if (row.action != action) continue;
        return row.onFailure == OnFailure::Continue ||
               (row.onFailure == OnFailure::ContinueWhenAbsent && result == ERROR_FILE_NOT_FOUND);
    }
    return false;
}

ProgressStep DecideProgress(unsigned total, unsigned done, BOOL executed, int result,
                            std::wstring_view action, BOOL installMode) {
    ProgressStep step{PROGRESS_CONTINUE, -1, false};
    if (result != 0 && !FailureMayContinue(action, result)) step.answer = PROGRESS_ABORT;
    if (total == 0) return step;
    if (done + 1 != total) {
        step.barPosition = static_cast<int>(static_cast<unsigned long long>(done) * 100 / total);
    } else if (executed) {
        // An uninstall must not add a trusted root, and a run that stops
        // here has not installed what the certificate belongs to.
        step.runFirefoxStep = installMode && step.answer == PROGRESS_CONTINUE;
        step.barPosition = 100;
    }
    return step;
}

std::wstring ExpectedRunCommand(std::wstring_view installDir, std::wstring_view managerTool) {
    std::wstring command = L"\"";
    command += installDir;
    command += L"\"";
    command += managerTool;
    command += L" /RunMode AutoRun";
    return command;
}
