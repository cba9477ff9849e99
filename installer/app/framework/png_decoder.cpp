#include <png.h>

#include <cstring>

#include "installer/app/framework/image_decoders.h"

bool DecodePng(std::span<const uint8_t> bytes, ImagePixels& out) {
    out.clear();
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof(kSignature) || std::memcmp(bytes.data(), kSignature, sizeof(kSignature)) != 0) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    if (image.width == 0 || image.height == 0 || uint64_t{image.width} * image.height > kMaxImagePixels) {
        png_image_free(&image);
        return false;
    }
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    // The library frees its state itself when a read fails.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(image.width * 4),
                               nullptr)) {
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.hasAlpha = hasAlpha;
    out.bgra = std::move(pixels);
    return true;
}
