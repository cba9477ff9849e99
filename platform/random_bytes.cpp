#include "platform/random_bytes.h"

#include "platform/upcalls.h"

namespace {

// A working pool gives a zero byte once in 256 draws; this many in a row
// means it does not work.
constexpr int kMaxRedraws = 64;

}  // namespace

ResultCode FillRandomBytes(void* buf, uint32_t n) {
    if (n == 0) return RC_SUCCESS;
    if (!buf) return RC_INVALID_ARG;
    return CryptoRandFillSeeded(buf, n);
}

ResultCode FillRandomNonZeroBytes(void* buf, uint32_t n) {
    RETURN_IF_FAILED(FillRandomBytes(buf, n));
    auto* bytes = static_cast<uint8_t*>(buf);
    for (uint32_t i = 0; i < n; ++i) {
        for (int tries = 0; bytes[i] == 0; ++tries) {
            if (tries == kMaxRedraws) return RC_RANDOM_FAILED;
            RETURN_IF_FAILED(CryptoRandFill(&bytes[i], 1));
        }
    }
    return RC_SUCCESS;
}

ResultCode FillRandomPermutation(uint8_t* buf, uint8_t n) {
    if (!buf || n == 0) return RC_SUCCESS;
    uint8_t fresh[16];
    RETURN_IF_FAILED(CryptoRandFillSeeded(fresh, sizeof fresh));
    CryptoRandSeed(fresh, sizeof fresh);
    for (int i = 0; i < n; ++i)
        buf[i] = static_cast<uint8_t>(i + 1);
    for (int i = n - 1; i >= 0; --i) {
        uint8_t r = 0;
        RETURN_IF_FAILED(CryptoRandFill(&r, 1));
        const int j = r % (i + 1);
        if (j != i) {
            const uint8_t t = buf[i];
            buf[i] = buf[j];
            buf[j] = t;
        }
    }
    return RC_SUCCESS;
}
