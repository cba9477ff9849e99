/*
 * Holds one group per curve in g_groups, where slot i belongs to row i of kEcCurves, and makes new
 * keys from these groups. EcCurveGroupsBuild fills the slots, EcCurveGroupsFree empties them, and
 * lookups find their slot through SlotOfCode. Nothing here locks, so building and freeing must not
 * overlap with lookups.
 */
#include "crypto/ec_curve.h"

#include <openssl/obj_mac.h>

#include "crypto/libcrypto_adapter.h"

const EcCurveRow kEcCurves[kEcCurveCount] = {
    {EC_CURVE_SM2, NID_sm2},
    {EC_CURVE_PRIME192V1, NID_X9_62_prime192v1},
    {EC_CURVE_SECP224R1, NID_secp224r1},
    {EC_CURVE_PRIME256V1, NID_X9_62_prime256v1},
    {EC_CURVE_SECP384R1, NID_secp384r1},
    {EC_CURVE_SECP521R1, NID_secp521r1},
    {EC_CURVE_SECP192K1, NID_secp192k1},
    {EC_CURVE_SECP224K1, NID_secp224k1},
    {EC_CURVE_SECP256K1, NID_secp256k1},
};

namespace {

EC_GROUP* g_groups[kEcCurveCount] = {};

int SlotOfCode(EcCurveCode code) {
    for (int i = 0; i < kEcCurveCount; ++i)
        if (kEcCurves[i].code == code) return i;
    return -1;
}

EC_GROUP* BuiltInGroup(int nid) {
    return EC_GROUP_new_by_curve_name(nid);
}

}  // namespace

ResultCode EcCurveGroupsBuild(EC_GROUP* (*make)(int nid)) {
    CryptoAdapterInit();
    for (int i = 0; i < kEcCurveCount; ++i) {
        // A repeated build replaces the group, so pointers that EcGetCurveGroup returned earlier
        // become invalid.
        if (g_groups[i]) EC_GROUP_free(g_groups[i]);
        g_groups[i] = make(kEcCurves[i].nid);
        // Stopping here leaves this slot null and the earlier ones filled; EcCurveGroupsFree or
        // another build releases them.
        if (!g_groups[i]) return RC_NO_MEMORY;
    }
    return RC_SUCCESS;
}

ResultCode EcCurveGroupsInit() {
    return EcCurveGroupsBuild(BuiltInGroup);
}

void EcCurveGroupsFree() {
    for (EC_GROUP*& group : g_groups) {
        if (group) EC_GROUP_free(group);
        group = nullptr;
    }
}

const EC_GROUP* EcGetCurveGroup(EcCurveCode code) {
    const int slot = SlotOfCode(code);
    return slot < 0 ? nullptr : g_groups[slot];
}

EC_KEY* EcNewKeyByCurveCode(EcCurveCode code) {
    const EC_GROUP* group = EcGetCurveGroup(code);
    if (!group || !CryptoAdapterInit()) return nullptr;
    UniqueEcKey key(EC_KEY_new());
    if (!key || !EC_KEY_set_group(key.get(), group)) return nullptr;
    return key.release();
}

EC_KEY* NewSm2EcKey() {
    return EcNewKeyByCurveCode(EC_CURVE_SM2);
}

int32_t EcCurveCodeFromNid(int nid) {
    for (const EcCurveRow& row : kEcCurves)
        if (row.nid == nid) return static_cast<int32_t>(row.code);
    return -1;
}
