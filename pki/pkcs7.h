#pragma once
// PKCS#7 ContentInfo structures: the data wrapper, SignedData around a
// signature made elsewhere (with the SM2 content-type OIDs when the hash is
// SM3) and its reader, and the data and encryptedData readers that the
// PKCS#12 import shares.
//
// Blocks handed out come from AllocateBytes; the caller frees them with
// FreeBytes. On failure nothing is handed out.

#include <cstdint>

#include "pki/oid.h"
#include "platform/result_codes.h"

struct DerNode;

// Room that the certificates output of ParsePkcs7SignedData must offer.
constexpr uint32_t kPkcs7CertificatesArea = 32768;

// ContentInfo { data, [0] { OCTET STRING content } } in a new block.
// RC_INVALID_ARG for a null content, length 0 or null outputs.
ResultCode Pkcs7WrapData(const uint8_t* content, uint32_t length, uint8_t** block, uint32_t* blockLength);
// The content type of a ContentInfo: a SEQUENCE whose first child is an OID
// followed by [0] (else RC_INVALID_ARG).
ResultCode Pkcs7ContentTypeOfDer(const uint8_t* der, uint32_t length, Pkcs7ContentType* type);
// A copy of the content of a ContentInfo of type data.
ResultCode Pkcs7GetDataContent(const DerNode* contentInfo, uint8_t** content, uint32_t* length);
// The plaintext of a ContentInfo of type encryptedData under a password.
ResultCode Pkcs7DecryptEncryptedData(const DerNode* contentInfo, const char* password, uint8_t** plain,
                                     uint32_t* length);
// The same two over DER bytes. RC_INVALID_ARG for a null or empty input, a
// null or empty password, or null outputs.
ResultCode Pkcs7GetDataContentDer(const uint8_t* der, uint32_t length, uint8_t** content,
                                  uint32_t* contentLength);
ResultCode Pkcs7ReadDataContentDer(const uint8_t* der, uint32_t length, uint8_t** content,
                                   uint32_t* contentLength);
ResultCode Pkcs7DecryptEncryptedDataDer(const uint8_t* der, uint32_t length, const char* password,
                                        uint8_t** plain, uint32_t* plainLength);

// A SignedData ContentInfo around one signer certificate and, when given, the
// content and a signature made over it with the certificate's key (RSA bytes
// as they are, SM2 raw r || s). Without a signature the digestAlgorithms and
// signerInfos SETs are empty. keyType is a KeyBlob type, hashId a HashAlgId.
ResultCode BuildPkcs7SignedData(uint32_t keyType, uint32_t hashId, const uint8_t* content,
                                uint32_t contentLength, const uint8_t* certificate, const uint8_t* signature,
                                uint32_t signatureLength, uint8_t** block, uint32_t* blockLength);
// Reads a SignedData ContentInfo. Every output may be null. The content and
// the signature follow the size protocol; a detached content gives length 0.
// certificates receives the DER of every certificate one after the other
// (room kPkcs7CertificatesArea bytes). Without a signer the algorithm, hash
// and signature length are 0. SM2 signatures come out as r || s. Structural
// mismatches are RC_INVALID_ARG, DER and OID errors RC_BAD_DATA, outputs
// beyond the work areas RC_DOES_NOT_FIT.
ResultCode ParsePkcs7SignedData(const uint8_t* der, uint32_t length, uint8_t* content,
                                uint32_t* contentLength, uint8_t* certificates, uint32_t* certificateCount,
                                PkiAlgorithmCode* algorithm, uint32_t* hashId, uint8_t* signature,
                                uint32_t* signatureLength);
