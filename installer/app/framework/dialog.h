#pragma once
// A dialog built from a dialog template of the program's resources and run
// modally by its own message loop, which gives the dialog's PreTranslateMessage
// the first look at each message and also ends on a WM_QUIT.

#include <windows.h>

#include "installer/app/framework/window.h"

class CDialog : public CWnd {
  public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Makes the dialog, shows it and runs its loop until EndDialog, until its
    // window is destroyed, or until a WM_QUIT reaches the loop; then destroys
    // the window. The value given to EndDialog; -1 when the dialog could not
    // be made or the loop ended otherwise. A WM_QUIT is consumed, not posted again.
    virtual INT_PTR DoModal();
    // Ends the loop with that value; may be called from OnInitDialog.
    void EndDialog(INT_PTR result);

  protected:
    // Binds controls to members; runs before OnInitDialog.
    virtual void DoDataExchange(CDataExchange* exchange);
    // TRUE lets the system put the focus on the first control.
    virtual BOOL OnInitDialog();
    // The template's IDOK and IDCANCEL commands, the close box and Escape
    // arrive here; both end the dialog.
    virtual void OnOK();
    virtual void OnCancel();

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    bool m_bEndModal = false;
    INT_PTR m_nModalResult = -1;
};
