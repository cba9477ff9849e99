#pragma once
// The setup script: the XML file that names everything the installer installs
// and shows. Loading builds a document of variables from its value sections;
// the folder keywords of the running system join them; every $(name) macro of
// the raw text is replaced until none is left; the result is parsed and a
// string table in the script's language is kept.

#include <windows.h>

#include "installer/model/multi_encoding_string.h"
#include "installer/model/ref_counted.h"
#include "installer/model/script_element.h"
#include "platform/result_codes.h"
#include "platform/xml/xml_api.h"

// UTF-8 65001; gbk, gb18030 and gb2312 936; anything else 0 (system code page).
UINT ScriptEncodingToCodePage(XmlEncodingId encoding);

class CSetupScript : public CRefCounted {
  public:
    CSetupScript();
    ~CSetupScript() override;
    CSetupScript(const CSetupScript&) = delete;
    CSetupScript& operator=(const CSetupScript&) = delete;

    // The folder keywords (pf, sys, win, srcroot, srcexe, language, ...), in
    // both the variables and the string table. FALSE for a null or empty
    // folder, or at the first folder that cannot be found.
    virtual BOOL SetFolderVariables(const wchar_t* packageFolder);
    BOOL SetFolderVariablesA(const char* packageFolder);

    // Frees what was loaded, reads the file, drops a byte-order mark, parses
    // it and builds the variables. The read's or the XML API's error.
    ResultCode LoadFile(const wchar_t* path);
    ResultCode LoadFileA(const char* path);  // path in the system code page
    ResultCode LoadBuffer(const char* text, unsigned length);

    // Builds the expanded document and the string table. RC_BAD_DATA for a
    // macro without ")", with an unknown or overlong name, or one that refers
    // to itself through any chain of values; RC_BUFFER_TOO_SMALL when the text
    // outgrows twice the raw size.
    ResultCode ExpandMacros();
    // Stores the language, sets "language" and expands again.
    ResultCode SetLanguage(unsigned language);

    // The entry of the string table, converted from the script's code page
    // (third form UTF-8); RC_NOT_FOUND when there is none.
    ResultCode GetString(const char* key, CMultiEncodingString& out);
    int GetInt(const char* key, int defaultValue);
    // TRUE exactly for "true" (case-sensitive); the default when missing.
    BOOL GetBool(const char* key, BOOL defaultValue);

    // The first section of "Config" with that element name and "name"
    // attribute (each when given), as a new element tree the caller deletes;
    // null when none matches.
    CScriptElement* FindSection(const char* elementName, const char* nameAttribute);

    const char* GetLanguageName() const;
    UINT GetCodePage() const;
    ResultCode GetLocalizedString(const char* key, CMultiEncodingString& out);
    // Set or add a top-level element of the raw document.
    ResultCode SetString(const char* name, const wchar_t* text);
    ResultCode SetInt(const char* name, unsigned value);
    ResultCode SetBool(const char* name, BOOL value);

    XmlEncodingId GetEncoding() const { return m_nEncoding; }
    unsigned GetLanguage() const { return m_nLanguage; }

  private:
    void FreeDocuments();
    ResultCode BuildVariables();
    ResultCode SetVariable(const char* name, const char* text);

    BYTE* m_pRawText;
    unsigned m_nRawLen;
    XmlDocHandle m_hRawDoc;
    XmlDocHandle m_hExpandedDoc;
    XmlDocHandle m_hVarDoc;
    XmlDocHandle m_hStringTable;
    XmlEncodingId m_nEncoding;
    unsigned m_nLanguage;
};

// Sets the text of the document's first top-level element of that name, or adds one.
ResultCode SetDocumentValue(XmlDocHandle document, const char* name, const char* text);
// The text of the first top-level element of that name: "" without text, null
// when there is none.
const char* FindDocumentValue(XmlDocHandle document, const char* name);
// A new text (delete[]) with " ' < > escaped, and & unless it already begins
// an entity; null when it cannot be allocated.
char* XmlEscapeText(const char* value);
// Cuts after the last backslash that is not the final one ("C:\a\b\" gives
// "C:\a\"). FALSE for an empty text, one of 260 characters or more, or one
// without a backslash.
BOOL CutToParentFolder(CMultiEncodingString& folder);
// A shell folder's default path (created when missing), with the script's
// code page as the string's third form.
ResultCode GetShellFolder(int csidl, UINT codePage, CMultiEncodingString& out);
