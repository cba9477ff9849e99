#include <openssl/crypto.h>

#include <cstring>

#include "crypto/cipher.h"

namespace {

// The cipher's state for one call.
struct Rc4State {
    uint32_t i = 0;
    uint32_t j = 0;
    uint32_t s[256];
    Rc4State() = default;
    Rc4State(const Rc4State&) = delete;
    ~Rc4State() { OPENSSL_cleanse(this, sizeof *this); }
};

void ScheduleKey(Rc4State& st, const uint8_t* key, uint32_t keyLength) {
    for (uint32_t n = 0; n < 256; ++n)
        st.s[n] = n;
    uint32_t j = 0, k = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        j = (j + st.s[n] + key[k]) & 0xFF;
        const uint32_t t = st.s[n];
        st.s[n] = st.s[j];
        st.s[j] = t;
        if (++k == keyLength) k = 0;
    }
}

inline uint32_t NextKeyByte(uint32_t* s, uint32_t& i, uint32_t& j) {
    i = (i + 1) & 0xFF;
    const uint32_t si = s[i];
    j = (j + si) & 0xFF;
    const uint32_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    return s[(si + sj) & 0xFF] & 0xFF;
}

void XorKeyStream(Rc4State& st, uint8_t* data, uint32_t length) {
    uint32_t i = st.i, j = st.j;
    uint32_t* s = st.s;
    uint32_t n = 0;
    // Four key bytes make one word, so that the data is read and written a
    // word at a time.
    for (; n + 4 <= length; n += 4) {
        uint32_t k = NextKeyByte(s, i, j);
        k |= NextKeyByte(s, i, j) << 8;
        k |= NextKeyByte(s, i, j) << 16;
        k |= NextKeyByte(s, i, j) << 24;
        uint32_t word;
        std::memcpy(&word, data + n, 4);
        word ^= k;
        std::memcpy(data + n, &word, 4);
    }
    for (; n < length; ++n)
        data[n] ^= uint8_t(NextKeyByte(s, i, j));
    st.i = i;
    st.j = j;
}

}  // namespace

ResultCode SoftRc4Crypt(const uint8_t* key, uint32_t keyLength, const uint8_t* input, uint32_t length,
                        uint8_t* output) {
    if (!key || keyLength == 0 || keyLength > 256 || !input || length == 0 || !output) return RC_INVALID_ARG;
    if (output != input) std::memmove(output, input, length);
    Rc4State st;
    ScheduleKey(st, key, keyLength);
    XorKeyStream(st, output, length);
    return RC_SUCCESS;
}
