/*
 * Does arithmetic on OpenSSL numbers and converts them to and from big-endian bytes. Operations
 * with a result argument r or g pass their work as a lambda to WithResult, which picks the result
 * number, lends a scratch context and turns a false verdict into null. A number the caller passed
 * in is not freed on failure, but it may already have been overwritten. No state is kept between
 * calls.
 */
#include "crypto/big_num.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "crypto/libcrypto_adapter.h"

namespace {

constexpr uint32_t kStackScratch = 4096;

// The result slot of an operation: the caller's number, or a new one that is
// freed unless the operation succeeds.
class ResultSlot {
  public:
    explicit ResultSlot(BIGNUM* given) : given_(given), made_(given ? nullptr : BN_new()) {}
    ResultSlot(const ResultSlot&) = delete;
    ResultSlot& operator=(const ResultSlot&) = delete;
    // made_ is null when the caller gave a number or Finish has handed the new one over;
    // BN_clear_free accepts null.
    ~ResultSlot() { BN_clear_free(made_); }
    BIGNUM* get() const { return given_ ? given_ : made_; }
    // The result on success, null (and the new number freed) on failure.
    BIGNUM* Finish(bool ok) {
        if (!ok) return nullptr;
        if (given_) return given_;
        BIGNUM* r = made_;
        made_ = nullptr;
        return r;
    }

  private:
    BIGNUM* given_;
    BIGNUM* made_;
};

template <typename Op>
BIGNUM* WithResult(BIGNUM* r, Op op) {
    ResultSlot slot(r);
    if (!slot.get()) return nullptr;
    UniqueBnCtx ctx(BN_CTX_new());
    if (!ctx) return nullptr;
    return slot.Finish(op(slot.get(), ctx.get()));
}

}  // namespace

BIGNUM* BigNumCreate() {
    return BN_new();
}

void BigNumRelease(BIGNUM* number) {
    BN_clear_free(number);
}

BIGNUM* BigNumFromBytes(const uint8_t* bytes, uint32_t length) {
    if (!bytes || length == 0) return nullptr;
    return BN_bin2bn(bytes, int(length), nullptr);
}

ResultCode BigNumToFixedBytes(const BIGNUM* number, uint8_t* out, uint32_t width) {
    if (!number || !out) return RC_INVALID_ARG;
    std::memset(out, 0, width);
    // For the number 0x010203, width 4 gives 00 01 02 03 and width 2 gives 02 03.
    const uint32_t size = BigNumByteCount(number);
    if (size <= width) return BN_bn2binpad(number, out, int(width)) == int(width) ? RC_SUCCESS : RC_BAD_DATA;
    // A longer number leaves its low bytes: its whole form goes to a scratch
    // buffer first.
    uint8_t stackScratch[kStackScratch];
    uint8_t* scratch = stackScratch;
    if (size > kStackScratch) {
        scratch = static_cast<uint8_t*>(std::malloc(size));
        if (!scratch) return RC_NO_MEMORY;
    }
    const bool written = BN_bn2bin(number, scratch) == int(size);
    if (written) std::memcpy(out, scratch + (size - width), width);
    // The scratch buffer holds the whole number, including high bytes the caller does not receive,
    // so it is wiped before release.
    OPENSSL_cleanse(scratch, size);
    if (scratch != stackScratch) std::free(scratch);
    return written ? RC_SUCCESS : RC_BAD_DATA;
}

uint32_t BigNumBitCount(const BIGNUM* number) {
    return number ? uint32_t(BN_num_bits(number)) : 0;
}

uint32_t BigNumByteCount(const BIGNUM* number) {
    // Rounds up: 9 bits give 2 bytes. Zero and null have 0 bits and give 0.
    return (BigNumBitCount(number) + 7) / 8;
}

int BigNumCompare(const BIGNUM* a, const BIGNUM* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const int c = BN_cmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

BIGNUM* BigNumAddWordChecked(BIGNUM* a, uint32_t w) {
    if (!a || !BN_add_word(a, w)) return nullptr;
    return a;
}

BIGNUM* BigNumAddTo(const BIGNUM* a, const BIGNUM* b, BIGNUM* r) {
    if (!a || !b) return nullptr;
    return WithResult(r, [&](BIGNUM* out, BN_CTX*) { return BN_add(out, a, b) == 1; });
}

BIGNUM* BigNumSubFixedWidth(const BIGNUM* a, uint32_t wa, const BIGNUM* b, uint32_t wb, BIGNUM* r,
                            uint8_t* borrow) {
    if (!a || !b) return nullptr;
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) {
        const uint32_t aBytes = BigNumByteCount(a);
        // With both widths at least a's byte count, the bit set below lies above every bit of a.
        if (wa < aBytes) wa = aBytes;
        if (wb < aBytes) wb = aBytes;
        const bool below = BN_cmp(a, b) < 0;
        if (borrow) *borrow = below ? 1 : 0;
        if (!below) return BN_sub(out, a, b) == 1;
        BN_CTX_start(ctx);
        // BN_CTX_get returns a number set to zero, so setting one bit makes it exactly 2^(8 x
        // width). With a = 5, b = 7 and width 1 it becomes 256 + 5 = 261, and 261 - 7 leaves 254
        // with a borrow of 1.
        BIGNUM* raised = BN_CTX_get(ctx);
        const uint32_t width = wa > wb ? wa : wb;
        const bool ok = raised && BN_set_bit(raised, int(8 * width)) && BN_add(raised, raised, a) &&
                        BN_sub(out, raised, b);
        BN_CTX_end(ctx);
        return ok;
    });
}

BIGNUM* BigNumMul(const BIGNUM* a, const BIGNUM* b, BIGNUM* r) {
    if (!a || !b) return nullptr;
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) { return BN_mul(out, a, b, ctx) == 1; });
}

ResultCode BigNumDivMod(BIGNUM* quotient, BIGNUM* remainder, const BIGNUM* a, const BIGNUM* m) {
    if (!m || BN_is_zero(m) || !a) return RC_INVALID_ARG;
    UniqueBnCtx ctx(BN_CTX_new());
    if (!ctx) return RC_NO_MEMORY;
    return BN_div(quotient, remainder, a, m, ctx.get()) == 1 ? RC_SUCCESS : RC_BAD_DATA;
}

BIGNUM* BigNumMod(const BIGNUM* a, const BIGNUM* m, BIGNUM* r) {
    if (!a || !m) return nullptr;
    // BN_div truncates, so the remainder takes the sign of a: -7 mod 3 gives -1. A zero m makes
    // the division fail.
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) { return BN_div(nullptr, out, a, m, ctx) == 1; });
}

BIGNUM* BigNumModAdd(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r) {
    if (!a || !b || !m) return nullptr;
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) { return BN_mod_add(out, a, b, m, ctx) == 1; });
}

BIGNUM* BigNumModSub(const BIGNUM* a, uint32_t wa, const BIGNUM* b, uint32_t wb, const BIGNUM* m,
                     uint8_t* borrow, BIGNUM* r) {
    if (!a || !b || !m) return nullptr;
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) {
        // The subtraction writes into out before m is read, so r must not be m. After a borrow it
        // is the raised value that is reduced: a = 5, b = 7, widths 1 and m = 11 give 254 mod 11 =
        // 1, not 9.
        return BigNumSubFixedWidth(a, wa, b, wb, out, borrow) && BN_nnmod(out, out, m, ctx) == 1;
    });
}

BIGNUM* BigNumModMul(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r) {
    if (!a || !b || !m) return nullptr;
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) { return BN_mod_mul(out, a, b, m, ctx) == 1; });
}

BIGNUM* BigNumModExp(const BIGNUM* a, const BIGNUM* e, const BIGNUM* m, BIGNUM* r) {
    if (!a || !e || !m) return nullptr;
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) { return BN_mod_exp(out, a, e, m, ctx) == 1; });
}

BIGNUM* BigNumModInverse(const BIGNUM* a, const BIGNUM* m, BIGNUM* r) {
    if (!a || !m) return nullptr;
    // There is no inverse, and so a null result, when a and m share a factor.
    return WithResult(r, [&](BIGNUM* out, BN_CTX* ctx) { return BN_mod_inverse(out, a, m, ctx) != nullptr; });
}

int BigNumIsZero(const BIGNUM* a) {
    return a && BN_is_zero(a) ? 1 : 0;
}

BIGNUM* BigNumExtendedGcd(const BIGNUM* a, const BIGNUM* b, BIGNUM* g, BIGNUM* s, BIGNUM* t) {
    if (!a || !b) return nullptr;
    return WithResult(g, [&](BIGNUM* gcd, BN_CTX* ctx) {
        // The gcd is stored before a and b are divided by it, so g must not be a or b when s or t
        // is wanted.
        if (!BN_gcd(gcd, a, b, ctx)) return false;
        if (!s && !t) return true;
        BN_CTX_start(ctx);
        // Once BN_CTX_get fails, later calls fail too, so testing prod, the last one, covers all
        // four.
        BIGNUM* a1 = BN_CTX_get(ctx);
        BIGNUM* b1 = BN_CTX_get(ctx);
        BIGNUM* inv = BN_CTX_get(ctx);
        BIGNUM* prod = BN_CTX_get(ctx);
        // With a1 = a/g and b1 = b/g coprime: s = a1^-1 mod b1 and
        // t = (1 - a1 s) / b1, so that a1 s + b1 t = 1.
        bool ok = prod && BN_div(a1, nullptr, a, gcd, ctx) && BN_div(b1, nullptr, b, gcd, ctx) &&
                  BN_mod_inverse(inv, a1, b1, ctx) && BN_mul(prod, a1, inv, ctx) &&
                  BN_sub(prod, BN_value_one(), prod) && BN_div(prod, nullptr, prod, b1, ctx);
        // s and t are written only after the whole chain worked. For a = 12 and b = 18: g = 6, a1
        // = 2, b1 = 3, s = 2 and t = (1 - 4) / 3 = -1, so 12 x 2 - 18 = 6.
        if (ok && s) ok = BN_copy(s, inv) != nullptr;
        if (ok && t) ok = BN_copy(t, prod) != nullptr;
        BN_CTX_end(ctx);
        return ok;
    });
}
