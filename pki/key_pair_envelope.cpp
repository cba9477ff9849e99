#include "pki/key_pair_envelope.h"

#include <cstring>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/rsa_key.h"
#include "crypto/sm2_api.h"
#include "crypto/wiped_buffer.h"
#include "pki/der.h"
#include "pki/der_build.h"
#include "pki/der_node_checks.h"
#include "pki/der_reader.h"
#include "pki/key_der.h"
#include "pki/no_memory.h"
#include "platform/bytes.h"
#include "platform/padding.h"
#include "platform/random_bytes.h"

namespace {

constexpr char kRsaEncryptionOid[] = "1.2.840.113549.1.1.1";
constexpr char k3DesEnvelopeOid[] = "1.3.6.1.4.1.4929.1.7";
constexpr uint32_t kWorkBlock = 4096;
constexpr uint32_t kRsaOutputRoom = 1280;
constexpr uint32_t kContentBlock = 8;
constexpr uint32_t kSm2CipherArea = 512;

// The recipient's own sizes must describe its slots before anything is
// padded to them, as the key-blob operations ask of every blob.
bool IsSealableRecipient(const KeyBlob& recipient) {
    if (recipient.keyType == KEY_TYPE_RSA) {
        return IsRsaModulusLength(recipient.keySize) && recipient.rsa.exponentLength > 0 &&
               recipient.rsa.exponentLength <= sizeof recipient.rsa.e;
    }
    return recipient.keyType == KEY_TYPE_SM2 && recipient.keySize == kSm2Size;
}

ResultCode SealForRsa(const KeyBlob* recipient, uint32_t cipherId, const KeyBlob* keyPair, DerNode** out) {
    char cipherOid[32];
    RETURN_IF_FAILED(GetEnvelopeCipherOid(cipherId, cipherOid));
    uint32_t keySize = 0;
    RETURN_IF_FAILED(SoftCipherGetSizes(cipherId, nullptr, &keySize));
    if (keySize == 0 || keySize > kWorkBlock) return RC_INVALID_ARG;

    // The session key and every plain form of the private key are wiped.
    WipedVector sessionKey(keySize);
    RETURN_IF_FAILED(FillRandomBytes(sessionKey.data(), keySize));
    WipedVector padded(kWorkBlock);
    uint32_t paddedLength = kWorkBlock;
    RETURN_IF_FAILED(ApplyPadding(sessionKey.data(), keySize, PAD_BLOCK_TYPE_2, recipient->keySize,
                                  padded.data(), &paddedLength));
    uint8_t encryptedKey[kRsaOutputRoom];
    uint32_t encryptedKeyLength = sizeof(encryptedKey);
    RETURN_IF_FAILED(
        SoftPublicKeyEncrypt(recipient, padded.data(), paddedLength, encryptedKey, &encryptedKeyLength));

    WipedVector privateKey(kWorkBlock + kContentBlock);
    uint32_t privateLength = kWorkBlock;
    RETURN_IF_FAILED(EncodePrivateKeyDer(keyPair, privateKey.data(), &privateLength));
    uint32_t paddedPrivate = kWorkBlock + kContentBlock;
    RETURN_IF_FAILED(ApplyPadding(privateKey.data(), privateLength, PAD_PKCS5, kContentBlock,
                                  privateKey.data(), &paddedPrivate));
    std::vector<uint8_t> encryptedPrivate(paddedPrivate);
    uint32_t encryptedPrivateLength = paddedPrivate;
    RETURN_IF_FAILED(SoftEncryptEcb(cipherId, sessionKey.data(), privateKey.data(), paddedPrivate,
                                    encryptedPrivate.data(), &encryptedPrivateLength));

    UniqueDerNode envelope;
    RETURN_IF_FAILED(DerNewSequence(envelope.put()));
    RETURN_IF_FAILED(AppendNew(envelope.get(), [](DerNode** node) { return DerNewIntegerFromU32(1, node); }));
    RETURN_IF_FAILED(
        AppendNew(envelope.get(), [](DerNode** node) { return DerNewOid(kRsaEncryptionOid, node); }));
    RETURN_IF_FAILED(AppendNew(envelope.get(), [&](DerNode** node) { return DerNewOid(cipherOid, node); }));
    RETURN_IF_FAILED(AppendNew(envelope.get(), [&](DerNode** node) {
        return DerNewOctetString(encryptedKey, encryptedKeyLength, node);
    }));
    RETURN_IF_FAILED(AppendNew(envelope.get(), [&](DerNode** node) {
        return DerNewOctetString(encryptedPrivate.data(), encryptedPrivateLength, node);
    }));
    *out = envelope.release();
    return RC_SUCCESS;
}

ResultCode SealForSm2(const KeyBlob* recipient, const KeyBlob* keyPair, DerNode** out) {
    // Only an SM2 key pair fits the X || Y || D layout; any other would be
    // sealed without its private key.
    if (keyPair->keyType != KEY_TYPE_SM2 || keyPair->keySize != kSm2Size) return RC_INVALID_ARG;
    WipedArray<3 * kSm2Size> plain;
    std::memcpy(plain.data, keyPair->sm2.x, kSm2Size);
    std::memcpy(plain.data + kSm2Size, keyPair->sm2.y, kSm2Size);
    std::memcpy(plain.data + 2 * kSm2Size, keyPair->sm2.d, kSm2Size);
    uint8_t cipher[3 * kSm2Size + 96];
    uint32_t cipherLength = sizeof(cipher);
    RETURN_IF_FAILED(
        SoftSm2Encrypt(recipient->sm2.x, recipient->sm2.y, plain.data, plain.size(), cipher, &cipherLength));
    return DerNewOctetString(cipher, cipherLength, out);
}

ResultCode CopyOut(const uint8_t* bytes, uint32_t length, uint8_t** block, uint32_t* blockLength) {
    uint8_t* copy = nullptr;
    RETURN_IF_FAILED(AllocateBytes(reinterpret_cast<void**>(&copy), bytes, length ? length : 1));
    *block = copy;
    *blockLength = length;
    return RC_SUCCESS;
}

// A content of want bytes, or of want + 1 whose first byte is dropped.
bool TakeFixed(const DerTlv& tlv, uint32_t want, std::span<const uint8_t>* out) {
    if (tlv.content.size() == want) {
        *out = tlv.content;
    } else if (tlv.content.size() == want + 1) {
        *out = tlv.content.subspan(1);
    } else {
        return false;
    }
    return true;
}

}  // namespace

ResultCode GetEnvelopeCipherOid(uint32_t cipherId, char* out) {
    if (!out || cipherId != CIPHER_3DES_3KEY) return RC_INVALID_ARG;
    std::memcpy(out, k3DesEnvelopeOid, sizeof(k3DesEnvelopeOid));
    return RC_SUCCESS;
}

ResultCode SealKeyPairEnvelope(const KeyBlob* recipient, uint32_t cipherId, const KeyBlob* keyPair,
                               uint8_t** block, uint32_t* blockLength) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!recipient || !keyPair || !block || !blockLength) return RC_INVALID_ARG;
        if (!IsSealableRecipient(*recipient)) return RC_INVALID_ARG;
        UniqueDerNode envelope;
        if (recipient->keyType == KEY_TYPE_RSA) {
            RETURN_IF_FAILED(SealForRsa(recipient, cipherId, keyPair, envelope.put()));
        } else if (recipient->keyType == KEY_TYPE_SM2) {
            RETURN_IF_FAILED(SealForSm2(recipient, keyPair, envelope.put()));
        } else {
            return RC_INVALID_ARG;
        }
        return EncodeToBlock(envelope.get(), block, blockLength);
    });
}

ResultCode OpenKeyPairEnvelope(const uint8_t* der, uint32_t length, uint32_t* keyEncryption, uint32_t* cipher,
                               uint8_t** sessionKey, uint32_t* sessionKeyLength, uint8_t** privateKey,
                               uint32_t* privateKeyLength) {
    if (!der || length == 0 || !keyEncryption || !cipher || !sessionKey || !sessionKeyLength || !privateKey ||
        !privateKeyLength) {
        return RC_INVALID_ARG;
    }
    *sessionKey = *privateKey = nullptr;
    UniqueDerNode root;
    RETURN_IF_FAILED(DerParse(der, length, root.put()));
    if (!root.get()->constructed) {
        RETURN_IF_FAILED(
            CopyOut(root.get()->content, root.get()->contentLength, privateKey, privateKeyLength));
        *keyEncryption = KEY_TYPE_SM2;
        *cipher = 0;
        *sessionKeyLength = 0;
        return RC_SUCCESS;
    }
    const DerNode* version = root.get()->firstChild;
    const DerNode* keyOid = version ? version->next : nullptr;
    const DerNode* cipherOid = keyOid ? keyOid->next : nullptr;
    const DerNode* encryptedKey = cipherOid ? cipherOid->next : nullptr;
    const DerNode* encryptedPrivate = encryptedKey ? encryptedKey->next : nullptr;
    if (!keyOid || !cipherOid) return RC_INVALID_ARG;
    if (keyOid->tag != kDerOid || cipherOid->tag != kDerOid) return RC_BAD_DATA;
    PkiAlgorithmCode keyCode = 0, cipherCode = 0;
    uint32_t hash = 0;
    RETURN_IF_FAILED(MapAlgorithmOid(keyOid, &keyCode, &hash));
    RETURN_IF_FAILED(MapAlgorithmOid(cipherOid, &cipherCode, &hash));
    if (!HasTag(encryptedKey, kDerOctetString) || encryptedKey->constructed ||
        !HasTag(encryptedPrivate, kDerOctetString) || encryptedPrivate->constructed) {
        return RC_INVALID_ARG;
    }
    uint8_t* key = nullptr;
    uint32_t keyLength = 0;
    RETURN_IF_FAILED(CopyOut(encryptedKey->content, encryptedKey->contentLength, &key, &keyLength));
    if (const ResultCode rc =
            CopyOut(encryptedPrivate->content, encryptedPrivate->contentLength, privateKey, privateKeyLength);
        rc != RC_SUCCESS) {
        FreeBytes(reinterpret_cast<void**>(&key));
        return rc;
    }
    *sessionKey = key;
    *sessionKeyLength = keyLength;
    *keyEncryption = keyCode == kPkiAlgEc ? KEY_TYPE_SM2 : keyCode;
    *cipher = cipherCode;
    return RC_SUCCESS;
}

ResultCode ReadSm2EnvelopedKey(const uint8_t* bytes, uint32_t length, PkiAlgorithmCode* algorithm,
                               uint8_t** ciphertext, uint32_t* ciphertextLength, uint8_t** publicKey,
                               uint32_t* publicKeyLength, uint8_t** privateValue,
                               uint32_t* privateValueLength) {
    if (!bytes || length == 0 || !algorithm || !ciphertext || !ciphertextLength || !publicKey ||
        !publicKeyLength || !privateValue || !privateValueLength) {
        return RC_INVALID_ARG;
    }
    *ciphertext = *publicKey = *privateValue = nullptr;
    DerReader reader(bytes, length);
    DerTlv tlv = {};
    RETURN_IF_FAILED(reader.ReadTlv(kDerOid, &tlv));
    UniqueDerNode oid;
    RETURN_IF_FAILED(DerParse(tlv.whole.data(), static_cast<uint32_t>(tlv.whole.size()), oid.put()));
    PkiAlgorithmCode code = 0;
    uint32_t hash = 0;
    RETURN_IF_FAILED(MapAlgorithmOid(oid.get(), &code, &hash));

    // x, y and the hash, then the ciphertext, reordered to C1 || C2 || C3.
    WipedArray<kSm2CipherArea> area;
    std::span<const uint8_t> parts[3];
    for (auto& part : parts) {
        RETURN_IF_FAILED(reader.ReadTlv(&tlv));
        if (!TakeFixed(tlv, kSm2Size, &part)) return RC_BAD_DATA;
    }
    RETURN_IF_FAILED(reader.ReadTlv(&tlv));
    const std::span<const uint8_t> body = tlv.content.size() % 2 ? tlv.content.subspan(1) : tlv.content;
    if (body.size() > kSm2CipherArea - 3 * kSm2Size) return RC_BAD_DATA;
    uint8_t* at = area.data;
    for (const auto& piece : {parts[0], parts[1], body, parts[2]}) {
        if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
    const auto areaLength = static_cast<uint32_t>(3 * kSm2Size + body.size());

    RETURN_IF_FAILED(reader.ReadTlv(&tlv));
    if (tlv.content.size() != 2 + 2 * kSm2Size) return RC_BAD_DATA;
    const std::span<const uint8_t> point = tlv.content.subspan(2);
    RETURN_IF_FAILED(reader.ReadTlv(&tlv));
    std::span<const uint8_t> value;
    if (!TakeFixed(tlv, kSm2Size, &value)) return RC_BAD_DATA;

    uint8_t* cipherBlock = nullptr;
    uint8_t* pointBlock = nullptr;
    uint8_t* valueBlock = nullptr;
    uint32_t n = 0;
    ResultCode rc = CopyOut(area.data, areaLength, &cipherBlock, &n);
    if (rc == RC_SUCCESS) rc = CopyOut(point.data(), 2 * kSm2Size, &pointBlock, &n);
    if (rc == RC_SUCCESS) rc = CopyOut(value.data(), kSm2Size, &valueBlock, &n);
    if (rc != RC_SUCCESS) {
        FreeBytes(reinterpret_cast<void**>(&cipherBlock));
        FreeBytes(reinterpret_cast<void**>(&pointBlock));
        return rc;
    }
    *algorithm = code;
    *ciphertext = cipherBlock;
    *ciphertextLength = areaLength;
    *publicKey = pointBlock;
    *publicKeyLength = 2 * kSm2Size;
    *privateValue = valueBlock;
    *privateValueLength = kSm2Size;
    return RC_SUCCESS;
}
