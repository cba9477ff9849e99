#include "installer/sysops/trusted_zone.h"

#include <windows.h>
#include <urlmon.h>

#include "installer/sysops/com_apartment.h"
#include "installer/sysops/zone_classes.h"
#include "installer/sysops/text_copies.h"
#include "platform/owned.h"

namespace {

template <typename Interface>
HRESULT Create(const CLSID& clsid, const IID& iid, ComPtr<Interface>& out) {
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(out.put()));
}

}  // namespace

ResultCode ModifyTrustedZone(const wchar_t* url, int deleteFlag) {
    if (!url || !*url) return RC_INVALID_ARG;
    ComPtr<IInternetSecurityManager> security;
    HRESULT hr = Create(kClsidInternetSecurityManager, kIidInternetSecurityManager, security);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    ComPtr<IInternetZoneManager> zones;
    hr = Create(kClsidInternetZoneManager, kIidInternetZoneManager, zones);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);

    const DWORD mapping = deleteFlag ? SZM_DELETE : SZM_CREATE;
    ZONEATTRIBUTES attributes{};
    attributes.cbSize = sizeof(attributes);
    const bool verifies = SUCCEEDED(zones.get()->GetZoneAttributes(kTrustedSitesZone, &attributes)) &&
                          (attributes.dwFlags & ZAFLAGS_REQUIRE_VERIFICATION);
    if (!verifies)
        return static_cast<ResultCode>(security.get()->SetZoneMapping(kTrustedSitesZone, url, mapping));

    // A pattern whose sites offer no server verification can be mapped only
    // while the zone does not require it. The requirement comes back whatever
    // the mapping call did, so that a failure never leaves the zone weaker.
    attributes.dwFlags &= ~ZAFLAGS_REQUIRE_VERIFICATION;
    zones.get()->SetZoneAttributes(kTrustedSitesZone, &attributes);
    hr = security.get()->SetZoneMapping(kTrustedSitesZone, url, mapping);
    attributes.dwFlags |= ZAFLAGS_REQUIRE_VERIFICATION;
    zones.get()->SetZoneAttributes(kTrustedSitesZone, &attributes);
    return static_cast<ResultCode>(hr);
}

ResultCode SetTrustedSiteMapping(const wchar_t* url, int deleteFlag) {
    ComApartment com;
    return ModifyTrustedZone(url, deleteFlag);
}

ResultCode AddTrustedSiteUrl(const wchar_t* url) {
    ComApartment com;
    return SetTrustedSiteMapping(url, 0);
}

ResultCode RemoveTrustedSiteUrl(const wchar_t* url) {
    return SetTrustedSiteMapping(url, 1);
}

ResultCode AddTrustedSiteUrlA(const char* url) {
    const WideCopy wide(url);
    return wide ? AddTrustedSiteUrl(wide.get()) : RC_NO_MEMORY;
}

ResultCode RemoveTrustedSiteUrlA(const char* url) {
    const WideCopy wide(url);
    return wide ? RemoveTrustedSiteUrl(wide.get()) : RC_NO_MEMORY;
}
