/*
 * Implements the hash contexts by dispatching on the hash id to a static table, whose rows hold
 * the sizes, the DigestInfo prefix and a set of function pointers for each algorithm. A context is
 * one heap record: the id, fixed at creation, and a union that the id's functions read as their
 * own context type. Calls look the row up by id, refuse ids without functions where data or state
 * would be processed, and then hand the union to the row. The raw id has no functions, so the
 * export, import and size calls handle it in branches of their own. Init has to come before any
 * other operation on a state, and creation and the one-shot digest both see to that.
 */
#include "crypto/hash_service.h"

#include <openssl/crypto.h>
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <span>

#include "crypto/sha3.h"
#include "crypto/sm3.h"

namespace {

// Backs the raw id. The 4-byte length and the 508-byte value together fill the 512 bytes of the
// union exactly.
struct RawValue {
    uint32_t length;
    uint8_t value[kHashRawValueMax];
};

// Storage shared by every algorithm. Nothing in it tells which member is live; only the hash id
// kept beside it does, so a state must always be used with the row of the id that initialised it.
union HashState {
    MD5_CTX md5;
    SHA_CTX sha1;
    SHA256_CTX sha256;
    SHA512_CTX sha512;  // SHA-384 too
    RIPEMD160_CTX ripemd160;
    Sm3Ctx sm3;
    Sha3Ctx sha3;
    RawValue raw;
    uint8_t bytes[512];
};
// Fails the build if a digest context outgrows the raw record and enlarges the union.
static_assert(sizeof(HashState) == 512);

}  // namespace

// Allocated zeroed and released by SoftHashFree. The id must not change after creation, since it
// alone decides how the state is read.
struct HashCtx {
    uint32_t hashId;
    HashState state;
};

namespace {

// Where each dependency context keeps its chaining value, and in which word
// order the exported state carries it.
template <typename Ctx>
struct ChainTraits;
// Chain returns the first of four consecutive words that are then indexed like an array, so this
// relies on the library declaring them side by side in order. The word order matches the one in
// which the algorithm writes its digest.
template <>
struct ChainTraits<MD5_CTX> {
    using Word = uint32_t;
    static constexpr int kWords = 4;
    static constexpr bool kBigEndian = false;
    static Word* Chain(MD5_CTX& c) { return &c.A; }
};
template <>
struct ChainTraits<SHA_CTX> {
    using Word = uint32_t;
    static constexpr int kWords = 5;
    static constexpr bool kBigEndian = true;
    static Word* Chain(SHA_CTX& c) { return &c.h0; }
};
template <>
struct ChainTraits<SHA256_CTX> {
    using Word = uint32_t;
    static constexpr int kWords = 8;
    static constexpr bool kBigEndian = true;
    static Word* Chain(SHA256_CTX& c) { return c.h; }
};
// Serves SHA-384 and SHA-512 alike. All eight 64-bit words are carried, 64 bytes, even though a
// SHA-384 digest keeps only 48.
template <>
struct ChainTraits<SHA512_CTX> {
    using Word = uint64_t;
    static constexpr int kWords = 8;
    static constexpr bool kBigEndian = true;
    static Word* Chain(SHA512_CTX& c) { return c.h; }
};
template <>
struct ChainTraits<RIPEMD160_CTX> {
    using Word = uint32_t;
    static constexpr int kWords = 5;
    static constexpr bool kBigEndian = false;
    static Word* Chain(RIPEMD160_CTX& c) { return &c.A; }
};

// Writes the word byte by byte, so the result does not depend on the host's byte order. 0x01020304
// becomes 01 02 03 04 when bigEndian is set (first shift 24) and 04 03 02 01 otherwise (first
// shift 0).
template <typename Word>
void StoreWord(uint8_t* out, Word w, bool bigEndian) {
    for (size_t i = 0; i < sizeof(Word); ++i) {
        const size_t shift = 8 * (bigEndian ? sizeof(Word) - 1 - i : i);
        out[i] = uint8_t(w >> shift);
    }
}

// Inverse of StoreWord for the same bigEndian value; an export followed by an import depends on
// the two staying in step.
template <typename Word>
Word LoadWord(const uint8_t* in, bool bigEndian) {
    Word w = 0;
    for (size_t i = 0; i < sizeof(Word); ++i) {
        const size_t shift = 8 * (bigEndian ? sizeof(Word) - 1 - i : i);
        // The byte is widened to Word before the shift; as a plain int it could not take the
        // shifts of up to 56 that a 64-bit word needs.
        w |= Word(in[i]) << shift;
    }
    return w;
}

// Writes kWords words to out and leaves the context untouched. Bytes waiting in an unfinished
// block are not written, though the count includes them.
template <typename Ctx>
void ExportChain(Ctx& c, uint8_t* out, uint32_t* count) {
    using T = ChainTraits<Ctx>;
    const auto* words = T::Chain(c);
    for (int i = 0; i < T::kWords; ++i)
        StoreWord(out + i * sizeof(typename T::Word), words[i], T::kBigEndian);
    if (!count) return;
    // The library counts bits, the API bytes. With 64-bit counters the low half alone gives the
    // byte count mod 2^32. With 32-bit ones the high half supplies the top three bits: low 0 and
    // high 1 mean 2^32 bits, which gives 1 << 29 = 536870912 bytes.
    if constexpr (sizeof(typename T::Word) == 8)
        *count = uint32_t(c.Nl >> 3);
    else
        *count = (c.Nl >> 3) | (c.Nh << 29);
}

// Sets the chaining value, the bit counter and the empty block buffer, but not the digest length
// that the SHA-2 contexts also store. The context must therefore have been through its own init
// first, or SHA-384 and SHA-512 could not be told apart at the end.
template <typename Ctx>
void ImportChain(Ctx& c, const uint8_t* in, uint32_t count) {
    using T = ChainTraits<Ctx>;
    if constexpr (sizeof(typename T::Word) == 8) {
        std::memset(&c.u, 0, sizeof c.u);
        c.Nl = uint64_t{count} << 3;
        c.Nh = 0;
    } else {
        std::memset(c.data, 0, sizeof c.data);
        // The shift drops the top three bits of count, and the next line puts them in the high
        // half: a count of 0x20000000 gives low 0 and high 1.
        c.Nl = count << 3;
        c.Nh = count >> 29;
    }
    // Marks the block buffer as empty, so the next update starts a new block whatever count says.
    c.num = 0;
    auto* words = T::Chain(c);
    for (int i = 0; i < T::kWords; ++i)
        words[i] = LoadWord<typename T::Word>(in + i * sizeof(typename T::Word), T::kBigEndian);
}

// A row fills in all five pointers or none. The functions return nothing, so arguments have to be
// checked before they are called.
struct HashOps {
    void (*init)(HashState&);
    void (*update)(HashState&, const uint8_t*, uint32_t);
    void (*final)(HashState&, uint8_t*);
    // Writes the chaining value and the count; the context is re-initialised
    // and re-imported by the caller.
    void (*exportState)(HashState&, uint8_t*, uint32_t*);
    void (*importState)(HashState&, const uint8_t*, uint32_t);
};

// Builds the table entry for a digest of the crypto library from the union member and its three
// functions. The captureless lambdas convert to plain function pointers and also swap the
// arguments where the library's final takes the output first.
template <auto Member, auto Init, auto Update, auto Final>
constexpr HashOps DependencyOps() {
    return {
        [](HashState& s) { Init(&(s.*Member)); },
        [](HashState& s, const uint8_t* d, uint32_t n) { Update(&(s.*Member), d, n); },
        [](HashState& s, uint8_t* out) { Final(out, &(s.*Member)); },
        [](HashState& s, uint8_t* out, uint32_t* count) { ExportChain(s.*Member, out, count); },
        [](HashState& s, const uint8_t* in, uint32_t count) { ImportChain(s.*Member, in, count); },
    };
}

constexpr HashOps kSm3Ops = {
    [](HashState& s) { Sm3CtxInit(&s.sm3); },
    [](HashState& s, const uint8_t* d, uint32_t n) { Sm3CtxUpdate(&s.sm3, d, n); },
    [](HashState& s, uint8_t* out) { Sm3CtxFinal(&s.sm3, out); },
    [](HashState& s, uint8_t* out, uint32_t* count) { Sm3CtxExportState(&s.sm3, out, count); },
    [](HashState& s, const uint8_t* in, uint32_t count) { Sm3CtxImportState(&s.sm3, in, count); },
};

// SHA-3 and Keccak of one digest size differ here only in PadByte.
template <uint32_t DigestSize, uint8_t PadByte>
constexpr HashOps Sha3Ops() {
    return {
        [](HashState& s) { Sha3Init(&s.sha3, DigestSize, PadByte); },
        [](HashState& s, const uint8_t* d, uint32_t n) { Sha3Update(&s.sha3, d, n); },
        [](HashState& s, uint8_t* out) { Sha3Final(&s.sha3, out); },
        [](HashState& s, uint8_t* out, uint32_t* count) {
            Sha3ExportState(&s.sha3, out);
            // The exported state carries no length, so the count is taken from the context's bit
            // counter and cut to 32 bits.
            if (count) *count = uint32_t(s.sha3.bitCountLow >> 3);
        },
        [](HashState& s, const uint8_t* in, uint32_t count) { Sha3ImportState(&s.sha3, in, count); },
    };
}

constexpr uint8_t kPrefixMd5[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                  0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr uint8_t kPrefixSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr uint8_t kPrefixSm3[] = {0x30, 0x30, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x81, 0x1C,
                                  0xCF, 0x55, 0x01, 0x83, 0x11, 0x05, 0x00, 0x04, 0x20};

// The SHA-2 and SHA-3 prefixes differ only in the last arc of the OID and the
// lengths.
struct NistPrefix {
    uint8_t bytes[19];
};
// The second byte is the DER length of all that follows it: the 17 remaining prefix bytes (0x11)
// plus the digest. A 32-byte digest gives 0x31; the largest, 64 bytes, gives 0x51, still below
// 0x80 and so valid as a single length byte.
constexpr NistPrefix MakeNistPrefix(uint8_t arc, uint8_t digestSize) {
    return {{0x30, uint8_t(0x11 + digestSize), 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03,
             0x04, 0x02, arc, 0x05, 0x00, 0x04, digestSize}};
}
constexpr NistPrefix kPrefixSha256 = MakeNistPrefix(0x01, 32);
constexpr NistPrefix kPrefixSha384 = MakeNistPrefix(0x02, 48);
constexpr NistPrefix kPrefixSha512 = MakeNistPrefix(0x03, 64);
constexpr NistPrefix kPrefixSha3_224 = MakeNistPrefix(0x07, 28);
constexpr NistPrefix kPrefixSha3_256 = MakeNistPrefix(0x08, 32);
constexpr NistPrefix kPrefixSha3_384 = MakeNistPrefix(0x09, 48);
constexpr NistPrefix kPrefixSha3_512 = MakeNistPrefix(0x0A, 64);

// stateSize is what export writes and import reads, and it can exceed digestSize: 64 against 48
// for SHA-384, 200 for the SHA-3 family. An empty prefix means the id has no DigestInfo form.
struct HashAlgorithm {
    HashAlgId id;
    uint32_t blockSize;
    uint32_t stateSize;
    uint32_t digestSize;
    std::span<const uint8_t> prefix;
    HashOps ops;  // all null: the id has no context operations
};

constexpr HashOps kNoOps = {};

// For the SHA-3 and Keccak rows the block size is 200 minus twice the digest size, for example 200
// - 2 × 32 = 136.
const HashAlgorithm kAlgorithms[] = {
    {HASH_ALG_MD5, 64, 16, 16, kPrefixMd5, DependencyOps<&HashState::md5, MD5_Init, MD5_Update, MD5_Final>()},
    {HASH_ALG_SHA1, 64, 20, 20, kPrefixSha1,
     DependencyOps<&HashState::sha1, SHA1_Init, SHA1_Update, SHA1_Final>()},
    {HASH_ALG_SHA256, 64, 32, 32, kPrefixSha256.bytes,
     DependencyOps<&HashState::sha256, SHA256_Init, SHA256_Update, SHA256_Final>()},
    {HASH_ALG_SHA384, 128, 64, 48, kPrefixSha384.bytes,
     DependencyOps<&HashState::sha512, SHA384_Init, SHA384_Update, SHA384_Final>()},
    {HASH_ALG_SHA512, 128, 64, 64, kPrefixSha512.bytes,
     DependencyOps<&HashState::sha512, SHA512_Init, SHA512_Update, SHA512_Final>()},
    {HASH_ALG_SM3, 64, 32, 32, kPrefixSm3, kSm3Ops},
    {HASH_ALG_MD5_SHA1, 64, 36, 36, {}, kNoOps},
    {HASH_ALG_RIPEMD160,
     64,
     20,
     20,
     {},
     DependencyOps<&HashState::ripemd160, RIPEMD160_Init, RIPEMD160_Update, RIPEMD160_Final>()},
    {HASH_ALG_SHA3_224, 144, 200, 28, kPrefixSha3_224.bytes, Sha3Ops<28, kSha3PadByte>()},
    {HASH_ALG_SHA3_256, 136, 200, 32, kPrefixSha3_256.bytes, Sha3Ops<32, kSha3PadByte>()},
    {HASH_ALG_SHA3_384, 104, 200, 48, kPrefixSha3_384.bytes, Sha3Ops<48, kSha3PadByte>()},
    {HASH_ALG_SHA3_512, 72, 200, 64, kPrefixSha3_512.bytes, Sha3Ops<64, kSha3PadByte>()},
    {HASH_ALG_KECCAK_224, 144, 200, 28, {}, Sha3Ops<28, kKeccakPadByte>()},
    {HASH_ALG_KECCAK_256, 136, 200, 32, {}, Sha3Ops<32, kKeccakPadByte>()},
    {HASH_ALG_KECCAK_384, 104, 200, 48, {}, Sha3Ops<48, kKeccakPadByte>()},
    {HASH_ALG_KECCAK_512, 72, 200, 64, {}, Sha3Ops<64, kKeccakPadByte>()},
    // State and digest sizes are the stored value's length.
    {HASH_ALG_RAW, 64, 0, 0, {}, kNoOps},
};

const HashAlgorithm* FindAlgorithm(uint32_t hashId) {
    for (const HashAlgorithm& a : kAlgorithms)
        if (a.id == hashId) return &a;
    return nullptr;
}

// Tests init on behalf of all five pointers, which holds only while no row is partly filled.
bool HasContextOps(const HashAlgorithm& a) {
    return a.ops.init != nullptr;
}

// A plain memset just before a free or a return may be optimised away; OPENSSL_cleanse is not.
void Wipe(void* p, size_t n) {
    OPENSSL_cleanse(p, n);
}

}  // namespace

// *out is written only on success, and the caller then owns the context.
ResultCode SoftHashCreate(HashCtx** out, const uint8_t* initialState, uint32_t hashId) {
    if (!out) return RC_INVALID_ARG;
    const HashAlgorithm* alg = FindAlgorithm(hashId);
    if (!alg) return RC_INVALID_ARG;
    if (initialState && hashId == HASH_ALG_MD5_SHA1) return RC_INVALID_ARG;
    // Zeroed memory is the whole set-up of a raw context: its length starts at 0. An initialState
    // passed with the raw id is not read.
    auto* ctx = static_cast<HashCtx*>(std::calloc(1, sizeof(HashCtx)));
    if (!ctx) return RC_NO_MEMORY;
    ctx->hashId = hashId;
    if (HasContextOps(*alg)) {
        alg->ops.init(ctx->state);
        // Import runs after init because it replaces only part of the context. With a count of 0,
        // the final padding covers only the bytes fed from here on.
        if (initialState) alg->ops.importState(ctx->state, initialState, 0);
    }
    *out = ctx;
    return RC_SUCCESS;
}

ResultCode SoftHashUpdate(HashCtx* ctx, const uint8_t* data, uint32_t length) {
    if (!ctx || !data) return RC_INVALID_ARG;
    // Comes before the id check, so an empty update succeeds even for ids that refuse data; data
    // must be non-null all the same.
    if (length == 0) return RC_SUCCESS;
    const HashAlgorithm* alg = FindAlgorithm(ctx->hashId);
    if (!alg || !HasContextOps(*alg)) return RC_INVALID_ARG;
    alg->ops.update(ctx->state, data, length);
    return RC_SUCCESS;
}

ResultCode SoftHashFinal(HashCtx* ctx, uint8_t* digest) {
    if (!ctx || !digest) return RC_INVALID_ARG;
    const HashAlgorithm* alg = FindAlgorithm(ctx->hashId);
    if (!alg || !HasContextOps(*alg)) return RC_INVALID_ARG;
    alg->ops.final(ctx->state, digest);
    return RC_SUCCESS;
}

ResultCode SoftHashExportState(HashCtx* ctx, uint8_t* state, uint32_t* count) {
    if (!ctx || !state) return RC_INVALID_ARG;
    const HashAlgorithm* alg = FindAlgorithm(ctx->hashId);
    if (!alg) return RC_INVALID_ARG;
    if (ctx->hashId == HASH_ALG_RAW) {
        if (!count) return RC_INVALID_ARG;
        const RawValue& raw = ctx->state.raw;
        // The caller's room is read before *count is overwritten with the needed length, so a call
        // that ends in RC_BUFFER_TOO_SMALL still reports the size to retry with.
        const uint32_t room = *count;
        *count = raw.length;
        if (room < raw.length) return RC_BUFFER_TOO_SMALL;
        std::memcpy(state, raw.value, raw.length);
        return RC_SUCCESS;
    }
    if (!HasContextOps(*alg)) return RC_INVALID_ARG;
    // A local receives the count because the re-import below needs it even when the caller passes
    // none.
    uint32_t exported = 0;
    alg->ops.exportState(ctx->state, state, &exported);
    // Rebuilds the context from what was just written, so it continues exactly as one importing
    // that state would. After 100 bytes of SHA-256 the count is 100, but the state covers only the
    // first 64 and the other 36 are gone; after 128 bytes nothing is lost.
    alg->ops.init(ctx->state);
    alg->ops.importState(ctx->state, state, exported);
    if (count) *count = exported;
    return RC_SUCCESS;
}

ResultCode SoftHashImportState(HashCtx* ctx, const uint8_t* state, uint32_t count) {
    if (!ctx || !state) return RC_INVALID_ARG;
    const HashAlgorithm* alg = FindAlgorithm(ctx->hashId);
    if (!alg) return RC_INVALID_ARG;
    if (ctx->hashId == HASH_ALG_RAW) {
        // Checked before the copy, so a refused value leaves the old one and its length in place.
        if (count > kHashRawValueMax) return RC_DOES_NOT_FIT;
        RawValue& raw = ctx->state.raw;
        std::memcpy(raw.value, state, count);
        raw.length = count;
        return RC_SUCCESS;
    }
    if (!HasContextOps(*alg)) return RC_INVALID_ARG;
    alg->ops.importState(ctx->state, state, count);
    return RC_SUCCESS;
}

ResultCode SoftHashFree(HashCtx* ctx) {
    if (!ctx) return RC_INVALID_ARG;
    // Covers the whole record, since the state may hold message bytes or a stored raw value.
    Wipe(ctx, sizeof *ctx);
    std::free(ctx);
    return RC_SUCCESS;
}

ResultCode SoftHashGetSizes(HashCtx* ctx, uint32_t* blockSize, uint32_t* stateSize, uint32_t* digestSize) {
    if (!ctx) return RC_INVALID_ARG;
    const HashAlgorithm* alg = FindAlgorithm(ctx->hashId);
    if (!alg) return RC_INVALID_ARG;
    const bool raw = ctx->hashId == HASH_ALG_RAW;
    if (blockSize) *blockSize = alg->blockSize;
    // The table has 0 for the raw id; the live length comes from the last import, or is 0 before
    // one.
    if (stateSize) *stateSize = raw ? ctx->state.raw.length : alg->stateSize;
    if (digestSize) *digestSize = raw ? ctx->state.raw.length : alg->digestSize;
    return RC_SUCCESS;
}

ResultCode SoftHashGetAlgId(HashCtx* ctx, uint32_t* hashId) {
    if (!ctx || !hashId) return RC_INVALID_ARG;
    *hashId = ctx->hashId;
    return RC_SUCCESS;
}

ResultCode SoftHashGetSizesById(uint32_t hashId, uint32_t* blockSize, uint32_t* stateSize,
                                uint32_t* digestSize) {
    // What a fresh context of the id reports; the table holds it without
    // making one.
    const HashAlgorithm* alg = FindAlgorithm(hashId);
    if (!alg) return RC_INVALID_ARG;
    if (blockSize) *blockSize = alg->blockSize;
    if (stateSize) *stateSize = alg->stateSize;
    if (digestSize) *digestSize = alg->digestSize;
    return RC_SUCCESS;
}

// Works on a stack state, with the same init, update and final sequence as a heap context. The
// state is wiped before returning because it may still hold message bytes.
uint32_t SoftHashData(uint32_t hashId, const uint8_t* data, uint32_t length, uint8_t* digest) {
    if (!data || !digest || length == 0) return 0;
    const HashAlgorithm* alg = FindAlgorithm(hashId);
    if (!alg || !HasContextOps(*alg)) return 0;
    HashState state;
    alg->ops.init(state);
    alg->ops.update(state, data, length);
    alg->ops.final(state, digest);
    Wipe(&state, sizeof state);
    // At most 64 for the ids that get this far, so the low byte carries the whole length.
    return alg->digestSize;
}

// A null out makes this a pure length query; ids without a prefix leave out untouched.
uint8_t GetDigestInfoPrefix(uint32_t hashId, uint8_t* out) {
    const HashAlgorithm* alg = FindAlgorithm(hashId);
    if (!alg || alg->prefix.empty()) return 0;
    if (out) std::memcpy(out, alg->prefix.data(), alg->prefix.size());
    return uint8_t(alg->prefix.size());
}

// Each differing byte sets bits in diff that later bytes cannot clear: 0x5A against 0x5B leaves
// 0x01, and the result is 0. With n of 0 the loop does not run and the buffers count as equal.
int EqualConstantTime(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint8_t diff = 0;
    for (uint32_t i = 0; i < n; ++i)
        diff |= uint8_t(a[i] ^ b[i]);
    // Through a volatile so that the compiler cannot turn the loop into an
    // early-exit comparison.
    volatile uint8_t result = diff;
    return result == 0;
}
