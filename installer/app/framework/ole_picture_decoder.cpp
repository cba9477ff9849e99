#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cstring>

#include "installer/app/framework/image_decoders.h"
#include "installer/app/framework/gdi_handles.h"
#include "platform/owned.h"

namespace {

void GlobalFreeNoResult(HGLOBAL block) {
    ::GlobalFree(block);
}
using UniqueGlobal = Owned<PointerTraits<HGLOBAL, GlobalFreeNoResult>>;

// COM for the loader, on threads that have not started it themselves.
class ComScope {
  public:
    ComScope() : m_started(SUCCEEDED(::CoInitialize(nullptr))) {}
    ~ComScope() {
        if (m_started) ::CoUninitialize();
    }

  private:
    bool m_started;
};

ComPtr<IPicture> LoadPicture(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return ComPtr<IPicture>();
    UniqueGlobal block(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!block) return ComPtr<IPicture>();
    void* target = ::GlobalLock(block.get());
    if (!target) return ComPtr<IPicture>();
    std::memcpy(target, bytes.data(), bytes.size());
    ::GlobalUnlock(block.get());
    ComPtr<IStream> stream;
    // The stream leaves the block to its owner here.
    if (FAILED(::CreateStreamOnHGlobal(block.get(), FALSE, stream.put()))) return ComPtr<IPicture>();
    ComPtr<IPicture> picture;
    if (FAILED(::OleLoadPicture(stream.get(), static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(picture.put())))) {
        return ComPtr<IPicture>();
    }
    return picture;
}

// The picture drawn onto a white or a black background of a top-down 32-bit
// bitmap; false when it can't be drawn.
bool RenderOnto(IPicture* picture, UINT width, UINT height, uint32_t background, std::vector<uint32_t>& out) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!bitmap || !dc || !bits) return false;
    HGDIOBJ old = ::SelectObject(dc.get(), bitmap.get());
    auto* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + static_cast<size_t>(width) * height, background);
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    const HRESULT hr = picture->Render(dc.get(), 0, 0, static_cast<LONG>(width), static_cast<LONG>(height), 0,
                                       hmHeight, hmWidth, -hmHeight, nullptr);
    ::GdiFlush();
    if (SUCCEEDED(hr)) out.assign(pixels, pixels + static_cast<size_t>(width) * height);
    ::SelectObject(dc.get(), old);
    return SUCCEEDED(hr);
}

// Any picture the system's loader reads, in pixels. Transparent parts come out
// as alpha: drawn on black and on white, a pixel that shows the background
// lets it through.
bool DecodeWithPictureLoader(std::span<const uint8_t> bytes, ImagePixels& out) {
    out.clear();
    ComScope com;
    ComPtr<IPicture> picture = LoadPicture(bytes);
    if (!picture) return false;
    short type = PICTYPE_UNINITIALIZED;
    OLE_HANDLE handle = 0;
    if (FAILED(picture.get()->get_Type(&type)) || type != PICTYPE_BITMAP ||
        FAILED(picture.get()->get_Handle(&handle))) {
        return false;
    }
    BITMAP bitmap = {};
    if (!::GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), sizeof(bitmap), &bitmap)) {
        return false;
    }
    if (bitmap.bmWidth <= 0 || bitmap.bmHeight <= 0) return false;
    const UINT width = static_cast<UINT>(bitmap.bmWidth);
    const UINT height = static_cast<UINT>(bitmap.bmHeight);
    if (uint64_t{width} * height > kMaxImagePixels) return false;
    std::vector<uint32_t> onBlack;
    std::vector<uint32_t> onWhite;
    if (!RenderOnto(picture.get(), width, height, 0x00000000u, onBlack) ||
        !RenderOnto(picture.get(), width, height, 0x00FFFFFFu, onWhite)) {
        return false;
    }
    out.bgra.resize(onBlack.size());
    bool anyTransparent = false;
    for (size_t i = 0; i < onBlack.size(); ++i) {
        // On black a pixel shows c*a; on white c*a + (1-a): the difference is 1-a.
        const int lift = static_cast<int>(onWhite[i] & 0xFF) - static_cast<int>(onBlack[i] & 0xFF);
        const uint32_t alpha = static_cast<uint32_t>(255 - std::clamp(lift, 0, 255));
        uint32_t pixel = 0;
        if (alpha != 0) {
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t shown = (onBlack[i] >> shift) & 0xFF;
                pixel |= std::min<uint32_t>(255, (shown * 255 + alpha / 2) / alpha) << shift;
            }
        }
        anyTransparent = anyTransparent || alpha != 255;
        out.bgra[i] = pixel | (alpha << 24);
    }
    out.width = width;
    out.height = height;
    out.hasAlpha = anyTransparent;
    return true;
}

}  // namespace

bool DecodeBmp(std::span<const uint8_t> bytes, ImagePixels& out) {
    out.clear();
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    return DecodeWithPictureLoader(bytes, out);
}

bool DecodeGif(std::span<const uint8_t> bytes, ImagePixels& out) {
    out.clear();
    if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF8", 4) != 0) return false;
    return DecodeWithPictureLoader(bytes, out);
}
