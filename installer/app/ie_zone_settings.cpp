#include "installer/app/ie_zone_settings.h"

#include <urlmon.h>

#include "installer/sysops/com_apartment.h"
#include "installer/sysops/zone_classes.h"
#include "installer/sysops/registry_operations.h"
#include "platform/owned.h"

namespace {

// The ActiveX actions allowed in the zone, in the order they are set.
constexpr DWORD kAllowedActions[] = {
    0x2201,  // URLACTION_AUTOMATIC_ACTIVEX_UI
    0x1405,  // URLACTION_SCRIPT_SAFE_ACTIVEX
    0x1201,  // URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY
    0x1001,  // URLACTION_DOWNLOAD_SIGNED_ACTIVEX
};
constexpr DWORD kProtectedModeAction = 0x2500;  // URLACTION_LOWRIGHTS
constexpr DWORD kMaxVersionBytes = 80;

void SetPolicy(IInternetZoneManager* zones, DWORD action, DWORD policy) {
    zones->SetZoneActionPolicy(kTrustedSitesZone, action, reinterpret_cast<BYTE*>(&policy), sizeof(policy),
                               URLZONEREG_DEFAULT);
}

}  // namespace

BOOL IeVersionTextIsAtLeast7(const wchar_t* text, DWORD byteLength) {
    if (!text || byteLength == 0 || byteLength > kMaxVersionBytes) return FALSE;
    // The value need not be terminated: only its own bytes are looked at.
    const size_t capacity = byteLength / sizeof(wchar_t);
    size_t length = 0;
    while (length < capacity && text[length]) {
        const wchar_t c = text[length];
        if (c != L'.' && (c < L'0' || c > L'9')) return FALSE;
        ++length;
    }
    if (length == 0) return FALSE;
    const bool oneDigitMajor = length >= 2 && text[1] == L'.' && text[0] != L'.';
    return oneDigitMajor && text[0] < L'7' ? FALSE : TRUE;
}

BOOL IsIeVersionAtLeast7() {
    constexpr wchar_t kKey[] = L"Software\\Microsoft\\Internet Explorer\\";
    for (const wchar_t* name : {L"svcVersion", L"Version"}) {
        wchar_t text[kMaxVersionBytes / sizeof(wchar_t)] = {};
        DWORD size = sizeof(text);
        DWORD type = 0;
        if (QueryRegValue(HKEY_LOCAL_MACHINE, kKey, name, &type, text, &size, 0) == RC_SUCCESS) {
            return IeVersionTextIsAtLeast7(text, size);
        }
    }
    return FALSE;
}

BOOL IsIeProtectedModeCapable() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!::GetVersionExW(&version) || version.dwMajorVersion < 6) return FALSE;
    return IsIeVersionAtLeast7();
}

BOOL WriteTrustedZoneSettings() {
    const RegValueLocation syncMode{HKEY_CURRENT_USER,
                                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                    L"SyncMode5", 0};
    if (WriteRegDword(&syncMode, 3) != RC_SUCCESS) return FALSE;
    ComApartment com;
    if (FAILED(com.result())) return FALSE;
    ComPtr<IInternetZoneManager> zones;
    if (FAILED(::CoCreateInstance(kClsidInternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                                  kIidInternetZoneManager, reinterpret_cast<void**>(zones.put())))) {
        return FALSE;
    }
    ZONEATTRIBUTES attributes{};
    attributes.cbSize = sizeof(attributes);
    if (SUCCEEDED(zones.get()->GetZoneAttributes(kTrustedSitesZone, &attributes))) {
        attributes.dwTemplateCurrentLevel = attributes.dwTemplateRecommended;
        zones.get()->SetZoneAttributes(kTrustedSitesZone, &attributes);
    }
    for (DWORD action : kAllowedActions)
        SetPolicy(zones.get(), action, URLPOLICY_ALLOW);
    if (IsIeProtectedModeCapable()) SetPolicy(zones.get(), kProtectedModeAction, URLPOLICY_DISALLOW);
    return TRUE;
}
