/*
 * Derives a key and IV from a password and the parameters in a DER algorithm node, and decrypts
 * the content in the node's next sibling. DecryptPbeContent first tries DerivePkcs12PbeKey, which
 * runs Pkcs12Kdf once for the key and once for the IV. If that fails for a reason other than
 * memory, it tries DerivePbes2Key, which runs Pbkdf2HmacDerive for the key and copies the IV from
 * the parameters. Both check the tree and the buffer sizes before the costly derivation. Nothing
 * is kept between calls.
 */
#include "pki/password_based_encryption.h"

#include <cstring>

#include "crypto/cipher.h"
#include "crypto/hash_service.h"
#include "crypto/wiped_buffer.h"
#include "pki/der.h"
#include "pki/der_node_checks.h"
#include "pki/oid.h"
#include "pki/no_memory.h"
#include "platform/bytes.h"
#include "platform/padding.h"

namespace {

constexpr char kPbes2Oid[] = "1.2.840.113549.1.5.13";
constexpr char kPbkdf2Oid[] = "1.2.840.113549.1.5.12";

// These bound the arrays a and b in Pkcs12Kdf and fit SHA-512, with its 128-byte block and 64-byte
// digest. Pkcs12Kdf refuses larger hashes before it writes to the arrays.
constexpr uint32_t kMaxKdfBlock = 128;
constexpr uint32_t kMaxKdfDigest = 64;

uint32_t TextLength(const char* text) {
    return text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}

// The iteration count of an INTEGER node: absent or below 1 counts as 1.
ResultCode ReadIterations(const DerNode* node, int32_t* iterations) {
    *iterations = 1;
    if (!node) return RC_SUCCESS;
    int32_t value = 0;
    if (DerIntegerToInt(node, &value) != RC_SUCCESS) return RC_BAD_DATA;
    if (value > kPbeMaxIterations) return RC_UNSUPPORTED;
    if (value > 1) *iterations = value;
    return RC_SUCCESS;
}

// H^c(data) into digest; c at least 1.
ResultCode HashRepeated(uint32_t hashId, const uint8_t* data, uint32_t length, int32_t count,
                        uint32_t digestSize, uint8_t* digest) {
    if ((SoftHashData(hashId, data, length, digest) & 0xFF) != digestSize) return RC_GENERAL_FAILURE;
    for (int32_t i = 1; i < count; ++i) {
        if ((SoftHashData(hashId, digest, digestSize, digest) & 0xFF) != digestSize)
            return RC_GENERAL_FAILURE;
    }
    return RC_SUCCESS;
}

// block = (block + addend + 1) mod 2^(8v), both big-endian v-byte numbers.
void AddBlockPlusOne(uint8_t* block, const uint8_t* addend, uint32_t v) {
    // Starting the carry at 1 supplies the + 1. For v = 2, 00 FF plus 00 01 gives 01 with carry 1
    // in the low byte and 01 in the high byte, so 01 01. The carry out of the top byte is dropped,
    // which is the reduction mod 2^(8v).
    uint32_t carry = 1;
    for (uint32_t i = v; i-- > 0;) {
        carry += static_cast<uint32_t>(block[i]) + addend[i];
        block[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
}

// Fills out with source repeated; nothing when source is empty.
void Repeat(const uint8_t* source, uint32_t sourceLength, uint8_t* out, uint32_t outLength) {
    // Testing sourceLength in the condition keeps the modulo from dividing by zero.
    for (uint32_t i = 0; sourceLength && i < outLength; ++i)
        out[i] = source[i % sourceLength];
}

// Rounds n up to a multiple of v: with v = 64, 0 stays 0, 8 and 64 give 64, and 65 gives 128. v
// must not be 0 and n + v - 1 must not wrap; Pkcs12Kdf checks its sizes for both before calling.
uint32_t RoundUp(uint32_t n, uint32_t v) {
    return (n + v - 1) / v * v;
}

}  // namespace

ResultCode PasswordToBmp(const char* password, uint8_t* out, uint32_t* length) {
    if (!length) return RC_INVALID_ARG;
    const uint32_t n = TextLength(password);
    // An empty password needs 0 bytes, without even the terminator, while "abc" needs 2 * 3 + 2 =
    // 8: 00 61 00 62 00 63 00 00.
    const uint32_t needed = n ? 2 * n + 2 : 0;
    if (!out) {
        *length = needed;
        return RC_SUCCESS;
    }
    if (*length < needed) {
        *length = needed;
        return RC_BUFFER_TOO_SMALL;
    }
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = 0;
        // Bytes are widened one by one, not decoded: E9 becomes 00 E9, and a two-byte UTF-8
        // character becomes two BMP characters.
        out[2 * i + 1] = static_cast<uint8_t>(password[i]);
    }
    if (n) out[2 * n] = out[2 * n + 1] = 0;
    *length = needed;
    return RC_SUCCESS;
}

ResultCode Pkcs12Kdf(const char* password, uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                     uint8_t id, int32_t iterations, uint32_t hashId, uint8_t* out, uint32_t outLength) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!out || (saltLength && !salt)) return RC_INVALID_ARG;
        uint32_t v = 0, u = 0;
        RETURN_IF_FAILED(SoftHashGetSizesById(hashId, &v, nullptr, &u));
        if (v == 0 || u == 0 || v > kMaxKdfBlock || u > kMaxKdfDigest) return RC_UNSUPPORTED;
        if (iterations > kPbeMaxIterations) return RC_UNSUPPORTED;
        if (iterations < 1) iterations = 1;
        if (!password) passwordLength = 0;
        if (passwordLength > 0x100000 || saltLength > 0x100000) return RC_BAD_DATA;

        // The BMP password of the first passwordLength bytes: 00 b each, then 00 00.
        const uint32_t bmpLength = passwordLength ? 2 * passwordLength + 2 : 0;
        // The loop writes just the odd offsets, so the 00 high bytes and the final 00 00 have to
        // come from the vector's initial content. An empty password still gets one byte here,
        // which Repeat does not read because bmpLength is 0.
        WipedVector bmp(bmpLength ? bmpLength : 1);
        for (uint32_t i = 0; i < passwordLength; ++i)
            bmp.data()[2 * i + 1] = static_cast<uint8_t>(password[i]);

        // An 8-byte salt and a 3-character password with SHA-1 (v = 64) give sLength 64 and
        // pLength 64, so di takes 192 bytes. An empty salt or password adds no block.
        const uint32_t sLength = RoundUp(saltLength, v);
        const uint32_t pLength = RoundUp(bmpLength, v);
        // D || I, I = S || P, hashed as one buffer.
        WipedVector di(v + sLength + pLength);
        // The id fills the whole first block, which is what makes the key, IV and MAC key differ
        // for one password and salt.
        std::memset(di.data(), id, v);
        uint8_t* i = di.data() + v;
        Repeat(salt, saltLength, i, sLength);
        Repeat(bmp.data(), bmpLength, i + sLength, pLength);
        const uint32_t iLength = sLength + pLength;

        WipedArray<kMaxKdfDigest> a;
        WipedArray<kMaxKdfBlock> b;
        for (uint32_t done = 0;;) {
            RETURN_IF_FAILED(HashRepeated(hashId, di.data(), v + iLength, iterations, u, a.data));
            // A 24-byte key with SHA-1 (u = 20) takes 20 bytes from the first round and 4 from the
            // second.
            const uint32_t take = outLength - done < u ? outLength - done : u;
            std::memcpy(out + done, a.data, take);
            done += take;
            if (done >= outLength) return RC_SUCCESS;
            Repeat(a.data, u, b.data, v);
            for (uint32_t j = 0; j < iLength; j += v)
                AddBlockPlusOne(i + j, b.data, v);
        }
    });
}

void Pbkdf2HmacDerive(const char* password, const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                      uint32_t hashId, uint32_t dkLength, uint8_t* out) {
    if (!out || dkLength == 0) return;
    if (iterations > kPbeMaxIterations) {
        std::memset(out, 0, dkLength);
        return;
    }
    uint32_t digestSize = 0;
    if (SoftHashGetSizesById(hashId, nullptr, nullptr, &digestSize) != RC_SUCCESS || digestSize == 0 ||
        digestSize > kHashMaxDigestSize) {
        return;
    }
    const auto* key = reinterpret_cast<const uint8_t*>(password ? password : "");
    const uint32_t keyLength = TextLength(password);
    WipedArray<kHashMaxDigestSize> u, t;
    // PBKDF2 numbers its blocks from 1, and the number enters the HMAC as four big-endian bytes
    // after the salt. For dkLength 32 and a 20-byte digest, block 1 gives 20 bytes and block 2 the
    // remaining 12.
    for (uint32_t block = 1, done = 0; done < dkLength; ++block) {
        const uint8_t index[4] = {static_cast<uint8_t>(block >> 24), static_cast<uint8_t>(block >> 16),
                                  static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
        HmacCtx* ctx = nullptr;
        uint32_t macLength = digestSize;
        ResultCode rc = SoftHmacInit(hashId, nullptr, key, keyLength, &ctx);
        if (rc == RC_SUCCESS && saltLength) rc = SoftHmacUpdate(ctx, salt, saltLength);
        if (rc == RC_SUCCESS) rc = SoftHmacUpdate(ctx, index, sizeof(index));
        if (rc == RC_SUCCESS) rc = SoftHmacFinal(ctx, u.data, &macLength);
        // Freed before rc is tested, so a failed update or final step releases the context as
        // well.
        SoftHmacFree(ctx);
        if (rc != RC_SUCCESS) return;
        // T starts as U1, and the loop XORs the later values into it. Each of those is the HMAC of
        // the one before, computed in place in u.
        std::memcpy(t.data, u.data, digestSize);
        for (int32_t j = 1; j < iterations; ++j) {
            macLength = digestSize;
            if (SoftHmac(hashId, key, keyLength, u.data, digestSize, u.data, &macLength) != RC_SUCCESS)
                return;
            for (uint32_t k = 0; k < digestSize; ++k)
                t.data[k] ^= u.data[k];
        }
        const uint32_t take = dkLength - done < digestSize ? dkLength - done : digestSize;
        std::memcpy(out + done, t.data, take);
        done += take;
    }
}

ResultCode DerivePkcs12PbeKey(const DerNode* algorithm, const char* password, uint32_t* cipherId,
                              uint32_t* cbc, uint8_t* key, uint32_t* keyLength, uint8_t* iv,
                              uint32_t* ivLength) {
    if (!algorithm || !cipherId || !cbc || !key || !keyLength || !iv || !ivLength) return RC_INVALID_ARG;
    const DerNode* oid = algorithm->firstChild;
    uint32_t hashId = 0, cipher = 0, mode = 0;
    if (!HasTag(oid, kDerOid)) return RC_BAD_DATA;
    // The PBES2 OID is not in kCiphers, so a PBES2 algorithm ends here with an error, and
    // DecryptPbeContent goes on to DerivePbes2Key.
    RETURN_IF_FAILED(MapCipherOid(oid, &hashId, &cipher, &mode));
    // Scheme OIDs carry the hash of their key derivation; bare cipher OIDs
    // (those of PBES2's encryption schemes) carry none.
    if (hashId == 0) return RC_BAD_DATA;
    uint32_t blockSize = 0, keySize = 0;
    RETURN_IF_FAILED(SoftCipherGetSizes(cipher, &blockSize, &keySize));
    if (*keyLength < keySize) {
        *keyLength = keySize;
        return RC_BUFFER_TOO_SMALL;
    }
    if (*ivLength < blockSize) {
        *ivLength = blockSize;
        return RC_BUFFER_TOO_SMALL;
    }
    const DerNode* params = oid->next;
    if (!HasTag(params, kDerSequence)) return RC_BAD_DATA;
    const DerNode* salt = params->firstChild;
    if (!HasContent(salt, kDerOctetString)) return RC_BAD_DATA;
    const DerNode* count = salt->next;
    while (count && count->tag != kDerInteger)
        count = count->next;
    int32_t iterations = 1;
    RETURN_IF_FAILED(ReadIterations(count, &iterations));
    const uint32_t passwordLength = TextLength(password);
    // Purpose 1 gives the key and 2 the IV, from the same password, salt and count. The lengths,
    // cipher and mode are stored only after both succeed, but key may already hold derived bytes
    // when the second call fails.
    RETURN_IF_FAILED(Pkcs12Kdf(password, passwordLength, salt->content, salt->contentLength, 1, iterations,
                               hashId, key, keySize));
    RETURN_IF_FAILED(Pkcs12Kdf(password, passwordLength, salt->content, salt->contentLength, 2, iterations,
                               hashId, iv, blockSize));
    *keyLength = keySize;
    *ivLength = blockSize;
    *cipherId = cipher;
    *cbc = mode;
    return RC_SUCCESS;
}

ResultCode DerivePbes2Key(const DerNode* algorithm, const char* password, uint32_t* cipherId, uint32_t* cbc,
                          uint8_t* key, uint32_t* keyLength, uint8_t* iv, uint32_t* ivLength) {
    if (!algorithm || !cipherId || !cbc || !key || !keyLength || !iv || !ivLength) return RC_INVALID_ARG;
    const DerNode* oid = algorithm->firstChild;
    if (!IsOid(oid, kPbes2Oid)) return RC_UNSUPPORTED;
    const DerNode* params = oid->next;
    if (!HasTag(params, kDerSequence)) return RC_BAD_DATA;
    const DerNode* kdf = params->firstChild;
    const DerNode* scheme = kdf ? kdf->next : nullptr;
    if (!HasTag(kdf, kDerSequence) || !HasTag(scheme, kDerSequence)) return RC_BAD_DATA;

    // PBKDF2-params { salt OCTET STRING, iterationCount, keyLength OPTIONAL, prf }.
    if (!IsOid(kdf->firstChild, kPbkdf2Oid)) return RC_BAD_DATA;
    const DerNode* kdfParams = kdf->firstChild->next;
    if (!HasTag(kdfParams, kDerSequence)) return RC_BAD_DATA;
    const DerNode* salt = kdfParams->firstChild;
    if (!HasContent(salt, kDerOctetString)) return RC_BAD_DATA;
    const DerNode* count = salt->next;
    if (!HasTag(count, kDerInteger)) return RC_BAD_DATA;
    int32_t iterations = 1;
    RETURN_IF_FAILED(ReadIterations(count, &iterations));
    const DerNode* next = count->next;
    int32_t statedKeyLength = 0;
    // keyLength is optional, so the tag decides whether this node is the key length or already the
    // prf.
    if (HasTag(next, kDerInteger)) {
        if (DerIntegerToInt(next, &statedKeyLength) != RC_SUCCESS || statedKeyLength <= 0) return RC_BAD_DATA;
        next = next->next;
    }
    if (!HasTag(next, kDerSequence)) return RC_BAD_DATA;
    uint32_t prfHash = 0;
    RETURN_IF_FAILED(MapHmacPrfOid(next->firstChild, &prfHash, nullptr));

    // The encryption scheme: its cipher decides the key's length, and
    // PBKDF2 runs as many blocks as that takes.
    const DerNode* schemeOid = scheme->firstChild;
    if (!HasTag(schemeOid, kDerOid)) return RC_BAD_DATA;
    uint32_t hashUnused = 0, cipher = 0, mode = 0;
    RETURN_IF_FAILED(MapCipherOid(schemeOid, &hashUnused, &cipher, &mode));
    uint32_t blockSize = 0, keySize = 0;
    RETURN_IF_FAILED(SoftCipherGetSizes(cipher, &blockSize, &keySize));
    // A stated key length is checked against the cipher but does not choose the size: AES-256 with
    // a stated 16 is refused, since it needs 32.
    if (statedKeyLength && static_cast<uint32_t>(statedKeyLength) != keySize) return RC_BAD_DATA;
    const DerNode* ivNode = schemeOid->next;
    if (!HasTag(ivNode, kDerOctetString) || ivNode->constructed || ivNode->contentLength > kPbeKeyMax) {
        return RC_BAD_DATA;
    }
    if (*keyLength < keySize) {
        *keyLength = keySize;
        return RC_BUFFER_TOO_SMALL;
    }
    if (*ivLength < ivNode->contentLength) {
        *ivLength = ivNode->contentLength;
        return RC_BUFFER_TOO_SMALL;
    }
    Pbkdf2HmacDerive(password, salt->content, salt->contentLength, iterations, prfHash, keySize, key);
    // The IV may be an empty OCTET STRING, and memcpy must not be given a null pointer even for 0
    // bytes.
    if (ivNode->contentLength) std::memcpy(iv, ivNode->content, ivNode->contentLength);
    *keyLength = keySize;
    *ivLength = ivNode->contentLength;
    *cipherId = cipher;
    *cbc = mode;
    return RC_SUCCESS;
}

ResultCode DecryptPbeContent(const DerNode* algorithm, const char* password, uint8_t** plain,
                             uint32_t* length) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!algorithm || !plain || !length) return RC_INVALID_ARG;
        *plain = nullptr;
        WipedArray<kPbeKeyMax> key, iv;
        uint32_t cipher = 0, cbc = 0, keyLength = kPbeKeyMax, ivLength = kPbeKeyMax;
        const ResultCode pkcs12 =
            DerivePkcs12PbeKey(algorithm, password, &cipher, &cbc, key.data, &keyLength, iv.data, &ivLength);
        if (pkcs12 == RC_NO_MEMORY) return pkcs12;
        // From here on the result is that of the PBES2 attempt. A PKCS#12 scheme with a malformed
        // salt, for example, is reported as RC_UNSUPPORTED, because its OID is not the PBES2 one.
        if (pkcs12 != RC_SUCCESS) {
            // The failed attempt may have derived a key before its IV failed, and may have changed
            // the lengths, so the buffers are wiped and the lengths set back to full room.
            WipeBytes(key.data, kPbeKeyMax);
            WipeBytes(iv.data, kPbeKeyMax);
            keyLength = ivLength = kPbeKeyMax;
            RETURN_IF_FAILED(
                DerivePbes2Key(algorithm, password, &cipher, &cbc, key.data, &keyLength, iv.data, &ivLength));
        }
        if (cbc > 1) return RC_UNSUPPORTED;
        if (keyLength > kPbeKeyMax || ivLength > kPbeKeyMax) return RC_GENERAL_FAILURE;

        const DerNode* data = algorithm->next;
        if (!data || data->constructed || !data->content || data->contentLength == 0) return RC_BAD_DATA;
        WipedVector out(data->contentLength);
        uint32_t outLength = data->contentLength;
        RETURN_IF_FAILED(cbc ? SoftDecryptCbc(cipher, key.data, iv.data, data->content, data->contentLength,
                                              out.data(), &outLength)
                             : SoftDecryptEcb(cipher, key.data, data->content, data->contentLength,
                                              out.data(), &outLength));
        // The padding is the cipher's: ECB schemes may come without an IV.
        uint32_t blockSize = 0;
        RETURN_IF_FAILED(SoftCipherGetSizes(cipher, &blockSize, nullptr));
        uint32_t plainLength = outLength;
        RETURN_IF_FAILED(RemovePadding(out.data(), outLength, PAD_PKCS5, blockSize, nullptr, &plainLength));
        uint8_t* block = nullptr;
        // An empty plaintext gets a one-byte block, so success hands out a block to free even when
        // *length is 0. The source has at least that byte, because an empty ciphertext was refused
        // above.
        RETURN_IF_FAILED(
            AllocateBytes(reinterpret_cast<void**>(&block), out.data(), plainLength ? plainLength : 1));
        *plain = block;
        *length = plainLength;
        return RC_SUCCESS;
    });
}
