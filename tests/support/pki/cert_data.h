#pragma once
// The certificates of the PKI tests and what the host's openssl command read in
// them (tools/pki/cert-manifest.py writes the manifest beside the suite at
// build time).

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pki/bytes_util.h"

struct CertEntry {
    std::string file;          // beside the manifest
    std::string signature;     // openssl's name of the signature algorithm
    std::string keyAlgorithm;  // rsaEncryption or id-ecPublicKey
    std::string curve;         // "-" for RSA
    uint32_t keyBits;
    Bytes publicKey;     // RSA modulus or the point 04 || X || Y
    std::string source;  // the original file name
};

inline Bytes ReadFileBytes(const std::string& path) {
    Bytes bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    return bytes;
}

// The entries of folder/manifest.txt; file names come back with the folder.
inline std::vector<CertEntry> ReadCertManifest(const std::string& folder) {
    std::vector<CertEntry> entries;
    FILE* file = std::fopen((folder + "/manifest.txt").c_str(), "rb");
    if (!file) return entries;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
        text.append(chunk, n);
    std::fclose(file);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '|');)
            fields.push_back(field);
        if (fields.size() != 7) continue;
        entries.push_back({folder + "/" + fields[0], fields[1], fields[2], fields[3],
                           static_cast<uint32_t>(std::stoul(fields[4])), Hex(fields[5]), fields[6]});
    }
    return entries;
}

// The key type the library gives each key algorithm and curve of openssl's,
// 0 for those outside its tables.
inline uint32_t ExpectedKeyType(const CertEntry& entry) {
    if (entry.keyAlgorithm == "rsaEncryption") return 1;
    struct Curve {
        const char* name;
        uint32_t type;
    } curves[] = {{"SM2", 2},          {"prime192v1", 257}, {"secp224r1", 258},
                  {"prime256v1", 259}, {"secp384r1", 260},  {"secp521r1", 261},
                  {"secp192k1", 273},  {"secp224k1", 274},  {"secp256k1", 275}};
    for (const Curve& curve : curves) {
        if (entry.curve == curve.name) return curve.type;
    }
    return 0;
}

// Whether the library's tables know the signature algorithm.
inline bool SignatureInTables(const std::string& name) {
    const char* known[] = {"sha1WithRSAEncryption",   "sha256WithRSAEncryption", "sha384WithRSAEncryption",
                           "sha512WithRSAEncryption", "md5WithRSAEncryption",    "SM2-with-SM3",
                           "ecdsa-with-SHA1",         "ecdsa-with-SHA256",       "ecdsa-with-SHA384",
                           "ecdsa-with-SHA512"};
    for (const char* k : known) {
        if (name == k) return true;
    }
    return false;
}

inline const CertEntry* FindBySource(const std::vector<CertEntry>& entries, const std::string& source) {
    for (const CertEntry& entry : entries) {
        if (entry.source == source) return &entry;
    }
    return nullptr;
}
