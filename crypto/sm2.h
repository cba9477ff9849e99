#pragma once
// SM2 on the registry's SM2 curve: the user digest Z, signature and
// verification, encryption and decryption, the key derivation function and
// the key-agreement value t. Every value is raw big-endian: private keys,
// coordinates, r and s of 32 bytes, points as X || Y without a format byte.
// SM3 is the hash everywhere. The API over these is crypto/sm2_api.h.

#include <cstddef>
#include <cstdint>

#include <openssl/bn.h>
#include <openssl/ec.h>

#include "crypto/ec_key_ctx.h"
#include "crypto/sm3.h"
#include "platform/result_codes.h"

constexpr uint32_t kSm2Size = 32;
constexpr uint32_t kSm2PointSize = 64;
constexpr uint32_t kSm2CipherOverhead = 96;
// Used whenever a user ID is absent or empty.
constexpr char kSm2DefaultUserId[] = "1234567812345678";
// Z fails for IDs of this many bytes or more (ENTL is 16 bits of bit count).
constexpr uint32_t kSm2MaxUserIdLength = 8191;
// The key derivation refuses more than this many bytes.
constexpr uint32_t kSm2MaxKdfLength = 1u << 30;

// Order of the two C3 placements in a ciphertext.
constexpr uint32_t SM2_ORDER_C1C2C3 = 1;
constexpr uint32_t SM2_ORDER_C1C3C2 = 2;

// Streaming encryption state, held by the caller and zeroed before the first
// call; the final call zeroes it again.
struct Sm2StreamCtx {
    uint32_t started;
    uint8_t x2[32];
    uint8_t y2[32];
    uint32_t counter;  // last key-derivation counter used
    Sm3Ctx c3;
};
static_assert(sizeof(Sm2StreamCtx) == 176, "Sm2StreamCtx is held by callers");
static_assert(offsetof(Sm2StreamCtx, y2) == offsetof(Sm2StreamCtx, x2) + 32, "x2 || y2 is the KDF's input");

// Z of the key's public point; a null ID or length 0 is the default ID. 1 or 0.
int Sm2ComputeZ(const EC_KEY* key, const uint8_t* id, uint32_t idLength, uint8_t* z);
// The same for a NUL-terminated ID (null or empty: the default) and X || Y.
// RC_INVALID_ARG when no SM2 key can be made, RC_BAD_DATA when the point is
// refused or Z fails.
ResultCode Sm2ComputeZFromXY(const char* id, const uint8_t* xy, uint8_t* z);
// SM3(Z || M) with the default ID when withZ is set, SM3(M) otherwise.
ResultCode Sm2ComputeMessageDigest(const uint8_t* xy, int withZ, const uint8_t* message, uint32_t length,
                                   uint8_t* digest);
// The signature core for a given nonce k in [1, n − 1]: 1 with r and s set,
// 0 when k gives r = 0, r + k = n or s = 0, or a step fails.
int Sm2SignWithNonce(const EC_GROUP* group, const BIGNUM* e, const BIGNUM* d, const BIGNUM* k, BIGNUM* r,
                     BIGNUM* s, BN_CTX* scratch);
// r || s of the digest read as a number; 1 on success, *sigLength 64.
int Sm2SignDigest(const uint8_t* digest, int digestLength, uint8_t* signature, uint32_t* sigLength,
                  const EC_KEY* key);
// 1 valid, 0 invalid, -1 malformed (a length of 0, below 0 or odd).
int Sm2VerifyDigest(const uint8_t* digest, int digestLength, const uint8_t* signature, int sigLength,
                    const EC_KEY* key);
// length bytes of KDF(Z); counting starts after *counter (or at 1 without
// one), and the last counter used is stored back. 1 or 0.
int Sm2Kdf(uint8_t* out, uint32_t length, uint32_t* counter, const uint8_t* z, uint32_t zLength);
// length bytes of KDF(Z) XORed into input, or written as they are when input
// is null, counting as Sm2Kdf does. Returns the OR of the key-stream bytes, so
// 0 says it was all zero. Lengths are not checked.
uint8_t Sm2KdfXor(const uint8_t* z, uint32_t zLength, uint32_t* counter, const uint8_t* input, uint8_t* out,
                  uint32_t length);
// Sm2Kdf as a ResultCode: 0, or RC_INVALID_ARG.
ResultCode Sm2DeriveKeyStream(const uint8_t* z, uint32_t zLength, uint32_t* counter, uint32_t length,
                              uint8_t* out);
// Encrypts into C1 || C3 || C2 (out holds length + 96 bytes). 1 or 0.
int Sm2EncryptEcKey(const EC_KEY* key, const uint8_t* message, uint32_t length, uint8_t* out,
                    uint32_t* outLength);
// The encryption core for a given nonce k in [1, n − 1]: 1, or 0 when a step
// fails or the key stream is all zero.
int Sm2EncryptWithNonce(const EC_KEY* key, const BIGNUM* k, const uint8_t* message, uint32_t length,
                        uint8_t* out);
// Decrypts C1 || C3 || C2 (out holds length - 96 bytes). On failure the
// output is zeroed and *outLength 0. 1 or 0.
int Sm2DecryptEcKey(const EC_KEY* key, const uint8_t* cipher, uint32_t length, uint8_t* out,
                    uint32_t* outLength);
// The same with a temporary key: RC_INVALID_ARG when it cannot be made,
// RC_BAD_DATA when the operation fails; *outLength changes only on success.
ResultCode Sm2EncryptWithXY(const uint8_t* xy, const uint8_t* message, uint32_t length, uint8_t* out,
                            uint32_t* outLength);
ResultCode Sm2DecryptWithD(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                           uint32_t* outLength);
// One random k: C1 = kG and (x2, y2) = k × P, each as 64 bytes.
ResultCode Sm2EncryptPointStep(const uint8_t* x, const uint8_t* y, uint8_t* c1, uint8_t* x2y2);
// One piece of a streamed C1 || C2 || C3 under the size protocol. Pieces
// before the final one are whole multiples of 64 bytes; the first needs X
// and Y and writes C1 in front, the final one writes C3 behind.
ResultCode Sm2StreamEncrypt(Sm2StreamCtx* ctx, int final, const uint8_t* x, const uint8_t* y,
                            const uint8_t* input, uint32_t length, uint8_t* out, uint32_t* outLength);
// Encryption under the size protocol (length + 96) in either order.
ResultCode Sm2EncryptOrdered(const uint8_t* x, const uint8_t* y, const uint8_t* message, uint32_t length,
                             uint8_t* out, uint32_t* outLength, uint32_t order);
// A copy of a C1 || C2 || C3 ciphertext as C1 || C3 || C2, allocated with
// AllocateBytes (length at least 96).
ResultCode Sm2RearrangeToC1C3C2(const uint8_t* cipher, uint32_t length, uint8_t** out);
// x̄ of a point's X: 2^127 + (x mod 2^127), as a 32-byte scalar.
void Sm2ReducedX(const uint8_t* x, uint8_t* reduced);
// t = (d + x̄ × r) mod order, x̄ taken from the ephemeral point's X.
ResultCode Sm2KeyExchangeTOnOrder(const uint8_t* d, const uint8_t* ephemeralX, const uint8_t* r,
                                  const BIGNUM* order, uint8_t* t);
// The shared point t × (P + x̄ × R) of the peer's public key P and ephemeral
// point R on the context's curve; at infinity it is RC_BAD_DATA.
ResultCode Sm2ExchangePoint(EcKeyCtx* ctx, const uint8_t* t, const uint8_t* peerPoint,
                            const uint8_t* peerEphemeralPoint, uint8_t* shared);
// t = (d + x̄ × r) mod n, x̄ taken from the ephemeral point's X.
ResultCode Sm2KeyExchangeT(const uint8_t* d, const uint8_t* ephemeralX, const uint8_t* r, uint8_t* t);
