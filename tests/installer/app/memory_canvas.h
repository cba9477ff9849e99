#pragma once
// A drawing target whose pixels a test can read.

#include <windows.h>

#include <cstdint>

// A 32-bit top-down bitmap selected into a memory context, filled with one colour.
struct MemoryCanvas {
    MemoryCanvas(int width, int height, uint32_t fill) : width(width) {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap =
            CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        for (int i = 0; i < width * height; ++i)
            bits[i] = fill;
    }
    ~MemoryCanvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    uint32_t Pixel(int x, int y) {
        GdiFlush();
        return bits[y * width + x] & 0xFFFFFF;
    }
    int width;
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
};
