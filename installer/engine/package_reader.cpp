#include "installer/engine/package_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "installer/engine/folder_security.h"
#include "installer/sysops/file_operations.h"
#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/win_handles.h"

namespace {

constexpr uint32_t kMaxNameLength = 260;  // a name or the marker is shorter
constexpr uint32_t kListHeaderSize = 8;
constexpr uint32_t kEntryNumbersSize = 9;
// Pieces of a file written at a time, and the threads that write beside the
// caller's during an extraction.
constexpr uint32_t kWriteChunk = 1u << 20;
constexpr size_t kExtractHelpers = 3;
// Deeper trees could not be written anyway: each level adds at least two
// characters to a path of at most 260.
constexpr unsigned kMaxDepth = 64;
constexpr uint32_t kUnset = 0xFFFFFFFFu;

uint32_t ReadU32(std::span<const BYTE> bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads a range from its end towards its start; every step is checked
// against what is left.
class TailReader {
  public:
    explicit TailReader(std::span<const BYTE> bytes) : bytes_(bytes) {}

    uint32_t remaining() const { return static_cast<uint32_t>(bytes_.size()); }

    bool TakeBytes(uint32_t n, std::span<const BYTE>* out) {
        if (n > bytes_.size()) return false;
        *out = bytes_.last(n);
        bytes_ = bytes_.first(bytes_.size() - n);
        return true;
    }
    bool TakeU32(uint32_t* out) {
        std::span<const BYTE> bytes;
        if (!TakeBytes(4, &bytes)) return false;
        *out = ReadU32(bytes);
        return true;
    }

  private:
    std::span<const BYTE> bytes_;
};

// The names Windows takes for a device in any folder, whatever extension
// follows them; superscript digits count as digits here.
bool IsDeviceName(std::wstring_view stem) {
    std::wstring folded(stem);
    for (wchar_t& c : folded) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    if (folded == L"CON" || folded == L"PRN" || folded == L"AUX" || folded == L"NUL") return true;
    if (folded.size() != 4 || !(folded.starts_with(L"COM") || folded.starts_with(L"LPT"))) return false;
    const wchar_t digit = folded[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

// A name from the package becomes one path component; nothing that could
// name another folder, a drive, a stream or a device passes. Windows drops
// trailing dots and blanks, so ". ." is ".." and "nul. " is "nul".
bool IsSafeComponent(const std::wstring& name) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return false;
    const size_t kept = name.find_last_not_of(L". ");
    if (kept == std::wstring::npos) return false;
    std::wstring_view stem = std::wstring_view(name).substr(0, kept + 1);
    stem = stem.substr(0, stem.find(L'.'));
    stem = stem.substr(0, stem.find_last_not_of(L' ') + 1);
    return !IsDeviceName(stem);
}

// The members of a directory lie in front of its list, inside its range:
// each subdirectory is smaller than its parent, so no tree contains itself.
bool RangeWithin(uint64_t start, uint64_t size, uint64_t lowest, uint64_t highest) {
    return start >= lowest && start <= highest && size <= highest - start;
}

// The internal steps, each consuming bytes from the end of what is left.

// u32 n and the n bytes before it; n below 260. raw receives the bytes.
bool ReadNameBackward(TailReader& reader, std::wstring& name, std::span<const BYTE>* raw) {
    uint32_t length = 0;
    std::span<const BYTE> bytes;
    if (!reader.TakeU32(&length) || length >= kMaxNameLength || !reader.TakeBytes(length, &bytes))
        return false;
    if (raw) *raw = bytes;
    // A zero inside the name ends it, as the zeroed buffer of the format does.
    char text[kMaxNameLength] = {};
    std::memcpy(text, bytes.data(), bytes.size());
    name.clear();
    if (!text[0]) return true;
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (wideLength <= 0) return false;
    name.resize(static_cast<size_t>(wideLength));
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, name.data(), wideLength) <= 0) return false;
    name.resize(static_cast<size_t>(wideLength) - 1);
    return true;
}

// The name, then offset, size and flags in front of it.
bool ReadEntry(TailReader& reader, CPackageFileEntry& entry) {
    std::wstring name;
    std::span<const BYTE> numbers;
    if (!ReadNameBackward(reader, name, nullptr) || !reader.TakeBytes(kEntryNumbersSize, &numbers))
        return false;
    entry = CPackageFileEntry(name, ReadU32(numbers.subspan(4, 4)), ReadU32(numbers.first(4)), numbers[8]);
    return true;
}

// count, base, then count entries, in the order read.
bool ReadList(TailReader& reader, PackageEntryList& entries, uint32_t& base) {
    entries.clear();
    uint32_t count = 0;
    if (reader.remaining() < kListHeaderSize || !reader.TakeU32(&count) || !reader.TakeU32(&base))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CPackageFileEntry entry;
        if (!ReadEntry(reader, entry)) return false;
        entries.push_back(entry);
    }
    return true;
}

// Makes the offsets of a list's members absolute and checks their names and
// ranges: each inside [lowest, highest), and no byte claimed by two members.
// So every list is read once, and the work and the entries are bounded by
// the package's size.
bool PlaceRanges(PackageEntryList& members, uint32_t base, uint64_t lowest, uint64_t highest) {
    std::vector<std::pair<uint64_t, uint64_t>> claimed;
    claimed.reserve(members.size());
    for (CPackageFileEntry& member : members) {
        if (!IsSafeComponent(member.m_strName)) return false;
        const uint64_t offset = uint64_t{base} + member.m_nOffset;
        if (!RangeWithin(offset, member.m_nSize, lowest, highest)) return false;
        member.m_nOffset = static_cast<uint32_t>(offset);
        if (member.m_nSize) claimed.emplace_back(offset, offset + member.m_nSize);
    }
    std::sort(claimed.begin(), claimed.end());
    for (size_t i = 1; i < claimed.size(); ++i) {
        if (claimed[i].first < claimed[i - 1].second) return false;
    }
    return true;
}

bool ReadDirectory(std::span<const BYTE> package, const CPackageFileEntry& directory,
                   const std::wstring& parentPath, unsigned depth, PackageEntryList& out) {
    if (depth > kMaxDepth) return false;
    std::wstring path = parentPath;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += directory.m_strName;

    TailReader reader(package.subspan(directory.m_nOffset, directory.m_nSize));
    PackageEntryList members;
    uint32_t base = 0;
    if (!ReadList(reader, members, base)) return false;
    if (members.empty()) {
        CPackageFileEntry empty = directory;
        empty.m_strPath = path + L'\\';
        out.push_back(empty);
        return true;
    }
    // The members lie in front of the list, inside the directory's range.
    if (!PlaceRanges(members, base, directory.m_nOffset, uint64_t{directory.m_nOffset} + reader.remaining()))
        return false;
    for (CPackageFileEntry& member : members) {
        if (member.IsDirectory()) {
            if (!ReadDirectory(package, member, path, depth + 1, out)) return false;
            continue;
        }
        member.m_strPath = path + L'\\' + member.m_strName;
        out.push_back(member);
    }
    return true;
}

// A file the extraction writes is normally new. Made with CREATE_NEW, its
// content goes to the disk when the file system gets round to it; CREATE_ALWAYS
// truncates the new file, and some file systems then write it out at its
// close and make its deletion dear. A name the package lists twice is
// overwritten as before.
HANDLE CreateNewFileForWriting(const wchar_t* path) {
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || !IsNameTakenError(GetLastError())) return file;
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

CPackageFileEntry::CPackageFileEntry() : m_nSize(kUnset), m_nOffset(kUnset), m_bFlags(0) {}

CPackageFileEntry::CPackageFileEntry(const std::wstring& name, uint32_t size, uint32_t offset, BYTE flags)
    : m_strName(name), m_nSize(size), m_nOffset(offset), m_bFlags(flags) {}

void CPackageFileEntry::Assign(const CPackageFileEntry& other) {
    *this = other;
}

CPackageReader::CPackageReader() : m_pData(nullptr), m_nSize(0) {}

void CPackageReader::SetData(const BYTE* data, uint32_t size) {
    if (!data || !size) return;
    m_pData = data;
    m_nSize = size;
}

BOOL CPackageReader::ReadFileList(PackageEntryList& entries) {
    entries.clear();
    if (!m_pData || !m_nSize) return FALSE;
    try {
        const std::span<const BYTE> package(m_pData, m_nSize);
        TailReader reader(package);
        std::wstring marker;
        std::span<const BYTE> raw;
        if (!ReadNameBackward(reader, marker, &raw)) return FALSE;
        const size_t markerLength = sizeof kPackageMarker - 1;
        if (raw.size() != markerLength || std::memcmp(raw.data(), kPackageMarker, markerLength) != 0)
            return FALSE;

        PackageEntryList top;
        uint32_t base = 0;
        if (!ReadList(reader, top, base)) return FALSE;
        if (!PlaceRanges(top, base, 0, reader.remaining())) return FALSE;
        // At the top a flags byte of exactly 0x80 is a directory; the paths of
        // its members start with a backslash, those of top-level files don't.
        for (CPackageFileEntry& entry : top) {
            if (entry.m_bFlags == PACKAGE_ENTRY_DIRECTORY) {
                if (!ReadDirectory(package, entry, L"\\", 1, entries)) return FALSE;
                continue;
            }
            entry.m_strPath = entry.m_strName;
            entries.push_back(entry);
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        entries.clear();
        return FALSE;
    }
}

BOOL CPackageReader::WriteEntryFile(const CPackageFileEntry& entry, const wchar_t* fullPath) {
    if (!m_pData || !fullPath || !*fullPath || entry.IsDirectory()) return FALSE;
    if (!RangeWithin(entry.m_nOffset, entry.m_nSize, 0, m_nSize)) return FALSE;
    // Straight from the package's bytes, in large pieces: a stream's buffer
    // would only copy them once more.
    const UniqueFileHandle file(CreateNewFileForWriting(fullPath));
    if (!file) return FALSE;
    const BYTE* data = m_pData + entry.m_nOffset;
    uint32_t left = entry.m_nSize;
    while (left) {
        const DWORD chunk = left < kWriteChunk ? left : kWriteChunk;
        DWORD written = 0;
        if (!WriteFile(file.get(), data, chunk, &written, nullptr) || written != chunk) return FALSE;
        data += chunk;
        left -= chunk;
    }
    return TRUE;
}

namespace {

// The files of one extraction, written by a few threads at once: each takes
// the next file until none is left or one has failed.
struct FileWriteWork {
    CPackageReader* reader;
    const std::vector<std::pair<const CPackageFileEntry*, std::wstring>>* files;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
};

}  // namespace

DWORD WINAPI CPackageReader::WriteFilesWorker(void* parameter) {
    auto* work = static_cast<FileWriteWork*>(parameter);
    for (;;) {
        const size_t i = work->next.fetch_add(1);
        if (i >= work->files->size() || work->failed.load()) return 0;
        const auto& [entry, path] = (*work->files)[i];
        if (!work->reader->WriteEntryFile(*entry, path.c_str())) work->failed.store(true);
    }
}

BOOL CPackageReader::ExtractFiles(const PackageEntryList& entries, const wchar_t* filterPath,
                                  const wchar_t* targetFolder) {
    // Without a folder the paths would name the root of the current drive.
    if (!targetFolder || !*targetFolder) return FALSE;
    try {
        std::wstring target(targetFolder);
        if (target.back() != L'\\') target += L'\\';
        auto fullPath = [&](const CPackageFileEntry& entry) {
            const std::wstring_view path(entry.m_strPath);
            return target + std::wstring(path.substr(path.starts_with(L'\\') ? 1 : 0));
        };
        // A folder chain is given ending in a backslash, so that it is
        // created whole, whatever dots its names hold.
        auto folderOf = [](const CPackageFileEntry& entry, const std::wstring& full) {
            return entry.IsDirectory() ? full : full.substr(0, full.rfind(L'\\') + 1);
        };
        if (filterPath && *filterPath) {
            for (const CPackageFileEntry& entry : entries) {
                if (CompareTextNoCaseW(entry.m_strPath.c_str(), filterPath) != 0) continue;
                const std::wstring full = fullPath(entry);
                if (CreateFolderChain(folderOf(entry, full).c_str()) != RC_SUCCESS) return FALSE;
                return entry.IsDirectory() || WriteEntryFile(entry, full.c_str());
            }
            return FALSE;
        }
        // Every folder first, in order, each once (the members of a folder
        // come one after another); then the files, several at a time.
        std::vector<std::pair<const CPackageFileEntry*, std::wstring>> files;
        std::wstring made;
        for (const CPackageFileEntry& entry : entries) {
            std::wstring full = fullPath(entry);
            std::wstring folder = folderOf(entry, full);
            if (folder != made) {
                if (CreateFolderChain(folder.c_str()) != RC_SUCCESS) return FALSE;
                made = std::move(folder);
            }
            if (!entry.IsDirectory()) files.emplace_back(&entry, std::move(full));
        }
        FileWriteWork work{this, &files};
        const size_t helpers = std::min<size_t>(kExtractHelpers, files.size() / 2);
        std::vector<UniqueHandle> threads;
        for (size_t i = 0; i < helpers; ++i) {
            UniqueHandle thread(CreateThread(nullptr, 0, WriteFilesWorker, &work, 0, nullptr));
            if (thread) threads.push_back(std::move(thread));
        }
        WriteFilesWorker(&work);
        for (const UniqueHandle& thread : threads)
            WaitForSingleObject(thread.get(), INFINITE);
        return work.failed.load() ? FALSE : TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

std::span<const BYTE> FindPayloadResource(UINT id) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(PACKAGE_RESOURCE_TYPE));
    if (!resource) return {};
    const DWORD length = SizeofResource(nullptr, resource);
    HGLOBAL loaded = length ? LoadResource(nullptr, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return {static_cast<const BYTE*>(bytes), length};
}

BOOL LoadPayloadResource(UINT id, BYTE** out, uint32_t* size) {
    if (!out || !size) return FALSE;
    const std::span<const BYTE> bytes = FindPayloadResource(id);
    if (bytes.empty()) return FALSE;
    BYTE* copy = nullptr;
    if (AllocateBytes(reinterpret_cast<void**>(&copy), bytes.data(), bytes.size()) != RC_SUCCESS)
        return FALSE;
    *out = copy;
    *size = static_cast<uint32_t>(bytes.size());
    return TRUE;
}

BOOL BuildAuthenticatedUsersDacl(PSECURITY_DESCRIPTOR descriptor) {
    if (!descriptor || !InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) return FALSE;
    const UniqueSid users = MakeNtSid(SECURITY_AUTHENTICATED_USER_RID, 0, 1);
    if (!users) return FALSE;
    const PSID sids[] = {users.get()};
    UniqueHeapAcl acl = BuildAllowingAcl(sids, GENERIC_ALL, 0);
    if (!acl || !SetSecurityDescriptorDacl(descriptor, TRUE, acl.get(), FALSE)) return FALSE;
    acl.release();
    return TRUE;
}

namespace {

// Security attributes with the Authenticated Users DACL, for the life of a call.
class AuthenticatedUsersAttributes {
  public:
    AuthenticatedUsersAttributes() {
        if (!BuildAuthenticatedUsersDacl(&descriptor_)) return;
        attributes_ = {sizeof attributes_, &descriptor_, TRUE};
        valid_ = true;
    }
    ~AuthenticatedUsersAttributes() {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL acl = nullptr;
        if (valid_ && GetSecurityDescriptorDacl(&descriptor_, &present, &acl, &defaulted) && present && acl) {
            HeapFree(GetProcessHeap(), 0, acl);
        }
    }
    AuthenticatedUsersAttributes(const AuthenticatedUsersAttributes&) = delete;
    AuthenticatedUsersAttributes& operator=(const AuthenticatedUsersAttributes&) = delete;

    LPSECURITY_ATTRIBUTES get() { return valid_ ? &attributes_ : nullptr; }

  private:
    SECURITY_DESCRIPTOR descriptor_ = {};
    SECURITY_ATTRIBUTES attributes_ = {};
    bool valid_ = false;
};

}  // namespace

HANDLE CreateFileWithDacl(const wchar_t* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (attributes) return CreateFileW(path, access, share, attributes, disposition, flags, templateFile);
    AuthenticatedUsersAttributes own;
    return CreateFileW(path, access, share, own.get(), disposition, flags, templateFile);
}

BOOL CreateFolderWithDacl(const wchar_t* path, LPSECURITY_ATTRIBUTES attributes) {
    if (attributes) return CreateDirectoryW(path, attributes);
    AuthenticatedUsersAttributes own;
    return CreateDirectoryW(path, own.get());
}

BOOL SaveResourceToFile(UINT id, const wchar_t* path) {
    const std::span<const BYTE> bytes = FindPayloadResource(id);
    if (bytes.empty()) return FALSE;
    const DWORD length = static_cast<DWORD>(bytes.size());
    const UniqueFileHandle file(
        CreateFileWithDacl(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), length, &written, nullptr) && written == length;
}
