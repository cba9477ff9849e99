#pragma once
// The main window's logo: a picture file from the package drawn into the
// rectangle of the window's logo frame. A file whose name ends in "PNG" in any
// letter case goes to the image kit; any other file is loaded as a Windows
// bitmap and drawn through GDI. Both place the picture by the same fit rules.

#include <windows.h>

#include "installer/app/framework/app_string.h"
#include "installer/app/logo_fit.h"

class CLogoPicture {
  public:
    CLogoPicture();
    virtual ~CLogoPicture() = default;

    // m_strFolder := the program's folder with its backslash, then "Res".
    BOOL InitFolder();
    // The painter's result: TRUE when the picture was drawn.
    BOOL Draw(HDC dc, const RECT& box, const CString& path, unsigned flags);

    // Not used for drawing.
    CString m_strFolder;
};

// FALSE when the file can't be loaded as a bitmap.
BOOL DrawBitmapFile(HDC dc, const RECT& box, const CString& path, unsigned flags);
// FALSE when the image kit can't load the file.
BOOL DrawPngFile(HDC dc, const RECT& box, const CString& path, unsigned flags);
// The icon in the file at its default size, or null.
HICON LoadIconFile(const CString& path);
