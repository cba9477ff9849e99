#pragma once
// The engine's parts are counted without COM. A new object has count 0: its
// creator may delete it directly; AddRef and Release are for sharing.

#include <windows.h>

class IRefCounted {
  public:
    virtual ~IRefCounted() = default;
    virtual LONG AddRef() = 0;
    // Deletes the object when the count reaches 0.
    virtual LONG Release() = 0;
};

class CRefCounted : public IRefCounted {
  public:
    CRefCounted() = default;
    // A copy is a new object and starts uncounted.
    CRefCounted(const CRefCounted&) {}
    CRefCounted& operator=(const CRefCounted&) { return *this; }

    LONG AddRef() override;
    LONG Release() override;

  private:
    volatile LONG m_nRef = 0;
};
