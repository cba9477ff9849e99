/*
 * Takes each certificate of a root manifest through DER parsing and encoding, then through the
 * certificate parser, and compares the key found with the manifest's. A root whose key type or
 * signature algorithm isn't supported must be refused as bad data. The others are parsed a second
 * time with their own key passed in, which has to succeed as the roots are self-signed.
 */
#include <doctest.h>

#include <cstring>
#include <memory>

#include "crypto/key_blob.h"
#include "pki/certificate.h"
#include "pki/der.h"
#include "tests/support/pki/cert_data.h"

bool CurveGroupsStarted();

// The system's trusted roots, as the host's openssl command reads them.
TEST_CASE("every trusted root re-encodes byte for byte, parses with its key and verifies under it") {
    REQUIRE(CurveGroupsStarted());
    const std::vector<CertEntry> roots = ReadCertManifest("pki-roots");
    // A missing or cut manifest would otherwise let the loop pass with little or nothing checked.
    REQUIRE(roots.size() >= 100);
    auto info = std::make_unique<CertInfo>();
    int verified = 0;
    for (const CertEntry& root : roots) {
        CAPTURE(root.source);
        const Bytes der = ReadFileBytes(root.file);
        REQUIRE(!der.empty());
        const auto length = static_cast<uint32_t>(der.size());

        UniqueDerNode tree;
        REQUIRE(DerParse(der.data(), length, tree.put()) == RC_SUCCESS);
        Bytes again(der.size());
        uint32_t againLength = length;
        REQUIRE(DerEncode(tree.get(), again.data(), &againLength) == RC_SUCCESS);
        CHECK(again == der);

        const uint32_t keyType = ExpectedKeyType(root);
        std::memset(info.get(), 0, sizeof(CertInfo));
        info->parseLevel = 2;
        const ResultCode rc = ParseCertificate(der.data(), length, nullptr, 0, info.get());
        if (keyType == 0 || !SignatureInTables(root.signature)) {
            CHECK(rc == RC_BAD_DATA);
            continue;
        }
        REQUIRE(rc == RC_SUCCESS);
        CHECK(info->publicKey.keyType == keyType);
        const KeyBlob& key = info->publicKey;
        if (keyType == KEY_TYPE_RSA) {
            CHECK(key.keySize * 8 == root.keyBits);
            CHECK(Bytes(key.rsa.n, key.rsa.n + key.keySize) == root.publicKey);
        } else {
            // The manifest holds an uncompressed point: 0x04, then X and Y of keySize bytes each,
            // so 65 bytes for a 32-byte curve.
            Bytes point = {0x04};
            point.insert(point.end(), key.ec.x, key.ec.x + key.keySize);
            point.insert(point.end(), key.ec.y, key.ec.y + key.keySize);
            CHECK(point == root.publicKey);
        }

        // This must be a copy: the memset below wipes info, and with it the key that the second
        // parse needs.
        const KeyBlob own = info->publicKey;
        std::memset(info.get(), 0, sizeof(CertInfo));
        CHECK(ParseCertificate(der.data(), length, &own, 0, info.get()) == RC_SUCCESS);
        ++verified;
    }
    MESSAGE(verified << " of " << roots.size() << " roots verified under their own keys");
}
