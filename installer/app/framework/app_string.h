#pragma once
// The window layer's text type: one wide text with the operations the
// application's windows use. Positions and lengths are in wide characters.

#include <windows.h>

#include <string>

class CString {
  public:
    CString() = default;
    CString(const wchar_t* text);  // a null text is the empty text
    CString(const wchar_t* text, int length);
    // Text in the system code page.
    explicit CString(const char* ansi);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }
    // The character at a position, or 0 outside the text.
    wchar_t GetAt(int index) const;

    CString& operator=(const wchar_t* text);
    CString& operator+=(const wchar_t* text);
    CString& operator+=(wchar_t ch);
    CString& operator+=(const CString& other);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const wchar_t* b);
    friend CString operator+(const wchar_t* a, const CString& b);
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }

    // Ordinal comparisons: <0, 0, >0. CompareNoCase folds case as the system does.
    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;

    // Parts of the text, clamped to it.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first, int count = -1) const;

    CString& MakeUpper();
    CString& MakeLower();

    // Position of the first occurrence at or after start, or -1.
    int Find(const wchar_t* what, int start = 0) const;
    int Find(wchar_t what, int start = 0) const;
    // Position of the last occurrence, or -1.
    int ReverseFind(wchar_t what) const;

    // printf-style; write wide texts as %ls.
    void Format(const wchar_t* format, ...);

  private:
    std::wstring m_text;
};
