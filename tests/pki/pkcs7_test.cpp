/*
 * Round-trip tests for the PKCS#7 builders and readers, on messages made here, on hand-written DER
 * and on a PFX from the fixtures. A typical case signs some content, builds a SignedData around
 * it, searches the bytes for the expected OIDs, then parses the message and compares the outputs
 * with what went in. Blocks that the library allocates are held by a small owner type, which frees
 * them at the end of its scope. Refusals are checked by their exact result code.
 */
#include <doctest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "crypto/hash_service.h"
#include "pki/der.h"
#include "pki/pkcs7.h"
#include "platform/bytes.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

// Owns one block that a library call allocates through the two out-parameters. The destructor also
// runs on blocks that a refused call left null, so FreeBytes has to take a null pointer.
struct Block {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ~Block() { FreeBytes(reinterpret_cast<void**>(&bytes)); }
    Bytes vector() const { return Bytes(bytes, bytes + length); }
};

// The length goes in as the buffer's capacity and comes back as the size written, to which the
// vector is cut. 512 bytes hold an RSA signature of up to 4096 bits. A failed signing gives an
// empty vector, which Build would turn into an unsigned message.
Bytes Sign(const KeyBlob& key, uint32_t hash, const Bytes& content) {
    Bytes signature(512);
    uint32_t length = static_cast<uint32_t>(signature.size());
    if (SoftSignMessage(&key, hash, content.data(), static_cast<uint32_t>(content.size()), signature.data(),
                        &length) != RC_SUCCESS) {
        return {};
    }
    signature.resize(length);
    return signature;
}

// An empty content or signature is passed as null with length 0, which asks for a detached or an
// unsigned message. The certificate goes in without a length, so the builder has to take its size
// from the DER itself. The returned vector is a copy, made before block frees the original.
Bytes Build(uint32_t keyType, uint32_t hash, const Bytes& content, const Bytes& cert, const Bytes& signature,
            ResultCode* rc) {
    Block block;
    *rc = BuildPkcs7SignedData(keyType, hash, content.empty() ? nullptr : content.data(),
                               static_cast<uint32_t>(content.size()), cert.data(),
                               signature.empty() ? nullptr : signature.data(),
                               static_cast<uint32_t>(signature.size()), &block.bytes, &block.length);
    return block.vector();
}

// The two codes start at 99, which no test expects, so a reader that leaves them unset cannot pass
// for one that reports 0 for an unsigned message.
struct Parsed {
    ResultCode rc;
    Bytes content;
    Bytes certificates;
    uint32_t count = 0;
    PkiAlgorithmCode algorithm = 99;
    uint32_t hash = 99;
    Bytes signature;
};

Parsed Parse(const Bytes& der) {
    Parsed p;
    p.content.resize(4096);
    // No length is passed or returned for the certificates, so the buffer gets the full area and
    // keeps that size; a test compares only the leading bytes.
    p.certificates.resize(kPkcs7CertificatesArea);
    p.signature.resize(512);
    uint32_t contentLength = static_cast<uint32_t>(p.content.size());
    uint32_t signatureLength = static_cast<uint32_t>(p.signature.size());
    p.rc = ParsePkcs7SignedData(der.data(), static_cast<uint32_t>(der.size()), p.content.data(),
                                &contentLength, p.certificates.data(), &p.count, &p.algorithm, &p.hash,
                                p.signature.data(), &signatureLength);
    p.content.resize(p.rc == RC_SUCCESS ? contentLength : 0);
    p.signature.resize(p.rc == RC_SUCCESS ? signatureLength : 0);
    return p;
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST_CASE("the data wrapper of abc is the RFC 2315 ContentInfo") {
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    Block block;
    REQUIRE(Pkcs7WrapData(abc, 3, &block.bytes, &block.length) == RC_SUCCESS);
    // Counted from the inside: 04 03 and three bytes make 5, the length behind A0. Those 7 bytes
    // and the 11 of the OID make 18, the 12 behind 30.
    CHECK(block.vector() == Hex("30 12 06 09 2A 86 48 86 F7 0D 01 07 01 A0 05 04 03 61 62 63"));
    Pkcs7ContentType type = 0;
    CHECK(Pkcs7ContentTypeOfDer(block.bytes, block.length, &type) == RC_SUCCESS);
    // The code equals the last arc of 1.2.840.113549.1.7.1, as 6 does for the encryptedData of the
    // PFX case.
    CHECK(type == 1);
    Block content;
    REQUIRE(Pkcs7GetDataContentDer(block.bytes, block.length, &content.bytes, &content.length) == RC_SUCCESS);
    CHECK(content.vector() == Hex("616263"));
    Block again;
    REQUIRE(Pkcs7ReadDataContentDer(block.bytes, block.length, &again.bytes, &again.length) == RC_SUCCESS);
    CHECK(again.vector() == Hex("616263"));
    CHECK(Pkcs7WrapData(abc, 0, &block.bytes, &block.length) == RC_INVALID_ARG);
    // This ContentInfo ends after its OID: 0B is 11, the OID with its tag and length. The [0]
    // content is absent, and the type reader refuses that even though the type itself is there.
    const Bytes noContext = Hex("30 0B 06 09 2A 86 48 86 F7 0D 01 07 01");
    CHECK(Pkcs7ContentTypeOfDer(noContext.data(), static_cast<uint32_t>(noContext.size()), &type) ==
          RC_INVALID_ARG);
}

TEST_CASE("an RSA SignedData carries content, certificate and signature and reads back") {
    // The host's openssl verifies the written message (pki_openssl_check).
    const auto key = ReadFixtureKey("user-rsa-key.p8");
    const Bytes cert = ReadPkcsFixture("user-rsa.der");
    const Bytes content = {'s', 'i', 'g', 'n', 'e', 'd', ' ', 'b', 'y', ' ', 'u', 's'};
    const Bytes signature = Sign(*key, HASH_ALG_SHA256, content);
    REQUIRE(!signature.empty());
    ResultCode rc = 0;
    const Bytes message = Build(KEY_TYPE_RSA, HASH_ALG_SHA256, content, cert, signature, &rc);
    REQUIRE(rc == RC_SUCCESS);
    REQUIRE(WritePkcsOutput("signed-rsa.p7", message));
    REQUIRE(WritePkcsOutput("signed-rsa.content", content));
    CHECK(Contains(message, Hex("06 09 2A 86 48 86 F7 0D 01 07 02")));

    const Parsed parsed = Parse(message);
    REQUIRE(parsed.rc == RC_SUCCESS);
    CHECK(parsed.content == content);
    CHECK(parsed.count == 1);
    CHECK(Bytes(parsed.certificates.begin(), parsed.certificates.begin() + cert.size()) == cert);
    CHECK(parsed.algorithm == KEY_TYPE_RSA);
    CHECK(parsed.hash == HASH_ALG_SHA256);
    CHECK(parsed.signature == signature);
}

TEST_CASE("an SM3 SignedData uses the SM2 content types and its signature comes back as r || s") {
    const auto key = ReadFixtureKey("user-sm2-key.p8");
    const Bytes cert = ReadPkcsFixture("user-sm2.der");
    const Bytes content = {1, 2, 3, 4, 5};
    const Bytes signature = Sign(*key, HASH_ALG_SM3, content);
    // r and s take 32 bytes each. The same 64 raw bytes have to come back from the parser,
    // whatever form the message holds them in.
    REQUIRE(signature.size() == 64);
    ResultCode rc = 0;
    const Bytes message = Build(KEY_TYPE_SM2, HASH_ALG_SM3, content, cert, signature, &rc);
    REQUIRE(rc == RC_SUCCESS);
    CHECK(Contains(message, Hex("06 0A 2A 81 1C CF 55 06 01 04 02 02")));  // 1.2.156.10197.6.1.4.2.2
    CHECK(Contains(message, Hex("06 0A 2A 81 1C CF 55 06 01 04 02 01")));  // 1.2.156.10197.6.1.4.2.1
    CHECK(!Contains(message, Hex("06 09 2A 86 48 86 F7 0D 01 07 01")));
    const Parsed parsed = Parse(message);
    REQUIRE(parsed.rc == RC_SUCCESS);
    CHECK(parsed.algorithm == KEY_TYPE_SM2);
    CHECK(parsed.hash == HASH_ALG_SM3);
    CHECK(parsed.signature == signature);
    const auto info = ParseFixtureCertificate(cert);
    CHECK(SoftVerifyMessage(&info->publicKey, 1, HASH_ALG_SM3, parsed.content.data(),
                            static_cast<uint32_t>(parsed.content.size()), parsed.signature.data(),
                            64) == RC_SUCCESS);
}

TEST_CASE("a SignedData without signature has empty SETs and reads only when its content is detached") {
    const Bytes cert = ReadPkcsFixture("user-rsa.der");
    ResultCode rc = 0;
    const Bytes detached = Build(KEY_TYPE_RSA, HASH_ALG_SHA256, {}, cert, {}, &rc);
    REQUIRE(rc == RC_SUCCESS);
    // version 1, then digestAlgorithms 31 00, and signerInfos 31 00 at the end.
    CHECK(Contains(detached, Hex("02 01 01 31 00 30 0B 06 09 2A 86 48 86 F7 0D 01 07 01 A0")));
    CHECK(Bytes(detached.end() - 2, detached.end()) == Hex("31 00"));
    const Parsed parsed = Parse(detached);
    REQUIRE(parsed.rc == RC_SUCCESS);
    CHECK(parsed.content.empty());
    CHECK(parsed.count == 1);
    CHECK(parsed.algorithm == 0);
    CHECK(parsed.hash == 0);
    CHECK(parsed.signature.empty());

    // The same unsigned message with two content bytes inside. Content that no signer covers is
    // refused, while the form above, which only carries a certificate, is read.
    const Bytes attached = Build(KEY_TYPE_RSA, HASH_ALG_SHA256, {7, 7}, cert, {}, &rc);
    REQUIRE(rc == RC_SUCCESS);
    CHECK(Parse(attached).rc == RC_INVALID_ARG);
}

TEST_CASE("a SignedData of another curve carries ecdsa-with-SHA2, which the reader refuses") {
    const auto key = ReadFixtureKey("user-ec-key.p8");
    const Bytes cert = ReadPkcsFixture("user-ec.der");
    const Bytes content = {9};
    ResultCode rc = 0;
    const Bytes message =
        Build(key->keyType, HASH_ALG_SHA256, content, cert, Sign(*key, HASH_ALG_SHA256, content), &rc);
    REQUIRE(rc == RC_SUCCESS);
    // These seven bytes are 1.2.840.10045.4.3, without the further arc that names one hash. The
    // length byte 07 keeps the search from matching the eight-byte ecdsa-with-SHA256 OID that a
    // certificate may carry.
    CHECK(Contains(message, Hex("06 07 2A 86 48 CE 3D 04 03")));
    CHECK(Parse(message).rc == RC_BAD_DATA);
}

TEST_CASE("building and reading refuse bad arguments and leave nothing allocated") {
    const Bytes cert = ReadPkcsFixture("user-rsa.der");
    Block block;
    const uint8_t sig[4] = {1, 2, 3, 4};
    const Bytes notACert = Hex("04 01 00");
    // Counted after the vectors exist, so that the difference shows only what the refused builds
    // leave behind.
    const AllocationCount before = LiveAllocations();
    CHECK(BuildPkcs7SignedData(1, HASH_ALG_SHA256, nullptr, 0, notACert.data(), nullptr, 0, &block.bytes,
                               &block.length) == RC_INVALID_ARG);
    CHECK(BuildPkcs7SignedData(1, HASH_ALG_SHA256, nullptr, 0, nullptr, nullptr, 0, &block.bytes,
                               &block.length) == RC_INVALID_ARG);
    CHECK(BuildPkcs7SignedData(1, HASH_ALG_SHA256, nullptr, 0, cert.data(), nullptr, 0, nullptr,
                               &block.length) == RC_INVALID_ARG);
    // A hash without a DigestInfo prefix, and a key type without an OID, which
    // the registry answers as it answers a hash without one.
    CHECK(BuildPkcs7SignedData(1, HASH_ALG_MD5_SHA1, nullptr, 0, cert.data(), sig, 4, &block.bytes,
                               &block.length) == RC_NOT_FOUND);
    CHECK(BuildPkcs7SignedData(0x55, HASH_ALG_SHA256, nullptr, 0, cert.data(), sig, 4, &block.bytes,
                               &block.length) == RC_NOT_FOUND);
    CHECK(block.bytes == nullptr);
    CHECK(LiveAllocations().blocks == before.blocks);
    CHECK(ParsePkcs7SignedData(nullptr, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr) == RC_INVALID_ARG);
    // A data ContentInfo is no SignedData.
    const Bytes data = Hex("30 12 06 09 2A 86 48 86 F7 0D 01 07 01 A0 05 04 03 61 62 63");
    CHECK(ParsePkcs7SignedData(data.data(), static_cast<uint32_t>(data.size()), nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("the encryptedData of a PFX decrypts through the DER entry point") {
    const Bytes pfx = ReadPkcsFixture("rsa-legacy.pfx");
    UniqueDerNode root;
    REQUIRE(DerParse(pfx.data(), static_cast<uint32_t>(pfx.size()), root.put()) == RC_SUCCESS);
    // authSafe [0] OCTET STRING holds the AuthenticatedSafe; its first
    // ContentInfo is openssl's encrypted certificates.
    const DerNode* octets = root.get()->firstChild->next->firstChild->next->firstChild;
    UniqueDerNode safe;
    // The octet string's content is DER of its own and takes a second parse. octets belongs to the
    // tree under root, which has to stay alive until then.
    REQUIRE(DerParse(octets->content, octets->contentLength, safe.put()) == RC_SUCCESS);
    uint32_t size = 0;
    // The first call has no buffer and only reports the size; the second writes into a vector of
    // just that size. This turns the one node back into bytes, which the DER entry points take.
    REQUIRE(DerEncode(safe.get()->firstChild, nullptr, &size) == RC_SUCCESS);
    Bytes encrypted(size);
    REQUIRE(DerEncode(safe.get()->firstChild, encrypted.data(), &size) == RC_SUCCESS);
    Pkcs7ContentType type = 0;
    CHECK(Pkcs7ContentTypeOfDer(encrypted.data(), size, &type) == RC_SUCCESS);
    CHECK(type == 6);
    Block plain;
    REQUIRE(Pkcs7DecryptEncryptedDataDer(encrypted.data(), size, kFixturePassword, &plain.bytes,
                                         &plain.length) == RC_SUCCESS);
    // The certificate sits in the decrypted bags as its unchanged DER, so a byte search finds it
    // without parsing them.
    CHECK(Contains(plain.vector(), ReadPkcsFixture("user-rsa.der")));
    Block none;
    CHECK(Pkcs7DecryptEncryptedDataDer(encrypted.data(), size, "", &none.bytes, &none.length) ==
          RC_INVALID_ARG);
    // Asked for plain content, the data reader refuses an encryptedData instead of handing out its
    // ciphertext.
    CHECK(Pkcs7GetDataContentDer(encrypted.data(), size, &none.bytes, &none.length) == RC_BAD_DATA);
}
