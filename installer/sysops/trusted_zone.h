#pragma once
// Internet Explorer's Trusted sites zone (zone 2): mapping URL patterns in and
// out through the Internet security and zone managers.

#include "platform/result_codes.h"

// Maps the pattern into zone 2. COM is initialised for the calling thread
// around the call. An existing mapping gives HRESULT_FROM_WIN32(ERROR_FILE_EXISTS).
ResultCode AddTrustedSiteUrl(const wchar_t* url);
ResultCode AddTrustedSiteUrlA(const char* url);

// Removes the pattern from zone 2; the mapping call's HRESULT is the result.
ResultCode RemoveTrustedSiteUrl(const wchar_t* url);
ResultCode RemoveTrustedSiteUrlA(const char* url);

// ModifyTrustedZone inside its own COM initialisation. deleteFlag 1 unmaps.
ResultCode SetTrustedSiteMapping(const wchar_t* url, int deleteFlag);

// Maps (deleteFlag 0) or unmaps (1) the pattern in zone 2. RC_INVALID_ARG for a
// null or empty URL; else the failing creation's HRESULT or the mapping call's.
// While the zone requires server verification the flag is cleared for the
// mapping call and set again afterwards, whatever the call's outcome.
// The caller has initialised COM.
ResultCode ModifyTrustedZone(const wchar_t* url, int deleteFlag);
