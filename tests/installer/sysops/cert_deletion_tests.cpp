#include <doctest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "installer/sysops/cert_store.h"
#include "platform/library_core.h"
#include "tests/support/test_certificates.h"

namespace {

constexpr wchar_t kStore[] = L"TqDeleteStore";
constexpr wchar_t kProvider[] = L"Tq Key CSP";

struct Fixture {
    const char* name;
    const uint8_t* der;
    size_t size;
    const wchar_t* provider;  // null: no key-provider info at all
    const wchar_t* container;
    DWORD keySpec;
};

#define CERT(name) #name, name, sizeof(name)

// Every kind the filters tell apart, all in one store.
const Fixture kFixtures[] = {
    {CERT(kRsaCertificate), kProvider, L"c1", AT_KEYEXCHANGE},
    {CERT(kSecondRsaCertificate), L"TQ KEY CSP", L"c2", AT_SIGNATURE},
    {CERT(kSm2Certificate), kProvider, L"c1", AT_SIGNATURE},
    {CERT(kP256Certificate), kProvider, L"c1", AT_KEYEXCHANGE},
    {CERT(kEd25519Certificate), kProvider, L"c1", AT_SIGNATURE},
    {CERT(kThirdRsaCertificate), L"Other CSP", L"c1", AT_KEYEXCHANGE},
    {CERT(kFourthRsaCertificate), nullptr, nullptr, 0},
};

HCERTSTORE OpenDirect() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, kStore);
}

void Fill() {
    HCERTSTORE store = OpenDirect();
    while (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr))
        CertDeleteCertificateFromStore(cert);
    CertControlStore(store, CERT_STORE_CTRL_COMMIT_FORCE_FLAG, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store, 0);
    for (const Fixture& f : kFixtures) {
        REQUIRE(AddCertToStore(f.der, static_cast<DWORD>(f.size), f.keySpec, f.provider, f.container,
                               kStore) == RC_SUCCESS);
    }
}

// The fixtures still in the store, by name, in table order.
std::string Left() {
    HCERTSTORE store = OpenDirect();
    std::string left;
    for (const Fixture& f : kFixtures) {
        PCCERT_CONTEXT probe =
            CertCreateCertificateContext(X509_ASN_ENCODING, f.der, static_cast<DWORD>(f.size));
        PCCERT_CONTEXT found =
            CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
        if (found) {
            left += std::string(left.empty() ? "" : " ") + f.name;
            CertFreeCertificateContext(found);
        }
        CertFreeCertificateContext(probe);
    }
    CertCloseStore(store, 0);
    return left;
}

}  // namespace

TEST_CASE("certificates are deleted by key type, key specification, provider and container") {
    // As at the program's start: elliptic-curve keys are read with the library's curve groups.
    REQUIRE(InitCommonLibrary() == RC_SUCCESS);
    struct Case {
        uint8_t typeMask;
        uint8_t specMask;
        const wchar_t* provider;
        const wchar_t* container;
        const char* left;
    };
    const Case cases[] = {
        // The product's uninstall: its provider's RSA certificates of both specifications. The SM2 one stays,
        // the one that can't be parsed counts as RSA, another key type is not filtered by type.
        {1, 3, kProvider, nullptr, "kSm2Certificate kThirdRsaCertificate kFourthRsaCertificate"},
        {2, 3, kProvider, nullptr,
         "kRsaCertificate kSecondRsaCertificate kEd25519Certificate kThirdRsaCertificate "
         "kFourthRsaCertificate"},
        // Neither RSA nor SM2: only other key types go.
        {0, 3, kProvider, nullptr,
         "kRsaCertificate kSecondRsaCertificate kSm2Certificate kEd25519Certificate kThirdRsaCertificate "
         "kFourthRsaCertificate"},
        {3, 1, kProvider, nullptr,
         "kSecondRsaCertificate kSm2Certificate kEd25519Certificate kThirdRsaCertificate "
         "kFourthRsaCertificate"},
        {3, 3, kProvider, L"C2",
         "kRsaCertificate kSm2Certificate kP256Certificate kEd25519Certificate kThirdRsaCertificate "
         "kFourthRsaCertificate"},
        // Without filters every bound certificate of the masks goes; an unbound one never does.
        {3, 3, nullptr, nullptr, "kFourthRsaCertificate"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.left));
        Fill();
        CHECK(DeleteStoreCertificates(c.typeMask, c.specMask, c.provider, c.container, kStore) == RC_SUCCESS);
        CHECK(Left() == c.left);
    }
    Fill();
    CHECK(DeleteStoreCertificatesA(1, 3, "Tq Key CSP", "c1", "TqDeleteStore") == RC_SUCCESS);
    CHECK(Left() == "kSecondRsaCertificate kSm2Certificate kThirdRsaCertificate kFourthRsaCertificate");
    CHECK(DeleteStoreCertificatesA(1, 3, nullptr, "c1", "TqDeleteStore") == RC_NO_MEMORY);
    UninitCommonLibrary();
}
