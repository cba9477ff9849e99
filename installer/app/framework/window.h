#pragma once
// A window of the window layer: a thin, non-owning wrapper of an HWND with the
// operations the application's windows use, and the message map through which
// a window class names its handlers. Every operation may be called from any
// thread; the system routes what needs the window's own thread.

#include <windows.h>
#include <commctrl.h>

#include <span>

#include "installer/app/framework/app_string.h"

class CWnd;

// One row of a message map: a message (for WM_COMMAND, a control id and
// notification) and the member that handles it.
struct MessageMapEntry {
    enum class Kind { Message, Command };
    Kind kind;
    UINT message;  // the message, or the control id for Kind::Command
    UINT code;     // the notification code for Kind::Command
    void (CWnd::*handler)();
    LRESULT (CWnd::*handlerWithArgs)(WPARAM, LPARAM);
};

// A message handled by a member without arguments.
template <typename T>
constexpr MessageMapEntry OnMessage(UINT message, void (T::*handler)()) {
    return {MessageMapEntry::Kind::Message, message, 0, static_cast<void (CWnd::*)()>(handler), nullptr};
}
// A message handled by a member that takes its two parameters and gives its result.
template <typename T>
constexpr MessageMapEntry OnMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
    return {MessageMapEntry::Kind::Message, message, 0, nullptr,
            static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(handler)};
}
// A button's click (WM_COMMAND with BN_CLICKED from control id).
template <typename T>
constexpr MessageMapEntry OnCommand(UINT id, void (T::*handler)()) {
    return {MessageMapEntry::Kind::Command, id, BN_CLICKED, static_cast<void (CWnd::*)()>(handler), nullptr};
}

class CWnd {
  public:
    CWnd() = default;
    explicit CWnd(HWND hwnd) : m_hWnd(hwnd) {}
    virtual ~CWnd() = default;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // A wrapper of the child control with that id; its handle is null when
    // there is none.
    CWnd GetDlgItem(int id) const { return CWnd(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    static CWnd GetFocus() { return CWnd(::GetFocus()); }

    BOOL ShowWindow(int command) const { return ::ShowWindow(m_hWnd, command); }
    BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void SetWindowText(const wchar_t* text) const { ::SetWindowTextW(m_hWnd, text ? text : L""); }
    CString GetWindowText() const;
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
    void ScreenToClient(RECT* rect) const;
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) const {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) const {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    // Removes, then adds extended style bits; flags go to SetWindowPos when
    // given, so that the frame takes the change.
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) const;
    HICON SetIcon(HICON icon, BOOL big) const {
        return reinterpret_cast<HICON>(
            ::SendMessageW(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    void Invalidate(BOOL erase = TRUE) const { ::InvalidateRect(m_hWnd, nullptr, erase); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    // A message box owned by this window.
    int MessageBox(const wchar_t* text, const wchar_t* caption = nullptr, UINT type = MB_OK) const;

    // Called by the modal loop for each message to this window or its
    // children before it is dispatched; TRUE when it was handled here.
    virtual BOOL PreTranslateMessage(MSG* message);

    HWND m_hWnd = nullptr;

  protected:
    // The handlers of this window class; the most derived class's table is used.
    virtual std::span<const MessageMapEntry> GetMessageMap() const { return {}; }
    // From inside a handler: leave the message being handled to the system's
    // default handling, as if no handler had taken it.
    void Default() { m_bDefault = true; }
    // Looks the message up in the map and runs its handler. FALSE when the map
    // has none or the handler asked for the default handling.
    BOOL DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  private:
    bool m_bDefault = false;
};

// Binds controls of a dialog to members.
class CDataExchange {
  public:
    explicit CDataExchange(HWND dialog) : m_hDialog(dialog) {}
    HWND m_hDialog;
};

// The control with that id becomes the member's window.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

class CProgressCtrl : public CWnd {
  public:
    void SetRange(short lower, short upper) const { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    int SetPos(int position) const { return static_cast<int>(SendMessage(PBM_SETPOS, position)); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};
