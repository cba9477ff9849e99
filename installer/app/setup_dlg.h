#pragma once
// The installer's one window: it loads the package, takes the single-instance
// lock and shows the setup script's texts; Install or Uninstall starts the one
// install worker, which prepares the host, runs the mode's action list with
// the progress callback and shows the result; Finish runs the finish list and
// cleans up. In silent mode the window has no size and does all of it itself.

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "installer/app/framework/app_string.h"
#include "installer/app/framework/dialog.h"
#include "installer/app/setup_app.h"
#include "platform/result_codes.h"
#include "platform/win_handles.h"

class CActionStatus;
class CMultiEncodingString;
class CPropertyBag;
enum VersionCheckResult : int32_t;

enum UiState : LONG {
    UI_STATE_IDLE = 0,      // Install or Uninstall and Cancel are offered
    UI_STATE_BUSY = 1,      // the worker runs (or Finish does): the window can't be closed
    UI_STATE_FINISHED = 2,  // the run is over; Finish is offered
};

// Shared by the window's thread and the worker.
extern std::atomic<LONG> g_bUserCancel;  // 1 once Cancel was pressed
extern std::atomic<LONG> g_nUiState;     // a UiState

// The size of the progress callback's bag, which holds the window under
// PROPERTY_TAG_WINDOW.
constexpr unsigned kCallbackBagCapacity = 2048;

class CSetupDlg : public CDialog {
  public:
    // language: a Windows language identifier, which picks the built-in
    // fatal-error text (2052 Simplified, 1028 Traditional Chinese, else English).
    CSetupDlg(LANGID language, SceneValue scene, CWnd* parent);
    explicit CSetupDlg(CWnd* parent);
    ~CSetupDlg() override;

    // Host preparation, around the action run.
    // RC_USER_DECLINED when the user declined closing the programs that hold
    // the key's modules; 0 after closing them or when none block.
    ResultCode CloseBlockingPrograms(BOOL silent);
    // Writes m_nVersionCheck; FALSE when a newer version is installed and the
    // install must not go on.
    BOOL CheckInstalledVersion();
    // Removes the certificates bound to the key's provider; 0, or the error of
    // a store that can't be opened.
    ResultCode RemoveCspCertificates();
    // Records the install code under the product's Uninstall key; the result
    // of opening that key.
    ResultCode WriteInstallCode();
    // The product's Uninstall key path; FALSE and path unchanged when the
    // script has no product code.
    BOOL GetUninstallKeyPath(CMultiEncodingString& path);
    BOOL ApplyTrustedZoneSettings();
    // Starts the manager tool beside the registered uninstaller; TRUE when it started.
    BOOL StartManagerTool();
    // The package's root certificate into the first Firefox profile.
    BOOL InstallFirefoxRootCert();

    // The assistant client.
    BOOL OfferAssistant();
    BOOL IsSceneAutoRun();

    // Tells the shell that file associations changed, without / with the
    // flush flag; the news goes out on its own thread (shell_notices.h).
    void NotifyAssocChanged();
    void NotifyAssocChangedNoWait();

    // Returns once the install worker, if one was started, has ended. Called
    // after the modal loop, so that the engine outlives the worker.
    void WaitForWorker();
    // 0 when the action run succeeded, 1 when it was refused, failed, was
    // cancelled or never ran.
    int GetExitCode() const { return m_nExitCode.load(); }
    // Shows the progress bar and, for a position of 0 or more, sets it. The
    // bar is shown once, and a new position goes to the window's thread
    // without waiting for it: one message at a time is in its queue, and it
    // sets the newest position. Called by the worker only.
    void ShowProgress(int position);
    // Sets the bar to the last position given, waiting for the window's
    // thread: what the worker shows next comes after it. Called by the worker.
    void SettleProgress();
    // Hands the end state (Cancel hidden, Finish shown and enabled, the result
    // text) to the window's thread, which sets it before any message posted
    // later; the worker does not wait for it. Set at once when it can't be
    // posted. Called by the worker.
    void PostEndState(const CString& status);

    HICON m_hIcon;
    CProgressCtrl m_progress;
    SceneValue m_nScene;
    LANGID m_nLanguage;
    VersionCheckResult m_nVersionCheck;

  protected:
    void DoDataExchange(CDataExchange* exchange) override;
    BOOL PreTranslateMessage(MSG* message) override;
    BOOL OnInitDialog() override;
    std::span<const MessageMapEntry> GetMessageMap() const override;

    void OnPaint();
    LRESULT OnQueryDragIcon(WPARAM wParam, LPARAM lParam);
    void OnBtnCancel();
    void OnBtnInstall();
    void OnBtnFinish();
    void OnDestroy();
    void OnClose();
    LRESULT OnProgressPosted(WPARAM wParam, LPARAM lParam);
    LRESULT OnEndStatePosted(WPARAM wParam, LPARAM lParam);

  private:
    friend unsigned InstallThreadProc(CSetupDlg* window);
    // FALSE when no thread could be started.
    BOOL StartWorker();
    // Back to the buttons of the start, for the mode.
    void ShowStartState();
    // The control's text from the script; FALSE when the script lacks the key.
    BOOL ShowText(int id, const char* key);
    // Removes the Run-key entry an older install left, when it is exactly ours.
    void RemoveOldRunEntry();
    // The end state, on the window's thread.
    void ShowEndState();

    UniqueHandle m_worker;
    std::atomic<int> m_nExitCode{1};
    // What the worker last did to the bar: nothing else shows, hides or moves it.
    bool m_bProgressShown = false;
    int m_nProgressPosition = -1;
    // The position for the window's thread to set, and whether a message to
    // set it is waiting in that thread's queue.
    std::atomic<int> m_nPostedPosition{-1};
    std::atomic<bool> m_bPositionPosted{false};
    // The result text of the end state, written by the worker before it posts
    // the message that sets it.
    CString m_strEndStatus;
};

// The worker's entry: the run's result, 1 or 0; 0 also when the user declined
// closing programs; -1 after a newer-version refusal or a cancel.
unsigned InstallThreadProc(CSetupDlg* window);

// The window's progress callback: PROGRESS_CONTINUE or PROGRESS_ABORT.
int OnActionProgress(CActionStatus* status, CPropertyBag* userData);

// The script's text for a key, through the engine; FALSE and an empty text
// when the script lacks it.
BOOL GetScriptText(const char* key, CString& text);

// The built-in text when the package can't be loaded, for a Windows language
// identifier: 1028 Traditional, 2052 Simplified Chinese, any other English.
const wchar_t* FatalErrorText(LANGID language);
