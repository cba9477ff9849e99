#include "installer/model/script_element.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/bounded_text.h"

namespace {

struct LanguageElement {
    unsigned language;
    const char* name;
};

// The language children an element's text is looked up in. Languages the
// script has no texts for read the English one.
constexpr LanguageElement kLanguageElements[] = {
    {1, "en_us"}, {2, "zh_tw"}, {4, "en_us"}, {5, "en_us"},  {6, "en_us"},
    {7, "en_us"}, {8, "en_us"}, {9, "en_us"}, {10, "en_us"}, {11, "en_us"},
};
constexpr char kDefaultLanguageElement[] = "zh_cn";

const char* LanguageElementName(unsigned language) {
    for (const LanguageElement& row : kLanguageElements) {
        if (row.language == language) return row.name;
    }
    return kDefaultLanguageElement;
}

int ReadLeadingInt(const char* text, int defaultValue) {
    int value = 0;
    if (!text || std::sscanf(text, "%d", &value) != 1) return defaultValue;
    return value;
}

}  // namespace

UINT ElementEncodingToCodePage(XmlEncodingId encoding) {
    switch (encoding) {
        case kXmlEncodingUtf8:
            return CP_UTF8;
        case kXmlEncodingGbk:
        case kXmlEncodingGb18030:
        case kXmlEncodingGb2312:
            return 936;
        default:
            return CP_ACP;
    }
}

CScriptElement::CScriptElement(XmlNodeHandle element, XmlEncodingId encoding, unsigned language,
                               CScriptElement* parent)
    : m_hElement(element),
      m_nEncoding(encoding),
      m_nLanguage(language),
      m_pParent(parent),
      m_ppChildren(nullptr),
      m_nChildren(0),
      m_nCursor(0) {
    if (!element) return;
    uint32_t count = 0;
    if (GetXmlChildElements(element, nullptr, &count) != RC_SUCCESS || count == 0) return;
    std::vector<XmlNodeHandle> handles(count);
    if (GetXmlChildElements(element, handles.data(), &count) != RC_SUCCESS || count == 0) return;
    m_ppChildren = new (std::nothrow) CScriptElement*[count]();
    if (!m_ppChildren) return;
    m_nChildren = count;
    for (uint32_t i = 0; i < count; ++i) {
        m_ppChildren[i] = new (std::nothrow) CScriptElement(handles[i], encoding, language, this);
    }
}

CScriptElement::~CScriptElement() {
    for (unsigned i = 0; i < m_nChildren; ++i)
        delete m_ppChildren[i];
    delete[] m_ppChildren;
}

const char* CScriptElement::GetName() const {
    const char* name = nullptr;
    if (!m_hElement || GetXmlElementName(m_hElement, &name) != RC_SUCCESS) return nullptr;
    return name;
}

ResultCode CScriptElement::GetAttribute(const char* name, CMultiEncodingString& out) const {
    if (!m_hElement) return RC_SUCCESS;
    const char* value = nullptr;
    RETURN_IF_FAILED(GetXmlAttribute(m_hElement, name, &value));
    if (!value) return RC_NOT_FOUND;
    out = CMultiEncodingString(value, ElementEncodingToCodePage(m_nEncoding), CP_UTF8);
    return RC_SUCCESS;
}

int CScriptElement::GetAttributeInt(const char* name, int defaultValue) const {
    return ReadLeadingInt(GetAttributeRaw(name, nullptr), defaultValue);
}

BOOL CScriptElement::GetAttributeBool(const char* name, BOOL defaultValue) const {
    const char* value = GetAttributeRaw(name, nullptr);
    if (!value) return defaultValue;
    return CompareTextNoCaseA(value, "true") == 0;
}

const char* CScriptElement::GetAttributeRaw(const char* name, const char* defaultValue) const {
    const char* value = nullptr;
    if (!m_hElement || GetXmlAttribute(m_hElement, name, &value) != RC_SUCCESS || !value) return defaultValue;
    return value;
}

ResultCode CScriptElement::GetLocalizedText(CMultiEncodingString& out) const {
    if (!m_hElement) return RC_SUCCESS;
    const char* text = nullptr;
    RETURN_IF_FAILED(GetXmlElementText(m_hElement, &text));
    if (text) {
        out = CMultiEncodingString(text, ElementEncodingToCodePage(m_nEncoding), CP_UTF8);
        return RC_SUCCESS;
    }
    const char* wanted = LanguageElementName(m_nLanguage);
    for (unsigned i = 0; i < m_nChildren; ++i) {
        const CScriptElement* child = m_ppChildren[i];
        if (!child) continue;
        const char* name = child->GetName();
        if (name && std::strcmp(name, wanted) == 0) RETURN_IF_FAILED(child->GetLocalizedText(out));
    }
    return RC_SUCCESS;
}

int CScriptElement::GetTextInt(int defaultValue) const {
    return ReadLeadingInt(GetTextRaw(nullptr), defaultValue);
}

BOOL CScriptElement::GetTextBool(BOOL defaultValue) const {
    const char* text = GetTextRaw(nullptr);
    if (!text) return defaultValue;
    return CompareTextNoCaseA(text, "true") == 0;
}

const char* CScriptElement::GetTextRaw(const char* defaultValue) const {
    const char* text = nullptr;
    if (!m_hElement || GetXmlElementText(m_hElement, &text) != RC_SUCCESS || !text) return defaultValue;
    return text;
}

void CScriptElement::SetAttribute(const char* name, const char* value) {
    if (m_hElement && name && value) SetXmlAttribute(m_hElement, name, value);
}

CScriptElement* CScriptElement::FindChild(const char* name) const {
    if (!name) return nullptr;
    for (unsigned i = 0; i < m_nChildren; ++i) {
        CScriptElement* child = m_ppChildren[i];
        const char* childName = child ? child->GetName() : nullptr;
        if (childName && std::strcmp(childName, name) == 0) return child;
    }
    return nullptr;
}

CScriptElement* CScriptElement::FirstChild() {
    m_nCursor = 0;
    return m_nChildren ? m_ppChildren[0] : nullptr;
}

CScriptElement* CScriptElement::NextChild() {
    if (m_nCursor + 1 >= m_nChildren) {
        m_nCursor = m_nChildren;
        return nullptr;
    }
    return m_ppChildren[++m_nCursor];
}

CScriptElement* CScriptElement::LastChild() {
    if (!m_nChildren) return nullptr;
    m_nCursor = m_nChildren - 1;
    return m_ppChildren[m_nCursor];
}

CScriptElement* CScriptElement::PrevChild() {
    if (m_nCursor == 0 || m_nCursor > m_nChildren) return nullptr;
    return m_ppChildren[--m_nCursor];
}
