// The system route of the PKCS#12 import: CryptoAPI's PFX import, with the
// imported key exported into a KeyBlob and its container deleted again.
#include <windows.h>
#include <wincrypt.h>

#include <cstring>

#include "crypto/wiped_buffer.h"
#include "pki/der_reader.h"
#include "pki/pkcs12.h"
#include "platform/bytes.h"
#include "platform/code_page.h"
#include "platform/owned.h"
#include "platform/system_library.h"

namespace {

constexpr uint32_t kPasswordChars = 256;
constexpr uint32_t kExportRoom = 4096;
constexpr uint8_t kBlobVersion = 2;
constexpr uint8_t kPublicKeyBlob = 6;
constexpr uint8_t kPrivateKeyBlob = 7;
constexpr uint32_t kMagicPrivate = 0x32415352;  // "RSA2"
constexpr uint32_t kMagicPublic = 0x31415352;   // "RSA1"

// The system's error, never 0: a step that failed without setting one must
// not read as success.
ResultCode LastErrorOr(ResultCode fallback) {
    const DWORD error = GetLastError();
    return error ? static_cast<ResultCode>(error) : fallback;
}

struct StoreTraits {
    using Value = HCERTSTORE;
    static Value Invalid() { return nullptr; }
    static void Release(Value v) { sys::CertCloseStore(v, 0); }
};
using UniqueCertStore = Owned<StoreTraits>;

struct KeyTraits {
    using Value = HCRYPTKEY;
    static Value Invalid() { return 0; }
    static void Release(Value v) { CryptDestroyKey(v); }
};
using UniqueCryptKey = Owned<KeyTraits>;

// Holds a provider handle when the caller must release it.
struct ProviderHandle {
    HCRYPTPROV handle = 0;
    BOOL callerFrees = FALSE;
    ProviderHandle() = default;
    ProviderHandle(const ProviderHandle&) = delete;
    ProviderHandle& operator=(const ProviderHandle&) = delete;
    ~ProviderHandle() {
        if (handle && callerFrees) CryptReleaseContext(handle, 0);
    }
};

bool SameBlob(const CERT_NAME_BLOB& a, const CERT_NAME_BLOB& b) {
    return a.cbData == b.cbData && (a.cbData == 0 || std::memcmp(a.pbData, b.pbData, a.cbData) == 0);
}

// Deletes the key container that the import made for a certificate.
void DeleteImportedKey(PCCERT_CONTEXT cert) {
    DWORD size = 0;
    if (!sys::CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
        size == 0)
        return;
    std::vector<uint8_t> bytes(size);
    if (!sys::CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, bytes.data(), &size))
        return;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(bytes.data());
    HCRYPTPROV ignored = 0;
    CryptAcquireContextW(&ignored, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                         CRYPT_DELETEKEYSET | (info->dwFlags & CRYPT_MACHINE_KEYSET));
}

// Every certificate of the store with a key gets its container deleted.
struct ImportedKeysRemover {
    HCERTSTORE store;
    ~ImportedKeysRemover() {
        PCCERT_CONTEXT cert = nullptr;
        while ((cert = sys::CertEnumCertificatesInStore(store, cert)) != nullptr)
            DeleteImportedKey(cert);
    }
};

// The first certificate that is not self-issued and holds a private key:
// its key into the blob and its bytes out.
ResultCode ExportFirstKey(HCERTSTORE store, KeyBlob* key, uint8_t* cert, uint32_t* certLength) {
    PCCERT_CONTEXT context = nullptr;
    while ((context = sys::CertEnumCertificatesInStore(store, context)) != nullptr) {
        if (SameBlob(context->pCertInfo->Issuer, context->pCertInfo->Subject)) continue;
        ProviderHandle provider;
        DWORD keySpec = 0;
        if (!sys::CryptAcquireCertificatePrivateKey(context, CRYPT_ACQUIRE_COMPARE_KEY_FLAG, nullptr,
                                                    &provider.handle, &keySpec, &provider.callerFrees) ||
            !provider.handle) {
            continue;
        }
        UniqueCryptKey userKey;
        if (!CryptGetUserKey(provider.handle, AT_KEYEXCHANGE, userKey.put()) &&
            !CryptGetUserKey(provider.handle, AT_SIGNATURE, userKey.put())) {
            const ResultCode rc = LastErrorOr(RC_NOT_FOUND);
            sys::CertFreeCertificateContext(context);
            return rc;
        }
        WipedArray<kExportRoom> blob;
        DWORD blobLength = kExportRoom;
        if (!CryptExportKey(userKey.get(), 0, PRIVATEKEYBLOB, 0, blob.data, &blobLength)) {
            const ResultCode rc = LastErrorOr(RC_GENERAL_FAILURE);
            sys::CertFreeCertificateContext(context);
            return rc;
        }
        ResultCode rc = CapiPrivateKeyBlobToKeyBlob(blob.data, blobLength, key);
        if (rc == RC_SUCCESS)
            rc = CopyBytesOut(context->pbCertEncoded, context->cbCertEncoded, cert, certLength);
        if (rc != RC_SUCCESS && rc != RC_BUFFER_TOO_SMALL) WipeBytes(key, sizeof(KeyBlob));
        sys::CertFreeCertificateContext(context);
        return rc;
    }
    return LastErrorOr(RC_NOT_FOUND);
}

// Little-endian bytes of the blob into a big-endian slot.
void CopyReversed(std::span<const uint8_t> from, uint8_t* to) {
    for (size_t i = 0; i < from.size(); ++i)
        to[i] = from[from.size() - 1 - i];
}

bool ReadU32(DerReader& reader, uint32_t* out) {
    std::span<const uint8_t> bytes;
    if (!reader.Take(4, &bytes)) return false;
    *out = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

}  // namespace

ResultCode CapiPrivateKeyBlobToKeyBlob(const uint8_t* blob, uint32_t length, KeyBlob* key) {
    if (!blob || !key) return RC_INVALID_ARG;
    DerReader reader(blob, length);
    uint8_t type = 0, version = 0;
    std::span<const uint8_t> reserved;
    uint32_t algorithm = 0;
    if (!reader.ReadByte(&type) || !reader.ReadByte(&version) || !reader.Take(2, &reserved) ||
        !ReadU32(reader, &algorithm)) {
        return static_cast<ResultCode>(NTE_BAD_DATA);
    }
    if (version != kBlobVersion) return static_cast<ResultCode>(NTE_BAD_VER);
    if (type != kPublicKeyBlob && type != kPrivateKeyBlob) return static_cast<ResultCode>(NTE_BAD_TYPE);
    std::memset(key, 0, sizeof(KeyBlob));
    // Only RSA keys come this way; anything else is read by the library's
    // own PKCS#12 reader instead.
    if (algorithm != CALG_RSA_SIGN && algorithm != CALG_RSA_KEYX)
        return static_cast<ResultCode>(NTE_BAD_ALGID);

    uint32_t magic = 0, bits = 0, exponent = 0;
    if (!ReadU32(reader, &magic) || !ReadU32(reader, &bits) || !ReadU32(reader, &exponent)) {
        return static_cast<ResultCode>(NTE_BAD_DATA);
    }
    const bool isPrivate = type == kPrivateKeyBlob;
    if (magic != (isPrivate ? kMagicPrivate : kMagicPublic)) return static_cast<ResultCode>(NTE_BAD_DATA);
    const uint32_t size = bits / 8;
    const uint32_t half = size / 2;
    if (bits == 0 || bits % 16 != 0 || size > sizeof(key->rsa.n) || exponent == 0) {
        return static_cast<ResultCode>(NTE_BAD_DATA);
    }
    RsaKeyBlob& rsa = key->rsa;
    struct Field {
        uint8_t* slot;
        uint32_t length;
    };
    const Field publicFields[] = {{rsa.n, size}};
    const Field privateFields[] = {{rsa.n, size},  {rsa.p, half},    {rsa.q, half}, {rsa.dp, half},
                                   {rsa.dq, half}, {rsa.qinv, half}, {rsa.d, size}};
    const std::span<const Field> fields =
        isPrivate ? std::span<const Field>(privateFields) : std::span<const Field>(publicFields);
    for (const Field& field : fields) {
        std::span<const uint8_t> bytes;
        if (!reader.Take(field.length, &bytes)) {
            WipeBytes(key, sizeof(KeyBlob));
            return static_cast<ResultCode>(NTE_BAD_DATA);
        }
        CopyReversed(bytes, field.slot);
    }
    // The exponent big-endian without leading zero bytes.
    uint8_t e[4] = {static_cast<uint8_t>(exponent >> 24), static_cast<uint8_t>(exponent >> 16),
                    static_cast<uint8_t>(exponent >> 8), static_cast<uint8_t>(exponent)};
    uint32_t skip = 0;
    while (e[skip] == 0)
        ++skip;
    rsa.exponentLength = 4 - skip;
    std::memcpy(rsa.e, e + skip, rsa.exponentLength);
    key->keyType = KEY_TYPE_RSA;
    key->keySize = size;
    return RC_SUCCESS;
}

ResultCode Pkcs12ImportWithCryptoApi(const uint8_t* pfx, uint32_t length, const char* password, KeyBlob* key,
                                     uint8_t* cert, uint32_t* certLength) {
    if (!pfx || length == 0 || !key || !certLength) return RC_INVALID_ARG;
    WipedVector copy(length);
    std::memcpy(copy.data(), pfx, length);
    CRYPT_DATA_BLOB data = {length, copy.data()};
    wchar_t widePassword[kPasswordChars] = {};
    uint32_t count = kPasswordChars;
    const ResultCode converted = AnsiToWide(password ? password : "", widePassword, &count);
    const auto wipePassword = ScopeExit([&] { WipeBytes(widePassword, sizeof(widePassword)); });
    if (converted != RC_SUCCESS) return converted;

    UniqueCertStore store(PFXImportCertStore(&data, widePassword, CRYPT_EXPORTABLE));
    if (!store) return LastErrorOr(RC_GENERAL_FAILURE);
    const ImportedKeysRemover remover{store.get()};
    return ExportFirstKey(store.get(), key, cert, certLength);
}
