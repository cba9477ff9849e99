/*
 * Feeds cut and altered certificates, keys and names to the PKI parsers and checks that they
 * neither read past their input nor leak. Parsers wraps each entry point in a common signature,
 * and Mutate derives a sample from a fixture. GuardedBuffer places the sample so that it ends at
 * an unreadable page, which turns an overread into a fault at once. The block count is compared
 * around each call. Result codes are not checked, since a sample may be valid or not.
 */
#include <doctest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "crypto/key_blob.h"
#include "pki/algorithm_identifier.h"
#include "pki/asn1_text.h"
#include "pki/certificate.h"
#include "pki/der.h"
#include "pki/key_der.h"
#include "pki/oid.h"
#include "pki/signature_value.h"
#include "pki/x509_name.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/cert_data.h"
#include "tests/support/pki/guarded_buffer.h"

namespace {

using Parser = std::function<void(const uint8_t*, uint32_t)>;

// Every parser of the PKI layer that reads bytes from outside.
std::vector<std::pair<const char*, Parser>> Parsers() {
    // The four buffers are static so that the callbacks need no captures, and they are shared by
    // the parsers, which therefore have to run one after another. They are made when the list is
    // built, before any block is counted.
    static auto info = std::make_unique<CertInfo>();
    static auto blob = std::make_unique<KeyBlob>();
    static uint8_t out[4096];
    static char text[4096];
    std::vector<std::pair<const char*, Parser>> parsers = {
        {"DerParse",
         [](const uint8_t* p, uint32_t n) {
             UniqueDerNode node;
             if (DerParse(p, n, node.put()) == RC_SUCCESS) {
                 uint32_t length = sizeof(out);
                 DerEncode(node.get(), out, &length);
                 // Walking the strings of the tree reads every content again.
                 for (DerNode* c = node.get()->firstChild; c; c = c->next) {
                     // Set again for each child, because the call takes the variable by address
                     // and may change it.
                     uint32_t units = sizeof(text);
                     DerStringToText(c, kTextUtf16, text, &units);
                     DerOidToText(c, text, 64);
                 }
             }
         }},
        {"ParseCertificate",
         [](const uint8_t* p, uint32_t n) {
             for (uint32_t level = 0; level < 3; ++level) {
                 // The level is an input in the same structure as the results, so it has to be set
                 // after the clearing; the other way round each pass would run at level 0.
                 std::memset(info.get(), 0, sizeof(CertInfo));
                 info->parseLevel = level;
                 ParseCertificate(p, n, nullptr, 0, info.get());
             }
         }},
        {"GetCertificateItem",
         [](const uint8_t* p, uint32_t n) {
             uint32_t length = sizeof(text);
             GetCertificateItem(p, n, kCertItemNotBefore, text, &length);
         }},
        {"NameDerToDnText",
         [](const uint8_t* p, uint32_t n) {
             uint32_t length = sizeof(text);
             NameDerToDnText(p, n, text, &length);
         }},
        {"SpkiDerToKeyBlob", [](const uint8_t* p, uint32_t n) { SpkiDerToKeyBlob(p, n, blob.get()); }},
        {"PublicKeyBytesToKeyBlob",
         [](const uint8_t* p, uint32_t n) { PublicKeyBytesToKeyBlob(p, n, blob.get()); }},
        {"PrivateKeyDerToKeyBlob",
         [](const uint8_t* p, uint32_t n) { PrivateKeyDerToKeyBlob(p, n, blob.get()); }},
        {"GetKeyAlgorithmCodeDer",
         [](const uint8_t* p, uint32_t n) {
             PkiAlgorithmCode code = 0;
             GetKeyAlgorithmCodeDer(p, n, &code);
         }},
        {"DecodeSignatureDer",
         [](const uint8_t* p, uint32_t n) {
             uint32_t length = sizeof(out);
             DecodeSignatureDer(p, n, out, &length);
             // The first decoder may have changed the length, so the full capacity is restored
             // before the second.
             length = sizeof(out);
             DecodeSm2SignatureDer(p, n, out, &length);
         }},
        {"GetValidityTexts",
         [](const uint8_t* p, uint32_t n) {
             // The two texts share one buffer: the first may use bytes 0 to 63, the second starts
             // at 64.
             uint32_t a = 64, b = 64;
             GetValidityTexts(p, n, text, &a, text + 64, &b);
         }},
        {"GetKeyUsageFromDer",
         [](const uint8_t* p, uint32_t n) {
             uint32_t value = 0;
             GetKeyUsageFromDer(p, n, &value);
         }},
        {"IntegerDerToBytes",
         [](const uint8_t* p, uint32_t n) {
             uint32_t length = sizeof(out);
             IntegerDerToBytes(p, n, out, &length);
         }},
        {"OID and BIT STRING readers",
         [](const uint8_t* p, uint32_t n) {
             OidTlvToText(p, n, text, 64);
             OidBytesToText(p, n, text, 64);
             uint32_t length = sizeof(out);
             DerBitStringTlvBytes(p, n, out, &length);
             DerItem* item = nullptr;
             if (DerReadItem(p, n, &item) == RC_SUCCESS) DerFreeItem(item);
             // The reader gets copies it can advance.
             const uint8_t* cursor = p;
             uint32_t remaining = n;
             length = sizeof(out);
             ReadIntegerMagnitude(&cursor, &remaining, out, &length);
         }},
    };
    return parsers;
}

// One hostile variant of a fixture: cut short, with some bytes changed to
// values that DER headers make much of.
Bytes Mutate(const Bytes& fixture, std::mt19937& random) {
    Bytes bytes = fixture;
    static constexpr uint8_t kSpecial[] = {0x00, 0x01, 0x1F, 0x30, 0x7F, 0x80, 0x81, 0x82, 0x84, 0x85, 0xFF};
    // Zero to five edits, so some samples are only cut and some stay as they were.
    const uint32_t edits = random() % 6;
    for (uint32_t i = 0; i < edits && !bytes.empty(); ++i) {
        const size_t at = random() % bytes.size();
        // Half of the edits take a value from the table, the other half any byte.
        bytes[at] = random() % 2 ? kSpecial[random() % sizeof(kSpecial)] : static_cast<uint8_t>(random());
    }
    // About half of the samples are cut. The new size lies between 0 and size - 1, so a cut
    // removes at least one byte and may leave nothing, which tests empty input as well.
    if (random() % 2 && !bytes.empty()) bytes.resize(random() % bytes.size());
    return bytes;
}

}  // namespace

TEST_CASE("the guard page faults on the first byte past the buffer") {
    const Bytes bytes = Hex("30 03 02 01 05");
    GuardedBuffer buffer(bytes);
    REQUIRE(buffer.valid());
    // The data must end right at the guard page; with a gap in between, a short overread would go
    // unnoticed.
    CHECK(buffer.data() + buffer.size() == buffer.guard());
    // IsBadReadPtr returns nonzero if the range cannot be read. The last check makes sure that the
    // whole sample itself can be.
    CHECK(IsBadReadPtr(buffer.guard(), 1) != 0);
    CHECK(IsBadReadPtr(buffer.data(), buffer.size()) == 0);
}

TEST_CASE(
    "cut and mutated certificates, keys and names give a result code, stay in their buffer and leak "
    "nothing") {
    std::vector<Bytes> fixtures;
    for (const char* source :
         {"rsa2048-sha256.der", "sm2-sm3.der", "ec-p384-sha384.der", "ec-secp224k1-sha256.der"}) {
        const std::vector<CertEntry> entries = ReadCertManifest("pki-fixtures");
        const CertEntry* entry = FindBySource(entries, source);
        // A source missing from the manifest ends the test here, before the entry is used.
        REQUIRE(entry != nullptr);
        fixtures.push_back(ReadFileBytes(entry->file));
    }
    fixtures.push_back(ReadFileBytes("pki-fixtures/rsa2048-private.key"));
    // The pieces of one certificate, each as its own input.
    auto info = std::make_unique<CertInfo>();
    std::memset(info.get(), 0, sizeof(CertInfo));
    info->parseLevel = 1;
    const Bytes& cert = fixtures[1];
    REQUIRE(ParseCertificate(cert.data(), static_cast<uint32_t>(cert.size()), nullptr, 0, info.get()) ==
            RC_SUCCESS);
    fixtures.emplace_back(info->subject, info->subject + info->subjectLength);
    fixtures.emplace_back(info->validity, info->validity + info->validityLength);
    fixtures.emplace_back(info->extensions, info->extensions + info->extensionsLength);
    fixtures.emplace_back(info->validity + info->validityLength,
                          cert.data() + cert.size());  // the key, the extensions and the signature
    for (const Bytes& f : fixtures)
        REQUIRE(!f.empty());

    // Has to come before the loop, so that what the list allocates falls outside the counts.
    const auto parsers = Parsers();
    // The standard fixes the output of mt19937 for a given seed, so each run draws the same
    // numbers.
    std::mt19937 random(20261229);
    int calls = 0;
    for (int round = 0; round < 400; ++round) {
        for (const Bytes& fixture : fixtures) {
            // Round 0 uses the fixtures unchanged, so the parsers also get past their first
            // checks. With 9 fixtures and 13 parsers, 400 rounds make 46,800 calls.
            const Bytes sample = round == 0 ? fixture : Mutate(fixture, random);
            GuardedBuffer buffer(sample);
            REQUIRE(buffer.valid());
            for (const auto& parser : parsers) {
                CAPTURE(parser.first);
                // Counted after the buffer and the captured name exist, so that only the parser's
                // own blocks can make a difference. Checking after each call ties a leak to one
                // parser and one sample.
                const AllocationCount before = LiveAllocations();
                parser.second(buffer.data(), buffer.size());
                const AllocationCount after = LiveAllocations();
                REQUIRE(after.blocks == before.blocks);
                ++calls;
            }
        }
    }
    MESSAGE(calls << " parser calls on hostile input");
}
