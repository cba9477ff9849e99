#include <doctest.h>

#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "platform/ipc/remote_call_packer.h"
#include "tests/support/fuzz.h"

namespace {

std::vector<uint8_t> Packed(IRemoteCallPacker& packer) {
    uint32_t n = 0;
    packer.GetPackedData(nullptr, &n);
    std::vector<uint8_t> bytes(n);
    if (n > 0) REQUIRE(packer.GetPackedData(bytes.data(), &n));
    return bytes;
}

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST_CASE("packed items have the documented layout") {
    CRemoteCallPacker packer;
    uint32_t value = 0x104;
    const char* text = "AB";
    REQUIRE(packer.PackArguments("in,v,4;in,pz", &value, &text));
    CHECK(Packed(packer) ==
          Bytes{0x88, 0x05, 0x04, 0x04, 0x01, 0x00, 0x00, 0xA8, 0x04, 0x03, 0x41, 0x42, 0x00});

    CRemoteCallPacker out;
    REQUIRE(out.PackArguments("out,v,4", &value));
    CHECK(Packed(out) == Bytes{0x44, 0x01, 0x04});

    CRemoteCallPacker nullPointer;
    void* none = nullptr;
    REQUIRE(nullPointer.PackArguments("out,p,16", &none));
    CHECK(Packed(nullPointer) == Bytes{0x70, 0x00});

    CRemoteCallPacker bare;
    REQUIRE(bare.PackArguments("in", &value));
    CHECK(Packed(bare) == Bytes{0x88, 0x01, 0x00});

    CRemoteCallPacker large;
    uint8_t buffer[200] = {1};
    uint8_t* p = buffer;
    REQUIRE(large.PackArguments("in,p,200", &p));
    const Bytes bytes = Packed(large);
    REQUIRE(bytes.size() == 205);
    CHECK(Bytes(bytes.begin(), bytes.begin() + 5) == Bytes{0xA8, 0x81, 0xCA, 0x81, 0xC8});
}

TEST_CASE("a named call sends an output's value along and starts with the name") {
    CRemoteCallPacker packer;
    REQUIRE(packer.SetCallName("Foo"));
    uint32_t value = 0x11223344;
    REQUIRE(packer.PackArguments("out,v,4", &value));
    CHECK(Packed(packer) ==
          Bytes{0x02, 0x04, 'F', 'o', 'o', 0x00, 0xCC, 0x06, 0x04, 0x04, 0x44, 0x33, 0x22, 0x11});
    CHECK_FALSE(packer.SetCallName(""));
}

TEST_CASE("bad signatures and arguments fail the packing") {
    uint32_t value = 1;
    const char* bad[] = {"in,x", "in,v,4,4,4", "sideways,v,4"};
    for (const char* signature : bad) {
        CAPTURE(std::string(signature));
        CRemoteCallPacker packer;
        CHECK_FALSE(packer.PackArguments(signature, &value));
    }
    CRemoteCallPacker packer;
    CHECK_FALSE(packer.PackArguments("in,v,4", nullptr));
    CHECK_FALSE(packer.PackArguments(nullptr));
    CHECK(packer.PackArguments(""));
    CRemoteCallPacker huge;
    static uint8_t big[1];
    uint8_t* p = big;
    CHECK_FALSE(huge.PackArguments("in,v,16777216", &p));
}

TEST_CASE("the buffer doubles up to 64 KiB and grows by half beyond") {
    CRemoteCallPacker packer;
    std::vector<uint8_t> data(40 * 1024);
    uint8_t* p = data.data();
    REQUIRE(packer.PackArguments("in,p,40960", &p));
    CHECK(packer.capacity() == 65536);
    std::vector<uint8_t> more(100 * 1024);  // appended: about 140 KiB in all
    p = more.data();
    REQUIRE(packer.PackArguments("in,p,102400", &p));
    CHECK(packer.capacity() == 196608);
}

TEST_CASE("a reply round trip: values, guarded blocks and the call name") {
    CRemoteCallPacker server;
    REQUIRE(server.SetCallName("Foo"));
    uint32_t status = 5;
    uint64_t cookie = 0x1122334455667788ull;
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t* p = buf;
    REQUIRE(server.PackArguments("in,v,4;in,v,8;inout,p,8", &status, &cookie, &p));
    const Bytes reply = Packed(server);

    CRemoteCallPacker client;
    REQUIRE(client.LoadReply(reply.data(), static_cast<uint32_t>(reply.size())));
    const char* name = nullptr;
    REQUIRE(client.GetCallName(&name));
    CHECK(std::string(name) == "Foo");
    uint32_t gotStatus = 0;
    uint64_t gotCookie = 0;
    uint8_t* block = nullptr;
    REQUIRE(client.UnpackReply(3, &gotStatus, uint32_t{4}, &gotCookie, uint32_t{8}, &block,
                               static_cast<uint32_t>(sizeof block)));
    CHECK(gotStatus == 5);
    CHECK(gotCookie == cookie);
    REQUIRE(block != nullptr);
    CHECK(client.GetOutBlockSize(block) == 8);
    CHECK(std::memcmp(block, buf, 8) == 0);
    int trailer = -1, checksum = -1;
    REQUIRE(client.ReleaseOutBlocks(&trailer, &checksum));
    CHECK(trailer == 0);
    CHECK(checksum == 0);
}

TEST_CASE("malformed replies are refused without writing past a variable") {
    CRemoteCallPacker packer;
    const uint8_t longer[] = {0x88, 0x05, 0x04, 0x04, 1, 2, 3};
    CHECK_FALSE(packer.LoadReply(longer, sizeof longer - 1));
    const uint8_t extra[] = {0x88, 0x05, 0x04, 0x04, 1, 2, 3, 4, 9};
    CHECK_FALSE(packer.LoadReply(extra, sizeof extra));

    // A value of 8 bytes for a 4-byte variable.
    const uint8_t eight[] = {0x88, 0x09, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
    REQUIRE(packer.LoadReply(eight, sizeof eight));
    struct {
        uint32_t value;
        uint32_t guard;
    } target = {0, 0xCAFEBABE};
    CHECK_FALSE(packer.UnpackReply(1, &target.value, uint32_t{4}));
    CHECK(target.guard == 0xCAFEBABE);
    // Fewer items than asked for.
    uint32_t a = 0, b = 0;
    REQUIRE(packer.LoadReply(eight, 0));
    CHECK_FALSE(packer.UnpackReply(2, &a, uint32_t{4}, &b, uint32_t{4}));
    // An inner length running past its item.
    const uint8_t inner[] = {0x88, 0x02, 0x08, 1};
    REQUIRE(packer.LoadReply(inner, sizeof inner));
    CHECK_FALSE(packer.UnpackReply(1, &a, uint32_t{4}));
}

TEST_CASE("a loaded name item sets the call name") {
    CRemoteCallPacker packer;
    const uint8_t reply[] = {0x02, 0x04, 'F', 'o', 'o', 0x00};
    REQUIRE(packer.LoadReply(reply, sizeof reply));
    const char* name = nullptr;
    REQUIRE(packer.GetCallName(&name));
    CHECK(std::string(name) == "Foo");
}

TEST_CASE("guarded blocks report a damaged trailer and a wrong checksum") {
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t* block = static_cast<uint8_t*>(AllocGuardedBlock(7, data, 1));
    REQUIRE(block);
    CHECK(GetGuardedBlockSize(block) == 7);
    block[7] ^= 0xFF;  // the trailer's first byte
    int trailer = 0, checksum = 0;
    FreeGuardedBlock(block, &trailer, &checksum);
    CHECK(trailer == 1);
    CHECK(checksum == 0);

    block = static_cast<uint8_t*>(AllocGuardedBlock(7, data, 1));
    block[6] ^= 1;
    FreeGuardedBlock(block, &trailer, &checksum);
    CHECK(trailer == 0);
    CHECK(checksum == 1);
}

TEST_CASE("length forms") {
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    const Case cases[] = {{0x7F, {0x7F}},
                          {0x80, {0x81, 0x80}},
                          {0x100, {0x82, 0x01, 0x00}},
                          {0xFFFFFF, {0x83, 0xFF, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        uint8_t out[4];
        const uint32_t n = EncodeTlvLength(c.value, out);
        CHECK(Bytes(out, out + n) == c.bytes);
        uint32_t back = 0;
        CHECK(DecodeTlvLength(out, n, &back) == n);
        CHECK(back == c.value);
    }
    uint8_t out[4];
    CHECK(EncodeTlvLength(0x1000000, out) == 0);
    const uint8_t shortForm[] = {0x82, 0x01};
    uint32_t v = 0;
    CHECK(DecodeTlvLength(shortForm, 2, &v) == 0);
}

namespace {

// A variable between two guard words.
struct Guarded {
    uint32_t before = 0xA5A5A5A5u;
    alignas(8) uint8_t bytes[16] = {};
    uint32_t after = 0x5A5A5A5Au;
    bool intact() const { return before == 0xA5A5A5A5u && after == 0x5A5A5A5Au; }
};

std::vector<fuzz::Seed> ReplySeeds() {
    std::vector<fuzz::Seed> seeds;
    auto add = [&](const char* name, CRemoteCallPacker& packer) { seeds.push_back({name, Packed(packer)}); };
    // The broker's replies: process id, command, status, cookie flag, cookie.
    uint32_t pid = 1234, command = 1, status = 0, hasCookie = 1;
    uint64_t cookie = 0x1122334455667788ull;
    CRemoteCallPacker broker;
    REQUIRE(broker.PackArguments("in,v,4;in,v,4;in,v,4;in,v,4;in,v,8", &pid, &command, &status, &hasCookie,
                                 &cookie));
    add("broker-create", broker);
    CRemoteCallPacker release;
    REQUIRE(release.SetCallName("ReleaseBlock"));
    REQUIRE(release.PackArguments("in,v,4;in,v,4;in,v,4", &pid, &command, &status));
    add("broker-release", release);
    // Pointers of every kind: in, in and out, out only, null, a text.
    uint8_t buffer[200] = {1, 2, 3};
    uint8_t* p = buffer;
    uint8_t* none = nullptr;
    const char* text = "AB";
    CRemoteCallPacker pointers;
    REQUIRE(pointers.SetCallName("Foo"));
    REQUIRE(pointers.PackArguments("inout,p,8;in,p,200;out,p,16;in,pz;out,p,4", &p, &p, &p, &text, &none));
    add("pointers", pointers);
    return seeds;
}

}  // namespace

TEST_CASE("fuzzed replies unpack within their bytes, the variables and the blocks") {
    const std::vector<fuzz::Seed> seeds = ReplySeeds();
    // The shapes a caller may expect: values of 4 and 8 bytes, pointers.
    constexpr uint32_t kSizes[] = {4, 8, 4, sizeof(void*), 16, 1};
    uint64_t unpacked = 0, damaged = 0, overrun = 0, index = 0;
    const uint32_t perSeed = fuzz::InputsPerSeed(1000);
    fuzz::Limits limits;
    limits.bytesPerInput = 64ll << 20;
    const fuzz::Figures figures = fuzz::Run(
        "UnpackReply", seeds, perSeed, 20261229,
        [&](const uint8_t* data, uint32_t size) {
            CRemoteCallPacker packer;
            const uint32_t count = static_cast<uint32_t>(index++ % 7);
            if (!packer.LoadReply(data, size)) return;
            const char* name = nullptr;
            // The name is read from the reply, so it is shorter than it.
            if (packer.GetCallName(&name) && std::strlen(name) >= size) ++overrun;
            Guarded v[6];
            if (packer.UnpackReply(count, v[0].bytes, kSizes[0], v[1].bytes, kSizes[1], v[2].bytes, kSizes[2],
                                   v[3].bytes, kSizes[3], v[4].bytes, kSizes[4], v[5].bytes, kSizes[5]))
                ++unpacked;
            for (const Guarded& g : v)
                overrun += g.intact() ? 0 : 1;
            int trailer = 0, checksum = 0;
            packer.ReleaseOutBlocks(&trailer, &checksum);
            damaged += trailer || checksum ? 1 : 0;
        },
        limits);
    CHECK(figures.inputs == seeds.size() * (perSeed + 1ull));
    CHECK(unpacked >= seeds.size());
    CHECK(overrun == 0);
    CHECK(damaged == 0);
}
