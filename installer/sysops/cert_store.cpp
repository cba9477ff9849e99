#include "installer/sysops/cert_store.h"

#include <cwchar>
#include <new>

#include "installer/sysops/text_copies.h"
#include "platform/bounded_text.h"
#include "platform/win_handles.h"

namespace {

struct StorePlacement {
    const wchar_t* name;
    DWORD location;
};

// Stores that live in the local machine's part; every other name is the user's.
constexpr StorePlacement kMachineStores[] = {
    {L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE},
    {L"TRUST", CERT_SYSTEM_STORE_LOCAL_MACHINE},
    {L"CA", CERT_SYSTEM_STORE_LOCAL_MACHINE},
};

ResultCode OpenSystemStore(const wchar_t* name, DWORD location, UniqueCertStore& store) {
    store.reset(sys::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, name));
    return store ? RC_SUCCESS : LastSystemError();
}

bool SameEncoding(PCCERT_CONTEXT cert, const std::vector<BYTE>& encoded) {
    return cert->cbCertEncoded == encoded.size() &&
           std::equal(encoded.begin(), encoded.end(), cert->pbCertEncoded);
}

}  // namespace

ResultCode OpenNamedSystemStore(const wchar_t* storeName, UniqueCertStore& store) {
    if (IsEmptyText(storeName)) return OpenSystemStore(L"MY", CERT_SYSTEM_STORE_CURRENT_USER, store);
    for (const auto& placement : kMachineStores) {
        if (CompareTextNoCaseW(storeName, placement.name) == 0) {
            return OpenSystemStore(placement.name, placement.location, store);
        }
    }
    return OpenSystemStore(storeName, CERT_SYSTEM_STORE_CURRENT_USER, store);
}

ResultCode OpenUserSystemStore(const wchar_t* storeName, UniqueCertStore& store) {
    return OpenSystemStore(storeName, CERT_SYSTEM_STORE_CURRENT_USER, store);
}

bool ReadKeyProvInfo(PCCERT_CONTEXT cert, std::vector<BYTE>& block) {
    DWORD size = 0;
    if (!sys::CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
        size == 0) {
        return false;
    }
    block.assign(size, 0);
    return sys::CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, block.data(), &size) &&
           size >= sizeof(CRYPT_KEY_PROV_INFO);
}

ResultCode DeleteCertificatesWhere(HCERTSTORE store, const CertPredicate& wants, const CertDeleter& remove) {
    // Deleting frees the context, so each deletion starts the walk again. The
    // certificates that refused to go are remembered by their bytes, so that
    // the walk passes them over and ends.
    std::vector<std::vector<BYTE>> undeletable;
    ResultCode firstError = RC_SUCCESS;
    bool deleted = false;
    for (;;) {
        PCCERT_CONTEXT cert = nullptr;
        while ((cert = sys::CertEnumCertificatesInStore(store, cert)) != nullptr) {
            bool passed = false;
            for (const auto& encoded : undeletable)
                passed = passed || SameEncoding(cert, encoded);
            if (!passed && wants(cert)) break;
        }
        if (!cert) {
            // Some stores keep deletions in memory until a commit; commit, so
            // that the next opening of the store sees what the walk did.
            if (deleted)
                sys::CertControlStore(store, CERT_STORE_CTRL_COMMIT_FORCE_FLAG, CERT_STORE_CTRL_COMMIT,
                                      nullptr);
            return firstError;
        }
        UniqueCertContext current(cert);
        std::vector<BYTE> encoded(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
        if (remove(sys::CertDuplicateCertificateContext(cert))) {
            deleted = true;
        } else {
            const DWORD error = LastSystemError();
            if (firstError == RC_SUCCESS) firstError = error ? error : RC_GENERAL_FAILURE;
            undeletable.push_back(std::move(encoded));
        }
    }
}

ResultCode AddCertFileToStore(const wchar_t* path, const wchar_t* storeName) {
    if (IsEmptyText(path)) return RC_INVALID_ARG;
    if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return ERROR_FILE_NOT_FOUND;
    UniqueFileHandle file(
        ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastSystemError();
    const DWORD size = ::GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE || size == 0) return RC_BAD_DATA;
    std::vector<BYTE> bytes;
    try {
        bytes.assign(static_cast<size_t>(size) + 1, 0);
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), size, &read, nullptr)) return LastSystemError();
    file.reset();
    return AddCertToStore(bytes.data(), read, 0, nullptr, nullptr, storeName);
}

ResultCode AddCertToStore(const BYTE* bytes, DWORD length, DWORD keySpec, const wchar_t* provider,
                          const wchar_t* container, const wchar_t* storeName) {
    if (!bytes || length == 0) return RC_INVALID_ARG;
    UniqueCertStore store;
    RETURN_IF_FAILED(OpenNamedSystemStore(storeName, store));
    UniqueCertContext cert(sys::CertCreateCertificateContext(X509_ASN_ENCODING, bytes, length));
    if (!cert) return LastSystemError();
    if (provider || container) {
        CRYPT_KEY_PROV_INFO info{};
        info.pwszContainerName = const_cast<wchar_t*>(container);
        info.pwszProvName = const_cast<wchar_t*>(provider);
        info.dwProvType = PROV_RSA_FULL;
        info.dwKeySpec = keySpec;
        if (!sys::CertSetCertificateContextProperty(cert.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info)) {
            return LastSystemError();
        }
    }
    if (!sys::CertAddCertificateContextToStore(store.get(), cert.get(), CERT_STORE_ADD_REPLACE_EXISTING,
                                               nullptr)) {
        return LastSystemError();
    }
    return RC_SUCCESS;
}

ResultCode AddCertFileToStoreA(const char* path, const char* storeName) {
    const WideCopy widePath(path);
    const WideCopy wideStore(storeName);
    if (!widePath || !wideStore) return RC_NO_MEMORY;
    return AddCertFileToStore(widePath.get(), wideStore.get());
}

ResultCode AddCertToStoreA(const BYTE* bytes, DWORD length, DWORD keySpec, const char* provider,
                           const char* container, const char* storeName) {
    const WideCopy wideProvider(provider);
    const WideCopy wideContainer(container);
    const WideCopy wideStore(storeName);
    return AddCertToStore(bytes, length, keySpec, wideProvider.get(), wideContainer.get(), wideStore.get());
}
