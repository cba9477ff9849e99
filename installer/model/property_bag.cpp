#include "installer/model/property_bag.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bytes.h"

namespace {

constexpr unsigned kHeaderSize = 6;

struct RecordHeader {
    unsigned short tag;
    uint32_t length;
};

// The header at offset, when a whole record starts there inside used bytes.
bool ReadRecord(const BYTE* buffer, unsigned used, unsigned offset, RecordHeader& header) {
    if (!buffer || offset > used || used - offset < kHeaderSize) return false;
    std::memcpy(&header.tag, buffer + offset, 2);
    std::memcpy(&header.length, buffer + offset + 2, 4);
    return header.length <= used - offset - kHeaderSize;
}

// Every record of the bytes lies whole inside them.
bool RecordsAreWhole(const BYTE* bytes, unsigned size) {
    unsigned offset = 0;
    RecordHeader header{};
    while (offset < size) {
        if (!ReadRecord(bytes, size, offset, header)) return false;
        offset += kHeaderSize + header.length;
    }
    return true;
}

}  // namespace

CPropertyBag::CPropertyBag(unsigned capacity)
    : m_nCapacity(0), m_pBuffer(nullptr), m_nUsed(0), m_pCursor(nullptr) {
    if (capacity && AllocateBytes(reinterpret_cast<void**>(&m_pBuffer), nullptr, capacity) == RC_SUCCESS) {
        m_nCapacity = capacity;
    }
    m_pCursor = m_pBuffer;
}

CPropertyBag::~CPropertyBag() {
    FreeBytes(reinterpret_cast<void**>(&m_pBuffer));
}

BOOL CPropertyBag::FindTag(unsigned short tag, const BYTE** record, unsigned* length, const BYTE** data) {
    if (record) *record = nullptr;
    if (length) *length = 0;
    if (data) *data = nullptr;
    unsigned offset = 0;
    RecordHeader header{};
    while (offset < m_nUsed && ReadRecord(m_pBuffer, m_nUsed, offset, header)) {
        if (header.tag == tag) {
            if (record) *record = m_pBuffer + offset;
            if (length) *length = header.length;
            if (data) *data = m_pBuffer + offset + kHeaderSize;
            return TRUE;
        }
        offset += kHeaderSize + header.length;
    }
    return FALSE;
}

ResultCode CPropertyBag::SetData(unsigned short tag, const void* data, unsigned length) {
    if (!data) length = 0;
    // The caller may hand in bytes of this very bag, which the move below
    // would overwrite.
    std::vector<BYTE> ownCopy;
    const BYTE* source = static_cast<const BYTE*>(data);
    if (source && m_pBuffer && source >= m_pBuffer && source < m_pBuffer + m_nCapacity) {
        ownCopy.assign(source, source + length);
        source = ownCopy.data();
    }

    const uint64_t newRecord = uint64_t{kHeaderSize} + length;
    const BYTE* record = nullptr;
    unsigned oldLength = 0;
    const bool found = FindTag(tag, &record, &oldLength, nullptr);
    if (found) {
        const unsigned usedWithout = m_nUsed - kHeaderSize - oldLength;
        if (data && m_nCapacity - usedWithout < newRecord) return RC_NO_MEMORY;
        const unsigned start = static_cast<unsigned>(record - m_pBuffer);
        const unsigned end = start + kHeaderSize + oldLength;
        std::memmove(m_pBuffer + start, m_pBuffer + end, m_nUsed - end);
        m_nUsed = usedWithout;
        std::memset(m_pBuffer + m_nUsed, 0, m_nCapacity - m_nUsed);
    }
    if (!data) return found ? RC_SUCCESS : RC_NOT_FOUND;
    if (!m_pBuffer || m_nCapacity - m_nUsed < newRecord) return RC_NO_MEMORY;

    const uint32_t length32 = length;
    std::memcpy(m_pBuffer + m_nUsed, &tag, 2);
    std::memcpy(m_pBuffer + m_nUsed + 2, &length32, 4);
    if (length) std::memcpy(m_pBuffer + m_nUsed + kHeaderSize, source, length);
    m_nUsed += kHeaderSize + length;
    return RC_SUCCESS;
}

ResultCode CPropertyBag::SetDword(unsigned short tag, unsigned value) {
    const uint32_t value32 = value;
    return SetData(tag, &value32, sizeof value32);
}

ResultCode CPropertyBag::GetData(unsigned short tag, void* buffer, unsigned* length) {
    if (!length) return RC_INVALID_ARG;
    const BYTE* data = nullptr;
    unsigned size = 0;
    if (!FindTag(tag, nullptr, &size, &data)) return RC_NOT_FOUND;
    if (!buffer) {
        *length = size;
        return RC_SUCCESS;
    }
    if (*length < size) {
        *length = size;
        return RC_BUFFER_TOO_SMALL;
    }
    if (size) std::memcpy(buffer, data, size);
    *length = size;
    return RC_SUCCESS;
}

unsigned CPropertyBag::GetDword(unsigned short tag, unsigned defaultValue) {
    const BYTE* data = nullptr;
    unsigned size = 0;
    if (!FindTag(tag, nullptr, &size, &data) || size != 4) return defaultValue;
    uint32_t value = 0;
    std::memcpy(&value, data, 4);
    return value;
}

ResultCode CPropertyBag::LoadBuffer(const void* data, unsigned size) {
    if (!data) return RC_BAD_DATA;
    if (size > m_nCapacity) return RC_NO_MEMORY;
    if (!RecordsAreWhole(static_cast<const BYTE*>(data), size)) return RC_BAD_DATA;
    if (size) std::memmove(m_pBuffer, data, size);
    if (m_nCapacity > size) std::memset(m_pBuffer + size, 0, m_nCapacity - size);
    m_nUsed = size;
    m_pCursor = m_pBuffer;
    return RC_SUCCESS;
}

ResultCode CPropertyBag::SaveBuffer(void* out, unsigned* size) {
    if (!size) return RC_INVALID_ARG;
    uint32_t length = *size;
    const ResultCode rc = CopyBytesOut(m_pBuffer, m_nUsed, out, &length);
    *size = length;
    return rc;
}

ResultCode CPropertyBag::Merge(CPropertyBag* other) {
    if (!other) return RC_BAD_DATA;
    if (other == this) return RC_SUCCESS;
    const std::vector<BYTE> saved(m_pBuffer, m_pBuffer + m_nUsed);
    unsigned offset = 0;
    RecordHeader header{};
    while (offset < other->m_nUsed && ReadRecord(other->m_pBuffer, other->m_nUsed, offset, header)) {
        const BYTE* data = other->m_pBuffer + offset + kHeaderSize;
        // A record of length 0 still has to be written, so never pass null.
        static const BYTE kNothing = 0;
        const ResultCode rc = SetData(header.tag, header.length ? data : &kNothing, header.length);
        if (rc != RC_SUCCESS) {
            std::memset(m_pBuffer, 0, m_nCapacity);
            if (!saved.empty()) std::memcpy(m_pBuffer, saved.data(), saved.size());
            m_nUsed = static_cast<unsigned>(saved.size());
            m_pCursor = m_pBuffer;
            return rc;
        }
        offset += kHeaderSize + header.length;
    }
    return RC_SUCCESS;
}

BOOL CPropertyBag::FirstTag(unsigned short* tag) {
    m_pCursor = m_pBuffer;
    RecordHeader header{};
    if (!tag || !m_pBuffer || !ReadRecord(m_pBuffer, m_nUsed, 0, header)) return FALSE;
    *tag = header.tag;
    return TRUE;
}

BOOL CPropertyBag::NextTag(unsigned short* tag) {
    if (!tag || !m_pCursor) return FALSE;
    RecordHeader header{};
    const unsigned offset = static_cast<unsigned>(m_pCursor - m_pBuffer);
    if (!ReadRecord(m_pBuffer, m_nUsed, offset, header)) return FALSE;
    const unsigned next = offset + kHeaderSize + header.length;
    m_pCursor = m_pBuffer + next;
    if (!ReadRecord(m_pBuffer, m_nUsed, next, header)) return FALSE;
    *tag = header.tag;
    return TRUE;
}
