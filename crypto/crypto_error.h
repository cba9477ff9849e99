#pragma once
// Errors of the big-number and elliptic-curve dependency. They are not kept in
// a queue for callers: a failure leaves one packed CryptoErrorCode as the
// calling thread's last-error value (GetLastError). The library's own functions
// never read it; they return ResultCode values.

#include <cstdint>

// library << 24 | (function & 0xFFF) << 12 | (reason & 0xFFF); 0 is no error.
// The dependency's current series numbers no functions, so that field is 0
// for its errors.
using CryptoErrorCode = uint32_t;

constexpr uint32_t kCryptoLibBigNumber = 3;
constexpr uint32_t kCryptoLibRsa = 4;
constexpr uint32_t kCryptoLibEllipticCurve = 16;

constexpr CryptoErrorCode PackCryptoError(uint32_t library, uint32_t function, uint32_t reason) {
    return library << 24 | (function & 0xFFFu) << 12 | (reason & 0xFFFu);
}

// Packs the three numbers and makes them the thread's last-error value.
void CryptoSetError(uint32_t library, uint32_t function, uint32_t reason);
// Sets the thread's last-error value to 0.
void CryptoClearError();
// Clears the last-error value when flag is non-zero; always 0.
int CryptoClearErrorIf(int flag);
// Moves the most recent error the dependency queued into the thread's
// last-error value and empties the queue. Returns the packed value, 0 (and the
// last-error value untouched) when nothing was queued.
CryptoErrorCode CryptoTakeDependencyError();
