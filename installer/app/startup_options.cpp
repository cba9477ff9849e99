#include "installer/app/startup_options.h"

#include <cwchar>
#include <string>

namespace {

constexpr size_t kSceneTokenLimit = 259;

struct SceneToken {
    const wchar_t* token;
    SceneValue scene;
};
constexpr SceneToken kSceneTokens[] = {{L"AutoRun", SCENE_AUTORUN}, {L"Repair", SCENE_REPAIR}};

}  // namespace

SceneValue SceneFromCommandLine(const wchar_t* commandTail) {
    if (!commandTail) return SCENE_DEFAULT;
    const wchar_t* option = wcsstr(commandTail, L"/Scene");
    if (!option) return SCENE_DEFAULT;
    std::wstring_view rest(option + 6);
    rest = rest.substr(0, kSceneTokenLimit);
    const size_t first = rest.find_first_not_of(L" \t\n");
    if (first == std::wstring_view::npos) return SCENE_DEFAULT;
    rest.remove_prefix(first);
    const std::wstring_view token = rest.substr(0, rest.find_first_of(L" \t\n"));
    for (const SceneToken& row : kSceneTokens) {
        if (token == row.token) return row.scene;
    }
    return SCENE_DEFAULT;
}

void InstallCodeFromArguments(std::span<const wchar_t* const> arguments, wchar_t* out, size_t capacity) {
    if (!out || capacity == 0) return;
    std::wstring_view value = L"0";
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i] || lstrcmpiW(arguments[i], L"/InstallCode") != 0) continue;
        if (i + 1 < arguments.size() && arguments[i + 1]) value = arguments[i + 1];
        break;
    }
    value = value.substr(0, capacity - 1);
    value.copy(out, value.size());
    out[value.size()] = L'\0';
}

const wchar_t* AdminRefusalText(unsigned languageCode) {
    switch (languageCode) {
        case 0:
            return L"权限不足！";
        case 2:
            return L"許可權不足！";
        default:
            return L"Insufficient previlege!";
    }
}

RefusalText BrowserRefusalText(unsigned languageCode) {
    switch (languageCode) {
        case 0:
            return {L"检测程序发现有火狐或谷歌浏览器在运行，请关闭浏览器，重新运行安装", L"错误"};
        case 2:
            return {L"檢測程序發現有火狐或谷歌瀏覽器在運行，請關閉瀏覽器，重新運行安裝", L"錯誤"};
        default:
            return {
                L"The detecion program found that FireFox or Google browse was running,please close the "
                L"browser and reinstall",
                L"ERROR"};
    }
}
