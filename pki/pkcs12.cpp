/*
 * Reads one private key and one X.509 certificate out of a PFX file. Pkcs12ImportFile loads the
 * bytes, and Pkcs12ImportBytes tries CryptoAPI and then Pkcs12ImportOwn. The latter parses the
 * outer tree, checks the MAC, splits the authenticated safe into ContentInfos, opens them in turn
 * and walks their bags. The key, the certificate block and the found bits are carried through the
 * whole walk and filled by whichever bag supplies them. The MAC check comes first there, so a
 * wrong password is refused before anything is decrypted.
 */
#include "pki/pkcs12.h"

#include <cstring>

#include "crypto/hash_service.h"
#include "crypto/wiped_buffer.h"
#include "pki/der.h"
#include "pki/der_node_checks.h"
#include "pki/oid.h"
#include "pki/password_based_encryption.h"
#include "pki/pkcs7.h"
#include "pki/private_key_info.h"
#include "pki/no_memory.h"
#include "platform/bytes.h"
#include "platform/file_stream.h"

namespace {

constexpr char kLocalKeyIdOid[] = "1.2.840.113549.1.9.21";
constexpr char kX509CertificateOid[] = "1.2.840.113549.1.9.22.1";
constexpr char kBagOidPrefix[] = "1.2.840.113549.1.12.10.1.";
constexpr uint8_t kMacKeyId = 3;

uint32_t TextLength(const char* text) {
    return text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}

// A plaintext block that is wiped before it is freed.
struct WipedBlock {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    WipedBlock() = default;
    // Copies are forbidden because two owners would free the same block. length must stay the size
    // of the plaintext, as the destructor wipes that many bytes.
    WipedBlock(const WipedBlock&) = delete;
    WipedBlock& operator=(const WipedBlock&) = delete;
    ~WipedBlock() {
        if (bytes) WipeBytes(bytes, length);
        FreeBytes(reinterpret_cast<void**>(&bytes));
    }
};

// A bag is wanted when one of its attributes is a localKeyId; a bag without
// attributes is not.
bool IsWanted(const DerNode* attributes) {
    if (!HasTag(attributes, kDerSet)) return false;
    for (const DerNode* attribute = attributes->firstChild; attribute; attribute = attribute->next) {
        if (HasTag(attribute, kDerSequence) && IsOid(attribute->firstChild, kLocalKeyIdOid)) return true;
    }
    return false;
}

ResultCode ReadKeyBag(const DerNode* value, bool shrouded, const char* password, KeyBlob* key) {
    if (!shrouded) return ParsePrivateKeyInfo(value, key);
    // EncryptedPrivateKeyInfo { encryptionAlgorithm, encryptedData }.
    if (!HasTag(value, kDerSequence)) return RC_BAD_DATA;
    WipedBlock plain;
    // DecryptPbeContent finds the ciphertext as the next sibling of the algorithm node, so
    // encryptedData is not passed separately. plain is wiped whether parsing the key succeeds or
    // fails.
    RETURN_IF_FAILED(DecryptPbeContent(value->firstChild, password, &plain.bytes, &plain.length));
    return ParsePrivateKeyInfoBytes(plain.bytes, plain.length, key);
}

// CertBag { certId, [0] { OCTET STRING certValue } }. Sets *bytes to the
// certificate's content, or leaves it null for a certificate type that is
// not X.509.
ResultCode ReadCertBag(const DerNode* value, const DerNode** octets) {
    *octets = nullptr;
    if (!HasTag(value, kDerSequence)) return RC_BAD_DATA;
    const DerNode* certId = value->firstChild;
    if (!IsOid(certId, kX509CertificateOid)) return RC_SUCCESS;
    const DerNode* wrapper = certId->next;
    if (!HasTag(wrapper, kDerContext0) || !HasContent(wrapper->firstChild, kDerOctetString))
        return RC_BAD_DATA;
    *octets = wrapper->firstChild;
    return RC_SUCCESS;
}

}  // namespace

ResultCode Pkcs12BagTypeOfOid(const DerNode* oid, uint32_t* type) {
    if (!oid || !type) return RC_INVALID_ARG;
    char text[kOidTextMax + 1];
    if (!HasTag(oid, kDerOid) || DerOidToText(oid, text, sizeof(text)) != RC_SUCCESS) return RC_UNSUPPORTED;
    // sizeof counts the NUL, hence the - 1. One digit from 1 to 6 must follow the prefix and end
    // the text: 1.2.840.113549.1.12.10.1.2 gives 2, while a last part of 12 is refused.
    // text[prefix + 1] is read only once text[prefix] is known to be a digit, so the test does not
    // run past the end of a short text.
    const size_t prefix = sizeof(kBagOidPrefix) - 1;
    if (std::strncmp(text, kBagOidPrefix, prefix) != 0 || text[prefix] < '1' || text[prefix] > '6' ||
        text[prefix + 1] != 0) {
        return RC_UNSUPPORTED;
    }
    *type = static_cast<uint32_t>(text[prefix] - '0');
    return RC_SUCCESS;
}

// Derives a MAC key from the password, computes the HMAC of the authSafe's content and compares it
// with the stored digest. A malformed structure, a wrong password and changed content give the
// same RC_BAD_DATA, so a caller cannot tell them apart by the result.
ResultCode Pkcs12CheckMac(const DerNode* authSafe, const DerNode* macData, const char* password,
                          uint32_t passwordLength) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!authSafe) return RC_INVALID_ARG;
        if (!HasTag(macData, kDerSequence)) return RC_BAD_DATA;
        // The MAC covers the content of the authSafe's data.
        Pkcs7ContentType type = 0;
        const DerNode* oid = authSafe->firstChild;
        // Type 1 is PKCS#7 data. A file protected by a signature instead of a password MAC has
        // signedData here and is refused.
        if (!HasTag(oid, kDerOid) || Pkcs7ContentTypeOfOid(oid, &type) != RC_SUCCESS || type != 1)
            return RC_BAD_DATA;
        const DerNode* wrapper = oid->next;
        if (!HasTag(wrapper, kDerContext0) || !HasContent(wrapper->firstChild, kDerOctetString))
            return RC_BAD_DATA;
        const DerNode* content = wrapper->firstChild;

        // MacData { DigestInfo { AlgorithmIdentifier, digest }, macSalt, iterations DEFAULT 1 }.
        const DerNode* digestInfo = macData->firstChild;
        if (!HasTag(digestInfo, kDerSequence)) return RC_BAD_DATA;
        const DerNode* salt = digestInfo->next;
        if (!HasTag(digestInfo->firstChild, kDerSequence) || !HasTag(salt, kDerOctetString) ||
            salt->constructed) {
            return RC_BAD_DATA;
        }
        const DerNode* stored = digestInfo->firstChild->next;
        if (!HasTag(stored, kDerOctetString) || stored->constructed) return RC_BAD_DATA;
        PkiAlgorithmCode code = 0;
        uint32_t hashId = 0;
        const DerNode* hashOid = digestInfo->firstChild->firstChild;
        if (!HasTag(hashOid, kDerOid) || MapAlgorithmOid(hashOid, &code, &hashId) != RC_SUCCESS ||
            hashId == 0) {
            return RC_BAD_DATA;
        }
        int32_t iterations = 1;
        if (const DerNode* count = salt->next) {
            if (count->tag != kDerInteger || DerIntegerToInt(count, &iterations) != RC_SUCCESS)
                return RC_BAD_DATA;
            // The same cap as the encryption parameters', before any work.
            if (iterations > kPbeMaxIterations) return RC_UNSUPPORTED;
        }
        uint32_t digestSize = 0;
        RETURN_IF_FAILED(SoftHashGetSizesById(hashId, nullptr, nullptr, &digestSize));
        // key and mac are arrays of kHashMaxDigestSize bytes, so the size is bounded before they
        // are filled. The MAC key is one digest long, so Pkcs12Kdf needs a single round for it.
        if (digestSize == 0 || digestSize > kHashMaxDigestSize) return RC_BAD_DATA;

        WipedArray<kHashMaxDigestSize> key;
        RETURN_IF_FAILED(Pkcs12Kdf(passwordLength ? password : nullptr, passwordLength, salt->content,
                                   salt->contentLength, kMacKeyId, iterations, hashId, key.data, digestSize));
        uint8_t mac[kHashMaxDigestSize];
        uint32_t macLength = sizeof(mac);
        RETURN_IF_FAILED(SoftHmac(hashId, key.data, digestSize, content->content, content->contentLength, mac,
                                  &macLength));
        // The lengths are compared first, since the comparison of macLength bytes would otherwise
        // read past a shorter stored digest.
        if (stored->contentLength != macLength || !EqualConstantTime(stored->content, mac, macLength))
            return RC_BAD_DATA;
        return RC_SUCCESS;
    });
}

// On entry *count is the room in items, on success the number of trees stored there. The caller
// owns those trees and must free them.
ResultCode Pkcs12ReadAuthenticatedSafe(const DerNode* authSafe, DerNode** items, uint32_t* count) {
    if (!authSafe || !items || !count || *count == 0) return RC_INVALID_ARG;
    const uint32_t capacity = *count;
    *count = 0;
    const DerNode* oid = authSafe->firstChild;
    const DerNode* wrapper = oid ? oid->next : nullptr;
    if (!HasTag(wrapper, kDerContext0) || !HasContent(wrapper->firstChild, kDerOctetString))
        return RC_BAD_DATA;
    const DerNode* content = wrapper->firstChild;
    UniqueDerNode root;
    RETURN_IF_FAILED(DerParse(content->content, content->contentLength, root.put()));
    if (!HasTag(root.get(), kDerSequence)) return RC_BAD_DATA;
    // The first ContentInfos become trees of their own; the rest goes with
    // the root.
    uint32_t taken = 0;
    DerNode* child = root.get()->firstChild;
    while (child && taken < capacity) {
        // next is saved before the links are cut. With the links left in place, an item would
        // still lead to siblings that have owners of their own.
        DerNode* next = child->next;
        child->next = nullptr;
        child->parent = nullptr;
        items[taken++] = child;
        child = next;
    }
    // The root keeps just what was not taken; otherwise it would still hold trees already handed
    // out. With 3 ContentInfos and room for 2, the third stays with the root and is freed on
    // return.
    root.get()->firstChild = child;
    *count = taken;
    return RC_SUCCESS;
}

ResultCode Pkcs12ReadSafeBag(const DerNode* safeBag, const char* password, KeyBlob* key, uint8_t** cert,
                             uint32_t* certLength, uint32_t* found) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!safeBag || !key || !cert || !certLength || !found) return RC_INVALID_ARG;
        // SafeBag { bagId, [0] bagValue, bagAttributes SET OPTIONAL }.
        if (!HasTag(safeBag, kDerSequence)) return RC_BAD_DATA;
        const DerNode* bagId = safeBag->firstChild;
        if (!bagId) return RC_BAD_DATA;
        uint32_t type = 0;
        RETURN_IF_FAILED(Pkcs12BagTypeOfOid(bagId, &type));
        const DerNode* wrapper = bagId->next;
        if (!HasTag(wrapper, kDerContext0) || !wrapper->firstChild) return RC_BAD_DATA;
        const DerNode* value = wrapper->firstChild;
        const bool wanted = IsWanted(wrapper->next);

        switch (type) {
            case kPkcs12KeyBag:
            case kPkcs12ShroudedKeyBag:
                // An unwanted key bag is passed over before decryption, so it costs no key
                // derivation and its content cannot fail the import.
                if (!wanted) return RC_SUCCESS;
                RETURN_IF_FAILED(ReadKeyBag(value, type == kPkcs12ShroudedKeyBag, password, key));
                *found |= kPkcs12FoundKey;
                return RC_SUCCESS;
            case kPkcs12CertBag: {
                const DerNode* octets = nullptr;
                RETURN_IF_FAILED(ReadCertBag(value, &octets));
                if (!octets || !wanted) return RC_SUCCESS;
                uint8_t* copy = nullptr;
                RETURN_IF_FAILED(
                    AllocateBytes(reinterpret_cast<void**>(&copy), octets->content, octets->contentLength));
                // The earlier block is released only after the new one exists, so a failed
                // allocation leaves *cert as it was. On entry *cert must be null or an allocated
                // block. A later wanted certificate replaces an earlier one.
                FreeBytes(reinterpret_cast<void**>(cert));
                *cert = copy;
                *certLength = octets->contentLength;
                *found |= kPkcs12FoundCertificate;
                return RC_SUCCESS;
            }
            case kPkcs12SafeContentsBag:
                // A nested SafeContents is entered whatever its own attributes say; the bags
                // inside are tested one by one. The two functions call each other this way, adding
                // to the same outputs.
                return Pkcs12ReadSafeContents(value, password, key, cert, certLength, found);
            default:
                return RC_SUCCESS;
        }
    });
}

ResultCode Pkcs12ReadSafeContents(const DerNode* safeContents, const char* password, KeyBlob* key,
                                  uint8_t** cert, uint32_t* certLength, uint32_t* found) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!safeContents || !key || !cert || !certLength || !found) return RC_INVALID_ARG;
        if (!HasTag(safeContents, kDerSequence)) return RC_BAD_DATA;
        // The walk does not stop once key and certificate are found, so the last wanted bag of a
        // kind wins. The first failing bag ends it.
        for (const DerNode* bag = safeContents->firstChild; bag; bag = bag->next) {
            RETURN_IF_FAILED(Pkcs12ReadSafeBag(bag, password, key, cert, certLength, found));
        }
        return RC_SUCCESS;
    });
}

namespace {

ResultCode ImportOwn(const uint8_t* pfx, uint32_t length, const char* password, KeyBlob* key, uint8_t* cert,
                     uint32_t* certLength) {
    UniqueDerNode root;
    if (const ResultCode rc = DerParse(pfx, length, root.put()); rc != RC_SUCCESS)
        return rc == RC_NO_MEMORY ? rc : RC_BAD_DATA;
    // PFX { version, authSafe ContentInfo, macData OPTIONAL }.
    const DerNode* version = root.get()->firstChild;
    const DerNode* authSafe = version ? version->next : nullptr;
    if (!HasTag(root.get(), kDerSequence) || !HasTag(version, kDerInteger) ||
        !HasTag(authSafe, kDerSequence)) {
        return RC_BAD_DATA;
    }
    const uint32_t passwordLength = TextLength(password);
    // This import needs macData: without it Pkcs12CheckMac is given null and the file is refused.
    // The authenticated safe is opened only after the MAC matches.
    RETURN_IF_FAILED(
        Pkcs12CheckMac(authSafe, authSafe->next, passwordLength ? password : nullptr, passwordLength));
    if (!passwordLength) password = "";

    DerNode* items[kPkcs12MaxContentInfos] = {};
    uint32_t count = kPkcs12MaxContentInfos;
    RETURN_IF_FAILED(Pkcs12ReadAuthenticatedSafe(authSafe, items, &count));
    // Takes over the trees at once, so the returns below free them. items stays in use as plain
    // pointers to the same trees.
    UniqueDerNode owned[kPkcs12MaxContentInfos];
    for (uint32_t i = 0; i < count; ++i)
        owned[i].reset(items[i]);
    if (count == 0) return RC_NOT_FOUND;

    WipedBlock certificate;
    // found and certificate live outside the loop because the key and the certificate may lie in
    // different ContentInfos: the first can set one bit and the second the other.
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        WipedBlock content;
        // A ContentInfo whose content cannot be had is passed over, unless
        // memory ran out.
        ResultCode rc = Pkcs7GetDataContent(items[i], &content.bytes, &content.length);
        if (rc != RC_SUCCESS && rc != RC_NO_MEMORY)
            rc = Pkcs7DecryptEncryptedData(items[i], password, &content.bytes, &content.length);
        if (rc == RC_NO_MEMORY) return rc;
        if (rc != RC_SUCCESS) continue;
        // Declared after content, so the tree is destroyed before the bytes it was parsed from are
        // wiped. A content that was opened but does not parse ends the import, unlike one that
        // could not be opened.
        UniqueDerNode safeContents;
        RETURN_IF_FAILED(DerParse(content.bytes, content.length, safeContents.put()));
        RETURN_IF_FAILED(Pkcs12ReadSafeContents(safeContents.get(), password, key, &certificate.bytes,
                                                &certificate.length, &found));
        if (found == (kPkcs12FoundKey | kPkcs12FoundCertificate)) {
            return CopyBytesOut(certificate.bytes, certificate.length, cert, certLength);
        }
    }
    // Reached when the key or the certificate is missing, even if the other was found.
    return RC_BAD_DATA;
}

}  // namespace

ResultCode Pkcs12ImportOwn(const uint8_t* pfx, uint32_t length, const char* password, KeyBlob* key,
                           uint8_t* cert, uint32_t* certLength) {
    if (!pfx || length == 0 || !key || !certLength) return RC_INVALID_ARG;
    const ResultCode rc =
        NoMemoryOnThrow([&] { return ImportOwn(pfx, length, password, key, cert, certLength); });
    // A key read from a file whose import failed is not handed out.
    if (rc != RC_SUCCESS && rc != RC_BUFFER_TOO_SMALL) WipeBytes(key, sizeof(KeyBlob));
    return rc;
}

ResultCode Pkcs12ImportBytes(const uint8_t* pfx, uint32_t length, const char* password, KeyBlob* key,
                             uint8_t* cert, uint32_t* certLength) {
    if (!pfx || length == 0 || !password || !key || !certLength) return RC_INVALID_ARG;
    // A failure of whatever kind leads to the parser below, and the caller gets that parser's
    // result instead.
    if (Pkcs12ImportWithCryptoApi(pfx, length, password, key, cert, certLength) == RC_SUCCESS)
        return RC_SUCCESS;
    return Pkcs12ImportOwn(pfx, length, password, key, cert, certLength);
}

ResultCode Pkcs12ImportFile(const char* path, const char* password, KeyBlob* key, uint8_t* cert,
                            uint32_t* certLength) {
    if (!path || !password || !key || !certLength) return RC_INVALID_ARG;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    RETURN_IF_FAILED(ReadWholeFile(path, &bytes, &length));
    // An empty file gives RC_BAD_DATA here, where Pkcs12ImportBytes would call a length of 0 an
    // invalid argument. rc is held so that bytes is freed on success and failure alike.
    const ResultCode rc =
        length ? Pkcs12ImportBytes(bytes, length, password, key, cert, certLength) : RC_BAD_DATA;
    FreeBytes(reinterpret_cast<void**>(&bytes));
    return rc;
}
