#include <doctest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "installer/app/host_steps.h"
#include "installer/sysops/cert_store.h"
#include "tests/support/test_certificates.h"

namespace {

constexpr wchar_t kProductCode[] = L"{TQ-HOST-TEST}";

std::wstring ReadInstallCode(const std::wstring& key) {
    wchar_t value[300] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"InstallCode", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return L"<none>";
    }
    return value;
}

bool Has(const wchar_t* storeName, const uint8_t* der, size_t size) {
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, storeName);
    bool found = false;
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(store, cert))) {
        found = found || (cert->cbCertEncoded == size && memcmp(cert->pbCertEncoded, der, size) == 0);
    }
    CertCloseStore(store, 0);
    return found;
}

void Remove(const wchar_t* storeName, const uint8_t* der, size_t size) {
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, storeName);
    PCCERT_CONTEXT probe = CertCreateCertificateContext(X509_ASN_ENCODING, der, static_cast<DWORD>(size));
    while (PCCERT_CONTEXT found =
               CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr)) {
        CertDeleteCertificateFromStore(found);
    }
    // The test system keeps deletions from a system store until a commit.
    CertControlStore(store, CERT_STORE_CTRL_COMMIT_FORCE_FLAG, CERT_STORE_CTRL_COMMIT, nullptr);
    CertFreeCertificateContext(probe);
    CertCloseStore(store, 0);
}

// Adds a certificate to a user store with the given provider in its key-provider info.
void AddBound(const uint8_t* der, size_t size, const wchar_t* provider, const wchar_t* store) {
    Remove(store, der, size);
    REQUIRE(AddCertToStore(der, static_cast<DWORD>(size), AT_KEYEXCHANGE, provider, L"c", store) ==
            RC_SUCCESS);
}

#define FIXTURE(name) name, sizeof(name)

}  // namespace

TEST_CASE("the manager tool's command line names the tool beside the registered uninstaller") {
    struct Case {
        const wchar_t* uninstall;
        const wchar_t* tool;
        bool autoRun;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Tq\\uninstall.exe", L"Manager.exe", false,
         L"\"C:\\Program Files\\Tq\\Manager.exe\""},
        {L"C:\\Program Files\\Tq\\uninstall.exe", L"Manager.exe", true,
         L"\"C:\\Program Files\\Tq\\Manager.exe\" /RunMode AutoRun"},
        // A quoted uninstaller with arguments: the folder is the quoted program's.
        {L"\"C:\\Program Files\\Tq\\uninstall.exe\" /x C:\\Other\\", L"Manager.exe", false,
         L"\"C:\\Program Files\\Tq\\Manager.exe\""},
        {L"uninstall.exe", L"Manager.exe", false, L""},
        {L"\"uninstall.exe\" C:\\Other\\x", L"Manager.exe", false, L""},
        {L"\"C:\\Tq\\uninstall.exe", L"Manager.exe", false, L""},
        {L"C:\\Tq\\uninstall.exe", L"", false, L""},
        {L"C:\\Tq\\uninstall.exe", L"M.exe\" /evil", false, L""},
        {L"", L"Manager.exe", false, L""},
    };
    for (const Case& c : cases) {
        CAPTURE(std::wstring(c.uninstall));
        CHECK(ManagerToolCommandLine(c.uninstall, c.tool, c.autoRun) == c.expected);
    }
    const std::wstring longFolder = L"C:\\" + std::wstring(515, L'a') + L"\\u.exe";
    CHECK(ManagerToolCommandLine(longFolder.c_str(), L"Manager.exe", false).empty());
}

TEST_CASE("the install code is written under the product's key, and an empty product code writes nowhere") {
    const std::wstring key = UninstallKeyPath(kProductCode);
    CHECK(key == std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\") + kProductCode);
    CHECK(UninstallKeyPath(L"").empty());
    CHECK(UninstallKeyPath(nullptr).empty());

    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    CHECK(WriteInstallCodeValue(key, L"A7") == ERROR_FILE_NOT_FOUND);
    HKEY created = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                            nullptr) == ERROR_SUCCESS);
    RegCloseKey(created);
    CHECK(WriteInstallCodeValue(key, L"A7") == RC_SUCCESS);
    CHECK(ReadInstallCode(key) == L"A7");
    CHECK(WriteInstallCodeValue(key, L"") == RC_SUCCESS);
    CHECK(ReadInstallCode(key) == L"0");
    CHECK(WriteInstallCodeValue(std::wstring(), L"A7") == RC_INVALID_ARG);
    CHECK(ReadInstallCode(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall") == L"<none>");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

TEST_CASE("the manager tool starts only from a registered uninstaller") {
    const std::wstring key = UninstallKeyPath(kProductCode);
    HKEY handle = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                            nullptr) == ERROR_SUCCESS);
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring uninstall = L"\"" + std::wstring(system) + L"\\uninstall.exe\" /S";
    RegSetValueExW(handle, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstall.c_str()),
                   static_cast<DWORD>((uninstall.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    CHECK(StartManagerToolFrom(key, L"hostname.exe", false) == TRUE);
    CHECK(StartManagerToolFrom(key, L"no-such-tool.exe", false) == FALSE);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    CHECK(StartManagerToolFrom(key, L"hostname.exe", false) == FALSE);
    CHECK(StartManagerToolFrom(std::wstring(), L"hostname.exe", false) == FALSE);
}

TEST_CASE("the provider's certificates go from both stores; others and an empty provider name stay") {
    AddBound(FIXTURE(kFourthRsaCertificate), L"Tq Key CSP", L"MY");
    AddBound(FIXTURE(kSm2Certificate), L"TQ KEY CSP", L"MY");
    AddBound(FIXTURE(kP256Certificate), L"Tq Key CSP", L"CorvelSM2");
    AddBound(FIXTURE(kSecondRsaCertificate), L"Other CSP", L"MY");
    REQUIRE(AddCertToStore(FIXTURE(kEd25519Certificate), 0, nullptr, L"no provider", L"MY") == 0);

    CHECK(RemoveProviderCertificates(L"") == RC_SUCCESS);
    CHECK(RemoveProviderCertificates(nullptr) == RC_SUCCESS);
    CHECK(Has(L"MY", FIXTURE(kEd25519Certificate)));
    CHECK(Has(L"MY", FIXTURE(kFourthRsaCertificate)));

    CHECK(RemoveProviderCertificates(L"tq key csp") == RC_SUCCESS);
    CHECK_FALSE(Has(L"MY", FIXTURE(kFourthRsaCertificate)));
    CHECK_FALSE(Has(L"MY", FIXTURE(kSm2Certificate)));
    CHECK_FALSE(Has(L"CorvelSM2", FIXTURE(kP256Certificate)));
    CHECK(Has(L"MY", FIXTURE(kSecondRsaCertificate)));
    CHECK(Has(L"MY", FIXTURE(kEd25519Certificate)));
    Remove(L"MY", FIXTURE(kSecondRsaCertificate));
    Remove(L"MY", FIXTURE(kEd25519Certificate));
}
