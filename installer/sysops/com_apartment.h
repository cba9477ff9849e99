#pragma once
// COM initialisation of the calling thread, undone when the scope ends exactly
// when it was done.

#include <objbase.h>

class ComApartment {
  public:
    ComApartment() noexcept : result_(::CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // S_OK, S_FALSE (already initialised, still counted), or the failure.
    HRESULT result() const noexcept { return result_; }

  private:
    HRESULT result_;
};
