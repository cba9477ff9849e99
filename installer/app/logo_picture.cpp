#include "installer/app/logo_picture.h"

#include "installer/app/framework/image_file.h"
#include "platform/bounded_text.h"
#include "installer/app/framework/gdi_handles.h"
#include "platform/owned.h"

CLogoPicture::CLogoPicture() {
    InitFolder();
}

BOOL CLogoPicture::InitFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        wchar_t* slash = wcsrchr(folder, L'\\');
        if (slash) slash[1] = L'\0';
    } else {
        folder[0] = L'\0';
    }
    SafeConcatW(folder, MAX_PATH, L"Res");
    m_strFolder = folder;
    return TRUE;
}

BOOL CLogoPicture::Draw(HDC dc, const RECT& box, const CString& path, unsigned flags) {
    return IsPngPath(path) ? DrawPngFile(dc, box, path, flags) : DrawBitmapFile(dc, box, path, flags);
}

BOOL DrawBitmapFile(HDC dc, const RECT& box, const CString& path, unsigned flags) {
    UniqueBitmap bitmap(
        static_cast<HBITMAP>(::LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)));
    if (!bitmap) return FALSE;
    BITMAP info = {};
    if (!::GetObjectW(bitmap.get(), sizeof(info), &info)) return FALSE;
    UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    if (!memory) return FALSE;
    HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    const RECT target = FitLogo(info.bmWidth, info.bmHeight, box, flags);
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 memory.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    ::SelectObject(memory.get(), old);
    return TRUE;
}

BOOL DrawPngFile(HDC dc, const RECT& box, const CString& path, unsigned flags) {
    CImageFile image;
    if (!image.Load(path, IMAGE_FORMAT_PNG)) return FALSE;
    const RECT target =
        FitLogo(static_cast<int>(image.GetWidth()), static_cast<int>(image.GetHeight()), box, flags);
    image.Draw(dc, target);
    image.Destroy();
    return TRUE;
}

HICON LoadIconFile(const CString& path) {
    return static_cast<HICON>(
        ::LoadImageW(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
}
