#pragma once
// Maps script element names to the action classes, in registration order.

#include "installer/model/ref_counted.h"
#include "installer/model/script_element.h"
#include "installer/model/setup_action.h"

struct ActionCreatorEntry {
    char szName[65];
    ActionCreator pfnCreate;
};

class CActionFactory : public CRefCounted {
  public:
    static constexpr unsigned kCapacity = 256;

    // Registers every action class of the product.
    CActionFactory();
    ~CActionFactory() override;
    CActionFactory(const CActionFactory&) = delete;
    CActionFactory& operator=(const CActionFactory&) = delete;

    // FALSE when the table is full or the name or creator is missing; the
    // name is kept to 64 characters.
    BOOL Register(const char* name, ActionCreator creator);
    // A new action (count 0) for the first entry whose name equals the
    // element's exactly; null when none does or the element has no name.
    virtual CSetupAction* Create(CScriptElement* element);

    unsigned GetCount() const { return m_nCount; }

  private:
    unsigned m_nCount;
    ActionCreatorEntry m_entries[kCapacity];
};
