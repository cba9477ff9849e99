#pragma once
// A copy of some bytes placed so that they end right before a page that may
// not be read: a read one byte too far faults at once.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <span>

class GuardedBuffer {
  public:
    explicit GuardedBuffer(std::span<const uint8_t> bytes) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        const size_t pages = (bytes.size() + page - 1) / page + 1;
        base_ = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!base_) return;
        guard_ = base_ + (pages - 1) * page;
        DWORD old = 0;
        if (!VirtualProtect(guard_, page, PAGE_NOACCESS, &old)) {
            VirtualFree(base_, 0, MEM_RELEASE);
            base_ = nullptr;
            return;
        }
        data_ = guard_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        size_ = static_cast<uint32_t>(bytes.size());
    }
    ~GuardedBuffer() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    bool valid() const { return base_ != nullptr; }
    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    const uint8_t* guard() const { return guard_; }

  private:
    uint8_t* base_ = nullptr;
    uint8_t* guard_ = nullptr;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};
