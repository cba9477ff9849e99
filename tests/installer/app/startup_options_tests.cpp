#include <doctest.h>

#include <string>
#include <vector>

#include "installer/app/startup_options.h"

TEST_CASE("the scene is the token after /Scene, case-sensitive, with or without a blank") {
    struct Case {
        const wchar_t* tail;
        SceneValue scene;
    };
    const Case cases[] = {
        {L"/Scene AutoRun", SCENE_AUTORUN},
        {L"/SceneAutoRun", SCENE_AUTORUN},
        {L"/S /Scene \t Repair /UNINSTALL", SCENE_REPAIR},
        {L"x/SceneRepair", SCENE_REPAIR},
        {L"/scene AutoRun", SCENE_DEFAULT},
        {L"/Scene autorun", SCENE_DEFAULT},
        {L"/Scene AutoRunX", SCENE_DEFAULT},
        {L"/Scene", SCENE_DEFAULT},
        {L"/Scene   ", SCENE_DEFAULT},
        {L"", SCENE_DEFAULT},
        {nullptr, SCENE_DEFAULT},
    };
    for (const Case& c : cases) {
        CAPTURE(c.tail ? c.tail : L"(null)");
        CHECK(SceneFromCommandLine(c.tail) == c.scene);
    }
    // Only the 259 characters after the option are looked at.
    const std::wstring farAway = L"/Scene" + std::wstring(259, L' ') + L"AutoRun";
    CHECK(SceneFromCommandLine(farAway.c_str()) == SCENE_DEFAULT);
    const std::wstring justIn = L"/Scene" + std::wstring(252, L' ') + L"AutoRun";
    CHECK(SceneFromCommandLine(justIn.c_str()) == SCENE_AUTORUN);
}

TEST_CASE("the install code is the argument after /InstallCode in any letter case") {
    struct Case {
        std::vector<const wchar_t*> args;
        std::wstring code;
    };
    const Case cases[] = {
        {{L"setup.exe", L"/InstallCode", L"A1B2"}, L"A1B2"},
        {{L"setup.exe", L"/S", L"/installcode", L"77"}, L"77"},
        {{L"setup.exe", L"/InstallCode", L"/S"}, L"/S"},
        {{L"setup.exe", L"/InstallCode"}, L"0"},
        {{L"setup.exe"}, L"0"},
        // The program's own name is never the option.
        {{L"/InstallCode", L"X"}, L"0"},
        {{L"setup.exe", L"/InstallCode", L"first", L"/InstallCode", L"second"}, L"first"},
    };
    for (const Case& c : cases) {
        wchar_t out[kInstallCodeCapacity];
        InstallCodeFromArguments(c.args, out, kInstallCodeCapacity);
        CHECK(std::wstring(out) == c.code);
    }
    const std::wstring longValue(300, L'7');
    const std::vector<const wchar_t*> args = {L"setup.exe", L"/InstallCode", longValue.c_str()};
    wchar_t out[kInstallCodeCapacity];
    InstallCodeFromArguments(args, out, kInstallCodeCapacity);
    CHECK(std::wstring(out) == std::wstring(259, L'7'));
}

TEST_CASE("refusal texts: Chinese for the two Chinese codes, English for every other") {
    CHECK(std::wstring(AdminRefusalText(0)) == L"权限不足！");
    CHECK(std::wstring(AdminRefusalText(2)) == L"許可權不足！");
    CHECK(std::wstring(AdminRefusalText(1)) == L"Insufficient previlege!");
    CHECK(std::wstring(AdminRefusalText(9)) == L"Insufficient previlege!");
    CHECK(std::wstring(BrowserRefusalText(0).caption) == L"错误");
    CHECK(std::wstring(BrowserRefusalText(2).caption) == L"錯誤");
    const std::wstring english =
        L"The detecion program found that FireFox or Google browse was running,please close the browser and "
        L"reinstall";
    for (unsigned code : {1u, 3u, 7u, 11u}) {
        CHECK(std::wstring(BrowserRefusalText(code).text) == english);
        CHECK(std::wstring(BrowserRefusalText(code).caption) == L"ERROR");
    }
}
