#pragma once
// Where the library meets its big-number and elliptic-curve dependency. After
// CryptoAdapterInit every random number the dependency draws comes from the
// process-wide random pool, and the sign and verify operations of every EC key
// produce and consume raw r || s instead of DER. Owning types for the
// dependency's objects live here too.

#include <cstdint>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/rsa.h>

#include "platform/owned.h"

using UniqueBignum = Owned<PointerTraits<BIGNUM*, BN_clear_free>>;
using UniqueBnCtx = Owned<PointerTraits<BN_CTX*, BN_CTX_free>>;
using UniqueEcPoint = Owned<PointerTraits<EC_POINT*, EC_POINT_clear_free>>;
using UniqueEcGroup = Owned<PointerTraits<EC_GROUP*, EC_GROUP_free>>;
using UniqueEcKey = Owned<PointerTraits<EC_KEY*, EC_KEY_free>>;
using UniqueEcdsaSig = Owned<PointerTraits<ECDSA_SIG*, ECDSA_SIG_free>>;
using UniqueRsa = Owned<PointerTraits<RSA*, RSA_free>>;

// Installs the random pool as the dependency's random method and the raw
// r || s method as its default EC key method. Runs once, whichever thread
// comes first; 1 when both stand, 0 otherwise. The library's start-up and
// every function that makes EC keys call it; RSA code calls it before the
// dependency draws random numbers.
int CryptoAdapterInit();

// 2 × ceil(order bits / 8) of the key's group; 0 for a null key, a key without
// a group or an order without bits.
unsigned EcRawSignatureSize(const EC_KEY* key);

// The built-in curve table's description of a NID; null for NIDs outside the
// nine curves.
const char* EcCurveCommentByNid(int nid);

// The sign operation of the default EC key method: writes r || s, each half
// left-padded to EcRawSignatureSize / 2, and sets *sig_len. type is not read;
// kinv and r are the optional precomputed values. 1 on success, 0 otherwise.
int EcMethodSignRaw(int type, const unsigned char* digest, int digest_len, unsigned char* sig,
                    unsigned int* sig_len, const BIGNUM* kinv, const BIGNUM* r, EC_KEY* key);
// The verify operation: 1 valid, 0 invalid, -1 for a malformed signature
// (length 0, negative or odd). type is not read.
int EcMethodVerifyRaw(int type, const unsigned char* digest, int digest_len, const unsigned char* sig,
                      int sig_len, EC_KEY* key);

// Raw RSA: input and output at exactly the modulus length, no padding added or
// removed; an input not below the modulus fails. Each returns the bytes
// written or -1. The private operations use the key's CRT parts when all are
// present, with blinding.
int RsaRawPublicEncrypt(const unsigned char* in, unsigned char* out, RSA* key);
int RsaRawPrivateEncrypt(const unsigned char* in, unsigned char* out, RSA* key);
int RsaRawPublicDecrypt(const unsigned char* in, unsigned char* out, RSA* key);
int RsaRawPrivateDecrypt(const unsigned char* in, unsigned char* out, RSA* key);
