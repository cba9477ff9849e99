#include "installer/app/framework/image_file.h"

#include "installer/app/framework/image_decoders.h"
#include "installer/app/framework/gdi_handles.h"
#include "platform/owned.h"
#include "platform/win_handles.h"

namespace {

using Decoder = bool (*)(std::span<const uint8_t>, ImagePixels&);

struct DecoderRow {
    ImageFormat format;
    Decoder decode;
};
// The order in which the formats are tried after the preferred one.
constexpr DecoderRow kDecoders[] = {
    {IMAGE_FORMAT_PNG, DecodePng},
    {IMAGE_FORMAT_BMP, DecodeBmp},
    {IMAGE_FORMAT_JPEG, DecodeJpeg},
    {IMAGE_FORMAT_GIF, DecodeGif},
};

bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>& out) {
    UniqueFileHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxImageFileBytes) {
        return false;
    }
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return ::ReadFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &read, nullptr) &&
           read == out.size();
}

}  // namespace

BOOL CImageFile::Load(const wchar_t* path, ImageFormat preferred) {
    Destroy();
    if (!path || !*path) return FALSE;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return FALSE;
    return Decode(bytes, preferred);
}

BOOL CImageFile::Decode(std::span<const uint8_t> bytes, ImageFormat preferred) {
    Destroy();
    for (const DecoderRow& row : kDecoders) {
        if (row.format == preferred && row.decode(bytes, m_pixels)) {
            m_format = row.format;
            return TRUE;
        }
    }
    for (const DecoderRow& row : kDecoders) {
        if (row.format == IMAGE_FORMAT_PNG || row.format == preferred) continue;
        if (row.decode(bytes, m_pixels)) {
            m_format = row.format;
            return TRUE;
        }
    }
    m_pixels.clear();
    return FALSE;
}

void CImageFile::Destroy() {
    m_pixels.clear();
    m_format = IMAGE_FORMAT_UNKNOWN;
}

BOOL CImageFile::Draw(HDC dc, const RECT& dest) const {
    if (!dc || !IsValid()) return FALSE;
    const LONG width = dest.right - dest.left;
    const LONG height = dest.bottom - dest.top;
    if (width <= 0 || height <= 0) return FALSE;
    const std::vector<uint32_t> scaled =
        ResamplePremultiplied(m_pixels, static_cast<UINT>(width), static_cast<UINT>(height));
    if (scaled.empty()) return FALSE;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    if (!bitmap || !memory || !bits) return FALSE;
    HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    auto* pixels = static_cast<uint32_t*>(bits);
    const size_t count = scaled.size();
    // What the context shows under the picture, for the blend.
    const bool blend =
        m_pixels.hasAlpha && ::BitBlt(memory.get(), 0, 0, width, height, dc, dest.left, dest.top, SRCCOPY);
    ::GdiFlush();
    for (size_t i = 0; i < count; ++i) {
        pixels[i] = blend ? BlendOver(pixels[i], scaled[i]) : BlendOver(0x00FFFFFFu, scaled[i]);
    }
    const BOOL drawn = ::BitBlt(dc, dest.left, dest.top, width, height, memory.get(), 0, 0, SRCCOPY);
    ::SelectObject(memory.get(), old);
    return drawn;
}
