#pragma once
// The remote-call packer: turns a call's arguments into one byte string by a
// signature text, and a received byte string back into the caller's
// variables. Results that come back through pointers are handed out in
// guarded heap blocks whose damage is reported when they are released.
//
// Signature: records separated by ';', fields by ','. Fields: direction
// "in", "out" or "inout"; kind "v" (the variable's bytes), "p" (a buffer) or
// "pz" (a zero-terminated text), "v" when missing; in-size; out-size.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Lengths inside a packed call, big-endian like DER: 0-0x7F as the value,
// then 0x81, 0x82, 0x83 with one to three bytes. Returns the bytes written
// (0 for a value above 0xFFFFFF, which has no form).
uint32_t EncodeTlvLength(uint32_t value, uint8_t* out);
// Reads a length from at most avail bytes; 0 when it does not fit or is longer
// than three bytes, else the bytes used.
uint32_t DecodeTlvLength(const uint8_t* in, uint32_t avail, uint32_t* value);

// A guarded block: n data bytes behind a length word and a checksum flag,
// followed by a trailer word and, when flagged, a checksum. The pointer
// handed out is that of the data. Null when out of memory.
void* AllocGuardedBlock(uint32_t n, const void* data, int checksumFlag);
uint32_t GetGuardedBlockSize(const void* data);
void FreeGuardedBlock(void* data, int* trailerDamaged, int* checksumDamaged);

class IRemoteCallPacker {
  public:
    virtual ~IRemoteCallPacker() = default;
    virtual bool SetCallName(const char* name) = 0;
    // The arguments are the addresses of the variables in signature order
    // (for "p" and "pz" the address of the pointer variable). False for a
    // bad signature, a null argument address or a length above 0xFFFFFF.
    virtual bool PackArguments(const char* signature, ...) = 0;
    // The packed length, and a copy of the bytes when buffer is given.
    virtual bool GetPackedData(void* buffer, uint32_t* length) = 0;
    // Takes a received byte string; false when its items don't add up to it.
    virtual bool LoadReply(const void* data, uint32_t length) = 0;
    virtual bool GetCallName(const char** name) = 0;
    // Stores count items into variables given as pairs (void* address,
    // uint32_t size of the variable). A pointer item stores the data address
    // of a new guarded block and needs a pointer-sized variable. False, with
    // nothing written past any variable or block, for a reply that doesn't
    // match those shapes.
    virtual bool UnpackReply(uint32_t count, ...) = 0;
    // Frees every guarded block handed out; each flag is 1 when any block had
    // a damaged trailer or a wrong checksum.
    virtual bool ReleaseOutBlocks(int* trailerDamaged, int* checksumDamaged) = 0;
    virtual uint32_t GetOutBlockSize(const void* data) = 0;
};

class CRemoteCallPacker final : public IRemoteCallPacker {
  public:
    CRemoteCallPacker();
    ~CRemoteCallPacker() override;
    bool SetCallName(const char* name) override;
    bool PackArguments(const char* signature, ...) override;
    bool GetPackedData(void* buffer, uint32_t* length) override;
    bool LoadReply(const void* data, uint32_t length) override;
    bool GetCallName(const char** name) override;
    bool UnpackReply(uint32_t count, ...) override;
    bool ReleaseOutBlocks(int* trailerDamaged, int* checksumDamaged) override;
    uint32_t GetOutBlockSize(const void* data) override;

    bool PackArgumentsV(const char* signature, va_list args);
    bool UnpackReplyV(uint32_t count, va_list args);
    uint32_t capacity() const { return m_capacity; }

  private:
    void Reserve(uint32_t n);
    void Append(const void* bytes, uint32_t n);
    void AppendLength(uint32_t value);
    void ResetBuffer();

    bool m_bNameSet = false;
    std::string m_name;
    uint8_t* m_buffer = nullptr;
    uint32_t m_used = 0;
    uint32_t m_capacity = 256;
    bool m_bReplyLoaded = false;
    std::vector<void*> m_outBlocks;
};

// A new packer, or null when out of memory. Destroy it with delete.
IRemoteCallPacker* CreateRemoteCallPacker();
