#pragma once
// The key-pair envelope: a private key encrypted for a recipient's public key.
// For an RSA recipient it is SEQUENCE { INTEGER 1, rsaEncryption, the content
// cipher's OID, OCTET STRING the RSA-encrypted session key (PKCS#1 type 2),
// OCTET STRING the private key's DER padded by PKCS#5 and encrypted in ECB
// mode under the session key }. For an SM2 recipient it is one OCTET STRING,
// the SM2 encryption of X || Y || D of the wrapped SM2 key pair.
//
// Blocks handed out come from AllocateBytes; the caller frees them with
// FreeBytes.

#include <cstdint>

#include "crypto/key_blob.h"
#include "pki/oid.h"
#include "platform/result_codes.h"

// Seals keyPair's private key for the recipient's public key. cipherId is
// the content cipher of an RSA recipient (only 4, three-key 3DES, has an
// OID); an SM2 recipient ignores it and takes only an SM2 key pair.
// RC_INVALID_ARG for null arguments and other recipient types.
ResultCode SealKeyPairEnvelope(const KeyBlob* recipient, uint32_t cipherId, const KeyBlob* keyPair,
                               uint8_t** block, uint32_t* blockLength);
// The envelope OID of a cipher into out (32 characters); RC_INVALID_ARG for
// every cipher but 4.
ResultCode GetEnvelopeCipherOid(uint32_t cipherId, char* out);
// Splits an envelope into its parts without decrypting. keyEncryption is the
// PkiAlgorithmCode of the session key's encryption (1 RSA, 2 SM2), cipher
// the CipherAlgId's algorithm code (4) or 0 for SM2; the SM2 form has no
// session key (null, length 0) and its ciphertext as the private key. Every
// output is required.
ResultCode OpenKeyPairEnvelope(const uint8_t* der, uint32_t length, uint32_t* keyEncryption, uint32_t* cipher,
                               uint8_t** sessionKey, uint32_t* sessionKeyLength, uint8_t** privateKey,
                               uint32_t* privateKeyLength);
// Reads an SM2 enveloped key given as consecutive TLVs: algorithm OID, x, y,
// hash, ciphertext, BIT STRING 04 || X || Y, private value. Hands out the
// algorithm's code, the SM2 ciphertext as C1 || C2 || C3, the public key
// X || Y (64 bytes) and the encrypted private value (32 bytes).
ResultCode ReadSm2EnvelopedKey(const uint8_t* bytes, uint32_t length, PkiAlgorithmCode* algorithm,
                               uint8_t** ciphertext, uint32_t* ciphertextLength, uint8_t** publicKey,
                               uint32_t* publicKeyLength, uint8_t** privateValue,
                               uint32_t* privateValueLength);
