#pragma once
// Block and stream ciphers by numeric id: ECB and CBC over whole blocks (no
// padding: callers pad with ApplyPadding and strip with RemovePadding), the
// sizes of each id, a 4-byte MAC after ISO/IEC 9797-1, and plain RC4.
// Keys, IVs, inputs and outputs are caller memory; the caller's IV is never
// changed, and the output may be the input's own buffer.

#include <cstdint>

#include "platform/result_codes.h"

using CipherAlgId = uint32_t;

constexpr CipherAlgId CIPHER_DES = 1;
constexpr CipherAlgId CIPHER_3DES_2KEY = 2;  // K1 K2 K1
constexpr CipherAlgId CIPHER_3DES_3KEY = 4;  // K1 K2 K3
constexpr CipherAlgId CIPHER_AES_128 = 8;
constexpr CipherAlgId CIPHER_AES_192 = 16;
constexpr CipherAlgId CIPHER_AES_256 = 32;
constexpr CipherAlgId CIPHER_HANDLER_1 = 256;  // work done by a registered handler
constexpr CipherAlgId CIPHER_HANDLER_2 = 512;
constexpr CipherAlgId CIPHER_SM4 = 1024;
constexpr CipherAlgId CIPHER_RC4 = 2048;     // 16-byte key
constexpr CipherAlgId CIPHER_RC4_40 = 4096;  // sizes only; every cipher call refuses it
constexpr CipherAlgId CIPHER_RC2_128 = 0x2000;
constexpr CipherAlgId CIPHER_RC2_64 = 0x4000;
constexpr CipherAlgId CIPHER_RC2_40 = 0x8000;

// Result of an RC4 call that was given an IV.
constexpr ResultCode RC_RC4_WITH_IV = 0xFFFFFFFFu;

// A registered cipher: cbc and encrypt are 0 or 1; iv may be null.
using CipherHandler = ResultCode (*)(uint32_t cipherId, uint32_t cbc, uint32_t encrypt, const uint8_t* key,
                                     const uint8_t* iv, const uint8_t* input, uint32_t length,
                                     uint8_t* output, uint32_t* outputLength);

constexpr uint32_t CIPHER_HANDLER_CBC = 1;  // flags bit: the handler supports CBC

struct CipherHandlerSlot {
    uint32_t cipherId;
    uint32_t flags;
    CipherHandler handler;
};

// Block and key size in bytes, each output optional; an unknown id gives
// RC_INVALID_ARG with both sizes 0.
ResultCode SoftCipherGetSizes(uint32_t id, uint32_t* blockSize, uint32_t* keySize);
// The cipher table's own name for the call above.
inline ResultCode CipherGetSizes(uint32_t id, uint32_t* blockSize, uint32_t* keySize) {
    return SoftCipherGetSizes(id, blockSize, keySize);
}

// ECB and CBC, encryption and decryption. Checked in this order: an unknown
// id, then a null key, input or outputLength or a zero length
// (RC_INVALID_ARG); a length that is not a whole number of blocks
// (RC_DOES_NOT_FIT); a null output is a size query (*outputLength = length,
// result 0); *outputLength below length gets RC_BUFFER_TOO_SMALL. Nothing is
// written before these checks pass. CBC with a null IV starts from a zero
// block. RC4 ignores the mode and answers RC_RC4_WITH_IV when given an IV.
ResultCode SoftEncryptEcb(uint32_t id, const uint8_t* key, const uint8_t* input, uint32_t length,
                          uint8_t* output, uint32_t* outputLength);
ResultCode SoftDecryptEcb(uint32_t id, const uint8_t* key, const uint8_t* input, uint32_t length,
                          uint8_t* output, uint32_t* outputLength);
ResultCode SoftEncryptCbc(uint32_t id, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
                          uint32_t length, uint8_t* output, uint32_t* outputLength);
ResultCode SoftDecryptCbc(uint32_t id, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
                          uint32_t length, uint8_t* output, uint32_t* outputLength);
// The dispatcher behind the four above.
ResultCode SoftCipherRun(uint32_t id, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                         const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength);

// Stores the handler of id 256 or 512 (RC_INVALID_ARG for any other id),
// replacing the previous one; a null handler makes the id unsupported again.
// The slots have no lock: register before other threads use these ids.
ResultCode SoftCipherRegisterHandler(uint32_t id, uint32_t flags, CipherHandler handler);

// The first 4 bytes of a CBC-MAC with ISO/IEC 9797-1 padding method 2. Ids 2
// and 4 chain with single DES under the first 8 key bytes and encipher the
// last block with the whole key (MAC algorithm 3). No size query: mac and
// macLength are required; *macLength below 4 gives RC_BUFFER_TOO_SMALL.
ResultCode SoftCipherMac4(uint32_t id, const uint8_t* key, const uint8_t* iv, const uint8_t* data,
                          uint32_t dataLength, uint8_t* mac, uint32_t* macLength);

// RC4 with a key of 1 to 256 bytes; encryption and decryption are the same.
ResultCode SoftRc4Crypt(const uint8_t* key, uint32_t keyLength, const uint8_t* input, uint32_t length,
                        uint8_t* output);
