#pragma once
// Adding certificates to Windows system stores and deleting from them the
// certificates that are bound to a key provider.

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/owned.h"
#include "platform/result_codes.h"
#include "platform/system_library.h"

// Key types of DeleteStoreCertificates' type mask (those of a parsed key).
enum CertKeyTypeMask : uint8_t {
    CERT_KEY_TYPE_RSA = 1,
    CERT_KEY_TYPE_SM2 = 2,
};

// Key specifications of its spec mask (those of the key-provider-info property).
enum CertKeySpecMask : uint8_t {
    CERT_KEY_SPEC_KEYEXCHANGE = 1,  // AT_KEYEXCHANGE
    CERT_KEY_SPEC_SIGNATURE = 2,    // AT_SIGNATURE
};

namespace detail {
inline void CloseCertStore(HCERTSTORE store) {
    sys::CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG);
}
inline void FreeCertContext(PCCERT_CONTEXT context) {
    sys::CertFreeCertificateContext(context);
}
}  // namespace detail

using UniqueCertStore = Owned<PointerTraits<HCERTSTORE, detail::CloseCertStore>>;
using UniqueCertContext = Owned<PointerTraits<PCCERT_CONTEXT, detail::FreeCertContext>>;

// Opens a system store by the installer's naming rule: null, empty or "MY" is
// the current user's "MY"; "ROOT", "TRUST" and "CA" are the local machine's;
// any other name is the current user's store of that name, created when missing.
// Names compare without regard to case. GetLastError() on failure.
ResultCode OpenNamedSystemStore(const wchar_t* storeName, UniqueCertStore& store);

// Opens the current user's system store of that name, created when missing.
ResultCode OpenUserSystemStore(const wchar_t* storeName, UniqueCertStore& store);

// Reads the certificate's key-provider-info property into block, which then
// holds a CRYPT_KEY_PROV_INFO. False when the certificate has none.
bool ReadKeyProvInfo(PCCERT_CONTEXT cert, std::vector<BYTE>& block);

// Deletes every certificate of the store that wants says yes to, restarting the
// walk after each deletion. A certificate that cannot be deleted is tried once
// and passed over afterwards; the walk then still ends, the others are deleted
// and the first deletion error is the result (0 when all went).
using CertPredicate = std::function<bool(PCCERT_CONTEXT)>;
using CertDeleter = std::function<BOOL(PCCERT_CONTEXT)>;  // frees the context, like the system's
ResultCode DeleteCertificatesWhere(HCERTSTORE store, const CertPredicate& wants,
                                   const CertDeleter& remove = sys::CertDeleteCertificateFromStore);

// Reads a DER certificate file and adds it to the named store. RC_INVALID_ARG
// for a null or empty path, 2 when the file is missing, RC_BAD_DATA when it is
// empty, RC_NO_MEMORY, or the system error of the failing step.
ResultCode AddCertFileToStore(const wchar_t* path, const wchar_t* storeName);
ResultCode AddCertFileToStoreA(const char* path, const char* storeName);

// Adds DER certificate bytes to the named store, replacing an equal one. With a
// provider or a container the key-provider-info property is set (provider type
// PROV_RSA_FULL, the given key specification). RC_INVALID_ARG for null bytes or
// length 0; else 0 or the system error of the failing step.
ResultCode AddCertToStore(const BYTE* bytes, DWORD length, DWORD keySpec, const wchar_t* provider,
                          const wchar_t* container, const wchar_t* storeName);
// Texts that cannot be converted are passed on as null.
ResultCode AddCertToStoreA(const BYTE* bytes, DWORD length, DWORD keySpec, const char* provider,
                           const char* container, const char* storeName);

// Deletes from the named store the certificates whose key-provider-info names
// the provider and container (when given, ignoring case) and whose key
// specification and key type are in the masks. Certificates without that
// property stay. A certificate that cannot be parsed counts as RSA; key types
// other than RSA and SM2 are never filtered by type. 0, the system error when
// the store cannot be opened, or the first deletion error.
ResultCode DeleteStoreCertificates(uint8_t keyTypeMask, uint8_t keySpecMask, const wchar_t* provider,
                                   const wchar_t* container, const wchar_t* storeName);
// Needs all three texts (RC_NO_MEMORY when one cannot be converted).
ResultCode DeleteStoreCertificatesA(uint8_t keyTypeMask, uint8_t keySpecMask, const char* provider,
                                    const char* container, const char* storeName);
