/*
 * Imports PFX files made by openssl through the library's own reader, through CryptoAPI and
 * through the import that combines them, and compares key and certificate with separately stored
 * fixtures. Import gives each byte-level importer a zeroed key blob, so a failed call can be
 * examined for key material left behind. Two cases that use the system route compare the user's
 * key containers before and after. The later cases work below the import, on bags, ContentInfos,
 * bag OIDs, the system's key blob and the MAC's iteration count. Nodes and blocks handed out as
 * raw pointers belong to the test, which releases them.
 */
#include <doctest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "crypto/key_blob.h"
#include "pki/der.h"
#include "pki/pkcs12.h"
#include "pki/pkcs7.h"
#include "platform/bytes.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

// key is kept whatever the result, because the failure cases inspect it. cert is empty unless rc
// is RC_SUCCESS.
struct ImportResult {
    ResultCode rc;
    std::unique_ptr<KeyBlob> key;
    Bytes cert;
};

using Importer = ResultCode (*)(const uint8_t*, uint32_t, const char*, KeyBlob*, uint8_t*, uint32_t*);

ImportResult Import(Importer importer, const Bytes& pfx, const char* password) {
    ImportResult result{0, std::make_unique<KeyBlob>(), Bytes(8192)};
    // Starting from zeros means that any other byte found after a failure was written by the
    // importer.
    std::memset(result.key.get(), 0, sizeof(KeyBlob));
    uint32_t length = static_cast<uint32_t>(result.cert.size());
    result.rc = importer(pfx.data(), static_cast<uint32_t>(pfx.size()), password, result.key.get(),
                         result.cert.data(), &length);
    // length is trusted as a size only after success. After a short buffer it may hold the size
    // needed, which says nothing about bytes written.
    result.cert.resize(result.rc == RC_SUCCESS ? length : 0);
    return result;
}

// The names of the key containers of the user's default RSA provider.
std::set<std::string> UserKeyContainers() {
    std::set<std::string> names;
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT opens the provider without a key container, so taking the snapshot does
    // not itself add a name to the set.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return names;
    char name[1024];
    // CRYPT_FIRST restarts the enumeration and 0 continues it. Leaving the flag set would return
    // the first container again and again, and the loop would not end.
    for (DWORD flags = CRYPT_FIRST;; flags = 0) {
        // The call overwrites size with the length of the name, so the full capacity has to be
        // restored for each round.
        DWORD size = sizeof(name);
        if (!CryptGetProvParam(provider, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name), &size, flags))
            break;
        names.insert(name);
    }
    CryptReleaseContext(provider, 0);
    return names;
}

// user is also the stem of the fixture with the expected certificate: "user-rsa" stands for
// user-rsa.der.
struct PfxCase {
    const char* file;
    const char* user;  // the end-entity certificate and key it holds
};

constexpr PfxCase kOpensslFiles[] = {
    {"rsa-legacy.pfx", "user-rsa"},                               // 3DES keys, 40-bit RC2 certificates
    {"rsa-3des.pfx", "user-rsa"},   {"rsa-aes.pfx", "user-rsa"},  // PBES2, AES-256, SHA-256
    {"sm2-aes.pfx", "user-sm2"},    {"sm2-legacy.pfx", "user-sm2"},
    {"ec-aes.pfx", "user-ec"},      {"ec-legacy.pfx", "user-ec"},
};

}  // namespace

TEST_CASE("PFX files made by openssl give back the end-entity key and certificate through our own reader") {
    for (const PfxCase& c : kOpensslFiles) {
        const std::string name = c.file;
        CAPTURE(name);
        const Bytes pfx = ReadPkcsFixture(c.file);
        const Bytes expected = ReadPkcsFixture(std::string(c.user) + ".der");
        REQUIRE(!pfx.empty());
        REQUIRE(!expected.empty());
        const ImportResult result = Import(Pkcs12ImportOwn, pfx, kFixturePassword);
        REQUIRE(result.rc == RC_SUCCESS);
        CHECK(result.cert == expected);
        const auto info = ParseFixtureCertificate(expected);
        // The certificate and the key come from different bags, so equal certificate bytes alone
        // would not show that the right key was picked.
        CHECK(KeyMatchesPublic(*result.key, info->publicKey));
        // The private half works: a signature verifies under the certificate.
        const uint8_t message[] = "signed with the imported key";
        uint8_t signature[512];
        uint32_t signatureLength = sizeof(signature);
        // SM2 signatures are made over SM3, while the RSA and EC keys here sign with SHA-256.
        // Signing and verifying must use the same choice.
        const uint32_t hash = result.key->keyType == KEY_TYPE_SM2 ? HASH_ALG_SM3 : HASH_ALG_SHA256;
        REQUIRE(SoftSignMessage(result.key.get(), hash, message, sizeof(message), signature,
                                &signatureLength) == RC_SUCCESS);
        CHECK(SoftVerifyMessage(&info->publicKey, 1, hash, message, sizeof(message), signature,
                                signatureLength) == RC_SUCCESS);
    }
}

TEST_CASE("the whole import reads a file, by the system route where it can and by our reader otherwise") {
    const std::set<std::string> containersBefore = UserKeyContainers();
    for (const PfxCase& c : kOpensslFiles) {
        const std::string name = c.file;
        CAPTURE(name);
        auto key = std::make_unique<KeyBlob>();
        std::memset(key.get(), 0, sizeof(KeyBlob));
        uint32_t length = 0;
        const std::string path = PkcsFixture(c.file);
        // Without a certificate buffer the call still succeeds and reports the size. The second
        // call gets a buffer of exactly that size, with length now serving as its capacity.
        REQUIRE(Pkcs12ImportFile(path.c_str(), kFixturePassword, key.get(), nullptr, &length) == RC_SUCCESS);
        const Bytes expected = ReadPkcsFixture(std::string(c.user) + ".der");
        CHECK(length == expected.size());
        Bytes cert(length);
        REQUIRE(Pkcs12ImportFile(path.c_str(), kFixturePassword, key.get(), cert.data(), &length) ==
                RC_SUCCESS);
        CHECK(cert == expected);
        CHECK(KeyMatchesPublic(*key, ParseFixtureCertificate(expected)->publicKey));
    }
    // Whatever the system route imported, it took out of the user's key store again.
    CHECK(UserKeyContainers() == containersBefore);
}

TEST_CASE("the system route gives an RSA key with its certificate and fails for keys it cannot export") {
    const std::set<std::string> containersBefore = UserKeyContainers();
    const Bytes expected = ReadPkcsFixture("user-rsa.der");
    // The system route is called directly here. Through Pkcs12ImportBytes the fallback to our
    // reader would hide the failures expected below.
    const ImportResult rsa =
        Import(Pkcs12ImportWithCryptoApi, ReadPkcsFixture("rsa-3des.pfx"), kFixturePassword);
    REQUIRE(rsa.rc == RC_SUCCESS);
    CHECK(rsa.cert == expected);
    // This key went through the system's export and the fixture through the PKCS#8 reader.
    // Comparing whole blobs requires both paths to fill them identically, unused bytes included.
    CHECK(std::memcmp(rsa.key.get(), ReadFixtureKey("user-rsa-key.p8").get(), sizeof(KeyBlob)) == 0);
    // An SM2 key has no system form: never a success without key material.
    const ImportResult sm2 =
        Import(Pkcs12ImportWithCryptoApi, ReadPkcsFixture("sm2-aes.pfx"), kFixturePassword);
    // Only the failure itself is fixed, not its code, and the blob must still be all zeros
    // afterwards.
    CHECK(sm2.rc != RC_SUCCESS);
    CHECK(IsFilledWith(sm2.key.get(), 0, sizeof(KeyBlob)) == 0);
    // The self-issued authority is passed over even though it holds the key.
    const ImportResult self =
        Import(Pkcs12ImportWithCryptoApi, ReadPkcsFixture("ca-rsa-self.pfx"), kFixturePassword);
    CHECK(self.rc != RC_SUCCESS);
    CHECK(UserKeyContainers() == containersBefore);
}

TEST_CASE("a self-issued certificate with its key is read by our reader after the system route passes it") {
    const Bytes expected = ReadPkcsFixture("ca-rsa.der");
    // This is the file that the system route alone fails on in the case above, so success here
    // shows that the combined import went on to our reader.
    const ImportResult result =
        Import(Pkcs12ImportBytes, ReadPkcsFixture("ca-rsa-self.pfx"), kFixturePassword);
    REQUIRE(result.rc == RC_SUCCESS);
    CHECK(result.cert == expected);
    CHECK(KeyMatchesPublic(*result.key, ParseFixtureCertificate(expected)->publicKey));
}

TEST_CASE("a wrong password and a file without MAC are bad data, and no key is left in the blob") {
    struct Case {
        const char* file;
        const char* password;
    } cases[] = {{"rsa-aes.pfx", "fixture-pass1"}, {"rsa-legacy.pfx", ""}, {"sm2-aes.pfx", "x"}};
    for (const Case& c : cases) {
        const std::string name = c.file;
        CAPTURE(name);
        const Bytes pfx = ReadPkcsFixture(c.file);
        // Both importers must give the same code. The combined one may try the system first, but
        // the caller still has to see RC_BAD_DATA for these files.
        for (Importer importer : {Pkcs12ImportOwn, Pkcs12ImportBytes}) {
            CAPTURE(importer == Pkcs12ImportOwn);
            const ImportResult result = Import(importer, pfx, c.password);
            CHECK(result.rc == RC_BAD_DATA);
            // IsFilledWith answers 0 when each byte has the given value, in the manner of memcmp,
            // so this line demands a blob of zeros.
            CHECK(IsFilledWith(result.key.get(), 0, sizeof(KeyBlob)) == 0);
        }
    }
    // Our reader wants the MAC (the system's import may take such a file).
    const ImportResult noMac = Import(Pkcs12ImportOwn, ReadPkcsFixture("rsa-nomac.pfx"), kFixturePassword);
    CHECK(noMac.rc == RC_BAD_DATA);
    CHECK(IsFilledWith(noMac.key.get(), 0, sizeof(KeyBlob)) == 0);
}

TEST_CASE("the import checks its arguments and reports a short certificate buffer with the size") {
    auto key = std::make_unique<KeyBlob>();
    uint32_t length = 0;
    const std::string path = PkcsFixture("rsa-aes.pfx");
    // Each of these four calls makes a single argument null and keeps the others valid, so each
    // refusal can be put down to that one argument.
    CHECK(Pkcs12ImportFile(nullptr, kFixturePassword, key.get(), nullptr, &length) == RC_INVALID_ARG);
    CHECK(Pkcs12ImportFile(path.c_str(), nullptr, key.get(), nullptr, &length) == RC_INVALID_ARG);
    CHECK(Pkcs12ImportFile(path.c_str(), kFixturePassword, nullptr, nullptr, &length) == RC_INVALID_ARG);
    CHECK(Pkcs12ImportFile(path.c_str(), kFixturePassword, key.get(), nullptr, nullptr) == RC_INVALID_ARG);
    CHECK(Pkcs12ImportFile("pki-pkcs/no-such.pfx", kFixturePassword, key.get(), nullptr, &length) ==
          RC_OPEN_FAILED);
    uint8_t small[16];
    length = sizeof(small);
    const Bytes pfx = ReadPkcsFixture("rsa-aes.pfx");
    // The 16 bytes offered cannot hold the certificate. length goes in as that capacity and comes
    // back as the size a second attempt needs.
    CHECK(Pkcs12ImportOwn(pfx.data(), static_cast<uint32_t>(pfx.size()), kFixturePassword, key.get(), small,
                          &length) == RC_BUFFER_TOO_SMALL);
    CHECK(length == ReadPkcsFixture("user-rsa.der").size());
}

TEST_CASE("every bag of a SafeContents is examined and only bags with a localKeyId are wanted") {
    // openssl puts the authority's certificate (no localKeyId) before the
    // user's (with one) in the same SafeContents: the user's must win.
    const Bytes pfx = ReadPkcsFixture("rsa-aes.pfx");
    UniqueDerNode root;
    REQUIRE(DerParse(pfx.data(), static_cast<uint32_t>(pfx.size()), root.put()) == RC_SUCCESS);
    DerNode* items[8] = {};
    // count is the capacity of items on the way in and the number of entries filled on the way
    // out.
    uint32_t count = 8;
    // A PFX holds version, authSafe and, optionally, macData in that order, so the node after the
    // first child is the authSafe.
    REQUIRE(Pkcs12ReadAuthenticatedSafe(root.get()->firstChild->next, items, &count) == RC_SUCCESS);
    REQUIRE(count == 2);
    // Both nodes get owners before anything else can fail, since a failing REQUIRE leaves the test
    // by an exception. second is not read and is held only to be released.
    UniqueDerNode first(items[0]), second(items[1]);
    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    REQUIRE(Pkcs7DecryptEncryptedData(first.get(), kFixturePassword, &plain, &plainLength) == RC_SUCCESS);
    UniqueDerNode safeContents;
    REQUIRE(DerParse(plain, plainLength, safeContents.put()) == RC_SUCCESS);
    // The decrypted block can go as soon as the tree is built, because everything below reads the
    // tree. This depends on the nodes not pointing into the block they were parsed from.
    FreeBytes(reinterpret_cast<void**>(&plain));
    uint32_t bags = 0;
    // Without an array the call only counts the children.
    REQUIRE(DerGetChildren(safeContents.get(), nullptr, &bags) == RC_SUCCESS);
    CHECK(bags == 2);

    auto key = std::make_unique<KeyBlob>();
    uint8_t* cert = nullptr;
    uint32_t certLength = 0, found = 0;
    REQUIRE(Pkcs12ReadSafeContents(safeContents.get(), kFixturePassword, key.get(), &cert, &certLength,
                                   &found) == RC_SUCCESS);
    // found is compared as a whole, so a key reported along with the certificate would fail the
    // check too.
    CHECK(found == kPkcs12FoundCertificate);
    CHECK(Bytes(cert, cert + certLength) == ReadPkcsFixture("user-rsa.der"));
    FreeBytes(reinterpret_cast<void**>(&cert));

    // The authority's bag alone, without attributes, is simply not wanted.
    found = 0;
    REQUIRE(Pkcs12ReadSafeBag(safeContents.get()->firstChild->next, kFixturePassword, key.get(), &cert,
                              &certLength, &found) == RC_SUCCESS);
    // Passing over a bag is a success and not an error. An unchanged found lets a caller tell
    // "nothing wanted here" from a broken bag and go on to the next one.
    CHECK(found == 0);
    CHECK(cert == nullptr);
}

TEST_CASE("an AuthenticatedSafe gives at most its capacity of ContentInfos, each a tree of its own") {
    const Bytes pfx = ReadPkcsFixture("rsa-legacy.pfx");
    const AllocationCount before = LiveAllocations();
    {
        UniqueDerNode root;
        REQUIRE(DerParse(pfx.data(), static_cast<uint32_t>(pfx.size()), root.put()) == RC_SUCCESS);
        DerNode* items[1] = {};
        uint32_t count = 1;
        REQUIRE(Pkcs12ReadAuthenticatedSafe(root.get()->firstChild->next, items, &count) == RC_SUCCESS);
        CHECK(count == 1);
        // With no parent and no sibling the item is detached from the parsed file, so it can be
        // freed separately while root still exists.
        CHECK(items[0]->parent == nullptr);
        CHECK(items[0]->next == nullptr);
        DerFreeNode(items[0]);
    }
    CHECK(LiveAllocations().blocks == before.blocks);
}

TEST_CASE("bag types come from their OIDs and other OIDs are unsupported") {
    // The refused OIDs are near misses: 10.1.16 starts with the text of 10.1.1 and ends in the
    // digit of 10.1.6, and 10.1 is the parent arc. A match on a prefix or on the last digit would
    // accept one of them.
    struct Case {
        const char* oid;
        ResultCode rc;
        uint32_t type;
    } cases[] = {{"1.2.840.113549.1.12.10.1.1", RC_SUCCESS, kPkcs12KeyBag},
                 {"1.2.840.113549.1.12.10.1.2", RC_SUCCESS, kPkcs12ShroudedKeyBag},
                 {"1.2.840.113549.1.12.10.1.3", RC_SUCCESS, kPkcs12CertBag},
                 {"1.2.840.113549.1.12.10.1.6", RC_SUCCESS, kPkcs12SafeContentsBag},
                 {"1.2.840.113549.1.12.10.1.7", RC_UNSUPPORTED, 0},
                 {"1.2.840.113549.1.12.10.1.16", RC_UNSUPPORTED, 0},
                 {"1.2.840.113549.1.12.10.1", RC_UNSUPPORTED, 0}};
    for (const Case& c : cases) {
        CAPTURE(c.oid);
        UniqueDerNode oid;
        REQUIRE(DerNewOid(c.oid, oid.put()) == RC_SUCCESS);
        // type starts at 0 and the refused cases expect 0, so a refusal must not leave a bag type
        // behind.
        uint32_t type = 0;
        CHECK(Pkcs12BagTypeOfOid(oid.get(), &type) == c.rc);
        CHECK(type == c.type);
    }
}

TEST_CASE("the system's RSA key blob becomes the KeyBlob of the same key") {
    // openssl wrote the key in the system's PRIVATEKEYBLOB form.
    const Bytes blob = ReadPkcsFixture("user-rsa.msblob");
    const auto expected = ReadFixtureKey("user-rsa-key.p8");
    REQUIRE(expected->keyType == KEY_TYPE_RSA);
    auto key = std::make_unique<KeyBlob>();
    REQUIRE(CapiPrivateKeyBlobToKeyBlob(blob.data(), static_cast<uint32_t>(blob.size()), key.get()) ==
            RC_SUCCESS);
    CHECK(std::memcmp(key.get(), expected.get(), sizeof(KeyBlob)) == 0);

    // The offsets follow the blob's header: type at 0, version at 1, the algorithm id
    // little-endian from 4, and the magic at 8 to 11, where "RSA2" marks a private key and "RSA1"
    // a public one. The last two cases write the 7 that a PRIVATEKEYBLOB already has there, so
    // only the length differs, and 6 bytes are fewer than the 8-byte header.
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        uint32_t length;  // 0: the whole blob
        ResultCode rc;
    } cases[] = {
        {"version 3", 1, 3, 0, static_cast<ResultCode>(NTE_BAD_VER)},
        {"a simple blob", 0, 1, 0, static_cast<ResultCode>(NTE_BAD_TYPE)},
        {"a key that is not RSA", 5, 0x22, 0, static_cast<ResultCode>(NTE_BAD_ALGID)},
        {"public magic on a private blob", 11, '1', 0, static_cast<ResultCode>(NTE_BAD_DATA)},
        {"a blob shorter than its key", 0, 7, 600, static_cast<ResultCode>(NTE_BAD_DATA)},
        {"a header alone", 0, 7, 6, static_cast<ResultCode>(NTE_BAD_DATA)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        // Each case changes a fresh copy, so its one altered byte is the only difference from the
        // good blob.
        Bytes changed = blob;
        changed[c.offset] = c.value;
        const uint32_t length = c.length ? c.length : static_cast<uint32_t>(changed.size());
        CHECK(CapiPrivateKeyBlobToKeyBlob(changed.data(), length, key.get()) == c.rc);
    }
}

TEST_CASE("a MAC without iterations counts one, so does a negative count, and a huge count is refused") {
    // openssl made the MAC with one iteration and left the count out; the
    // cases append a count to macData, the file's last element.
    const Bytes pfx = ReadPkcsFixture("rsa-maciter1.pfx");
    REQUIRE(pfx.size() > 300);
    // 82 says that the outer length takes the next two bytes. withCount relies on this when it
    // rewrites bytes 2 and 3.
    REQUIRE(pfx[1] == 0x82);
    UniqueDerNode root;
    REQUIRE(DerParse(pfx.data(), static_cast<uint32_t>(pfx.size()), root.put()) == RC_SUCCESS);
    const DerNode* macData = root.get()->firstChild->next->next;
    REQUIRE(macData);
    // A two-byte header means a single length byte, which can be raised in place without moving
    // anything.
    REQUIRE(macData->headerLength == 2);
    // macData ends the file, so its position is counted from the end. With 1000 bytes and 50 of
    // content it starts at 948, and its length byte is at 949.
    const size_t macLengthAt = pfx.size() - 2 - macData->contentLength + 1;
    // The appended bytes lie inside macData and the outer SEQUENCE, so these two lengths must grow
    // with them. The MAC is computed over the authSafe content and stays valid, which leaves the
    // count as the only thing tested.
    auto withCount = [&](const char* count) {
        const Bytes tail = Hex(count);
        Bytes changed = Concat(pfx, tail);
        // The new length has to stay below 128, or the byte would be read as the start of a long
        // form.
        changed[macLengthAt] = static_cast<uint8_t>(changed[macLengthAt] + tail.size());
        // The sum is formed over both bytes because it can carry: 09FE plus 3 gives 0A01.
        const uint32_t rootLength = (pfx[2] << 8 | pfx[3]) + static_cast<uint32_t>(tail.size());
        changed[2] = static_cast<uint8_t>(rootLength >> 8);
        changed[3] = static_cast<uint8_t>(rootLength);
        return changed;
    };
    // 02 01 FF is the INTEGER -1. 02 01 02 is well formed, but the MAC was made with one iteration
    // and no longer verifies. 04 01 01 has the tag of an OCTET STRING. 00 98 96 81 is 10,000,001,
    // one above the cap, with a leading zero that keeps it positive.
    struct Case {
        const char* count;
        ResultCode rc;
    } cases[] = {{"", RC_SUCCESS},
                 {"02 01 FF", RC_SUCCESS},
                 {"02 01 01", RC_SUCCESS},
                 {"02 01 02", RC_BAD_DATA},
                 {"04 01 01", RC_BAD_DATA},
                 // Beyond the ten-million cap of the encryption parameters:
                 // refused before the derivation runs for hours.
                 {"02 04 00 98 96 81", RC_UNSUPPORTED},
                 {"02 04 7F FF FF FF", RC_UNSUPPORTED}};
    for (const Case& c : cases) {
        CAPTURE(c.count);
        // Our own reader is called directly, so each code is its own verdict on the count and the
        // system's import has no say in it.
        const ImportResult result = Import(Pkcs12ImportOwn, withCount(c.count), kFixturePassword);
        CHECK(result.rc == c.rc);
    }
}
