#include "installer/app/framework/app_string.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

CString::CString(const wchar_t* text) : m_text(text ? text : L"") {}

CString::CString(const wchar_t* text, int length) {
    if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(const char* ansi) {
    if (!ansi || !*ansi) return;
    const int needed = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (needed <= 1) return;
    m_text.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, m_text.data(), needed);
    m_text.resize(static_cast<size_t>(needed - 1));
}

wchar_t CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) return 0;
    return m_text[static_cast<size_t>(index)];
}

CString& CString::operator=(const wchar_t* text) {
    m_text = text ? text : L"";
    return *this;
}

CString& CString::operator+=(const wchar_t* text) {
    if (text) m_text += text;
    return *this;
}

CString& CString::operator+=(wchar_t ch) {
    m_text += ch;
    return *this;
}

CString& CString::operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString out(a);
    out += b;
    return out;
}

CString operator+(const CString& a, const wchar_t* b) {
    CString out(a);
    out += b;
    return out;
}

CString operator+(const wchar_t* a, const CString& b) {
    CString out(a);
    out += b;
    return out;
}

int CString::Compare(const wchar_t* other) const {
    return m_text.compare(other ? other : L"");
}

int CString::CompareNoCase(const wchar_t* other) const {
    return lstrcmpiW(m_text.c_str(), other ? other : L"");
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(m_text.substr(0, static_cast<size_t>(count)).c_str());
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    if (count >= GetLength()) return *this;
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)).c_str());
}

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (first >= GetLength()) return CString();
    const size_t n = count < 0 ? std::wstring::npos : static_cast<size_t>(count);
    return CString(m_text.substr(static_cast<size_t>(first), n).c_str());
}

CString& CString::MakeUpper() {
    if (!m_text.empty()) CharUpperBuffW(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

CString& CString::MakeLower() {
    if (!m_text.empty()) CharLowerBuffW(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

int CString::Find(const wchar_t* what, int start) const {
    if (!what || start < 0 || start > GetLength()) return -1;
    const size_t at = m_text.find(what, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(wchar_t what, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    const size_t at = m_text.find(what, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t what) const {
    const size_t at = m_text.rfind(what);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

void CString::Format(const wchar_t* format, ...) {
    m_text.clear();
    if (!format) return;
    // The formatted length is not known before: grow until it fits.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list args;
        va_start(args, format);
        const int written = vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written >= 0 && static_cast<size_t>(written) < buffer.size()) {
            m_text.assign(buffer.data(), static_cast<size_t>(written));
            return;
        }
        if (buffer.size() >= (1u << 20)) return;
        buffer.resize(buffer.size() * 2);
    }
}
