#include "installer/engine/action_factory.h"

#include <array>
#include <cstring>

#include "installer/actions/cert_actions.h"
#include "installer/actions/file_actions.h"
#include "installer/actions/process_actions.h"
#include "installer/actions/registry_actions.h"
#include "installer/actions/task_scheduler_action.h"
#include "installer/actions/trusted_site_actions.h"
#include "platform/bounded_text.h"
#include "platform/bytes.h"

namespace {

struct ActionKind {
    const char* name;
    ActionCreator create;
};

// The action classes of the product, in the order they are looked up.
constexpr std::array<ActionKind, 14> kActionKinds = {{
    {"KillProcess", CreateKillProcessAction},
    {"StartProcess", CreateStartProcessAction},
    {"File", CreateFileAction},
    {"DelFile", CreateDelFileAction},
    {"DelDir", CreateDelDirAction},
    {"CreateShortcut", CreateCreateShortcutAction},
    {"AddRegister", CreateAddRegisterAction},
    {"RunRegFile", CreateRunRegFileAction},
    {"DelRegister", CreateDelRegisterAction},
    {"AddTrustedSite", CreateAddTrustedSiteAction},
    {"DelTrustedSite", CreateDelTrustedSiteAction},
    {"RegCertFile", CreateRegCertFileAction},
    {"UnRegCert", CreateUnRegCertAction},
    {"SetAppTaskScheduler", CreateSetAppTaskSchedulerAction},
}};

}  // namespace

CActionFactory::CActionFactory() : m_nCount(0), m_entries{} {
    for (const ActionKind& kind : kActionKinds) {
        Register(kind.name, kind.create);
    }
}

CActionFactory::~CActionFactory() {
    FillBytes(m_entries, 0, sizeof m_entries);
    m_nCount = 0;
}

BOOL CActionFactory::Register(const char* name, ActionCreator creator) {
    if (m_nCount >= kCapacity || !name || !*name || !creator) return FALSE;
    ActionCreatorEntry& entry = m_entries[m_nCount];
    SafeCopyTextA(entry.szName, sizeof entry.szName, name);
    entry.pfnCreate = creator;
    ++m_nCount;
    return TRUE;
}

CSetupAction* CActionFactory::Create(CScriptElement* element) {
    const char* name = element ? element->GetName() : nullptr;
    if (!name) return nullptr;
    for (unsigned i = 0; i < m_nCount; ++i) {
        if (std::strcmp(m_entries[i].szName, name) == 0) return m_entries[i].pfnCreate(element);
    }
    return nullptr;
}
