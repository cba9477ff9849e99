#include <doctest.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypto/ec_curve.h"
#include "pki/der.h"
#include "pki/private_key_info.h"
#include "tests/support/pki/pkcs_fixtures.h"

TEST_CASE("PKCS#8 keys made by openssl give the key of their certificate") {
    struct Case {
        const char* key;
        const char* cert;
        uint32_t type;
    } cases[] = {{"ca-rsa-key.p8", "ca-rsa.der", KEY_TYPE_RSA},
                 {"ca-sm2-key.p8", "ca-sm2.der", KEY_TYPE_SM2},
                 {"ca-ec-key.p8", "ca-ec.der", EC_CURVE_PRIME256V1},
                 {"user-ec-key.p8", "user-ec.der", EC_CURVE_PRIME256V1}};
    for (const Case& c : cases) {
        CAPTURE(c.key);
        const auto key = ReadFixtureKey(c.key);
        CHECK(key->keyType == c.type);
        CHECK(KeyMatchesPublic(*key, ParseFixtureCertificate(ReadPkcsFixture(c.cert))->publicKey));
    }
}

TEST_CASE("explicit prime-curve parameters of a known curve give that curve") {
    // openssl wrote P-256 with its parameters spelt out; the public point it
    // stored closes the key, 65 bytes at the very end.
    const Bytes der = ReadPkcsFixture("ec-explicit-key.p8");
    REQUIRE(der.size() > 65);
    const auto key = ReadFixtureKey("ec-explicit-key.p8");
    REQUIRE(key->keyType == EC_CURVE_PRIME256V1);
    CHECK(key->keySize == 32);
    const Bytes point(der.end() - 64, der.end());
    CHECK(Bytes(key->ec.x, key->ec.x + 32) == Bytes(point.begin(), point.begin() + 32));
    CHECK(Bytes(key->ec.y, key->ec.y + 32) == Bytes(point.begin() + 32, point.end()));

    // The same parameters with a changed b make no known curve; a
    // characteristic-two field is unsupported outright.
    UniqueDerNode root;
    REQUIRE(DerParse(der.data(), static_cast<uint32_t>(der.size()), root.put()) == RC_SUCCESS);
    DerNode* algorithm = root.get()->firstChild->next;
    DerNode* parameters = algorithm->firstChild->next;
    DerNode* b = parameters->firstChild->next->next->firstChild->next;
    uint32_t type = 0;
    b->content[5] ^= 1;
    CHECK(PrivateKeyAlgorithmToKeyType(algorithm, &type) == RC_UNSUPPORTED);
    b->content[5] ^= 1;
    CHECK(PrivateKeyAlgorithmToKeyType(algorithm, &type) == RC_SUCCESS);
    CHECK(type == EC_CURVE_PRIME256V1);
    DerNode* fieldType = parameters->firstChild->next->firstChild;
    fieldType->content[fieldType->contentLength - 1] = 2;  // 1.2.840.10045.1.2
    CHECK(PrivateKeyAlgorithmToKeyType(algorithm, &type) == RC_UNSUPPORTED);
}

TEST_CASE("openssl's explicit-parameter keys on every known curve give that curve and openssl's point") {
    // tools/pki/make-explicit-curve-fixtures.sh: openssl genpkey with
    // ec_param_enc:explicit. secp521r1's prime is 66 bytes from 01FF;
    // secp224k1's order is 29 bytes from 01, its field 28 bytes, and the
    // library keeps its coordinates at the order's length, a zero in front.
    struct Case {
        const char* curve;
        uint32_t type, size, field;
    } cases[] = {
        {"SM2", KEY_TYPE_SM2, 32, 32},
        {"prime192v1", EC_CURVE_PRIME192V1, 24, 24},
        {"prime256v1", EC_CURVE_PRIME256V1, 32, 32},
        {"secp192k1", EC_CURVE_SECP192K1, 24, 24},
        {"secp224k1", EC_CURVE_SECP224K1, 29, 28},
        {"secp224r1", EC_CURVE_SECP224R1, 28, 28},
        {"secp256k1", EC_CURVE_SECP256K1, 32, 32},
        {"secp384r1", EC_CURVE_SECP384R1, 48, 48},
        {"secp521r1", EC_CURVE_SECP521R1, 66, 66},
    };
    for (const Case& c : cases) {
        CAPTURE(c.curve);
        const std::string file = std::string("explicit-") + c.curve + ".p8";
        const Bytes der = ReadPkcsFixture(file);
        REQUIRE(der.size() > 2 * c.field);
        auto key = std::make_unique<KeyBlob>();
        REQUIRE(ParsePrivateKeyInfoBytes(der.data(), static_cast<uint32_t>(der.size()), key.get()) ==
                RC_SUCCESS);
        CHECK(key->keyType == c.type);
        CHECK(key->keySize == c.size);
        const uint8_t* x = c.type == KEY_TYPE_SM2 ? key->sm2.x : key->ec.x;
        const uint8_t* y = c.type == KEY_TYPE_SM2 ? key->sm2.y : key->ec.y;
        const Bytes zeros(c.size - c.field, 0);
        CHECK(Bytes(x, x + c.size) == Concat(zeros, Bytes(der.end() - 2 * c.field, der.end() - c.field)));
        CHECK(Bytes(y, y + c.size) == Concat(zeros, Bytes(der.end() - c.field, der.end())));
    }
    // A curve the library does not know is unsupported, not malformed.
    const Bytes brainpool = ReadPkcsFixture("explicit-brainpoolP256r1.p8");
    REQUIRE(!brainpool.empty());
    auto key = std::make_unique<KeyBlob>();
    CHECK(ParsePrivateKeyInfoBytes(brainpool.data(), static_cast<uint32_t>(brainpool.size()), key.get()) ==
          RC_UNSUPPORTED);
}

namespace {

// A PrivateKeyInfo on an explicit prime curve of an n-byte field, with the
// prime's INTEGER given whole.
Bytes ExplicitKey(const Bytes& prime, uint32_t n, const Bytes& order) {
    const Bytes field = LongTlv(0x30, Concat(Hex("06 07 2A8648CE3D0101"), LongTlv(0x02, prime)));
    const Bytes curve = LongTlv(0x30, Concat(LongTlv(0x04, Bytes(n, 1)), LongTlv(0x04, Bytes(n, 2))));
    Bytes base = Bytes(2 * n + 1, 3);
    base[0] = 0x04;
    Bytes parameters = Concat(Concat(Hex("02 01 01"), field), curve);
    parameters =
        Concat(Concat(Concat(parameters, LongTlv(0x04, base)), LongTlv(0x02, order)), Hex("02 01 01"));
    const Bytes algorithm = LongTlv(0x30, Concat(Hex("06 07 2A8648CE3D0201"), LongTlv(0x30, parameters)));
    return LongTlv(0x30, Concat(Concat(Hex("02 01 00"), algorithm), Hex("04 03 30 01 00")));
}

}  // namespace

TEST_CASE("explicit curve fields longer than the parameter record holds are refused, and bad values too") {
    auto key = std::make_unique<KeyBlob>();
    auto parse = [&](const Bytes& der) {
        return ParsePrivateKeyInfoBytes(der.data(), static_cast<uint32_t>(der.size()), key.get());
    };
    auto positive = [](uint32_t n, uint8_t top) {
        Bytes value(n + 1, 0x5A);
        value[0] = 0;
        value[1] = top;
        return value;
    };
    // The record's hex fields hold 128 bytes: a 129-byte field stops there.
    CHECK(parse(ExplicitKey(positive(129, 0xFF), 129, positive(129, 0xFF))) == RC_UNSUPPORTED);
    CHECK(parse(ExplicitKey(positive(256, 0xFF), 256, positive(256, 0xFF))) == RC_UNSUPPORTED);
    // 128 bytes fit and make no known curve.
    CHECK(parse(ExplicitKey(positive(128, 0xFF), 128, positive(128, 0xFF))) == RC_UNSUPPORTED);
    // A negative prime or order, and an order two bytes longer than the field.
    CHECK(parse(ExplicitKey(Bytes(32, 0xFF), 32, positive(32, 0xFF))) == RC_BAD_DATA);
    CHECK(parse(ExplicitKey(positive(32, 0xFF), 32, Bytes(32, 0xFF))) == RC_BAD_DATA);
    CHECK(parse(ExplicitKey(positive(32, 0xFF), 32, positive(34, 0x01))) == RC_BAD_DATA);
}

namespace {

// What the curve builder was handed: each hex field must end inside its own
// field, or a longer one has run into the next.
int g_recordsBuilt = 0;
int g_recordsOverrun = 0;

template <size_t N>
bool EndsInside(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

ResultCode InspectRecord(const EcCurveParams* params, EcKeyCtx** out) {
    ++g_recordsBuilt;
    if (!EndsInside(params->p) || !EndsInside(params->a) || !EndsInside(params->b) ||
        !EndsInside(params->x) || !EndsInside(params->y) || !EndsInside(params->order) ||
        !EndsInside(params->name)) {
        ++g_recordsOverrun;
    }
    *out = nullptr;
    return RC_INVALID_ARG;
}

}  // namespace

TEST_CASE("no parameter record is written with a field longer than the record's field") {
    auto key = std::make_unique<KeyBlob>();
    auto positive = [](uint32_t n) {
        Bytes value(n + 1, 0x5A);
        value[0] = 0;
        value[1] = 0xFF;
        return value;
    };
    SetExplicitCurveBuilderForTesting(InspectRecord);
    g_recordsBuilt = g_recordsOverrun = 0;
    for (uint32_t n : {129u, 200u, 256u}) {
        const Bytes der = ExplicitKey(positive(n), n, positive(n));
        ParsePrivateKeyInfoBytes(der.data(), static_cast<uint32_t>(der.size()), key.get());
    }
    const int overrunBeyond = g_recordsOverrun;
    // A field of the record's full size is written and ends inside it.
    const Bytes fits = ExplicitKey(positive(128), 128, positive(128));
    CHECK(ParsePrivateKeyInfoBytes(fits.data(), static_cast<uint32_t>(fits.size()), key.get()) ==
          RC_UNSUPPORTED);
    SetExplicitCurveBuilderForTesting(nullptr);
    CHECK(overrunBeyond == 0);
    CHECK(g_recordsOverrun == 0);
    CHECK(g_recordsBuilt >= 1);
}

TEST_CASE("malformed PKCS#8 keys are bad data") {
    const Bytes good = ReadPkcsFixture("ca-ec-key.p8");
    struct Case {
        const char* what;
        Bytes der;
    } cases[] = {
        {"no algorithm", Hex("30 03 02 01 00")},
        {"no parameters", Hex("30 11 02 01 00 30 09 06 07 2A8648CE3D0201 04 01 00")},
        {"a scalar of the wrong length", Hex("30 24 02 01 00 30 13 06 07 2A8648CE3D0201 06 08 "
                                             "2A8648CE3D030107 04 0A 30 08 02 01 01 04 03 010203")},
        {"cut", Bytes(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        auto key = std::make_unique<KeyBlob>();
        std::memset(key.get(), 0xAB, sizeof(KeyBlob));
        CHECK(ParsePrivateKeyInfoBytes(c.der.data(), static_cast<uint32_t>(c.der.size()), key.get()) ==
              RC_BAD_DATA);
    }
}
