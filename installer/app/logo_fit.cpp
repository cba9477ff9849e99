#include "installer/app/logo_fit.h"

#include <cmath>

namespace {

int Truncate(double value) {
    return static_cast<int>(std::trunc(value));
}

}  // namespace

RECT FitLogo(int width, int height, const RECT& box, unsigned flags) {
    RECT out = {box.left, box.top, box.left, box.top};
    if (width <= 0 || height <= 0) return out;
    const int boxW = box.right - box.left;
    const int boxH = box.bottom - box.top;
    const double r = static_cast<double>(width) / height;
    int x = 0;
    int w = 0;
    int h = 0;
    if (width <= boxW && height <= boxH) {
        const double s = (flags & LOGO_FIT_SCALE_UP) ? static_cast<double>(boxW) / width : 1.0;
        w = Truncate(width * s);
        h = Truncate(height * s);
        x = box.left + (boxW - w) / 2;
    } else if (boxH > 0 && r > static_cast<double>(boxW) / boxH) {
        x = box.left;
        w = boxW;
        h = Truncate(boxW / r);
    } else {
        w = Truncate(boxH * r);
        x = box.left + Truncate((boxW - boxH * r) * 0.5);
        h = boxH;
    }
    out.left = x;
    out.top = box.top;
    out.right = x + w;
    out.bottom = box.top + h;
    return out;
}

bool IsPngPath(const CString& path) {
    if (path.GetLength() < 3) return false;
    CString tail = path.Right(3);
    return tail.MakeUpper() == L"PNG";
}
