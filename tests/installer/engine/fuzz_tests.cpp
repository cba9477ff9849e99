// The package reader and the setup script, fed a fixed-seed stream of
// mutated real files (tests/support/fuzz.h). CI runs a few hundred inputs per
// seed file; tools/fuzz/long-fuzz.sh runs the same code much longer.

#include <doctest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "installer/engine/package_reader.h"
#include "installer/engine/setup_script.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fuzz.h"
#include "tests/support/package_builder.h"

namespace {

constexpr uint64_t kSeed = 20261229;

fuzz::Limits Bounds() {
    fuzz::Limits limits;
    limits.millisecondsPerInput = 10000;
    limits.bytesPerInput = 64ll << 20;
    return limits;
}

fuzz::Seed FileSeed(const char* name, const std::string& path) {
    const std::string bytes = ReadProgramFileBytes(path);
    REQUIRE_MESSAGE(!bytes.empty(), path);
    return {name, fuzz::Bytes(bytes.begin(), bytes.end())};
}

fuzz::Seed BuiltSeed(const char* name, const std::vector<BYTE>& bytes) {
    return {name, fuzz::Bytes(bytes.begin(), bytes.end())};
}

// What every package the reader accepts must hold, whatever it was made
// from: file data inside the package and no byte claimed by two files, and
// so no more entries than records fit in it.
struct PackageFindings {
    uint64_t accepted = 0;
    uint64_t broken = 0;
    std::string firstBroken;

    void Check(const PackageEntryList& entries, uint32_t size, const std::string& input) {
        ++accepted;
        bool ok = entries.size() <= size / 13 + 1;
        std::vector<std::pair<uint64_t, uint64_t>> files;
        for (const CPackageFileEntry& entry : entries) {
            const uint64_t end = uint64_t{entry.m_nOffset} + entry.m_nSize;
            if (!entry.IsDirectory() && end > size) ok = false;
            if (!entry.IsDirectory() && entry.m_nSize) files.emplace_back(entry.m_nOffset, end);
        }
        std::sort(files.begin(), files.end());
        for (size_t i = 1; i < files.size(); ++i) {
            if (files[i].first < files[i - 1].second) ok = false;
        }
        if (ok) return;
        if (!broken++) firstBroken = input;
    }
};

}  // namespace

TEST_CASE("fuzzed packages end, stay inside their bytes and claim each byte once") {
    std::vector<fuzz::Seed> seeds = {
        FileSeed("sample-package", "..\\resources\\package\\TqPackage.bin"),
        FileSeed("engine-package", "installer\\engine-package\\engine_test_package.bin"),
        BuiltSeed("nested", PackageBuilder::Build({
                                DirNode("PackageFiles", {FileNode("SetupScript.xml", "<Config/>"),
                                                         DirNode("CertToReg", {FileNode("a.cer", "cert")}),
                                                         DirNode("Empty", {}), FileNode("zero.bin", "")}),
                                FileNode("README", "r"),
                            })),
    };
    PackageFindings findings;
    uint64_t index = 0;
    const uint32_t perSeed = fuzz::InputsPerSeed(400);
    const fuzz::Figures figures = fuzz::Run(
        "package reader", seeds, perSeed, kSeed,
        [&](const uint8_t* data, uint32_t size) {
            CPackageReader reader;
            reader.SetData(data, size);
            PackageEntryList entries;
            if (reader.ReadFileList(entries)) findings.Check(entries, size, std::to_string(index));
            ++index;
        },
        Bounds());
    CHECK(figures.inputs == seeds.size() * (perSeed + 1ull));
    CHECK(findings.accepted >= seeds.size());
    CHECK_MESSAGE(findings.broken == 0, "first broken input: ", findings.firstBroken);
}

TEST_CASE("fuzzed setup scripts load, expand and give their lists, or fail, in bounded work") {
    std::vector<fuzz::Seed> seeds = {
        FileSeed("sample-script", "fuzz-seeds\\sample-script.xml"),
        FileSeed("all-actions-script", "fuzz-seeds\\all-actions-script.xml"),
        FileSeed("fixture-script", "fuzz-seeds\\fixture-script.xml"),
    };
    uint64_t expanded = 0;
    const uint32_t perSeed = fuzz::InputsPerSeed(150);
    const fuzz::Figures figures = fuzz::Run(
        "setup script", seeds, perSeed, kSeed,
        [&](const uint8_t* data, uint32_t size) {
            CSetupScript script;
            if (script.LoadBuffer(reinterpret_cast<const char*>(data), size) != RC_SUCCESS) return;
            if (!script.SetFolderVariables(L"C:\\pkg\\") || script.ExpandMacros() != RC_SUCCESS) return;
            ++expanded;
            CMultiEncodingString value;
            script.GetString("ProductName", value);
            for (const char* list : {"Insall", "Uninstall"}) {
                std::unique_ptr<CScriptElement> section(script.FindSection("Action", list));
                for (CScriptElement* action = section ? section->FirstChild() : nullptr; action;
                     action = section->NextChild())
                    action->GetAttributeRaw("name", "");
            }
        },
        Bounds());
    CHECK(figures.inputs == seeds.size() * (perSeed + 1ull));
    CHECK(expanded >= seeds.size());
}
