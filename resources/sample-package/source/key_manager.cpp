// The sample product's manager tool: one small window that says the key tool
// is in place. Started at sign-in ("/RunMode AutoRun") it has nothing to do
// and ends at once.

#include <windows.h>

#include <cwchar>

namespace {

constexpr wchar_t kWindowClass[] = L"TqKeyManagerWindow";
constexpr wchar_t kTitle[] = L"TQ Key Manager";
constexpr wchar_t kText[] =
    L"The TQ key user tool is installed.\n\nTQ 密钥用户工具已安装。\nTQ 密鑰用戶工具已安裝。";
constexpr int kCloseId = 1;

// The dialog font, which the system links to fonts with Chinese glyphs.
HFONT g_font = nullptr;

// The scan starts at 1 to pass over the program name and compares neighbouring arguments without
// regard to case, so the switch counts only when its value comes right after it. A "/RunMode" in
// last place has no neighbour and gives false. If the split fails, args is null, the loop does not
// run, and LocalFree accepts the null.
bool StartedAtSignIn() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    bool autoRun = false;
    for (int i = 1; args && i + 1 < count; ++i) {
        if (lstrcmpiW(args[i], L"/RunMode") == 0 && lstrcmpiW(args[i + 1], L"AutoRun") == 0) autoRun = true;
    }
    LocalFree(args);
    return autoRun;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            g_font =
                CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
            // The stock font is never stored in g_font, so WM_DESTROY deletes only a font that was
            // created here. The controls do not own the font, which must therefore live as long as
            // the window.
            HFONT font = g_font ? g_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
            HWND text = CreateWindowW(L"STATIC", kText, WS_CHILD | WS_VISIBLE, 16, 16, 300, 80, hwnd, nullptr,
                                      nullptr, nullptr);
            HWND button =
                CreateWindowW(L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 236, 104, 80, 26,
                              hwnd, reinterpret_cast<HMENU>(kCloseId), nullptr, nullptr);
            SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            return 0;
        }
        case WM_COMMAND:
            // The value 1 is also IDOK, which the dialog keyboard handling sends for Enter. Escape
            // sends IDCANCEL, which is 2, and so does not close the window.
            if (LOWORD(wParam) == kCloseId) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            if (g_font) DeleteObject(g_font);
            g_font = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    if (StartedAtSignIn()) return 0;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // A system colour given in place of a brush must be its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass)) return 1;
    HWND hwnd = CreateWindowW(kWindowClass, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                              CW_USEDEFAULT, 348, 180, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    // Started hidden by the installer: show the window all the same.
    ShowWindow(hwnd, show == SW_HIDE ? SW_SHOWNORMAL : show);
    MSG msg;
    // Zero means WM_QUIT and -1 an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A message handled here has already been dispatched and must not go through the loop's
        // dispatch again.
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
