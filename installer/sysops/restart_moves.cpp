#include "installer/sysops/restart_moves.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

#include "installer/sysops/text_copies.h"
#include "platform/win_handles.h"

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Windows keeps a second list beside the first one and carries out both.
constexpr const wchar_t* kListValues[] = {L"PendingFileRenameOperations", L"PendingFileRenameOperations2"};
// Far more than any machine leaves; a longer value is not ours to rewrite.
constexpr DWORD kMostListBytes = 4u << 20;

std::wstring_view WithoutPrefixes(std::wstring_view name) {
    if (!name.empty() && name.front() == L'!') name.remove_prefix(1);
    for (std::wstring_view prefix : {std::wstring_view(L"\\??\\"), std::wstring_view(L"\\\\?\\")}) {
        if (name.substr(0, prefix.size()) == prefix) return name.substr(prefix.size());
    }
    return name;
}

// File names compare without case in every script, not only in ASCII.
bool SameName(std::wstring_view listed, std::wstring_view path) {
    std::wstring a(WithoutPrefixes(listed)), b(WithoutPrefixes(path));
    if (a.size() != b.size()) return false;
    CharUpperBuffW(a.data(), static_cast<DWORD>(a.size()));
    CharUpperBuffW(b.data(), static_cast<DWORD>(b.size()));
    return a == b;
}

// The names of a REG_MULTI_SZ value, empty ones included; the terminating
// empty names at the end are not entries.
std::vector<std::wstring> SplitNames(const std::vector<wchar_t>& data) {
    std::vector<std::wstring> names;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != L'\0') continue;
        names.emplace_back(data.data() + start, i - start);
        start = i + 1;
    }
    if (start < data.size()) names.emplace_back(data.data() + start, data.size() - start);
    // Names come in pairs; what follows the last whole pair is the terminator.
    while (names.size() % 2 != 0 || (!names.empty() && names[names.size() - 2].empty())) {
        names.pop_back();
    }
    return names;
}

// True when some name of the raw list may be the path. Most names differ in
// length from it and are passed over without a copy; the list is split and
// rewritten only when one matches.
bool NamesPath(const std::vector<wchar_t>& data, std::wstring_view path) {
    const size_t length = WithoutPrefixes(path).size();
    size_t start = 0;
    for (size_t i = 0; i <= data.size(); ++i) {
        if (i < data.size() && data[i] != L'\0') continue;
        const std::wstring_view name(data.data() + start, i - start);
        if (WithoutPrefixes(name).size() == length && SameName(name, path)) return true;
        start = i + 1;
    }
    return false;
}

// Lists are read at once into a buffer of this many bytes; only a longer one
// is read a second time, at its own size.
constexpr DWORD kFirstReadBytes = 16u << 10;

// One list as read: the read's status, and for a list that is there and ours
// to rewrite, its names.
struct ListValue {
    LSTATUS status = ERROR_FILE_NOT_FOUND;
    bool usable = false;  // REG_MULTI_SZ, and not longer than kMostListBytes
    std::vector<wchar_t> data;
};

ListValue ReadList(HKEY key, const wchar_t* value) {
    ListValue list;
    DWORD type = 0, size = kFirstReadBytes;
    list.data.assign(size / sizeof(wchar_t) + 1, L'\0');
    LSTATUS rc =
        RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(list.data.data()), &size);
    if (rc == ERROR_MORE_DATA && size <= kMostListBytes) {
        list.data.assign(size / sizeof(wchar_t) + 1, L'\0');
        rc = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(list.data.data()), &size);
    } else if (rc == ERROR_MORE_DATA) {
        rc = ERROR_SUCCESS;  // too long to be ours: left alone
        size = kMostListBytes + 1;
    }
    list.status = rc;
    list.usable = rc == ERROR_SUCCESS && type == REG_MULTI_SZ && size <= kMostListBytes;
    if (list.usable) {
        list.data.resize(size / sizeof(wchar_t));
    } else {
        list.data.clear();
    }
    return list;
}

// The lists as last read, with a change notice on their key: while it has not
// fired, nothing under the key has been written since, and the lists are used
// as read. Any write there, this process's own too, fires it, and the next
// look reads them again; so does a notice that could not be set up.
class WatchedLists {
  public:
    WatchedLists() { InitializeCriticalSection(&lock_); }
    ~WatchedLists() { DeleteCriticalSection(&lock_); }
    WatchedLists(const WatchedLists&) = delete;
    WatchedLists& operator=(const WatchedLists&) = delete;

    // Calls use(list, value) for both lists, under the lock.
    template <typename Use>
    ResultCode ForEach(Use use) {
        EnterCriticalSection(&lock_);
        ScopeExit leave([this] { LeaveCriticalSection(&lock_); });
        if (!Current()) RETURN_IF_FAILED(Read());
        for (size_t i = 0; i < 2; ++i)
            RETURN_IF_FAILED(use(lists_[i], kListValues[i]));
        return RC_SUCCESS;
    }

  private:
    bool Current() const { return watched_ && WaitForSingleObject(changed_.get(), 0) == WAIT_TIMEOUT; }

    ResultCode Read() {
        watched_ = false;
        if (!key_) {
            const LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0,
                                             KEY_QUERY_VALUE | KEY_NOTIFY, key_.put());
            if (rc != ERROR_SUCCESS) return rc;
        }
        if (!changed_) changed_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // Watching starts before the reading, so that no write falls between.
        const bool watching = changed_ && ResetEvent(changed_.get()) &&
                              RegNotifyChangeKeyValue(key_.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET,
                                                      changed_.get(), TRUE) == ERROR_SUCCESS;
        for (size_t i = 0; i < 2; ++i)
            lists_[i] = ReadList(key_.get(), kListValues[i]);
        // A list that could not be read is read again the next time.
        watched_ = watching && std::all_of(std::begin(lists_), std::end(lists_), [](const ListValue& list) {
                       return list.status == ERROR_SUCCESS || list.status == ERROR_FILE_NOT_FOUND;
                   });
        return RC_SUCCESS;
    }

    CRITICAL_SECTION lock_;
    UniqueRegKey key_;
    UniqueHandle changed_;
    bool watched_ = false;
    ListValue lists_[2];
};

// Never destroyed: the engine's own clean-up at process exit, which runs
// after the statics made later than the engine are gone, may still delete.
WatchedLists& Lists() {
    static WatchedLists* lists = new WatchedLists();
    return *lists;
}

// Opened for writing only when something must change: a process without
// administrator rights may read the list but not write it.
ResultCode ForgetIn(const ListValue& list, const wchar_t* value, std::wstring_view path) {
    if (list.status == ERROR_FILE_NOT_FOUND) return RC_SUCCESS;
    if (list.status != ERROR_SUCCESS) return list.status;
    if (!list.usable || !NamesPath(list.data, path)) return RC_SUCCESS;
    const std::vector<std::wstring> entries = SplitNames(list.data);
    const std::vector<std::wstring> kept = WithoutRestartMovesOf(entries, path);
    if (kept == entries) return RC_SUCCESS;
    UniqueRegKey writable;
    const LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, writable.put());
    if (rc != ERROR_SUCCESS) return rc;
    if (kept.empty()) return RegDeleteValueW(writable.get(), value);
    std::wstring packed;
    for (const std::wstring& name : kept)
        packed.append(name).push_back(L'\0');
    packed.push_back(L'\0');
    return RegSetValueExW(writable.get(), value, 0, REG_MULTI_SZ,
                          reinterpret_cast<const BYTE*>(packed.data()),
                          static_cast<DWORD>(packed.size() * sizeof(wchar_t)));
}

}  // namespace

std::vector<std::wstring> WithoutRestartMovesOf(const std::vector<std::wstring>& entries,
                                                std::wstring_view path) {
    std::vector<std::wstring> kept;
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        const std::wstring& from = entries[i];
        const std::wstring& to = entries[i + 1];
        if (SameName(from, path)) continue;
        kept.push_back(from);
        kept.push_back(!to.empty() && SameName(to, path) ? std::wstring() : to);
    }
    return kept;
}

ResultCode ForgetRestartMovesOf(const wchar_t* path) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (IsEmptyText(path)) return RC_INVALID_ARG;
        wchar_t full[kPathCapacity];
        const DWORD n = GetFullPathNameW(path, kPathCapacity, full, nullptr);
        if (n == 0) return LastSystemError();
        if (n >= kPathCapacity) return RC_INVALID_ARG;
        return Lists().ForEach(
            [&](const ListValue& list, const wchar_t* value) { return ForgetIn(list, value, full); });
    });
}
