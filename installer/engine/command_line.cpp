#include "installer/engine/command_line.h"

#include <cwchar>
#include <string>

#include "platform/bounded_text.h"

namespace {

struct ModeOption {
    const wchar_t* option;
    SetupMode mode;
    BOOL uninstallCopy;
};

constexpr ModeOption kModeOptions[] = {
    {L"/UNINSTALL", SETUP_MODE_UNINSTALL, FALSE},
    {L"/UNINSTALL_COPY", SETUP_MODE_UNINSTALL, TRUE},
    {L"/REPAIR", SETUP_MODE_REPAIR, FALSE},
    {L"/UPGRADE", SETUP_MODE_UPGRADE, FALSE},
};
constexpr const wchar_t* kSilentOptions[] = {L"/SILENT", L"/S", L"-S"};
constexpr wchar_t kUninstallerName[] = L"uninstall.exe";

}  // namespace

SetupCommandLine ReadSetupCommandLine(std::span<const wchar_t* const> options, const wchar_t* ownFileName) {
    SetupCommandLine result = {SETUP_MODE_INSTALL, FALSE, FALSE, TRUE};
    bool modeSet = false;
    for (const wchar_t* option : options) {
        for (const wchar_t* silent : kSilentOptions) {
            if (CompareTextNoCaseW(option, silent) == 0) result.silent = TRUE;
        }
        if (modeSet) continue;
        for (const ModeOption& row : kModeOptions) {
            if (CompareTextNoCaseW(option, row.option) != 0) continue;
            result.mode = row.mode;
            result.uninstallCopy = row.uninstallCopy;
            modeSet = true;
            break;
        }
    }
    if (modeSet) return result;

    std::wstring name(ownFileName ? ownFileName : L"");
    LowerCaseTextW(name.data(), name.size());
    if (name.find(kUninstallerName) != std::wstring::npos) {
        result.mode = SETUP_MODE_UNINSTALL_RELAUNCH;
        result.mayDeleteSelf = FALSE;
    }
    return result;
}
