/*
 * Checks how public keys, private keys and signatures pass between DER, parsed nodes and the fixed
 * slots of a KeyBlob. The helpers build small DER inputs from named pieces, and table-driven tests
 * run them through the calls and compare result codes and outputs. Algorithm identifiers come
 * first, because the key code they yield decides which shape of key bits is accepted. Round trips
 * then encode what was just decoded, so a change in one direction shows up in the other. Many
 * calls take a length that is the capacity on entry and the size used on return, so it is set
 * again between calls.
 */
#include <doctest.h>

#include <cstring>
#include <memory>

#include "crypto/key_blob.h"
#include "pki/algorithm_identifier.h"
#include "pki/certificate.h"
#include "pki/der.h"
#include "pki/key_der.h"
#include "pki/signature_value.h"
#include "tests/support/pki/cert_data.h"

namespace {

// Takes bytes that are already decoded. REQUIRE ends the test when the outer parse fails, so even
// a case meant to be refused must be well-formed DER here; its fault has to lie in what the nodes
// mean.
UniqueDerNode ParseHex(const Bytes& der) {
    UniqueDerNode node;
    REQUIRE(DerParse(der.data(), static_cast<uint32_t>(der.size()), node.put()) == RC_SUCCESS);
    return node;
}

// SubjectPublicKeyInfo of an algorithm (DER) and key bits.
Bytes Spki(const Bytes& algorithm, const Bytes& bits) {
    // The BIT STRING adds a tag, a length and the unused-bits byte, so the SEQUENCE holds at most
    // 123 + 3 = 126 bytes. That keeps its length in one byte, which the three-children case relies
    // on when it patches index 1.
    REQUIRE(algorithm.size() + bits.size() < 124);
    return Tlv(0x30, Concat(algorithm, Tlv(0x03, Concat(Hex("00"), bits))));
}

// Builds a marker byte and then X and Y as one running count: Point(32) is 04 followed by 01 to 40
// hex, 65 bytes in all. Since neighbouring bytes differ, a coordinate shifted by one byte fails a
// comparison. Passing another first byte gives a point of the right length with the wrong marker.
Bytes Point(uint32_t coordinate, uint8_t first = 0x04) {
    Bytes point = {first};
    for (uint32_t i = 0; i < 2 * coordinate; ++i)
        point.push_back(static_cast<uint8_t>(i + 1));
    return point;
}

// These constants are complete OBJECT IDENTIFIER elements with tag and length, so joining two of
// them gives the body of an AlgorithmIdentifier directly.
const Bytes kEcPublicKey = Hex("06 07 2A 86 48 CE 3D 02 01");
const Bytes kSm2Curve = Hex("06 08 2A 81 1C CF 55 01 82 2D");
const Bytes kP256 = Hex("06 08 2A 86 48 CE 3D 03 01 07");
const Bytes kSecp224k1 = Hex("06 05 2B 81 04 00 20");
const Bytes kBrainpoolP256r1 = Hex("06 09 2B 24 03 03 02 08 01 01 07");

Bytes Sequence(const Bytes& content) {
    // DER writes a length below 128 as a single byte; staying under it keeps the expected
    // encodings in the short form.
    REQUIRE(content.size() < 128);
    return Tlv(0x30, content);
}

// Starts from all zero bytes, so a test can fill in just the fields it needs, as the SM2 private
// key test does. Clearing with memset requires KeyBlob to remain a plain data type without
// constructors or virtual functions of its own.
std::unique_ptr<KeyBlob> NewBlob() {
    auto blob = std::make_unique<KeyBlob>();
    std::memset(blob.get(), 0, sizeof(KeyBlob));
    return blob;
}

}  // namespace

TEST_CASE("algorithm identifiers give the key code, with the curve for EC keys") {
    // Parsing and finding a key code are separate verdicts. id-ecPublicKey with no curve, or with
    // NULL, parses with the general EC code 3, but 3 names no curve, so asking for the key code
    // gives RC_BAD_DATA.
    struct Case {
        Bytes der;
        ResultCode parse;
        PkiAlgorithmCode code;
        ResultCode keyCode;
    } cases[] = {
        {Sequence(Concat(kEcPublicKey, kSm2Curve)), RC_SUCCESS, 2, RC_SUCCESS},
        {Sequence(Concat(kEcPublicKey, kP256)), RC_SUCCESS, 259, RC_SUCCESS},
        {Sequence(kEcPublicKey), RC_SUCCESS, 3, RC_BAD_DATA},
        {Sequence(Concat(kEcPublicKey, Hex("05 00"))), RC_SUCCESS, 3, RC_BAD_DATA},
        {Sequence(Concat(kEcPublicKey, kBrainpoolP256r1)), RC_BAD_DATA, 3, RC_BAD_DATA},
        // A known OID that names no curve cannot stand for one.
        {Sequence(Concat(kEcPublicKey, Hex("06 09 2A 86 48 86 F7 0D 01 01 01"))), RC_BAD_DATA, 3,
         RC_BAD_DATA},
        {Sequence(Hex("06 09 2A 86 48 86 F7 0D 01 01 01 05 00")), RC_SUCCESS, 1, RC_SUCCESS},
        {Hex("31 02 05 00"), RC_BAD_DATA, 0xFF, RC_BAD_DATA},
        {Hex("30 00"), RC_BAD_DATA, 0xFF, RC_BAD_DATA},
    };
    for (const Case& c : cases) {
        CAPTURE(c.der);
        UniqueDerNode node = ParseHex(c.der);
        // The preset shows how far a failed parse got. Input with no algorithm OID leaves 0xFF in
        // place, while an unusable curve fails after 3 has been stored, so a caller must go by the
        // result code and not by whether the output changed.
        PkiAlgorithmCode code = 0xFF;
        uint32_t hash = 0;
        CHECK(ParseAlgorithmIdentifier(node.get(), &code, &hash) == c.parse);
        CHECK(code == c.code);
        PkiAlgorithmCode keyCode = 0;
        // The parsed node and the raw bytes are two ways to ask the same question and must agree
        // on the result.
        CHECK(GetKeyAlgorithmCode(node.get(), &keyCode) == c.keyCode);
        CHECK(GetKeyAlgorithmCodeDer(c.der.data(), static_cast<uint32_t>(c.der.size()), &keyCode) ==
              c.keyCode);
    }
}

TEST_CASE("a key type's AlgorithmIdentifier is written as the standard forms") {
    struct Case {
        uint32_t keyType;
        uint32_t hash;
        Bytes der;
    } cases[] = {
        {1, 0, Sequence(Hex("06 09 2A 86 48 86 F7 0D 01 01 01 05 00"))},
        {2, 0, Sequence(Concat(kEcPublicKey, kSm2Curve))},
        {259, 0, Sequence(Concat(kEcPublicKey, kP256))},
    };
    for (const Case& c : cases) {
        CAPTURE(c.keyType);
        UniqueDerNode node;
        REQUIRE(DerNewPublicKeyAlgorithm(c.keyType, c.hash, node.put()) == RC_SUCCESS);
        // The buffer starts larger than needed; DerEncode replaces the capacity with the size
        // written, and the resize cuts the tail off so that the whole vectors can be compared.
        Bytes out(64);
        uint32_t length = static_cast<uint32_t>(out.size());
        REQUIRE(DerEncode(node.get(), out.data(), &length) == RC_SUCCESS);
        out.resize(length);
        CHECK(out == c.der);
    }
    UniqueDerNode node;
    // A key type without an algorithm is refused as a bad argument, not written as an empty
    // identifier.
    CHECK(DerNewPublicKeyAlgorithm(0x1FF, 0, node.put()) == RC_INVALID_ARG);

    uint8_t out[32];
    uint32_t length = 0;
    // With a null output the call just reports the size: 2 header bytes, 9 for the key OID and 10
    // for the curve make 21. A capacity of 20 is then one byte short, the closest failing value.
    REQUIRE(EncodeAlgorithmIdentifierDer("1.2.840.10045.2.1", kP256.data(),
                                         static_cast<uint32_t>(kP256.size()), nullptr,
                                         &length) == RC_SUCCESS);
    CHECK(length == 21);
    length = 20;
    CHECK(EncodeAlgorithmIdentifierDer("1.2.840.10045.2.1", kP256.data(), static_cast<uint32_t>(kP256.size()),
                                       out, &length) == RC_BUFFER_TOO_SMALL);
    length = sizeof(out);
    // No parameters are passed, yet the expected bytes end in 05 00: for the RSA OID the encoder
    // supplies the NULL itself.
    REQUIRE(EncodeAlgorithmIdentifierDer("1.2.840.113549.1.1.1", nullptr, 0, out, &length) == RC_SUCCESS);
    CHECK(Bytes(out, out + length) == Sequence(Hex("06 09 2A 86 48 86 F7 0D 01 01 01 05 00")));
}

TEST_CASE("public key bits that do not fit their algorithm are refused") {
    // keySize counts bytes of one coordinate or of the RSA modulus, so the modulus 0B gives 1. A
    // point must match its curve in both length and marker: 64 bytes of 04 are one short of the 65
    // a 32-byte curve needs, and a 65-byte point starting with 02 has the wrong marker. Both
    // secp224k1 lengths report 29, the width of the stored coordinate.
    struct Case {
        Bytes spki;
        ResultCode rc;
        uint32_t keyType;
        uint32_t keySize;
    } cases[] = {
        {Spki(Sequence(Concat(kEcPublicKey, kSm2Curve)), Point(32)), RC_SUCCESS, 2, 32},
        {Spki(Sequence(Concat(kEcPublicKey, kSm2Curve)), Bytes(64, 0x04)), RC_BAD_DATA, 0, 0},
        {Spki(Sequence(Concat(kEcPublicKey, kSm2Curve)), Point(32, 0x02)), RC_BAD_DATA, 0, 0},
        {Spki(Sequence(Concat(kEcPublicKey, kP256)), Point(32)), RC_SUCCESS, 259, 32},
        {Spki(Sequence(Concat(kEcPublicKey, kP256)), Point(31)), RC_BAD_DATA, 0, 0},
        // secp224k1 points: the standard 57 bytes and the older 59.
        {Spki(Sequence(Concat(kEcPublicKey, kSecp224k1)), Point(28)), RC_SUCCESS, 274, 29},
        {Spki(Sequence(Concat(kEcPublicKey, kSecp224k1)), Point(29)), RC_SUCCESS, 274, 29},
        {Spki(Sequence(Concat(kEcPublicKey, kSecp224k1)), Point(27)), RC_BAD_DATA, 0, 0},
        {Spki(Sequence(kEcPublicKey), Point(32)), RC_BAD_DATA, 0, 0},  // a curve without a code
        // RSA: SEQUENCE { INTEGER n, INTEGER e } only.
        {Spki(Sequence(Hex("06 09 2A 86 48 86 F7 0D 01 01 01 05 00")), Hex("30 06 02 01 0B 02 01 03")),
         RC_SUCCESS, 1, 1},
        {Spki(Sequence(Hex("06 09 2A 86 48 86 F7 0D 01 01 01 05 00")), Hex("30 03 02 01 0B")), RC_BAD_DATA, 0,
         0},
        {Spki(Sequence(Hex("06 09 2A 86 48 86 F7 0D 01 01 01 05 00")), Point(32)), RC_BAD_DATA, 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.spki);
        UniqueDerNode node = ParseHex(c.spki);
        auto blob = NewBlob();
        CHECK(ParseSubjectPublicKeyInfo(node.get(), blob.get()) == c.rc);
        CHECK(SpkiDerToKeyBlob(c.spki.data(), static_cast<uint32_t>(c.spki.size()), blob.get()) == c.rc);
        // For refused input nothing is promised about the blob's contents, so the fields are
        // compared after success alone.
        if (c.rc != RC_SUCCESS) continue;
        CHECK(blob->keyType == c.keyType);
        CHECK(blob->keySize == c.keySize);
    }
    // Three children.
    Bytes three = Spki(Sequence(Concat(kEcPublicKey, kP256)), Point(32));
    // Adds a third child after the algorithm and the bits, then raises the outer length from 89 to
    // 91 to cover it. Without the patch the extra bytes would lie outside the SEQUENCE and test
    // something else. This shape has its own result, RC_BUFFER_TOO_SMALL, where the other
    // malformed keys give RC_BAD_DATA.
    three = Concat(three, Hex("05 00"));
    three[1] = static_cast<uint8_t>(three[1] + 2);
    UniqueDerNode node = ParseHex(three);
    auto blob = NewBlob();
    CHECK(ParseSubjectPublicKeyInfo(node.get(), blob.get()) == RC_BUFFER_TOO_SMALL);
}

TEST_CASE("secp224k1 keys are read in either form and written in the standard one") {
    for (uint32_t coordinate : {28u, 29u}) {
        CAPTURE(coordinate);
        Bytes point = Point(coordinate);
        // In the 59-byte form X fills indexes 1 to 29 and Y indexes 30 to 58, so the two padding
        // bytes sit at 1 and 30.
        if (coordinate == 29) {
            point[1] = 0;  // the 29-byte form carries a zero byte before each coordinate
            point[30] = 0;
        }
        auto blob = NewBlob();
        REQUIRE(PublicKeyToKeyBlob(point.data(), static_cast<uint32_t>(point.size()), 274, blob.get()) ==
                RC_SUCCESS);
        // Holds for both forms: the 57-byte point has 01 as its first X byte, so a zero here shows
        // that the coordinate was moved right into a 29-byte slot.
        CHECK(blob->ec.x[0] == 0);
        uint8_t out[64];
        uint32_t length = sizeof(out);
        REQUIRE(EncodePublicKeyDer(blob.get(), out, &length) == RC_SUCCESS);
        CHECK(length == 57);
        // For the long form the expected output skips indexes 1 and 30, leaving 1 + 28 + 28 = 57
        // bytes.
        const Bytes expected = coordinate == 28
                                   ? point
                                   : Concat(Concat(Hex("04"), Bytes(point.begin() + 2, point.begin() + 30)),
                                            Bytes(point.begin() + 31, point.end()));
        CHECK(Bytes(out, out + length) == expected);
    }

    // The real thing: the certificate openssl made holds the 57-byte point.
    const std::vector<CertEntry> fixtures = ReadCertManifest("pki-fixtures");
    const CertEntry* entry = FindBySource(fixtures, "ec-secp224k1-sha256.der");
    REQUIRE(entry != nullptr);
    CHECK(entry->publicKey.size() == 57);
    const Bytes der = ReadFileBytes(entry->file);
    auto info = std::make_unique<CertInfo>();
    std::memset(info.get(), 0, sizeof(CertInfo));
    REQUIRE(ParseCertificate(der.data(), static_cast<uint32_t>(der.size()), nullptr, 0, info.get()) ==
            RC_SUCCESS);
    UniqueDerNode bits;
    REQUIRE(KeyBlobToPublicKeyNode(&info->publicKey, bits.put()) == RC_SUCCESS);
    // A BIT STRING's content begins with the count of unused bits, hence 58 for a 57-byte point;
    // the comparison starts one byte in for the same reason.
    CHECK(bits.get()->contentLength == 58);
    CHECK(Bytes(bits.get()->content + 1, bits.get()->content + 58) == entry->publicKey);
}

TEST_CASE("an RSA modulus keeps its length without the sign byte") {
    // The modulus is 00 80 11 11 and so on. Its top bit is set, so DER needs the leading zero to
    // keep the INTEGER positive. The outer length 89 hex is 137: 3 + 129 for the modulus and 5 for
    // the exponent.
    Bytes modulus(129, 0x11);
    modulus[0] = 0x00;
    modulus[1] = 0x80;
    Bytes key = Concat(Concat(Hex("30 81 89 02 81 81"), modulus), Hex("02 03 01 00 01"));
    auto blob = NewBlob();
    REQUIRE(PublicKeyToKeyBlob(key.data(), static_cast<uint32_t>(key.size()), 1, blob.get()) == RC_SUCCESS);
    CHECK(blob->keySize == 128);
    CHECK(blob->rsa.n[0] == 0x80);
    CHECK(blob->rsa.exponentLength == 3);
    uint8_t out[256];
    uint32_t length = sizeof(out);
    REQUIRE(EncodePublicKeyDer(blob.get(), out, &length) == RC_SUCCESS);
    // Equality with the input proves that the encoder puts back the zero that the blob does not
    // store.
    CHECK(Bytes(out, out + length) == key);
    // No key type is passed here, so the bytes themselves decide: a SEQUENCE of INTEGERs becomes
    // type 1.
    REQUIRE(PublicKeyBytesToKeyBlob(key.data(), static_cast<uint32_t>(key.size()), blob.get()) == RC_SUCCESS);
    CHECK(blob->keyType == 1);
    Bytes point = Point(32);
    // A bare 65-byte point is taken as SM2, although a P-256 point has the same shape. A caller
    // who knows the curve has to use PublicKeyToKeyBlob with the type instead.
    REQUIRE(PublicKeyBytesToKeyBlob(point.data(), 65, blob.get()) == RC_SUCCESS);
    CHECK(blob->keyType == 2);
}

TEST_CASE("encoding a key refuses null arguments, unknown types and sizes beyond the slots") {
    auto blob = NewBlob();
    uint32_t length = 0;
    CHECK(EncodePublicKeyDer(nullptr, nullptr, &length) == RC_INVALID_ARG);
    CHECK(EncodePublicKeyDer(blob.get(), nullptr, nullptr) == RC_INVALID_ARG);
    CHECK(EncodePrivateKeyDer(nullptr, nullptr, &length) == RC_INVALID_ARG);
    CHECK(EncodePrivateKeyDer(blob.get(), nullptr, nullptr) == RC_INVALID_ARG);
    // The sizes sit just past a limit where there is one: 513 for the RSA modulus and for its
    // exponent, 33 for SM2. A zero modulus is refused too, and so is type 3, which is EC without a
    // curve.
    struct Case {
        uint32_t type;
        uint32_t size;
        uint32_t exponent;
    } cases[] = {{0, 32, 0}, {3, 32, 0}, {1, 513, 3}, {1, 256, 513}, {1, 0, 3}, {2, 33, 0}, {259, 257, 0}};
    for (const Case& c : cases) {
        CAPTURE(c.type);
        CAPTURE(c.size);
        blob->keyType = c.type;
        blob->keySize = c.size;
        blob->rsa.exponentLength = c.exponent;
        // The output is null, so this is a size query, and the sizes are still checked. A blob
        // with bad sizes therefore yields no length that a caller might allocate from.
        CHECK(EncodePublicKeyDer(blob.get(), nullptr, &length) == RC_INVALID_ARG);
        if (c.type != 259) CHECK(EncodePrivateKeyDer(blob.get(), nullptr, &length) == RC_INVALID_ARG);
    }
}

TEST_CASE("private keys: openssl's RSAPrivateKey reads and writes back byte for byte, SM2 as an INTEGER") {
    const Bytes der = ReadFileBytes("pki-fixtures/rsa2048-private.key");
    REQUIRE(der.size() > 1000);
    auto blob = NewBlob();
    REQUIRE(PrivateKeyDerToKeyBlob(der.data(), static_cast<uint32_t>(der.size()), blob.get()) == RC_SUCCESS);
    CHECK(blob->keyType == 1);
    CHECK(blob->keySize == 256);
    uint32_t length = 0;
    // The first call measures and the second fills a buffer of exactly that size; length already
    // holds the capacity the second call needs.
    REQUIRE(EncodePrivateKeyDer(blob.get(), nullptr, &length) == RC_SUCCESS);
    Bytes out(length);
    REQUIRE(EncodePrivateKeyDer(blob.get(), out.data(), &length) == RC_SUCCESS);
    // openssl drops the zero bytes our fixed-width fields keep, so compare
    // what the two mean: the same nine INTEGERs.
    UniqueDerNode mine = ParseHex(out);
    UniqueDerNode theirs = ParseHex(der);
    CHECK(DerTreeEqual(mine.get(), theirs.get()) == 1);

    // The scalar runs from 80 to 9F hex, so its top bit is set and the INTEGER needs a sign byte:
    // 2 header bytes + 1 + 32 = 35.
    auto sm2 = NewBlob();
    sm2->keyType = 2;
    sm2->keySize = 32;
    for (int i = 0; i < 32; ++i)
        sm2->sm2.d[i] = static_cast<uint8_t>(0x80 + i);
    uint8_t key[40];
    length = sizeof(key);
    REQUIRE(EncodePrivateKeyDer(sm2.get(), key, &length) == RC_SUCCESS);
    CHECK(length == 35);
    CHECK(Bytes(key, key + 3) == Hex("02 21 00"));
    auto back = NewBlob();
    REQUIRE(PrivateKeyDerToKeyBlob(key, length, back.get()) == RC_SUCCESS);
    // Reading back drops the sign byte again, so the scalar returns to the same 32 positions.
    CHECK(std::memcmp(back->sm2.d, sm2->sm2.d, 32) == 0);
    // This one is also 35 bytes long, but its extra leading byte is 01, not 00, so the number
    // really needs 33 bytes and cannot fit the scalar.
    const Bytes tooLong = Concat(Hex("02 21 01"), Bytes(32, 0x11));
    CHECK(PrivateKeyDerToKeyBlob(tooLong.data(), 35, back.get()) == RC_BAD_DATA);
    // An OCTET STRING is neither the SEQUENCE of an RSA key nor the INTEGER of an SM2 key.
    CHECK(PrivateKeyDerToKeyBlob(Hex("04 01 00").data(), 3, back.get()) == RC_BAD_DATA);

    // Two INTEGERs in a row. The first read uses 5 of the 8 bytes and strips both leading zeros,
    // so this reader accepts padding that the strict signature decoder refuses.
    const Bytes integers = Hex("02 03 00 00 7F 02 01 05");
    const uint8_t* cursor = integers.data();
    uint32_t remaining = static_cast<uint32_t>(integers.size());
    uint8_t value[4];
    uint32_t valueLength = sizeof(value);
    REQUIRE(ReadIntegerMagnitude(&cursor, &remaining, value, &valueLength) == RC_SUCCESS);
    CHECK(valueLength == 1);
    CHECK(value[0] == 0x7F);
    CHECK(remaining == 3);
    // With no room for the value the read fails, yet remaining drops to 0: the INTEGER is consumed
    // anyway. To retry with a larger buffer, a caller must have saved the cursor and the count
    // beforehand. The next call then finds no input and reports RC_INVALID_ARG.
    valueLength = 0;
    CHECK(ReadIntegerMagnitude(&cursor, &remaining, value, &valueLength) == RC_BUFFER_TOO_SMALL);
    CHECK(remaining == 0);
    CHECK(ReadIntegerMagnitude(&cursor, &remaining, value, &valueLength) == RC_INVALID_ARG);
}

TEST_CASE("signature values between DER and raw r || s") {
    // rs is the expected r followed by s, without sign bytes: 00 80 comes out as 80. A zero value
    // keeps one byte, so two zeros give 00 00 and not an empty result.
    struct Decode {
        const char* der;
        ResultCode rc;
        const char* rs;
    } decodes[] = {
        {"30 06 02 01 01 02 01 02", RC_SUCCESS, "01 02"},
        {"30 07 02 02 00 80 02 01 01", RC_SUCCESS, "80 01"},
        {"30 06 02 01 00 02 01 00", RC_SUCCESS, "00 00"},
        {"30 03 02 01 01", RC_BAD_DATA, ""},
        // Only DER: each of these is another encoding of a valid signature.
        {"30 08 02 02 01 02 02 01 03 00", RC_BAD_DATA, ""},  // a byte after s
        {"30 06 02 01 01 02 01 02 00", RC_BAD_DATA, ""},     // a byte after the SEQUENCE
        {"30 81 06 02 01 01 02 01 02", RC_BAD_DATA, ""},     // a long form below 128
        {"30 82 00 06 02 01 01 02 01 02", RC_BAD_DATA, ""},  // a leading zero length byte
        {"30 07 02 81 01 01 02 01 02", RC_BAD_DATA, ""},     // the same in an INTEGER
        {"30 07 02 02 00 01 02 01 02", RC_BAD_DATA, ""},     // a superfluous zero
        {"30 06 02 01 81 02 01 02", RC_BAD_DATA, ""},        // a negative r
        {"30 06 02 01 01 02 01 FF", RC_BAD_DATA, ""},        // a negative s
        {"30 80 02 01 01 02 01 02 00 00", RC_BAD_DATA, ""},  // the indefinite form
        {"30 05 02 00 02 01 01", RC_BAD_DATA, ""},
        {"31 06 02 01 01 02 01 02", RC_BAD_DATA, ""},
    };
    for (const Decode& c : decodes) {
        CAPTURE(c.der);
        const Bytes der = Hex(c.der);
        uint8_t out[16];
        uint32_t length = sizeof(out);
        // The full input size is passed, which is what lets the decoder notice a byte left over
        // after the SEQUENCE.
        CHECK(DecodeSignatureDer(der.data(), static_cast<uint32_t>(der.size()), out, &length) == c.rc);
        if (c.rc == RC_SUCCESS) CHECK(Bytes(out, out + length) == Hex(c.rs));
    }

    uint8_t out[80];
    uint32_t length = sizeof(out);
    // The raw form has no separator and is split in the middle, so 80 01 means r = 80 and s = 01,
    // and r gains a sign byte in DER. Three bytes have no middle and are refused.
    REQUIRE(SignatureRsToDer(Hex("80 01").data(), 2, out, &length) == RC_SUCCESS);
    CHECK(Bytes(out, out + length) == Hex("30 07 02 02 00 80 02 01 01"));
    CHECK(SignatureRsToDer(Hex("80 01 02").data(), 3, out, &length) == RC_BAD_DATA);
    // A null input counts as bad data here, not as a bad argument as in most of the other calls.
    CHECK(EncodeSignatureDer(nullptr, 2, out, &length) == RC_BAD_DATA);

    length = sizeof(out);
    // Each half is padded on the left to the requested 4 bytes, which leaves the numbers
    // unchanged. Padding cannot shorten: halves of 01 02 and 03 04 do not fit a width of 1.
    REQUIRE(PadSignatureHalves(4, Hex("01 02").data(), 2, out, &length) == RC_SUCCESS);
    CHECK(Bytes(out, out + length) == Hex("00 00 00 01 00 00 00 02"));
    CHECK(PadSignatureHalves(1, Hex("01 02 03 04").data(), 4, out, &length) == RC_BAD_DATA);
    CHECK(PadSignatureHalves(0, Hex("01 02").data(), 2, out, &length) == RC_INVALID_ARG);

    // SM2: an r of 31 bytes is padded to 32; one of 33 significant bytes is refused.
    Bytes r31(31, 0x11), s32(32, 0x22), r33(33, 0x33);
    // Adds no sign byte, so r and s must start with a byte below 80 hex, as the values used here
    // do.
    auto sig = [](const Bytes& r, const Bytes& s) { return Tlv(0x30, Concat(Tlv(0x02, r), Tlv(0x02, s))); };

    length = sizeof(out);
    REQUIRE(DecodeSm2SignatureDer(sig(r31, s32).data(), static_cast<uint32_t>(sig(r31, s32).size()), out,
                                  &length) == RC_SUCCESS);
    // The halves have fixed places, r at 0 to 31 and s at 32 to 63, whatever their length was in
    // DER.
    CHECK(length == 64);
    CHECK(out[0] == 0);
    CHECK(out[1] == 0x11);
    CHECK(out[32] == 0x22);
    length = sizeof(out);
    CHECK(DecodeSm2SignatureDer(sig(r33, s32).data(), static_cast<uint32_t>(sig(r33, s32).size()), out,
                                &length) == RC_BAD_DATA);

    // The BIT STRING of a signature, by key type.
    const Bytes bits = Tlv(0x03, Concat(Hex("00"), sig(Bytes(1, 0x05), Bytes(36, 0x44))));
    // One BIT STRING is read under three key types, with an r of 1 byte and an s of 36.
    UniqueDerNode node = ParseHex(bits);
    length = sizeof(out);
    REQUIRE(ParseSignatureValue(node.get(), 3, out, &length) == RC_SUCCESS);
    // Both halves take the width of the longer number: 2 x 36 = 72.
    CHECK(length == 72);
    length = sizeof(out);
    REQUIRE(ParseSignatureValue(node.get(), 1, out, &length) == RC_SUCCESS);
    // For RSA the bits are the signature itself, so they are copied without decoding: 2 + 3 + 38 =
    // 43 bytes, with the unused-bits byte removed.
    CHECK(length == 43);
    length = sizeof(out);
    // An s of 36 significant bytes is too long for the 32-byte half of an SM2 signature.
    CHECK(ParseSignatureValue(node.get(), 2, out, &length) == RC_BAD_DATA);
    CHECK(ParseSignatureValue(nullptr, 2, out, &length) == RC_INVALID_ARG);
}
