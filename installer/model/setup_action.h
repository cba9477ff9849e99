#pragma once
// The base of the fourteen actions. An action is made from its script element
// for one run, described, executed (again on a retry) and deleted. The element
// is borrowed: it belongs to the list's element tree, which outlives the action.

#include <windows.h>

#include <new>

#include "installer/model/multi_encoding_string.h"
#include "installer/model/ref_counted.h"
#include "platform/result_codes.h"

class CInstallInfo;
class CScriptElement;

class CSetupAction : public CRefCounted {
  public:
    // A null element is allowed and makes every Load fail.
    explicit CSetupAction(CScriptElement* element);
    ~CSetupAction() override;
    CSetupAction(const CSetupAction&) = delete;
    CSetupAction& operator=(const CSetupAction&) = delete;

    // Reads the element's attributes (LoadAttributes) once; again only when
    // force is 1. No element: RC_INVALID_ARG. m_bLoaded is 1 exactly after a
    // load that gave 0.
    virtual ResultCode Load(BOOL force);
    // Load(0), then the description table's child named like the element, in
    // the script's language, with the action's placeholders filled
    // (FillDescription). RC_ACTION_NOT_DESCRIBED when the table has no such child.
    virtual ResultCode Describe(CScriptElement* descTable, CInstallInfo* info, CMultiEncodingString& text);
    // Load(0), then Perform.
    virtual ResultCode Execute(CInstallInfo* info);

  protected:
    // Reads this action's attributes into its fields.
    virtual ResultCode LoadAttributes() = 0;
    // Replaces the $[...] placeholders of the template and appends what the
    // action adds; the default leaves the text as it is.
    virtual void FillDescription(CMultiEncodingString& text);
    // The action's work, after a successful Load.
    virtual ResultCode Perform(CInstallInfo* info) = 0;

    // Attribute readers for LoadAttributes. A required text that is absent
    // gives the reader's error (RC_XML_NO_ATTRIBUTE), one that is empty
    // RC_INVALID_ARG. An absent optional text keeps the previous value.
    ResultCode ReadRequiredText(const char* name, CMultiEncodingString& out);
    void ReadOptionalText(const char* name, CMultiEncodingString& out);
    // TRUE exactly for "true" in any letter case; the default when absent.
    BOOL ReadFlag(const char* name, BOOL defaultValue);
    // Read with "%d"; the default when absent or not a number.
    int ReadNumber(const char* name, int defaultValue);
    // An empty "os" filter lets the action run; otherwise only "os64" on
    // 64-bit Windows or "os32" on 32-bit Windows (case-sensitive).
    static bool PlatformFilterAllows(const CMultiEncodingString& os);

    CScriptElement* m_pElement;
    BOOL m_bLoaded;
};

// Makes one action of a class from its element; null when memory runs out.
using ActionCreator = CSetupAction* (*)(CScriptElement* element);

// The creator of every action class: allocate it with the element.
template <typename Action>
CSetupAction* CreateActionOf(CScriptElement* element) {
    return new (std::nothrow) Action(element);
}
