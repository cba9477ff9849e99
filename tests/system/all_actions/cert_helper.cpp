// Puts a certificate into a system store with its key bound to a provider, or
// tells whether a store holds it, with the system's own certificate calls.
//   cert_helper bind FILE STORE PROVIDER       (the user's store)
//   cert_helper has FILE STORE user|machine    exit 0 when it is there

#include <windows.h>
#include <wincrypt.h>

#include <cwchar>
#include <vector>

namespace {

std::vector<BYTE> ReadFileBytes(const wchar_t* path) {
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const std::vector<BYTE> der = ReadFileBytes(argv[2]);
    if (der.empty()) return 3;
    const bool machine = std::wcscmp(argv[1], L"has") == 0 && std::wcscmp(argv[4], L"machine") == 0;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                      machine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER, argv[3]);
    PCCERT_CONTEXT cert =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!store || !cert) return 4;
    int result = 1;
    if (std::wcscmp(argv[1], L"bind") == 0) {
        CRYPT_KEY_PROV_INFO info{};
        info.pwszContainerName = const_cast<wchar_t*>(L"tq-system");
        info.pwszProvName = argv[4];
        info.dwProvType = PROV_RSA_FULL;
        info.dwKeySpec = AT_KEYEXCHANGE;
        if (CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info) &&
            CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            result = 0;
        }
    } else {
        PCCERT_CONTEXT found =
            CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
        result = found ? 0 : 1;
        if (found) CertFreeCertificateContext(found);
    }
    CertFreeCertificateContext(cert);
    CertCloseStore(store, 0);
    return result;
}
