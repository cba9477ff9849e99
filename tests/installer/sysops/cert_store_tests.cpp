/*
 * Exercises adding certificates to Windows system stores, from a file or from memory, and the walk
 * that deletes those a condition picks. Apart from the last case, which uses a store in memory,
 * the cases work on real stores of the user and the machine, which outlive the run. They therefore
 * remove their certificates themselves, and the store is reopened directly to check results
 * without the code under test. Writing to the machine's stores normally needs administrator
 * rights.
 */
#include <doctest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "installer/sysops/cert_store.h"
#include "tests/support/test_certificates.h"

namespace {

// The name alone is not enough, because a user and the machine can each have a store of the same
// name.
struct SystemStore {
    const wchar_t* name;
    DWORD location;
};

// The store as the system opens it, without the installer's naming rule.
HCERTSTORE OpenDirect(const SystemStore& store) {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, store.location, store.name);
}

// The search compares against a certificate context, so a temporary one is built from the bytes.
// The caller owns the context returned and must free it or pass it to a call that does.
PCCERT_CONTEXT FindEncoded(HCERTSTORE store, const uint8_t* der, size_t size) {
    PCCERT_CONTEXT probe = CertCreateCertificateContext(X509_ASN_ENCODING, der, static_cast<DWORD>(size));
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
    CertFreeCertificateContext(probe);
    return found;
}

int CountEncoded(const SystemStore& where, const uint8_t* der, size_t size) {
    HCERTSTORE store = OpenDirect(where);
    int count = 0;
    PCCERT_CONTEXT cert = nullptr;
    // Each call frees the context passed in, so a loop that runs to the end leaves nothing to
    // free. Comparing the bytes of each entry counts duplicates, which a single search would not
    // reveal.
    while ((cert = CertEnumCertificatesInStore(store, cert))) {
        count += cert->cbCertEncoded == size && memcmp(cert->pbCertEncoded, der, size) == 0;
    }
    CertCloseStore(store, 0);
    return count;
}

void RemoveEncoded(const SystemStore& where, const uint8_t* der, size_t size) {
    HCERTSTORE store = OpenDirect(where);
    // Deleting frees the context even when it fails, so it cannot serve to continue an
    // enumeration; each round searches afresh until nothing matches.
    while (PCCERT_CONTEXT found = FindEncoded(store, der, size))
        CertDeleteCertificateFromStore(found);
    // The test system keeps deletions from a system store until a commit.
    CertControlStore(store, CERT_STORE_CTRL_COMMIT_FORCE_FLAG, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store, 0);
}

std::wstring WriteTempFile(const wchar_t* name, const void* bytes, DWORD size) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // With size 0 the file is created but left empty, which is how the empty certificate file is
    // made.
    if (size) WriteFile(file, bytes, size, &written, nullptr);
    CloseHandle(file);
    return path;
}

constexpr SystemStore kUserMy{L"MY", CERT_SYSTEM_STORE_CURRENT_USER};
constexpr SystemStore kTestStore{L"TqTestStore", CERT_SYSTEM_STORE_CURRENT_USER};

}  // namespace

TEST_CASE("a certificate file lands in the store its name selects") {
    const std::wstring file = WriteTempFile(L"tq-rsa.cer", kRsaCertificate, sizeof(kRsaCertificate));
    struct Case {
        const wchar_t* given;
        SystemStore opened;
    };
    // No name or an empty one means the user's MY. Names match regardless of case: ROOT, TRUST and
    // CA go to the machine, while MY and the test store stay with the user.
    const Case cases[] = {
        {nullptr, kUserMy},
        {L"", kUserMy},
        {L"my", kUserMy},
        {L"root", {L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE}},
        {L"Trust", {L"TRUST", CERT_SYSTEM_STORE_LOCAL_MACHINE}},
        {L"CA", {L"CA", CERT_SYSTEM_STORE_LOCAL_MACHINE}},
        {L"TqTestStore", kTestStore},
    };
    for (const Case& c : cases) {
        CAPTURE(c.opened.name);
        // Clearing first means a copy left by an earlier run cannot pass for the one added here,
        // so a count of 1 proves the call worked.
        RemoveEncoded(c.opened, kRsaCertificate, sizeof(kRsaCertificate));
        CHECK(AddCertFileToStore(file.c_str(), c.given) == RC_SUCCESS);
        CHECK(CountEncoded(c.opened, kRsaCertificate, sizeof(kRsaCertificate)) == 1);
        RemoveEncoded(c.opened, kRsaCertificate, sizeof(kRsaCertificate));
    }
    char ansiFile[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, ansiFile, MAX_PATH, nullptr, nullptr);
    CHECK(AddCertFileToStoreA(ansiFile, "TqTestStore") == RC_SUCCESS);
    CHECK(CountEncoded(kTestStore, kRsaCertificate, sizeof(kRsaCertificate)) == 1);
    RemoveEncoded(kTestStore, kRsaCertificate, sizeof(kRsaCertificate));
    // The narrow call does not take a null store name as MY, as the wide one does; it fails. A
    // null provider and container are accepted, as the next call shows.
    CHECK(AddCertFileToStoreA(ansiFile, nullptr) == RC_NO_MEMORY);
    CHECK(AddCertToStoreA(kRsaCertificate, sizeof(kRsaCertificate), 0, nullptr, nullptr, "TqTestStore") == 0);
    CHECK(CountEncoded(kTestStore, kRsaCertificate, sizeof(kRsaCertificate)) == 1);
    RemoveEncoded(kTestStore, kRsaCertificate, sizeof(kRsaCertificate));
    DeleteFileW(file.c_str());
}

TEST_CASE("adding the same certificate twice leaves one copy") {
    RemoveEncoded(kTestStore, kSm2Certificate, sizeof(kSm2Certificate));
    // The second add has to report success as well, not that the certificate exists.
    for (int i = 0; i < 2; ++i) {
        CHECK(AddCertToStore(kSm2Certificate, sizeof(kSm2Certificate), 0, nullptr, nullptr, L"TqTestStore") ==
              0);
    }
    CHECK(CountEncoded(kTestStore, kSm2Certificate, sizeof(kSm2Certificate)) == 1);
    RemoveEncoded(kTestStore, kSm2Certificate, sizeof(kSm2Certificate));
}

TEST_CASE("a bad certificate file is refused and nothing is added") {
    const uint8_t notDer[] = {0x30, 0x03, 0x02, 0x01};
    const std::wstring empty = WriteTempFile(L"tq-empty.cer", nullptr, 0);
    const std::wstring garbage = WriteTempFile(L"tq-garbage.cer", notDer, sizeof(notDer));
    CHECK(AddCertFileToStore(nullptr, L"MY") == RC_INVALID_ARG);
    CHECK(AddCertFileToStore(L"", L"MY") == RC_INVALID_ARG);
    CHECK(AddCertFileToStore(L"C:\\no\\such\\file.cer", L"MY") == ERROR_FILE_NOT_FOUND);
    CHECK(AddCertFileToStore(empty.c_str(), L"MY") == RC_BAD_DATA);
    // Only failure is checked here, not a particular code.
    const ResultCode rc = AddCertFileToStore(garbage.c_str(), L"TqTestStore");
    CHECK(rc != RC_SUCCESS);
    CHECK(AddCertToStore(nullptr, 10, 0, nullptr, nullptr, L"MY") == RC_INVALID_ARG);
    CHECK(AddCertToStore(kRsaCertificate, 0, 0, nullptr, nullptr, L"MY") == RC_INVALID_ARG);
    HCERTSTORE store = OpenDirect(kTestStore);
    // This holds only if the test store is empty, so the other cases must remove what they put
    // there.
    CHECK(CertEnumCertificatesInStore(store, nullptr) == nullptr);
    CertCloseStore(store, 0);
    DeleteFileW(empty.c_str());
    DeleteFileW(garbage.c_str());
}

TEST_CASE("a provider or container binds the certificate to a key") {
    RemoveEncoded(kTestStore, kRsaCertificate, sizeof(kRsaCertificate));
    REQUIRE(AddCertToStore(kRsaCertificate, sizeof(kRsaCertificate), AT_SIGNATURE, L"Tq Test Provider",
                           L"container-1", L"TqTestStore") == RC_SUCCESS);
    HCERTSTORE store = OpenDirect(kTestStore);
    PCCERT_CONTEXT cert = FindEncoded(store, kRsaCertificate, sizeof(kRsaCertificate));
    REQUIRE(cert != nullptr);
    DWORD size = 0;
    // The first call gets the size and the second fills the block. The names in the structure are
    // pointers into that same block, so it has to stay alive while they are read.
    REQUIRE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
    std::vector<BYTE> block(size);
    REQUIRE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, block.data(), &size));
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(block.data());
    CHECK(std::wstring(info->pwszProvName) == L"Tq Test Provider");
    CHECK(std::wstring(info->pwszContainerName) == L"container-1");
    // The provider type is not an argument of the call; AddCertToStore sets it, while the key
    // specification is passed through.
    CHECK(info->dwProvType == PROV_RSA_FULL);
    CHECK(info->dwKeySpec == AT_SIGNATURE);
    CertFreeCertificateContext(cert);
    CertCloseStore(store, 0);
    RemoveEncoded(kTestStore, kRsaCertificate, sizeof(kRsaCertificate));
}

TEST_CASE("a certificate that cannot be deleted neither stops nor traps the walk") {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    // The arrays differ in length, so they are copied into vectors to share one list.
    for (const auto& der : {std::vector<uint8_t>(std::begin(kRsaCertificate), std::end(kRsaCertificate)),
                            std::vector<uint8_t>(std::begin(kSm2Certificate), std::end(kSm2Certificate)),
                            std::vector<uint8_t>(std::begin(kP256Certificate), std::end(kP256Certificate))}) {
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_ALWAYS, nullptr);
    }
    int attempts = 0;
    // Stands in for CertDeleteCertificateFromStore and keeps its contract: the context is freed on
    // failure too. The error is set after that free so the free cannot overwrite it. The SM2
    // certificate is recognised by its length alone, which therefore must differ from that of the
    // other two.
    const auto refuseSm2 = [&attempts](PCCERT_CONTEXT cert) -> BOOL {
        ++attempts;
        if (cert->cbCertEncoded == sizeof(kSm2Certificate)) {
            CertFreeCertificateContext(cert);
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return CertDeleteCertificateFromStore(cert);
    };
    // The condition accepts each certificate, so the refusal alone decides what stays. The walk
    // goes on past it and still returns its error at the end.
    CHECK(DeleteCertificatesWhere(
              store, [](PCCERT_CONTEXT) { return true; }, refuseSm2) == ERROR_ACCESS_DENIED);
    // One attempt for each certificate. A walk that began again from the start after a failure
    // would meet the refused one repeatedly and might never end.
    CHECK(attempts == 3);
    PCCERT_CONTEXT left = CertEnumCertificatesInStore(store, nullptr);
    REQUIRE(left != nullptr);
    CHECK(left->cbCertEncoded == sizeof(kSm2Certificate));
    // This call also frees left, so no separate free follows.
    CHECK(CertEnumCertificatesInStore(store, left) == nullptr);
    CertCloseStore(store, 0);
}
