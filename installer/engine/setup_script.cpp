#include "installer/engine/setup_script.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bytes.h"
#include "platform/file_stream.h"
#include "platform/os_version.h"
#include "platform/wow64.h"

namespace {

constexpr char kConfig[] = "Config";
constexpr char kSetupInfo[] = "SetupInfo";
constexpr char kCustomInfo[] = "CustomInfo";
constexpr char kCustomString[] = "CustomString";
constexpr char kActionDescString[] = "ActionDescString";
constexpr char kNameAttribute[] = "name";
constexpr char kLanguageKeyword[] = "language";
constexpr unsigned kMaxSections = 128;
constexpr size_t kMaxMacroName = 127;

struct LanguageName {
    LanguageCode language;
    const char* name;
};
// The first row is also the name of every language not listed.
constexpr LanguageName kLanguageNames[] = {{1, "en_us"}, {0, "zh_cn"}, {2, "zh_tw"}};

struct Entity {
    char character;
    std::string_view text;
};
constexpr Entity kEntities[] = {
    {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"},
};

LanguageCode SystemLanguage() {
    LanguageCode language = kLangEnglish;
    GetSystemLanguageCode(&language);
    return language;
}

const char* ElementName(XmlNodeHandle element) {
    const char* name = nullptr;
    if (GetXmlElementName(element, &name) != RC_SUCCESS) return nullptr;
    return name;
}

const char* ElementText(XmlNodeHandle element) {
    const char* text = nullptr;
    if (GetXmlElementText(element, &text) != RC_SUCCESS) return nullptr;
    return text;
}

ResultCode ChildElements(XmlNodeHandle node, std::vector<XmlNodeHandle>& children) {
    uint32_t count = 0;
    RETURN_IF_FAILED(GetXmlChildElements(node, nullptr, &count));
    children.assign(count, nullptr);
    if (count == 0) return RC_SUCCESS;
    return GetXmlChildElements(node, children.data(), &count);
}

bool SameName(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// Walks the value sections of a document's "Config" and hands each value to
// store: the elements of SetupInfo and CustomInfo by name, and the texts of
// CustomString and ActionDescString in the given language by their key. The
// result is that of the last store.
template <typename Store>
ResultCode ForEachScriptValue(XmlDocHandle document, const char* languageName, Store store) {
    XmlNodeHandle config = nullptr;
    RETURN_IF_FAILED(FindXmlChild(document, kConfig, &config));
    if (!config) return RC_BAD_DATA;
    std::vector<XmlNodeHandle> sections;
    RETURN_IF_FAILED(ChildElements(config, sections));
    ResultCode rc = RC_SUCCESS;
    for (XmlNodeHandle section : sections) {
        const char* sectionName = ElementName(section);
        const bool values = SameName(sectionName, kSetupInfo) || SameName(sectionName, kCustomInfo);
        const bool texts = SameName(sectionName, kCustomString) || SameName(sectionName, kActionDescString);
        if (!values && !texts) continue;
        std::vector<XmlNodeHandle> entries;
        RETURN_IF_FAILED(ChildElements(section, entries));
        for (XmlNodeHandle entry : entries) {
            const char* key = ElementName(entry);
            if (!key) continue;
            if (values) {
                rc = store(key, ElementText(entry));
                continue;
            }
            std::vector<XmlNodeHandle> languages;
            RETURN_IF_FAILED(ChildElements(entry, languages));
            for (XmlNodeHandle language : languages) {
                if (SameName(ElementName(language), languageName)) rc = store(key, ElementText(language));
            }
        }
    }
    return rc;
}

// Every definition of a name overwrites the one before. The target's entries
// are found through an index, so that the work grows with the entries, not
// with their square.
ResultCode BuildStringTable(XmlDocHandle source, XmlDocHandle target, const char* languageName) {
    std::unordered_map<std::string, XmlNodeHandle> index;
    std::vector<XmlNodeHandle> existing;
    RETURN_IF_FAILED(ChildElements(target, existing));
    for (XmlNodeHandle entry : existing) {
        if (const char* name = ElementName(entry)) index.emplace(name, entry);
    }
    return ForEachScriptValue(source, languageName, [&](const char* key, const char* text) -> ResultCode {
        const auto found = index.find(key);
        if (found != index.end()) return SetXmlElementText(found->second, text ? text : "");
        XmlNodeHandle added = nullptr;
        RETURN_IF_FAILED(AddXmlElement(target, key, text ? text : "", &added));
        index.emplace(key, added);
        return RC_SUCCESS;
    });
}

// The text with the five XML entities written out; an ampersand that
// already begins one stays as it is.
std::string EscapedText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const Entity* entity = nullptr;
        for (const Entity& row : kEntities) {
            if (row.character == c) entity = &row;
        }
        if (!entity) {
            escaped += c;
            continue;
        }
        bool alreadyEscaped = false;
        if (c == '&') {
            for (const Entity& row : kEntities) {
                if (text.substr(i).starts_with(row.text)) alreadyEscaped = true;
            }
        }
        if (alreadyEscaped) {
            escaped += c;
        } else {
            escaped += entity->text;
        }
    }
    return escaped;
}

// Each variable's value, escaped, under its name, as the first entry of that
// name holds it. Built once for all passes: a macro then costs one look-up.
using MacroTable = std::unordered_map<std::string, std::string>;

ResultCode BuildMacroTable(XmlDocHandle variables, MacroTable& table) {
    std::vector<XmlNodeHandle> entries;
    RETURN_IF_FAILED(ChildElements(variables, entries));
    for (XmlNodeHandle entry : entries) {
        const char* name = ElementName(entry);
        if (!name || !*name || table.contains(name)) continue;
        const char* text = ElementText(entry);
        table.emplace(name, EscapedText(text ? text : ""));
    }
    return RC_SUCCESS;
}

// One expansion pass over source into output. *found tells whether a macro
// was met. The output may hold fewer than limit bytes, its terminator counted.
ResultCode ExpandOnePass(const std::string& source, const MacroTable& macros, size_t limit,
                         std::string& output, bool* found) {
    *found = false;
    output.clear();
    size_t position = 0;
    for (;;) {
        const size_t start = source.find("$(", position);
        if (start == std::string::npos) break;
        *found = true;
        const size_t before = start - position;
        if (before >= limit - output.size()) return RC_BUFFER_TOO_SMALL;
        output.append(source, position, before);

        const size_t end = source.find(')', start + 2);
        if (end == std::string::npos) return RC_BAD_DATA;
        const std::string name = source.substr(start + 2, end - start - 2);
        if (name.empty() || name.size() > kMaxMacroName) return RC_BAD_DATA;
        const auto value = macros.find(name);
        if (value == macros.end()) return RC_BAD_DATA;
        if (value->second.size() >= limit - output.size()) return RC_BUFFER_TOO_SMALL;
        output += value->second;
        position = end + 1;
    }
    const size_t rest = source.size() - position;
    if (rest + 1 > limit - output.size()) return RC_BUFFER_TOO_SMALL;
    output.append(source, position, rest);
    return RC_SUCCESS;
}

struct FolderKeyword {
    const char* keyword;
    int csidl;
    // Replacements made in the path, on 64-bit Windows only.
    const wchar_t* from1;
    const wchar_t* from2;
    const wchar_t* to;
};

// The 64-bit column: asked with the redirection off.
constexpr FolderKeyword kWow64Folders[] = {
    {"pf32", CSIDL_PROGRAM_FILESX86, nullptr, nullptr, nullptr},
    {"pf", CSIDL_PROGRAM_FILESX86, nullptr, nullptr, nullptr},
    {"pf64", CSIDL_PROGRAM_FILES, L"Program Files (x86)", nullptr, L"Program Files"},
    {"sys32", CSIDL_SYSTEMX86, L"System32", L"system32", L"SysWow64"},
    {"sys", CSIDL_SYSTEMX86, L"System32", L"system32", L"SysWow64"},
    {"sys64", CSIDL_SYSTEM, L"SysWow64", nullptr, L"System32"},
};
constexpr FolderKeyword kNativeFolders[] = {
    {"pf32", CSIDL_PROGRAM_FILES, nullptr, nullptr, nullptr},
    {"pf", CSIDL_PROGRAM_FILES, nullptr, nullptr, nullptr},
    {"pf64", CSIDL_PROGRAM_FILES, nullptr, nullptr, nullptr},
    {"sys32", CSIDL_SYSTEM, nullptr, nullptr, nullptr},
    {"sys", CSIDL_SYSTEM, nullptr, nullptr, nullptr},
    {"sys64", CSIDL_SYSTEM, nullptr, nullptr, nullptr},
};
constexpr FolderKeyword kCommonFoldersBefore[] = {
    {"win", CSIDL_WINDOWS, nullptr, nullptr, nullptr},
    {"userappdata", CSIDL_APPDATA, nullptr, nullptr, nullptr},
    {"commonappdata", CSIDL_COMMON_APPDATA, nullptr, nullptr, nullptr},
};
constexpr FolderKeyword kCommonFoldersAfter[] = {
    {"userprograms", CSIDL_PROGRAMS, nullptr, nullptr, nullptr},
    {"commonprograms", CSIDL_COMMON_PROGRAMS, nullptr, nullptr, nullptr},
};
constexpr FolderKeyword kDesktopFolders[] = {
    {"userdesktop", CSIDL_DESKTOP, nullptr, nullptr, nullptr},
    {"commondesktop", CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, nullptr, nullptr},
};

}  // namespace

UINT ScriptEncodingToCodePage(XmlEncodingId encoding) {
    return ElementEncodingToCodePage(encoding);
}

ResultCode SetDocumentValue(XmlDocHandle document, const char* name, const char* text) {
    if (!document || !name) return RC_INVALID_ARG;
    XmlNodeHandle existing = nullptr;
    RETURN_IF_FAILED(FindXmlChild(document, name, &existing));
    if (existing && ElementName(existing)) return SetXmlElementText(existing, text ? text : "");
    return AddXmlElement(document, name, text, nullptr);
}

const char* FindDocumentValue(XmlDocHandle document, const char* name) {
    XmlNodeHandle element = nullptr;
    if (!document || !name || FindXmlChild(document, name, &element) != RC_SUCCESS || !element)
        return nullptr;
    if (!ElementName(element)) return nullptr;
    const char* text = ElementText(element);
    return text ? text : "";
}

char* XmlEscapeText(const char* value) {
    std::string escaped;
    try {
        escaped = EscapedText(value ? value : "");
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    char* out = new (std::nothrow) char[escaped.size() + 1];
    if (!out) return nullptr;
    std::memcpy(out, escaped.c_str(), escaped.size() + 1);
    return out;
}

BOOL CutToParentFolder(CMultiEncodingString& folder) {
    std::wstring path(folder.GetWide());
    if (path.empty() || path.size() >= MAX_PATH) return FALSE;
    if (path.back() == L'\\') path.pop_back();
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return FALSE;
    path.resize(slash + 1);
    folder = CMultiEncodingString(path.c_str(), folder.GetCodePage());
    return TRUE;
}

ResultCode GetShellFolder(int csidl, UINT codePage, CMultiEncodingString& out) {
    wchar_t path[MAX_PATH] = {};
    const HRESULT hr = SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_UNEXPAND,
                                        nullptr, SHGFP_TYPE_DEFAULT, path);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    if (!path[0]) return RC_NOT_FOUND;
    out = CMultiEncodingString(path, codePage);
    return RC_SUCCESS;
}

CSetupScript::CSetupScript()
    : m_pRawText(nullptr),
      m_nRawLen(0),
      m_hRawDoc(nullptr),
      m_hExpandedDoc(nullptr),
      m_hVarDoc(nullptr),
      m_hStringTable(nullptr),
      m_nEncoding(kXmlEncodingOther),
      m_nLanguage(SystemLanguage()) {}

CSetupScript::~CSetupScript() {
    FreeDocuments();
}

void CSetupScript::FreeDocuments() {
    FreeBytes(reinterpret_cast<void**>(&m_pRawText));
    m_nRawLen = 0;
    for (XmlDocHandle* document : {&m_hRawDoc, &m_hExpandedDoc, &m_hVarDoc, &m_hStringTable}) {
        if (*document) FreeXmlDocument(*document);
        *document = nullptr;
    }
    m_nLanguage = SystemLanguage();
    m_nEncoding = kXmlEncodingOther;
}

ResultCode CSetupScript::LoadFile(const wchar_t* path) {
    FreeDocuments();
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    RETURN_IF_FAILED(ReadWholeFileW(path, &bytes, &length));
    m_pRawText = bytes;
    m_nRawLen = length;
    return BuildVariables();
}

ResultCode CSetupScript::LoadFileA(const char* path) {
    return CallWithWide(path, RC_INVALID_ARG, [this](const wchar_t* widePath) { return LoadFile(widePath); });
}

ResultCode CSetupScript::LoadBuffer(const char* text, unsigned length) {
    if (!text) return RC_INVALID_ARG;
    FreeDocuments();
    // Kept with a terminating zero, as a file read keeps it.
    RETURN_IF_FAILED(AllocateBytes(reinterpret_cast<void**>(&m_pRawText), nullptr, size_t{length} + 1));
    std::memcpy(m_pRawText, text, length);
    m_nRawLen = length;
    return BuildVariables();
}

ResultCode CSetupScript::BuildVariables() {
    static constexpr BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
    static constexpr BYTE kUtf16Mark[] = {0xFE, 0xFF};
    size_t markLength = 0;
    if (m_nRawLen >= 3 && std::memcmp(m_pRawText, kUtf8Mark, 3) == 0) {
        markLength = 3;
    } else if (m_nRawLen >= 2 && std::memcmp(m_pRawText, kUtf16Mark, 2) == 0) {
        markLength = 2;
    }
    if (markLength) {
        // The terminating zero moves down with the text.
        std::memmove(m_pRawText, m_pRawText + markLength, m_nRawLen - markLength + 1);
        m_nRawLen -= static_cast<unsigned>(markLength);
    }
    if (m_nRawLen == 0) return RC_XML_LOAD_FAILED;

    RETURN_IF_FAILED(LoadXmlBuffer(reinterpret_cast<const char*>(m_pRawText), m_nRawLen + 1, &m_hRawDoc));
    RETURN_IF_FAILED(GetXmlEncoding(m_hRawDoc, &m_nEncoding));
    RETURN_IF_FAILED(CreateXmlDocument(m_nEncoding, &m_hVarDoc));
    RETURN_IF_FAILED(CreateXmlDocument(m_nEncoding, &m_hStringTable));
    try {
        XmlDocHandle variables = m_hVarDoc;
        // Every definition is added; a lookup finds the first.
        return ForEachScriptValue(m_hRawDoc, GetLanguageName(),
                                  [variables](const char* key, const char* text) {
                                      return AddXmlElement(variables, key, text, nullptr);
                                  });
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
}

ResultCode CSetupScript::SetVariable(const char* name, const char* text) {
    RETURN_IF_FAILED(SetDocumentValue(m_hVarDoc, name, text));
    return SetDocumentValue(m_hStringTable, name, text);
}

BOOL CSetupScript::SetFolderVariables(const wchar_t* packageFolder) {
    if (!packageFolder || !*packageFolder || !m_hVarDoc) return FALSE;
    const UINT codePage = ScriptEncodingToCodePage(m_nEncoding);

    auto setFolder = [&](const FolderKeyword& row) {
        CMultiEncodingString path;
        if (GetShellFolder(row.csidl, codePage, path) != RC_SUCCESS) return false;
        if (row.from1) path.ReplaceAllW(row.from1, row.to);
        if (row.from2) path.ReplaceAllW(row.from2, row.to);
        return SetVariable(row.keyword, path.GetCodePageText()) == RC_SUCCESS;
    };
    auto setText = [&](const char* keyword, const wchar_t* text) {
        const CMultiEncodingString value(text, codePage);
        return !value.IsEmpty() && SetVariable(keyword, value.GetCodePageText()) == RC_SUCCESS;
    };

    if (Is64BitWindows()) {
        Wow64RedirectionOff redirectionOff;
        for (const FolderKeyword& row : kWow64Folders) {
            if (!setFolder(row)) return FALSE;
        }
    } else {
        for (const FolderKeyword& row : kNativeFolders) {
            if (!setFolder(row)) return FALSE;
        }
    }
    for (const FolderKeyword& row : kCommonFoldersBefore) {
        if (!setFolder(row)) return FALSE;
    }
    CMultiEncodingString userCommon;
    if (GetShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY, codePage, userCommon) != RC_SUCCESS ||
        !CutToParentFolder(userCommon) ||
        SetVariable("usercommon", userCommon.GetCodePageText()) != RC_SUCCESS) {
        return FALSE;
    }
    for (const FolderKeyword& row : kCommonFoldersAfter) {
        if (!setFolder(row)) return FALSE;
    }
    if (!setText("srcroot", packageFolder)) return FALSE;
    for (const FolderKeyword& row : kDesktopFolders) {
        if (!setFolder(row)) return FALSE;
    }
    wchar_t exePath[MAX_PATH] = {};
    const DWORD exeLength = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    if (exeLength == 0 || exeLength >= MAX_PATH || !setText("srcexe", exePath)) return FALSE;
    char language[16] = {};
    std::snprintf(language, sizeof language, "%d", static_cast<int>(m_nLanguage));
    return SetVariable(kLanguageKeyword, language) == RC_SUCCESS;
}

BOOL CSetupScript::SetFolderVariablesA(const char* packageFolder) {
    return CallWithWide(packageFolder, FALSE,
                        [this](const wchar_t* folder) { return SetFolderVariables(folder); });
}

ResultCode CSetupScript::ExpandMacros() {
    if (m_hExpandedDoc) FreeXmlDocument(m_hExpandedDoc);
    m_hExpandedDoc = nullptr;
    if (!m_pRawText || !m_nRawLen || !m_hRawDoc) return RC_BAD_DATA;
    try {
        RETURN_IF_FAILED(BuildStringTable(m_hRawDoc, m_hVarDoc, GetLanguageName()));

        // Without a cycle every pass resolves one level of nesting, and a
        // chain of distinct variables is no longer than there are variables.
        // A text that still holds macros after more passes than that refers
        // to itself and would never be done.
        uint32_t variableCount = 0;
        RETURN_IF_FAILED(GetXmlChildElements(m_hVarDoc, nullptr, &variableCount));
        const uint64_t maxPasses = uint64_t{variableCount} + 2;
        MacroTable macros;
        RETURN_IF_FAILED(BuildMacroTable(m_hVarDoc, macros));

        const size_t limit = size_t{m_nRawLen} * 2;
        std::string source(reinterpret_cast<const char*>(m_pRawText),
                           std::strlen(reinterpret_cast<char*>(m_pRawText)));
        std::string output;
        if (source.size() + 1 > limit) return RC_BUFFER_TOO_SMALL;
        for (uint64_t pass = 0;; ++pass) {
            bool found = false;
            RETURN_IF_FAILED(ExpandOnePass(source, macros, limit, output, &found));
            source.swap(output);
            if (!found) break;
            if (pass >= maxPasses) return RC_BAD_DATA;
        }
        RETURN_IF_FAILED(LoadXmlBuffer(source.c_str(), 0, &m_hExpandedDoc));
        XmlEncodingId encoding = kXmlEncodingOther;
        RETURN_IF_FAILED(GetXmlEncoding(m_hExpandedDoc, &encoding));
        return BuildStringTable(m_hExpandedDoc, m_hStringTable, GetLanguageName());
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
}

ResultCode CSetupScript::SetLanguage(unsigned language) {
    m_nLanguage = language;
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d", static_cast<int>(language));
    RETURN_IF_FAILED(SetVariable(kLanguageKeyword, text));
    return ExpandMacros();
}

ResultCode CSetupScript::GetString(const char* key, CMultiEncodingString& out) {
    const char* text = FindDocumentValue(m_hStringTable, key);
    if (!text) return RC_NOT_FOUND;
    out = CMultiEncodingString(text, ScriptEncodingToCodePage(m_nEncoding), CP_UTF8);
    return RC_SUCCESS;
}

int CSetupScript::GetInt(const char* key, int defaultValue) {
    const char* text = FindDocumentValue(m_hStringTable, key);
    int value = 0;
    if (!text || std::sscanf(text, "%d", &value) != 1) return defaultValue;
    return value;
}

BOOL CSetupScript::GetBool(const char* key, BOOL defaultValue) {
    const char* text = FindDocumentValue(m_hStringTable, key);
    if (!text) return defaultValue;
    return std::strcmp(text, "true") == 0;
}

CScriptElement* CSetupScript::FindSection(const char* elementName, const char* nameAttribute) {
    if (!m_hExpandedDoc) return nullptr;
    XmlNodeHandle config = nullptr;
    if (FindXmlChild(m_hExpandedDoc, kConfig, &config) != RC_SUCCESS || !config) return nullptr;
    XmlNodeHandle sections[kMaxSections] = {};
    uint32_t count = kMaxSections;
    if (GetXmlChildElements(config, sections, &count) != RC_SUCCESS) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (elementName && !SameName(ElementName(sections[i]), elementName)) continue;
        if (nameAttribute) {
            const char* name = nullptr;
            if (GetXmlAttribute(sections[i], kNameAttribute, &name) != RC_SUCCESS ||
                !SameName(name, nameAttribute)) {
                continue;
            }
        }
        return new (std::nothrow) CScriptElement(sections[i], m_nEncoding, m_nLanguage, nullptr);
    }
    return nullptr;
}

const char* CSetupScript::GetLanguageName() const {
    for (const LanguageName& row : kLanguageNames) {
        if (row.language == m_nLanguage) return row.name;
    }
    return kLanguageNames[0].name;
}

UINT CSetupScript::GetCodePage() const {
    XmlEncodingId encoding = kXmlEncodingOther;
    if (!m_hRawDoc || GetXmlEncoding(m_hRawDoc, &encoding) != RC_SUCCESS) return CP_ACP;
    return ScriptEncodingToCodePage(encoding);
}

ResultCode CSetupScript::GetLocalizedString(const char* key, CMultiEncodingString& out) {
    if (!key) return RC_INVALID_ARG;
    CScriptElement* texts = FindSection(kCustomString, nullptr);
    if (!texts) return RC_NOT_FOUND;
    ResultCode rc = RC_NOT_FOUND;
    if (CScriptElement* entry = texts->FindChild(key)) {
        if (CScriptElement* text = entry->FindChild(GetLanguageName())) rc = text->GetLocalizedText(out);
    }
    delete texts;
    return rc;
}

ResultCode CSetupScript::SetString(const char* name, const wchar_t* text) {
    if (!m_hRawDoc || !name) return RC_INVALID_ARG;
    const CMultiEncodingString value(text ? text : L"", ScriptEncodingToCodePage(m_nEncoding));
    return SetDocumentValue(m_hRawDoc, name, value.GetCodePageText());
}

ResultCode CSetupScript::SetInt(const char* name, unsigned value) {
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"%u", value);
    return SetString(name, text);
}

ResultCode CSetupScript::SetBool(const char* name, BOOL value) {
    return SetString(name, value ? L"true" : L"false");
}
