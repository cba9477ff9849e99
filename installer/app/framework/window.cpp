#include "installer/app/framework/window.h"

#include <vector>

CString CWnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthW(m_hWnd);
    if (length <= 0) return CString();
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    const int read = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
    return CString(text.data(), read);
}

void CWnd::ScreenToClient(RECT* rect) const {
    if (!rect) return;
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) const {
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE));
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

int CWnd::MessageBox(const wchar_t* text, const wchar_t* caption, UINT type) const {
    return ::MessageBoxW(m_hWnd, text ? text : L"", caption ? caption : L"", type);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    for (const MessageMapEntry& entry : GetMessageMap()) {
        const bool matches =
            entry.kind == MessageMapEntry::Kind::Command
                ? message == WM_COMMAND && LOWORD(wParam) == entry.message && HIWORD(wParam) == entry.code
                : message == entry.message;
        if (!matches) continue;
        // A handler may send messages to its own window: keep the outer
        // message's request for the default handling apart.
        const bool outer = m_bDefault;
        m_bDefault = false;
        LRESULT value = 0;
        if (entry.handlerWithArgs) {
            value = (this->*entry.handlerWithArgs)(wParam, lParam);
        } else {
            (this->*entry.handler)();
        }
        const bool handled = !m_bDefault;
        m_bDefault = outer;
        if (result) *result = value;
        return handled;
    }
    return FALSE;
}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
    if (!exchange) return;
    control.m_hWnd = ::GetDlgItem(exchange->m_hDialog, id);
}
