/*
 * Tests request and response channels between processes, the shared memory blocks beneath them,
 * and the broker that creates blocks for callers without the privilege to do so. Much of it runs
 * against channel_peer.exe, started by Peer as a server, client or broker, while the test process
 * plays the other side. Other tests hold both ends in one process. A Library object starts the
 * library for a test and must outlive its use of channels and blocks. Names come from Unique, so
 * that runs side by side don't meet.
 */
#include <doctest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ipc/channel.h"
#include "platform/ipc/shared_block.h"
#include "platform/library_core.h"

namespace {

// The library started for one test, as every program that uses it does.
struct Library {
    Library() { REQUIRE(InitCommonLibrary() == RC_SUCCESS); }
    // Locals are destroyed in reverse order, so a Library declared first is shut down after the
    // test's other objects are gone.
    ~Library() { UninitCommonLibrary(); }
};

// The process id and tick count set runs apart. Two calls within one tick give the same name for
// the same base, so each test uses a base of its own.
std::string Unique(const char* base) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%lu_%lu", base, GetCurrentProcessId(), GetTickCount());
    return name;
}

// A peer process started from the program beside this one.
class Peer {
  public:
    // Runs the program in this executable's folder with the given arguments. The path is quoted
    // because the folder may contain spaces.
    explicit Peer(const std::string& args) {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string folder(self);
        folder.resize(folder.find_last_of('\\') + 1);
        std::string command = "\"" + folder + "channel_peer.exe\" " + args;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        REQUIRE(
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_));
        // The process handle is enough to wait for the peer and to end it.
        CloseHandle(pi_.hThread);
    }
    // Ends a peer that still runs, so that a failed test leaves no process behind to hold its
    // channel.
    ~Peer() {
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hProcess);
    }
    // Returns the peer's exit code, or 0xFFFFFFFF if it hasn't ended in time, so comparing with 0
    // covers both.
    DWORD Wait(DWORD ms = 60000) {
        if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return 0xFFFFFFFF;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    HANDLE handle() const { return pi_.hProcess; }
    void Kill() {
        TerminateProcess(pi_.hProcess, 9);
        // TerminateProcess returns before the process has ended, and the tests go on as if the
        // peer were gone, so its end is awaited.
        WaitForSingleObject(pi_.hProcess, 5000);
    }

  private:
    PROCESS_INFORMATION pi_ = {};
};

ChannelAddress Address(const std::string& name, uint32_t payload = 8192) {
    ChannelAddress a = {};
    std::snprintf(a.name, sizeof a.name, "%s", name.c_str());
    a.payloadSize = payload;
    return a;
}

// The server needs time to start and create its channel, so opening is tried up to 50 times with a
// pause of 100 ms. The handle stays null if each try fails.
ChannelHandle Connect(const std::string& name) {
    const ChannelAddress a = Address(name);
    ChannelHandle h = nullptr;
    for (int i = 0; i < 50 && OpenChannel(&a, 200, &h) != RC_SUCCESS; ++i)
        Sleep(100);
    REQUIRE(h != nullptr);
    return h;
}

// Asks the server peer to end. The result is ignored; the tests look at the server's exit code
// instead.
void Quit(ChannelHandle h) {
    TransactChannel(h, "quit", 4, nullptr, 0);
}

// Set by the server peer once a "hang" request has reached it, so that its
// sender holds the channel.
class HeldSignal {
  public:
    explicit HeldSignal(const std::string& name)
        : event_(CreateEventA(nullptr, TRUE, FALSE, (name + "_held").c_str())) {
        REQUIRE(event_ != nullptr);
    }
    ~HeldSignal() { CloseHandle(event_); }
    // True once the request arrived; false when the server ended first.
    bool Wait(const Peer& server) const {
        // The server's process handle keeps the endless wait from hanging when the server dies. If
        // both are signalled, the lower index wins and the request counts as arrived.
        const HANDLE both[] = {event_, server.handle()};
        return WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
    }

  private:
    HANDLE event_;
};

struct TransactArgs {
    ChannelHandle handle;
    ResultCode result;
};

// Runs on a thread of its own because the request gets no answer: the call blocks until the server
// is gone. The result may be read once the thread has ended.
DWORD WINAPI TransactHang(void* param) {
    auto* args = static_cast<TransactArgs*>(param);
    uint8_t reply[8];
    args->result = TransactChannel(args->handle, "hang", 4, reply, sizeof reply);
    return 0;
}

// A broker peer for one test, with the file it records its requests in.
struct BrokerPeer {
    // The order of the members matters: they are initialised as declared, and the peer's arguments
    // are built from the name and the log path.
    std::string name;
    std::string log;
    Peer peer;
    BrokerPeer(const char* base, const char* quirk)
        : name(Unique(base)), log(TempPath(name + ".log")), peer(Args(name, log, quirk)) {}
    ~BrokerPeer() {
        peer.Kill();  // the log can go only once nothing holds it open
        DeleteFileA(log.c_str());
    }
    static std::string TempPath(const std::string& file) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        return std::string(temp) + file;
    }
    // The log path is quoted because the temp folder may contain spaces.
    static std::string Args(const std::string& name, const std::string& log, const char* quirk) {
        return "broker " + name + " \"" + log + "\" " + quirk;
    }
};

}  // namespace

// No Library is created here. The other tests end theirs in its destructor, so this holds in
// whatever order the tests run.
TEST_CASE("without the library's start every channel function says there is no manager") {
    ChannelHandle h = nullptr;
    const ChannelAddress a = Address("nobody");
    CHECK(OpenChannel(&a, 10, &h) == RC_NO_CHANNEL_MANAGER);
    CHECK(CreateChannelServer(&a, &h) == RC_NO_CHANNEL_MANAGER);
    // The null handle isn't what is reported: the missing manager is found first.
    CHECK(CloseChannel(h) == RC_NO_CHANNEL_MANAGER);
    uint32_t n = 0;
    CHECK(PollChannelRequest(h, nullptr, &n) == RC_NO_CHANNEL_MANAGER);
}

TEST_CASE("several client processes and one server exchange thousands of requests, none lost or crossed") {
    Library lib;
    const std::string name = Unique("many");
    Peer server("server " + name);
    // This connection shows that the server is up before the clients start, and it later carries
    // the request to quit.
    ChannelHandle h = Connect(name);
    // Held by pointer because a copied Peer would end and close the same process twice.
    std::vector<Peer*> clients;
    for (int id = 1; id <= 4; ++id)
        clients.push_back(new Peer("client " + name + " " + std::to_string(id) + " 500"));
    for (Peer* c : clients) {
        // Each client sends 500 requests, 2000 in all, and reports through its exit code whether
        // its own replies were right.
        CHECK(c->Wait(120000) == 0);
        delete c;
    }
    // The server runs until it is told to quit, so this must come before the wait for its exit.
    Quit(h);
    CHECK(server.Wait() == 0);
    CHECK(CloseChannel(h) == RC_SUCCESS);
}

TEST_CASE("a server killed in mid-exchange leaves its client with the peer gone") {
    Library lib;
    const std::string name = Unique("killed");
    HeldSignal held(name);
    Peer server("server " + name);
    TransactArgs args = {Connect(name), 0};
    HANDLE thread = CreateThread(nullptr, 0, TransactHang, &args, 0, nullptr);
    // The kill must come after the request has arrived, or the test would show a server that was
    // never in an exchange.
    REQUIRE(held.Wait(server));
    server.Kill();
    // The thread writes into args on this stack, so it has to end before the result is read.
    REQUIRE(WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0);
    CloseHandle(thread);
    CHECK(args.result == RC_PEER_GONE);
    int alive = 1;
    // A dead peer is reported by RC_TIMEOUT together with alive set to 0; the variable starts at 1
    // to show that it is written.
    CHECK(IsChannelPeerAlive(args.handle, &alive) == RC_TIMEOUT);
    CHECK(alive == 0);
    CloseChannel(args.handle);
}

TEST_CASE("a killed client doesn't block the others") {
    Library lib;
    const std::string name = Unique("client");
    HeldSignal held(name);
    Peer server("server " + name);
    ChannelHandle h = Connect(name);
    // This client sends a request that is never answered, and so keeps the channel until it is
    // killed.
    Peer hanging("hang " + name);
    REQUIRE(held.Wait(server));  // it now holds the channel for its unanswered request
    hanging.Kill();
    uint32_t request = 0x01020304, reply = 0;
    CHECK(TransactChannel(h, &request, 4, &reply, 4) == RC_SUCCESS);
    // The server returns the four bytes in reverse order, so the reply can't be mistaken for the
    // request still lying in the block.
    CHECK(reply == 0x04030201);
    Quit(h);
    CHECK(server.Wait() == 0);
    CloseChannel(h);
}

TEST_CASE("a channel opened twice is one entry and closes with the second close") {
    Library lib;
    const std::string name = Unique("twice");
    const ChannelAddress a = Address(name);
    ChannelHandle server = nullptr;
    REQUIRE(CreateChannelServer(&a, &server) == RC_SUCCESS);
    ChannelHandle again = nullptr;
    REQUIRE(CreateChannelServer(&a, &again) == RC_SUCCESS);
    // The same name gives the same entry, so the two handles are equal and a close through either
    // acts on both.
    CHECK(again == server);
    // A client of its own in the same process shares the server's entry.
    ChannelHandle first = nullptr, second = nullptr;
    REQUIRE(OpenChannel(&a, 1000, &first) == RC_SUCCESS);
    REQUIRE(OpenChannel(&a, 1000, &second) == RC_SUCCESS);
    CHECK(first == server);
    CHECK(second == server);
    CHECK(CloseChannel(server) == RC_SUCCESS);
    CHECK(CloseChannel(server) == RC_SUCCESS);
    int alive = 0;
    // After four opens and two closes the entry still exists and can be used.
    CHECK(IsChannelPeerAlive(server, &alive) == RC_SUCCESS);
    CHECK(CloseChannel(server) == RC_SUCCESS);
    CHECK(CloseChannel(server) == RC_PEER_GONE);
}

TEST_CASE("request sizes against the block, statuses without payload and responses that don't fit") {
    Library lib;
    const std::string name = Unique("sizes");
    const ChannelAddress a = Address(name);
    ChannelHandle h = nullptr;
    REQUIRE(CreateChannelServer(&a, &h) == RC_SUCCESS);
    // One byte more than the 8192 that Address sets by default.
    std::vector<uint8_t> big(8193);
    CHECK(TransactChannel(h, big.data(), 8193, nullptr, 0) == RC_DOES_NOT_FIT);
    CHECK(TransactChannel(h, nullptr, 0, nullptr, 0) == RC_INVALID_ARG);

    // Answer with status 5 and no payload, then with a payload too large.
    ChannelResponse status5 = {5, nullptr, 0};
    // One handle plays both sides: the response stays in the shared block until the wait below
    // picks it up.
    REQUIRE(RespondChannelRequest(h, &status5) == RC_SUCCESS);
    uint32_t status = 0;
    uint8_t untouched[4] = {7, 7, 7, 7};
    CHECK(WaitChannelResponse(h, &status, 1000, untouched, 4) == RC_SUCCESS);
    CHECK(status == 5);
    // A response without a payload is still a success, but the caller's buffer isn't written, so
    // the status must be looked at first.
    CHECK(untouched[0] == 7);
    ChannelResponse tooBig = {6, big.data(), 8193};
    // The responder learns that the payload didn't fit, yet status 6 is still delivered, so the
    // requester doesn't wait for nothing.
    CHECK(RespondChannelRequest(h, &tooBig) == RC_DOES_NOT_FIT);
    CHECK(WaitChannelResponse(h, &status, 1000, untouched, 4) == RC_SUCCESS);
    CHECK(status == 6);
    // Each response is taken once; with none left, the wait runs out after its 50 ms.
    CHECK(WaitChannelResponse(h, &status, 50, nullptr, 0) == RC_TIMEOUT);
    CloseChannel(h);

    const ChannelAddress empty = Address(Unique("empty"), 0);
    REQUIRE(CreateChannelServer(&empty, &h) == RC_SUCCESS);
    CHECK(TransactChannel(h, "x", 1, nullptr, 0) == RC_DOES_NOT_FIT);
    // A length of 0 passes the size check, but offset 0 isn't below a payload size of 0, so the
    // range check refuses it.
    CHECK(TransactChannel(h, "x", 0, nullptr, 0) == RC_OFFSET_OUT_OF_RANGE);
    CloseChannel(h);
}

TEST_CASE("shared blocks: size word, attaching, and ranges") {
    Library lib;
    const std::string name = Unique("block");
    SharedBlock* block = nullptr;
    REQUIRE(CreateSharedBlock(name.c_str(), 100, &block) == RC_SUCCESS);
    uint32_t word = 0;
    std::memcpy(&word, block->view, 4);
    // The block starts with its size, and the 4 bytes of that word are counted: 100 + 4.
    CHECK(word == 104);
    SharedBlock* attached = nullptr;
    // The name already exists, so the 500 asked for has no effect and the block keeps its 100
    // bytes.
    REQUIRE(CreateSharedBlockEx(nullptr, 0, name.c_str(), 500, &attached) == RC_SUCCESS);
    uint32_t n = 0;
    REQUIRE(GetSharedBlockSize(attached, &n) == RC_SUCCESS);
    CHECK(n == 100);
    uint8_t buf[16] = {};
    // Offsets count from behind the size word and must be below 100. The write of 10 bytes at 90
    // ends exactly at the limit, and the read of 11 goes one past it.
    CHECK(ReadSharedBlock(block, 100, buf, 1) == RC_OFFSET_OUT_OF_RANGE);
    CHECK(WriteSharedBlock(block, 90, "0123456789", 10) == RC_SUCCESS);
    CHECK(ReadSharedBlock(attached, 90, buf, 10) == RC_SUCCESS);
    CHECK(std::memcmp(buf, "0123456789", 10) == 0);
    CHECK(ReadSharedBlock(block, 90, buf, 11) == RC_LENGTH_OUT_OF_RANGE);
    // In 32 bits 10 + 0xFFFFFFFF wraps to 9, so a check of the plain sum would let this through.
    CHECK(ReadSharedBlock(block, 10, buf, 0xFFFFFFFFu) == RC_LENGTH_OUT_OF_RANGE);
    buf[0] = 0x5A;
    CHECK(ReadSharedBlock(block, 50, buf, 0) == RC_SUCCESS);
    CHECK(buf[0] == 0x5A);
    // Reading 0 bytes succeeds and writes nothing, but the buffer must still not be null.
    CHECK(ReadSharedBlock(block, 50, nullptr, 0) == RC_INVALID_ARG);

    // Another process could write any size word: one beyond the view is refused.
    const uint32_t forged = 0x7FFFFFFF;
    std::memcpy(block->view, &forged, 4);
    SharedBlock* opened = nullptr;
    CHECK(OpenSharedBlock(0, name.c_str(), &opened) == RC_BAD_DATA);
    CHECK(opened == nullptr);
    CHECK(CloseSharedBlock(attached) == RC_SUCCESS);
    CHECK(CloseSharedBlock(block) == RC_SUCCESS);
    SharedBlock* missing = nullptr;
    // With a size of 0 a missing block isn't created, and the system's own error code is passed
    // on.
    CHECK(CreateSharedBlockEx(nullptr, 0, Unique("missing").c_str(), 0, &missing) == ERROR_FILE_NOT_FOUND);
}

TEST_CASE("the broker gets exactly the documented messages and its cookie comes back") {
    Library lib;
    BrokerPeer b("broker", "");
    const std::string& broker = b.name;
    const std::string blockName = "blk";
    uint64_t cookie = 0;
    REQUIRE(RequestBrokerBlock(broker.c_str(), uint32_t{104}, blockName.c_str(), &cookie) == RC_SUCCESS);
    CHECK(cookie == 0x1122334455667788ull);
    CHECK(ReleaseBrokerBlock(broker.c_str(), cookie) == RC_SUCCESS);
    // The broker must have ended before its log is read, so that both lines are complete.
    CHECK(b.peer.Wait() == 0);

    std::ifstream in(b.log);
    std::string create, release;
    std::getline(in, create);
    std::getline(in, release);
    char head[64];
    const unsigned long pid = GetCurrentProcessId(), tid = GetCurrentThreadId();
    // Writes a value as hex with the lowest byte first, as it lies in memory: 104 becomes
    // 68000000.
    auto le32 = [](unsigned long v) {
        char s[9];
        std::snprintf(s, sizeof s, "%02lX%02lX%02lX%02lX", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF,
                      v >> 24);
        return std::string(s);
    };
    // Both messages begin with the caller's process id, its thread id and a zero word.
    std::snprintf(head, sizeof head, "%s%s00000000", le32(pid).c_str(), le32(tid).c_str());
    // 68000000 is the requested size 104, and 626C6B00 is "blk" with its NUL. The release message
    // ends with the cookie, lowest byte first.
    CHECK(create == std::string(head) + "01000000" + "880504" + "68000000" + "A80504" + "626C6B00");
    CHECK(release == std::string(head) + "02000000" + "880908" + "8877665544332211");
}

TEST_CASE("a broker answer for another command is bad data, not success") {
    Library lib;
    BrokerPeer b("wrong", "wrong");
    uint64_t cookie = 0;
    CHECK(RequestBrokerBlock(b.name.c_str(), uint32_t{104}, "blk2", &cookie) == RC_BAD_DATA);
    // The cookie must stay 0, so that a caller can't release a block it never got.
    CHECK(cookie == 0);
    b.peer.Wait();
}

TEST_CASE("the privilege to make global sections is read from the process token when the thread has none") {
    // The tests run as administrator, whose token holds it enabled.
    HANDLE none = nullptr;
    // A thread that doesn't impersonate has no token of its own, so this call must fail. The
    // answer below can then come from nowhere but the process token.
    REQUIRE_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &none));
    CHECK(HasCreateGlobalPrivilege());
}

TEST_CASE("a section that the broker made smaller than asked for is refused, not overrun") {
    Library lib;
    BrokerPeer b("short", "short");

    // Without the privilege to make global sections the block goes through the broker.
    REQUIRE(ImpersonateSelf(SecurityImpersonation));
    HANDLE token = nullptr;
    REQUIRE(OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token));
    // Zero-filled, so the attributes lack the enabled flag, and that is what disables the
    // privilege.
    TOKEN_PRIVILEGES off = {};
    off.PrivilegeCount = 1;
    REQUIRE(LookupPrivilegeValueA(nullptr, "SeCreateGlobalPrivilege", &off.Privileges[0].Luid));
    REQUIRE(AdjustTokenPrivileges(token, FALSE, &off, 0, nullptr, nullptr));
    CloseHandle(token);
    // AdjustTokenPrivileges can return success without having changed anything, so the effect is
    // checked as well.
    REQUIRE(!HasCreateGlobalPrivilege());

    SharedBlock* block = nullptr;
    const ResultCode rc = CreateSharedBlockEx(b.name.c_str(), 1, Unique("small").c_str(), 8192, &block);
    // Reverting comes before the checks, so that the thread has its privilege back for the tests
    // that follow.
    RevertToSelf();
    // The caller would use all 8192 bytes it asked for, so a smaller section must give an error
    // and no block.
    CHECK(rc == RC_BAD_DATA);
    CHECK(block == nullptr);
    b.peer.Wait();
}
