#include "pki/certificate.h"

#include <cstdio>
#include <cstring>

#include "pki/algorithm_identifier.h"
#include "pki/date_time.h"
#include "pki/der.h"
#include "pki/der_reader.h"
#include "pki/key_der.h"
#include "pki/oid.h"
#include "pki/signature_value.h"
#include "platform/bytes.h"

namespace {

constexpr char kKeyUsageOid[] = "2.5.29.15";

// Where a node of the parsed tree lies in the buffer it was parsed from: the
// cursor starts at the first child's header and moves by whole TLVs.
class TlvCursor {
  public:
    TlvCursor(const uint8_t* position, const DerNode* node) : position_(position), node_(node) {}
    const DerNode* node() const { return node_; }
    const uint8_t* position() const { return position_; }
    uint32_t size() const { return node_->headerLength + node_->contentLength; }
    void Next() {
        position_ += size();
        node_ = node_->next;
    }
    // Takes the current element when its tag matches.
    bool Take(DerTag tag, const uint8_t** where, uint32_t* length) {
        if (!node_ || node_->tag != tag) return false;
        if (where) *where = position_;
        if (length) *length = size();
        Next();
        return true;
    }

  private:
    const uint8_t* position_;
    const DerNode* node_;
};

uint8_t ReverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

uint32_t Digits(const char* text, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    return value;
}

// The keyUsage bits of one Extension, when it is one; *found says so.
ResultCode KeyUsageOf(const DerNode* extension, bool* found, uint32_t* value) {
    *found = false;
    if (extension->tag != kDerSequence) return RC_BAD_DATA;
    DerNode* parts[3] = {};
    uint32_t count = 3;
    RETURN_IF_FAILED(DerGetChildren(extension, parts, &count));
    if (count < 2 || parts[0]->tag != kDerOid) return RC_BAD_DATA;
    if (count == 3 && parts[1]->tag != kDerBoolean) return RC_BAD_DATA;
    const DerNode* octets = parts[count - 1];
    if (octets->tag != kDerOctetString) return RC_BAD_DATA;
    char oid[64];
    // An OID that cannot be read as text is none that we look for.
    if (DerOidToText(parts[0], oid, sizeof(oid)) != RC_SUCCESS) return RC_SUCCESS;
    if (std::strcmp(oid, kKeyUsageOid) != 0) return RC_SUCCESS;
    uint8_t bits[2] = {};
    uint32_t length = sizeof(bits);
    RETURN_IF_FAILED(DerBitStringTlvBytes(octets->content, octets->contentLength, bits, &length));
    if (length < 2) bits[1] = 0;
    if (length < 1) bits[0] = 0;
    *value = uint32_t{ReverseBits(bits[1])} << 8 | ReverseBits(bits[0]);
    *found = true;
    return RC_SUCCESS;
}

}  // namespace

ResultCode ParseCertificate(const uint8_t* der, uint32_t length, const KeyBlob* issuerKey, int zFlag,
                            CertInfo* info) {
    if (!der || length == 0 || !info) return RC_INVALID_ARG;
    UniqueDerNode root;
    RETURN_IF_FAILED(DerParse(der, length, root.put()));
    const DerNode* certificate = root.get();
    const DerNode* tbs = certificate->firstChild;
    const DerNode* algorithm = tbs ? tbs->next : nullptr;
    if (certificate->tag != kDerSequence || !tbs || tbs->tag != kDerSequence || !algorithm ||
        algorithm->tag != kDerSequence) {
        return RC_BAD_DATA;
    }

    PkiAlgorithmCode code = 0;
    uint32_t hash = 0;
    RETURN_IF_FAILED(ParseAlgorithmIdentifier(algorithm, &code, &hash));
    if (code == kPkiAlgDigest || code == kPkiAlgEc) code = issuerKey ? issuerKey->keyType : kPkiAlgEc;
    uint8_t signature[512];
    uint32_t signatureLength = sizeof(signature);
    // Only a signature to be verified must be DER.
    RETURN_IF_FAILED(issuerKey
                         ? ParseSignatureValue(algorithm->next, code, signature, &signatureLength)
                         : ReadSignatureValueLeniently(algorithm->next, code, signature, &signatureLength));
    if (info->parseLevel >= 2) {
        info->signatureAlgorithm = code;
        info->signatureHash = hash;
        std::memcpy(info->signature, signature, signatureLength);
        info->signatureLength = signatureLength;
    }

    const uint8_t* tbsPosition = der + certificate->headerLength;
    TlvCursor cursor(tbsPosition + tbs->headerLength, tbs->firstChild);
    if (!cursor.node()) return RC_BAD_DATA;
    if (cursor.node()->tag == kDerContext0) {
        const DerNode* version = cursor.node()->firstChild;
        if (!version || version->tag != kDerInteger) return RC_BAD_DATA;
        cursor.Next();
    }
    if (!cursor.Take(kDerInteger, &info->serialNumber, &info->serialNumberLength) ||
        !cursor.Take(kDerSequence, nullptr, nullptr) ||
        !cursor.Take(kDerSequence, &info->issuer, &info->issuerLength) ||
        !cursor.Take(kDerSequence, &info->validity, &info->validityLength) ||
        !cursor.Take(kDerSequence, &info->subject, &info->subjectLength)) {
        return RC_BAD_DATA;
    }
    const DerNode* spki = cursor.node();
    if (!spki || spki->tag != kDerSequence) return RC_BAD_DATA;
    RETURN_IF_FAILED(ParseSubjectPublicKeyInfo(spki, &info->publicKey));
    cursor.Next();
    if (info->parseLevel >= 1) {
        info->extensions = nullptr;
        info->extensionsLength = 0;
        cursor.Take(kDerContext3, &info->extensions, &info->extensionsLength);
    }

    if (!issuerKey) return RC_SUCCESS;
    return SoftVerifyMessage(issuerKey, static_cast<uint32_t>(zFlag), hash, tbsPosition,
                             tbs->headerLength + tbs->contentLength, signature, signatureLength);
}

ResultCode ValidityTimeToText(const DerNode* time, int localise, char* out, uint32_t* length) {
    if (!time || !length) return RC_INVALID_ARG;
    if (!time->content || time->contentLength == 0) return RC_BAD_DATA;
    const char* value = reinterpret_cast<const char*>(time->content);
    const uint32_t n = time->contentLength;
    char text[16];
    std::memset(text, '0', sizeof(text));
    if (time->tag == kDerUtcTime) {
        if ((n != 11 && n != 13) || value[n - 1] != 'Z') return RC_BAD_DATA;
        // Two-digit years below 50 are this century's, the others the last's.
        const bool early = value[0] < '5';
        text[0] = early ? '2' : '1';
        text[1] = early ? '0' : '9';
        std::memcpy(text + 2, value, n - 1);
    } else if (time->tag == kDerGeneralizedTime) {
        if (n != 15 || value[n - 1] != 'Z') return RC_BAD_DATA;
        std::memcpy(text, value, 14);
    } else {
        return RC_BAD_DATA;
    }
    text[14] = 0;
    for (int i = 0; i < 14; ++i) {
        if (text[i] < '0' || text[i] > '9') return RC_BAD_DATA;
    }
    if (localise == 1) {
        DateTimeFields fields = {};
        fields.year = static_cast<uint16_t>(Digits(text, 4));
        fields.month = static_cast<uint16_t>(Digits(text + 4, 2));
        fields.day = static_cast<uint16_t>(Digits(text + 6, 2));
        fields.hour = static_cast<uint16_t>(Digits(text + 8, 2));
        fields.minute = static_cast<uint16_t>(Digits(text + 10, 2));
        fields.second = static_cast<uint16_t>(Digits(text + 12, 2));
        // A time the calendar refuses keeps its UTC text.
        if (DateTimeUtcToLocal(&fields) == RC_SUCCESS) {
            char local[32];
            std::snprintf(local, sizeof(local), "%04u%02u%02u%02u%02u%02u", fields.year, fields.month,
                          fields.day, fields.hour, fields.minute, fields.second);
            if (std::strlen(local) == 14) std::memcpy(text, local, 15);
        }
    }
    return CopyTextOut(text, 14, out, length);
}

ResultCode GetValidityTexts(const uint8_t* der, uint32_t length, char* notBefore, uint32_t* notBeforeLength,
                            char* notAfter, uint32_t* notAfterLength) {
    if (!der || length == 0) return RC_INVALID_ARG;
    UniqueDerNode validity;
    RETURN_IF_FAILED(DerParse(der, length, validity.put()));
    if (validity.get()->tag != kDerSequence) return RC_BAD_DATA;
    const DerNode* first = validity.get()->firstChild;
    if (notBeforeLength) RETURN_IF_FAILED(ValidityTimeToText(first, 1, notBefore, notBeforeLength));
    if (!first) return RC_BAD_DATA;
    if (notAfterLength) return ValidityTimeToText(first->next, 1, notAfter, notAfterLength);
    return RC_SUCCESS;
}

ResultCode IntegerDerToBytes(const uint8_t* der, uint32_t length, uint8_t* out, uint32_t* outLength) {
    if (!der || length == 0) return RC_INVALID_ARG;
    UniqueDerNode integer;
    RETURN_IF_FAILED(DerParse(der, length, integer.put()));
    if (integer.get()->tag != kDerInteger || integer.get()->contentLength == 0) return RC_BAD_DATA;
    return CopyBytesOut(integer.get()->content, integer.get()->contentLength, out, outLength);
}

ResultCode ParseKeyUsageExtension(const DerNode* extensions, uint32_t* value) {
    if (!extensions || !value) return RC_INVALID_ARG;
    if (extensions->tag != kDerContext3) return RC_BAD_DATA;
    const DerNode* list = extensions->firstChild;
    if (!list) return RC_SUCCESS;
    if (list->tag != kDerSequence || !list->firstChild) return RC_BAD_DATA;
    for (const DerNode* extension = list->firstChild; extension; extension = extension->next) {
        bool found = false;
        RETURN_IF_FAILED(KeyUsageOf(extension, &found, value));
        if (found) return RC_SUCCESS;
    }
    return RC_SUCCESS;
}

ResultCode GetKeyUsageFromDer(const uint8_t* der, uint32_t length, uint32_t* value) {
    if (!der || length == 0 || !value) return RC_INVALID_ARG;
    UniqueDerNode extensions;
    RETURN_IF_FAILED(DerParse(der, length, extensions.put()));
    return ParseKeyUsageExtension(extensions.get(), value);
}

ResultCode GetCertificateItem(const uint8_t* der, uint32_t derLength, uint32_t item, void* out,
                              uint32_t* length) {
    if (!der || derLength == 0 || !length) return RC_INVALID_ARG;
    // The certificate's own outer TLV gives its extent within the buffer.
    DerTlv whole{};
    RETURN_IF_FAILED(DerReader(der, derLength).PeekTlv(&whole));
    CertInfo info = {};
    info.parseLevel = 2;
    RETURN_IF_FAILED(
        ParseCertificate(whole.whole.data(), static_cast<uint32_t>(whole.whole.size()), nullptr, 1, &info));
    switch (item) {
        case kCertItemNotBefore:
            return GetValidityTexts(info.validity, info.validityLength, static_cast<char*>(out), length,
                                    nullptr, nullptr);
        case kCertItemNotAfter:
            return GetValidityTexts(info.validity, info.validityLength, nullptr, nullptr,
                                    static_cast<char*>(out), length);
        case kCertItemSignatureAlgorithm:
            return CopyBytesOut(&info.signatureAlgorithm, sizeof(info.signatureAlgorithm), out, length);
        default:
            return RC_INVALID_ARG;
    }
}
