#pragma once
// The application object and the program's entry. The one object of a class
// derived from CWinApp is constructed before WinMain; WinMain calls its
// InitInstance, then ExitInstance, whose result is the process's exit code.

#include <windows.h>

#include <string>

#include "installer/app/framework/window.h"

class CWinApp {
  public:
    // Without a name, the title is the executable's file name without extension.
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The application's work. This layer runs no message loop of its own:
    // windows run their own modal loops inside it.
    virtual BOOL InitInstance();
    // The process's exit code: m_nExitCode unless overridden.
    virtual int ExitInstance();

    // Registers the common control classes (the progress bar among them).
    void Enable3dControls();

    // The title of the application's message boxes.
    const wchar_t* m_pszAppName;
    // The command line after the program's name.
    const wchar_t* m_lpCmdLine = L"";
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    int m_nExitCode = 0;

  private:
    std::wstring m_title;
};

// The application object; null before it is constructed.
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
// A message box owned by the main window when there is one, with the
// application's title as caption.
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK);
// Initialises OLE on the calling thread once, so that windows can host
// controls and pictures; undone when the entry returns.
void AfxEnableControlContainer();
// The command line after the program's name: a quoted or a plain first word
// and the blanks after it are skipped.
const wchar_t* SkipProgramName(const wchar_t* commandLine);
// What WinMain does.
int AfxWinMain(HINSTANCE instance);
