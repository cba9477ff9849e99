// A second process for the channel tests: a server that answers requests, a
// client that sends many and checks every answer, and a broker that speaks
// the block broker's messages and records what it receives.
//
//   channel_peer server NAME           answers until a "quit" request; sets
//                                      the event NAME_held, when it exists,
//                                      on each "hang" request
//   channel_peer client NAME ID COUNT  exit 0 when every answer was its own
//   channel_peer hang NAME             sends a request that is never answered
//   channel_peer broker NAME LOG [wrong|short]  records each request as a hex
//                                  line; "wrong" answers for another command,
//                                  "short" makes a section smaller than asked

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/channel.h"
#include "platform/ipc/remote_call_packer.h"
#include "platform/library_core.h"
#include "platform/object_names.h"

namespace {

ChannelAddress Address(const char* name, bool global) {
    ChannelAddress a = {};
    std::snprintf(a.name, sizeof a.name, "%s", name);
    a.payloadSize = 8192;
    if (global) {
        a.kind = kChannelKindGlobal;
        a.globalFlag = 1;
    }
    return a;
}

// Tells the test that a "hang" request has arrived: its sender now holds the
// channel and waits for an answer that never comes.
void SignalHeld(const char* name) {
    const std::string event = std::string(name) + "_held";
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, event.c_str());
    if (!held) return;
    SetEvent(held);
    CloseHandle(held);
}

// The answer to a request is its bytes reversed, status = its length.
int Serve(const char* name) {
    const ChannelAddress address = Address(name, false);
    ChannelHandle h = nullptr;
    if (CreateChannelServer(&address, &h) != RC_SUCCESS) return 2;
    std::vector<uint8_t> buffer(8192);
    for (;;) {
        uint32_t length = static_cast<uint32_t>(buffer.size());
        const ResultCode rc = PollChannelRequest(h, buffer.data(), &length);
        if (rc == RC_TIMEOUT) continue;
        if (rc != RC_SUCCESS) return 3;
        if (length == 4 && std::memcmp(buffer.data(), "quit", 4) == 0) break;
        if (length >= 4 && std::memcmp(buffer.data(), "hang", 4) == 0) {
            SignalHeld(name);
            continue;
        }
        std::vector<uint8_t> answer(buffer.rbegin() + (buffer.size() - length), buffer.rend());
        const ChannelResponse response = {length, answer.data(), length};
        RespondChannelRequest(h, &response);
    }
    const ChannelResponse bye = {0, nullptr, 0};
    RespondChannelRequest(h, &bye);
    CloseChannel(h);
    return 0;
}

int Client(const char* name, uint32_t id, int count) {
    const ChannelAddress address = Address(name, false);
    ChannelHandle h = nullptr;
    if (OpenChannel(&address, 5000, &h) != RC_SUCCESS) return 2;
    for (int i = 0; i < count; ++i) {
        uint32_t request[3] = {id, static_cast<uint32_t>(i), id * 7919u + static_cast<uint32_t>(i)};
        uint8_t reply[12] = {};
        if (TransactChannel(h, request, sizeof request, reply, sizeof reply) != RC_SUCCESS) return 3;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(request);
        for (int k = 0; k < 12; ++k) {
            if (reply[k] != bytes[11 - k]) return 4;  // an answer to someone else
        }
    }
    CloseChannel(h);
    return 0;
}

int Hang(const char* name) {
    const ChannelAddress address = Address(name, false);
    ChannelHandle h = nullptr;
    if (OpenChannel(&address, 5000, &h) != RC_SUCCESS) return 2;
    uint8_t reply[16];
    TransactChannel(h, "hang", 4, reply, sizeof reply);  // waits until ended
    return 5;
}

// Answers block requests the way the broker service does.
int Broker(const char* name, const char* logPath, const std::string& quirk) {
    const bool wrongCommand = quirk == "wrong";
    const bool shortSection = quirk == "short";
    const ChannelAddress address = Address(name, true);
    ChannelHandle h = nullptr;
    if (CreateChannelServer(&address, &h) != RC_SUCCESS) return 2;
    FILE* log = std::fopen(logPath, "w");
    if (!log) return 3;
    std::vector<uint8_t> buffer(8192);
    std::vector<HANDLE> sections;
    for (int served = 0; served < 2;) {
        uint32_t length = static_cast<uint32_t>(buffer.size());
        const ResultCode rc = PollChannelRequest(h, buffer.data(), &length);
        if (rc == RC_TIMEOUT) continue;
        if (rc != RC_SUCCESS || length < 16) return 4;
        for (uint32_t i = 0; i < length; ++i)
            std::fprintf(log, "%02X", buffer[i]);
        std::fprintf(log, "\n");
        std::fflush(log);
        uint32_t command = 0;
        std::memcpy(&command, buffer.data() + 12, 4);
        CRemoteCallPacker request;
        if (!request.LoadReply(buffer.data() + 16, length - 16)) return 5;
        uint32_t pid = GetCurrentProcessId();
        uint32_t status = 0;
        CRemoteCallPacker reply;
        if (command == 1) {
            uint32_t total = 0;
            char* blockName = nullptr;
            if (!request.UnpackReply(2, &total, uint32_t{4}, &blockName, uint32_t{sizeof blockName}))
                return 6;
            char section[MAX_PATH];
            BuildSharedMemoryName(1, blockName, section, sizeof section);
            HANDLE made = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                             shortSection ? 16 : total, section);
            if (!made) status = GetLastError();
            sections.push_back(made);
            uint32_t answered = wrongCommand ? 2 : 1;
            uint32_t flag = 1;
            uint64_t cookie = 0x1122334455667788ull;
            reply.PackArguments("in,v,4;in,v,4;in,v,4;in,v,4;in,v,8", &pid, &answered, &status, &flag,
                                &cookie);
        } else {
            reply.PackArguments("in,v,4;in,v,4;in,v,4", &pid, &command, &status);
        }
        uint32_t packed = 0;
        reply.GetPackedData(nullptr, &packed);
        std::vector<uint8_t> payload(4 + packed);
        std::memcpy(payload.data(), &packed, 4);
        reply.GetPackedData(payload.data() + 4, &packed);
        const ChannelResponse response = {0, payload.data(), static_cast<uint32_t>(payload.size())};
        RespondChannelRequest(h, &response);
        ++served;
        if (wrongCommand || shortSection) break;
    }
    std::fclose(log);
    Sleep(500);  // let the last answer be read before the heartbeat stops
    CloseChannel(h);
    for (HANDLE s : sections) {
        if (s) CloseHandle(s);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || InitCommonLibrary() != RC_SUCCESS) return 1;
    const std::string mode = argv[1];
    int rc = 1;
    if (mode == "server") rc = Serve(argv[2]);
    if (mode == "client" && argc >= 5)
        rc = Client(argv[2], std::strtoul(argv[3], nullptr, 10), std::atoi(argv[4]));
    if (mode == "hang") rc = Hang(argv[2]);
    if (mode == "broker" && argc >= 4) rc = Broker(argv[2], argv[3], argc >= 5 ? argv[4] : "");
    UninitCommonLibrary();
    return rc;
}
