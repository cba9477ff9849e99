#include "platform/ipc/shared_block.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/remote_call_packer.h"
#include "platform/named_mutex.h"
#include "platform/object_names.h"
#include "platform/object_security.h"
#include "platform/security_attributes.h"
#include "platform/win_handles.h"

namespace {

constexpr char kLockMutexPrefix[] = "ShareMemoryMutext_";
constexpr uint32_t kBrokerPayloadSize = 8192;
constexpr uint32_t kBrokerHeartbeatMs = 1000;

struct BlockNames {
    char section[MAX_PATH];
    char mutex[MAX_PATH];
};

ResultCode BuildBlockNames(int globalFlag, const char* name, BlockNames* names) {
    RETURN_IF_FAILED(BuildSharedMemoryName(globalFlag, name, names->section, sizeof names->section));
    // The mutex functions put this name through the mutex name builder.
    SafeCopyTextA(names->mutex, sizeof names->mutex, kLockMutexPrefix);
    SafeConcatA(names->mutex, sizeof names->mutex, name);
    return RC_SUCCESS;
}

struct ViewTraits {
    using Value = uint8_t*;
    static uint8_t* Invalid() noexcept { return nullptr; }
    static void Release(uint8_t* view) noexcept { UnmapViewOfFile(view); }
};
using UniqueView = Owned<ViewTraits>;

// Maps the whole section; *mapped receives how many bytes the system mapped.
ResultCode MapSection(HANDLE section, UniqueView* view, SIZE_T* mapped) {
    view->reset(static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0)));
    if (!view->valid()) return GetLastError();
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(view->get(), &info, sizeof info) == 0) return GetLastError();
    *mapped = info.RegionSize;
    return RC_SUCCESS;
}

// Maps the whole section and reads N from its size word, which must fit the
// view that the system actually mapped.
ResultCode MapWhole(HANDLE section, UniqueView* view, uint32_t* usable) {
    SIZE_T mapped = 0;
    RETURN_IF_FAILED(MapSection(section, view, &mapped));
    uint32_t total = 0;
    std::memcpy(&total, view->get(), sizeof total);
    if (total < 4 || total > mapped) return RC_BAD_DATA;
    *usable = total - 4;
    return RC_SUCCESS;
}

ResultCode OpenSection(const char* sectionName, UniqueHandle* section) {
    section->reset(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, sectionName));
    return section->valid() ? RC_SUCCESS : GetLastError();
}

ResultCode MakeRecord(UniqueHandle& section, UniqueHandle& mutex, UniqueView& view, uint32_t usable,
                      uint64_t cookie, const char* brokerName, SharedBlock** out) {
    SharedBlock* block = nullptr;
    RETURN_IF_FAILED(AllocateArray(&block, 1));
    block->section = section.release();
    block->lockMutex = mutex.release();
    block->view = view.release();
    block->size = usable;
    block->cookieLow = static_cast<uint32_t>(cookie);
    block->cookieHigh = static_cast<uint32_t>(cookie >> 32);
    if (brokerName) SafeCopyTextA(block->brokerName, sizeof block->brokerName, brokerName);
    *out = block;
    return RC_SUCCESS;
}

ResultCode OpenOrCreateLockMutex(int globalFlag, const char* mutexName, UniqueHandle* mutex) {
    HANDLE h = nullptr;
    if (OpenNamedMutexEx(globalFlag, mutexName, &h) == RC_SUCCESS) {
        mutex->reset(h);
        return RC_SUCCESS;
    }
    int createdNew = 0;
    RETURN_IF_FAILED(CreateNamedMutexEx(globalFlag, mutexName, &createdNew, &h));
    mutex->reset(h);
    return RC_SUCCESS;
}

// Checked in this order; *empty tells a valid request for no bytes.
ResultCode CheckRange(const SharedBlock* block, uint32_t offset, const void* buffer, uint32_t n,
                      bool* empty) {
    *empty = false;
    if (!block || !block->section || !buffer) return RC_INVALID_ARG;
    if (offset >= block->size) return RC_OFFSET_OUT_OF_RANGE;
    if (n == 0) {
        *empty = true;
        return RC_SUCCESS;
    }
    if (n > block->size - offset) return RC_LENGTH_OUT_OF_RANGE;
    return RC_SUCCESS;
}

ChannelAddress BrokerAddress(const char* brokerName) {
    ChannelAddress address = {};
    address.kind = kChannelKindGlobal;
    SafeCopyTextA(address.name, sizeof address.name, brokerName);
    address.payloadSize = kBrokerPayloadSize;
    address.globalFlag = 1;
    return address;
}

struct ChannelCloser {
    ChannelHandle handle;
    ~ChannelCloser() {
        if (handle) CloseChannel(handle);
    }
};

// Packs a call behind the broker header, sends it and loads the packed reply
// into the packer. RC_BAD_DATA for anything that doesn't pack or read back.
ResultCode BrokerExchange(ChannelHandle channel, uint32_t command, CRemoteCallPacker& packer) {
    uint32_t packed = 0;
    packer.GetPackedData(nullptr, &packed);
    std::vector<uint8_t> message(sizeof(BrokerRequestHeader) + packed);
    BrokerRequestHeader header = {GetCurrentProcessId(), GetCurrentThreadId(), 0, command};
    std::memcpy(message.data(), &header, sizeof header);
    if (packed > 0 && !packer.GetPackedData(message.data() + sizeof header, &packed)) return RC_BAD_DATA;

    std::vector<uint8_t> reply(kBrokerPayloadSize);
    RETURN_IF_FAILED(TransactChannel(channel, message.data(), static_cast<uint32_t>(message.size()),
                                     reply.data(), static_cast<uint32_t>(reply.size())));
    uint32_t length = 0;
    std::memcpy(&length, reply.data(), sizeof length);
    // The reply comes from another process: its length must fit what arrived.
    if (length > reply.size() - sizeof length) return RC_BAD_DATA;
    if (!packer.LoadReply(reply.data() + sizeof length, length)) return RC_BAD_DATA;
    return RC_SUCCESS;
}

ResultCode RequestBrokerBlockImpl(const char* brokerName, uint32_t totalSize, const char* blockName,
                                  uint64_t* cookie) {
    if (!brokerName || !blockName || !cookie) return RC_INVALID_ARG;
    const ChannelAddress address = BrokerAddress(brokerName);
    ChannelHandle channel = nullptr;
    ResultCode rc = RC_SUCCESS;
    for (int attempt = 0; attempt < 10; ++attempt) {
        rc = OpenChannel(&address, kBrokerHeartbeatMs, &channel);
        if (rc == RC_SUCCESS) break;
        Sleep(500);
    }
    if (rc != RC_SUCCESS) return rc;
    ChannelCloser closer{channel};

    CRemoteCallPacker packer;
    char signature[256];
    SafeCopyTextA(signature, sizeof signature, "in,v,4;in,pz");
    if (!packer.PackArguments(signature, &totalSize, &blockName)) return RC_BAD_DATA;
    RETURN_IF_FAILED(BrokerExchange(channel, kBrokerCreateBlock, packer));
    uint32_t pid = 0, command = 0, status = 0, hasCookie = 0;
    uint64_t value = 0;
    if (!packer.UnpackReply(5, &pid, uint32_t{4}, &command, uint32_t{4}, &status, uint32_t{4}, &hasCookie,
                            uint32_t{4}, &value, uint32_t{8})) {
        return RC_BAD_DATA;
    }
    if (command != kBrokerCreateBlock) return RC_BAD_DATA;
    if (status == RC_SUCCESS) *cookie = hasCookie ? value : 0;
    return status;
}

ResultCode ReleaseBrokerBlockImpl(const char* brokerName, uint64_t cookie) {
    if (!brokerName) return RC_INVALID_ARG;
    const ChannelAddress address = BrokerAddress(brokerName);
    ChannelHandle channel = nullptr;
    RETURN_IF_FAILED(OpenChannel(&address, kBrokerHeartbeatMs, &channel));
    ChannelCloser closer{channel};
    CRemoteCallPacker packer;
    if (!packer.PackArguments("in,v,8", &cookie)) return RC_BAD_DATA;
    RETURN_IF_FAILED(BrokerExchange(channel, kBrokerReleaseBlock, packer));
    uint32_t pid = 0, command = 0, status = 0;
    if (!packer.UnpackReply(3, &pid, uint32_t{4}, &command, uint32_t{4}, &status, uint32_t{4}))
        return RC_BAD_DATA;
    if (command != kBrokerReleaseBlock) return RC_BAD_DATA;
    return status;
}

}  // namespace

HANDLE CreateLabeledFileMapping(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protection,
                                DWORD sizeHigh, DWORD sizeLow, const char* name) {
    OpenSecurity open;
    SECURITY_ATTRIBUTES defaults = open.Attributes(TRUE);
    if (!attributes) {
        if (!open.ok()) {
            SetLastError(ERROR_INVALID_SECURITY_DESCR);
            return nullptr;
        }
        attributes = &defaults;
    }
    HANDLE section = CreateFileMappingA(file, attributes, protection, sizeHigh, sizeLow, name);
    if (section) {
        const DWORD error = GetLastError();  // ERROR_ALREADY_EXISTS tells an attach
        SetLowIntegrityLabel(section);
        SetLastError(error);
    }
    return section;
}

ResultCode CreateLocalSection(const char* sectionName, uint32_t totalSize, HANDLE* out) {
    if (!out) return RC_INVALID_ARG;
    HANDLE section =
        CreateLabeledFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, totalSize, sectionName);
    if (!section) return GetLastError();
    *out = section;
    return RC_SUCCESS;
}

BOOL HasCreateGlobalPrivilege() {
    // PrivilegeCheck takes an impersonation token only: the thread's own, or
    // else an impersonation copy of the process token.
    HANDLE raw = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw)) {
        HANDLE primary = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &primary)) return FALSE;
        UniqueHandle process(primary);
        if (!DuplicateToken(process.get(), SecurityImpersonation, &raw)) return FALSE;
    }
    UniqueHandle token(raw);
    PRIVILEGE_SET set = {};
    set.PrivilegeCount = 1;
    set.Control = PRIVILEGE_SET_ALL_NECESSARY;
    if (!LookupPrivilegeValueA(nullptr, "SeCreateGlobalPrivilege", &set.Privilege[0].Luid)) return FALSE;
    BOOL held = FALSE;
    if (!PrivilegeCheck(token.get(), &set, &held)) return FALSE;
    return held;
}

ResultCode CreateSharedBlock(const char* name, uint32_t size, SharedBlock** out) {
    return CreateSharedBlockEx(nullptr, 0, name, size, out);
}

ResultCode CreateSharedBlockEx(const char* brokerName, int globalFlag, const char* name, uint32_t size,
                               SharedBlock** out) {
    if (!name || !out) return RC_INVALID_ARG;
    BlockNames names;
    RETURN_IF_FAILED(BuildBlockNames(globalFlag, name, &names));

    UniqueHandle section;
    UniqueView view;
    uint32_t usable = 0;
    uint64_t cookie = 0;
    ResultCode openError = OpenSection(names.section, &section);
    if (openError == RC_SUCCESS) {
        RETURN_IF_FAILED(MapWhole(section.get(), &view, &usable));
    } else {
        if (size == 0) return openError;
        if (size > UINT32_MAX - 4) return RC_INVALID_ARG;
        const uint32_t total = size + 4;
        bool attached = false;
        if (globalFlag == 0 || HasCreateGlobalPrivilege()) {
            HANDLE made = nullptr;
            RETURN_IF_FAILED(CreateLocalSection(names.section, total, &made));
            attached = GetLastError() == ERROR_ALREADY_EXISTS;
            section.reset(made);
        } else {
            RETURN_IF_FAILED(RequestBrokerBlock(brokerName, total, name, &cookie));
            RETURN_IF_FAILED(OpenSection(names.section, &section));
        }
        if (attached) {
            RETURN_IF_FAILED(MapWhole(section.get(), &view, &usable));
        } else {
            SIZE_T mapped = 0;
            RETURN_IF_FAILED(MapSection(section.get(), &view, &mapped));
            // The broker is another process: the section it made may be smaller than asked for.
            if (mapped < total) return RC_BAD_DATA;
            std::memset(view.get(), 0, total);
            std::memcpy(view.get(), &total, sizeof total);
            usable = size;
        }
    }
    UniqueHandle mutex;
    RETURN_IF_FAILED(OpenOrCreateLockMutex(globalFlag, names.mutex, &mutex));
    return MakeRecord(section, mutex, view, usable, cookie, brokerName, out);
}

ResultCode OpenSharedBlock(int globalFlag, const char* name, SharedBlock** out) {
    if (!name || !out) return RC_INVALID_ARG;
    BlockNames names;
    RETURN_IF_FAILED(BuildBlockNames(globalFlag, name, &names));
    UniqueHandle section;
    RETURN_IF_FAILED(OpenSection(names.section, &section));
    UniqueView view;
    uint32_t usable = 0;
    RETURN_IF_FAILED(MapWhole(section.get(), &view, &usable));
    HANDLE h = nullptr;
    if (OpenNamedMutexEx(globalFlag, names.mutex, &h) != RC_SUCCESS) return RC_OPEN_FAILED;
    UniqueHandle mutex(h);
    return MakeRecord(section, mutex, view, usable, 0, nullptr, out);
}

ResultCode CloseSharedBlock(SharedBlock* block) {
    if (!block || !block->section) return RC_INVALID_ARG;
    if (block->view) UnmapViewOfFile(block->view);
    CloseHandle(block->section);
    if (block->lockMutex) CloseHandle(block->lockMutex);
    const uint64_t cookie = static_cast<uint64_t>(block->cookieHigh) << 32 | block->cookieLow;
    if (cookie != 0) ReleaseBrokerBlock(block->brokerName, cookie);
    FillBytes(block, 0, sizeof *block);
    FreeArray(&block);
    return RC_SUCCESS;
}

ResultCode GetSharedBlockSize(const SharedBlock* block, uint32_t* size) {
    if (!block || !size) return RC_INVALID_ARG;
    *size = block->size;
    return RC_SUCCESS;
}

ResultCode GetSharedBlockData(const SharedBlock* block, uint32_t* address) {
    if (!block || !address || !block->view) return RC_INVALID_ARG;
    *address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block->view + 4));
    return RC_SUCCESS;
}

ResultCode LockSharedBlock(SharedBlock* block) {
    return LockSharedBlockTimeout(block, INFINITE);
}

ResultCode LockSharedBlockTimeout(SharedBlock* block, uint32_t ms) {
    if (!block) return RC_INVALID_ARG;
    return LockNamedMutex(block->lockMutex, ms);
}

ResultCode UnlockSharedBlock(SharedBlock* block) {
    if (!block) return RC_INVALID_ARG;
    return UnlockNamedMutex(block->lockMutex);
}

ResultCode ReadSharedBlock(SharedBlock* block, uint32_t offset, void* destination, uint32_t n) {
    bool empty = false;
    RETURN_IF_FAILED(CheckRange(block, offset, destination, n, &empty));
    if (empty) return RC_SUCCESS;
    RETURN_IF_FAILED(LockSharedBlock(block));
    std::memcpy(destination, block->view + 4 + offset, n);
    return UnlockSharedBlock(block);
}

ResultCode WriteSharedBlock(SharedBlock* block, uint32_t offset, const void* source, uint32_t n) {
    bool empty = false;
    RETURN_IF_FAILED(CheckRange(block, offset, source, n, &empty));
    if (empty) return RC_SUCCESS;
    RETURN_IF_FAILED(LockSharedBlock(block));
    std::memcpy(block->view + 4 + offset, source, n);
    return UnlockSharedBlock(block);
}

ResultCode RequestBrokerBlock(const char* brokerName, ...) {
    va_list args;
    va_start(args, brokerName);
    const uint32_t totalSize = va_arg(args, uint32_t);
    const char* blockName = va_arg(args, const char*);
    uint64_t* cookie = va_arg(args, uint64_t*);
    va_end(args);
    return RequestBrokerBlockImpl(brokerName, totalSize, blockName, cookie);
}

ResultCode ReleaseBrokerBlock(const char* brokerName, ...) {
    va_list args;
    va_start(args, brokerName);
    const uint64_t cookie = va_arg(args, uint64_t);
    va_end(args);
    return ReleaseBrokerBlockImpl(brokerName, cookie);
}
