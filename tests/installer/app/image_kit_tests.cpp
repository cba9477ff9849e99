#include <doctest.h>

#include <iterator>
#include <vector>

#include "installer/app/framework/image_file.h"
#include "tests/installer/app/image_fixtures.h"
#include "tests/installer/app/memory_canvas.h"

namespace {

struct Rgba {
    int r, g, b, a;
};

Rgba At(const CImageFile& image, UINT x, UINT y) {
    const uint32_t p = image.Pixels().bgra[y * image.GetWidth() + x];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF),
            static_cast<int>(p >> 24)};
}

void CheckNear(Rgba got, Rgba want, int tolerance) {
    CHECK(abs(got.r - want.r) <= tolerance);
    CHECK(abs(got.g - want.g) <= tolerance);
    CHECK(abs(got.b - want.b) <= tolerance);
    CHECK(abs(got.a - want.a) <= tolerance);
}

// One row: a black pixel, then a white one.
ImagePixels BlackThenWhite() {
    ImagePixels two;
    two.width = 2;
    two.height = 1;
    two.bgra = {0xFF000000u, 0xFFFFFFFFu};
    return two;
}

}  // namespace

TEST_CASE("each picture format decodes to the pixels its maker reports") {
    CImageFile image;
    REQUIRE(image.Decode(kPngRgba2x2, IMAGE_FORMAT_PNG));
    CHECK(image.GetFormat() == IMAGE_FORMAT_PNG);
    CHECK(image.GetWidth() == 2);
    CHECK(image.GetHeight() == 2);
    CHECK(image.HasAlpha());
    CheckNear(At(image, 0, 0), {255, 0, 0, 255}, 0);
    CheckNear(At(image, 1, 0), {0, 255, 0, 255}, 0);
    CheckNear(At(image, 0, 1), {0, 0, 255, 255}, 0);
    CheckNear(At(image, 1, 1), {255, 255, 255, 127}, 0);

    REQUIRE(image.Decode(kBmpBlue3x2, IMAGE_FORMAT_BMP));
    CHECK(image.GetWidth() == 3);
    CHECK(image.GetHeight() == 2);
    CHECK_FALSE(image.HasAlpha());
    CheckNear(At(image, 2, 1), {0x20, 0x40, 0x80, 255}, 0);

    REQUIRE(image.Decode(kJpegRed8x8, IMAGE_FORMAT_JPEG));
    CHECK(image.GetWidth() == 8);
    CheckNear(At(image, 3, 5), {0xC0, 0x40, 0x20, 255}, 6);

    REQUIRE(image.Decode(kGifLimeAndClear, IMAGE_FORMAT_GIF));
    CHECK(image.GetWidth() == 2);
    CHECK(image.GetHeight() == 1);
    CHECK(image.HasAlpha());
    CheckNear(At(image, 0, 0), {0, 255, 0, 255}, 0);
    CHECK(At(image, 1, 0).a == 0);
}

TEST_CASE("a picture asked for as PNG falls back to the decoder that knows it") {
    struct Case {
        std::span<const uint8_t> bytes;
        ImageFormat format;
    };
    const Case cases[] = {{kBmpBlue3x2, IMAGE_FORMAT_BMP},
                          {kJpegRed8x8, IMAGE_FORMAT_JPEG},
                          {kGifLimeAndClear, IMAGE_FORMAT_GIF}};
    for (const Case& c : cases) {
        CImageFile image;
        CHECK(image.Decode(c.bytes, IMAGE_FORMAT_PNG));
        CHECK(image.GetFormat() == c.format);
    }
}

TEST_CASE("a progressive JPEG may have 100 scans; one that repeats a scan beyond gives no picture") {
    const std::vector<uint8_t> picture(std::begin(kJpegProgressive16), std::end(kJpegProgressive16));
    // The library only warns at a repeated scan and reads the whole picture again.
    auto repeated = [&](size_t extra) {
        std::vector<uint8_t> bytes(picture.begin(), picture.begin() + kJpegProgressiveEnd);
        for (size_t i = 0; i < extra; ++i)
            bytes.insert(bytes.end(), picture.begin() + kJpegProgressiveLastScan,
                         picture.begin() + kJpegProgressiveEnd);
        bytes.insert(bytes.end(), picture.begin() + kJpegProgressiveEnd, picture.end());
        return bytes;
    };
    struct Case {
        size_t extra;
        bool decodes;
    };
    for (const Case& c : {Case{0, true}, Case{90, true}, Case{91, false}, Case{5000, false}}) {
        CAPTURE(c.extra);
        CImageFile image;
        CHECK(image.Decode(repeated(c.extra), IMAGE_FORMAT_JPEG) == (c.decodes ? TRUE : FALSE));
    }
}

TEST_CASE("damaged or foreign bytes give no picture and no crash") {
    std::vector<uint8_t> cutPng(kPngRgba2x2, kPngRgba2x2 + 60);
    std::vector<uint8_t> cutGif(kGifLimeAndClear, kGifLimeAndClear + 20);
    std::vector<uint8_t> text = {0x68, 0x65, 0x6C, 0x6C, 0x6F};
    for (std::vector<uint8_t>* bytes : {&cutPng, &cutGif, &text}) {
        CImageFile image;
        CHECK_FALSE(image.Decode(*bytes, IMAGE_FORMAT_PNG));
        CHECK_FALSE(image.IsValid());
        CHECK(image.GetWidth() == 0);
    }
    CImageFile missing;
    CHECK_FALSE(missing.Load(L"Z:\\no\\such\\logo.png", IMAGE_FORMAT_PNG));
}

TEST_CASE("reducing averages and a uniform picture stays uniform at any size") {
    const ImagePixels two = BlackThenWhite();
    const std::vector<uint32_t> one = ResamplePremultiplied(two, 1, 1);
    REQUIRE(one.size() == 1);
    CHECK(one[0] == 0xFF808080u);

    ImagePixels flat;
    flat.width = 3;
    flat.height = 2;
    flat.bgra.assign(6, 0xFF204080u);
    for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {7u, 5u}, {40u, 3u}}) {
        for (uint32_t p : ResamplePremultiplied(flat, w, h))
            CHECK(p == 0xFF204080u);
    }
    CHECK(ResamplePremultiplied(flat, 0, 4).empty());
}

TEST_CASE("enlarging interpolates between neighbours, and equal sizes copy") {
    const ImagePixels two = BlackThenWhite();
    const std::vector<uint32_t> four = ResamplePremultiplied(two, 4, 1);
    REQUIRE(four.size() == 4);
    CHECK(four[0] == 0xFF000000u);
    CHECK(four[3] == 0xFFFFFFFFu);
    CHECK((four[1] & 0xFF) > 0);
    CHECK((four[1] & 0xFF) < (four[2] & 0xFF));
    CHECK((four[2] & 0xFF) < 0xFF);
    CHECK(ResamplePremultiplied(two, 2, 1) == two.bgra);
}

TEST_CASE("alpha is premultiplied before blending") {
    // Half-transparent red over blue: half of each.
    CHECK(BlendOver(0xFF0000FFu, 0x80800000u) == 0xFF80007Fu);
    CHECK(BlendOver(0xFF123456u, 0x00000000u) == 0xFF123456u);
    CHECK(BlendOver(0xFF123456u, 0xFFABCDEFu) == 0xFFABCDEFu);
}

TEST_CASE("drawing stretches the picture into the rectangle and blends it over the context") {
    MemoryCanvas canvas(8, 8, 0x000000FFu);  // blue
    CImageFile image;
    REQUIRE(image.Decode(kPngRgba2x2, IMAGE_FORMAT_PNG));
    const RECT dest = {2, 2, 6, 6};
    REQUIRE(image.Draw(canvas.dc, dest));
    CHECK(canvas.Pixel(2, 2) == 0xFF0000u);  // the red corner, scaled up
    CHECK(canvas.Pixel(5, 2) == 0x00FF00u);
    CHECK(canvas.Pixel(0, 0) == 0x0000FFu);  // outside the rectangle: untouched
    CHECK(canvas.Pixel(7, 7) == 0x0000FFu);
    // The half-transparent white corner lets half of the blue through.
    const uint32_t corner = canvas.Pixel(5, 5);
    CHECK(((corner >> 16) & 0xFF) >= 0x70);
    CHECK(((corner >> 16) & 0xFF) <= 0x90);
    CHECK((corner & 0xFF) == 0xFF);
    CHECK_FALSE(image.Draw(canvas.dc, RECT{4, 4, 4, 9}));
}
