#pragma once
// RSA over raw big-endian values: the key record RsaKeyBlob, key generation
// with e = 65537, raw public and private operations (input and output of
// exactly the modulus length, no padding), the PKCS#1 v1.5 signature block
// and its check, and EMSA-PSS with MGF1. Modulus lengths are 128, 256 or 512
// bytes; any other is RC_INVALID_ARG.

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

// The RSA part of a KeyBlob. Numbers are big-endian, written from the first
// byte of their slot: e at exponentLength bytes, n and d at the modulus
// length, the CRT parts at half of it.
struct RsaKeyBlob {
    uint32_t exponentLength;  // at most 4 for a blob that is read back
    uint8_t e[512];
    uint8_t n[512];
    uint8_t d[512];
    uint8_t p[256];
    uint8_t q[256];
    uint8_t dp[256];    // d mod (p - 1)
    uint8_t dq[256];    // d mod (q - 1)
    uint8_t qinv[256];  // q^-1 mod p
};
static_assert(sizeof(RsaKeyBlob) == 2820, "RsaKeyBlob is a record format");
static_assert(offsetof(RsaKeyBlob, e) == 4 && offsetof(RsaKeyBlob, n) == 516 &&
              offsetof(RsaKeyBlob, d) == 1028 && offsetof(RsaKeyBlob, p) == 1540 &&
              offsetof(RsaKeyBlob, q) == 1796 && offsetof(RsaKeyBlob, dp) == 2052 &&
              offsetof(RsaKeyBlob, dq) == 2308 && offsetof(RsaKeyBlob, qinv) == 2564);

struct KeyBlob;

constexpr uint32_t kRsaPublicExponent = 65537;

// A new key of 1,024, 2,048 or 4,096 bits with e = 65537. Writes n and d at
// the modulus length L = bits / 8, e as 00 01 00 01, and p, q, dp, dq and
// qinv at L / 2 bytes.
ResultCode SoftRsaGenerateKey(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d, uint8_t* p, uint8_t* q,
                              uint8_t* dp, uint8_t* dq, uint8_t* qinv);
// Raw public operation, input and output of L bytes. e is read big-endian
// from eLength bytes and must fit 32 bits and be non-zero (RC_INVALID_ARG);
// an input not below n gives RC_BAD_DATA.
ResultCode SoftRsaPublicEncrypt(uint32_t modulusLength, const uint8_t* n, const uint8_t* e, uint32_t eLength,
                                const uint8_t* input, uint8_t* output);
// The same operation under a second name.
ResultCode SoftRsaPublicEncryptAlt(uint32_t modulusLength, const uint8_t* n, const uint8_t* e,
                                   uint32_t eLength, const uint8_t* input, uint8_t* output);
// Opens a PKCS#1 v1.5 signature (block type 1) and checks that the recovered
// data is the expected bytes, alone or after the DigestInfo prefix of the
// hash whose digest has that length. 0 or RC_VERIFY_FAILED.
ResultCode SoftRsaPkcs1Verify(uint32_t modulusLength, const uint8_t* n, const uint8_t* e, uint32_t eLength,
                              const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                              uint32_t signatureLength);
// Raw private operation with e = 65537.
ResultCode SoftRsaPrivateDecryptND(uint32_t modulusLength, const uint8_t* n, const uint8_t* d,
                                   const uint8_t* input, uint8_t* output);
// Raw private operation from the CRT parts, each of L / 2 bytes.
ResultCode SoftRsaPrivateDecryptCrt(uint32_t modulusLength, const uint8_t* p, const uint8_t* q,
                                    const uint8_t* dp, const uint8_t* dq, const uint8_t* qinv,
                                    const uint8_t* input, uint8_t* output);
// Zeroes the whole KeyBlob and fills it with the key of primes p and q (L / 2
// bytes each) and exponent e; on success key type 1 and key size L.
ResultCode SoftRsaKeyBlobFromPrimes(uint32_t e, const uint8_t* p, const uint8_t* q, uint32_t modulusLength,
                                    KeyBlob* out);

// The PKCS#1 v1.5 signature block (00 01 FF..FF 00 DigestInfo) of a message
// at L bytes; the digest is copied to digest when it is given. An id without
// a DigestInfo prefix gives RC_INVALID_ARG.
ResultCode EncodePkcs1Signature(uint32_t modulusLength, uint32_t hashId, const uint8_t* message,
                                uint32_t length, uint8_t* block, uint8_t* digest);
// EMSA-PSS encoding (RFC 8017) of a message into L bytes for the modulus n
// (L bytes). mode must be 1. saltLength -1 means the digest length, -2 the
// largest that fits; a salt that does not fit gives RC_INVALID_ARG.
ResultCode SoftRsaPssEncode(const uint8_t* n, uint32_t modulusLength, uint32_t hashId, uint32_t mode,
                            int32_t saltLength, const uint8_t* message, uint32_t length, uint8_t* em);
// EMSA-PSS verification of em (L bytes): 0, RC_VERIFY_FAILED, or
// RC_INVALID_ARG for arguments encoding refuses.
ResultCode SoftRsaPssVerify(const uint8_t* n, uint32_t modulusLength, uint32_t hashId, uint32_t mode,
                            int32_t saltLength, const uint8_t* message, uint32_t length, const uint8_t* em);
// MGF1 of PKCS#1 with the id's hash: maskLength bytes from seed.
ResultCode GenerateMgf1Mask(uint32_t hashId, const uint8_t* seed, uint32_t seedLength, uint8_t* mask,
                            uint32_t maskLength);
