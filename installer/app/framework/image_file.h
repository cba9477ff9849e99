#pragma once
// The image kit: a picture read from a file or from bytes (PNG, BMP, JPEG or
// GIF), kept as 32-bit pixels, and drawn scaled into a rectangle of a device
// context with smoothing and with its alpha channel blended over what the
// context already shows.

#include <windows.h>

#include <cstdint>
#include <span>

#include "installer/app/framework/image_pixels.h"

enum ImageFormat : int {
    IMAGE_FORMAT_UNKNOWN = 0,
    IMAGE_FORMAT_PNG = 1,
    IMAGE_FORMAT_BMP = 2,
    IMAGE_FORMAT_JPEG = 3,
    IMAGE_FORMAT_GIF = 4,
};

// The largest picture file read.
constexpr DWORD kMaxImageFileBytes = 64u << 20;

class CImageFile {
  public:
    // Reads the file and decodes it as the preferred format, then, when that
    // fails, as BMP, JPEG and GIF in this order. FALSE, and an empty image,
    // when no decoder takes it or the file can't be read.
    BOOL Load(const wchar_t* path, ImageFormat preferred);
    BOOL Decode(std::span<const uint8_t> bytes, ImageFormat preferred);

    BOOL IsValid() const { return !m_pixels.empty(); }
    UINT GetWidth() const { return m_pixels.width; }
    UINT GetHeight() const { return m_pixels.height; }
    BOOL HasAlpha() const { return m_pixels.hasAlpha; }
    // The format that decoded the picture.
    ImageFormat GetFormat() const { return m_format; }
    const ImagePixels& Pixels() const { return m_pixels; }

    // Draws the whole picture stretched into dest. FALSE for an empty image,
    // an empty or oversized rectangle, or when the context can't be drawn on.
    BOOL Draw(HDC dc, const RECT& dest) const;
    void Destroy();

  private:
    ImagePixels m_pixels;
    ImageFormat m_format = IMAGE_FORMAT_UNKNOWN;
};
