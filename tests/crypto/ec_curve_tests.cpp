/*
 * Checks which curve groups the registry hands out before a start, after a full start, after a
 * start that breaks off, and after a stop. The registry is shared by the whole process, so each
 * test frees what it built, and the first one also frees before it looks.
 */
#include <doctest.h>

#include <initializer_list>

#include <openssl/obj_mac.h>

#include "crypto/ec_curve.h"

namespace {

constexpr EcCurveCode kNine[] = {2, 257, 258, 259, 260, 261, 273, 274, 275};
// Most of these lie directly beside the valid codes, where an error in a range check would show.
constexpr EcCurveCode kNotCurves[] = {0, 1, 256, 262, 272, 276, 511};

int g_made = 0;
// Counts its calls in g_made, which must be set to zero before each use, and returns null on the
// fourth call alone.
EC_GROUP* FailAtFourth(int nid) {
    return ++g_made == 4 ? nullptr : EC_GROUP_new_by_curve_name(nid);
}

}  // namespace

TEST_CASE("the registry holds the nine curves only between start and stop") {
    EcCurveGroupsFree();
    for (EcCurveCode code : kNine)
        CHECK(EcGetCurveGroup(code) == nullptr);
    REQUIRE(EcCurveGroupsInit() == RC_SUCCESS);
    struct Row {
        EcCurveCode code;
        int nid;
    };
    const Row rows[] = {
        {2, NID_sm2},         {257, NID_X9_62_prime192v1}, {258, NID_secp224r1}, {259, NID_X9_62_prime256v1},
        {260, NID_secp384r1}, {261, NID_secp521r1},        {273, NID_secp192k1}, {274, NID_secp224k1},
        {275, NID_secp256k1}};
    for (const Row& row : rows) {
        CAPTURE(row.code);
        const EC_GROUP* group = EcGetCurveGroup(row.code);
        REQUIRE(group != nullptr);
        CHECK(EC_GROUP_get_curve_name(group) == row.nid);
        CHECK(EcCurveCodeFromNid(row.nid) == static_cast<int32_t>(row.code));
    }
    for (EcCurveCode code : kNotCurves)
        CHECK(EcGetCurveGroup(code) == nullptr);
    // OpenSSL knows this curve, but the registry has no code for it.
    CHECK(EcCurveCodeFromNid(NID_secp112r1) == -1);
    CHECK(EcCurveCodeFromNid(0) == -1);
    EcCurveGroupsFree();
    for (EcCurveCode code : kNine)
        CHECK(EcGetCurveGroup(code) == nullptr);
    CHECK(EcNewKeyByCurveCode(EC_CURVE_PRIME256V1) == nullptr);
}

TEST_CASE("a start that cannot build the fourth group keeps the three before it") {
    g_made = 0;
    CHECK(EcCurveGroupsBuild(FailAtFourth) == RC_NO_MEMORY);
    CHECK(EcGetCurveGroup(EC_CURVE_SM2) != nullptr);
    CHECK(EcGetCurveGroup(EC_CURVE_PRIME192V1) != nullptr);
    CHECK(EcGetCurveGroup(EC_CURVE_SECP224R1) != nullptr);
    // The fifth call would have succeeded, so empty entries from 260 on show that building stopped
    // at the failure.
    for (EcCurveCode code : {259u, 260u, 261u, 273u, 274u, 275u})
        CHECK(EcGetCurveGroup(code) == nullptr);
    // A later start builds all nine again.
    REQUIRE(EcCurveGroupsInit() == RC_SUCCESS);
    for (EcCurveCode code : kNine)
        CHECK(EcGetCurveGroup(code) != nullptr);
    EcCurveGroupsFree();
}

TEST_CASE("keys take a copy of the cached group") {
    REQUIRE(EcCurveGroupsInit() == RC_SUCCESS);
    EC_KEY* key = NewSm2EcKey();
    REQUIRE(key != nullptr);
    // A key sharing the cached group would be left with a dangling pointer after
    // EcCurveGroupsFree.
    CHECK(EC_KEY_get0_group(key) != EcGetCurveGroup(EC_CURVE_SM2));
    CHECK(EC_GROUP_get_curve_name(EC_KEY_get0_group(key)) == NID_sm2);
    EcCurveGroupsFree();
    // The key outlives the registry.
    CHECK(EC_KEY_generate_key(key) == 1);
    EC_KEY_free(key);
}
