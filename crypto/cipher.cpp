/*
 * Runs ciphers chosen by numeric id. SoftCipherRun looks the id up in one table, checks arguments
 * and lengths, then switches on the entry's engine; the four ECB and CBC functions only fix its
 * mode flags. SoftCipherMac4 is built on those functions, with a CBC pass over the whole blocks
 * and one ECB call for the last. The two handler slots are the only state that lasts between
 * calls, so ids 256 and 512 need SoftCipherRegisterHandler first.
 */
#include "crypto/cipher.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "crypto/aes_blocks.h"
#include "crypto/des.h"
#include "crypto/rc2_blocks.h"
#include "crypto/sm4.h"
#include "platform/bytes.h"
#include "platform/owned.h"

namespace {

// Handler sends the work to a registered function; None marks an id that has sizes but no cipher
// behind it.
enum class Engine { Des, Aes, Sm4, Rc4, Rc2, Handler, None };

// Sizes are in bytes. A blockSize of 1 marks the stream ciphers and lets any length pass the
// whole-block check.
struct CipherInfo {
    CipherAlgId id;
    uint32_t blockSize;
    uint32_t keySize;
    Engine engine;
};

constexpr CipherInfo kCiphers[] = {
    {CIPHER_DES, 8, 8, Engine::Des},
    {CIPHER_3DES_2KEY, 8, 16, Engine::Des},
    {CIPHER_3DES_3KEY, 8, 24, Engine::Des},
    {CIPHER_AES_128, 16, 16, Engine::Aes},
    {CIPHER_AES_192, 16, 24, Engine::Aes},
    {CIPHER_AES_256, 16, 32, Engine::Aes},
    {CIPHER_HANDLER_1, 16, 16, Engine::Handler},
    {CIPHER_HANDLER_2, 16, 16, Engine::Handler},
    {CIPHER_SM4, 16, 16, Engine::Sm4},
    {CIPHER_RC4, 1, 16, Engine::Rc4},
    {CIPHER_RC4_40, 1, 5, Engine::None},
    {CIPHER_RC2_128, 8, 16, Engine::Rc2},
    {CIPHER_RC2_64, 8, 8, Engine::Rc2},
    {CIPHER_RC2_40, 8, 5, Engine::Rc2},
};

const CipherInfo* FindCipher(uint32_t id) {
    for (const CipherInfo& c : kCiphers)
        if (c.id == id) return &c;
    return nullptr;
}

CipherHandlerSlot g_handlerSlots[2] = {{CIPHER_HANDLER_1, 0, nullptr}, {CIPHER_HANDLER_2, 0, nullptr}};

CipherHandlerSlot* SlotFor(uint32_t id) {
    for (CipherHandlerSlot& s : g_handlerSlots)
        if (s.cipherId == id) return &s;
    return nullptr;
}

// Wipes the expanded key on every way out of RunRc2; copying is disabled so that no second copy
// escapes the wipe.
struct Rc2Schedule {
    RC2_KEY key;
    Rc2Schedule() = default;
    Rc2Schedule(const Rc2Schedule&) = delete;
    ~Rc2Schedule() { OPENSSL_cleanse(&key, sizeof key); }
};

ResultCode RunRc2(const CipherInfo& c, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                  const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength) {
    Rc2Schedule s;
    RETURN_IF_FAILED(Rc2ExpandKey(key, int32_t(c.keySize), &s.key));
    // The data goes to the output buffer first and is then ciphered in place there.
    RETURN_IF_FAILED(CopyBytesOut(input, length, output, outputLength));
    if (!cbc)
        return decrypt ? Rc2DecryptEcb(&s.key, output, length, output)
                       : Rc2EncryptEcb(&s.key, output, length, output);
    return decrypt ? Rc2DecryptCbc(&s.key, output, length, iv, output)
                   : Rc2EncryptCbc(&s.key, output, length, iv, output);
}

ResultCode RunHandler(uint32_t id, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                      const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength) {
    const CipherHandlerSlot* slot = SlotFor(id);
    if (!slot || !slot->handler) return RC_UNSUPPORTED;
    if (cbc && !(slot->flags & CIPHER_HANDLER_CBC)) return RC_UNSUPPORTED;
    // The handler takes an encrypt flag, so decrypt is inverted, and both flags are reduced to
    // exactly 0 or 1.
    return slot->handler(id, cbc ? 1 : 0, decrypt ? 0 : 1, key, iv, input, length, output, outputLength);
}

// An engine that refused its arguments after the dispatcher's checks.
ResultCode EngineResult(ResultCode rc) {
    return rc == RC_SUCCESS ? RC_SUCCESS : RC_BAD_DATA;
}

}  // namespace

ResultCode SoftCipherGetSizes(uint32_t id, uint32_t* blockSize, uint32_t* keySize) {
    const CipherInfo* c = FindCipher(id);
    if (blockSize) *blockSize = c ? c->blockSize : 0;
    if (keySize) *keySize = c ? c->keySize : 0;
    return c ? RC_SUCCESS : RC_INVALID_ARG;
}

ResultCode SoftCipherRun(uint32_t id, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                         const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength) {
    const CipherInfo* c = FindCipher(id);
    if (!c) return RC_INVALID_ARG;
    if (!key || !input || !outputLength || length == 0) return RC_INVALID_ARG;
    // For DES a length of 12 leaves 4 bytes over and is refused.
    if (length % c->blockSize != 0) return RC_DOES_NOT_FIT;
    if (!output) {
        *outputLength = length;
        return RC_SUCCESS;
    }
    if (*outputLength < length) {
        *outputLength = length;
        return RC_BUFFER_TOO_SMALL;
    }
    // From here the output has room for length bytes, which DesCryptBlocks does not check again.
    // Failures of DES, AES and SM4 all become RC_BAD_DATA, while a handler's result is passed on
    // unchanged.
    switch (c->engine) {
        case Engine::Des:
            return EngineResult(
                DesCryptBlocks(id, cbc, decrypt, key, iv, input, length, output, outputLength));
        case Engine::Aes:
            return EngineResult(
                AesCryptBlocks(id, cbc, decrypt, key, iv, input, length, output, outputLength));
        case Engine::Sm4:
            return EngineResult(Sm4CryptBlocks(cbc, decrypt, key, iv, input, length, output, outputLength));
        case Engine::Rc4:
            // An IV is refused rather than ignored. With a null IV the CBC calls give the same
            // result as the ECB ones, since neither flag is passed on.
            if (iv) return RC_RC4_WITH_IV;
            RETURN_IF_FAILED(SoftRc4Crypt(key, c->keySize, input, length, output));
            *outputLength = length;
            return RC_SUCCESS;
        case Engine::Rc2:
            return RunRc2(*c, cbc, decrypt, key, iv, input, length, output, outputLength);
        case Engine::Handler:
            return RunHandler(id, cbc, decrypt, key, iv, input, length, output, outputLength);
        case Engine::None:
            break;
    }
    return RC_INVALID_ARG;
}

ResultCode SoftEncryptEcb(uint32_t id, const uint8_t* key, const uint8_t* input, uint32_t length,
                          uint8_t* output, uint32_t* outputLength) {
    return SoftCipherRun(id, 0, 0, key, nullptr, input, length, output, outputLength);
}

ResultCode SoftDecryptEcb(uint32_t id, const uint8_t* key, const uint8_t* input, uint32_t length,
                          uint8_t* output, uint32_t* outputLength) {
    return SoftCipherRun(id, 0, 1, key, nullptr, input, length, output, outputLength);
}

ResultCode SoftEncryptCbc(uint32_t id, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
                          uint32_t length, uint8_t* output, uint32_t* outputLength) {
    return SoftCipherRun(id, 1, 0, key, iv, input, length, output, outputLength);
}

ResultCode SoftDecryptCbc(uint32_t id, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
                          uint32_t length, uint8_t* output, uint32_t* outputLength) {
    return SoftCipherRun(id, 1, 1, key, iv, input, length, output, outputLength);
}

ResultCode SoftCipherRegisterHandler(uint32_t id, uint32_t flags, CipherHandler handler) {
    CipherHandlerSlot* slot = SlotFor(id);
    if (!slot) return RC_INVALID_ARG;
    // These are two plain writes, so a cipher call running on another thread could meet the new
    // flags with the old handler.
    slot->flags = flags;
    slot->handler = handler;
    return RC_SUCCESS;
}

ResultCode SoftCipherMac4(uint32_t id, const uint8_t* key, const uint8_t* iv, const uint8_t* data,
                          uint32_t dataLength, uint8_t* mac, uint32_t* macLength) {
    uint32_t block = 0;
    // An unknown id stops here, before its block size of 0 could reach the modulo below.
    RETURN_IF_FAILED(SoftCipherGetSizes(id, &block, nullptr));
    if (!key || !iv || !data || !mac || !macLength || dataLength == 0) return RC_INVALID_ARG;
    if (*macLength < 4) {
        *macLength = 4;
        return RC_BUFFER_TOO_SMALL;
    }
    // The work buffer holds the CBC output of the whole blocks; a length
    // whose buffer size would wrap is more than memory can hold.
    constexpr uint32_t kSlack = 16;
    if (dataLength > UINT32_MAX - kSlack) return RC_NO_MEMORY;
    auto* work = static_cast<uint8_t*>(std::malloc(dataLength + kSlack));
    if (!work) return RC_NO_MEMORY;
    // Wipes and frees the buffer on every return below, including a failed cipher call.
    ScopeExit freeWork([&] {
        OPENSSL_cleanse(work, dataLength + kSlack);
        std::free(work);
    });

    // Single DES reads only 8 key bytes, so passing the full triple-DES key selects K1 without
    // copying it.
    const uint32_t bulkId = (id == CIPHER_3DES_2KEY || id == CIPHER_3DES_3KEY) ? CIPHER_DES : id;
    // For 20 bytes under DES, tail is 4 and whole is 16: the chain starts as CBC output bytes 8 to
    // 15, data bytes 16 to 19 are XORed into chain[0] to chain[3], and chain[4] takes the 0x80.
    const uint32_t tail = dataLength % block;
    const uint32_t whole = dataLength - tail;
    uint8_t chain[16] = {};
    if (whole > 0) {
        uint32_t written = whole;
        RETURN_IF_FAILED(SoftEncryptCbc(bulkId, key, iv, data, whole, work, &written));
        std::memcpy(chain, work + whole - block, block);
    } else {
        // With no whole block the IV stands where the last cipher block would.
        std::memcpy(chain, iv, block);
    }
    for (uint32_t i = 0; i < tail; ++i)
        chain[i] ^= data[whole + i];
    // tail is less than block, so the index stays inside the block. When tail is 0 the padding
    // forms a block of its own. Its zero bytes need no XOR.
    chain[tail] ^= 0x80;
    // Goes in as the room available in chain, which is enciphered in place.
    uint32_t written = block;
    RETURN_IF_FAILED(SoftEncryptEcb(id, key, chain, block, chain, &written));
    return CopyBytesOut(chain, 4, mac, macLength);
}
