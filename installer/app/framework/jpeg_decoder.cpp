#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// The library's header needs the standard types declared before it.
#include <jpeglib.h>

#include "installer/app/framework/image_decoders.h"

namespace {

// A progressive picture may repeat its scans without end, the library only
// warning, and each scan is a pass over the whole picture; real pictures have
// about ten.
constexpr int kMaxJpegScans = 100;

struct JpegErrorExit {
    jpeg_error_mgr manager;  // first, so that the library's pointer is ours
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

// The library never returns from an error; neither does this, it jumps back
// to the decoder, past C frames only.
void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorExit*>(info->err)->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr) {}

// Called as the library reads on; a scan beyond the limit is an error.
void LimitJpegScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) OnJpegError(info);
}

// All objects whose destructors matter live outside this function, so that
// the jump back to setjmp skips none.
bool DecodeJpegInto(jpeg_decompress_struct* info, JpegErrorExit* error, std::span<const uint8_t> bytes,
                    ImagePixels& out) {
    info->err = jpeg_std_error(&error->manager);
    error->manager.error_exit = OnJpegError;
    error->manager.output_message = IgnoreJpegMessage;
    if (setjmp(error->jump)) {
        jpeg_destroy_decompress(info);
        out.clear();
        return false;
    }
    jpeg_create_decompress(info);
    error->progress.progress_monitor = LimitJpegScans;
    info->progress = &error->progress;
    jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK ||
        uint64_t{info->image_width} * info->image_height > kMaxImagePixels || info->image_width == 0 ||
        info->image_height == 0) {
        jpeg_destroy_decompress(info);
        return false;
    }
    info->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(info);
    out.width = info->output_width;
    out.height = info->output_height;
    out.hasAlpha = false;
    out.bgra.assign(static_cast<size_t>(out.width) * out.height, 0);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(&out.bgra[static_cast<size_t>(info->output_scanline) * out.width]);
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    // The library writes 0xFF as alpha for BGRA output.
    return true;
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> bytes, ImagePixels& out) {
    out.clear();
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return false;
    auto info = std::make_unique<jpeg_decompress_struct>();
    auto error = std::make_unique<JpegErrorExit>();
    std::memset(info.get(), 0, sizeof(*info));
    std::memset(&error->manager, 0, sizeof(error->manager));
    return DecodeJpegInto(info.get(), error.get(), bytes, out);
}
