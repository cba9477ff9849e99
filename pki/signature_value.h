#pragma once
// Signature values between the wire and the library's raw forms: RSA
// signatures are the BIT STRING's bytes; SM2 and ECDSA signatures travel as
// DER SEQUENCE {INTEGER r, INTEGER s} and are raw r || s inside, two halves of
// equal width. Outputs follow the size protocol.

#include <cstdint>

#include "platform/result_codes.h"

struct DerNode;

// The raw signature of a BIT STRING for a key type or PkiAlgorithmCode: RSA
// as it is, a curve's at its byte length (SM2: 64 bytes), any other type at
// the width of the longer INTEGER.
//
// Every decoder here takes DER alone, as a signature to be verified must be:
// one SEQUENCE of two positive INTEGERs, lengths and INTEGERs in their
// shortest form, nothing after s or after the SEQUENCE; anything else is
// RC_BAD_DATA. Otherwise one signature would have many encodings.
ResultCode ParseSignatureValue(const DerNode* bits, uint32_t keyType, uint8_t* out, uint32_t* length);
// The same for a signature that is only read, never verified (a certificate
// parsed without its issuer's key): lengths in any form, an INTEGER with
// superfluous zeros or its sign bit set, bytes after s or after the SEQUENCE
// are taken as older producers wrote them.
ResultCode ReadSignatureValueLeniently(const DerNode* bits, uint32_t keyType, uint8_t* out, uint32_t* length);
// r || s at the width of the longer INTEGER.
ResultCode DecodeSignatureDer(const uint8_t* der, uint32_t length, uint8_t* out, uint32_t* outLength);
// r and s right-aligned in halves of halfWidth bytes each.
ResultCode PadSignatureHalves(uint32_t halfWidth, const uint8_t* rs, uint32_t length, uint8_t* out,
                              uint32_t* outLength);
ResultCode DecodeSignatureDerToWidth(const uint8_t* der, uint32_t length, uint32_t halfWidth, uint8_t* out,
                                     uint32_t* outLength);
ResultCode DecodeSm2SignatureDer(const uint8_t* der, uint32_t length, uint8_t* out, uint32_t* outLength);
// r || s (an even, nonzero length) to DER.
ResultCode SignatureRsToDer(const uint8_t* rs, uint32_t length, uint8_t* out, uint32_t* outLength);
ResultCode EncodeSignatureDer(const uint8_t* rs, uint32_t length, uint8_t* out, uint32_t* outLength);
