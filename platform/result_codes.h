#pragma once
// The result of every function of the platform library, the system operations,
// the actions, the engine's parts and the cryptography library. 0 is success;
// values that Windows returns (GetLastError values, HRESULTs) pass through
// unchanged; the library's own family is 0xE06xxxxx, plus one informational code.

#include <cstdint>

using ResultCode = uint32_t;

constexpr ResultCode RC_SUCCESS = 0;
constexpr ResultCode RC_WAIT_FAILED = 0xE0600001u;
constexpr ResultCode RC_NO_MEMORY = 0xE0600002u;
constexpr ResultCode RC_BAD_DATA = 0xE0600003u;
constexpr ResultCode RC_DOES_NOT_FIT = 0xE0600004u;
constexpr ResultCode RC_BUFFER_TOO_SMALL = 0xE0600005u;
constexpr ResultCode RC_VERIFY_FAILED = 0xE0600006u;
constexpr ResultCode RC_INVALID_ARG = 0xE0600007u;
constexpr ResultCode RC_NOT_FOUND = 0xE0600008u;
constexpr ResultCode RC_OFFSET_OUT_OF_RANGE = 0xE0600009u;
constexpr ResultCode RC_LENGTH_OUT_OF_RANGE = 0xE060000Au;
constexpr ResultCode RC_TIMEOUT = 0xE060000Bu;
constexpr ResultCode RC_PEER_GONE = 0xE060000Cu;
constexpr ResultCode RC_NO_ISSUER = 0xE060000Fu;
constexpr ResultCode RC_UNSUPPORTED = 0xE0600013u;
constexpr ResultCode RC_OPEN_FAILED = 0xE0600015u;
constexpr ResultCode RC_KDF_FAILED = 0xE0600016u;
constexpr ResultCode RC_NO_BROWSER = 0xE0600017u;
constexpr ResultCode RC_RANDOM_FAILED = 0xE0600018u;
constexpr ResultCode RC_WRITE_FAILED = 0xE060001Au;
constexpr ResultCode RC_NULL_OBJECT = 0xE060001Cu;
constexpr ResultCode RC_NO_CHANNEL_MANAGER = 0xE060001Du;
constexpr ResultCode RC_EXCEPTION = 0xE0600FFFu;
constexpr ResultCode RC_CANCELLED = 0xE0603007u;
constexpr ResultCode RC_XML_NO_ATTRIBUTE = 0xE0607003u;
constexpr ResultCode RC_XML_LOAD_FAILED = 0xE0609000u;
constexpr ResultCode RC_ACTION_NOT_DESCRIBED = 0xE0609001u;
constexpr ResultCode RC_GENERAL_FAILURE = 0xE0FFFFFFu;
// Informational, not an error: the user answered No to closing the programs
// that hold the key's modules.
constexpr ResultCode RC_USER_DECLINED = 0x60600004u;

constexpr bool Succeeded(ResultCode rc) {
    return rc == RC_SUCCESS;
}
constexpr bool Failed(ResultCode rc) {
    return rc != RC_SUCCESS;
}

#define RETURN_IF_FAILED(expr)                       \
    do {                                             \
        const ResultCode rc_once_ = (expr);          \
        if (rc_once_ != RC_SUCCESS) return rc_once_; \
    } while (0)
