#pragma once
// The one owning template of the code base. Each resource kind is a small
// traits type with an invalid value and a release function; the aliases for
// handles, keys, stores, COM pointers, big numbers and DER trees are made from
// it beside the code that uses them.

#include <utility>

template <typename Traits>
class Owned {
  public:
    using Value = typename Traits::Value;

    Owned() noexcept : value_(Traits::Invalid()) {}
    explicit Owned(Value value) noexcept : value_(value) {}
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    Value get() const noexcept { return value_; }
    bool valid() const noexcept { return value_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    // Gives up ownership without releasing.
    Value release() noexcept { return std::exchange(value_, Traits::Invalid()); }

    void reset(Value value = Traits::Invalid()) noexcept {
        Value old = std::exchange(value_, value);
        if (old != Traits::Invalid()) Traits::Release(old);
    }

    // For out-parameters of C interfaces: releases what is held, then hands
    // out the slot.
    Value* put() noexcept {
        reset();
        return &value_;
    }

  private:
    Value value_;
};

// Traits for a pointer-like resource whose invalid value is null.
template <typename T, void (*ReleaseFn)(T)>
struct PointerTraits {
    using Value = T;
    static constexpr T Invalid() noexcept { return nullptr; }
    static void Release(T value) noexcept { ReleaseFn(value); }
};

// Traits for a COM interface pointer.
template <typename Interface>
struct ComTraits {
    using Value = Interface*;
    static constexpr Interface* Invalid() noexcept { return nullptr; }
    static void Release(Interface* value) noexcept { value->Release(); }
};

template <typename Interface>
using ComPtr = Owned<ComTraits<Interface>>;

// Runs a callable when the scope ends, unless dismissed.
template <typename F>
class ScopeExit {
  public:
    explicit ScopeExit(F f) noexcept : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (active_) f_();
    }
    void Dismiss() noexcept { active_ = false; }

  private:
    F f_;
    bool active_ = true;
};
