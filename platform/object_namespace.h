#pragma once
// The library's private object namespace. Its handles are valid only in the
// process that opened it, so each process keeps them in a small page-file
// section named after its process id and guarded by a mutex named the same
// way; every module of the process that carries the library meets the same
// record.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

constexpr char kLibraryGuid[] = "D1F14A9F-D7A0-4a22-9EE9-19DC2078C280";
constexpr char kNamespaceBoundaryName[] = "BOUNDARY_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280";
constexpr char kNamespaceAlias[] = "NAMESPACE_D1F14A9F-D7A0-4a22-9EE9-19DC2078C280";
constexpr char kNamespaceStoreMutexFormat[] = "Local\\QuorbelV2_Mutex_%s_%d";
constexpr char kNamespaceStoreSectionFormat[] = "Local\\QuorbelV2_MapFile_%s_%d";
constexpr uint32_t kNamespaceStoreSize = 1024;

// The head of the per-process store, as every module of the process sees it.
// The namespace is open while ns is non-null.
struct NamespaceRecord {
    HMODULE kernel32;  // the module the namespace functions came from
    HANDLE boundary;   // boundary descriptor, or null
    HANDLE ns;         // private namespace, or null
    char boundaryName[260];
    char alias[260];
};
static_assert(sizeof(void*) == 4, "the store's layout is that of a 32-bit process");
static_assert(offsetof(NamespaceRecord, boundary) == 4);
static_assert(offsetof(NamespaceRecord, ns) == 8);
static_assert(offsetof(NamespaceRecord, boundaryName) == 12);
static_assert(offsetof(NamespaceRecord, alias) == 272);
static_assert(sizeof(NamespaceRecord) == 532);

// Opens or creates this process's private namespace; when record is given it
// receives a copy of the store's record. 0 or the system's error of the step
// that failed (also where the system lacks the namespace functions).
ResultCode OpenPrivateObjectNamespace(NamespaceRecord* record);
// Closes this process's namespace and deletes its boundary descriptor; a
// later open creates it again. 0, or the system's error when the store does
// not exist or cannot be mapped.
ResultCode ClosePrivateObjectNamespace();
// Creates or opens the namespace into the mapped record, the store mutex held.
// 1 when the record now holds a namespace, 0 otherwise (the record is left
// without a boundary descriptor then).
int CreatePrivateObjectNamespace(NamespaceRecord* record);

// The names of this process's store mutex and section.
void FormatNamespaceStoreNames(char* mutexName, size_t mutexSize, char* sectionName, size_t sectionSize);
