#include <doctest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "installer/app/logo_picture.h"
#include "tests/installer/app/image_fixtures.h"
#include "tests/installer/app/memory_canvas.h"

namespace {

// Picture files under fresh names in the temporary folder, removed afterwards.
class PictureFiles {
  public:
    PictureFiles() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"logo-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
    }
    ~PictureFiles() {
        for (const std::wstring& file : m_files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    CString Write(const wchar_t* name, std::span<const uint8_t> bytes) {
        const std::wstring path = m_folder + name;
        FILE* f = _wfopen(path.c_str(), L"wb");
        REQUIRE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        m_files.push_back(path);
        return CString(path.c_str());
    }

  private:
    std::wstring m_folder;
    std::vector<std::wstring> m_files;
};

}  // namespace

TEST_CASE("the painter is chosen by the name: PNG names go to the image kit, all others to GDI") {
    PictureFiles files;
    const RECT box = {0, 0, 40, 20};
    struct Case {
        const wchar_t* name;
        std::span<const uint8_t> bytes;
        bool drawn;
        uint32_t middle;  // the colour the brown bitmap fills the box with
    };
    const Case cases[] = {
        {L"brown.bmp", kBmpBrown4x2, true, 0xC08040},
        {L"brown", kBmpBrown4x2, true, 0xC08040},
        // A bitmap under a PNG name: the image kit falls back to its BMP decoder.
        {L"brown.PnG", kBmpBrown4x2, true, 0xC08040},
        {L"logo.png", kPngRgba2x2, true, 0},
        // PNG bytes under a bitmap name: GDI can't load them.
        {L"logo.bmp", kPngRgba2x2, false, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        MemoryCanvas canvas(40, 20, 0x00FFFFFFu);
        CLogoPicture logo;
        const CString path = files.Write(c.name, c.bytes);
        CHECK(logo.Draw(canvas.dc, box, path, LOGO_FIT_SCALE_UP) == (c.drawn ? TRUE : FALSE));
        // 4 x 2 and 2 x 2 pictures both fit; scaled to the box's width the first fills it.
        if (c.drawn && c.bytes.data() == kBmpBrown4x2) {
            CHECK(canvas.Pixel(20, 10) == c.middle);
            CHECK(canvas.Pixel(0, 0) == c.middle);
            CHECK(canvas.Pixel(39, 19) == c.middle);
        }
        if (!c.drawn) CHECK(canvas.Pixel(20, 10) == 0xFFFFFF);
    }
    CLogoPicture logo;
    MemoryCanvas canvas(40, 20, 0x00FFFFFFu);
    CHECK_FALSE(logo.Draw(canvas.dc, box, CString(L"Z:\\missing\\logo.png"), LOGO_FIT_SCALE_UP));
    CHECK_FALSE(DrawBitmapFile(canvas.dc, box, CString(L"Z:\\missing\\logo.bmp"), LOGO_FIT_SCALE_UP));
}

TEST_CASE("the logo's resource folder is the program's folder and Res") {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1) + L"Res";
    CLogoPicture logo;
    CHECK(std::wstring(logo.m_strFolder.GetString()) == folder);
}
