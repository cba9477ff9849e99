#pragma once
// The application object. Its InitInstance does all the work of a run: it
// starts the platform library, refuses to run without administrator rights,
// reads "/InstallCode" and "/Scene", lets the engine read the mode options,
// refuses to install while a web browser runs, and shows the main window
// modally. It always returns FALSE; the exit code tells how the run ended:
// 0 for success and for handing over to the uninstaller copy, 1 otherwise.

#include <windows.h>

#include <cstdint>

#include "installer/app/framework/win_app.h"

// The "/Scene" option, handed to the main window.
enum SceneValue : int32_t {
    SCENE_AUTORUN = 0,  // "AutoRun"
    SCENE_REPAIR = 1,   // "Repair"
    SCENE_DEFAULT = 2,  // absent, no token or any other token
};

constexpr int kInstallCodeCapacity = 260;

class CSetupApp : public CWinApp {
  public:
    CSetupApp();
    BOOL InitInstance() override;

    // m_szInstallCode := the argument after "/InstallCode" (any letter case),
    // cut to 259 characters; "0" when the option or its value is absent.
    void ParseInstallCode();
    // *scene := the token after "/Scene" in the command line; TRUE always.
    BOOL ParseScene(SceneValue* scene);

    // Read by the main window after a successful install.
    wchar_t m_szInstallCode[kInstallCodeCapacity];
};

extern CSetupApp theApp;
