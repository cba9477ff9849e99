#pragma once
// Stand-ins for the private-namespace functions, which this test system may
// lack. They hand out fake handles, record every call, and fail where a test
// asks them to. Installing them closes any namespace left in the process's
// store; removing them closes the one they made.

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/namespace_functions.h"
#include "platform/object_namespace.h"

class NamespaceStandIns {
  public:
    static inline const HANDLE kBoundary = reinterpret_cast<HANDLE>(0x0B0B0000);
    static inline const HANDLE kNamespace = reinterpret_cast<HANDLE>(0x0A0A0000);

    struct Calls {
        std::string boundaryName;
        std::vector<std::string> sids;  // as S-1-... texts, in the order added
        int createBoundary = 0, deleteBoundary = 0, open = 0, create = 0, close = 0;
        std::string openAlias, createAlias;
        DWORD attributesLength = 0;
        BOOL attributesInherit = TRUE;
        std::string createDacl;  // the new namespace's access list, as SDDL
        HANDLE closed = nullptr, deleted = nullptr;
    };

    // Failures to play; 0 means the call succeeds.
    DWORD failCreateBoundary = 0;
    DWORD failCreate = 0;
    bool namespaceExists = false;  // OpenPrivateNamespaceA finds one

    NamespaceStandIns() {
        current_ = this;
        static const NamespaceFunctions table{CreateBoundary, DeleteBoundary, AddSid, Create, Open, Close};
        SetNamespaceFunctionsForTesting(&table);
        ClosePrivateObjectNamespace();
        calls = Calls{};
    }
    ~NamespaceStandIns() {
        ClosePrivateObjectNamespace();
        SetNamespaceFunctionsForTesting(nullptr);
        current_ = nullptr;
    }
    NamespaceStandIns(const NamespaceStandIns&) = delete;
    NamespaceStandIns& operator=(const NamespaceStandIns&) = delete;

    Calls calls;

  private:
    static inline NamespaceStandIns* current_ = nullptr;

    static std::string SidText(PSID sid) {
        LPSTR text = nullptr;
        if (!ConvertSidToStringSidA(sid, &text)) return "?";
        std::string result(text);
        LocalFree(text);
        return result;
    }

    static HANDLE WINAPI CreateBoundary(LPCSTR name, ULONG) {
        Calls& c = current_->calls;
        ++c.createBoundary;
        c.boundaryName = name;
        c.sids.clear();
        if (current_->failCreateBoundary) {
            SetLastError(current_->failCreateBoundary);
            return nullptr;
        }
        return kBoundary;
    }
    static VOID WINAPI DeleteBoundary(HANDLE boundary) {
        ++current_->calls.deleteBoundary;
        current_->calls.deleted = boundary;
    }
    static BOOL WINAPI AddSid(HANDLE* boundary, PSID sid) {
        if (!boundary || *boundary != kBoundary) return FALSE;
        current_->calls.sids.push_back(SidText(sid));
        return TRUE;
    }
    static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES attributes, LPVOID, LPCSTR alias) {
        Calls& c = current_->calls;
        ++c.create;
        c.createAlias = alias;
        c.attributesLength = attributes ? attributes->nLength : 0;
        c.attributesInherit = attributes ? attributes->bInheritHandle : TRUE;
        LPSTR text = nullptr;
        if (attributes && ConvertSecurityDescriptorToStringSecurityDescriptorA(
                              attributes->lpSecurityDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                              &text, nullptr)) {
            c.createDacl = text;
            LocalFree(text);
        }
        if (current_->failCreate) {
            SetLastError(current_->failCreate);
            return nullptr;
        }
        return kNamespace;
    }
    static HANDLE WINAPI Open(LPVOID, LPCSTR alias) {
        ++current_->calls.open;
        current_->calls.openAlias = alias;
        if (current_->namespaceExists) return kNamespace;
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    static BOOLEAN WINAPI Close(HANDLE ns, ULONG) {
        ++current_->calls.close;
        current_->calls.closed = ns;
        return TRUE;
    }
};
