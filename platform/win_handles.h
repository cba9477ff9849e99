#pragma once
// Owning types for the kernel handles the platform library and the installer use.

#include <windows.h>

#include "platform/owned.h"

namespace detail {
inline void CloseKernelHandle(HANDLE h) {
    ::CloseHandle(h);
}
inline void CloseRegKey(HKEY key) {
    ::RegCloseKey(key);
}
inline void FreeLib(HMODULE module) {
    ::FreeLibrary(module);
}
}  // namespace detail

// A handle whose invalid value is null (threads, events, mutexes, mappings, processes).
using UniqueHandle = Owned<PointerTraits<HANDLE, detail::CloseKernelHandle>>;

// A file or snapshot handle, whose invalid value is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
    using Value = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) noexcept { ::CloseHandle(h); }
};
using UniqueFileHandle = Owned<FileHandleTraits>;

using UniqueRegKey = Owned<PointerTraits<HKEY, detail::CloseRegKey>>;
using UniqueModule = Owned<PointerTraits<HMODULE, detail::FreeLib>>;
