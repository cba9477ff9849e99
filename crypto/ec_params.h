#pragma once
// The explicit-curve record of the API: a prime curve written as upper-case
// hexadecimal texts, each NUL-terminated. Its offsets cross the API.

#include <cstddef>
#include <cstdint>

struct EcCurveParams {
    uint32_t reserved;    // must be 0
    uint16_t fieldBits;   //
    uint16_t byteLength;  // ceil(fieldBits / 8), 1 to 256
    uint16_t fieldType;   // 1: prime field
    char p[257];          //
    char a[257];          //
    char b[257];          //
    char x[257];          // the generator
    char y[257];          //
    char order[513];      //
    uint8_t cofactor;     //
    char name[65];        //
    uint8_t padding[2];   // zero
};
static_assert(sizeof(EcCurveParams) == 1876, "EcCurveParams is a record format");
static_assert(offsetof(EcCurveParams, fieldBits) == 4 && offsetof(EcCurveParams, byteLength) == 6 &&
              offsetof(EcCurveParams, fieldType) == 8 && offsetof(EcCurveParams, p) == 10 &&
              offsetof(EcCurveParams, a) == 267 && offsetof(EcCurveParams, b) == 524 &&
              offsetof(EcCurveParams, x) == 781 && offsetof(EcCurveParams, y) == 1038 &&
              offsetof(EcCurveParams, order) == 1295 && offsetof(EcCurveParams, cofactor) == 1808 &&
              offsetof(EcCurveParams, name) == 1809 && offsetof(EcCurveParams, padding) == 1874);
