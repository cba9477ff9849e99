#pragma once
// The library's curve numbering and the registry of cached curve groups. The
// nine groups are built once by the library's start-up and freed by its last
// stop (platform/upcalls.h declares the two); between them they are read-only,
// and keys and contexts take copies.

#include <cstdint>

#include <openssl/ec.h>

#include "platform/result_codes.h"
#include "platform/upcalls.h"

// Also the key type of elliptic-curve key blobs; every code but SM2's carries
// the bit 0x100.
using EcCurveCode = uint32_t;
constexpr EcCurveCode EC_CURVE_SM2 = 2;
constexpr EcCurveCode EC_CURVE_PRIME192V1 = 257;
constexpr EcCurveCode EC_CURVE_SECP224R1 = 258;
constexpr EcCurveCode EC_CURVE_PRIME256V1 = 259;
constexpr EcCurveCode EC_CURVE_SECP384R1 = 260;
constexpr EcCurveCode EC_CURVE_SECP521R1 = 261;
constexpr EcCurveCode EC_CURVE_SECP192K1 = 273;
constexpr EcCurveCode EC_CURVE_SECP224K1 = 274;
constexpr EcCurveCode EC_CURVE_SECP256K1 = 275;
// An explicit prime curve that is none of the nine.
constexpr EcCurveCode EC_CURVE_EXPLICIT = 511;

constexpr int kEcCurveCount = 9;

struct EcCurveRow {
    EcCurveCode code;
    int nid;  // the dependency's
};
// The nine curves, in the order the registry fills its slots.
extern const EcCurveRow kEcCurves[kEcCurveCount];

// The same as EcCurveGroupsInit with the group of each NID made by make; the
// start-up passes the dependency's EC_GROUP_new_by_curve_name.
ResultCode EcCurveGroupsBuild(EC_GROUP* (*make)(int nid));

// The cached group of one of the nine codes, else null (also before start-up).
const EC_GROUP* EcGetCurveGroup(EcCurveCode code);
// A new key on a copy of the code's cached group; null without a group or
// memory.
EC_KEY* EcNewKeyByCurveCode(EcCurveCode code);
EC_KEY* NewSm2EcKey();
// The code of one of the nine NIDs, -1 for any other.
int32_t EcCurveCodeFromNid(int nid);
