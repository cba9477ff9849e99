#include "pki/key_der.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "crypto/ec_api.h"
#include "crypto/key_blob.h"
#include "pki/algorithm_identifier.h"
#include "pki/der.h"
#include "pki/der_reader.h"
#include "platform/bytes.h"
#include "platform/padding.h"

namespace {

constexpr uint32_t kRsaBigSlot = sizeof(RsaKeyBlob::n);
constexpr uint32_t kRsaHalfSlot = sizeof(RsaKeyBlob::p);
constexpr uint32_t kEcSlot = sizeof(EcKeyMaterial::x);
constexpr uint32_t kSm2Size = sizeof(Sm2KeyMaterial::x);

bool IsEcType(uint32_t type) {
    return (type & KEY_TYPE_EC_FLAG) != 0;
}

// Width of a point's coordinates on the wire. It equals the curve's byte
// length (that of its order) but for secp224k1, whose order has 225 bits
// while its field elements have 28 bytes.
uint32_t CoordinateWidth(uint32_t type, uint32_t byteLength) {
    return type == EC_CURVE_SECP224K1 && byteLength == 29 ? 28 : byteLength;
}

// A big-endian number from the wire, right-aligned in width bytes of slot.
void PutRightAligned(std::span<const uint8_t> value, uint8_t* slot, uint32_t width) {
    std::memset(slot, 0, width - value.size());
    std::memcpy(slot + width - value.size(), value.data(), value.size());
}

ResultCode RsaNumber(DerReader& reader, std::span<const uint8_t>* number) {
    DerTlv integer{};
    RETURN_IF_FAILED(reader.ReadTlv(kDerInteger, &integer));
    std::span<const uint8_t> value = integer.content;
    if (value.empty()) return RC_BAD_DATA;
    if (value[0] == 0) value = value.subspan(1);
    if (value.empty() || value.size() > kRsaBigSlot) return RC_BAD_DATA;
    *number = value;
    return RC_SUCCESS;
}

ResultCode RsaPublicKey(std::span<const uint8_t> bytes, KeyBlob* blob) {
    DerTlv sequence{};
    RETURN_IF_FAILED(DerReader(bytes).ReadTlv(kDerSequence, &sequence));
    DerReader inside(sequence.content);
    std::span<const uint8_t> n, e;
    RETURN_IF_FAILED(RsaNumber(inside, &n));
    RETURN_IF_FAILED(RsaNumber(inside, &e));
    std::memcpy(blob->rsa.n, n.data(), n.size());
    std::memcpy(blob->rsa.e, e.data(), e.size());
    blob->keySize = static_cast<uint32_t>(n.size());
    blob->rsa.exponentLength = static_cast<uint32_t>(e.size());
    blob->keyType = KEY_TYPE_RSA;
    return RC_SUCCESS;
}

// 04 || X || Y into the blob's coordinate slots at the curve's byte length.
ResultCode EcPoint(std::span<const uint8_t> bytes, uint32_t type, uint32_t byteLength, uint8_t* x, uint8_t* y,
                   KeyBlob* blob) {
    const uint32_t width = CoordinateWidth(type, byteLength);
    // The point at the byte length is read too: older files hold it so.
    const bool known = bytes.size() == 2 * width + 1 || bytes.size() == 2 * byteLength + 1;
    if (!known || bytes[0] != 0x04) return RC_BAD_DATA;
    const size_t half = (bytes.size() - 1) / 2;
    PutRightAligned(bytes.subspan(1, half), x, byteLength);
    PutRightAligned(bytes.subspan(1 + half, half), y, byteLength);
    blob->keySize = byteLength;
    blob->keyType = type;
    return RC_SUCCESS;
}

// Checks a blob's sizes against its slots; the bytes of each number are then
// known to lie inside the record.
bool RsaSizesFit(const KeyBlob& blob) {
    return blob.keySize > 0 && blob.keySize <= kRsaBigSlot && blob.rsa.exponentLength > 0 &&
           blob.rsa.exponentLength <= kRsaBigSlot && blob.keySize / 2 <= kRsaHalfSlot;
}

ResultCode PointBytes(const KeyBlob& blob, std::vector<uint8_t>& out) {
    const uint8_t* x = nullptr;
    const uint8_t* y = nullptr;
    uint32_t size = blob.keySize;
    if (blob.keyType == KEY_TYPE_SM2) {
        if (size != kSm2Size) return RC_INVALID_ARG;
        x = blob.sm2.x;
        y = blob.sm2.y;
    } else {
        if (size == 0 || size > kEcSlot) return RC_INVALID_ARG;
        x = blob.ec.x;
        y = blob.ec.y;
    }
    const uint32_t width = CoordinateWidth(blob.keyType, size);
    const uint32_t drop = size - width;
    // Dropping a byte that is not zero would change the point.
    if (drop && (x[0] != 0 || y[0] != 0)) return RC_INVALID_ARG;
    out.push_back(0x04);
    out.insert(out.end(), x + drop, x + size);
    out.insert(out.end(), y + drop, y + size);
    return RC_SUCCESS;
}

// The subjectPublicKey content of a blob: RSAPublicKey DER or the point.
ResultCode PublicKeyBytes(const KeyBlob& blob, std::vector<uint8_t>& out) {
    try {
        if (blob.keyType == KEY_TYPE_RSA) {
            if (!RsaSizesFit(blob)) return RC_INVALID_ARG;
            uint8_t scratch[2 * kRsaBigSlot + 32];
            uint32_t used = DerEncodeTlvTo(kDerInteger, blob.rsa.n, blob.keySize, scratch);
            used += DerEncodeTlvTo(kDerInteger, blob.rsa.e, blob.rsa.exponentLength, scratch + used);
            used = DerEncodeTlvTo(kDerSequence, scratch, used, scratch);
            out.assign(scratch, scratch + used);
            return RC_SUCCESS;
        }
        if (blob.keyType == KEY_TYPE_SM2 || IsEcType(blob.keyType)) return PointBytes(blob, out);
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
    return RC_INVALID_ARG;
}

// Secrets pass through this scratch, which wipes itself.
struct WipedScratch {
    uint8_t bytes[4096];
    ~WipedScratch() { SecureZeroMemory(bytes, sizeof(bytes)); }
};

ResultCode ReadPaddedInteger(const uint8_t** cursor, uint32_t* remaining, uint32_t maxLength, uint32_t width,
                             uint8_t* slot, uint32_t slotSize) {
    WipedScratch value;
    uint32_t length = maxLength;
    RETURN_IF_FAILED(ReadIntegerMagnitude(cursor, remaining, value.bytes, &length));
    if (width > slotSize) return RC_BAD_DATA;
    uint32_t padded = slotSize;
    return ApplyPadding(value.bytes, length, PAD_LEFT_ZEROS, width, slot, &padded) == RC_SUCCESS
               ? RC_SUCCESS
               : RC_BAD_DATA;
}

ResultCode RsaPrivateKey(const DerTlv& sequence, KeyBlob* blob) {
    const uint8_t* cursor = sequence.content.data();
    uint32_t remaining = sequence.contentLength;
    blob->keyType = KEY_TYPE_RSA;
    RETURN_IF_FAILED(DerSkipTlv(&cursor, &remaining, kDerInteger));  // version
    uint32_t length = kRsaBigSlot;
    RETURN_IF_FAILED(ReadIntegerMagnitude(&cursor, &remaining, blob->rsa.n, &length));
    blob->keySize = length;
    length = kRsaBigSlot;
    RETURN_IF_FAILED(ReadIntegerMagnitude(&cursor, &remaining, blob->rsa.e, &length));
    blob->rsa.exponentLength = length;
    const uint32_t size = blob->keySize;
    RETURN_IF_FAILED(ReadPaddedInteger(&cursor, &remaining, kRsaBigSlot, size, blob->rsa.d, kRsaBigSlot));
    uint8_t* halves[] = {blob->rsa.p, blob->rsa.q, blob->rsa.dp, blob->rsa.dq, blob->rsa.qinv};
    for (uint8_t* slot : halves) {
        RETURN_IF_FAILED(ReadPaddedInteger(&cursor, &remaining, kRsaHalfSlot, size / 2, slot, kRsaHalfSlot));
    }
    return RC_SUCCESS;
}

}  // namespace

ResultCode PublicKeyToKeyBlob(const uint8_t* key, uint32_t length, uint32_t keyType, KeyBlob* blob) {
    if (!key || length == 0 || !blob) return RC_INVALID_ARG;
    std::memset(blob, 0, sizeof(*blob));
    const std::span<const uint8_t> bytes(key, length);
    if (keyType == KEY_TYPE_RSA) return RsaPublicKey(bytes, blob);
    if (keyType == KEY_TYPE_SM2) {
        if (length != 2 * kSm2Size + 1) return RC_BAD_DATA;
        return EcPoint(bytes, KEY_TYPE_SM2, kSm2Size, blob->sm2.x, blob->sm2.y, blob);
    }
    if (IsEcType(keyType)) {
        const uint32_t byteLength = SoftEcCurveByteLength(keyType);
        if (byteLength == 0 || byteLength > kEcSlot) return RC_BAD_DATA;
        return EcPoint(bytes, keyType, byteLength, blob->ec.x, blob->ec.y, blob);
    }
    return RC_BAD_DATA;
}

ResultCode BitStringToKeyBlob(const DerNode* bits, uint32_t keyType, KeyBlob* blob) {
    uint8_t key[4096];
    uint32_t length = sizeof(key);
    RETURN_IF_FAILED(DerBitStringBytes(bits, key, &length));
    return PublicKeyToKeyBlob(key, length, keyType, blob);
}

ResultCode ParseSubjectPublicKeyInfo(const DerNode* spki, KeyBlob* blob) {
    if (!blob) return RC_INVALID_ARG;
    if (!spki || spki->tag != kDerSequence) return RC_BAD_DATA;
    DerNode* parts[2] = {};
    uint32_t count = 2;
    RETURN_IF_FAILED(DerGetChildren(spki, parts, &count));
    if (count < 2) return RC_BAD_DATA;
    PkiAlgorithmCode type = 0;
    uint32_t hash = 0;
    RETURN_IF_FAILED(ParseAlgorithmIdentifier(parts[0], &type, &hash));
    RETURN_IF_FAILED(BitStringToKeyBlob(parts[1], type, blob));
    return blob->keyType == type ? RC_SUCCESS : RC_BAD_DATA;
}

ResultCode PublicKeyBytesToKeyBlob(const uint8_t* key, uint32_t length, KeyBlob* blob) {
    if (!key || length == 0 || !blob) return RC_INVALID_ARG;
    std::memset(blob, 0, sizeof(*blob));
    DerTlv tlv{};
    const bool oneTlv = DerReader(key, length).PeekTlv(&tlv) == RC_SUCCESS && tlv.whole.size() == length;
    if (!oneTlv || length == 2 * kSm2Size + 1) {
        return PublicKeyToKeyBlob(key, length, KEY_TYPE_SM2, blob);
    }
    if (key[0] != kDerSequence) return RC_BAD_DATA;
    return PublicKeyToKeyBlob(key, length, KEY_TYPE_RSA, blob);
}

ResultCode SpkiDerToKeyBlob(const uint8_t* der, uint32_t length, KeyBlob* blob) {
    if (!der || length == 0 || !blob) return RC_INVALID_ARG;
    DerTlv spki{};
    RETURN_IF_FAILED(DerReader(der, length).ReadTlv(kDerSequence, &spki));
    PkiAlgorithmCode type = 0;
    RETURN_IF_FAILED(GetKeyAlgorithmCodeDer(spki.content.data(), spki.contentLength, &type));
    const uint8_t* cursor = spki.content.data();
    uint32_t remaining = spki.contentLength;
    RETURN_IF_FAILED(DerSkipTlv(&cursor, &remaining, kDerSequence));
    uint8_t key[1024];
    uint32_t keyLength = sizeof(key);
    RETURN_IF_FAILED(DerBitStringTlvBytes(cursor, remaining, key, &keyLength));
    return PublicKeyToKeyBlob(key, keyLength, type, blob);
}

ResultCode KeyBlobToPublicKeyNode(const KeyBlob* blob, DerNode** out) {
    if (!blob || !out) return RC_INVALID_ARG;
    *out = nullptr;
    std::vector<uint8_t> bytes;
    RETURN_IF_FAILED(PublicKeyBytes(*blob, bytes));
    const auto length = static_cast<uint32_t>(bytes.size());
    if (blob->keyType == KEY_TYPE_RSA) return DerParse(bytes.data(), length, out);
    return DerNewBitString(bytes.data(), length, out);
}

ResultCode EncodePublicKeyDer(const KeyBlob* blob, uint8_t* out, uint32_t* length) {
    if (!blob || !length) return RC_INVALID_ARG;
    std::vector<uint8_t> bytes;
    RETURN_IF_FAILED(PublicKeyBytes(*blob, bytes));
    return CopyBytesOut(bytes.data(), static_cast<uint32_t>(bytes.size()), out, length);
}

ResultCode EncodePrivateKeyDer(const KeyBlob* blob, uint8_t* out, uint32_t* length) {
    if (!blob || !length) return RC_INVALID_ARG;
    WipedScratch scratch;
    uint32_t used = 0;
    if (blob->keyType == KEY_TYPE_RSA) {
        if (!RsaSizesFit(*blob)) return RC_INVALID_ARG;
        const RsaKeyBlob& rsa = blob->rsa;
        const uint32_t size = blob->keySize;
        const uint32_t half = size / 2;
        static constexpr uint8_t kVersion = 0;
        struct Field {
            const uint8_t* bytes;
            uint32_t length;
        } fields[] = {{&kVersion, 1}, {rsa.n, size},  {rsa.e, rsa.exponentLength},
                      {rsa.d, size},  {rsa.p, half},  {rsa.q, half},
                      {rsa.dp, half}, {rsa.dq, half}, {rsa.qinv, half}};
        for (const Field& field : fields) {
            used += DerEncodeTlvTo(kDerInteger, field.bytes, field.length, scratch.bytes + used);
        }
        used = DerEncodeTlvTo(kDerSequence, scratch.bytes, used, scratch.bytes);
    } else if (blob->keyType == KEY_TYPE_SM2) {
        if (blob->keySize != kSm2Size) return RC_INVALID_ARG;
        used = DerEncodeTlvTo(kDerInteger, blob->sm2.d, kSm2Size, scratch.bytes);
    } else {
        return RC_INVALID_ARG;
    }
    if (used == 0) return RC_INVALID_ARG;
    return CopyBytesOut(scratch.bytes, used, out, length);
}

ResultCode PrivateKeyDerToKeyBlob(const uint8_t* der, uint32_t length, KeyBlob* blob) {
    if (!der || length == 0 || !blob) return RC_INVALID_ARG;
    DerTag tag = 0;
    RETURN_IF_FAILED(DerReadHeader(der, length, &tag, nullptr, nullptr));
    DerTlv tlv{};
    RETURN_IF_FAILED(DerReader(der, length).PeekTlv(&tlv));
    if (tag == kDerSequence) return RsaPrivateKey(tlv, blob);
    if (tag != kDerInteger) return RC_BAD_DATA;
    std::span<const uint8_t> d = tlv.content;
    if (!d.empty() && d[0] == 0) d = d.subspan(1);
    if (d.size() > kSm2Size) return RC_BAD_DATA;
    blob->keyType = KEY_TYPE_SM2;
    blob->keySize = kSm2Size;
    PutRightAligned(d, blob->sm2.d, kSm2Size);
    return RC_SUCCESS;
}

ResultCode ReadIntegerMagnitude(const uint8_t** cursor, uint32_t* remaining, uint8_t* out, uint32_t* length) {
    if (!cursor || !*cursor || !remaining || *remaining == 0 || !out || !length) return RC_INVALID_ARG;
    DerReader reader(*cursor, *remaining);
    DerTlv integer{};
    RETURN_IF_FAILED(reader.ReadTlv(kDerInteger, &integer));
    *cursor += integer.whole.size();
    *remaining = reader.remaining();
    std::span<const uint8_t> value = integer.content;
    while (!value.empty() && value[0] == 0)
        value = value.subspan(1);
    if (value.size() > *length) return RC_BUFFER_TOO_SMALL;
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    *length = static_cast<uint32_t>(value.size());
    return RC_SUCCESS;
}
