#include <process.h>

#include <new>

#include "installer/engine/folder_security.h"
#include "installer/engine/fresh_name.h"
#include "installer/engine/package_reader.h"
#include "installer/engine/setup_engine.h"
#include "installer/model/version.h"
#include "installer/sysops/file_operations.h"
#include "platform/bounded_text.h"

namespace {

constexpr wchar_t kPackageFolderFormat[] = L"TqKeyPackage_%08X\\";

struct ScriptValue {
    const char* key;
    CMultiEncodingString CInstallInfo::*field;
};

}  // namespace

BOOL CSetupEngine::CreatePackageFolder() {
    if (!m_info.m_strPackageDir.IsEmpty() && IsDirectory(m_info.m_strPackageDir.GetWide())) return TRUE;
    m_info.m_strPackageDir.Reset(TRUE);
    CMultiEncodingString temp;
    if (!GetTempDir(temp)) return FALSE;
    // Programs in the folder run as administrator: it must be a folder this
    // run has just made, which only Administrators and SYSTEM may change.
    wchar_t folder[MAX_PATH] = {};
    const ResultCode rc = CreateWithFreshNumber([&](unsigned n) -> ResultCode {
        wchar_t name[MAX_PATH] = {};
        if (!SafeFormatW(name, MAX_PATH, kPackageFolderFormat, n) ||
            !SafeFormatW(folder, MAX_PATH, L"%s%s", temp.GetWide(), name)) {
            return RC_INVALID_ARG;
        }
        return CreateAdminOnlyFolder(folder);
    });
    if (rc != RC_SUCCESS) return FALSE;
    m_info.m_strPackageDir.AssignW(folder);
    return TRUE;
}

BOOL CSetupEngine::LoadPackage(UINT resourceId, const wchar_t* scriptPath, int scriptOnly) {
    BOOL started = FALSE;
    if (TakeStartedLoad(resourceId, scriptPath, scriptOnly, &started)) return started;
    return LoadPackageHere(resourceId, scriptPath, scriptOnly);
}

void CSetupEngine::StartLoadingPackage(UINT resourceId, const wchar_t* scriptPath, int scriptOnly) {
    BOOL ignored = FALSE;
    TakeStartedLoad(0, nullptr, 0, &ignored);
    if (!scriptPath) return;
    try {
        m_startedLoad.scriptPath = scriptPath;
    } catch (const std::bad_alloc&) {
        return;
    }
    m_startedLoad.resourceId = resourceId;
    m_startedLoad.scriptOnly = scriptOnly;
    m_startedLoad.result = FALSE;
    m_startedLoad.thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunStartedLoad, this, 0, nullptr));
}

unsigned __stdcall CSetupEngine::RunStartedLoad(void* context) {
    auto* engine = static_cast<CSetupEngine*>(context);
    StartedLoad& load = engine->m_startedLoad;
    load.result = engine->LoadPackageHere(load.resourceId, load.scriptPath.c_str(), load.scriptOnly);
    return 0;
}

BOOL CSetupEngine::TakeStartedLoad(UINT resourceId, const wchar_t* scriptPath, int scriptOnly, BOOL* result) {
    if (!m_startedLoad.thread) return FALSE;
    WaitForSingleObject(m_startedLoad.thread, INFINITE);
    CloseHandle(m_startedLoad.thread);
    m_startedLoad.thread = nullptr;
    if (!scriptPath || resourceId != m_startedLoad.resourceId || scriptOnly != m_startedLoad.scriptOnly ||
        m_startedLoad.scriptPath != scriptPath) {
        return FALSE;
    }
    *result = m_startedLoad.result;
    return TRUE;
}

BOOL CSetupEngine::LoadPackageHere(UINT resourceId, const wchar_t* scriptPath, int scriptOnly) {
    if (!scriptPath || !*scriptPath) return FALSE;
    // Read where the image maps it: a copy would only cost time, and memory
    // in step with the package.
    const std::span<const BYTE> package = FindPayloadResource(resourceId);
    if (package.empty()) return FALSE;
    return LoadPackageBytes(package.data(), static_cast<uint32_t>(package.size()), scriptPath, scriptOnly);
}

BOOL CSetupEngine::LoadPackageBytes(const BYTE* package, uint32_t size, const wchar_t* scriptPath,
                                    int scriptOnly) {
    if (!scriptPath || !*scriptPath || !package || !size) return FALSE;
    try {
        if (!CreatePackageFolder()) return FALSE;
        CPackageReader reader;
        reader.SetData(package, size);
        PackageEntryList entries;
        if (!reader.ReadFileList(entries)) return FALSE;
        const wchar_t* packageDir = m_info.m_strPackageDir.GetWide();
        if (!reader.ExtractFiles(entries, scriptOnly == 1 ? scriptPath : L"", packageDir)) return FALSE;

        std::wstring scriptFile(packageDir);
        scriptFile += (scriptPath[0] == L'\\') ? scriptPath + 1 : scriptPath;
        if (m_script.LoadFile(scriptFile.c_str()) != RC_SUCCESS) return FALSE;
        if (!m_script.SetFolderVariables(packageDir)) return FALSE;
        if (m_script.ExpandMacros() != RC_SUCCESS) return FALSE;

        static constexpr ScriptValue kBefore[] = {
            {"ProductCode", &CInstallInfo::m_strProductCode},
            {"ProductName", &CInstallInfo::m_strProductName},
            {"Publisher", &CInstallInfo::m_strPublisher},
        };
        for (const ScriptValue& value : kBefore) {
            if (m_script.GetString(value.key, m_info.*value.field) != RC_SUCCESS) return FALSE;
        }
        CMultiEncodingString version;
        if (m_script.GetString("Version", version) != RC_SUCCESS) return FALSE;
        ParseVersion(version.GetWide(), m_info.m_dwVersion);
        return m_script.GetString("InstallDir", m_info.m_strInstallDir) == RC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}
