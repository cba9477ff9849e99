#pragma once
// Names that must be new: a number from the run-time generator, seeded with
// the time in seconds, names the object; when something of that name is
// already there, the next number is drawn.

#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "platform/result_codes.h"

// Draws at most this many numbers before giving up.
constexpr int kFreshNameAttempts = 256;

// make(n) tries to create the object named by n and answers 0, the system's
// error, or ERROR_ALREADY_EXISTS / ERROR_FILE_EXISTS to have another number drawn.
template <typename Make>
ResultCode CreateWithFreshNumber(Make make) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    ResultCode rc = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
        rc = make(static_cast<unsigned>(std::rand()));
        if (rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS) return rc;
    }
    return rc;
}
