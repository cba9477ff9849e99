#pragma once
// PKCS#12 (PFX) import: the private key as a KeyBlob and its certificate as
// DER, first through the system's PFX import and, when that gives nothing
// usable, through the library's own reader: MAC check, AuthenticatedSafe,
// password-protected contents, PKCS#8 keys and X.509 certificate bags.
// A wrong password is RC_BAD_DATA.

#include <cstdint>

#include "crypto/key_blob.h"
#include "platform/result_codes.h"

struct DerNode;

// Bag types of Pkcs12BagTypeOfOid.
constexpr uint32_t kPkcs12KeyBag = 1;
constexpr uint32_t kPkcs12ShroudedKeyBag = 2;
constexpr uint32_t kPkcs12CertBag = 3;
constexpr uint32_t kPkcs12CrlBag = 4;
constexpr uint32_t kPkcs12SecretBag = 5;
constexpr uint32_t kPkcs12SafeContentsBag = 6;

// Found-flags of one import.
constexpr uint32_t kPkcs12FoundKey = 1;
constexpr uint32_t kPkcs12FoundCertificate = 2;

// ContentInfos of an AuthenticatedSafe that are read.
constexpr uint32_t kPkcs12MaxContentInfos = 8;

// The whole import. path, password, key and certLength are required; cert may
// be null (size query). The certificate follows the size protocol.
ResultCode Pkcs12ImportFile(const char* path, const char* password, KeyBlob* key, uint8_t* cert,
                            uint32_t* certLength);
// The same over bytes in memory.
ResultCode Pkcs12ImportBytes(const uint8_t* pfx, uint32_t length, const char* password, KeyBlob* key,
                             uint8_t* cert, uint32_t* certLength);
// The library's own reader alone.
ResultCode Pkcs12ImportOwn(const uint8_t* pfx, uint32_t length, const char* password, KeyBlob* key,
                           uint8_t* cert, uint32_t* certLength);

// The system route: CryptoAPI's PFX import. The key is exported into the
// blob and its container deleted again, so the user's key store keeps
// nothing. Any failure, a key that is not RSA among them, sends the caller to
// the library's own reader.
ResultCode Pkcs12ImportWithCryptoApi(const uint8_t* pfx, uint32_t length, const char* password, KeyBlob* key,
                                     uint8_t* cert, uint32_t* certLength);
// A CryptoAPI PUBLICKEYBLOB or PRIVATEKEYBLOB of RSA to a KeyBlob.
// NTE_BAD_VER, NTE_BAD_TYPE, NTE_BAD_DATA (also for a blob shorter than its
// header says), NTE_BAD_ALGID for keys that are not RSA.
ResultCode CapiPrivateKeyBlobToKeyBlob(const uint8_t* blob, uint32_t length, KeyBlob* key);

// 0 when the MAC of macData matches the authSafe's data content under the
// password's first passwordLength bytes (null: no password bytes).
ResultCode Pkcs12CheckMac(const DerNode* authSafe, const DerNode* macData, const char* password,
                          uint32_t passwordLength);
// The ContentInfos of the AuthenticatedSafe as independent trees that the
// caller frees; *count brings the capacity (non-zero) and takes the number.
ResultCode Pkcs12ReadAuthenticatedSafe(const DerNode* authSafe, DerNode** items, uint32_t* count);
// Reads every bag of a SafeContents (Pkcs12ReadSafeContents) or one bag
// (Pkcs12ReadSafeBag). A bag is wanted when it carries a localKeyId
// attribute; a wanted key fills *key (bit kPkcs12FoundKey of *found), a
// wanted certificate replaces *cert, a new block (bit
// kPkcs12FoundCertificate). The first error ends the reading.
ResultCode Pkcs12ReadSafeContents(const DerNode* safeContents, const char* password, KeyBlob* key,
                                  uint8_t** cert, uint32_t* certLength, uint32_t* found);
ResultCode Pkcs12ReadSafeBag(const DerNode* safeBag, const char* password, KeyBlob* key, uint8_t** cert,
                             uint32_t* certLength, uint32_t* found);
// The bag type of a bagId OID; RC_UNSUPPORTED for another OID.
ResultCode Pkcs12BagTypeOfOid(const DerNode* oid, uint32_t* type);
