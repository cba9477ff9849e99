#include <doctest.h>

#include "installer/app/logo_fit.h"

TEST_CASE("the logo keeps its proportions and sits at the box's top") {
    struct Case {
        int width, height;
        RECT box;
        unsigned flags;
        RECT expected;
    };
    const Case cases[] = {
        // Fits: with the flag as wide as the box, without it centred as it is.
        {100, 20, {0, 0, 400, 100}, LOGO_FIT_SCALE_UP, {0, 0, 400, 80}},
        {100, 20, {0, 0, 400, 100}, 0, {150, 0, 250, 20}},
        // Fits, but scaled to the box's width it grows below it.
        {100, 50, {10, 5, 410, 105}, LOGO_FIT_SCALE_UP, {10, 5, 410, 205}},
        // Too large and relatively wider: full width at the top.
        {800, 100, {0, 0, 400, 100}, LOGO_FIT_SCALE_UP, {0, 0, 400, 50}},
        // Too large and relatively taller: full height, centred.
        {200, 200, {0, 0, 400, 100}, LOGO_FIT_SCALE_UP, {150, 0, 250, 100}},
        {200, 200, {20, 30, 420, 130}, 0, {170, 30, 270, 130}},
        // Exactly the box.
        {400, 100, {0, 0, 400, 100}, LOGO_FIT_SCALE_UP, {0, 0, 400, 100}},
        {400, 100, {0, 0, 400, 100}, 0, {0, 0, 400, 100}},
        // Odd leftovers are halved towards zero.
        {101, 20, {0, 0, 400, 100}, 0, {149, 0, 250, 20}},
    };
    for (const Case& c : cases) {
        const RECT got = FitLogo(c.width, c.height, c.box, c.flags);
        CAPTURE(c.width);
        CAPTURE(c.height);
        CHECK(got.left == c.expected.left);
        CHECK(got.top == c.expected.top);
        CHECK(got.right == c.expected.right);
        CHECK(got.bottom == c.expected.bottom);
    }
}

TEST_CASE("a picture without pixels is placed nowhere") {
    const RECT box = {0, 0, 400, 100};
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 10}}) {
        const RECT got = FitLogo(w, h, box, LOGO_FIT_SCALE_UP);
        CHECK(got.right - got.left == 0);
        CHECK(got.bottom - got.top == 0);
    }
}

TEST_CASE("names ending in PNG in any letter case go to the image kit") {
    struct Case {
        const wchar_t* path;
        bool png;
    };
    const Case cases[] = {{L"C:\\p\\logo.png", true},
                          {L"logo.Png", true},
                          {L"LOGO.PNG", true},
                          {L"logo.pNg", true},
                          {L"logo.bmp", false},
                          {L"logo", false},
                          {L"png", true},
                          {L"ng", false},
                          {L"", false}};
    for (const Case& c : cases) {
        CAPTURE(c.path);
        CHECK(IsPngPath(c.path) == c.png);
    }
}
