#include <doctest.h>
#include <windows.h>
#include <urlmon.h>

#include <cstring>
#include <string>

#include "installer/app/ie_zone_settings.h"
#include "tests/support/standins/registration.h"

TEST_CASE("Internet Explorer version texts of 7 or later are told apart from older and odd ones") {
    struct Case {
        const wchar_t* text;
        BOOL expected;
    };
    const Case cases[] = {
        {L"11.0.9600.18860", TRUE},
        {L"10.0", TRUE},
        {L"7.0", TRUE},
        {L"6.0.2900.2180", FALSE},
        {L"5.5", FALSE},
        {L"7a", FALSE},
        {L"8,0", FALSE},
        {L"", FALSE},
    };
    for (const Case& c : cases) {
        CAPTURE(std::wstring(c.text));
        CHECK(IeVersionTextIsAtLeast7(c.text, static_cast<DWORD>((wcslen(c.text) + 1) * sizeof(wchar_t))) ==
              c.expected);
    }
    // A value that fills its 80 bytes has no terminator: only its bytes are read.
    wchar_t full[41];
    for (wchar_t& c : full)
        c = L'9';
    full[40] = L'x';
    CHECK(IeVersionTextIsAtLeast7(full, 80) == TRUE);
    CHECK(IeVersionTextIsAtLeast7(full, 82) == FALSE);
    CHECK(IeVersionTextIsAtLeast7(full, 0) == FALSE);
}

TEST_CASE("the trusted zone is set to its recommended level with the ActiveX actions allowed") {
    StandInRegistration standIns;
    REQUIRE(WriteTrustedZoneSettings() == TRUE);

    DWORD syncMode = 0;
    DWORD size = sizeof(syncMode);
    CHECK(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                       L"SyncMode5", RRF_RT_REG_DWORD, nullptr, &syncMode, &size) == ERROR_SUCCESS);
    CHECK(syncMode == 3);

    CoInitialize(nullptr);
    IInternetZoneManager* zones = nullptr;
    REQUIRE(SUCCEEDED(CoCreateInstance(CLSID_InternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IInternetZoneManager, reinterpret_cast<void**>(&zones))));
    ZONEATTRIBUTES attributes{};
    attributes.cbSize = sizeof(attributes);
    REQUIRE(SUCCEEDED(zones->GetZoneAttributes(2, &attributes)));
    CHECK(attributes.dwTemplateCurrentLevel == attributes.dwTemplateRecommended);
    zones->Release();
    // The user's policies of a zone are values named by the action in hex.
    for (const wchar_t* action : {L"2201", L"1405", L"1201", L"1001"}) {
        CAPTURE(std::wstring(action));
        DWORD policy = 0xFF;
        size = sizeof(policy);
        CHECK(RegGetValueW(HKEY_CURRENT_USER,
                           L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2",
                           action, RRF_RT_REG_DWORD, nullptr, &policy, &size) == ERROR_SUCCESS);
        CHECK(policy == URLPOLICY_ALLOW);
    }
    CoUninitialize();
}
