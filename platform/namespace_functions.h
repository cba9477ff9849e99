#pragma once
// The private-namespace functions of kernel32, which systems before Vista
// lack; they are looked up at run time.

#include <windows.h>

struct NamespaceFunctions {
    HANDLE(WINAPI* createBoundaryDescriptorA)(LPCSTR name, ULONG flags);
    VOID(WINAPI* deleteBoundaryDescriptor)(HANDLE boundary);
    BOOL(WINAPI* addSidToBoundaryDescriptor)(HANDLE* boundary, PSID sid);
    HANDLE(WINAPI* createPrivateNamespaceA)(LPSECURITY_ATTRIBUTES attributes, LPVOID boundary, LPCSTR alias);
    HANDLE(WINAPI* openPrivateNamespaceA)(LPVOID boundary, LPCSTR alias);
    BOOLEAN(WINAPI* closePrivateNamespace)(HANDLE ns, ULONG flags);
};

// The functions the library calls: those module offers (a missing one stays
// null), or the stand-ins a test put in place.
NamespaceFunctions LookUpNamespaceFunctions(HMODULE module);
// True when the running system has every one of them.
bool HasNamespaceFunctions();

// Tests put stand-ins here; null restores the system's functions. The
// product never calls it.
void SetNamespaceFunctionsForTesting(const NamespaceFunctions* functions);
