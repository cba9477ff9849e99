#pragma once
// How the logo is placed in its box, and which painter draws it.

#include <windows.h>

#include "installer/app/framework/app_string.h"

// Bit 0: a picture that fits inside the box is scaled up to the box's width.
enum LogoFitFlags : unsigned {
    LOGO_FIT_SCALE_UP = 1,
};

// Where a width x height picture goes in box (left, top, right, bottom):
// a picture that fits is centred horizontally at the box's top (with
// LOGO_FIT_SCALE_UP, as wide as the box, keeping its proportions, even when
// it then grows below it); a larger one that is relatively wider than the box
// fills its width at the top; any other fills its height, centred
// horizontally. An empty rectangle for a picture without pixels.
RECT FitLogo(int width, int height, const RECT& box, unsigned flags);

// Whether the painter for this path is the image kit.
bool IsPngPath(const CString& path);
