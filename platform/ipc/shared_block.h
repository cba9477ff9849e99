#pragma once
// Shared blocks: named page-file sections that several processes map whole,
// with a size word at the start and a mutex of their own guarding every read
// and write. Offsets count from the usable area, after the size word. A
// global block that this process may not create is made by a broker service,
// asked over a channel; the block then keeps the broker's cookie and asks it
// to release the block when closed.
//
// Any process may write to a block, so a size word that doesn't fit the
// mapped view is refused (RC_BAD_DATA).

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"

struct SharedBlock {
    HANDLE section;
    HANDLE lockMutex;
    uint8_t* view;       // the whole section, size word first
    uint32_t size;       // usable bytes N
    uint32_t cookieLow;  // broker cookie, 0 unless a broker made the block
    uint32_t cookieHigh;
    char brokerName[260];
};

// The request the broker receives ahead of the packed call.
struct BrokerRequestHeader {
    uint32_t processId;
    uint32_t threadIdLow;
    uint32_t threadIdHigh;
    uint32_t command;  // kBrokerCreateBlock or kBrokerReleaseBlock
};
static_assert(sizeof(BrokerRequestHeader) == 16);
constexpr uint32_t kBrokerCreateBlock = 1;
constexpr uint32_t kBrokerReleaseBlock = 2;

ResultCode CreateSharedBlock(const char* name, uint32_t size, SharedBlock** out);
// Creates the block, or attaches to it when it exists (its own size wins).
// With the global flag and without SeCreateGlobalPrivilege the broker named by
// brokerName creates it.
ResultCode CreateSharedBlockEx(const char* brokerName, int globalFlag, const char* name, uint32_t size,
                               SharedBlock** out);
// RC_OPEN_FAILED when the block's lock mutex is missing; the system's error
// when the section is.
ResultCode OpenSharedBlock(int globalFlag, const char* name, SharedBlock** out);
// Unmaps and closes; a broker's block is released through the broker.
ResultCode CloseSharedBlock(SharedBlock* block);
ResultCode GetSharedBlockSize(const SharedBlock* block, uint32_t* size);
ResultCode GetSharedBlockData(const SharedBlock* block, uint32_t* address);
// The block's mutex is recursive: a holder may read and write.
ResultCode LockSharedBlock(SharedBlock* block);
ResultCode LockSharedBlockTimeout(SharedBlock* block, uint32_t ms);
ResultCode UnlockSharedBlock(SharedBlock* block);
// RC_OFFSET_OUT_OF_RANGE for offset >= N, RC_LENGTH_OUT_OF_RANGE when n runs
// past the area.
ResultCode ReadSharedBlock(SharedBlock* block, uint32_t offset, void* destination, uint32_t n);
ResultCode WriteSharedBlock(SharedBlock* block, uint32_t offset, const void* source, uint32_t n);

// A page-file or file section with the given (or, for null, the open and
// inheritable) attributes and the low integrity label; null on failure.
HANDLE CreateLabeledFileMapping(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protection,
                                DWORD sizeHigh, DWORD sizeLow, const char* name);
ResultCode CreateLocalSection(const char* sectionName, uint32_t totalSize, HANDLE* out);
// TRUE when the thread's token, else the process token, holds
// SeCreateGlobalPrivilege enabled; FALSE also when a token cannot be read.
BOOL HasCreateGlobalPrivilege();

// Broker requests over the channel named brokerName. The values after the
// name: RequestBrokerBlock(uint32_t totalSize, const char* blockName,
// uint64_t* cookie); ReleaseBrokerBlock(uint64_t cookie). The broker's status
// is returned; a message that can't be packed or a reply that can't be read,
// or that answers another command, is RC_BAD_DATA.
ResultCode RequestBrokerBlock(const char* brokerName, ...);
ResultCode ReleaseBrokerBlock(const char* brokerName, ...);
