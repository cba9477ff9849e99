// A stand-in for NSS's library with the five calls of the module command. It
// appends each call to nss-calls.txt beside itself (one line: the call, its
// texts, and for NSS_Initialize the current folder), and keeps the modules
// it was given in nss-modules.txt there, one name a line.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Beside(const char* file) {
    char path[MAX_PATH] = {};
    HMODULE self = nullptr;
    ::GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&Beside), &self);
    ::GetModuleFileNameA(self, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1) + file;
}

void Log(const std::string& line) {
    std::ofstream(Beside("nss-calls.txt"), std::ios::app | std::ios::binary) << line << "\n";
}

std::vector<std::string> Modules() {
    std::vector<std::string> names;
    std::ifstream file(Beside("nss-modules.txt"));
    for (std::string name; std::getline(file, name);) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

void SaveModules(const std::vector<std::string>& names) {
    std::ofstream file(Beside("nss-modules.txt"), std::ios::trunc);
    for (const std::string& name : names)
        file << name << "\n";
}

int g_found = 0;

}  // namespace

extern "C" {

__declspec(dllexport) int NSS_Initialize(const char* configDir, const char* certPrefix, const char* keyPrefix,
                                         const char* secmodName, unsigned int flags) {
    char cwd[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, cwd);
    Log(std::string("init ") + configDir + " [" + certPrefix + "][" + keyPrefix + "] " + secmodName + " " +
        std::to_string(flags) + " cwd=" + cwd);
    return std::strcmp(configDir, "fail") == 0 ? -1 : 0;
}

__declspec(dllexport) int NSS_Shutdown() {
    Log("shutdown");
    return 0;
}

__declspec(dllexport) int SECMOD_AddNewModule(const char* name, const char* library, unsigned long,
                                              unsigned long) {
    Log(std::string("add ") + name + " " + library);
    std::vector<std::string> names = Modules();
    names.push_back(name);
    SaveModules(names);
    return 0;
}

__declspec(dllexport) int SECMOD_DeleteModule(const char* name, int* type) {
    Log(std::string("delete ") + name);
    std::vector<std::string> names = Modules();
    std::vector<std::string> kept;
    for (const std::string& n : names) {
        if (n != name) kept.push_back(n);
    }
    SaveModules(kept);
    if (type) *type = 0;
    return kept.size() == names.size() ? -1 : 0;
}

__declspec(dllexport) void* SECMOD_FindModule(const char* name) {
    Log(std::string("find ") + name);
    for (const std::string& n : Modules()) {
        if (n == name) return &g_found;
    }
    return nullptr;
}

__declspec(dllexport) void SECMOD_DestroyModule(void*) {
    Log("destroy");
}
}
