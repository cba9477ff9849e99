#include "platform/ipc/remote_call_packer.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/bounded_text.h"
#include "platform/bytes.h"

namespace {

constexpr uint32_t kMaxLength = 0xFFFFFF;
constexpr uint32_t kGuardTrailer = 0x0DF0ADBA;
constexpr uint8_t kNameItem = 2;

constexpr uint8_t kFlagIn = 0x80;
constexpr uint8_t kFlagOut = 0x40;
constexpr uint8_t kFlagPointer = 0x20;
constexpr uint8_t kFlagNullPointer = 0x30;
constexpr uint8_t kFlagInLength = 0x08;
constexpr uint8_t kFlagOutLength = 0x04;

enum class Kind { Value, Pointer, Text };

struct Record {
    bool in = false;
    bool out = false;
    Kind kind = Kind::Value;
    uint32_t inSize = 0;
    uint32_t outSize = 0;
};

// Reads one record of the signature; false for an unknown word or a fifth field.
bool ParseRecord(char* text, bool named, Record* record) {
    char* cursor = nullptr;
    const char* fields[4] = {};
    int count = 0;
    for (char* field = NextToken(text, ",", &cursor); field; field = NextToken(nullptr, ",", &cursor)) {
        if (count == 4) return false;
        fields[count++] = field;
    }
    if (count == 0) return false;
    const char* dir = fields[0];
    bool out_only = false;
    if (std::strcmp(dir, "in") == 0) {
        record->in = true;
    } else if (std::strcmp(dir, "out") == 0) {
        record->out = true;
        out_only = true;
    } else if (std::strcmp(dir, "inout") == 0) {
        record->in = record->out = true;
    } else {
        return false;
    }
    if (count >= 2) {
        if (std::strcmp(fields[1], "v") == 0) {
            record->kind = Kind::Value;
        } else if (std::strcmp(fields[1], "p") == 0) {
            record->kind = Kind::Pointer;
        } else if (std::strcmp(fields[1], "pz") == 0) {
            record->kind = Kind::Text;
        } else {
            return false;
        }
    }
    const int first = count >= 3 ? std::atoi(fields[2]) : 0;
    const int second = count >= 4 ? std::atoi(fields[3]) : 0;
    if (first < 0 || second < 0) return false;
    if (out_only) {
        record->outSize = static_cast<uint32_t>(first);
        // A named call sends an output's current value along, like inout.
        record->in = named;
        record->inSize = named ? record->outSize : 0;
    } else {
        record->inSize = static_cast<uint32_t>(first);
        record->outSize = static_cast<uint32_t>(second);
        if (record->out && record->outSize == 0) record->outSize = record->inSize;
    }
    return true;
}

uint32_t LengthFieldSize(uint32_t value) {
    uint8_t scratch[4];
    return EncodeTlvLength(value, scratch);
}

uint32_t Checksum(const uint8_t* data, uint32_t n) {
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t word;
        std::memcpy(&word, data + i, 4);
        sum ^= word;
    }
    uint32_t tail = 0;
    for (; i < n; ++i)
        tail = tail * 256 + data[i];
    return sum ^ tail;
}

uint8_t* BlockBase(const void* data) {
    return static_cast<uint8_t*>(const_cast<void*>(data)) - 8;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteU32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// One item of a loaded reply, its fields read within its bounds.
struct Item {
    uint8_t flags = 0;
    uint32_t inLength = 0;
    uint32_t outLength = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;  // the whole item, flags included
};

bool ReadItem(const uint8_t* p, uint32_t avail, Item* item) {
    if (avail < 2) return false;
    item->flags = p[0];
    uint32_t itemLength = 0;
    const uint32_t lenSize = DecodeTlvLength(p + 1, avail - 1, &itemLength);
    if (lenSize == 0 || itemLength > avail - 1 - lenSize) return false;
    item->size = 1 + lenSize + itemLength;
    const uint8_t* body = p + 1 + lenSize;
    uint32_t rest = itemLength;
    if (item->flags & kFlagInLength) {
        const uint32_t n = DecodeTlvLength(body, rest, &item->inLength);
        if (n == 0) return false;
        body += n;
        rest -= n;
    }
    if (item->flags & kFlagOutLength) {
        const uint32_t n = DecodeTlvLength(body, rest, &item->outLength);
        if (n == 0) return false;
        body += n;
        rest -= n;
    }
    if (item->inLength > rest) return false;
    item->data = body;
    return true;
}

}  // namespace

uint32_t EncodeTlvLength(uint32_t value, uint8_t* out) {
    if (value > kMaxLength) return 0;
    if (value < 0x80) {
        out[0] = static_cast<uint8_t>(value);
        return 1;
    }
    const uint32_t bytes = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 3;
    out[0] = static_cast<uint8_t>(0x80 | bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        out[1 + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
    return 1 + bytes;
}

uint32_t DecodeTlvLength(const uint8_t* in, uint32_t avail, uint32_t* value) {
    if (!in || avail == 0) return 0;
    if (in[0] < 0x80) {
        *value = in[0];
        return 1;
    }
    const uint32_t bytes = in[0] & 0x7F;
    if (bytes == 0 || bytes > 3 || bytes > avail - 1) return 0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v = v << 8 | in[1 + i];
    *value = v;
    return 1 + bytes;
}

void* AllocGuardedBlock(uint32_t n, const void* data, int checksumFlag) {
    if (n > UINT32_MAX - 16) return nullptr;
    void* block = nullptr;
    if (AllocateBytes(&block, nullptr, static_cast<size_t>(n) + 16) != RC_SUCCESS) return nullptr;
    uint8_t* base = static_cast<uint8_t*>(block);
    const uint32_t flag = static_cast<uint8_t>(checksumFlag);
    WriteU32(base, n);
    WriteU32(base + 4, flag);
    if (data) {
        std::memcpy(base + 8, data, n);
        if (flag) WriteU32(base + 12 + n, Checksum(base + 8, n));
    }
    WriteU32(base + 8 + n, kGuardTrailer);
    return base + 8;
}

uint32_t GetGuardedBlockSize(const void* data) {
    return data ? ReadU32(BlockBase(data)) : 0;
}

void FreeGuardedBlock(void* data, int* trailerDamaged, int* checksumDamaged) {
    if (trailerDamaged) *trailerDamaged = 0;
    if (checksumDamaged) *checksumDamaged = 0;
    if (!data) return;
    uint8_t* base = BlockBase(data);
    const uint32_t n = ReadU32(base);
    const uint32_t flag = ReadU32(base + 4);
    if (checksumDamaged) *checksumDamaged = (flag && ReadU32(base + 12 + n) != Checksum(base + 8, n)) ? 1 : 0;
    if (trailerDamaged) *trailerDamaged = ReadU32(base + 8 + n) != kGuardTrailer ? 1 : 0;
    void* block = base;
    FreeBytes(&block);
}

IRemoteCallPacker* CreateRemoteCallPacker() {
    try {
        return new CRemoteCallPacker();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CRemoteCallPacker::CRemoteCallPacker() : m_buffer(new uint8_t[256]()) {}

CRemoteCallPacker::~CRemoteCallPacker() {
    int trailer = 0, checksum = 0;
    ReleaseOutBlocks(&trailer, &checksum);
    delete[] m_buffer;
}

void CRemoteCallPacker::Reserve(uint32_t n) {
    if (n < m_capacity) return;
    uint64_t capacity = m_capacity;
    while (capacity <= n)
        capacity = capacity <= 0x10000 ? capacity * 2 : capacity / 2 * 3;
    if (capacity > UINT32_MAX) throw std::bad_alloc();
    uint8_t* grown = new uint8_t[capacity]();
    std::memcpy(grown, m_buffer, m_used);
    delete[] m_buffer;
    m_buffer = grown;
    m_capacity = static_cast<uint32_t>(capacity);
}

void CRemoteCallPacker::Append(const void* bytes, uint32_t n) {
    if (n == 0) return;
    std::memcpy(m_buffer + m_used, bytes, n);
    m_used += n;
}

void CRemoteCallPacker::AppendLength(uint32_t value) {
    uint8_t field[4];
    Append(field, EncodeTlvLength(value, field));
}

void CRemoteCallPacker::ResetBuffer() {
    std::memset(m_buffer, 0, m_capacity);
    m_used = 0;
}

bool CRemoteCallPacker::SetCallName(const char* name) {
    if (!name || name[0] == '\0') return false;
    m_name = name;
    m_bNameSet = true;
    return true;
}

bool CRemoteCallPacker::PackArguments(const char* signature, ...) {
    va_list args;
    va_start(args, signature);
    const bool ok = PackArgumentsV(signature, args);
    va_end(args);
    return ok;
}

bool CRemoteCallPacker::PackArgumentsV(const char* signature, va_list args) {
    if (!signature) return false;
    if (m_bReplyLoaded) {
        ResetBuffer();
        m_bReplyLoaded = false;
    }
    if (m_bNameSet) {
        const size_t nameSize = m_name.size() + 1;
        if (nameSize > kMaxLength) return false;
        Reserve(m_used + 1 + 4 + static_cast<uint32_t>(nameSize));
        const uint8_t tag = kNameItem;
        Append(&tag, 1);
        AppendLength(static_cast<uint32_t>(nameSize));
        Append(m_name.c_str(), static_cast<uint32_t>(nameSize));
    }
    std::string copy(signature);
    char* cursor = nullptr;
    for (char* text = NextToken(copy.data(), ";", &cursor); text; text = NextToken(nullptr, ";", &cursor)) {
        Record record;
        if (!ParseRecord(text, m_bNameSet, &record)) return false;
        void* address = va_arg(args, void*);
        if (!address) return false;

        const uint8_t* data = static_cast<const uint8_t*>(address);
        uint8_t flags = 0;
        if (record.kind != Kind::Value) {
            data = *static_cast<const uint8_t* const*>(address);
            flags |= data ? kFlagPointer : kFlagNullPointer;
            if (data && record.kind == Kind::Text) {
                const size_t size = GetTextLengthA(reinterpret_cast<const char*>(data)) + 1;
                if (size > kMaxLength) return false;
                record.inSize = static_cast<uint32_t>(size);
                if (record.out) record.outSize = record.inSize;
            }
        }
        if (record.inSize > kMaxLength || record.outSize > kMaxLength) return false;
        uint32_t fields = 0;
        if (record.in) {
            flags |= kFlagIn;
            if (data) {
                flags |= kFlagInLength;
                fields += LengthFieldSize(record.inSize);
            } else {
                record.inSize = 0;
            }
        }
        if (!data) record.inSize = 0;
        if (record.out) {
            flags |= kFlagOut;
            if (data) {
                flags |= kFlagOutLength;
                fields += LengthFieldSize(record.outSize);
            }
        }
        const uint32_t itemLength = fields + record.inSize;
        if (itemLength > kMaxLength) return false;
        Reserve(m_used + record.inSize + 16);
        Append(&flags, 1);
        AppendLength(itemLength);
        if (flags & kFlagInLength) AppendLength(record.inSize);
        if (flags & kFlagOutLength) AppendLength(record.outSize);
        if (record.in && data) Append(data, record.inSize);
    }
    return true;
}

bool CRemoteCallPacker::GetPackedData(void* buffer, uint32_t* length) {
    if (!length) return false;
    if (buffer) std::memcpy(buffer, m_buffer, m_used);
    *length = m_used;
    return buffer != nullptr;
}

bool CRemoteCallPacker::LoadReply(const void* data, uint32_t length) {
    if (!data) return false;
    ResetBuffer();
    m_bReplyLoaded = true;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Every item must lie inside the data and together they must fill it.
    uint32_t sum = 0;
    while (sum < length) {
        uint32_t itemLength = 0;
        if (length - sum < 2) return false;
        const uint32_t lenSize = DecodeTlvLength(bytes + sum + 1, length - sum - 1, &itemLength);
        if (lenSize == 0 || itemLength > length - sum - 1 - lenSize) return false;
        sum += 1 + lenSize + itemLength;
    }
    if (sum != length) return false;
    Reserve(length);
    uint32_t start = 0;
    m_bNameSet = false;
    if (length > 0 && bytes[0] == kNameItem) {
        uint32_t itemLength = 0;
        const uint32_t lenSize = DecodeTlvLength(bytes + 1, length - 1, &itemLength);
        const char* text = reinterpret_cast<const char*>(bytes + 1 + lenSize);
        m_name.assign(text, GetBoundedLengthA(text, itemLength));
        m_bNameSet = true;
        start = 1 + lenSize + itemLength;
    }
    Append(bytes + start, length - start);
    return true;
}

bool CRemoteCallPacker::GetCallName(const char** name) {
    if (!name) return false;
    if (!m_bNameSet || m_name.empty()) {
        *name = nullptr;
        return false;
    }
    *name = m_name.c_str();
    return true;
}

bool CRemoteCallPacker::UnpackReply(uint32_t count, ...) {
    va_list args;
    va_start(args, count);
    const bool ok = UnpackReplyV(count, args);
    va_end(args);
    return ok;
}

bool CRemoteCallPacker::UnpackReplyV(uint32_t count, va_list args) {
    uint32_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        void* variable = va_arg(args, void*);
        const uint32_t size = va_arg(args, uint32_t);
        Item item;
        if (!variable || pos >= m_used || !ReadItem(m_buffer + pos, m_used - pos, &item)) return false;
        pos += item.size;
        const uint8_t kind = item.flags & 0xE0;
        const bool pointerItem = (item.flags & kFlagNullPointer) == kFlagNullPointer || kind == 0xE0 ||
                                 kind == 0xA0 || kind == 0x60;
        if (pointerItem && size < sizeof(void*)) return false;
        void* block = nullptr;
        if ((item.flags & kFlagNullPointer) == kFlagNullPointer) {
            block = nullptr;
        } else if (kind == 0xE0) {
            if (item.inLength > item.outLength) return false;
            block = AllocGuardedBlock(item.outLength, nullptr, 0);
            if (!block) return false;
            std::memcpy(block, item.data, item.inLength);
        } else if (kind == 0xA0) {
            block = AllocGuardedBlock(item.inLength, item.data, 1);
            if (!block) return false;
        } else if (kind == 0x60) {
            block = AllocGuardedBlock(item.outLength, nullptr, 0);
            if (!block) return false;
        } else {
            if (item.inLength > size) return false;
            std::memcpy(variable, item.data, item.inLength);
            continue;
        }
        if (block) m_outBlocks.push_back(block);
        std::memcpy(variable, &block, sizeof block);
    }
    return true;
}

bool CRemoteCallPacker::ReleaseOutBlocks(int* trailerDamaged, int* checksumDamaged) {
    int anyTrailer = 0, anyChecksum = 0;
    for (void* block : m_outBlocks) {
        int trailer = 0, checksum = 0;
        FreeGuardedBlock(block, &trailer, &checksum);
        anyTrailer |= trailer;
        anyChecksum |= checksum;
    }
    m_outBlocks.clear();
    if (trailerDamaged) *trailerDamaged = anyTrailer;
    if (checksumDamaged) *checksumDamaged = anyChecksum;
    return true;
}

uint32_t CRemoteCallPacker::GetOutBlockSize(const void* data) {
    return GetGuardedBlockSize(data);
}
