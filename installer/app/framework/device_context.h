#pragma once
// Device contexts of a window, each released when it goes out of scope.

#include <windows.h>

#include "installer/app/framework/window.h"

class CDC {
  public:
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) const { return ::DrawIcon(m_hDC, x, y, icon); }

  protected:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    HDC m_hDC = nullptr;
};

// The painting context of a WM_PAINT: BeginPaint on construction (which erases
// the background), EndPaint on destruction.
class CPaintDC : public CDC {
  public:
    explicit CPaintDC(const CWnd& window);
    ~CPaintDC();
    PAINTSTRUCT m_ps{};

  private:
    HWND m_hWnd;
};

// The client area's context, outside painting.
class CClientDC : public CDC {
  public:
    explicit CClientDC(const CWnd& window);
    ~CClientDC();

  private:
    HWND m_hWnd;
};
