#pragma once
// The RSA core: key objects of the dependency made from the several forms a
// key comes in, the RsaKeyBlob record, and the raw operations over them. A
// key object serves one operation and is freed after it. L is the modulus
// length in bytes.

#include <openssl/rsa.h>

#include <cstdint>

#include "crypto/rsa.h"
#include "platform/result_codes.h"

// The big-endian value of length bytes; 0 when it does not fit 32 bits
// (leading zero bytes are allowed).
uint32_t BigEndianToUInt32(const uint8_t* bytes, uint32_t length);

// A new two-prime key of the bit length with public exponent e, or null.
RSA* RsaGenerateKey(int bits, const BIGNUM* e);
// A new key of 8 x L bits written to out with exponent width 4.
// RC_NO_MEMORY when e cannot be made, RC_GENERAL_FAILURE when no key is
// generated, RC_BAD_DATA when the record cannot be written.
ResultCode RsaGenerateKeyBlob(uint16_t modulusLength, uint32_t e, RsaKeyBlob* out);
// Writes all eight parts of the key; the exponent at least exponentWidth
// bytes wide (255: its natural width). 1, or 0 when a part is missing or the
// modulus is over 512 bytes.
int RsaKeyToBlob(const RSA* key, uint32_t exponentWidth, RsaKeyBlob* out);
// The key of primes p and q with exponent e, or null when either is not
// prime, e is 1 or even, or either prime has not half of modulusBits bits.
RSA* RsaKeyFromPrimes(const BIGNUM* p, const BIGNUM* q, uint32_t e, int modulusBits);
// p and q are read at L / 2 bytes each. RC_BAD_DATA when the key cannot be
// built or written, RC_NO_MEMORY when the numbers cannot be made.
ResultCode RsaKeyBlobFromPrimes(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, uint32_t e,
                                RsaKeyBlob* out);

RSA* RsaKeyFromNE(uint16_t modulusLength, const uint8_t* n, uint32_t e);
RSA* RsaKeyFromND(uint16_t modulusLength, const uint8_t* d, const uint8_t* n, uint32_t e);
// e = 65537; each part at L / 2 bytes.
RSA* RsaKeyFromCrt(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, const uint8_t* dp,
                   const uint8_t* dq, const uint8_t* qinv);
// n and d at L bytes, the CRT parts at L / 2; null for an exponent length
// above 4.
RSA* RsaKeyFromBlob(uint16_t modulusLength, const RsaKeyBlob* blob);

// Raw operations, input and output of L bytes: 0 when exactly L bytes were
// written, RC_BAD_DATA otherwise (an input not below the modulus too),
// RC_INVALID_ARG when the key cannot be built.
ResultCode RsaPublicEncryptNE(uint16_t modulusLength, const uint8_t* n, uint32_t e, const uint8_t* input,
                              uint8_t* output);
ResultCode RsaPublicDecryptNE(uint16_t modulusLength, const uint8_t* n, uint32_t e, const uint8_t* input,
                              uint8_t* output);
ResultCode RsaPrivateEncryptND(uint16_t modulusLength, const uint8_t* d, const uint8_t* n, uint32_t e,
                               const uint8_t* input, uint8_t* output);
ResultCode RsaPrivateDecryptND(uint16_t modulusLength, const uint8_t* d, const uint8_t* n, uint32_t e,
                               const uint8_t* input, uint8_t* output);
ResultCode RsaPrivateEncryptCrt(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, const uint8_t* dp,
                                const uint8_t* dq, const uint8_t* qinv, const uint8_t* input,
                                uint8_t* output);
ResultCode RsaPrivateDecryptCrt(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, const uint8_t* dp,
                                const uint8_t* dq, const uint8_t* qinv, const uint8_t* input,
                                uint8_t* output);
ResultCode RsaPrivateEncryptBlob(uint16_t modulusLength, const RsaKeyBlob* blob, const uint8_t* input,
                                 uint8_t* output);
ResultCode RsaPrivateDecryptBlob(uint16_t modulusLength, const RsaKeyBlob* blob, const uint8_t* input,
                                 uint8_t* output);

// 128, 256 and 512 bytes: the modulus lengths the library works with.
constexpr bool IsRsaModulusLength(uint32_t length) {
    return length == 128 || length == 256 || length == 512;
}
