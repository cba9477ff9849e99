#include <doctest.h>
#include <windows.h>
#include <urlmon.h>

#include "installer/sysops/trusted_zone.h"
#include "tests/support/standins/registration.h"

namespace {

// Zone 2's attribute flags as the system keeps them.
DWORD ZoneTwoFlags() {
    CoInitialize(nullptr);
    IInternetZoneManager* zones = nullptr;
    DWORD flags = 0xFFFFFFFF;
    if (SUCCEEDED(CoCreateInstance(CLSID_InternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IInternetZoneManager, reinterpret_cast<void**>(&zones)))) {
        ZONEATTRIBUTES attributes{};
        attributes.cbSize = sizeof(attributes);
        if (SUCCEEDED(zones->GetZoneAttributes(2, &attributes))) flags = attributes.dwFlags;
        zones->Release();
    }
    CoUninitialize();
    return flags;
}

// Zone 2 as a fresh system has it: verification required.
void RequireVerification() {
    CoInitialize(nullptr);
    IInternetZoneManager* zones = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_InternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IInternetZoneManager, reinterpret_cast<void**>(&zones)))) {
        ZONEATTRIBUTES attributes{};
        attributes.cbSize = sizeof(attributes);
        if (SUCCEEDED(zones->GetZoneAttributes(2, &attributes))) {
            attributes.dwFlags |= ZAFLAGS_REQUIRE_VERIFICATION;
            zones->SetZoneAttributes(2, &attributes);
        }
        zones->Release();
    }
    CoUninitialize();
}

// S_OK exactly when the thread held no COM initialisation before.
HRESULT ProbeComLeft() {
    const HRESULT hr = CoInitialize(nullptr);
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr;
}

}  // namespace

TEST_CASE("a trusted site is mapped into zone 2 with verification lifted only for the call") {
    StandInRegistration standIns;
    RequireVerification();
    REQUIRE((ZoneTwoFlags() & ZAFLAGS_REQUIRE_VERIFICATION) != 0);

    CHECK(AddTrustedSiteUrl(L"http://*.bank.example") == RC_SUCCESS);
    CHECK(StandInRegistration::Trace(L"ZoneMap", L"http://*.bank.example") == 2);
    CHECK((StandInRegistration::Trace(nullptr, L"FlagsAtMapping") & ZAFLAGS_REQUIRE_VERIFICATION) == 0);
    CHECK((ZoneTwoFlags() & ZAFLAGS_REQUIRE_VERIFICATION) != 0);
    CHECK(ProbeComLeft() == S_OK);

    // The mapping call's own answer for a pattern that is there already.
    CHECK(AddTrustedSiteUrl(L"http://*.bank.example") == 0x80070050u);

    CHECK(RemoveTrustedSiteUrl(L"http://*.bank.example") == RC_SUCCESS);
    CHECK(StandInRegistration::Trace(L"ZoneMap", L"http://*.bank.example") == 0);
    CHECK(ProbeComLeft() == S_OK);
}

TEST_CASE("a failed mapping still leaves the zone requiring verification") {
    StandInRegistration standIns;
    RequireVerification();
    CHECK(AddTrustedSiteUrl(L"https://fail.bank.example") == static_cast<ResultCode>(E_FAIL));
    CHECK((StandInRegistration::Trace(nullptr, L"FlagsAtMapping") & ZAFLAGS_REQUIRE_VERIFICATION) == 0);
    CHECK((ZoneTwoFlags() & ZAFLAGS_REQUIRE_VERIFICATION) != 0);
    CHECK(RemoveTrustedSiteUrl(L"https://fail.bank.example") == static_cast<ResultCode>(E_FAIL));
    CHECK((ZoneTwoFlags() & ZAFLAGS_REQUIRE_VERIFICATION) != 0);
}

TEST_CASE("an empty pattern maps nothing") {
    StandInRegistration standIns;
    CHECK(AddTrustedSiteUrl(nullptr) == RC_INVALID_ARG);
    CHECK(RemoveTrustedSiteUrl(L"") == RC_INVALID_ARG);
    CHECK(AddTrustedSiteUrlA("") == RC_INVALID_ARG);
    CHECK(AddTrustedSiteUrlA(nullptr) == RC_NO_MEMORY);
    CHECK(StandInRegistration::Trace(nullptr, L"MappingCalls") == 0);
}
