#include <doctest.h>

#include <functional>
#include <string>

#include "installer/app/framework/app_array.h"
#include "installer/app/framework/app_string.h"
#include "installer/app/framework/dialog.h"
#include "installer/app/framework/win_app.h"
#include "installer/app/framework/worker_thread.h"

namespace {

constexpr UINT kTestDialog = 200;
constexpr UINT kPressButton = 300;

class TestDialog : public CDialog {
  public:
    TestDialog() : CDialog(kTestDialog) {}

    std::function<void(TestDialog&)> onInit;
    bool closeTakesDefault = true;
    bool swallowEscape = false;
    int presses = 0;
    int closes = 0;
    int shown = 0;
    int escapesSeen = 0;

  protected:
    BOOL OnInitDialog() override {
        if (onInit) onInit(*this);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* message) override {
        if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
            ++escapesSeen;
            return swallowEscape;
        }
        return FALSE;
    }
    std::span<const MessageMapEntry> GetMessageMap() const override {
        static const MessageMapEntry map[] = {
            OnCommand(kPressButton, &TestDialog::OnPress),
            OnMessage(WM_CLOSE, &TestDialog::OnClose),
            OnMessage(WM_SHOWWINDOW, &TestDialog::OnShowWindow),
        };
        return map;
    }

  private:
    void OnPress() { ++presses; }
    void OnClose() {
        ++closes;
        if (closeTakesDefault) Default();
    }
    LRESULT OnShowWindow(WPARAM show, LPARAM) {
        if (show) ++shown;
        Default();
        return 0;
    }
};

UINT AddOne(LPVOID parameter) {
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(parameter)) + 1;
}

}  // namespace

TEST_CASE("a WM_QUIT posted to the window ends the modal loop and the window") {
    TestDialog dialog;
    HWND seen = nullptr;
    dialog.onInit = [&](TestDialog& d) {
        seen = d.m_hWnd;
        d.PostMessage(WM_QUIT);
    };
    CHECK(dialog.DoModal() == -1);
    CHECK(seen != nullptr);
    CHECK_FALSE(IsWindow(seen));
    CHECK(dialog.m_hWnd == nullptr);
}

TEST_CASE("a dialog whose template is missing is not made") {
    class Missing : public CDialog {
      public:
        Missing() : CDialog(4242) {}
    } missing;
    CHECK(missing.DoModal() == -1);
    CHECK(missing.m_hWnd == nullptr);
}

TEST_CASE("ending the dialog while it starts returns the value and never shows it") {
    TestDialog dialog;
    dialog.onInit = [](TestDialog& d) { d.EndDialog(42); };
    CHECK(dialog.DoModal() == 42);
    CHECK(dialog.shown == 0);
}

TEST_CASE("a click reaches its handler and a handler may leave its message to the default") {
    TestDialog dialog;
    dialog.onInit = [](TestDialog& d) {
        d.PostMessage(WM_COMMAND, MAKEWPARAM(kPressButton, BN_CLICKED),
                      reinterpret_cast<LPARAM>(d.GetDlgItem(kPressButton).m_hWnd));
        d.PostMessage(WM_CLOSE);
    };
    // The default for WM_CLOSE is the dialog's cancel.
    CHECK(dialog.DoModal() == IDCANCEL);
    CHECK(dialog.presses == 1);
    CHECK(dialog.closes == 1);
    CHECK(dialog.shown == 1);

    TestDialog keeps;
    keeps.closeTakesDefault = false;
    keeps.onInit = [](TestDialog& d) {
        d.PostMessage(WM_CLOSE);
        d.PostMessage(WM_QUIT);
    };
    CHECK(keeps.DoModal() == -1);
    CHECK(keeps.closes == 1);
}

TEST_CASE("the loop shows each message to PreTranslateMessage before the dialog's own keys") {
    for (bool swallow : {false, true}) {
        TestDialog dialog;
        dialog.swallowEscape = swallow;
        dialog.onInit = [](TestDialog& d) {
            HWND button = d.GetDlgItem(kPressButton).m_hWnd;
            PostMessageW(button, WM_KEYDOWN, VK_ESCAPE, 0);
            d.PostMessage(WM_QUIT);
        };
        // Escape not taken here becomes the dialog's cancel.
        CHECK(dialog.DoModal() == (swallow ? -1 : IDCANCEL));
        CHECK(dialog.escapesSeen == 1);
    }
}

TEST_CASE("a worker thread runs its procedure and its handle gives the result") {
    UniqueHandle thread = AfxBeginThread(AddOne, reinterpret_cast<LPVOID>(41));
    REQUIRE(thread);
    REQUIRE(WaitForSingleObject(thread.get(), 10000) == WAIT_OBJECT_0);
    DWORD code = 0;
    CHECK(GetExitCodeThread(thread.get(), &code));
    CHECK(code == 42);
    CHECK_FALSE(AfxBeginThread(nullptr, nullptr));
}

TEST_CASE("the command line after the program's name") {
    struct Case {
        const wchar_t* line;
        const wchar_t* tail;
    };
    const Case cases[] = {
        {L"\"C:\\Program Files\\Tq Setup.exe\" /S /Scene AutoRun", L"/S /Scene AutoRun"},
        {L"setup.exe   /UNINSTALL", L"/UNINSTALL"},
        {L"setup.exe", L""},
        {L"\"unterminated", L""},
        {nullptr, L""},
    };
    for (const Case& c : cases)
        CHECK(std::wstring(SkipProgramName(c.line)) == c.tail);
}

TEST_CASE("the text type formats wide texts and clamps its parts") {
    CString text;
    text.Format(L"%ls=%d", L"ab", 7);
    CHECK(text == L"ab=7");
    const std::wstring longer(1000, L'x');
    text.Format(L"[%ls]", longer.c_str());
    CHECK(text.GetLength() == 1002);
    CString abc(L"abc");
    CHECK(abc.Right(10) == L"abc");
    CHECK(abc.Right(2) == L"bc");
    CHECK(abc.Mid(5).IsEmpty());
    CHECK(abc.Mid(1, 1) == L"b");
    CHECK(abc.Left(-1).IsEmpty());
    CHECK(abc.ReverseFind(L'c') == 2);
    CHECK(abc.Find(L"z") == -1);
    CHECK(CString("ansi") == L"ansi");
    CHECK(CString(L"MiXeD").MakeUpper() == L"MIXED");
    CHECK(abc.CompareNoCase(L"ABC") == 0);
}

TEST_CASE("the array appends and removes within its bounds") {
    CArray<int> items;
    for (int i = 0; i < 5; ++i)
        CHECK(items.Add(i * 10) == i);
    items.RemoveAt(3, 10);
    CHECK(items.GetSize() == 3);
    items.RemoveAt(7);
    CHECK(items.GetSize() == 3);
    CHECK(items[2] == 20);
    items.SetSize(5);
    CHECK(items[4] == 0);
}
