/*
 * Seals key pairs for a recipient, opens the envelopes again and undoes each layer by hand to
 * prove what is inside. An RSA recipient gets a wrapped session key that encrypts the private key,
 * while an SM2 recipient gets the key pair encrypted directly. The remaining tests feed in blobs
 * with impossible sizes and malformed DER, and check that a refused call hands back no buffer.
 * Buffers allocated by the calls land in Block objects, which free them when a test ends, also
 * after a failed REQUIRE.
 */
#include <doctest.h>

#include <cstring>
#include <memory>

#include "crypto/cipher.h"
#include "crypto/sm2_api.h"
#include "pki/key_der.h"
#include "pki/key_pair_envelope.h"
#include "platform/bytes.h"
#include "platform/padding.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

// Owns a buffer that a call allocates through the addresses of both fields. Do not copy a Block:
// each copy would free the same pointer. The refused cases leave bytes null, so the destructor
// also runs on a null pointer.
struct Block {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ~Block() { FreeBytes(reinterpret_cast<void**>(&bytes)); }
    Bytes vector() const { return Bytes(bytes, bytes + length); }
};

// Holds all results of one opening, so the buffers live as long as the object and can be used in
// later decryption steps.
struct Opened {
    ResultCode rc;
    uint32_t keyEncryption = 0, cipher = 0;
    Block sessionKey, privateKey;
};

// Leaves the result code to the caller, since some tests expect a failure. The object is created
// first, so the call writes straight into the Blocks that will free its buffers.
std::unique_ptr<Opened> Open(const Bytes& der) {
    auto o = std::make_unique<Opened>();
    o->rc = OpenKeyPairEnvelope(der.data(), static_cast<uint32_t>(der.size()), &o->keyEncryption, &o->cipher,
                                &o->sessionKey.bytes, &o->sessionKey.length, &o->privateKey.bytes,
                                &o->privateKey.length);
    return o;
}

}  // namespace

TEST_CASE("an RSA envelope opens with the recipient's key to the wrapped private key") {
    const auto recipient = ReadFixtureKey("ca-rsa-key.p8");
    const auto keyPair = ReadFixtureKey("user-rsa-key.p8");
    Block sealed;
    REQUIRE(SealKeyPairEnvelope(recipient.get(), CIPHER_3DES_3KEY, keyPair.get(), &sealed.bytes,
                                &sealed.length) == RC_SUCCESS);
    const auto opened = Open(sealed.vector());
    REQUIRE(opened->rc == RC_SUCCESS);
    // 1 is the RSA key type, and 4 is how a key sealed with CIPHER_3DES_3KEY is reported.
    CHECK(opened->keyEncryption == 1);
    CHECK(opened->cipher == 4);
    // The wrapped session key is one raw RSA block, as long as the recipient's 2048-bit modulus,
    // and not the 24 bytes it carries.
    REQUIRE(opened->sessionKey.length == 256);

    // Session key: raw RSA, then a PKCS#1 type-2 block around 24 bytes.
    uint8_t block[256];
    uint32_t blockLength = sizeof(block);
    REQUIRE(SoftPrivateKeyDecrypt(recipient.get(), opened->sessionKey.bytes, 256, block, &blockLength) ==
            RC_SUCCESS);
    uint8_t sessionKey[256];
    uint32_t sessionLength = sizeof(sessionKey);
    REQUIRE(RemovePadding(block, blockLength, PAD_BLOCK_TYPE_2, 256, sessionKey, &sessionLength) ==
            RC_SUCCESS);
    // Three-key 3DES takes three 8-byte keys; another length would mean that the padding was cut
    // in the wrong place.
    REQUIRE(sessionLength == 24);

    // Decryption does not lengthen the data, so the ciphertext size is enough room for the
    // plaintext with its padding.
    Bytes plain(opened->privateKey.length);
    uint32_t plainLength = static_cast<uint32_t>(plain.size());
    REQUIRE(SoftDecryptEcb(CIPHER_3DES_3KEY, sessionKey, opened->privateKey.bytes, opened->privateKey.length,
                           plain.data(), &plainLength) == RC_SUCCESS);
    uint32_t unpadded = plainLength;
    // With a null output RemovePadding just reports the length. PKCS#5 padding sits at the end, so
    // plain can stay where it is and be parsed up to unpadded.
    REQUIRE(RemovePadding(plain.data(), plainLength, PAD_PKCS5, 8, nullptr, &unpadded) == RC_SUCCESS);
    auto unwrapped = std::make_unique<KeyBlob>();
    std::memset(unwrapped.get(), 0, sizeof(KeyBlob));
    REQUIRE(PrivateKeyDerToKeyBlob(plain.data(), unpadded, unwrapped.get()) == RC_SUCCESS);
    // Comparing both d and n shows that the private exponent arrived with the modulus it belongs
    // to.
    CHECK(std::memcmp(unwrapped->rsa.d, keyPair->rsa.d, keyPair->keySize) == 0);
    CHECK(std::memcmp(unwrapped->rsa.n, keyPair->rsa.n, keyPair->keySize) == 0);

    // Only three-key 3DES has an envelope OID.
    Block refused;
    CHECK(SealKeyPairEnvelope(recipient.get(), CIPHER_AES_128, keyPair.get(), &refused.bytes,
                              &refused.length) == RC_INVALID_ARG);
    // A refusal must leave the output pointer as it was, or Block would free something it does not
    // own.
    CHECK(refused.bytes == nullptr);
    char oid[32];
    CHECK(GetEnvelopeCipherOid(CIPHER_3DES_3KEY, oid) == RC_SUCCESS);
    CHECK(std::string(oid) == "1.3.6.1.4.1.4929.1.7");
    CHECK(GetEnvelopeCipherOid(CIPHER_3DES_2KEY, oid) == RC_INVALID_ARG);
}

TEST_CASE("an SM2 envelope holds X, Y and D of an SM2 key pair and refuses any other key pair") {
    const auto recipient = ReadFixtureKey("ca-sm2-key.p8");
    const auto keyPair = ReadFixtureKey("user-sm2-key.p8");
    Block sealed;
    // The cipher id plays no part for an SM2 recipient.
    REQUIRE(SealKeyPairEnvelope(recipient.get(), 8, keyPair.get(), &sealed.bytes, &sealed.length) ==
            RC_SUCCESS);
    // The envelope starts with 04, where the RSA-style inputs further down start with the SEQUENCE
    // tag 30.
    CHECK(sealed.bytes[0] == 0x04);
    const auto opened = Open(sealed.vector());
    REQUIRE(opened->rc == RC_SUCCESS);
    // Key type 2 with cipher 0 and no session key: there is a single layer, because SM2 encrypts
    // the key pair itself.
    CHECK(opened->keyEncryption == 2);
    CHECK(opened->cipher == 0);
    CHECK(opened->sessionKey.bytes == nullptr);
    // SM2 encryption adds a 64-byte point and a 32-byte hash to a body as long as the plaintext,
    // so 96 + 96 = 192.
    REQUIRE(opened->privateKey.length == 192);
    uint8_t plain[96];
    uint32_t plainLength = sizeof(plain);
    REQUIRE(SoftSm2Decrypt(recipient->sm2.d, opened->privateKey.bytes, 192, plain, &plainLength) ==
            RC_SUCCESS);
    CHECK(Bytes(plain, plain + 96) == Concat(Concat(Bytes(keyPair->sm2.x, keyPair->sm2.x + 32),
                                                    Bytes(keyPair->sm2.y, keyPair->sm2.y + 32)),
                                             Bytes(keyPair->sm2.d, keyPair->sm2.d + 32)));

    // The recipient is valid here, so the refusal comes from the key pair. An EC pair on another
    // curve is no substitute for an SM2 pair.
    for (const char* other : {"user-rsa-key.p8", "user-ec-key.p8"}) {
        CAPTURE(other);
        const auto notSm2 = ReadFixtureKey(other);
        Block refused;
        CHECK(SealKeyPairEnvelope(recipient.get(), 4, notSm2.get(), &refused.bytes, &refused.length) ==
              RC_INVALID_ARG);
        CHECK(refused.bytes == nullptr);
    }
    // Now the roles are swapped: the SM2 pair is fine, but an EC key cannot be a recipient.
    const auto ec = ReadFixtureKey("ca-ec-key.p8");
    Block refused;
    CHECK(SealKeyPairEnvelope(ec.get(), 4, keyPair.get(), &refused.bytes, &refused.length) == RC_INVALID_ARG);
}

TEST_CASE("a recipient blob whose sizes do not describe its slots is refused before anything is written") {
    const auto rsa = ReadFixtureKey("ca-rsa-key.p8");
    const auto sm2 = ReadFixtureKey("ca-sm2-key.p8");
    const auto pair = ReadFixtureKey("user-sm2-key.p8");
    REQUIRE(rsa->keyType == KEY_TYPE_RSA);
    REQUIRE(sm2->keyType == KEY_TYPE_SM2);
    // Each case changes the sizes of a valid key. For RSA both the modulus and the exponent length
    // are tried at zero and past their slots; 100 would fit the slot but is no RSA key size. For
    // SM2 exponentLength is unused and 33 is one byte past the scalar.
    struct Case {
        const KeyBlob* base;
        uint32_t keySize, exponentLength;
    } cases[] = {
        // Past the 4,096-byte padding block, far past it, and sizes the
        // slots cannot hold or no RSA key has.
        {rsa.get(), 4097, 3}, {rsa.get(), 0x7FFFFFF0, 3}, {rsa.get(), 1024, 3},
        {rsa.get(), 100, 3},  {rsa.get(), 0, 3},          {rsa.get(), 256, 513},
        {rsa.get(), 256, 0},  {sm2.get(), 33, 0},         {sm2.get(), 0x7FFFFFF0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.keySize);
        CAPTURE(c.exponentLength);
        // Copies the whole blob, so the key bytes stay valid and the shared fixture keeps its own
        // sizes for the next case.
        auto recipient = std::make_unique<KeyBlob>(*c.base);
        recipient->keySize = c.keySize;
        if (recipient->keyType == KEY_TYPE_RSA) recipient->rsa.exponentLength = c.exponentLength;
        Block sealed;
        CHECK(SealKeyPairEnvelope(recipient.get(), 4, pair.get(), &sealed.bytes, &sealed.length) ==
              RC_INVALID_ARG);
        CHECK(sealed.bytes == nullptr);
    }
}

TEST_CASE("envelopes of the wrong shape are refused") {
    // The outer lengths are correct, for example 0E = 3 + 11, so each case fails on a field and
    // not on broken DER. A missing field, or a wrong type for the private key, gives
    // RC_INVALID_ARG; a key algorithm that cannot be recognised gives RC_BAD_DATA.
    struct Case {
        const char* what;
        const char* der;
        ResultCode rc;
    } cases[] = {
        {"no cipher OID", "30 0E 02 01 01 06 09 2A864886F70D010101", RC_INVALID_ARG},
        {"an INTEGER for the key OID", "30 09 02 01 01 02 01 05 02 01 05", RC_BAD_DATA},
        {"an unknown OID", "30 0B 02 01 01 06 03 2A0304 06 01 00", RC_BAD_DATA},
        {"no session key", "30 19 02 01 01 06 09 2A864886F70D010101 06 09 2B06010401A6410107",
         RC_INVALID_ARG},
        {"an INTEGER for the private key",
         "30 1F 02 01 01 06 09 2A864886F70D010101 06 09 2B06010401A6410107 04 01 AA 02 01 05",
         RC_INVALID_ARG},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const auto opened = Open(Hex(c.der));
        CHECK(opened->rc == c.rc);
        // The last case has a readable session key before the faulty field. Both pointers must
        // still be null, so a failure hands over no partial result.
        CHECK(opened->privateKey.bytes == nullptr);
        CHECK(opened->sessionKey.bytes == nullptr);
    }
}

TEST_CASE("an SM2 enveloped key is read from its TLVs with the ciphertext in C1 C2 C3 order") {
    // The 33-byte values stand for numbers with one extra leading byte. It is 22 or 55 here and
    // not 00, which shows that the byte is dropped by position, whatever its value.
    const Bytes x(32, 0x11), y(33, 0x22), hash(32, 0x33), cipher(17, 0x44), value(33, 0x55);
    // This is BIT STRING content: no unused bits, the uncompressed marker 04, then 64 bytes of
    // coordinates. Those 64 are what comes out as the public key.
    Bytes point = {0x00, 0x04};
    point.insert(point.end(), 64, 0x66);
    auto tlv = [](uint8_t tag, const Bytes& content) { return Tlv(tag, content); };
    const Bytes oid = Hex("06 08 2A811CCF5501822D");  // 1.2.156.10197.1.301
    // The parts are read by position, so the order matters: curve OID, x, y, hash, ciphertext,
    // public point, private value. The hash comes before the ciphertext here but after it in the
    // output.
    Bytes input = oid;
    for (const Bytes& part :
         {tlv(2, x), tlv(2, y), tlv(4, hash), tlv(4, cipher), tlv(3, point), tlv(2, value)}) {
        input = Concat(input, part);
    }
    PkiAlgorithmCode code = 0;
    Block ciphertext, publicKey, privateValue;
    REQUIRE(ReadSm2EnvelopedKey(input.data(), static_cast<uint32_t>(input.size()), &code, &ciphertext.bytes,
                                &ciphertext.length, &publicKey.bytes, &publicKey.length, &privateValue.bytes,
                                &privateValue.length) == RC_SUCCESS);
    // The curve OID maps to code 2, the SM2 key type.
    CHECK(code == 2);
    // x, y (its leading byte dropped), the 16-byte body (odd: first byte
    // dropped), then the hash.
    const Bytes expected = Concat(Concat(Concat(Bytes(32, 0x11), Bytes(32, 0x22)), Bytes(16, 0x44)), hash);
    CHECK(ciphertext.vector() == expected);
    CHECK(publicKey.vector() == Bytes(64, 0x66));
    CHECK(privateValue.vector() == Bytes(32, 0x55));

    // A coordinate of 31 bytes, a point of another size, a cut input.
    const Bytes shortX = Concat(oid, tlv(2, Bytes(31, 1)));
    // The point is 65 bytes instead of 66, so once the unused-bits byte is taken there is no room
    // for a marker and two full coordinates.
    Bytes badPoint = oid;
    for (const Bytes& part : {tlv(2, x), tlv(2, y), tlv(4, hash), tlv(4, cipher), tlv(3, Bytes(65, 4))}) {
        badPoint = Concat(badPoint, part);
    }
    // Cutting 3 bytes makes the last INTEGER claim more than the input holds. All parts of the
    // ciphertext are intact by then, so this case shows that it is not handed out when a later
    // field fails.
    const Bytes cut(input.begin(), input.end() - 3);
    for (const Bytes* bad : std::initializer_list<const Bytes*>{&shortX, &badPoint, &cut}) {
        // Fresh Blocks for each input, so a pointer seen after the call cannot come from an
        // earlier round.
        Block c, p, v;
        CHECK(ReadSm2EnvelopedKey(bad->data(), static_cast<uint32_t>(bad->size()), &code, &c.bytes, &c.length,
                                  &p.bytes, &p.length, &v.bytes, &v.length) == RC_BAD_DATA);
        CHECK(c.bytes == nullptr);
    }
}
