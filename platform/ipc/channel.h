#pragma once
// The request/response channel: client processes and one server process
// exchange one request at a time through one shared block (a 256-byte header
// and a payload), a communication mutex and three events named after the
// channel. The server proves it is alive by setting a heartbeat event every
// 10 ms. Each process keeps its open channels in one channel manager, made at
// the library's first start.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/ipc/shared_block.h"
#include "platform/result_codes.h"
#include "platform/worker_thread.h"

struct ChannelAddress {
    uint32_t kind;  // kChannelKindGlobal: the global flag and broker name are used
    uint8_t reserved[264];
    char name[260];
    uint32_t payloadSize;
    uint32_t globalFlag;
    char brokerName[260];
};
static_assert(sizeof(ChannelAddress) == 796);
constexpr uint32_t kChannelKindGlobal = 2;

// The first 256 bytes of the block's usable area; the payload follows.
struct ChannelHeader {
    uint32_t kind;  // 0 request, 1 response
    uint32_t status;
    uint32_t marker;  // 2 in requests
    uint32_t zero;
    uint32_t payloadLength;
    uint32_t payloadOffset;
    uint32_t rest[58];
};
static_assert(sizeof(ChannelHeader) == 256);
constexpr uint32_t kChannelHeaderSize = 256;

// What callers hold: the address of the channel's SharedBlock record.
using ChannelHandle = SharedBlock*;

struct ChannelConnection {
    SharedBlock* block = nullptr;
    HANDLE communicationMutex = nullptr;
    HANDLE requestEvent = nullptr;
    HANDLE responseEvent = nullptr;
    std::string name;
    uint32_t refCount = 0;
    HANDLE connectedEvent = nullptr;
    uint32_t server = 0;
    WorkerThread* heartbeat = nullptr;
};

struct ChannelResponse {
    uint32_t status;
    const void* payload;
    uint32_t length;
};

struct HeartbeatParam {
    HANDLE connectedEvent;
    WorkerThread* worker;
};

class ChannelManager {
  public:
    // Null mutex when it cannot be made; the manager is then unusable.
    ChannelManager();
    ~ChannelManager();
    bool usable() const { return mutex_ != nullptr; }

    ResultCode OpenChannel(const ChannelAddress* address, uint32_t timeoutMs, ChannelHandle* out);
    ResultCode CreateChannelServer(const ChannelAddress* address, ChannelHandle* out);
    ResultCode CloseChannel(ChannelHandle handle);
    ResultCode IsChannelPeerAlive(ChannelHandle handle, int* alive);
    ResultCode TransactChannel(ChannelHandle handle, const void* payload, uint32_t length, void* reply,
                               uint32_t capacity);
    ResultCode PollChannelRequest(ChannelHandle handle, void* buffer, uint32_t* length);
    ResultCode RespondChannelRequest(ChannelHandle handle, const ChannelResponse* response);
    ResultCode WaitChannelResponse(ChannelHandle handle, uint32_t* status, uint32_t timeoutMs, void* buffer,
                                   uint32_t capacity);

    // Table operations under the table mutex: 1, or 0 when the entry is
    // missing or the mutex fails.
    int FindConnectionByHandle(ChannelHandle handle, ChannelConnection* out);
    int FindConnectionByName(const std::string& name, ChannelHandle* handle, ChannelConnection* out);
    int AddConnection(ChannelHandle handle, const ChannelConnection& entry);
    int UpdateConnection(ChannelHandle handle, const ChannelConnection& entry);
    int RemoveConnection(ChannelHandle handle);

  private:
    // Holds the table mutex for a read-modify-write of one entry.
    class TableLock;
    HANDLE mutex_ = nullptr;
    std::map<ChannelHandle, ChannelConnection> table_;
};

// The channel functions: RC_NO_CHANNEL_MANAGER without a manager,
// RC_EXCEPTION when anything escapes it.
ResultCode OpenChannel(const ChannelAddress* address, uint32_t timeoutMs, ChannelHandle* out);
ResultCode CreateChannelServer(const ChannelAddress* address, ChannelHandle* out);
ResultCode CloseChannel(ChannelHandle handle);
ResultCode IsChannelPeerAlive(ChannelHandle handle, int* alive);
// RC_DOES_NOT_FIT when the header and payload exceed the block; RC_PEER_GONE
// when the server's heartbeat stops.
ResultCode TransactChannel(ChannelHandle handle, const void* payload, uint32_t length, void* reply,
                           uint32_t capacity);
// RC_TIMEOUT when no request came within 20 ms.
ResultCode PollChannelRequest(ChannelHandle handle, void* buffer, uint32_t* length);
// A response that doesn't fit the block still wakes the client (without
// payload) and gives RC_DOES_NOT_FIT.
ResultCode RespondChannelRequest(ChannelHandle handle, const ChannelResponse* response);
ResultCode WaitChannelResponse(ChannelHandle handle, uint32_t* status, uint32_t timeoutMs, void* buffer,
                               uint32_t capacity);

void CreateChannelManager();
void DestroyChannelManager();

ResultCode OpenChannelObjects(const ChannelAddress* address, int globalFlag, const char* brokerName,
                              ChannelConnection* out, int createFlag);
void CloseChannelObjects(ChannelConnection* connection);
ResultCode ReadChannelResponse(const ChannelConnection& connection, void* buffer, uint32_t capacity);
ResultCode SendChannelRequestAndWait(const ChannelConnection& connection, const ChannelHeader* header,
                                     const void* payload, uint32_t length, uint32_t timeoutMs);
DWORD WINAPI ChannelHeartbeatProc(void* param);
