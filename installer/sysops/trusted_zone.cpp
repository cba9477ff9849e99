#include "installer/sysops/trusted_zone.h"

#include <windows.h>
#include <urlmon.h>

#include "installer/sysops/com_apartment.h"
#include "installer/sysops/text_copies.h"
#include "platform/owned.h"

namespace {

constexpr DWORD kTrustedSitesZone = 2;

constexpr CLSID kClsidSecurityManager = {
    0x7B8A2D94, 0x0AC9, 0x11D1, {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};
constexpr IID kIidSecurityManager = {
    0x79EAC9EE, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr CLSID kClsidZoneManager = {
    0x7B8A2D95, 0x0AC9, 0x11D1, {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};
constexpr IID kIidZoneManager = {
    0x79EAC9EF, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

template <typename Interface>
HRESULT Create(const CLSID& clsid, const IID& iid, ComPtr<Interface>& out) {
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(out.put()));
}

}  // namespace

ResultCode ModifyTrustedZone(const wchar_t* url, int deleteFlag) {
    if (!url || !*url) return RC_INVALID_ARG;
    ComPtr<IInternetSecurityManager> security;
    HRESULT hr = Create(kClsidSecurityManager, kIidSecurityManager, security);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    ComPtr<IInternetZoneManager> zones;
    hr = Create(kClsidZoneManager, kIidZoneManager, zones);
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
