#include "installer/model/multi_encoding_string.h"

#include <cstdio>
#include <cwchar>
#include <new>

namespace {

void FreeForms(char*& ansi, wchar_t*& wide, char*& codePageText) {
    delete[] ansi;
    delete[] wide;
    delete[] codePageText;
    ansi = nullptr;
    wide = nullptr;
    codePageText = nullptr;
}

}  // namespace

BOOL WideToMultiByteAlloc(const wchar_t* text, UINT codePage, char** out) {
    if (!out) return FALSE;
    *out = nullptr;
    if (!text || !*text) return FALSE;
    const int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return FALSE;
    char* buffer = new (std::nothrow) char[static_cast<size_t>(needed) + 1]();
    if (!buffer) return FALSE;
    if (WideCharToMultiByte(codePage, 0, text, -1, buffer, needed, nullptr, nullptr) <= 0) {
        delete[] buffer;
        return FALSE;
    }
    *out = buffer;
    return TRUE;
}

BOOL MultiByteToWideAlloc(const char* text, UINT codePage, wchar_t** out) {
    if (!out) return FALSE;
    *out = nullptr;
    if (!text || !*text) return FALSE;
    const int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0) return FALSE;
    wchar_t* buffer = new (std::nothrow) wchar_t[static_cast<size_t>(needed) + 1]();
    if (!buffer) return FALSE;
    if (MultiByteToWideChar(codePage, 0, text, -1, buffer, needed) <= 0) {
        delete[] buffer;
        return FALSE;
    }
    *out = buffer;
    return TRUE;
}

void ReplaceAllInWString(std::wstring& text, std::wstring_view from, std::wstring_view to) {
    if (from.empty()) return;
    size_t position = 0;
    while ((position = text.find(from, position)) != std::wstring::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
}

CMultiEncodingString::CMultiEncodingString() {
    Reset(FALSE);
}

CMultiEncodingString::CMultiEncodingString(const char* text, UINT sourceCodePage, UINT codePage) {
    Reset(FALSE);
    AppendBytes(text, sourceCodePage, codePage);
}

CMultiEncodingString::CMultiEncodingString(const wchar_t* text, UINT codePage) {
    Reset(FALSE);
    AppendWideCp(text, codePage);
}

CMultiEncodingString::CMultiEncodingString(int value) {
    Reset(FALSE);
    wchar_t digits[16] = {};
    std::swprintf(digits, 16, L"%d", value);
    AppendWideCp(digits, CP_UTF8);
}

CMultiEncodingString::CMultiEncodingString(const CMultiEncodingString& other) {
    Reset(FALSE);
    AppendWideCp(other.m_pszWide, other.m_nCodePage);
}

CMultiEncodingString::CMultiEncodingString(CMultiEncodingString&& other) noexcept
    : m_pszAnsi(other.m_pszAnsi),
      m_pszWide(other.m_pszWide),
      m_pszCodePage(other.m_pszCodePage),
      m_nCodePage(other.m_nCodePage) {
    other.Reset(FALSE);
}

CMultiEncodingString& CMultiEncodingString::operator=(const CMultiEncodingString& other) {
    if (this != &other) Assign(other);
    return *this;
}

CMultiEncodingString& CMultiEncodingString::operator=(CMultiEncodingString&& other) noexcept {
    if (this != &other) {
        Reset(TRUE);
        m_pszAnsi = other.m_pszAnsi;
        m_pszWide = other.m_pszWide;
        m_pszCodePage = other.m_pszCodePage;
        m_nCodePage = other.m_nCodePage;
        other.Reset(FALSE);
    }
    return *this;
}

CMultiEncodingString::~CMultiEncodingString() {
    Reset(TRUE);
}

void CMultiEncodingString::Assign(const CMultiEncodingString& other) {
    if (this == &other) return;
    Reset(TRUE);
    AppendWideCp(other.m_pszWide, other.m_nCodePage);
}

void CMultiEncodingString::AssignA(const char* text) {
    Reset(TRUE);
    AppendBytes(text, CP_ACP, CP_UTF8);
}

void CMultiEncodingString::AssignW(const wchar_t* text) {
    Reset(TRUE);
    AppendWideCp(text, CP_UTF8);
}

void CMultiEncodingString::AppendA(const char* text) {
    AppendBytes(text, CP_ACP, CP_UTF8);
}

void CMultiEncodingString::AppendW(const wchar_t* text) {
    AppendWideCp(text, CP_UTF8);
}

void CMultiEncodingString::Append(const CMultiEncodingString& other) {
    AppendString(other);
}

void CMultiEncodingString::AppendString(const CMultiEncodingString& other) {
    if (this == &other) {
        const CMultiEncodingString copy(other);
        AppendWideCp(copy.m_pszWide, copy.m_nCodePage);
        return;
    }
    AppendWideCp(other.m_pszWide, other.m_nCodePage);
}

void CMultiEncodingString::AppendBytes(const char* text, UINT sourceCodePage, UINT codePage) {
    wchar_t* wide = nullptr;
    if (!MultiByteToWideAlloc(text, sourceCodePage, &wide)) return;
    AppendWideCp(wide, codePage);
    delete[] wide;
}

void CMultiEncodingString::AppendWideCp(const wchar_t* text, UINT codePage) {
    if (!text || !*text) return;
    const size_t oldLength = m_pszWide ? std::wcslen(m_pszWide) : 0;
    const size_t addLength = std::wcslen(text);
    wchar_t* joined = new (std::nothrow) wchar_t[oldLength + addLength + 1]();
    if (!joined) return;
    if (oldLength) std::wmemcpy(joined, m_pszWide, oldLength);
    std::wmemcpy(joined + oldLength, text, addLength);

    Reset(TRUE);
    m_pszWide = joined;
    if (!WideToMultiByteAlloc(m_pszWide, CP_ACP, &m_pszAnsi) ||
        !WideToMultiByteAlloc(m_pszWide, codePage, &m_pszCodePage)) {
        Reset(TRUE);
        return;
    }
    m_nCodePage = codePage;
}

BOOL CMultiEncodingString::ConvertToCodePage(UINT codePage) {
    if (IsEmpty()) return FALSE;
    if (codePage == m_nCodePage) return TRUE;
    char* converted = nullptr;
    if (!WideToMultiByteAlloc(m_pszWide, codePage, &converted)) return FALSE;
    delete[] m_pszCodePage;
    m_pszCodePage = converted;
    m_nCodePage = codePage;
    return TRUE;
}

void CMultiEncodingString::ReplaceAllW(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from || IsEmpty()) return;
    std::wstring text(m_pszWide);
    ReplaceAllInWString(text, from, to ? to : L"");
    const UINT codePage = m_nCodePage;
    Reset(TRUE);
    AppendWideCp(text.c_str(), codePage);
}

void CMultiEncodingString::ReplaceAll(const CMultiEncodingString& from, const CMultiEncodingString& to) {
    // Either argument may be this string itself.
    const std::wstring fromText(from.GetWide());
    const std::wstring toText(to.GetWide());
    ReplaceAllW(fromText.c_str(), toText.c_str());
}

void CMultiEncodingString::ReplaceAllA(const char* from, const char* to) {
    wchar_t* wideFrom = nullptr;
    wchar_t* wideTo = nullptr;
    if (MultiByteToWideAlloc(from, CP_ACP, &wideFrom) && MultiByteToWideAlloc(to, CP_ACP, &wideTo)) {
        ReplaceAllW(wideFrom, wideTo);
    }
    delete[] wideFrom;
    delete[] wideTo;
}

void CMultiEncodingString::Reset(BOOL freeFirst) {
    if (freeFirst) {
        FreeForms(m_pszAnsi, m_pszWide, m_pszCodePage);
    } else {
        m_pszAnsi = nullptr;
        m_pszWide = nullptr;
        m_pszCodePage = nullptr;
    }
    m_nCodePage = CP_UTF8;
}

const wchar_t* CMultiEncodingString::GetWide() const {
    return m_pszWide ? m_pszWide : L"";
}

const char* CMultiEncodingString::GetAnsi() const {
    return m_pszAnsi ? m_pszAnsi : "";
}

const char* CMultiEncodingString::GetCodePageText() const {
    return m_pszCodePage ? m_pszCodePage : "";
}
