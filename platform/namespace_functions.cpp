#include "platform/namespace_functions.h"

namespace {

const NamespaceFunctions* g_standIns = nullptr;

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn& fn) {
    fn = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

NamespaceFunctions LookUpNamespaceFunctions(HMODULE module) {
    if (g_standIns) return *g_standIns;
    NamespaceFunctions f{};
    Resolve(module, "CreateBoundaryDescriptorA", f.createBoundaryDescriptorA);
    Resolve(module, "DeleteBoundaryDescriptor", f.deleteBoundaryDescriptor);
    Resolve(module, "AddSIDToBoundaryDescriptor", f.addSidToBoundaryDescriptor);
    Resolve(module, "CreatePrivateNamespaceA", f.createPrivateNamespaceA);
    Resolve(module, "OpenPrivateNamespaceA", f.openPrivateNamespaceA);
    Resolve(module, "ClosePrivateNamespace", f.closePrivateNamespace);
    return f;
}

bool HasNamespaceFunctions() {
    const NamespaceFunctions f = LookUpNamespaceFunctions(GetModuleHandleW(L"kernel32.dll"));
    return f.createBoundaryDescriptorA && f.deleteBoundaryDescriptor && f.addSidToBoundaryDescriptor &&
           f.createPrivateNamespaceA && f.openPrivateNamespaceA && f.closePrivateNamespace;
}

void SetNamespaceFunctionsForTesting(const NamespaceFunctions* functions) {
    g_standIns = functions;
}
