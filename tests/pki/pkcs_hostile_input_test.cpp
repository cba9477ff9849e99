/*
 * Runs cut and mutated inputs through the PKCS readers and checks that no read passes the end of
 * the input and that no block leaks. Fixtures from files and messages built here go through a list
 * of wrappers with one common signature, so a wrapper also meets shapes that its reader does not
 * take. The live allocation count is compared around each parser. The wrappers ignore the readers'
 * results and free the blocks handed out, so a refusal and a success count alike.
 */
#include <doctest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pki/der.h"
#include "pki/key_pair_envelope.h"
#include "pki/pkcs12.h"
#include "pki/pkcs7.h"
#include "pki/private_key_info.h"
#include "platform/bytes.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/guarded_buffer.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

using Parser = std::function<void(const uint8_t*, uint32_t)>;

void Free(uint8_t** block) {
    FreeBytes(reinterpret_cast<void**>(block));
}

// The SafeContents of each ContentInfo of a PFX, decrypted where needed, so
// that the bag and key readers see mutations that the MAC would otherwise
// stop.
std::vector<Bytes> SafeContentsOf(const Bytes& pfx) {
    std::vector<Bytes> out;
    UniqueDerNode root;
    if (DerParse(pfx.data(), static_cast<uint32_t>(pfx.size()), root.put()) != RC_SUCCESS) return out;
    // count goes in as the capacity of the array and comes back as the number of nodes, which the
    // loop below has to free whether or not their content could be read.
    DerNode* items[8] = {};
    uint32_t count = 8;
    if (Pkcs12ReadAuthenticatedSafe(root.get()->firstChild->next, items, &count) != RC_SUCCESS) return out;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* plain = nullptr;
        uint32_t length = 0;
        // The unencrypted form is tried first; an encryptedData fails there and goes on to the
        // decryption. An item that neither call can read adds nothing, which the check for two
        // contents in Fixtures notices.
        if (Pkcs7GetDataContent(items[i], &plain, &length) == RC_SUCCESS ||
            Pkcs7DecryptEncryptedData(items[i], kFixturePassword, &plain, &length) == RC_SUCCESS) {
            out.emplace_back(plain, plain + length);
            Free(&plain);
        }
        DerFreeNode(items[i]);
    }
    return out;
}

std::vector<std::pair<const char*, Parser>> Parsers() {
    // Both are static so that the lambdas can use them without a capture and still find them after
    // Parsers returns. They exist before the test takes its first count, so they do not show up as
    // a leak. The parsers share them, so a call may find what an earlier one wrote.
    static auto key = std::make_unique<KeyBlob>();
    static uint8_t out[kPkcs7CertificatesArea];
    return {
        {"Pkcs12ImportOwn",
         [](const uint8_t* p, uint32_t n) {
             uint32_t length = sizeof(out);
             Pkcs12ImportOwn(p, n, kFixturePassword, key.get(), out, &length);
         }},
        {"Pkcs12ReadSafeContents",
         [](const uint8_t* p, uint32_t n) {
             UniqueDerNode node;
             // This reader takes a node tree, so input whose DER framing is broken ends here and
             // only what still parses reaches it.
             if (DerParse(p, n, node.put()) != RC_SUCCESS) return;
             uint8_t* cert = nullptr;
             uint32_t length = 0, found = 0;
             Pkcs12ReadSafeContents(node.get(), kFixturePassword, key.get(), &cert, &length, &found);
             Free(&cert);
         }},
        {"ParsePrivateKeyInfoBytes",
         [](const uint8_t* p, uint32_t n) { ParsePrivateKeyInfoBytes(p, n, key.get()); }},
        {"CapiPrivateKeyBlobToKeyBlob",
         [](const uint8_t* p, uint32_t n) { CapiPrivateKeyBlobToKeyBlob(p, n, key.get()); }},
        {"Pkcs7 DER readers",
         [](const uint8_t* p, uint32_t n) {
             Pkcs7ContentType type = 0;
             Pkcs7ContentTypeOfDer(p, n, &type);
             uint8_t* block = nullptr;
             uint32_t length = 0;
             Pkcs7GetDataContentDer(p, n, &block, &length);
             Free(&block);
             Pkcs7DecryptEncryptedDataDer(p, n, kFixturePassword, &block, &length);
             Free(&block);
         }},
        {"ParsePkcs7SignedData",
         [](const uint8_t* p, uint32_t n) {
             // Large enough for the small SignedData in Fixtures, with 3 content bytes and a
             // 64-byte signature. The lengths tell the reader these capacities.
             uint8_t content[64], signature[64];
             uint32_t contentLength = sizeof(content), signatureLength = sizeof(signature), count = 0,
                      hash = 0;
             PkiAlgorithmCode code = 0;
             ParsePkcs7SignedData(p, n, content, &contentLength, out, &count, &code, &hash, signature,
                                  &signatureLength);
         }},
        {"OpenKeyPairEnvelope",
         [](const uint8_t* p, uint32_t n) {
             uint32_t a = 0, b = 0, l1 = 0, l2 = 0;
             uint8_t *k1 = nullptr, *k2 = nullptr;
             OpenKeyPairEnvelope(p, n, &a, &b, &k1, &l1, &k2, &l2);
             Free(&k1);
             Free(&k2);
         }},
        {"ReadSm2EnvelopedKey",
         [](const uint8_t* p, uint32_t n) {
             PkiAlgorithmCode code = 0;
             uint8_t *c = nullptr, *k = nullptr, *v = nullptr;
             uint32_t cl = 0, kl = 0, vl = 0;
             ReadSm2EnvelopedKey(p, n, &code, &c, &cl, &k, &kl, &v, &vl);
             Free(&c);
             Free(&k);
             Free(&v);
         }},
    };
}

std::vector<Bytes> Fixtures() {
    std::vector<Bytes> fixtures;
    for (const char* name : {"rsa-legacy.pfx", "sm2-aes.pfx", "ec-legacy.pfx", "ec-explicit-key.p8",
                             "user-rsa.msblob", "user-rsa-aes256-sha1.p8e"}) {
        fixtures.push_back(ReadPkcsFixture(name));
    }
    for (const char* name : {"rsa-legacy.pfx", "ec-aes.pfx"}) {
        const std::vector<Bytes> contents = SafeContentsOf(ReadPkcsFixture(name));
        REQUIRE(contents.size() == 2);
        fixtures.insert(fixtures.end(), contents.begin(), contents.end());
    }
    // A SignedData and an envelope: small messages of the shapes the readers take.
    fixtures.push_back(Hex("30 12 06 09 2A 86 48 86 F7 0D 01 07 01 A0 05 04 03 61 62 63"));
    const Bytes cert = ReadPkcsFixture("user-sm2.der");
    const auto signer = ReadFixtureKey("user-sm2-key.p8");
    uint8_t signature[64];
    uint32_t signatureLength = sizeof(signature);
    const uint8_t content[] = {1, 2, 3};
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (SoftSignMessage(signer.get(), HASH_ALG_SM3, content, 3, signature, &signatureLength) == RC_SUCCESS &&
        BuildPkcs7SignedData(KEY_TYPE_SM2, HASH_ALG_SM3, content, 3, cert.data(), signature, signatureLength,
                             &block, &length) == RC_SUCCESS) {
        fixtures.emplace_back(block, block + length);
        Free(&block);
    }
    const auto recipient = ReadFixtureKey("ca-rsa-key.p8");
    if (SealKeyPairEnvelope(recipient.get(), 4, signer.get(), &block, &length) == RC_SUCCESS) {
        fixtures.emplace_back(block, block + length);
        Free(&block);
    }
    // The SM2 curve OID 1.2.156.10197.1.301 and six fields follow one another without an outer
    // SEQUENCE. The filler bytes differ by field and stay below 80 hex, so the INTEGERs are
    // positive without a leading zero. In the BIT STRING, 00 means no unused bits and 04 an
    // uncompressed point.
    Bytes sm2Key = Hex("06 08 2A811CCF5501822D");
    for (const Bytes& part :
         {Tlv(2, Bytes(32, 1)), Tlv(2, Bytes(32, 2)), Tlv(4, Bytes(32, 3)), Tlv(4, Bytes(20, 4)),
          Tlv(3, Concat(Hex("0004"), Bytes(64, 5))), Tlv(2, Bytes(32, 6))}) {
        sm2Key = Concat(sm2Key, part);
    }
    fixtures.push_back(sm2Key);
    return fixtures;
}

}  // namespace

TEST_CASE("cut and mutated PKCS inputs against a no-access page give result codes and leak nothing") {
    const std::vector<Bytes> fixtures = Fixtures();
    // An empty fixture would make the modulo by mutated.size() below divide by zero.
    for (const Bytes& fixture : fixtures)
        REQUIRE(!fixture.empty());
    const auto parsers = Parsers();
    // The fixed seed repeats the same mutations on each run, so a failure can be reproduced. One
    // generator serves the whole loop, so a parser or fixture added in the middle changes the
    // mutations of those after it.
    std::mt19937 random(20261229);
    for (const auto& [name, parse] : parsers) {
        const auto& parser = name;  // a plain reference, which the capture macro can take
        CAPTURE(parser);
        const AllocationCount before = LiveAllocations();
        for (const Bytes& fixture : fixtures) {
            // Every cut of a short input, a spread of cuts of a long one.
            const size_t step = fixture.size() > 512 ? fixture.size() / 97 : 1;
            // Cut 0 is the empty input. The 20-byte data ContentInfo has step 1 and gives 21
            // inputs, the last one whole; 2000 bytes would give step 20 and 101 cuts.
            for (size_t cut = 0; cut <= fixture.size(); cut += step) {
                GuardedBuffer buffer(std::span<const uint8_t>(fixture.data(), cut));
                REQUIRE(buffer.valid());
                parse(buffer.data(), buffer.size());
            }
            for (int round = 0; round < 60; ++round) {
                Bytes mutated = fixture;
                const int flips = 1 + static_cast<int>(random() % 4);
                for (int i = 0; i < flips; ++i) {
                    // Positions may repeat and a drawn byte may equal the old one, so a round
                    // changes at most four bytes and sometimes none.
                    mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
                }
                GuardedBuffer buffer(mutated);
                REQUIRE(buffer.valid());
                parse(buffer.data(), buffer.size());
            }
        }
        CHECK(LiveAllocations().blocks == before.blocks);
    }
}
