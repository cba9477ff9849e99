#include <doctest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installer/app/firefox_root_cert.h"
#include "tests/support/standins/host_command.h"
#include "tests/support/standins/registration.h"
#include "tests/support/test_certificates.h"

namespace {

constexpr char kNickname[] = "VAVIDOZUZ_EVURUVEVA";

std::wstring AppData() {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE);
    return path;
}

using host_command::HostPath;
using host_command::Utf8;

// Runs the host's certutil; its output.
std::string HostCertutil(std::vector<std::wstring> arguments) {
    arguments.insert(arguments.begin(), L"/usr/bin/certutil");
    std::string output;
    host_command::Run(arguments, output);
    return output;
}

struct Call {
    std::string exe;
    std::vector<std::string> args;
};

std::vector<Call> ReadCalls(const std::wstring& log) {
    std::vector<Call> calls;
    std::ifstream file(Utf8(log), std::ios::binary);
    std::string line;
    Call current;
    while (std::getline(file, line)) {
        if (line.rfind("exe=", 0) == 0) current.exe = line.substr(4);
        if (line.rfind("arg=", 0) == 0) current.args.push_back(line.substr(4));
        if (line == "end") {
            calls.push_back(current);
            current = Call();
        }
    }
    return calls;
}

std::string ArgumentAfter(const Call& call, const char* option) {
    for (size_t i = 0; i + 1 < call.args.size(); ++i) {
        if (call.args[i] == option) return call.args[i + 1];
    }
    return "<none>";
}

// A Firefox profile list naming profilePath, a real sql database there, and a
// CertToReg folder holding the stand-in tool and the root certificate.
struct FirefoxFixture {
    std::wstring firefox = AppData() + L"\\Mozilla\\Firefox";
    std::wstring certToReg;
    std::wstring decoyLog;

    explicit FirefoxFixture(const std::wstring& profile, const std::wstring& pathValue) {
        SHCreateDirectoryExW(nullptr, profile.c_str(), nullptr);
        for (const wchar_t* file : {L"cert9.db", L"key4.db", L"pkcs11.txt"})
            DeleteFileW((profile + L"\\" + file).c_str());
        WritePrivateProfileStringW(L"Profile0", L"Path", pathValue.c_str(),
                                   (firefox + L"\\profiles.ini").c_str());
        HostCertutil({L"-N", L"--empty-password", L"-d", L"sql:" + HostPath(profile)});

        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        certToReg = std::wstring(temp) + L"Tq Package\\CertToReg";
        SHCreateDirectoryExW(nullptr, certToReg.c_str(), nullptr);
        const std::wstring tool = StandInRegistration::Folder() + L"support\\certutil.exe";
        CopyFileW(tool.c_str(), (certToReg + L"\\certutil.exe").c_str(), FALSE);
        DeleteFileW((certToReg + L"\\certutil-calls.txt").c_str());
        HANDLE cert = CreateFileW((certToReg + L"\\TqRootCA.cer").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(cert, kRsaCertificate, sizeof(kRsaCertificate), &written, nullptr);
        CloseHandle(cert);
        // A certutil beside the program must never be the one started.
        CopyFileW(tool.c_str(), (StandInRegistration::Folder() + L"certutil.exe").c_str(), FALSE);
        decoyLog = StandInRegistration::Folder() + L"certutil-calls.txt";
        DeleteFileW(decoyLog.c_str());
    }
    ~FirefoxFixture() {
        DeleteFileW((firefox + L"\\profiles.ini").c_str());
        DeleteFileW((StandInRegistration::Folder() + L"certutil.exe").c_str());
    }
    std::vector<Call> Calls() const { return ReadCalls(certToReg + L"\\certutil-calls.txt"); }
};

}  // namespace

TEST_CASE("the root certificate reaches the first profile's databases through the package's own certutil") {
    const std::wstring profile = AppData() + L"\\Mozilla\\Firefox\\Profiles\\tq test.default";
    FirefoxFixture fixture(profile, L"Profiles\\tq test.default");
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);

    REQUIRE(ImportFirefoxRootCert(fixture.certToReg.c_str()) == TRUE);
    wchar_t after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, after);
    CHECK(std::wstring(after) == before);

    const std::vector<Call> calls = fixture.Calls();
    REQUIRE(calls.size() == 6);  // delete, add, list; again on "sql:" as cert9.db is there
    const std::string tool = Utf8(fixture.certToReg + L"\\certutil.exe");
    for (size_t i = 0; i < calls.size(); ++i) {
        CAPTURE(i);
        CHECK(calls[i].exe == tool);
        CHECK(ArgumentAfter(calls[i], "-d") == (i < 3 ? "" : "sql:") + Utf8(profile));
    }
    CHECK(calls[1].args[0] == "-A");
    CHECK(ArgumentAfter(calls[1], "-n") == kNickname);
    CHECK(ArgumentAfter(calls[1], "-t") == "CT,C,C");
    CHECK(GetFileAttributesW(fixture.decoyLog.c_str()) == INVALID_FILE_ATTRIBUTES);

    const std::string listing = HostCertutil({L"-L", L"-d", L"sql:" + HostPath(profile)});
    CHECK(listing.find(kNickname) != std::string::npos);
    CHECK(listing.find("CT,C,C") != std::string::npos);

    // Run again, the tool's own listing shows the nickname, and the database
    // still holds one copy.
    SetCurrentDirectoryW(fixture.certToReg.c_str());
    CHECK(RunCertutil("TqRootCA.cer", Utf8(profile).c_str(), TRUE) == TRUE);
    SetCurrentDirectoryW(before);
    const std::string again = HostCertutil({L"-L", L"-d", L"sql:" + HostPath(profile)});
    CHECK(again.find(kNickname) == listing.find(kNickname));
    CHECK(again.find(kNickname, again.find(kNickname) + 1) == std::string::npos);
}

TEST_CASE("an absolute profile path with a trailing backslash reaches certutil as one argument") {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring safeProfile = std::wstring(temp) + L"Tq Profiles\\abs";
    FirefoxFixture fixture(safeProfile, safeProfile + L"\\");
    REQUIRE(ImportFirefoxRootCert(fixture.certToReg.c_str()) == TRUE);
    const std::vector<Call> calls = fixture.Calls();
    REQUIRE(calls.size() == 6);
    CHECK(ArgumentAfter(calls[1], "-d") == Utf8(safeProfile + L"\\"));
    CHECK(calls[1].args.size() == 9);
    const std::string listing = HostCertutil({L"-L", L"-d", L"sql:" + HostPath(safeProfile)});
    CHECK(listing.find(kNickname) != std::string::npos);
}

TEST_CASE("without a profile list nothing is started and the step succeeds") {
    const std::wstring firefox = AppData() + L"\\Mozilla\\Firefox";
    DeleteFileW((firefox + L"\\profiles.ini").c_str());
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"Tq Package\\CertToReg";
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    DeleteFileW((folder + L"\\certutil-calls.txt").c_str());
    CHECK(ImportFirefoxRootCert(folder.c_str()) == TRUE);
    CHECK(GetFileAttributesW((folder + L"\\certutil-calls.txt").c_str()) == INVALID_FILE_ATTRIBUTES);
    CHECK(ImportFirefoxRootCert(nullptr) == FALSE);
    CHECK(ImportFirefoxRootCert(L"C:\\no\\such\\folder") == FALSE);
}

TEST_CASE("an argument keeps its text through the command line's quoting") {
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        {"C:\\Profiles\\a b", "\"C:\\Profiles\\a b\""},
        {"C:\\Profiles\\a\\", "\"C:\\Profiles\\a\\\\\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const std::string quoted = QuoteCommandLineArgument(c.text);
        CHECK(quoted == c.quoted);
        // The system's own parser gives the text back.
        const std::wstring line = L"x " + std::wstring(quoted.begin(), quoted.end());
        int count = 0;
        wchar_t** argv = CommandLineToArgvW(line.c_str(), &count);
        REQUIRE(count == 2);
        CHECK(std::wstring(argv[1]) == std::wstring(c.text, c.text + strlen(c.text)));
        LocalFree(argv);
    }
}

TEST_CASE("the older import finds the root certificate file in the folder and checks the listing") {
    const std::wstring profile = AppData() + L"\\Mozilla\\Firefox\\Profiles\\tq older.default";
    FirefoxFixture fixture(profile, L"Profiles\\tq older.default");
    CHECK(ImportRootCertFromFolder(fixture.certToReg.c_str(), TRUE) == TRUE);
    const std::vector<Call> calls = fixture.Calls();
    REQUIRE(calls.size() == 2);
    CHECK(calls[0].exe == Utf8(fixture.certToReg + L"\\certutil.exe"));
    CHECK(calls[0].args[0] == "-A");
    CHECK(ArgumentAfter(calls[0], "-i") == ".\\TqRootCA.cer");
    CHECK(ArgumentAfter(calls[0], "-d") == "sql:" + Utf8(profile));
    CHECK(calls[1].args[0] == "-L");
    CHECK(ArgumentAfter(calls[1], "-d") == Utf8(profile));
    CHECK(IsFirefoxRootCertListed(fixture.certToReg.c_str()) == TRUE);
    CHECK(GetFileAttributesW(fixture.decoyLog.c_str()) == INVALID_FILE_ATTRIBUTES);
}
