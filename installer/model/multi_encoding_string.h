#pragma once
// One text held at once in three forms: wide (the text itself), the system
// code page, and one chosen code page (UTF-8 unless told otherwise). Every
// change rebuilds the wide text and converts it to the other two; when either
// conversion fails the whole string becomes empty.

#include <windows.h>

#include <string>
#include <string_view>

class CMultiEncodingString {
  public:
    CMultiEncodingString();
    // The narrow text read in sourceCodePage; the third form in codePage.
    CMultiEncodingString(const char* text, UINT sourceCodePage, UINT codePage);
    CMultiEncodingString(const wchar_t* text, UINT codePage = CP_UTF8);
    // The number as "%d", third form UTF-8.
    explicit CMultiEncodingString(int value);
    CMultiEncodingString(const CMultiEncodingString& other);
    CMultiEncodingString(CMultiEncodingString&& other) noexcept;
    CMultiEncodingString& operator=(const CMultiEncodingString& other);
    CMultiEncodingString& operator=(CMultiEncodingString&& other) noexcept;
    ~CMultiEncodingString();

    // Each assignment empties the string first.
    void Assign(const CMultiEncodingString& other);
    void AssignA(const char* text);     // system code page; third form UTF-8
    void AssignW(const wchar_t* text);  // third form UTF-8

    // A null or empty text appends nothing and leaves the code page as it was;
    // otherwise the chosen code page becomes that of the call.
    void AppendA(const char* text);  // system code page; code page becomes UTF-8
    void AppendW(const wchar_t* text);
    void Append(const CMultiEncodingString& other);  // takes the other's code page
    void AppendBytes(const char* text, UINT sourceCodePage, UINT codePage);
    void AppendWideCp(const wchar_t* text, UINT codePage);
    void AppendString(const CMultiEncodingString& other);

    // FALSE for an empty string or a code page Windows can't convert to (the
    // string is then unchanged).
    BOOL ConvertToCodePage(UINT codePage);

    // Every occurrence, left to right; inserted text is never searched again.
    void ReplaceAllW(const wchar_t* from, const wchar_t* to);
    void ReplaceAll(const CMultiEncodingString& from, const CMultiEncodingString& to);
    void ReplaceAllA(const char* from, const char* to);  // both in the system code page

    // With freeFirst the three forms are released; then empty, code page UTF-8.
    void Reset(BOOL freeFirst);

    // Never null: "" when empty.
    const wchar_t* GetWide() const;
    const char* GetAnsi() const;
    const char* GetCodePageText() const;
    UINT GetCodePage() const { return m_nCodePage; }
    bool IsEmpty() const { return m_pszWide == nullptr; }

  private:
    char* m_pszAnsi;
    wchar_t* m_pszWide;
    char* m_pszCodePage;
    UINT m_nCodePage;
};

// A new zero-terminated copy in the other encoding, released with delete[].
// FALSE with a null *out for a null or empty text or a failed conversion.
BOOL WideToMultiByteAlloc(const wchar_t* text, UINT codePage, char** out);
BOOL MultiByteToWideAlloc(const char* text, UINT codePage, wchar_t** out);

// The narrow twins: converts a text of the system code page and hands its
// wide form to call; onFailure when it is null, empty or does not convert.
template <typename Result, typename Call>
Result CallWithWide(const char* text, Result onFailure, Call call) {
    wchar_t* wide = nullptr;
    if (!MultiByteToWideAlloc(text, CP_ACP, &wide)) return onFailure;
    const Result result = call(static_cast<const wchar_t*>(wide));
    delete[] wide;
    return result;
}

// Replaces every occurrence of from, continuing after each insertion, so a
// replacement that contains from never loops.
void ReplaceAllInWString(std::wstring& text, std::wstring_view from, std::wstring_view to);
