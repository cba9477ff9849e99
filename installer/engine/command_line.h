#pragma once
// What the command line and the program's own name ask of the engine.

#include <windows.h>

#include <span>

#include "installer/model/install_info.h"

struct SetupCommandLine {
    SetupMode mode;
    BOOL silent;         // "/SILENT", "/S" or "-S", anywhere
    BOOL uninstallCopy;  // "/UNINSTALL_COPY"
    BOOL mayDeleteSelf;  // cleared only for the relaunch under the uninstaller's name
};

// The options after the program's name, compared without regard to case; the
// first mode option wins. Without one, a file name that contains
// "uninstall.exe" in any letter case asks for the relaunch, any other install.
SetupCommandLine ReadSetupCommandLine(std::span<const wchar_t* const> options, const wchar_t* ownFileName);
