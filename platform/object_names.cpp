#include "platform/object_names.h"

#include "platform/bounded_text.h"
#include "platform/namespace_functions.h"
#include "platform/object_namespace.h"

bool UsesGlobalObjectNames(int globalFlag, OsVersionCode version, bool hasNamespaceFunctions) {
    // kOsVersionUnknown sorts above every version and so counts as a newer system.
    return globalFlag != 0 || version < kOsVersionVista || !hasNamespaceFunctions;
}

ResultCode BuildKernelObjectName(int globalFlag, const char* kindSuffix, const char* name, char* out,
                                 size_t outSize) {
    if (!out || outSize == 0) return RC_INVALID_ARG;
    char prefix[260] = {};
    if (UsesGlobalObjectNames(globalFlag, GetOsVersionCode(), HasNamespaceFunctions())) {
        SafeCopyTextA(prefix, sizeof prefix, kObjectNameGlobalPrefix);
    } else {
        NamespaceRecord record{};
        RETURN_IF_FAILED(OpenPrivateObjectNamespace(&record));
        SafeCopyTextA(prefix, sizeof prefix, record.alias);
    }
    // A name that does not fit is cut: the names are what other processes look for.
    SafeCopyTextA(out, outSize, prefix);
    SafeConcatA(out, outSize, kindSuffix ? kindSuffix : "");
    SafeConcatA(out, outSize, name ? name : "");
    return RC_SUCCESS;
}

ResultCode BuildSharedMemoryName(int globalFlag, const char* name, char* out, size_t outSize) {
    return BuildKernelObjectName(globalFlag, kSharedMemoryNameSuffix, name, out, outSize);
}

ResultCode BuildEventName(int globalFlag, const char* name, char* out, size_t outSize) {
    return BuildKernelObjectName(globalFlag, kEventNameSuffix, name, out, outSize);
}

ResultCode BuildMutexName(int globalFlag, const char* name, char* out, size_t outSize) {
    return BuildKernelObjectName(globalFlag, kMutexNameSuffix, name, out, outSize);
}
