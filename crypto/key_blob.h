#pragma once
// The software-algorithm API: one fixed-size record, KeyBlob, carries an RSA,
// SM2 or other elliptic-curve key, public or private, and the functions below
// generate, sign, verify, encrypt and decrypt with it by its key type.
//
// Outputs follow the size protocol: a null output stores the needed length
// (result 0); a shorter stored length gets the needed one and
// RC_BUFFER_TOO_SMALL; on success the length written is stored.
// Unsupported key types give RC_UNSUPPORTED. Signatures: RSA at the modulus
// length, SM2 and other curves raw r || s of 2 x key size bytes. SM2
// ciphertexts are C1x || C1y || C3 || C2.

#include <cstddef>
#include <cstdint>

#include "crypto/rsa.h"
#include "platform/result_codes.h"

constexpr uint32_t KEY_TYPE_NONE = 0;
constexpr uint32_t KEY_TYPE_RSA = 1;
constexpr uint32_t KEY_TYPE_SM2 = 2;
// Other curves: their EcCurveCode, which carries this bit.
constexpr uint32_t KEY_TYPE_EC_FLAG = 0x100;

struct Sm2KeyMaterial {
    uint8_t x[32];
    uint8_t y[32];
    uint8_t d[32];
};
static_assert(sizeof(Sm2KeyMaterial) == 96);

// Numbers at the curve's byte length, from the first byte of each slot.
struct EcKeyMaterial {
    uint8_t x[256];
    uint8_t y[256];
    uint8_t d[256];
};
static_assert(sizeof(EcKeyMaterial) == 768);

// 2,828 bytes, a format that crosses the API. A public-key blob leaves the
// private fields zero; nothing in the record says whether a private key is
// present.
struct KeyBlob {
    uint32_t keyType;  // KEY_TYPE_RSA, KEY_TYPE_SM2, an EcCurveCode with 0x100, or 0 when empty
    uint32_t keySize;  // RSA: modulus bytes (128, 256, 512); SM2: 32; other curves: the curve's byte length
    union {
        RsaKeyBlob rsa;
        Sm2KeyMaterial sm2;
        EcKeyMaterial ec;
        uint8_t material[2820];
    };
};
static_assert(sizeof(KeyBlob) == 2828, "KeyBlob is a record format");
static_assert(offsetof(KeyBlob, keySize) == 4 && offsetof(KeyBlob, rsa) == 8);
static_assert(offsetof(KeyBlob, rsa) + offsetof(RsaKeyBlob, n) == 524 &&
              offsetof(KeyBlob, rsa) + offsetof(RsaKeyBlob, qinv) == 2572);
static_assert(offsetof(KeyBlob, sm2) + offsetof(Sm2KeyMaterial, d) == 72 &&
              offsetof(KeyBlob, ec) + offsetof(EcKeyMaterial, y) == 264 &&
              offsetof(KeyBlob, ec) + offsetof(EcKeyMaterial, d) == 520);

// A new key pair of the blob's type (RSA: of its key size, which is kept;
// SM2: the key size is left as it is; other curves: the key size becomes the
// curve's byte length). A failed generation may leave slots written.
ResultCode SoftGenerateKeyPair(KeyBlob* blob);
// The private-key operation on a prepared value: RSA the raw operation on
// key-size bytes at digest, SM2 and other curves a signature of a key-size
// digest.
ResultCode SoftSignDigest(const KeyBlob* blob, const uint8_t* digest, uint8_t* signature,
                          uint32_t* signatureLength);
// PKCS#1 v1.5 signature of a given digest (its length is the id's). The blob
// must be RSA. signatureLength, when given, receives the length written.
ResultCode SoftRsaSignDigest(const KeyBlob* blob, uint32_t hashId, const uint8_t* digest, uint8_t* signature,
                             uint32_t* signatureLength);
// The SM2 message digest: SM3(Z || M) with the blob's public key and the
// default user ID when withZ is set, SM3(M) otherwise. 32, or 0 on failure.
uint8_t SoftSm2MessageDigest(uint32_t withZ, const KeyBlob* blob, const uint8_t* message, uint32_t length,
                             uint8_t* digest);
// RSA: the raw public operation on key-size bytes. SM2: encryption, output
// input length + 96 bytes.
ResultCode SoftPublicKeyEncrypt(const KeyBlob* blob, const uint8_t* input, uint32_t inputLength,
                                uint8_t* output, uint32_t* outputLength);
// RSA: the raw private operation. SM2: decryption of C1 || C3 || C2, or of
// C1 || C2 || C3 when that fails.
ResultCode SoftPrivateKeyDecrypt(const KeyBlob* blob, const uint8_t* input, uint32_t inputLength,
                                 uint8_t* output, uint32_t* outputLength);
// 0 when the signature over the digest is valid, RC_VERIFY_FAILED when not.
ResultCode SoftVerifyDigest(const KeyBlob* blob, uint32_t hashId, const uint8_t* digest,
                            const uint8_t* signature, uint32_t signatureLength);
// Hashes the message with the id (SM2: with Z when withZ is set) and
// verifies. A digest that cannot be made (an id without one-shot digests, an
// SM2 blob unfit for Z) gives RC_INVALID_ARG.
ResultCode SoftVerifyMessage(const KeyBlob* blob, uint32_t withZ, uint32_t hashId, const uint8_t* message,
                             uint32_t length, const uint8_t* signature, uint32_t signatureLength);
// Hashes and signs (RSA PKCS#1 v1.5; SM2 with Z and SM3 only).
ResultCode SoftSignMessage(const KeyBlob* blob, uint32_t hashId, const uint8_t* message, uint32_t length,
                           uint8_t* signature, uint32_t* signatureLength);

// Entries kept for operations the library does not offer; each answers
// RC_UNSUPPORTED without reading its arguments.
ResultCode SoftUnsupportedOp1();
ResultCode SoftUnsupportedOp2();
ResultCode SoftUnsupportedOp3(uint32_t, uint32_t);
ResultCode SoftUnsupportedOp4(uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp5(uint32_t, uint32_t);
ResultCode SoftUnsupportedOp6(uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp7(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp8(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp9(uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp10(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp11(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp12(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp13(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp14(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp15(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp16(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp17(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t);
ResultCode SoftUnsupportedOp18(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t);
