#include <windows.h>
#include <wincrypt.h>

#include <new>

#include "crypto/key_blob.h"
#include "installer/sysops/cert_store.h"
#include "installer/sysops/text_copies.h"
#include "pki/certificate.h"
#include "platform/bounded_text.h"

namespace {

// The key type of a certificate's public key; a certificate that cannot be
// parsed counts as RSA.
uint32_t CertificateKeyType(PCCERT_CONTEXT cert) {
    CertInfo info{};
    info.parseLevel = 0;
    if (ParseCertificate(cert->pbCertEncoded, cert->cbCertEncoded, nullptr, 0, &info) != RC_SUCCESS) {
        return CERT_KEY_TYPE_RSA;
    }
    return info.publicKey.keyType;
}

struct DeleteFilter {
    uint8_t typeMask;
    uint8_t specMask;
    const wchar_t* provider;   // null: any
    const wchar_t* container;  // null: any

    bool Wants(PCCERT_CONTEXT cert) const {
        std::vector<BYTE> block;
        if (!ReadKeyProvInfo(cert, block)) return false;
        const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(block.data());
        if (provider && (!info->pwszProvName || CompareTextNoCaseW(info->pwszProvName, provider) != 0))
            return false;
        if (container &&
            (!info->pwszContainerName || CompareTextNoCaseW(info->pwszContainerName, container) != 0)) {
            return false;
        }
        if (info->dwKeySpec == AT_KEYEXCHANGE && !(specMask & CERT_KEY_SPEC_KEYEXCHANGE)) return false;
        if (info->dwKeySpec == AT_SIGNATURE && !(specMask & CERT_KEY_SPEC_SIGNATURE)) return false;
        const uint32_t type = CertificateKeyType(cert);
        if (type == CERT_KEY_TYPE_SM2 && !(typeMask & CERT_KEY_TYPE_SM2)) return false;
        if (type == CERT_KEY_TYPE_RSA && !(typeMask & CERT_KEY_TYPE_RSA)) return false;
        return true;
    }
};

}  // namespace

ResultCode DeleteStoreCertificates(uint8_t keyTypeMask, uint8_t keySpecMask, const wchar_t* provider,
                                   const wchar_t* container, const wchar_t* storeName) {
    UniqueCertStore store;
    RETURN_IF_FAILED(OpenNamedSystemStore(storeName, store));
    const DeleteFilter filter{keyTypeMask, keySpecMask, provider, container};
    try {
        return DeleteCertificatesWhere(store.get(), [&](PCCERT_CONTEXT cert) { return filter.Wants(cert); });
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
}

ResultCode DeleteStoreCertificatesA(uint8_t keyTypeMask, uint8_t keySpecMask, const char* provider,
                                    const char* container, const char* storeName) {
    const WideCopy wideProvider(provider);
    const WideCopy wideContainer(container);
    const WideCopy wideStore(storeName);
    if (!wideProvider || !wideContainer || !wideStore) return RC_NO_MEMORY;
    return DeleteStoreCertificates(keyTypeMask, keySpecMask, wideProvider.get(), wideContainer.get(),
                                   wideStore.get());
}
