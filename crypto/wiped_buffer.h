#pragma once
// Buffers for secrets and intermediate values that wipe themselves when they
// go out of scope.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bytes.h"

template <size_t N>
struct WipedArray {
    uint8_t data[N] = {};
    WipedArray() = default;
    WipedArray(const WipedArray&) = delete;
    WipedArray& operator=(const WipedArray&) = delete;
    ~WipedArray() { WipeBytes(data, N); }
    static constexpr size_t size() { return N; }
    uint8_t& operator[](size_t i) { return data[i]; }
    const uint8_t& operator[](size_t i) const { return data[i]; }
};

// A heap buffer of fixed length, allocated once and wiped before it is freed.
class WipedVector {
  public:
    explicit WipedVector(size_t n) : bytes_(n) {}
    WipedVector(const WipedVector&) = delete;
    WipedVector& operator=(const WipedVector&) = delete;
    ~WipedVector() { WipeBytes(bytes_.data(), bytes_.size()); }
    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
};
