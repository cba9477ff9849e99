#include "installer/app/framework/image_pixels.h"

#include <algorithm>
#include <cmath>

namespace {

// The contributions of source positions to one target position.
struct Contribution {
    int first;                   // first source index (may lie outside; clamped when read)
    std::vector<float> weights;  // normalised, for first, first + 1, ...
};

std::vector<Contribution> ContributionsFor(UINT sourceLength, UINT targetLength) {
    std::vector<Contribution> out(targetLength);
    const double scale = static_cast<double>(sourceLength) / targetLength;
    const double radius = std::max(1.0, scale);
    for (UINT t = 0; t < targetLength; ++t) {
        const double center = (t + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::ceil(center - radius));
        const int last = static_cast<int>(std::floor(center + radius));
        Contribution& c = out[t];
        c.first = first;
        double sum = 0;
        for (int s = first; s <= last; ++s) {
            const double w = 1.0 - std::fabs(s - center) / radius;
            c.weights.push_back(static_cast<float>(w > 0 ? w : 0));
            sum += w > 0 ? w : 0;
        }
        for (float& w : c.weights)
            w = static_cast<float>(w / sum);
    }
    return out;
}

int Clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

uint8_t ToByte(float value) {
    const long rounded = std::lround(value);
    return static_cast<uint8_t>(rounded < 0 ? 0 : (rounded > 255 ? 255 : rounded));
}

}  // namespace

std::vector<uint32_t> ResamplePremultiplied(const ImagePixels& source, UINT width, UINT height) {
    if (source.empty() || width == 0 || height == 0 || uint64_t{width} * height > kMaxImagePixels) return {};
    const UINT sw = source.width;
    const UINT sh = source.height;
    // Premultiplied channels B, G, R, A as floats.
    std::vector<float> premultiplied(static_cast<size_t>(sw) * sh * 4);
    for (size_t i = 0; i < static_cast<size_t>(sw) * sh; ++i) {
        const uint32_t p = source.bgra[i];
        const float a = static_cast<float>(p >> 24) / 255.0f;
        premultiplied[i * 4 + 0] = static_cast<float>(p & 0xFF) * a;
        premultiplied[i * 4 + 1] = static_cast<float>((p >> 8) & 0xFF) * a;
        premultiplied[i * 4 + 2] = static_cast<float>((p >> 16) & 0xFF) * a;
        premultiplied[i * 4 + 3] = static_cast<float>(p >> 24);
    }
    const std::vector<Contribution> across = ContributionsFor(sw, width);
    const std::vector<Contribution> down = ContributionsFor(sh, height);
    // Rows first, into width x sh, then columns.
    std::vector<float> rows(static_cast<size_t>(width) * sh * 4, 0.0f);
    for (UINT y = 0; y < sh; ++y) {
        for (UINT x = 0; x < width; ++x) {
            const Contribution& c = across[x];
            float* out = &rows[(static_cast<size_t>(y) * width + x) * 4];
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const int s = Clamp(c.first + static_cast<int>(k), 0, static_cast<int>(sw) - 1);
                const float* in = &premultiplied[(static_cast<size_t>(y) * sw + s) * 4];
                for (int ch = 0; ch < 4; ++ch)
                    out[ch] += in[ch] * c.weights[k];
            }
        }
    }
    std::vector<uint32_t> result(static_cast<size_t>(width) * height);
    for (UINT y = 0; y < height; ++y) {
        const Contribution& c = down[y];
        for (UINT x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const int s = Clamp(c.first + static_cast<int>(k), 0, static_cast<int>(sh) - 1);
                const float* in = &rows[(static_cast<size_t>(s) * width + x) * 4];
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += in[ch] * c.weights[k];
            }
            const uint8_t a = ToByte(sum[3]);
            // A colour channel never exceeds its alpha in premultiplied form.
            const uint8_t b = std::min(ToByte(sum[0]), a);
            const uint8_t g = std::min(ToByte(sum[1]), a);
            const uint8_t r = std::min(ToByte(sum[2]), a);
            result[static_cast<size_t>(y) * width + x] =
                (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
        }
    }
    return result;
}

uint32_t BlendOver(uint32_t background, uint32_t premultiplied) {
    const uint32_t a = premultiplied >> 24;
    const uint32_t keep = 255 - a;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t top = (premultiplied >> shift) & 0xFF;
        const uint32_t bottom = (background >> shift) & 0xFF;
        // bottom * keep / 255, rounded.
        const uint32_t scaled = (bottom * keep + 127) / 255;
        out |= std::min<uint32_t>(top + scaled, 255) << shift;
    }
    return out;
}
