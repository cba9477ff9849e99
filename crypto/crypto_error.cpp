/*
 * Keeps one packed dependency error as the calling thread's Windows last-error value, replacing
 * the value that was there.
 */
#include "crypto/crypto_error.h"

#include <windows.h>

#include <openssl/err.h>

void CryptoSetError(uint32_t library, uint32_t function, uint32_t reason) {
    SetLastError(PackCryptoError(library, function, reason));
}

void CryptoClearError() {
    SetLastError(0);
}

int CryptoClearErrorIf(int flag) {
    if (flag) CryptoClearError();
    return 0;
}

CryptoErrorCode CryptoTakeDependencyError() {
    // Read before ERR_clear_error empties the queue; older queued errors are dropped with it.
    const unsigned long queued = ERR_peek_last_error();
    ERR_clear_error();
    if (queued == 0) return 0;
    const auto library = static_cast<uint32_t>(ERR_GET_LIB(queued));
    const auto reason = static_cast<uint32_t>(ERR_GET_REASON(queued));
    CryptoSetError(library, 0, reason);
    return PackCryptoError(library, 0, reason);
}
