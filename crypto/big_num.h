#pragma once
// Big-number helpers over the dependency's numbers. Where a result argument
// is null a new number is made for it, and freed again when the operation
// fails; the functions return the result, or null on failure.

#include <openssl/bn.h>

#include <cstdint>

#include "platform/result_codes.h"

BIGNUM* BigNumCreate();
// Frees (and clears) a number; null is accepted.
void BigNumRelease(BIGNUM* number);
// The number of big-endian bytes; null for null bytes or length 0.
BIGNUM* BigNumFromBytes(const uint8_t* bytes, uint32_t length);
// Writes the number into exactly width bytes: right-aligned when it fits,
// else its low width bytes. RC_BAD_DATA when the write fails.
ResultCode BigNumToFixedBytes(const BIGNUM* number, uint8_t* out, uint32_t width);
uint32_t BigNumBitCount(const BIGNUM* number);
// ceil(bits / 8).
uint32_t BigNumByteCount(const BIGNUM* number);
// -1, 0 or 1; a null number is below any other.
int BigNumCompare(const BIGNUM* a, const BIGNUM* b);
// a += w; a, or null on failure.
BIGNUM* BigNumAddWordChecked(BIGNUM* a, uint32_t w);
// r = a + b.
BIGNUM* BigNumAddTo(const BIGNUM* a, const BIGNUM* b, BIGNUM* r);
// r = a - b over fixed widths: when a < b, a is first raised by
// 2^(8 x max(wa, wb)) (both widths at least a's byte count) and *borrow set to
// 1, else 0. borrow may be null.
BIGNUM* BigNumSubFixedWidth(const BIGNUM* a, uint32_t wa, const BIGNUM* b, uint32_t wb, BIGNUM* r,
                            uint8_t* borrow);
BIGNUM* BigNumMul(const BIGNUM* a, const BIGNUM* b, BIGNUM* r);
// Quotient and remainder of a / m, either output optional. A null or zero m
// is RC_INVALID_ARG.
ResultCode BigNumDivMod(BIGNUM* quotient, BIGNUM* remainder, const BIGNUM* a, const BIGNUM* m);
// r = a mod m (the remainder of the division).
BIGNUM* BigNumMod(const BIGNUM* a, const BIGNUM* m, BIGNUM* r);
BIGNUM* BigNumModAdd(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r);
// r = BigNumSubFixedWidth(a, wa, b, wb) mod m.
BIGNUM* BigNumModSub(const BIGNUM* a, uint32_t wa, const BIGNUM* b, uint32_t wb, const BIGNUM* m,
                     uint8_t* borrow, BIGNUM* r);
BIGNUM* BigNumModMul(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r);
BIGNUM* BigNumModExp(const BIGNUM* a, const BIGNUM* e, const BIGNUM* m, BIGNUM* r);
BIGNUM* BigNumModInverse(const BIGNUM* a, const BIGNUM* m, BIGNUM* r);
int BigNumIsZero(const BIGNUM* a);
// g = gcd(a, b), made when not given and returned; when given, s receives
// (a/g)^-1 mod (b/g) and t (1 - (a/g) s) / (b/g).
BIGNUM* BigNumExtendedGcd(const BIGNUM* a, const BIGNUM* b, BIGNUM* g, BIGNUM* s, BIGNUM* t);
