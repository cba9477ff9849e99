#pragma once
// The names of the kernel objects the library creates or opens: a prefix, the
// kind's suffix and the caller's name, unchanged, with nothing between. The
// prefix is the alias of the library's private object namespace, or "Global"
// before Windows Vista, where the system lacks the namespace functions, or
// when globalFlag is non-zero.

#include <cstddef>

#include "platform/os_version.h"
#include "platform/result_codes.h"

constexpr char kObjectNameGlobalPrefix[] = "Global";
constexpr char kSharedMemoryNameSuffix[] = "\\SHARE_MEMORY_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280";
constexpr char kEventNameSuffix[] = "\\Event";
constexpr char kMutexNameSuffix[] = "\\Mutex";

// Whether a caller's name asks for a named object: null and "" do not.
inline bool IsObjectNamed(const char* name) {
    return name && name[0] != '\0';
}

// Whether a name lies under "Global" rather than the private namespace.
bool UsesGlobalObjectNames(int globalFlag, OsVersionCode version, bool hasNamespaceFunctions);

// Writes the full name into out (cut to outSize bytes, always terminated; a
// cut name is no error). 0, or the error of opening the private namespace,
// in which case out is left as it was.
ResultCode BuildKernelObjectName(int globalFlag, const char* kindSuffix, const char* name, char* out,
                                 size_t outSize);
ResultCode BuildSharedMemoryName(int globalFlag, const char* name, char* out, size_t outSize);
ResultCode BuildEventName(int globalFlag, const char* name, char* out, size_t outSize);
ResultCode BuildMutexName(int globalFlag, const char* name, char* out, size_t outSize);
