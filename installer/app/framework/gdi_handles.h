#pragma once
// Owning types for the GDI objects the window layer makes.

#include <windows.h>

#include "platform/owned.h"

namespace gdi_detail {
inline void DeleteMemoryDc(HDC dc) {
    ::DeleteDC(dc);
}
inline void DeleteBitmap(HBITMAP bitmap) {
    ::DeleteObject(bitmap);
}
}  // namespace gdi_detail

// A context made by CreateCompatibleDC.
using UniqueMemoryDc = Owned<PointerTraits<HDC, gdi_detail::DeleteMemoryDc>>;
using UniqueBitmap = Owned<PointerTraits<HBITMAP, gdi_detail::DeleteBitmap>>;
