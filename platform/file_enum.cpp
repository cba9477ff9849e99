#include "platform/file_enum.h"

#include "platform/bounded_text.h"
#include "platform/bytes.h"

namespace {

template <typename Char>
struct FindOps;
template <>
struct FindOps<char> {
    using Data = WIN32_FIND_DATAA;
    static HANDLE First(const char* pattern, Data* data) { return FindFirstFileA(pattern, data); }
    static BOOL Next(HANDLE find, Data* data) { return FindNextFileA(find, data); }
    static int Copy(char* dst, size_t size, const char* src) { return SafeCopyTextA(dst, size, src); }
    static int Concat(char* dst, size_t size, const char* src) { return SafeConcatA(dst, size, src); }
    static constexpr const char* kAll = "*";
};
template <>
struct FindOps<wchar_t> {
    using Data = WIN32_FIND_DATAW;
    static HANDLE First(const wchar_t* pattern, Data* data) { return FindFirstFileW(pattern, data); }
    static BOOL Next(HANDLE find, Data* data) { return FindNextFileW(find, data); }
    static int Copy(wchar_t* dst, size_t size, const wchar_t* src) { return SafeCopyTextW(dst, size, src); }
    static int Concat(wchar_t* dst, size_t size, const wchar_t* src) { return SafeConcatW(dst, size, src); }
    static constexpr const wchar_t* kAll = L"*";
};

template <typename Char>
bool IsDotEntry(const Char* name) {
    return name[0] == Char('.') && (name[1] == 0 || (name[1] == Char('.') && name[2] == 0));
}

bool IsOpen(HANDLE find) {
    return find && find != INVALID_HANDLE_VALUE;
}

template <typename Char>
ResultCode Normalize(const Char* src, Char* dst, size_t capacity) {
    if (!src || !dst) return RC_INVALID_ARG;
    size_t n = 0;
    while (src[n])
        ++n;
    const bool addSeparator = n == 0 || (src[n - 1] != Char('\\') && src[n - 1] != Char('/'));
    if (n + (addSeparator ? 1 : 0) + 1 > capacity) return RC_BUFFER_TOO_SMALL;
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[i] == Char('/') ? Char('\\') : src[i];
    if (addSeparator) dst[n++] = Char('\\');
    dst[n] = 0;
    return RC_SUCCESS;
}

template <typename Char>
ResultCode OpenEnum(const Char* folder, const Char* mask, FileEnumRecord<Char>** out) {
    using Ops = FindOps<Char>;
    if (!folder || folder[0] == 0 || !out) return RC_INVALID_ARG;
    if (!mask || mask[0] == 0) mask = Ops::kAll;
    FileEnumRecord<Char>* record = nullptr;
    RETURN_IF_FAILED(AllocateArray(&record, 1));
    record->find = INVALID_HANDLE_VALUE;
    ResultCode rc = Normalize(folder, record->folder, kFileEnumPathChars);
    if (rc == RC_SUCCESS && !(Ops::Copy(record->pattern, kFileEnumPathChars, record->folder) &&
                              Ops::Concat(record->pattern, kFileEnumPathChars, mask))) {
        rc = RC_INVALID_ARG;
    }
    if (rc != RC_SUCCESS) {
        FreeArray(&record);
        return rc;
    }
    *out = record;
    return RC_SUCCESS;
}

template <typename Char>
const Char* Found(FileEnumRecord<Char>* record, const typename FindOps<Char>::Data& data) {
    FindOps<Char>::Copy(record->current, kFileEnumPathChars, record->folder);
    FindOps<Char>::Concat(record->current, kFileEnumPathChars, data.cFileName);
    return record->current;
}

template <typename Char>
const Char* NextEntry(FileEnumRecord<Char>* record) {
    if (!record || !IsOpen(record->find)) return nullptr;
    typename FindOps<Char>::Data data{};
    do {
        if (!FindOps<Char>::Next(record->find, &data)) return nullptr;
    } while (IsDotEntry(data.cFileName));
    return Found(record, data);
}

template <typename Char>
const Char* FirstEntry(FileEnumRecord<Char>* record) {
    if (!record) return nullptr;
    if (IsOpen(record->find)) FindClose(record->find);
    typename FindOps<Char>::Data data{};
    record->find = FindOps<Char>::First(record->pattern, &data);
    if (!IsOpen(record->find)) return nullptr;
    if (IsDotEntry(data.cFileName)) return NextEntry(record);
    return Found(record, data);
}

template <typename Char>
ResultCode CloseEnum(FileEnumRecord<Char>** p) {
    if (p && *p) {
        if (IsOpen((*p)->find)) FindClose((*p)->find);
        FreeArray(p);
    }
    return RC_SUCCESS;
}

}  // namespace

ResultCode OpenFileEnumW(const wchar_t* folder, const wchar_t* mask, FileEnumRecordW** out) {
    return OpenEnum(folder, mask, out);
}
ResultCode OpenFileEnumA(const char* folder, const char* mask, FileEnumRecordA** out) {
    return OpenEnum(folder, mask, out);
}
const wchar_t* FirstFileInEnumW(FileEnumRecordW* record) {
    return FirstEntry(record);
}
const wchar_t* NextFileInEnumW(FileEnumRecordW* record) {
    return NextEntry(record);
}
const char* FirstFileInEnumA(FileEnumRecordA* record) {
    return FirstEntry(record);
}
const char* NextFileInEnumA(FileEnumRecordA* record) {
    return NextEntry(record);
}
ResultCode CloseFileEnumW(FileEnumRecordW** p) {
    return CloseEnum(p);
}
ResultCode CloseFileEnumA(FileEnumRecordA** p) {
    return CloseEnum(p);
}
ResultCode NormalizeSearchFolderW(const wchar_t* src, wchar_t* dst, size_t capacity) {
    return Normalize(src, dst, capacity);
}
ResultCode NormalizeSearchFolderA(const char* src, char* dst, size_t capacity) {
    return Normalize(src, dst, capacity);
}
