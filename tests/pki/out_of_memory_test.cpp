// Every reader of outside bytes, with each of its allocations failing in
// turn: the result is RC_NO_MEMORY, no exception leaves the library, and
// nothing is left allocated.

#include <doctest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pki/certificate.h"
#include "pki/der.h"
#include "pki/key_pair_envelope.h"
#include "pki/pkcs12.h"
#include "pki/pkcs7.h"
#include "pki/private_key_info.h"
#include "pki/x509_name.h"
#include "platform/bytes.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

void Free(uint8_t** block) {
    FreeBytes(reinterpret_cast<void**>(block));
}

// A reader must succeed on its input while memory lasts, and must release whatever the call hands
// out, because the live blocks are compared after each run.
struct Reader {
    const char* name;
    Bytes input;
    std::function<ResultCode(const Bytes&)> read;
};

// The static blobs and the certificate area are shared by several readers and have static storage,
// so the lambdas use them without capturing them. They are set up here, before any failure is
// armed, and the readers must therefore run one after another.
std::vector<Reader> Readers() {
    static auto key = std::make_unique<KeyBlob>();
    static auto info = std::make_unique<CertInfo>();
    static uint8_t area[kPkcs7CertificatesArea];
    std::vector<Reader> readers;
    auto size = [](const Bytes& b) { return static_cast<uint32_t>(b.size()); };
    readers.push_back({"DerParse", ReadPkcsFixture("user-rsa.der"), [size](const Bytes& b) {
                           UniqueDerNode root;
                           return DerParse(b.data(), size(b), root.put());
                       }});
    // The key is copied because the parsed certificate is a temporary that ends with this
    // statement, while the lambda needs the key for as long as the readers exist.
    static const KeyBlob issuer = ParseFixtureCertificate(ReadPkcsFixture("ca-ec.der"))->publicKey;
    readers.push_back({"ParseCertificate", ReadPkcsFixture("ca-ec.der"), [size](const Bytes& b) {
                           // Two readers share info and run many times, so it is cleared first and
                           // nothing from an earlier pass can pass for a result of this one.
                           std::memset(info.get(), 0, sizeof(CertInfo));
                           info->parseLevel = 2;
                           return ParseCertificate(b.data(), size(b), &issuer, 0, info.get());
                       }});
    readers.push_back({"NameDerToDnText", ReadPkcsFixture("user-sm2.der"), [size](const Bytes& b) {
                           std::memset(info.get(), 0, sizeof(CertInfo));
                           // A failure in the parse leaves the lambda here. As the failing
                           // allocation moves on, it goes through the parse first and then through
                           // the conversion of the name.
                           RETURN_IF_FAILED(ParseCertificate(b.data(), size(b), nullptr, 0, info.get()));
                           char text[512];
                           uint32_t length = sizeof text;
                           return NameDerToDnText(info->subject, info->subjectLength, text, &length);
                       }});
    for (const char* file : {"user-rsa-key.p8", "explicit-secp384r1.p8"}) {
        readers.push_back({file, ReadPkcsFixture(file), [size](const Bytes& b) {
                               return ParsePrivateKeyInfoBytes(b.data(), size(b), key.get());
                           }});
    }
    for (const char* file : {"ec-aes.pfx", "rsa-legacy.pfx"}) {
        readers.push_back({file, ReadPkcsFixture(file), [size](const Bytes& b) {
                               uint32_t length = sizeof area;
                               return Pkcs12ImportOwn(b.data(), size(b), kFixturePassword, key.get(), area,
                                                      &length);
                           }});
    }
    readers.push_back({"ParsePkcs7SignedData", Sm2SignedDataFixture(), [size](const Bytes& b) {
                           uint8_t body[16], value[80];
                           uint32_t bodyLength = sizeof body, valueLength = sizeof value, count = 0, hash = 0;
                           PkiAlgorithmCode code = 0;
                           return ParsePkcs7SignedData(b.data(), size(b), body, &bodyLength, area, &count,
                                                       &code, &hash, value, &valueLength);
                       }});
    readers.push_back({"OpenKeyPairEnvelope", SealedEnvelopeFixture("ca-rsa-key.p8"), [size](const Bytes& b) {
                           uint32_t a = 0, c = 0, l1 = 0, l2 = 0;
                           uint8_t *k1 = nullptr, *k2 = nullptr;
                           const ResultCode rc =
                               OpenKeyPairEnvelope(b.data(), size(b), &a, &c, &k1, &l1, &k2, &l2);
                           // Both pointers start as null and are released whatever the result, so
                           // a successful run leaves no key block behind.
                           Free(&k1);
                           Free(&k2);
                           return rc;
                       }});
    return readers;
}

}  // namespace

// For a reader with three allocations the loop fails number 0, 1 and 2 in turn. With 3 the armed
// failure is not reached, the read succeeds, the loop ends, and 3 is reported as the count.
TEST_CASE("each allocation of a reader failing in turn gives RC_NO_MEMORY and leaves nothing allocated") {
    for (const Reader& reader : Readers()) {
        const std::string name = reader.name;
        CAPTURE(name);
        REQUIRE(!reader.input.empty());
        // An unhindered run first proves the input good, so a later error can only stem from the
        // armed failure. Whatever a first call allocates and keeps is then also part of the
        // baseline below.
        REQUIRE(reader.read(reader.input) == RC_SUCCESS);
        const AllocationCount before = LiveAllocations();
        long failing = 0;
        for (;; ++failing) {
            CAPTURE(failing);
            FailAllocationAfter(failing);
            ResultCode rc = RC_SUCCESS;
            // An exception is only noted here, so that the failure is disarmed before anything is
            // reported.
            bool threw = false;
            try {
                rc = reader.read(reader.input);
            } catch (...) {
                threw = true;
            }
            // Whether the failure is still pending has to be asked before it is disarmed.
            // Disarming comes before the checks so that it cannot strike an allocation made by
            // doctest.
            const bool reached = !AllocationFailurePending();
            FailAllocationAfter(-1);
            CHECK_FALSE(threw);
            CHECK(LiveAllocations().blocks == before.blocks);
            if (!reached) {
                CHECK(rc == RC_SUCCESS);
                break;
            }
            // Another error code would mean that a lost allocation was taken for bad input.
            CHECK(rc == RC_NO_MEMORY);
        }
        MESSAGE(name << ": " << failing << " allocations");
    }
}
