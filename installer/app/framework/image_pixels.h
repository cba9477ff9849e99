#pragma once
// Pixels of the image kit and the pure steps of drawing them: smoothing
// resampling and alpha blending.

#include <windows.h>

#include <cstdint>
#include <vector>

// The most pixels a picture or a drawn rectangle may have.
constexpr uint64_t kMaxImagePixels = 1u << 25;

// Rows top-down; each pixel 0xAARRGGBB (the bytes B, G, R, A in memory) with
// straight (not premultiplied) alpha.
struct ImagePixels {
    UINT width = 0;
    UINT height = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> bgra;

    bool empty() const { return width == 0 || height == 0 || bgra.size() != uint64_t{width} * height; }
    void clear() {
        width = height = 0;
        hasAlpha = false;
        bgra.clear();
    }
};

// The picture resampled to width x height with a triangle filter whose
// radius is one source pixel when enlarging and one destination pixel's
// extent when reducing, so that reducing averages and enlarging interpolates;
// edges repeat their last pixel. The result is premultiplied by alpha.
// Empty when either side of source or target is 0 or the target is too large.
std::vector<uint32_t> ResamplePremultiplied(const ImagePixels& source, UINT width, UINT height);

// A premultiplied pixel laid over an opaque one.
uint32_t BlendOver(uint32_t background, uint32_t premultiplied);
