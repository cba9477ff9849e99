#include "platform/ipc/channel.h"

#include <cstring>
#include <exception>
#include <new>

#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/owned.h"

namespace {

constexpr uint32_t kPeerWaitMs = 500;
constexpr uint32_t kPollWaitMs = 20;
constexpr uint32_t kHeartbeatPeriodMs = 10;
constexpr uint32_t kResponseKind = 1;
constexpr uint32_t kRequestMarker = 2;

ChannelManager* g_manager = nullptr;

// Runs a manager method: no manager and escaping exceptions become codes.
template <typename F>
ResultCode WithManager(F f) {
    ChannelManager* manager = g_manager;
    if (!manager) return RC_NO_CHANNEL_MANAGER;
    try {
        return f(*manager);
    } catch (...) {
        return RC_EXCEPTION;
    }
}

std::string ObjectName(const std::string& channel, const char* suffix) {
    char name[MAX_PATH];
    SafeCopyTextA(name, sizeof name, channel.c_str());
    SafeConcatA(name, sizeof name, suffix);
    return name;
}

// Holds a block's lock for a few reads and writes.
class BlockLock {
  public:
    explicit BlockLock(SharedBlock* block) : block_(block), rc_(LockSharedBlock(block)) {}
    ~BlockLock() {
        if (rc_ == RC_SUCCESS) UnlockSharedBlock(block_);
    }
    ResultCode result() const { return rc_; }

  private:
    SharedBlock* block_;
    ResultCode rc_;
};

ResultCode ReadHeader(SharedBlock* block, ChannelHeader* header) {
    return ReadSharedBlock(block, 0, header, sizeof *header);
}

// The block can be written by any process: a payload's place must lie
// inside the block.
bool PayloadInside(const SharedBlock* block, uint32_t offset, uint32_t length) {
    return offset <= block->size && length <= block->size - offset;
}

// Copies a response payload out as the header describes it.
ResultCode CopyResponse(SharedBlock* block, const ChannelHeader& header, void* buffer, uint32_t capacity) {
    if (buffer && header.payloadLength > capacity) return RC_BUFFER_TOO_SMALL;
    if (header.payloadLength == 0 || !buffer) return RC_SUCCESS;
    if (!PayloadInside(block, header.payloadOffset, header.payloadLength)) return RC_BAD_DATA;
    return ReadSharedBlock(block, header.payloadOffset, buffer, header.payloadLength);
}

ResultCode WaitPeer(const ChannelConnection& connection) {
    RETURN_IF_FAILED(ClearEvent(connection.connectedEvent));
    return WaitForEvent(connection.connectedEvent, kPeerWaitMs);
}

}  // namespace

class ChannelManager::TableLock {
  public:
    explicit TableLock(HANDLE mutex) : mutex_(mutex), ok_(LockNamedMutex(mutex, INFINITE) == RC_SUCCESS) {}
    ~TableLock() {
        if (ok_) UnlockNamedMutex(mutex_);
    }
    bool ok() const { return ok_; }

  private:
    HANDLE mutex_;
    bool ok_;
};

ChannelManager::ChannelManager() {
    HANDLE mutex = nullptr;
    if (CreateNamedMutex("", &mutex) == RC_SUCCESS) mutex_ = mutex;
}

ChannelManager::~ChannelManager() {
    if (mutex_) CloseHandle(mutex_);
}

int ChannelManager::FindConnectionByHandle(ChannelHandle handle, ChannelConnection* out) {
    TableLock lock(mutex_);
    if (!lock.ok()) return 0;
    const auto it = table_.find(handle);
    if (it == table_.end()) return 0;
    if (out) *out = it->second;
    return 1;
}

int ChannelManager::FindConnectionByName(const std::string& name, ChannelHandle* handle,
                                         ChannelConnection* out) {
    TableLock lock(mutex_);
    if (!lock.ok()) return 0;
    for (const auto& [key, entry] : table_) {
        if (entry.name == name) {
            if (handle) *handle = key;
            if (out) *out = entry;
            return 1;
        }
    }
    return 0;
}

int ChannelManager::AddConnection(ChannelHandle handle, const ChannelConnection& entry) {
    TableLock lock(mutex_);
    if (!lock.ok()) return 0;
    const auto it = table_.find(handle);
    if (it != table_.end() && it->second.name == entry.name) return 1;
    table_[handle] = entry;
    return 1;
}

int ChannelManager::UpdateConnection(ChannelHandle handle, const ChannelConnection& entry) {
    TableLock lock(mutex_);
    if (!lock.ok()) return 0;
    ChannelHandle named = nullptr;
    if (!FindConnectionByName(entry.name, &named, nullptr)) return 0;
    table_[handle] = entry;
    return 1;
}

int ChannelManager::RemoveConnection(ChannelHandle handle) {
    TableLock lock(mutex_);
    if (!lock.ok()) return 0;
    table_.erase(handle);
    return 1;
}

ResultCode OpenChannelObjects(const ChannelAddress* address, int globalFlag, const char* brokerName,
                              ChannelConnection* out, int createFlag) {
    if (!address || !out) return RC_INVALID_ARG;
    char nameBuffer[sizeof address->name + 1] = {};
    std::memcpy(nameBuffer, address->name, sizeof address->name);
    const std::string name = nameBuffer;
    if (name.empty()) return RC_BAD_DATA;
    ChannelConnection c;
    if (createFlag) {
        if (address->payloadSize > UINT32_MAX - kChannelHeaderSize) return RC_INVALID_ARG;
        RETURN_IF_FAILED(CreateSharedBlockEx(brokerName, globalFlag, name.c_str(),
                                             address->payloadSize + kChannelHeaderSize, &c.block));
    } else {
        RETURN_IF_FAILED(OpenSharedBlock(globalFlag, name.c_str(), &c.block));
    }
    int createdMutex = 0;
    uint32_t createdEvent = 0;
    ResultCode rc = CreateNamedMutexEx(globalFlag, ObjectName(name, "_Mutex_Communication").c_str(),
                                       &createdMutex, &c.communicationMutex);
    if (rc == RC_SUCCESS) {
        rc = CreateNamedEventEx(globalFlag, ObjectName(name, "_Event_Request").c_str(), &createdEvent,
                                &c.requestEvent);
    }
    if (rc == RC_SUCCESS) {
        rc = CreateNamedEventEx(globalFlag, ObjectName(name, "_Event_Response").c_str(), &createdEvent,
                                &c.responseEvent);
    }
    if (rc == RC_SUCCESS) {
        rc = CreateNamedEventEx(globalFlag, ObjectName(name, "_Event_Connected").c_str(), &createdEvent,
                                &c.connectedEvent);
    }
    if (rc != RC_SUCCESS) {
        CloseChannelObjects(&c);
        return rc;
    }
    c.name = name;
    c.refCount = 1;
    c.server = createFlag ? 1 : 0;
    *out = c;
    return RC_SUCCESS;
}

void CloseChannelObjects(ChannelConnection* c) {
    if (!c) return;
    if (c->heartbeat) StopWorkerThread(c->heartbeat);
    if (c->block) CloseSharedBlock(c->block);
    for (HANDLE* h : {&c->requestEvent, &c->responseEvent, &c->connectedEvent, &c->communicationMutex}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    c->heartbeat = nullptr;
    c->block = nullptr;
    c->name.clear();
}

DWORD WINAPI ChannelHeartbeatProc(void* param) {
    if (!param) return RC_INVALID_ARG;
    HeartbeatParam* record = static_cast<HeartbeatParam*>(param);
    // The creator stores the worker once StartWorkerThread has returned it.
    WorkerThread* worker = nullptr;
    while (!(worker = static_cast<WorkerThread*>(InterlockedCompareExchangePointer(
                 reinterpret_cast<void* volatile*>(&record->worker), nullptr, nullptr)))) {
        Sleep(1);
    }
    HANDLE connected = record->connectedEvent;
    FreeArray(&record);
    SetWorkerThreadState(worker, kWorkerRunning);
    while (!IsWorkerStopRequested(worker)) {
        const ResultCode rc = SignalEvent(connected);
        if (rc != RC_SUCCESS) return rc;
        Sleep(kHeartbeatPeriodMs);
    }
    return 0;
}

ResultCode ChannelManager::OpenChannel(const ChannelAddress* address, uint32_t timeoutMs,
                                       ChannelHandle* out) {
    if (!address || !out) return RC_INVALID_ARG;
    char nameBuffer[sizeof address->name + 1] = {};
    std::memcpy(nameBuffer, address->name, sizeof address->name);
    ChannelHandle handle = nullptr;
    ChannelConnection entry;
    const bool found = FindConnectionByName(nameBuffer, &handle, &entry) == 1;
    if (!found) {
        const bool global = address->kind == kChannelKindGlobal;
        RETURN_IF_FAILED(OpenChannelObjects(address, global ? static_cast<int>(address->globalFlag) : 0,
                                            global ? address->brokerName : nullptr, &entry, 0));
        handle = entry.block;
    }
    ResultCode rc = ClearEvent(entry.connectedEvent);
    if (rc == RC_SUCCESS) rc = WaitForEvent(entry.connectedEvent, timeoutMs);
    if (rc != RC_SUCCESS) {
        if (found) {
            RemoveConnection(handle);  // other holders may still use its objects
        } else {
            CloseChannelObjects(&entry);
        }
        return rc;
    }
    if (!found) {
        if (!AddConnection(handle, entry)) {
            CloseChannelObjects(&entry);
            return RC_PEER_GONE;
        }
    } else {
        TableLock lock(mutex_);
        ChannelConnection current;
        if (!lock.ok() || !FindConnectionByHandle(handle, &current)) return RC_PEER_GONE;
        ++current.refCount;
        if (!UpdateConnection(handle, current)) return RC_PEER_GONE;
    }
    *out = handle;
    return RC_SUCCESS;
}

ResultCode ChannelManager::CreateChannelServer(const ChannelAddress* address, ChannelHandle* out) {
    if (!address || !out) return RC_INVALID_ARG;
    char nameBuffer[sizeof address->name + 1] = {};
    std::memcpy(nameBuffer, address->name, sizeof address->name);
    ChannelHandle existing = nullptr;
    if (FindConnectionByName(nameBuffer, &existing, nullptr)) {
        *out = existing;
        return RC_SUCCESS;
    }
    const bool global = address->kind == kChannelKindGlobal;
    ChannelConnection entry;
    RETURN_IF_FAILED(OpenChannelObjects(address, global ? static_cast<int>(address->globalFlag) : 0,
                                        global ? address->brokerName : nullptr, &entry, 1));
    const ChannelHandle handle = entry.block;
    if (!AddConnection(handle, entry)) {
        CloseChannelObjects(&entry);
        return RC_PEER_GONE;
    }
    HeartbeatParam* param = nullptr;
    if (AllocateArray(&param, 1) != RC_SUCCESS) {
        RemoveConnection(handle);
        CloseChannelObjects(&entry);
        return RC_NO_MEMORY;
    }
    param->connectedEvent = entry.connectedEvent;
    WorkerThread* worker = nullptr;
    const ResultCode rc = StartWorkerThread(ChannelHeartbeatProc, param, &worker);
    if (rc != RC_SUCCESS) {
        FreeArray(&param);
        RemoveConnection(handle);
        CloseChannelObjects(&entry);
        return rc;
    }
    InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&param->worker), worker);
    entry.heartbeat = worker;
    if (!UpdateConnection(handle, entry)) {
        RemoveConnection(handle);
        CloseChannelObjects(&entry);
        return RC_PEER_GONE;
    }
    *out = handle;
    return RC_SUCCESS;
}

ResultCode ChannelManager::CloseChannel(ChannelHandle handle) {
    TableLock lock(mutex_);
    ChannelConnection entry;
    if (!lock.ok() || !FindConnectionByHandle(handle, &entry)) return RC_PEER_GONE;
    if (entry.refCount > 0) --entry.refCount;
    if (entry.refCount > 0) {
        UpdateConnection(handle, entry);
        return RC_SUCCESS;
    }
    if (entry.server) {
        if (entry.heartbeat) StopWorkerThread(entry.heartbeat);
        entry.heartbeat = nullptr;
        if (entry.connectedEvent) CloseHandle(entry.connectedEvent);
        entry.connectedEvent = nullptr;
    }
    RemoveConnection(handle);
    CloseChannelObjects(&entry);
    return RC_SUCCESS;
}

ResultCode ChannelManager::IsChannelPeerAlive(ChannelHandle handle, int* alive) {
    if (!alive) return RC_INVALID_ARG;
    *alive = 0;
    ChannelConnection entry;
    if (!FindConnectionByHandle(handle, &entry)) return RC_PEER_GONE;
    RETURN_IF_FAILED(WaitPeer(entry));
    *alive = 1;
    return RC_SUCCESS;
}

ResultCode ReadChannelResponse(const ChannelConnection& connection, void* buffer, uint32_t capacity) {
    BlockLock lock(connection.block);
    RETURN_IF_FAILED(lock.result());
    ChannelHeader header;
    RETURN_IF_FAILED(ReadHeader(connection.block, &header));
    return CopyResponse(connection.block, header, buffer, capacity);
}

ResultCode ChannelManager::TransactChannel(ChannelHandle handle, const void* payload, uint32_t length,
                                           void* reply, uint32_t capacity) {
    if (!payload && length == 0) return RC_INVALID_ARG;
    ChannelConnection entry;
    if (!FindConnectionByHandle(handle, &entry)) return RC_PEER_GONE;
    if (static_cast<uint64_t>(kChannelHeaderSize) + length > entry.block->size) return RC_DOES_NOT_FIT;

    RETURN_IF_FAILED(LockNamedMutex(entry.communicationMutex, INFINITE));
    ScopeExit release([&] { UnlockNamedMutex(entry.communicationMutex); });
    {
        BlockLock lock(entry.block);
        RETURN_IF_FAILED(lock.result());
        ChannelHeader header = {};
        header.marker = kRequestMarker;
        header.payloadLength = length;
        header.payloadOffset = kChannelHeaderSize;
        RETURN_IF_FAILED(WriteSharedBlock(entry.block, 0, &header, sizeof header));
        RETURN_IF_FAILED(WriteSharedBlock(entry.block, kChannelHeaderSize, payload, length));
    }
    RETURN_IF_FAILED(ClearEvent(entry.responseEvent));
    RETURN_IF_FAILED(SignalEvent(entry.requestEvent));
    for (;;) {
        if (WaitPeer(entry) != RC_SUCCESS) return RC_PEER_GONE;
        if (WaitForEvent(entry.responseEvent, kPeerWaitMs) == RC_SUCCESS) break;
    }
    return reply ? ReadChannelResponse(entry, reply, capacity) : RC_SUCCESS;
}

ResultCode ChannelManager::PollChannelRequest(ChannelHandle handle, void* buffer, uint32_t* length) {
    if (!length) return RC_INVALID_ARG;
    ChannelConnection entry;
    if (!FindConnectionByHandle(handle, &entry)) return RC_PEER_GONE;
    RETURN_IF_FAILED(WaitForEvent(entry.requestEvent, kPollWaitMs));
    RETURN_IF_FAILED(ClearEvent(entry.requestEvent));
    BlockLock lock(entry.block);
    RETURN_IF_FAILED(lock.result());
    ChannelHeader header;
    RETURN_IF_FAILED(ReadHeader(entry.block, &header));
    if (*length < header.payloadLength) return RC_BUFFER_TOO_SMALL;
    if (!PayloadInside(entry.block, kChannelHeaderSize, header.payloadLength)) return RC_BAD_DATA;
    if (header.payloadLength > 0) {
        if (!buffer) return RC_INVALID_ARG;
        RETURN_IF_FAILED(ReadSharedBlock(entry.block, kChannelHeaderSize, buffer, header.payloadLength));
    }
    *length = header.payloadLength;
    return RC_SUCCESS;
}

ResultCode ChannelManager::RespondChannelRequest(ChannelHandle handle, const ChannelResponse* response) {
    ChannelConnection entry;
    if (!FindConnectionByHandle(handle, &entry)) return RC_PEER_GONE;
    if (!response) return RC_INVALID_ARG;
    bool dropped = false;
    {
        BlockLock lock(entry.block);
        RETURN_IF_FAILED(lock.result());
        ChannelHeader header = {};
        header.kind = kResponseKind;
        header.status = response->status;
        if (response->payload && response->length > 0) {
            if (static_cast<uint64_t>(kChannelHeaderSize) + response->length <= entry.block->size) {
                RETURN_IF_FAILED(
                    WriteSharedBlock(entry.block, kChannelHeaderSize, response->payload, response->length));
                header.payloadLength = response->length;
                header.payloadOffset = kChannelHeaderSize;
            } else {
                dropped = true;
            }
        }
        RETURN_IF_FAILED(WriteSharedBlock(entry.block, 0, &header, sizeof header));
    }
    const ResultCode rc = SignalEvent(entry.responseEvent);
    return dropped && rc == RC_SUCCESS ? RC_DOES_NOT_FIT : rc;
}

ResultCode ChannelManager::WaitChannelResponse(ChannelHandle handle, uint32_t* status, uint32_t timeoutMs,
                                               void* buffer, uint32_t capacity) {
    if (!status) return RC_INVALID_ARG;
    ChannelConnection entry;
    if (!FindConnectionByHandle(handle, &entry)) return RC_PEER_GONE;
    const DWORD start = GetTickCount();
    for (;;) {
        if (GetTickCount() - start > timeoutMs) return RC_TIMEOUT;
        if (WaitForEvent(entry.responseEvent, kHeartbeatPeriodMs) == RC_SUCCESS) break;
    }
    RETURN_IF_FAILED(ClearEvent(entry.responseEvent));
    BlockLock lock(entry.block);
    RETURN_IF_FAILED(lock.result());
    ChannelHeader header;
    RETURN_IF_FAILED(ReadHeader(entry.block, &header));
    RETURN_IF_FAILED(CopyResponse(entry.block, header, buffer, capacity));
    *status = header.status;
    return RC_SUCCESS;
}

ResultCode SendChannelRequestAndWait(const ChannelConnection& connection, const ChannelHeader* header,
                                     const void* payload, uint32_t length, uint32_t timeoutMs) {
    if (!header) return RC_INVALID_ARG;
    {
        BlockLock lock(connection.block);
        RETURN_IF_FAILED(lock.result());
        RETURN_IF_FAILED(WriteSharedBlock(connection.block, 0, header, sizeof *header));
        if (length > 0 && payload) {
            RETURN_IF_FAILED(WriteSharedBlock(connection.block, kChannelHeaderSize, payload, length));
        }
    }
    RETURN_IF_FAILED(ClearEvent(connection.responseEvent));
    RETURN_IF_FAILED(SignalEvent(connection.requestEvent));
    return WaitForEvent(connection.responseEvent, timeoutMs);
}

void CreateChannelManager() {
    if (g_manager) return;
    ChannelManager* manager = new (std::nothrow) ChannelManager();
    if (manager && !manager->usable()) {
        delete manager;
        manager = nullptr;
    }
    g_manager = manager;
}

void DestroyChannelManager() {
    delete g_manager;
    g_manager = nullptr;
}

ResultCode OpenChannel(const ChannelAddress* address, uint32_t timeoutMs, ChannelHandle* out) {
    return WithManager([&](ChannelManager& m) { return m.OpenChannel(address, timeoutMs, out); });
}

ResultCode CreateChannelServer(const ChannelAddress* address, ChannelHandle* out) {
    return WithManager([&](ChannelManager& m) { return m.CreateChannelServer(address, out); });
}

ResultCode CloseChannel(ChannelHandle handle) {
    return WithManager([&](ChannelManager& m) { return m.CloseChannel(handle); });
}

ResultCode IsChannelPeerAlive(ChannelHandle handle, int* alive) {
    return WithManager([&](ChannelManager& m) { return m.IsChannelPeerAlive(handle, alive); });
}

ResultCode TransactChannel(ChannelHandle handle, const void* payload, uint32_t length, void* reply,
                           uint32_t capacity) {
    return WithManager(
        [&](ChannelManager& m) { return m.TransactChannel(handle, payload, length, reply, capacity); });
}

ResultCode PollChannelRequest(ChannelHandle handle, void* buffer, uint32_t* length) {
    return WithManager([&](ChannelManager& m) { return m.PollChannelRequest(handle, buffer, length); });
}

ResultCode RespondChannelRequest(ChannelHandle handle, const ChannelResponse* response) {
    return WithManager([&](ChannelManager& m) { return m.RespondChannelRequest(handle, response); });
}

ResultCode WaitChannelResponse(ChannelHandle handle, uint32_t* status, uint32_t timeoutMs, void* buffer,
                               uint32_t capacity) {
    return WithManager([&](ChannelManager& m) {
        return m.WaitChannelResponse(handle, status, timeoutMs, buffer, capacity);
    });
}
