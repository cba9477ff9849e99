#include <doctest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "installer/actions/cert_actions.h"
#include "installer/actions/task_scheduler_action.h"
#include "installer/actions/trusted_site_actions.h"
#include "installer/model/script_element.h"
#include "installer/sysops/cert_store.h"
#include "installer/sysops/scheduled_task.h"
#include "platform/library_core.h"
#include "platform/xml/xml_api.h"
#include "tests/support/standins/registration.h"
#include "tests/support/test_certificates.h"

namespace {

constexpr char kDescriptions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<ActionDescString>"
    "<AddTrustedSite><en_us>Trusting $[url]</en_us></AddTrustedSite>"
    "<DelTrustedSite><en_us>Forgetting $[url]</en_us></DelTrustedSite>"
    "<RegCertFile><en_us>Adding $[src] to $[store]</en_us></RegCertFile>"
    "<UnRegCert><en_us>Removing $[src] from $[store]</en_us></UnRegCert>"
    "<SetAppTaskScheduler><en_us>Task $[name]: $[type]</en_us></SetAppTaskScheduler>"
    "</ActionDescString>";

// One parsed document and its root wrapped as a script element.
class Script {
  public:
    explicit Script(const std::string& xml) {
        LoadXmlBuffer(xml.c_str(), 0, &doc_);
        uint32_t count = 1;
        XmlNodeHandle root = nullptr;
        if (doc_) GetXmlChildElements(doc_, &root, &count);
        root_ = new CScriptElement(root, kXmlEncodingUtf8, 1, nullptr);
        root_->AddRef();
    }
    ~Script() {
        root_->Release();
        if (doc_) FreeXmlDocument(doc_);
    }
    CScriptElement* root() { return root_; }

  private:
    XmlDocHandle doc_ = nullptr;
    CScriptElement* root_ = nullptr;
};

// The action made for a single element, e.g. <AddTrustedSite Url="..."/>.
struct Element {
    explicit Element(const std::string& element)
        : script("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + element) {}
    Script script;
};

struct Outcome {
    ResultCode describe;
    std::wstring text;
    ResultCode execute;
};

Outcome Run(ActionCreator create, const std::string& element, bool execute = true) {
    Element e(element);
    Script descriptions(kDescriptions);
    CSetupAction* action = create(e.script.root());
    action->AddRef();
    CMultiEncodingString text;
    Outcome out{action->Describe(descriptions.root(), nullptr, text), text.GetWide(), 0};
    out.execute = execute ? action->Execute(nullptr) : 0;
    action->Release();
    return out;
}

bool InStore(const wchar_t* name, DWORD location, const uint8_t* der, size_t size) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, name);
    PCCERT_CONTEXT probe = CertCreateCertificateContext(X509_ASN_ENCODING, der, static_cast<DWORD>(size));
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
    const bool there = found != nullptr;
    if (found) CertFreeCertificateContext(found);
    CertFreeCertificateContext(probe);
    CertCloseStore(store, 0);
    return there;
}

std::string FileOf(const uint8_t* der, size_t size, const char* name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, der, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return path;
}

}  // namespace

TEST_CASE("certificate elements add a file to the store they name and remove a provider's RSA certificates") {
    REQUIRE(InitCommonLibrary() == RC_SUCCESS);
    const std::string rsa = FileOf(kThirdRsaCertificate, sizeof(kThirdRsaCertificate), "tq-third.cer");
    const Outcome toMy = Run(CreateRegCertFileAction, "<RegCertFile Src=\"" + rsa + "\"/>");
    CHECK(toMy.text == L"Adding " + std::wstring(rsa.begin(), rsa.end()) + L" to MY");
    CHECK(toMy.execute == RC_SUCCESS);
    CHECK(InStore(L"MY", CERT_SYSTEM_STORE_CURRENT_USER, kThirdRsaCertificate, sizeof(kThirdRsaCertificate)));
    CHECK(Run(CreateRegCertFileAction, "<RegCertFile Src=\"" + rsa + "\" StoreName=\"root\"/>").execute == 0);
    CHECK(InStore(L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, kThirdRsaCertificate,
                  sizeof(kThirdRsaCertificate)));
    CHECK(Run(CreateRegCertFileAction, "<RegCertFile Src=\"C:\\no\\such.cer\"/>").execute ==
          ERROR_FILE_NOT_FOUND);

    REQUIRE(AddCertToStore(kRsaCertificate, sizeof(kRsaCertificate), AT_KEYEXCHANGE, L"Tq Action CSP", L"c",
                           L"TqActionStore") == 0);
    REQUIRE(AddCertToStore(kSecondRsaCertificate, sizeof(kSecondRsaCertificate), AT_SIGNATURE,
                           L"Tq Action CSP", L"c", L"TqActionStore") == 0);
    REQUIRE(AddCertToStore(kSm2Certificate, sizeof(kSm2Certificate), AT_SIGNATURE, L"Tq Action CSP", L"c",
                           L"TqActionStore") == 0);
    const Outcome removal = Run(CreateUnRegCertAction,
                                "<UnRegCert StoreName=\"TqActionStore\" CertType=\"RSA\" "
                                "KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"Tq Action CSP\"/>");
    CHECK(removal.text == L"Removing RSA from TqActionStore");
    CHECK(removal.execute == RC_SUCCESS);
    CHECK_FALSE(
        InStore(L"TqActionStore", CERT_SYSTEM_STORE_CURRENT_USER, kRsaCertificate, sizeof(kRsaCertificate)));
    CHECK_FALSE(InStore(L"TqActionStore", CERT_SYSTEM_STORE_CURRENT_USER, kSecondRsaCertificate,
                        sizeof(kSecondRsaCertificate)));
    CHECK(
        InStore(L"TqActionStore", CERT_SYSTEM_STORE_CURRENT_USER, kSm2Certificate, sizeof(kSm2Certificate)));
    CHECK(Run(CreateUnRegCertAction,
              "<UnRegCert StoreName=\"TqActionStore\" CertType=\"SM2\" KeySpec=\"SIGNATURE\" CspName=\"Tq "
              "Action CSP\"/>")
              .execute == RC_SUCCESS);
    CHECK_FALSE(
        InStore(L"TqActionStore", CERT_SYSTEM_STORE_CURRENT_USER, kSm2Certificate, sizeof(kSm2Certificate)));
    UninitCommonLibrary();
}

TEST_CASE("trusted-site elements map and unmap their pattern; an existing mapping counts as done") {
    StandInRegistration standIns;
    const Outcome add = Run(CreateAddTrustedSiteAction, "<AddTrustedSite Url=\"http://*.bank.example\"/>");
    CHECK(add.describe == RC_SUCCESS);
    CHECK(add.text == L"Trusting http://*.bank.example");
    CHECK(add.execute == RC_SUCCESS);
    CHECK(StandInRegistration::Trace(L"ZoneMap", L"http://*.bank.example") == 2);
    CHECK(Run(CreateAddTrustedSiteAction, "<AddTrustedSite Url=\"http://*.bank.example\"/>").execute == 0);

    const Outcome del = Run(CreateDelTrustedSiteAction, "<DelTrustedSite Url=\"http://*.bank.example\"/>");
    CHECK(del.text == L"Forgetting http://*.bank.example");
    CHECK(del.execute == RC_SUCCESS);
    CHECK(StandInRegistration::Trace(L"ZoneMap", L"http://*.bank.example") == 0);
    // Removing what is not there is the mapping call's failure, passed on.
    CHECK(Run(CreateDelTrustedSiteAction, "<DelTrustedSite Url=\"http://*.bank.example\"/>").execute != 0);
}

TEST_CASE("bad attributes of the trust and task elements stop Describe and Execute and change nothing") {
    StandInRegistration standIns;
    struct Case {
        ActionCreator create;
        const char* element;
        ResultCode expected;
    };
    const Case cases[] = {
        {CreateAddTrustedSiteAction, "<AddTrustedSite/>", RC_XML_NO_ATTRIBUTE},
        {CreateAddTrustedSiteAction, "<AddTrustedSite Url=\"\"/>", RC_INVALID_ARG},
        {CreateDelTrustedSiteAction, "<DelTrustedSite Url=\"\"/>", RC_INVALID_ARG},
        {CreateRegCertFileAction, "<RegCertFile StoreName=\"MY\"/>", RC_XML_NO_ATTRIBUTE},
        {CreateRegCertFileAction, "<RegCertFile Src=\"C:\\a.cer\" StoreName=\"\"/>", RC_INVALID_ARG},
        {CreateUnRegCertAction, "<UnRegCert CertType=\"RSA\" KeySpec=\"SIGNATURE\"/>", RC_XML_NO_ATTRIBUTE},
        {CreateUnRegCertAction, "<UnRegCert StoreName=\"MY\" CertType=\"\" KeySpec=\"SIGNATURE\"/>",
         RC_INVALID_ARG},
        {CreateUnRegCertAction, "<UnRegCert StoreName=\"MY\" CertType=\"RSA\"/>", RC_XML_NO_ATTRIBUTE},
        {CreateSetAppTaskSchedulerAction, "<SetAppTaskScheduler Type=\"Delete\"/>", RC_XML_NO_ATTRIBUTE},
        {CreateSetAppTaskSchedulerAction, "<SetAppTaskScheduler Name=\"TqTestTask\" Type=\"\"/>",
         RC_INVALID_ARG},
        {CreateSetAppTaskSchedulerAction,
         "<SetAppTaskScheduler Name=\"TqTestTask\" Type=\"Create\" Interval=\"30\"/>", RC_XML_NO_ATTRIBUTE},
        {CreateSetAppTaskSchedulerAction,
         "<SetAppTaskScheduler Name=\"TqTestTask\" Type=\"Create\" AppPath=\"C:\\a.exe\"/>",
         RC_XML_NO_ATTRIBUTE},
        {CreateSetAppTaskSchedulerAction,
         "<SetAppTaskScheduler Name=\"TqTestTask\" Type=\"Create\" AppPath=\"C:\\a.exe\" Interval=\"\"/>",
         RC_INVALID_ARG},
        {CreateSetAppTaskSchedulerAction,
         "<SetAppTaskScheduler Name=\"TqTestTask\" Type=\"Delete\" Param=\"\"/>", RC_INVALID_ARG},
    };
    for (const Case& c : cases) {
        CAPTURE(c.element);
        const Outcome out = Run(c.create, c.element);
        CHECK(out.describe == c.expected);
        CHECK(out.execute == c.expected);
    }
    CHECK(StandInRegistration::Trace(nullptr, L"MappingCalls") == 0);
}

TEST_CASE("the masks of an UnRegCert element come from substrings, case-sensitive") {
    struct Case {
        const wchar_t* text;
        uint8_t typeMask;
        uint8_t specMask;
    };
    const Case cases[] = {
        {L"RSA", 1, 0},
        {L"SM2", 2, 0},
        {L"RSA|SM2", 3, 0},
        {L"rsa", 0, 0},
        {L"KEYEXCHANGE", 0, 1},
        {L"SIGNATURE", 0, 2},
        {L"KEYEXCHANGE|SIGNATURE", 0, 3},
        {L"signature", 0, 0},
        {L"", 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::wstring(c.text));
        CHECK(CertTypeMaskOf(c.text) == c.typeMask);
        CHECK(KeySpecMaskOf(c.text) == c.specMask);
    }
}

TEST_CASE("a task element creates, and its description ends in the program and its parameters") {
    StandInRegistration standIns;
    const Outcome create =
        Run(CreateSetAppTaskSchedulerAction,
            "<SetAppTaskScheduler Name=\"TqTestTask\" Type=\"Create\" AppPath=\"C:\\Tools\\a.exe\" "
            "Param=\"/q\" Interval=\"30\" Description=\"watch\"/>");
    CHECK(create.text == L"Task TqTestTask: Create[C:\\Tools\\a.exe /q]");
    CHECK(create.execute == RC_SUCCESS);
    CHECK(ManageScheduledTask(L"TqTestTask", nullptr, nullptr, 0, TASK_OP_RUN, nullptr) == RC_SUCCESS);

    // A lower-case type is a create at Execute, without the checks of one:
    // with no program nothing is made.
    const Outcome lower =
        Run(CreateSetAppTaskSchedulerAction, "<SetAppTaskScheduler Name=\"TqOther\" Type=\"create\"/>");
    CHECK(lower.describe == RC_SUCCESS);
    CHECK(lower.text == L"Task TqOther: create");
    CHECK(lower.execute == RC_SUCCESS);
    CHECK(ManageScheduledTask(L"TqOther", nullptr, nullptr, 0, TASK_OP_RUN, nullptr) == 0x80070002u);

    CHECK(Run(CreateSetAppTaskSchedulerAction, "<SetAppTaskScheduler Name=\"TqTestTask\" Type=\"Delete\"/>")
              .execute == RC_SUCCESS);
    CHECK(ManageScheduledTask(L"TqTestTask", nullptr, nullptr, 0, TASK_OP_RUN, nullptr) == 0x80070002u);
}

TEST_CASE("task types map exactly; anything else creates") {
    CHECK(TaskOperationOf(L"Create") == TASK_OP_CREATE);
    CHECK(TaskOperationOf(L"Delete") == TASK_OP_DELETE);
    CHECK(TaskOperationOf(L"Run") == TASK_OP_RUN);
    CHECK(TaskOperationOf(L"End") == TASK_OP_END);
    CHECK(TaskOperationOf(L"end") == TASK_OP_CREATE);
    CHECK(TaskOperationOf(L"Stop") == TASK_OP_CREATE);
}
