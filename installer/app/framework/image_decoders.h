#pragma once
// The image kit's decoders. Each looks at the bytes' signature first and
// takes only its own format; FALSE leaves out empty.

#include <cstdint>
#include <span>

#include "installer/app/framework/image_pixels.h"

bool DecodePng(std::span<const uint8_t> bytes, ImagePixels& out);
bool DecodeJpeg(std::span<const uint8_t> bytes, ImagePixels& out);
// Through the system's picture loader.
bool DecodeBmp(std::span<const uint8_t> bytes, ImagePixels& out);
bool DecodeGif(std::span<const uint8_t> bytes, ImagePixels& out);
