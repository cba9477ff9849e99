#pragma once
// One element of the parsed setup script with its whole subtree, as it was
// when the wrapper was made. The document belongs to the script; a tree
// belongs to whoever asked for it, and child wrappers live and die with their
// root. Names are narrow texts in the script's encoding and compared
// case-sensitively; texts read here are converted from the script's code page.

#include <windows.h>

#include "installer/model/multi_encoding_string.h"
#include "installer/model/ref_counted.h"
#include "platform/result_codes.h"
#include "platform/xml/xml_api.h"

// The code page of the script's encoding: UTF-8 65001, the Chinese ones 936,
// anything else 0 (the system code page).
UINT ElementEncodingToCodePage(XmlEncodingId encoding);

class CScriptElement : public CRefCounted {
  public:
    // Builds the wrappers of the whole subtree; one that cannot be allocated
    // leaves a null child. A null element makes a wrapper without element.
    CScriptElement(XmlNodeHandle element, XmlEncodingId encoding, unsigned language, CScriptElement* parent);
    ~CScriptElement() override;
    CScriptElement(const CScriptElement&) = delete;
    CScriptElement& operator=(const CScriptElement&) = delete;

    // Null without an element.
    const char* GetName() const;

    // Without an element: 0 and out untouched. An absent attribute gives
    // RC_XML_NO_ATTRIBUTE, one without value RC_NOT_FOUND.
    ResultCode GetAttribute(const char* name, CMultiEncodingString& out) const;
    // Read with "%d"; the default without element, attribute or leading number.
    int GetAttributeInt(const char* name, int defaultValue) const;
    // The default without element or attribute, else TRUE exactly for "true"
    // in any letter case.
    BOOL GetAttributeBool(const char* name, BOOL defaultValue) const;
    // The value as stored in the script, or the default.
    const char* GetAttributeRaw(const char* name, const char* defaultValue) const;

    // The element's own text when it has one; otherwise the text of its
    // children named after the language ("en_us" for 1, "zh_tw" for 2,
    // "zh_cn" for 0, 3 and the rest; the last of several wins). For the
    // languages 4 to 11 English is taken. Without any, out is untouched.
    ResultCode GetLocalizedText(CMultiEncodingString& out) const;
    int GetTextInt(int defaultValue) const;
    BOOL GetTextBool(BOOL defaultValue) const;
    const char* GetTextRaw(const char* defaultValue) const;
    // Sets an attribute of the document's element when both texts are given.
    void SetAttribute(const char* name, const char* value);

    // The first child with that exact name, or null.
    CScriptElement* FindChild(const char* name) const;
    // The child walk shares one cursor; each gives null past its end.
    CScriptElement* FirstChild();
    CScriptElement* NextChild();
    CScriptElement* LastChild();
    CScriptElement* PrevChild();

    unsigned GetChildCount() const { return m_nChildren; }
    CScriptElement* GetParent() const { return m_pParent; }
    unsigned GetLanguage() const { return m_nLanguage; }
    XmlEncodingId GetEncoding() const { return m_nEncoding; }

  private:
    XmlNodeHandle m_hElement;
    XmlEncodingId m_nEncoding;
    unsigned m_nLanguage;
    CScriptElement* m_pParent;
    CScriptElement** m_ppChildren;
    unsigned m_nChildren;
    unsigned m_nCursor;
};
