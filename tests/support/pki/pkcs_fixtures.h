#pragma once
// The PKCS#12, PKCS#8 and certificate-authority fixtures made by the host's
// openssl command (tools/pki/make-pkcs-fixtures.sh), copied beside the suite,
// and the folder where the tests leave what they build for the host's openssl
// to check (tools/pki/check-pkcs-with-openssl.sh).

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypto/hash_service.h"
#include "crypto/key_blob.h"
#include "pki/certificate.h"
#include "pki/key_pair_envelope.h"
#include "pki/pkcs7.h"
#include "pki/private_key_info.h"
#include "platform/bytes.h"
#include "tests/support/pki/bytes_util.h"
#include "tests/support/pki/cert_data.h"

// The password of every fixture file.
constexpr char kFixturePassword[] = "Fixture-Pass1";

inline std::string PkcsFixture(const std::string& name) {
    return "pki-pkcs/" + name;
}

inline Bytes ReadPkcsFixture(const std::string& name) {
    return ReadFileBytes(PkcsFixture(name));
}

// Where the tests write certificates and messages for the host's check.
inline std::string PkcsOutput(const std::string& name) {
    CreateDirectoryA("pki-pkcs-out", nullptr);
    return "pki-pkcs-out/" + name;
}

inline bool WritePkcsOutput(const std::string& name, const Bytes& bytes) {
    FILE* file = std::fopen(PkcsOutput(name).c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A fixture key read by the PKCS#8 reader; keyType 0 when it failed.
inline std::unique_ptr<KeyBlob> ReadFixtureKey(const std::string& name) {
    auto key = std::make_unique<KeyBlob>();
    std::memset(key.get(), 0, sizeof(KeyBlob));
    const Bytes der = ReadPkcsFixture(name);
    if (der.empty() ||
        ParsePrivateKeyInfoBytes(der.data(), static_cast<uint32_t>(der.size()), key.get()) != 0) {
        key->keyType = 0;
    }
    return key;
}

// The certificate's public key as openssl wrote it, read by the certificate
// parser.
inline std::unique_ptr<CertInfo> ParseFixtureCertificate(const Bytes& der) {
    auto info = std::make_unique<CertInfo>();
    std::memset(info.get(), 0, sizeof(CertInfo));
    info->parseLevel = 2;
    if (der.empty() ||
        ParseCertificate(der.data(), static_cast<uint32_t>(der.size()), nullptr, 0, info.get()) != 0) {
        info->publicKey.keyType = 0;
    }
    return info;
}

// Whether the private key in key belongs to the public key in publicKey: the
// same modulus, or the same point.
inline bool KeyMatchesPublic(const KeyBlob& key, const KeyBlob& publicKey) {
    if (key.keyType != publicKey.keyType || key.keySize != publicKey.keySize || key.keySize == 0)
        return false;
    if (key.keyType == KEY_TYPE_RSA) return std::memcmp(key.rsa.n, publicKey.rsa.n, key.keySize) == 0;
    if (key.keyType == KEY_TYPE_SM2) {
        return std::memcmp(key.sm2.x, publicKey.sm2.x, 32) == 0 &&
               std::memcmp(key.sm2.y, publicKey.sm2.y, 32) == 0;
    }
    return std::memcmp(key.ec.x, publicKey.ec.x, key.keySize) == 0 &&
           std::memcmp(key.ec.y, publicKey.ec.y, key.keySize) == 0;
}

// A block the library handed out, taken into a vector and freed.
inline Bytes TakeBlock(uint8_t* block, uint32_t length) {
    Bytes bytes(block, block + length);
    FreeBytes(reinterpret_cast<void**>(&block));
    return bytes;
}

// A SignedData over 01 02 03 signed with the SM2 fixture key and carrying its
// certificate; empty when building it failed.
inline Bytes Sm2SignedDataFixture() {
    const Bytes cert = ReadPkcsFixture("user-sm2.der");
    const auto signer = ReadFixtureKey("user-sm2-key.p8");
    const uint8_t content[] = {1, 2, 3};
    uint8_t signature[80];
    uint32_t signatureLength = sizeof signature;
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (cert.empty() ||
        SoftSignMessage(signer.get(), HASH_ALG_SM3, content, 3, signature, &signatureLength) != RC_SUCCESS ||
        BuildPkcs7SignedData(KEY_TYPE_SM2, HASH_ALG_SM3, content, 3, cert.data(), signature, signatureLength,
                             &block, &length) != RC_SUCCESS) {
        return {};
    }
    return TakeBlock(block, length);
}

// The SM2 fixture key pair sealed for a fixture recipient key (three-key
// 3DES for an RSA one); empty when sealing failed.
inline Bytes SealedEnvelopeFixture(const std::string& recipientKey) {
    const auto recipient = ReadFixtureKey(recipientKey);
    const auto pair = ReadFixtureKey("user-sm2-key.p8");
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (SealKeyPairEnvelope(recipient.get(), 4, pair.get(), &block, &length) != RC_SUCCESS) return {};
    return TakeBlock(block, length);
}
