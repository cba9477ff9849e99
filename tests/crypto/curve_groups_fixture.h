#pragma once
// Builds the cached curve groups for one test and frees them afterwards, as
// the library's start and stop do.

#include <doctest.h>

#include "crypto/ec_curve.h"

struct CurveGroupsFixture {
    CurveGroupsFixture() { REQUIRE(EcCurveGroupsInit() == RC_SUCCESS); }
    ~CurveGroupsFixture() { EcCurveGroupsFree(); }
};
