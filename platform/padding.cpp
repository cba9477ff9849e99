#include "platform/padding.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/random_bytes.h"

namespace {

constexpr uint32_t kMaxLength = 0xFFFFFFFFu;
// PKCS#1 v1.5 asks at least eight filler bytes of an encryption block, so
// that the block cannot be guessed from the data.
constexpr uint32_t kMinType2Filler = 8;

bool IsBlockType(PaddingType type) {
    return type == PAD_BLOCK_TYPE_1 || type == PAD_BLOCK_TYPE_2 || type == PAD_BLOCK_TYPE_9;
}

// Bytes that type 128 adds after n bytes of data.
uint32_t OneAndZerosCount(uint32_t n, uint32_t block) {
    if (n == 0) return block;
    return n % block ? block - n % block : 0;
}

// What a padded block of the given type needs, or 0 when the lengths cannot
// describe one.
uint32_t PaddedLength(uint32_t n, PaddingType type, uint32_t block) {
    switch (type) {
        case PAD_LEFT_ZEROS:
            return block >= n ? block : 0;
        case PAD_BLOCK_TYPE_1:
        case PAD_BLOCK_TYPE_9:
            return n >= 1 && block >= 4 && n <= block - 3 ? block : 0;
        case PAD_BLOCK_TYPE_2:
            return n >= 1 && block >= 3 + kMinType2Filler && n <= block - 3 - kMinType2Filler ? block : 0;
        case PAD_PKCS5:
            if (block > 255 || n > kMaxLength - block) return 0;
            return n + (block - n % block);
        case PAD_ONE_AND_ZEROS:
            if (n > kMaxLength - block) return 0;
            return n + OneAndZerosCount(n, block);
        default:
            return 0;
    }
}

}  // namespace

ResultCode ApplyPadding(const uint8_t* data, uint32_t n, PaddingType type, uint32_t block, uint8_t* out,
                        uint32_t* outLength) {
    if ((!data && n > 0) || block == 0) return RC_INVALID_ARG;
    const uint32_t padded = PaddedLength(n, type, block);
    if (padded == 0) return RC_INVALID_ARG;
    if (outLength) *outLength = padded;
    if (!out) return RC_SUCCESS;

    if (type == PAD_LEFT_ZEROS || IsBlockType(type)) {
        // The data goes to the end first, so padding in place loses nothing.
        if (n) std::memmove(out + block - n, data, n);
        const uint32_t head = block - n;
        if (type == PAD_LEFT_ZEROS) {
            std::memset(out, 0, head);
            return RC_SUCCESS;
        }
        out[0] = 0x00;
        out[1] = static_cast<uint8_t>(type);
        out[head - 1] = 0x00;
        if (type != PAD_BLOCK_TYPE_2) {
            std::memset(out + 2, 0xFF, head - 3);
            return RC_SUCCESS;
        }
        const ResultCode rc = FillRandomNonZeroBytes(out + 2, head - 3);
        // A predictable filler must not leave here looking like a padding.
        if (Failed(rc)) WipeBytes(out, block);
        return rc;
    }

    if (n && out != data) std::memmove(out, data, n);
    const uint32_t k = padded - n;
    if (type == PAD_PKCS5) {
        std::memset(out + n, static_cast<int>(k), k);
    } else if (k > 0) {
        out[n] = 0x80;
        std::memset(out + n + 1, 0, k - 1);
    }
    return RC_SUCCESS;
}

namespace {

// Finds where the data starts behind a padding; RC_BAD_DATA or RC_INVALID_ARG
// when it is not a padding of this type.
ResultCode FindUnpadded(const uint8_t* data, uint32_t n, PaddingType type, uint32_t block, uint32_t* start,
                        uint32_t* length) {
    switch (type) {
        case PAD_LEFT_ZEROS: {
            if (n != block) return RC_INVALID_ARG;
            uint32_t i = 0;
            while (i < n && data[i] == 0)
                ++i;
            *start = i;
            *length = n - i;
            return RC_SUCCESS;
        }
        case PAD_BLOCK_TYPE_1:
        case PAD_BLOCK_TYPE_2:
        case PAD_BLOCK_TYPE_9: {
            if (n != block || n < 4) return RC_INVALID_ARG;
            if (data[0] != 0x00 || data[1] != type) return RC_BAD_DATA;
            uint32_t i = 2;
            if (type == PAD_BLOCK_TYPE_2) {
                // The separator may be the last byte: an empty message.
                while (i < n && data[i] != 0)
                    ++i;
                if (i >= n || i < 2 + kMinType2Filler) return RC_BAD_DATA;
            } else {
                while (i < n - 2 && data[i] == 0xFF)
                    ++i;
                if (data[i] != 0x00) return RC_BAD_DATA;
            }
            *start = i + 1;
            *length = n - i - 1;
            return RC_SUCCESS;
        }
        case PAD_PKCS5: {
            if (n % block) return RC_INVALID_ARG;
            const uint32_t k = data[n - 1];
            if (k == 0 || k > n || k > block) return RC_BAD_DATA;
            for (uint32_t i = n - k; i < n; ++i)
                if (data[i] != k) return RC_BAD_DATA;
            *start = 0;
            *length = n - k;
            return RC_SUCCESS;
        }
        case PAD_ONE_AND_ZEROS: {
            if (n % block) return RC_INVALID_ARG;
            uint32_t zeros = 0;
            while (zeros < n && data[n - 1 - zeros] == 0)
                ++zeros;
            if (zeros > block || zeros >= n) return RC_BAD_DATA;
            *start = 0;
            *length = data[n - 1 - zeros] == 0x80 ? n - zeros - 1 : n;
            return RC_SUCCESS;
        }
        default:
            return RC_INVALID_ARG;
    }
}

}  // namespace

ResultCode RemovePadding(const uint8_t* data, uint32_t n, PaddingType type, uint32_t block, uint8_t* out,
                         uint32_t* outLength) {
    if (!data || n == 0 || block == 0) return RC_INVALID_ARG;
    uint32_t start = 0, length = 0;
    RETURN_IF_FAILED(FindUnpadded(data, n, type, block, &start, &length));
    if (type == PAD_ONE_AND_ZEROS) return CopyBytesOut(data, length, out, outLength);
    if (out && length) std::memmove(out, data + start, length);
    if (outLength) *outLength = length;
    return RC_SUCCESS;
}
