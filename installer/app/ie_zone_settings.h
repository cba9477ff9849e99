#pragma once
// Internet Explorer settings that an install leaves for the Trusted sites zone.

#include <windows.h>

// Writes SyncMode5, sets zone 2's template level to its recommended one and
// allows four ActiveX URL actions there; on Windows Vista and later with
// Internet Explorer 7 or later also turns Protected Mode off for the zone.
// FALSE when the registry write, COM or the zone manager fails.
BOOL WriteTrustedZoneSettings();

// TRUE on Windows 6.0 or later with Internet Explorer 7 or later.
BOOL IsIeProtectedModeCapable();

// TRUE when Internet Explorer's version ("svcVersion", else "Version") is 7 or later.
BOOL IsIeVersionAtLeast7();

// The version rule on a registry value of byteLength bytes: 1 to 80 bytes of
// digits and dots, and not a one-digit major version below 7.
BOOL IeVersionTextIsAtLeast7(const wchar_t* text, DWORD byteLength);
