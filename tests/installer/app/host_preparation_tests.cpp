#include <doctest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "installer/app/host_steps.h"
#include "installer/app/setup_app.h"
#include "installer/app/setup_dlg.h"
#include "installer/engine/setup_engine.h"
#include "installer/sysops/cert_store.h"
#include "tests/support/package_builder.h"
#include "tests/support/standins/named_process.h"
#include "tests/support/standins/registration.h"
#include "tests/support/test_certificates.h"

namespace {

constexpr wchar_t kProductKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\{TQ-HOST-DLG}";

std::string Script() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
           "<SetupInfo><ProductCode>{TQ-HOST-DLG}</ProductCode><ProductName>Key Tool</ProductName>"
           "<Publisher>Bank</Publisher><Version>2.1.4.15</Version><InstallDir>$(pf32)\\Bank</InstallDir>"
           "</SetupInfo><CustomInfo>"
           "<CheckBrowserNames>nothing.exe|TQBLOCK.EXE</CheckBrowserNames>"
           "<CheckModuleNames>none.dll|kernel32.dll</CheckModuleNames>"
           "<CSP>Tq Dialog CSP</CSP><ManagerTool>hostname.exe</ManagerTool>"
           "</CustomInfo></Config>";
}

// The engine of this process, loaded with the script above and running silent.
CSetupEngine* LoadedEngine() {
    static CSetupEngine* engine = [] {
        CSetupEngine* e = GetSetupEngine();
        const std::vector<BYTE> package =
            PackageBuilder::Build({DirNode("PackageFiles", {FileNode("SetupScript.xml", Script()),
                                                            DirNode("CertToReg", {FileNode("x", "y")})})});
        e->LoadPackageBytes(package.data(), static_cast<uint32_t>(package.size()), kSetupScriptPath, 0);
        e->m_bSilent = TRUE;
        return e;
    }();
    return engine;
}

std::wstring Temp(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

}  // namespace

TEST_CASE("the window's host steps take their values from the setup script") {
    CSetupEngine* engine = LoadedEngine();
    REQUIRE(engine != nullptr);
    CSetupDlg window(1033, SCENE_DEFAULT, nullptr);

    SUBCASE("silently, every process of a blocking program's name is closed; others stay") {
        NamedProcess first(Temp(L"TqBlockA"), L"tqblock.exe");
        NamedProcess second(Temp(L"TqBlockB"), L"tqblock.exe");
        NamedProcess other(Temp(L"TqBlockC"), L"tqother.exe");
        REQUIRE(first.started());
        REQUIRE(other.started());
        CHECK(window.CloseBlockingPrograms(TRUE) == RC_SUCCESS);
        CHECK(first.Ends(5000));
        CHECK(second.Ends(5000));
        CHECK_FALSE(other.Ends(0));
        // Nothing blocks now: the last module search's result.
        CHECK(window.CloseBlockingPrograms(TRUE) == RC_SUCCESS);
    }

    SUBCASE("the provider's certificates are removed, the install code written and the tool started") {
        REQUIRE(AddCertToStore(kSm2Certificate, sizeof(kSm2Certificate), AT_SIGNATURE, L"tq dialog csp", L"c",
                               L"MY") == RC_SUCCESS);
        CHECK(window.RemoveCspCertificates() == RC_SUCCESS);
        HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
        PCCERT_CONTEXT probe =
            CertCreateCertificateContext(X509_ASN_ENCODING, kSm2Certificate, sizeof(kSm2Certificate));
        CHECK(CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr) ==
              nullptr);
        CertFreeCertificateContext(probe);
        CertCloseStore(store, 0);

        CMultiEncodingString path;
        REQUIRE(window.GetUninstallKeyPath(path));
        CHECK(std::wstring(path.GetWide()) == kProductKey);
        HKEY key = nullptr;
        REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) == ERROR_SUCCESS);
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        const std::wstring uninstall = std::wstring(system) + L"\\uninstall.exe";
        RegSetValueExW(key, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstall.c_str()),
                       static_cast<DWORD>((uninstall.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        lstrcpyW(theApp.m_szInstallCode, L"B12");
        CHECK(window.WriteInstallCode() == RC_SUCCESS);
        wchar_t code[16] = {};
        DWORD size = sizeof(code);
        CHECK(RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, L"InstallCode", RRF_RT_REG_SZ, nullptr, code,
                           &size) == ERROR_SUCCESS);
        CHECK(std::wstring(code) == L"B12");
        CHECK(window.StartManagerTool() == TRUE);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
        CHECK(window.StartManagerTool() == FALSE);
        CHECK(window.WriteInstallCode() == ERROR_FILE_NOT_FOUND);
    }

    SUBCASE("without a Firefox profile list the Firefox step succeeds") {
        wchar_t appData[MAX_PATH] = {};
        GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
        DeleteFileW((std::wstring(appData) + L"\\Mozilla\\Firefox\\profiles.ini").c_str());
        CHECK(window.InstallFirefoxRootCert() == TRUE);
    }
}
