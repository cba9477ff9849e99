#include <doctest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "installer/app/assistant_client.h"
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
           "<IDS_CORVEL_ASSIST_RUN_TITLE>Tq Close Programs</IDS_CORVEL_ASSIST_RUN_TITLE>"
           "<IDS_MODULES_OCCUPIED_TIPS>Close them?</IDS_MODULES_OCCUPIED_TIPS>"
           "<IDS_MAIN_UI_INSTALL_TITLE>Tq Dialog Setup</IDS_MAIN_UI_INSTALL_TITLE>"
           "<IDS_INSTAL_HIGHER_WARNING>A newer version is installed.</IDS_INSTAL_HIGHER_WARNING>"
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

// Answers every message box that comes up on the thread that made it, once
// the box is up and in its own message loop, by pressing the button; keeps
// the caption and text of the last box. One at a time.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(int button) : button_(button) {
        current_ = this;
        hook_ = SetWindowsHookExW(WH_MSGFILTER, &BoxAnswerer::Hook, nullptr, GetCurrentThreadId());
        CHECK(hook_ != nullptr);  // on a worker, where nothing may throw
    }
    ~BoxAnswerer() {
        UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    int seen() const { return seen_; }
    const std::wstring& caption() const { return caption_; }
    const std::wstring& text() const { return text_; }

  private:
    // A box's modal loop shows each message it takes to this hook: by then
    // the box is made and shown. Answering while it is still being made
    // (on its activation) tears it down inside its own creation.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        BoxAnswerer* self = current_;
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        HWND box = message && message->hwnd ? GetAncestor(message->hwnd, GA_ROOT) : nullptr;
        wchar_t className[16] = {};
        if (code == MSGF_DIALOGBOX && self && box && box != self->answered_ &&
            GetClassNameW(box, className, 16) && lstrcmpW(className, L"#32770") == 0) {
            self->answered_ = box;
            ++self->seen_;
            wchar_t caption[256] = {};
            GetWindowTextW(box, caption, 256);
            self->caption_ = caption;
            self->text_.clear();
            EnumChildWindows(box, &BoxAnswerer::CollectText, reinterpret_cast<LPARAM>(self));
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(self->button_, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, self->button_)));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static BOOL CALLBACK CollectText(HWND child, LPARAM self) {
        wchar_t className[32] = {};
        wchar_t text[256] = {};
        GetClassNameW(child, className, 32);
        GetWindowTextW(child, text, 256);
        if (lstrcmpiW(className, L"Static") == 0 && *text)
            reinterpret_cast<BoxAnswerer*>(self)->text_ += text;
        return TRUE;
    }
    static BoxAnswerer* current_;
    int button_;
    HHOOK hook_ = nullptr;
    HWND answered_ = nullptr;
    int seen_ = 0;
    std::wstring caption_;
    std::wstring text_;
};

BoxAnswerer* BoxAnswerer::current_ = nullptr;

// Runs work on a thread of its own, as the install worker runs the host steps,
// with a message queue that no earlier test has touched.
template <typename Work>
DWORD WINAPI RunWork(void* work) {
    (*static_cast<Work*>(work))();
    return 0;
}

template <typename Work>
void OnWorker(Work work) {
    HANDLE thread = CreateThread(nullptr, 0, &RunWork<Work>, &work, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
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

    SUBCASE("asked first, No leaves the programs running and Yes closes them") {
        engine->m_bSilent = FALSE;
        NamedProcess blocking(Temp(L"TqBlockD"), L"tqblock.exe");
        REQUIRE(blocking.started());
        OnWorker([&] {
            BoxAnswerer no(IDNO);
            CHECK(window.CloseBlockingPrograms(FALSE) == RC_USER_DECLINED);
            CHECK(no.seen() == 1);
            CHECK(no.caption() == L"Tq Close Programs");
            CHECK(no.text() == L"Close them?");
        });
        CHECK_FALSE(blocking.Ends(500));
        OnWorker([&] {
            BoxAnswerer yes(IDYES);
            CHECK(window.CloseBlockingPrograms(FALSE) == RC_SUCCESS);
            CHECK(yes.seen() == 1);
        });
        CHECK(blocking.Ends(5000));
        engine->m_bSilent = TRUE;
    }

    SUBCASE("a newer installed version stops the install, with a box only when not silent") {
        HKEY key = nullptr;
        REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) == ERROR_SUCCESS);
        const wchar_t newer[] = L"9.0.0.0";
        RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(newer),
                       sizeof(newer));
        RegCloseKey(key);
        OnWorker([&] {
            BoxAnswerer never(IDOK);
            CHECK(window.CheckInstalledVersion() == FALSE);
            CHECK(window.m_nVersionCheck == VERSION_NEWER_INSTALLED);
            CHECK(never.seen() == 0);
        });
        engine->m_bSilent = FALSE;
        OnWorker([&] {
            BoxAnswerer ok(IDOK);
            CHECK(window.CheckInstalledVersion() == FALSE);
            CHECK(ok.seen() == 1);
            CHECK(ok.caption() == L"Tq Dialog Setup");
            CHECK(ok.text() == L"A newer version is installed.");
        });
        engine->m_bSilent = TRUE;
        const wchar_t older[] = L"1.0.0.0";
        REQUIRE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS);
        RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(older),
                       sizeof(older));
        RegCloseKey(key);
        CHECK(window.CheckInstalledVersion() == TRUE);
        CHECK(window.m_nVersionCheck == VERSION_OLDER_INSTALLED);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
        CHECK(window.CheckInstalledVersion() == TRUE);
        CHECK(window.m_nVersionCheck == VERSION_NOT_INSTALLED);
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

TEST_CASE("each offer of the assistant lets its component go inside the apartment that made it") {
    REQUIRE(LoadedEngine() != nullptr);
    CSetupDlg window(1033, SCENE_AUTORUN, nullptr);
    for (int offer = 1; offer <= 2; ++offer) {
        CAPTURE(offer);
        OnWorker([&] {
            BoxAnswerer no(IDNO);
            CHECK(window.OfferAssistant() == TRUE);
            CHECK(no.seen() == 1);
            CHECK(no.caption() == L"Tq Close Programs");
        });
        HMODULE standIn = GetModuleHandleW(kAssistantLibrary);
        REQUIRE(standIn != nullptr);
        using CountFn = LONG(STDAPICALLTYPE*)();
        auto count = [&](const char* name) {
            auto fn = reinterpret_cast<CountFn>(reinterpret_cast<void*>(GetProcAddress(standIn, name)));
            return fn ? fn() : -1;
        };
        CHECK(count("StandInLiveObjects") == 0);
        CHECK(count("StandInReleasesOutsideApartment") == 0);
    }
    if (HMODULE standIn = GetModuleHandleW(kAssistantLibrary)) {
        auto unregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(standIn, "DllUnregisterServer")));
        if (unregister) unregister();
    }
}
