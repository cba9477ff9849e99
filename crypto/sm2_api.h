#pragma once
// The SM2 functions of the software-algorithm API. Every pointer is required
// and every length non-zero unless said otherwise (else RC_INVALID_ARG);
// private keys, coordinates, r, s and digests are 32 bytes. Ciphertexts are
// C1 || C3 || C2 unless an order says otherwise. Decryption follows the size
// protocol with length - 96, encryption with length + 96.

#include <cstdint>

#include "crypto/key_blob.h"
#include "crypto/sm2.h"

constexpr uint32_t kSm2ExchangeTagHead = 0x41475458u;
constexpr uint32_t kSm2ExchangeTagTail = 0x54544741u;

// The initiator's state between the first and the last step of the key
// agreement. Made by SoftSm2KeyExchangeInit, freed by SoftSm2KeyExchangeFree;
// a record whose tags differ is refused.
struct Sm2KeyExchangeRecord {
    uint32_t head;  // kSm2ExchangeTagHead
    uint8_t z[32];  // Z of the initiator
    uint8_t t[32];  // t of the initiator
    uint32_t tail;  // kSm2ExchangeTagTail
};
static_assert(sizeof(Sm2KeyExchangeRecord) == 72, "Sm2KeyExchangeRecord is a record format");

// RC_NO_MEMORY when no context can be made.
ResultCode SoftSm2GenerateKeyPair(uint8_t* d, uint8_t* x, uint8_t* y);
ResultCode SoftSm2DerivePublicKey(const uint8_t* d, uint8_t* x, uint8_t* y);
// Signs a prepared 32-byte digest.
ResultCode SoftSm2SignDigest(const uint8_t* d, const uint8_t* digest, uint8_t* r, uint8_t* s);
// 0 valid, RC_VERIFY_FAILED.
ResultCode SoftSm2VerifyDigest(const uint8_t* x, const uint8_t* y, const uint8_t* digest, const uint8_t* r,
                               const uint8_t* s);
// Signs SM3(Z || M), Z with the default ID and the public key of d; the
// signature is r || s, *sigLength 64.
ResultCode SoftSm2SignMessage(const uint8_t* d, const uint8_t* message, uint32_t length, uint8_t* signature,
                              uint32_t* sigLength);
// id may be null (the default ID).
ResultCode SoftSm2ComputeZ(const char* id, const uint8_t* x, const uint8_t* y, uint8_t* z);
ResultCode SoftSm2Encrypt(const uint8_t* x, const uint8_t* y, const uint8_t* message, uint32_t length,
                          uint8_t* out, uint32_t* outLength);
// Decrypts C1 || C3 || C2 and, when that fails, C1 || C2 || C3.
ResultCode SoftSm2Decrypt(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                          uint32_t* outLength);
ResultCode SoftSm2DecryptOrdered(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                                 uint32_t* outLength, uint32_t order);
ResultCode SoftSm2StreamEncrypt(const uint8_t* x, const uint8_t* y, int final, Sm2StreamCtx* ctx,
                                const uint8_t* input, uint32_t length, uint8_t* out, uint32_t* outLength);

// Key agreement without the optional confirmation values. An ephemeral blob
// of type 0 counts as empty and receives a new key pair.
// The initiator's first step. Its ephemeral private key is wiped from the
// blob; X and Y stay, for the responder.
ResultCode SoftSm2KeyExchangeInit(const char* ownId, const KeyBlob* own, KeyBlob* ownEphemeral,
                                  Sm2KeyExchangeRecord** out);
// The responder's whole part: the shared key of keyLength bytes.
ResultCode SoftSm2KeyExchangeRespond(const char* peerId, const KeyBlob* peer, const KeyBlob* peerEphemeral,
                                     const char* ownId, const KeyBlob* own, uint32_t keyLength,
                                     KeyBlob* ownEphemeral, uint8_t* key);
// The initiator's last step; the record stays until freed.
ResultCode SoftSm2KeyExchangeFinish(const Sm2KeyExchangeRecord* record, const char* peerId,
                                    const KeyBlob* peer, const KeyBlob* peerEphemeral, uint32_t keyLength,
                                    uint8_t* key);
// Wipes and frees the record and nulls the pointer; always 0.
ResultCode SoftSm2KeyExchangeFree(Sm2KeyExchangeRecord** record);
