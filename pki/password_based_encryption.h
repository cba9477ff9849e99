#pragma once
// Password-based decryption of PKCS#12 and PKCS#7 content: key and IV from
// the PKCS#12 key derivation (RFC 7292 appendix B) for the PKCS#12 and
// PKCS#5 v1.5 scheme OIDs, or from PBES2 with PBKDF2 (RFC 8018).
//
// Passwords are narrow, NUL-terminated texts. For the PKCS#12 derivation a
// password becomes a BMPString: each byte b gives 00 b, then 00 00; a null or
// empty password gives no bytes at all.

#include <cstdint>

#include "platform/result_codes.h"

struct DerNode;

// Room for derived keys and IVs.
constexpr uint32_t kPbeKeyMax = 256;
// Iteration counts come from the file; larger ones are RC_UNSUPPORTED rather
// than run for hours.
constexpr int32_t kPbeMaxIterations = 10000000;

// The BMP form of a password into out (size protocol, bytes).
ResultCode PasswordToBmp(const char* password, uint8_t* out, uint32_t* length);

// Decrypts the content of the node after algorithm (the
// contentEncryptionAlgorithm or encryptionAlgorithm node) and removes its
// PKCS#5 padding. *plain is a new block (FreeBytes) of *length bytes. A
// wrong password is RC_BAD_DATA from the padding check.
ResultCode DecryptPbeContent(const DerNode* algorithm, const char* password, uint8_t** plain,
                             uint32_t* length);

// Key and IV of a PKCS#12 or PKCS#5 v1.5 scheme (DerivePkcs12PbeKey) or of
// PBES2 (DerivePbes2Key). key and iv follow the size protocol with their
// lengths in/out; cipherId and cbc receive the scheme's cipher and mode.
// An OID of another family is RC_BAD_DATA (PKCS#12) or RC_UNSUPPORTED (PBES2).
ResultCode DerivePkcs12PbeKey(const DerNode* algorithm, const char* password, uint32_t* cipherId,
                              uint32_t* cbc, uint8_t* key, uint32_t* keyLength, uint8_t* iv,
                              uint32_t* ivLength);
ResultCode DerivePbes2Key(const DerNode* algorithm, const char* password, uint32_t* cipherId, uint32_t* cbc,
                          uint8_t* key, uint32_t* keyLength, uint8_t* iv, uint32_t* ivLength);

// The PKCS#12 key derivation with purpose id (1 key, 2 IV, 3 MAC key) over
// the BMP form of the first passwordLength bytes of password. Iterations
// below 1 count as 1. RC_UNSUPPORTED for hashes with a block above 128 bytes
// or a digest above 64, and for more than kPbeMaxIterations iterations.
ResultCode Pkcs12Kdf(const char* password, uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                     uint8_t id, int32_t iterations, uint32_t hashId, uint8_t* out, uint32_t outLength);
// PBKDF2 with HMAC over hashId: dkLength bytes into out. The password is
// taken as its bytes (null gives an empty key); iterations below 2 give the
// first block U1 alone. More than kPbeMaxIterations derive nothing: out is
// zeroed.
void Pbkdf2HmacDerive(const char* password, const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                      uint32_t hashId, uint32_t dkLength, uint8_t* out);
