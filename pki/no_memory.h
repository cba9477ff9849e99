#pragma once
// Allocation failures inside the library's C++ code become RC_NO_MEMORY at
// the C-shaped entry points, so that no exception leaves them.

#include <new>

#include "platform/result_codes.h"

template <typename Body>
ResultCode NoMemoryOnThrow(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
}
