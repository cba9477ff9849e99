#pragma once
// The package the executable carries: a directory tree of files, read from the
// end. The last 4 bytes give the length of the marker "This is a file list ."
// in front of them; before it ends the top-level file list. A list, read
// backwards from where it ends, is u32 count, u32 base (the position its
// offsets are relative to), then count records of (u32 offset, u32 size,
// u8 flags, name, u32 name length), the last record first. A directory
// (flags 0x80) is a byte range holding its members and, at its end, its own
// list. All numbers are little-endian.

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr BYTE PACKAGE_ENTRY_DIRECTORY = 0x80;
constexpr BYTE PACKAGE_ENTRY_FILE = 0x00;
constexpr char kPackageMarker[] = "This is a file list .";
constexpr WORD PACKAGE_RESOURCE_TYPE = 256;

class CPackageFileEntry {
  public:
    CPackageFileEntry();
    CPackageFileEntry(const std::wstring& name, uint32_t size, uint32_t offset, BYTE flags);
    CPackageFileEntry(const CPackageFileEntry&) = default;
    CPackageFileEntry& operator=(const CPackageFileEntry&) = default;
    virtual ~CPackageFileEntry() = default;
    void Assign(const CPackageFileEntry& other);

    bool IsDirectory() const { return (m_bFlags & PACKAGE_ENTRY_DIRECTORY) != 0; }

    std::wstring m_strName;  // as read, from the system code page
    // Inside the package: "\PackageFiles\SetupScript.xml"; an empty
    // directory's path ends in "\".
    std::wstring m_strPath;
    uint32_t m_nSize;    // 0xFFFFFFFF when unset
    uint32_t m_nOffset;  // absolute position in the package; 0xFFFFFFFF when unset
    BYTE m_bFlags;
};

using PackageEntryList = std::vector<CPackageFileEntry>;

// Reads a package it does not own; the bytes must outlive the reader.
class CPackageReader {
  public:
    CPackageReader();
    virtual ~CPackageReader() = default;

    // Ignored when either is 0.
    void SetData(const BYTE* data, uint32_t size);
    // Flattens the tree, depth first: one entry per file and per empty
    // directory. FALSE for any format fault anywhere: a bad marker, a length
    // past the bytes before it, a range outside the package or its parent, a
    // name that could leave its folder, a directory nested without bound.
    BOOL ReadFileList(PackageEntryList& entries);
    // Writes the entries under targetFolder (which ends in a backslash); with
    // a non-empty filter only the first entry whose path equals it, ignoring
    // case. FALSE when a folder or a file cannot be made or written: all the
    // folders are made first, in order, and the first failing one ends it;
    // the files are then written several at a time, and no new one is begun
    // once one has failed.
    BOOL ExtractFiles(const PackageEntryList& entries, const wchar_t* filterPath,
                      const wchar_t* targetFolder);

  private:
    BOOL WriteEntryFile(const CPackageFileEntry& entry, const wchar_t* fullPath);
    static DWORD WINAPI WriteFilesWorker(void* work);

    const BYTE* m_pData;
    uint32_t m_nSize;
};

// The program's own type-256 resource of that id, where the image holds it
// (read-only, for the life of the process); empty when missing or unreadable.
std::span<const BYTE> FindPayloadResource(UINT id);
// Copies the program's own type-256 resource of that id into a new block
// (FreeBytes). FALSE when an out pointer is null or the resource is missing,
// empty or cannot be read.
BOOL LoadPayloadResource(UINT id, BYTE** out, uint32_t* size);
// Writes the type-256 resource of that id to a file.
BOOL SaveResourceToFile(UINT id, const wchar_t* path);
// A descriptor whose DACL grants Authenticated Users everything. On success
// the descriptor refers to a heap ACL (HeapFree on the process heap).
BOOL BuildAuthenticatedUsersDacl(PSECURITY_DESCRIPTOR descriptor);
// CreateFileW and CreateDirectoryW; without security attributes the object
// gets the Authenticated Users DACL, or the default security when that fails.
HANDLE CreateFileWithDacl(const wchar_t* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL CreateFolderWithDacl(const wchar_t* path, LPSECURITY_ATTRIBUTES attributes);
