#include <doctest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer/engine/package_reader.h"
#include "installer/sysops/file_operations.h"
#include "tests/support/package_builder.h"

namespace {

// A fresh folder under the temporary folder, removed at the end.
struct ScratchFolder {
    ScratchFolder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        static int serial = 0;
        path = std::wstring(temp) + L"pkgtest_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++serial) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~ScratchFolder() { ForceDeleteFolder(path.c_str(), nullptr); }
    std::wstring path;
};

std::string ReadFileBytes(const std::wstring& path) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return "<missing>";
    std::string bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A package whose top-level list holds one record, behind the given bytes.
std::vector<BYTE> OneRecordPackage(std::vector<BYTE> front, uint32_t offset, uint32_t size, BYTE flags,
                                   const std::string& name, uint32_t base = 0) {
    PackageBuilder::PutRecord(front, offset, size, flags, name);
    PackageBuilder::PutU32(front, base);
    PackageBuilder::PutU32(front, 1);
    PackageBuilder::PutMarker(front);
    return front;
}

bool ReadPackage(const std::vector<BYTE>& package, PackageEntryList& entries) {
    CPackageReader reader;
    reader.SetData(package.data(), static_cast<uint32_t>(package.size()));
    return reader.ReadFileList(entries) == TRUE;
}

std::vector<PackageNode> SampleTree() {
    return {
        DirNode("PackageFiles", {FileNode("SetupScript.xml", "<Config/>"),
                                 DirNode("CertToReg", {FileNode("root.cer", std::string(16385, 'c'))}),
                                 DirNode("Empty", {}), FileNode("zero.bin", "")}),
        FileNode("README", std::string(16384, 'r')),
    };
}

// The sample package, read, with a reader over it and a folder to extract to.
struct SampleExtraction {
    SampleExtraction() : package(PackageBuilder::Build(SampleTree())) {
        REQUIRE(ReadPackage(package, entries));
        reader.SetData(package.data(), static_cast<uint32_t>(package.size()));
    }
    std::vector<BYTE> package;
    PackageEntryList entries;
    ScratchFolder target;
    CPackageReader reader;
};

}  // namespace

TEST_CASE("a package flattens depth first, each list read from its end") {
    PackageEntryList entries;
    REQUIRE(ReadPackage(PackageBuilder::Build(SampleTree()), entries));
    std::vector<std::wstring> paths;
    for (const CPackageFileEntry& entry : entries)
        paths.push_back(entry.m_strPath);
    const std::vector<std::wstring> expected = {
        L"README",
        L"\\PackageFiles\\zero.bin",
        L"\\PackageFiles\\Empty\\",
        L"\\PackageFiles\\CertToReg\\root.cer",
        L"\\PackageFiles\\SetupScript.xml",
    };
    CHECK(paths == expected);
    CHECK(entries[0].m_nSize == 16384u);
    CHECK(entries[2].IsDirectory());
}

TEST_CASE("extraction writes every file and empty folder under the target, a dotless name as a file") {
    SampleExtraction x;
    const std::wstring& target = x.target.path;
    REQUIRE(x.reader.ExtractFiles(x.entries, L"", target.c_str()));
    CHECK(ReadFileBytes(target + L"README") == std::string(16384, 'r'));
    CHECK(ReadFileBytes(target + L"PackageFiles\\CertToReg\\root.cer") == std::string(16385, 'c'));
    CHECK(ReadFileBytes(target + L"PackageFiles\\SetupScript.xml") == "<Config/>");
    CHECK(ReadFileBytes(target + L"PackageFiles\\zero.bin").empty());
    CHECK(IsFolder(target + L"PackageFiles\\Empty"));
    CHECK_FALSE(IsFolder(target + L"README"));
}

TEST_CASE("extraction over files already there replaces them, shorter or longer") {
    SampleExtraction x;
    const std::wstring& target = x.target.path;
    REQUIRE(x.reader.ExtractFiles(x.entries, L"", target.c_str()));
    // The same names again, as a second load into the same folder writes them.
    const std::vector<BYTE> again = PackageBuilder::Build({
        DirNode("PackageFiles",
                {FileNode("SetupScript.xml", std::string(70000, 's')), FileNode("zero.bin", "z")}),
        FileNode("README", "short"),
    });
    PackageEntryList entries;
    REQUIRE(ReadPackage(again, entries));
    CPackageReader reader;
    reader.SetData(again.data(), static_cast<uint32_t>(again.size()));
    REQUIRE(reader.ExtractFiles(entries, L"", target.c_str()));
    CHECK(ReadFileBytes(target + L"README") == "short");
    CHECK(ReadFileBytes(target + L"PackageFiles\\SetupScript.xml") == std::string(70000, 's'));
    CHECK(ReadFileBytes(target + L"PackageFiles\\zero.bin") == "z");
}

TEST_CASE("extraction with a filter writes the one entry matching it in any letter case") {
    SampleExtraction x;
    const std::wstring& target = x.target.path;
    CHECK_FALSE(x.reader.ExtractFiles(x.entries, L"\\PackageFiles\\missing.xml", target.c_str()));
    REQUIRE(x.reader.ExtractFiles(x.entries, L"\\packagefiles\\setupscript.xml", target.c_str()));
    CHECK(ReadFileBytes(target + L"PackageFiles\\SetupScript.xml") == "<Config/>");
    CHECK(GetFileAttributesW((target + L"README").c_str()) == INVALID_FILE_ATTRIBUTES);
    // Without a target the paths would land at the root of the drive.
    CHECK_FALSE(x.reader.ExtractFiles(x.entries, L"", L""));
    CHECK_FALSE(x.reader.ExtractFiles(x.entries, L"", nullptr));
}

TEST_CASE("an empty top-level list reads as no entries and extracts nothing") {
    PackageEntryList entries;
    REQUIRE(ReadPackage(PackageBuilder::Build({}), entries));
    CHECK(entries.empty());
}

TEST_CASE(
    "names up to 259 bytes are read, longer ones and names that leave their folder fail the whole read") {
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {std::string(259, 'n'), true},
        {std::string(260, 'n'), false},
        {"..", false},
        {".", false},
        {"", false},
        {"a\\b", false},
        {"a/b", false},
        {"c:x", false},
        {"ok.txt", true},
        {"...", false},
        {". .", false},
        // Device names, which Windows opens in any folder.
        {"CON", false},
        {"con", false},
        {"Nul.txt", false},
        {"aux.tar.gz", false},
        {"PRN.", false},
        {"COM1", false},
        {"com9.log", false},
        {"LPT1 ", false},
        {"lpt5 .txt", false},
        {"nul. .", false},
        {"CONSOLE", true},
        {"COM10", true},
        {"LPT", true},
        {"con-x.txt", true},
        {"xnul", true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        PackageEntryList entries;
        // Deep inside a directory, so that a fault in a subtree is seen too.
        const auto package = PackageBuilder::Build({DirNode("a", {DirNode("b", {FileNode(c.name, "x")})})});
        CHECK(ReadPackage(package, entries) == c.accepted);
        const auto top = PackageBuilder::Build({FileNode(c.name, "x")});
        CHECK(ReadPackage(top, entries) == c.accepted);
    }
}

TEST_CASE("a damaged package fails the read") {
    const std::vector<BYTE> good = PackageBuilder::Build(SampleTree());
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;

    std::vector<BYTE> longMarker(good.begin(), good.end() - 4);
    PackageBuilder::PutU32(longMarker, 260);
    cases.push_back({"marker length 260", longMarker});

    std::vector<BYTE> otherCase;
    PackageBuilder::PutMembers(otherCase, SampleTree(), 0);
    PackageBuilder::PutMarker(otherCase, "This is a File list .");
    cases.push_back({"marker in another case", otherCase});

    std::vector<BYTE> shortList;
    PackageBuilder::PutU32(shortList, 0);
    PackageBuilder::PutMarker(shortList);
    cases.push_back({"list of four bytes", shortList});

    std::vector<BYTE> tooMany;
    PackageBuilder::PutRecord(tooMany, 0, 0, 0, "a");
    PackageBuilder::PutU32(tooMany, 0);
    PackageBuilder::PutU32(tooMany, 2);
    PackageBuilder::PutMarker(tooMany);
    cases.push_back({"count above the records", tooMany});

    cases.push_back({"file range past the end", OneRecordPackage({}, 0, 1000, 0, "big.bin")});
    cases.push_back({"offset that wraps around", OneRecordPackage({'x'}, 0xFFFFFFFFu, 2, 0, "wrap.bin", 1)});

    // A directory whose range is the whole package holds the top-level list
    // as its own: it would contain itself.
    std::vector<BYTE> selfContaining;
    PackageBuilder::PutU32(selfContaining, 0);
    PackageBuilder::PutU32(selfContaining, 0);
    PackageBuilder::PutRecord(selfContaining, 0, 0, 0x80, "loop");
    const uint32_t listEnd = static_cast<uint32_t>(selfContaining.size()) + 8;
    selfContaining[4] = static_cast<BYTE>(listEnd);
    PackageBuilder::PutU32(selfContaining, 0);
    PackageBuilder::PutU32(selfContaining, 1);
    PackageBuilder::PutMarker(selfContaining);
    cases.push_back({"directory containing itself", selfContaining});

    std::vector<PackageNode> deep = {FileNode("leaf", "x")};
    for (int i = 0; i < 100; ++i)
        deep = {DirNode("d", deep)};
    cases.push_back({"directories nested 100 deep", PackageBuilder::Build(deep)});

    // A directory of 8 bytes whose list counts 7 records and holds none.
    cases.push_back({"damaged list inside a directory",
                     OneRecordPackage({0, 0, 0, 0, 7, 0, 0, 0}, 0, 8, 0x80, "PackageFiles")});

    cases.push_back({"nothing but the marker's length", {21, 0, 0, 0}});

    for (const Case& c : cases) {
        CAPTURE(c.what);
        PackageEntryList entries;
        CHECK_FALSE(ReadPackage(c.bytes, entries));
        CHECK(entries.empty());
    }
}

// Every directory of this tree lists its one child range twice, so a reader
// that visits each record in turn sees 2^depth leaves in a package of a few
// hundred bytes.
std::vector<BYTE> DoublingPackage(int depth) {
    std::vector<BYTE> out;
    PackageBuilder::PutU32(out, 0);  // the innermost directory: base 0, no members
    PackageBuilder::PutU32(out, 0);
    for (int level = 0; level < depth; ++level) {
        const uint32_t childSize = static_cast<uint32_t>(out.size());
        PackageBuilder::PutRecord(out, 0, childSize, 0x80, "a");
        PackageBuilder::PutRecord(out, 0, childSize, 0x80, "b");
        PackageBuilder::PutU32(out, 0);
        PackageBuilder::PutU32(out, 2);
    }
    return OneRecordPackage(out, 0, static_cast<uint32_t>(out.size()), 0x80, "PackageFiles");
}

struct Record {
    uint32_t offset, size;
    BYTE flags;
    const char* name;
};

TEST_CASE("members of one list that claim the same bytes fail the read") {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // The bytes, then a list of two records over them, its base 0.
    auto twoRecords = [](std::vector<BYTE> out, const Record& first, const Record& second) {
        for (const Record& r : {first, second})
            PackageBuilder::PutRecord(out, r.offset, r.size, r.flags, r.name);
        PackageBuilder::PutU32(out, 0);
        PackageBuilder::PutU32(out, 2);
        return out;
    };
    auto topLevel = [](std::vector<BYTE> list) {
        PackageBuilder::PutMarker(list);
        return list;
    };
    const std::vector<BYTE> emptyDirectory = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<BYTE> overlap = twoRecords({'x', 'y', 'z'}, {0, 2, 0, "first"}, {1, 2, 0, "second"});
    std::vector<Case> cases = {
        {"two top-level directories over one range",
         topLevel(twoRecords(emptyDirectory, {0, 8, 0x80, "a"}, {0, 8, 0x80, "b"}))},
        {"files in a directory overlapping by one byte",
         OneRecordPackage(overlap, 0, static_cast<uint32_t>(overlap.size()), 0x80, "d")},
        {"a file inside its sibling directory",
         topLevel(twoRecords(emptyDirectory, {0, 8, 0x80, "dir"}, {4, 4, 0, "file"}))},
    };
    cases.push_back({"every directory listing its child twice, 16 deep", DoublingPackage(16)});

    for (const Case& c : cases) {
        CAPTURE(c.what);
        PackageEntryList entries;
        CHECK_FALSE(ReadPackage(c.bytes, entries));
        CHECK(entries.empty());
    }
}

TEST_CASE("empty files may share a position, as they claim no bytes") {
    std::vector<BYTE> package = {'x'};
    PackageBuilder::PutRecord(package, 0, 0, 0, "one");
    PackageBuilder::PutRecord(package, 0, 0, 0, "two");
    PackageBuilder::PutRecord(package, 0, 1, 0, "three");
    PackageBuilder::PutU32(package, 0);
    PackageBuilder::PutU32(package, 3);
    PackageBuilder::PutMarker(package);
    PackageEntryList entries;
    REQUIRE(ReadPackage(package, entries));
    CHECK(entries.size() == 3);
}

TEST_CASE("a file that cannot be written stops the extraction with FALSE") {
    PackageEntryList entries;
    const std::vector<BYTE> package = PackageBuilder::Build({FileNode("blocked", "x")});
    REQUIRE(ReadPackage(package, entries));
    ScratchFolder target;
    REQUIRE(CreateDirectoryW((target.path + L"blocked").c_str(), nullptr));
    CPackageReader reader;
    reader.SetData(package.data(), static_cast<uint32_t>(package.size()));
    CHECK_FALSE(reader.ExtractFiles(entries, L"", target.path.c_str()));
}

TEST_CASE("many files over several folders are each written whole, and one that can't be fails them all") {
    // More files than writers, one beyond a write's piece, each with bytes of its own.
    std::vector<PackageNode> folders;
    std::vector<std::pair<std::wstring, std::string>> expected;
    for (int f = 0; f < 3; ++f) {
        std::vector<PackageNode> files;
        for (int i = 0; i < 12; ++i) {
            const std::string name = std::string("file").append(std::to_string(i)).append(".bin");
            const size_t size = f == 1 && i == 5 ? (1u << 20) + 1 : 1000u + static_cast<unsigned>(i);
            std::string bytes(size + name.size(), static_cast<char>('a' + f));
            bytes.replace(size, name.size(), name);
            files.push_back(FileNode(name, bytes));
            expected.emplace_back(L"d" + std::to_wstring(f) + L"\\" + std::wstring(name.begin(), name.end()),
                                  bytes);
        }
        folders.push_back(DirNode(std::string(1, 'd').append(std::to_string(f)), files));
    }
    const std::vector<BYTE> package = PackageBuilder::Build(folders);
    PackageEntryList entries;
    REQUIRE(ReadPackage(package, entries));
    CPackageReader reader;
    reader.SetData(package.data(), static_cast<uint32_t>(package.size()));

    ScratchFolder target;
    REQUIRE(reader.ExtractFiles(entries, L"", target.path.c_str()));
    for (const auto& [path, bytes] : expected)
        CHECK(ReadFileBytes(target.path + path) == bytes);

    ScratchFolder blocked;
    REQUIRE(CreateDirectoryW((blocked.path + L"d2").c_str(), nullptr));
    REQUIRE(CreateDirectoryW((blocked.path + L"d2\\file7.bin").c_str(), nullptr));
    CHECK_FALSE(reader.ExtractFiles(entries, L"", blocked.path.c_str()));
}
