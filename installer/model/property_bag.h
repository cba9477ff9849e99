#pragma once
// A fixed-capacity store of tagged byte values, kept in one buffer of records
// (tag u16, length u32, data; little-endian, back to back) that can be saved
// and loaded whole. Tags are unique; setting a tag moves its record to the end.

#include <windows.h>

#include "installer/model/ref_counted.h"
#include "platform/result_codes.h"

// The main window's pointer, handed to the progress callback.
constexpr unsigned short PROPERTY_TAG_WINDOW = 20;

class CPropertyBag : public CRefCounted {
  public:
    explicit CPropertyBag(unsigned capacity);
    ~CPropertyBag() override;
    CPropertyBag(const CPropertyBag&) = delete;
    CPropertyBag& operator=(const CPropertyBag&) = delete;

    // Null data only deletes the record: 0 when one went, RC_NOT_FOUND when
    // there was none. RC_NO_MEMORY when the record does not fit; a failure
    // leaves the bag unchanged.
    virtual ResultCode SetData(unsigned short tag, const void* data, unsigned length);
    virtual ResultCode SetDword(unsigned short tag, unsigned value);
    // Size protocol: *length is the buffer's size in and the data's size out;
    // a null buffer asks for the size; a short one gives RC_BUFFER_TOO_SMALL.
    // RC_NOT_FOUND when the tag is absent.
    virtual ResultCode GetData(unsigned short tag, void* buffer, unsigned* length);
    // The stored value when the record is exactly 4 bytes, else the default.
    virtual unsigned GetDword(unsigned short tag, unsigned defaultValue);
    // Replaces the content by a saved bag: RC_BAD_DATA for null data or records
    // that run past it, RC_NO_MEMORY when it exceeds the capacity.
    virtual ResultCode LoadBuffer(const void* data, unsigned size);
    virtual ResultCode SaveBuffer(void* out, unsigned* size);
    // Copies every record of the other bag, replacing equal tags; all or nothing.
    virtual ResultCode Merge(CPropertyBag* other);
    // The tag walk in buffer order; FALSE past the last record.
    virtual BOOL FirstTag(unsigned short* tag);
    virtual BOOL NextTag(unsigned short* tag);
    // The record's start, data length and data; FALSE (all cleared) when absent.
    virtual BOOL FindTag(unsigned short tag, const BYTE** record, unsigned* length, const BYTE** data);

    unsigned GetCapacity() const { return m_nCapacity; }
    unsigned GetUsed() const { return m_nUsed; }

  private:
    unsigned m_nCapacity;
    BYTE* m_pBuffer;
    unsigned m_nUsed;
    BYTE* m_pCursor;
};
