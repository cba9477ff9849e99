// Each reader of outside bytes, fed a fixed-seed stream of mutated real files
// (tests/support/fuzz.h). CI runs a few hundred inputs per seed file;
// tools/fuzz/long-fuzz.sh runs the same code much longer.

#include <doctest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pki/certificate.h"
#include "pki/der.h"
#include "pki/key_pair_envelope.h"
#include "pki/password_based_encryption.h"
#include "pki/pkcs12.h"
#include "pki/pkcs7.h"
#include "pki/private_key_info.h"
#include "platform/bytes.h"
#include "tests/support/fuzz.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

// Shared by the fuzz runs and the mutator test. Keeping it fixed makes a failing input come back
// on the next run; a new value changes the whole stream.
constexpr uint64_t kSeed = 20261229;

void Free(uint8_t** block) {
    FreeBytes(reinterpret_cast<void**>(block));
}

// Reduces the allocation count to its byte figure, because the memoryInUse hook below takes a
// function that returns one number.
long long LiveBytes() {
    return LiveAllocations().bytes;
}

// Limits for a single input: 10 seconds and 64 MiB (64 << 20 = 67,108,864 bytes). The two hooks
// let the runner read the memory figures from the allocation counter.
fuzz::Limits Bounds() {
    fuzz::Limits limits;
    limits.millisecondsPerInput = 10000;
    limits.bytesPerInput = 64ll << 20;
    limits.memoryInUse = LiveBytes;
    limits.memoryPeak = TakePeakLiveBytes;
    return limits;
}

std::vector<fuzz::Seed> Seeds(std::initializer_list<const char*> names) {
    std::vector<fuzz::Seed> seeds;
    for (const char* name : names) {
        seeds.push_back({name, ReadPkcsFixture(name)});
        // An empty seed stops the test and names the fixture, so that a missing file cannot pass
        // as a quiet run over nothing.
        REQUIRE_MESSAGE(!seeds.back().bytes.empty(), name);
    }
    return seeds;
}

std::vector<fuzz::Seed> CertificateSeeds() {
    std::vector<fuzz::Seed> seeds = Seeds({"ca-rsa.der", "ca-ec.der", "ca-sm2.der", "user-rsa.der"});
    // The manifest numbers the openssl-made certificates: secp224k1, RSA-PSS, SM2.
    for (const char* name : {"003.der", "004.der", "007.der"}) {
        seeds.push_back({name, ReadFileBytes(std::string("pki-fixtures/") + name)});
        REQUIRE_MESSAGE(!seeds.back().bytes.empty(), name);
    }
    return seeds;
}

// Runs a parser over the seeds and checks that it leaves no block behind.
template <class Parse>
void Fuzz(const char* parser, const std::vector<fuzz::Seed>& seeds, uint32_t perSeed, Parse parse) {
    // Taken after the caller has built its seeds and static buffers, so these do not count as
    // leaks. Anything a parse callback allocates once and keeps would.
    const AllocationCount before = LiveAllocations();
    const fuzz::Figures figures =
        fuzz::Run(parser, seeds, fuzz::InputsPerSeed(perSeed), kSeed, parse, Bounds());
    // The runner is expected to take one input more per seed than InputsPerSeed gives: at 400,
    // four seeds make 4 * 401 = 1,604. This catches a run that ends early.
    CHECK(figures.inputs == seeds.size() * (fuzz::InputsPerSeed(perSeed) + 1ull));
    CHECK(LiveAllocations().blocks == before.blocks);
}

}  // namespace

TEST_CASE("the mutator's tree edits keep every DER length right") {
    const Bytes cert = ReadPkcsFixture("user-rsa.der");
    std::vector<fuzz::DerElement> tree;
    REQUIRE(fuzz::ScanDer(cert, &tree));
    // The unedited tree has to give back the same bytes, otherwise the edits below would be tested
    // on a certificate that was already changed.
    CHECK(fuzz::SerializeDer(tree) == cert);
    fuzz::Mutator mutator(kSeed, {cert});
    int edits = 0, wellFormed = 0;
    for (int i = 0; i < 50; ++i) {
        Bytes edited = cert;
        // An edit may not be possible, and such rounds are left out of both counts.
        if (!mutator.EditDerTree(edited)) continue;
        ++edits;
        // The top-level headers cover the bytes exactly; a retag may leave
        // a constructed tag over content that is no DER, so no deeper.
        size_t at = 0, tag = 0, header = 0, content = 0;
        while (at < edited.size() && fuzz::detail::ReadHeader(edited, at, &tag, &header, &content))
            at += header + content;
        // Adds 1 if the headers end exactly at the last byte. A length too small or too large
        // leaves the position short of or beyond it.
        wellFormed += at == edited.size();
    }
    // Without a minimum, a mutator that never edits would pass the next check with 0 == 0.
    CHECK(edits > 25);
    CHECK(wellFormed == edits);
}

TEST_CASE("fuzzed DER gives a result code within bounds") {
    Fuzz("DerParse", Seeds({"ca-rsa.der", "rsa-legacy.pfx", "user-ec-key.p8", "user-rsa-aes256-sha1.p8e"}),
         400, [](const uint8_t* p, uint32_t n) {
             UniqueDerNode root;
             // The result is ignored, since mutated input may be accepted or refused; what counts
             // is the time, the memory and the blocks left over. The root frees any tree when the
             // callback returns.
             DerParse(p, n, root.put());
             DerItem* item = nullptr;
             if (DerReadItem(p, n, &item) == RC_SUCCESS) DerFreeItem(item);
         });
}

TEST_CASE("fuzzed certificates give a result code within bounds") {
    // Static, so the callbacks can use them without a capture, and created before Fuzz takes its
    // first block count.
    static auto info = std::make_unique<CertInfo>();
    static auto issuer = ReadFixtureKey("ca-rsa-key.p8");
    Fuzz("ParseCertificate", CertificateSeeds(), 250, [](const uint8_t* p, uint32_t n) {
        ParseCertificate(p, n, nullptr, 0, info.get());
        // The same bytes go in again with an issuer key. The info block is passed on uncleared
        // from one call and one input to the next.
        ParseCertificate(p, n, issuer.get(), 0, info.get());
        char before[32], after[32];
        // Capacities go in through these variables, so they are set anew for each input.
        uint32_t beforeLength = sizeof before, afterLength = sizeof after;
        GetValidityTexts(p, n, before, &beforeLength, after, &afterLength);
        uint32_t usage = 0;
        GetKeyUsageFromDer(p, n, &usage);
    });
}

TEST_CASE("fuzzed PKCS#7 messages give a result code within bounds") {
    const uint8_t content[] = {1, 2, 3};
    uint8_t* block = nullptr;
    uint32_t length = 0;
    REQUIRE(Pkcs7WrapData(content, 3, &block, &length) == RC_SUCCESS);
    const std::vector<fuzz::Seed> seeds = {{"signed-data", Sm2SignedDataFixture()},
                                           {"data", TakeBlock(block, length)}};
    REQUIRE(!seeds[0].bytes.empty());
    // The parser receives this array without a capacity, so its size has to come from the
    // constant.
    static uint8_t certificates[kPkcs7CertificatesArea];
    Fuzz("Pkcs7", seeds, 600, [](const uint8_t* p, uint32_t n) {
        Pkcs7ContentType type = 0;
        Pkcs7ContentTypeOfDer(p, n, &type);
        uint8_t* out = nullptr;
        uint32_t outLength = 0;
        // Only a successful call hands over a block to free. One left behind by a failed call
        // shows up in the final block count.
        if (Pkcs7GetDataContentDer(p, n, &out, &outLength) == RC_SUCCESS) Free(&out);
        uint8_t body[64], value[80];
        uint32_t bodyLength = sizeof body, valueLength = sizeof value, count = 0, hash = 0;
        PkiAlgorithmCode code = 0;
        ParsePkcs7SignedData(p, n, body, &bodyLength, certificates, &count, &code, &hash, value,
                             &valueLength);
    });
}

TEST_CASE("fuzzed PKCS#8 keys give a result code within bounds") {
    static auto key = std::make_unique<KeyBlob>();
    Fuzz("Pkcs8",
         Seeds({"user-rsa-key.p8", "user-ec-key.p8", "user-sm2-key.p8", "explicit-secp521r1.p8",
                "explicit-secp224k1.p8"}),
         250, [](const uint8_t* p, uint32_t n) { ParsePrivateKeyInfoBytes(p, n, key.get()); });
    Fuzz("Pkcs8 encrypted", Seeds({"user-rsa-aes256-sha1.p8e", "user-rsa-pkcs12-3des.p8e"}), 80,
         [](const uint8_t* p, uint32_t n) {
             UniqueDerNode root;
             // Many mutations break the outer structure. Only inputs that still parse and have a
             // first child to pass on reach the decryption.
             if (DerParse(p, n, root.put()) != RC_SUCCESS || !root.get()->firstChild) return;
             uint8_t* plain = nullptr;
             uint32_t length = 0;
             if (DecryptPbeContent(root.get()->firstChild, kFixturePassword, &plain, &length) == RC_SUCCESS) {
                 // What comes out of a successful decryption is parsed too, so altered plaintext
                 // also reaches the key parser.
                 ParsePrivateKeyInfoBytes(plain, length, key.get());
                 Free(&plain);
             }
         });
}

TEST_CASE("fuzzed PKCS#12 files give a result code within bounds") {
    static auto key = std::make_unique<KeyBlob>();
    static uint8_t cert[kPkcs7CertificatesArea];
    Fuzz("Pkcs12ImportOwn", Seeds({"rsa-nomac.pfx", "rsa-maciter1.pfx", "ec-legacy.pfx", "sm2-aes.pfx"}), 150,
         [](const uint8_t* p, uint32_t n) {
             // The capacity is restored each time, because the call may have replaced it with the
             // certificate's length.
             uint32_t length = sizeof cert;
             Pkcs12ImportOwn(p, n, kFixturePassword, key.get(), cert, &length);
         });
}

TEST_CASE("fuzzed key-pair envelopes give a result code within bounds") {
    std::vector<fuzz::Seed> seeds;
    // One envelope for an RSA recipient and one for an SM2 recipient; the same callback opens
    // both.
    for (const char* recipient : {"ca-rsa-key.p8", "ca-sm2-key.p8"}) {
        seeds.push_back({recipient, SealedEnvelopeFixture(recipient)});
        REQUIRE(!seeds.back().bytes.empty());
    }
    Fuzz("OpenKeyPairEnvelope", seeds, 600, [](const uint8_t* p, uint32_t n) {
        uint32_t a = 0, b = 0, l1 = 0, l2 = 0;
        uint8_t *k1 = nullptr, *k2 = nullptr;
        // Both key blocks pass to the caller on success and are freed one by one.
        if (OpenKeyPairEnvelope(p, n, &a, &b, &k1, &l1, &k2, &l2) == RC_SUCCESS) {
            Free(&k1);
            Free(&k2);
        }
    });
}
