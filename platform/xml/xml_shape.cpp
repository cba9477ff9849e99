#include "platform/xml/xml_shape.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

// Every step below is the parser's: where it gives up (a null position) the
// scan stops too, since the parser then unwinds without going deeper. Where
// the scan goes on past a point at which the parser would stop (a doubled
// attribute), it can only count more, never less.

namespace {

enum class Encoding { Unknown, Utf8, Legacy };

// The length of a UTF-8 sequence by its lead byte, as the parser steps it:
// 0xC2 to 0xDF two bytes, 0xE0 to 0xEF three, 0xF0 to 0xF4 four, else one.
int Utf8Step(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

bool IsWhite(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r';
}

// Bytes from 127 up count as letters.
bool IsAlpha(unsigned char c) {
    return c < 127 ? std::isalpha(c) != 0 : true;
}

bool IsAlphaNum(unsigned char c) {
    return c < 127 ? std::isalnum(c) != 0 : true;
}

int Lower(int c, Encoding encoding) {
    if (encoding == Encoding::Utf8) return c < 128 ? std::tolower(c) : c;
    return std::tolower(c);
}

// A prefix match: p begins with tag.
bool StartsWith(const char* p, const char* tag, size_t tagLength, bool ignoreCase, Encoding encoding) {
    if (!p || !*p) return false;
    size_t i = 0;
    for (; i < tagLength && p[i]; ++i) {
        const bool same = ignoreCase ? Lower(p[i], encoding) == Lower(tag[i], encoding) : p[i] == tag[i];
        if (!same) return false;
    }
    return i == tagLength;
}

bool StartsWith(const char* p, const char* tag, bool ignoreCase, Encoding encoding) {
    return StartsWith(p, tag, std::strlen(tag), ignoreCase, encoding);
}

const char* SkipWhite(const char* p, Encoding encoding) {
    if (!p || !*p) return nullptr;
    if (encoding == Encoding::Utf8) {
        while (*p) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            // The byte-order mark and the two non-characters after it are
            // skipped like white space.
            if (u[0] == 0xEF &&
                ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                p += 3;
                continue;
            }
            if (!IsWhite(*p)) break;
            ++p;
        }
        return p;
    }
    while (*p && IsWhite(*p))
        ++p;
    return p;
}

const char* ReadName(const char* p) {
    if (!p || !*p || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_')) return nullptr;
    while (*p &&
           (IsAlphaNum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
        ++p;
    return p;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A character reference runs to the next ';'; walking back from there, every
// byte down to the nearest 'x' (or '#') must be a digit, else the parser stops.
const char* SkipEntity(const char* p) {
    if (p[1] == '#' && p[2]) {
        const bool hex = p[2] == 'x';
        if (hex && !p[3]) return nullptr;
        const char* end = std::strchr(p + (hex ? 3 : 2), ';');
        if (!end) return nullptr;
        for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
            if (!(hex ? IsHexDigit(*q) : (*q >= '0' && *q <= '9'))) return nullptr;
        }
        return end + 1;
    }
    for (const char* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        const size_t length = std::strlen(named);
        if (std::strncmp(named, p, length) == 0) return p + length;
    }
    return p + 1;
}

// One character: a whole UTF-8 sequence, which may step past a terminator
// (hence the padding), or an entity.
const char* NextChar(const char* p, Encoding encoding) {
    const int step = encoding == Encoding::Utf8 ? Utf8Step(static_cast<unsigned char>(*p)) : 1;
    if (step == 1) return *p == '&' ? SkipEntity(p) : p + 1;
    return p + step;
}

// Text up to and past endTag; null when nothing follows it.
const char* ReadText(const char* p, bool trimWhite, bool condense, const char* endTag, Encoding encoding) {
    if (!trimWhite || !condense) {
        while (p && *p && !StartsWith(p, endTag, false, encoding))
            p = NextChar(p, encoding);
    } else {
        p = SkipWhite(p, encoding);
        while (p && *p && !StartsWith(p, endTag, false, encoding))
            p = IsWhite(*p) ? p + 1 : NextChar(p, encoding);
    }
    if (p && *p) p += std::strlen(endTag);
    return p && *p ? p : nullptr;
}

struct Attribute {
    const char* next = nullptr;
    const char* valueStart = nullptr;
    const char* valueEnd = nullptr;
};

// name = 'value', "value" or a bare value.
Attribute ReadAttribute(const char* p, Encoding encoding) {
    Attribute result;
    p = SkipWhite(p, encoding);
    if (!p || !*p) return result;
    p = ReadName(p);
    if (!p || !*p) return result;
    p = SkipWhite(p, encoding);
    if (!p || !*p || *p != '=') return result;
    p = SkipWhite(p + 1, encoding);
    if (!p || !*p) return result;
    if (*p == '\'' || *p == '"') {
        const char end[] = {*p, '\0'};
        result.valueStart = p + 1;
        p = ReadText(p + 1, false, false, end, encoding);
        result.valueEnd = p ? p - 1 : nullptr;
    } else {
        result.valueStart = p;
        while (*p && !IsWhite(*p) && *p != '/' && *p != '>') {
            if (*p == '\'' || *p == '"') return result;
            ++p;
        }
        result.valueEnd = p;
    }
    result.next = p;
    return result;
}

enum class NodeKind { None, Declaration, Comment, CData, Unknown, Element };

NodeKind Identify(const char* p, Encoding encoding) {
    p = SkipWhite(p, encoding);
    if (!p || *p != '<') return NodeKind::None;
    if (StartsWith(p, "<?xml", true, encoding)) return NodeKind::Declaration;
    if (StartsWith(p, "<!--", false, encoding)) return NodeKind::Comment;
    if (StartsWith(p, "<![CDATA[", false, encoding)) return NodeKind::CData;
    if (StartsWith(p, "<!", false, encoding)) return NodeKind::Unknown;
    if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_') return NodeKind::Element;
    return NodeKind::Unknown;
}

// What a declaration names as its encoding, as the parser settles it.
struct Declared {
    const char* next = nullptr;
    bool sawEncoding = false;
    const char* start = nullptr;
    const char* end = nullptr;
};

Declared ReadDeclaration(const char* p, Encoding encoding) {
    Declared result;
    p = SkipWhite(p, encoding);
    if (!p || !StartsWith(p, "<?xml", true, encoding)) return result;
    p += 5;
    while (p && *p) {
        if (*p == '>') {
            result.next = p + 1;
            return result;
        }
        p = SkipWhite(p, encoding);
        if (!p || !*p) break;
        const bool isEncoding = StartsWith(p, "encoding", true, encoding);
        if (isEncoding || StartsWith(p, "version", true, encoding) ||
            StartsWith(p, "standalone", true, encoding)) {
            const Attribute attribute = ReadAttribute(p, encoding);
            if (isEncoding) {
                result.sawEncoding = true;
                result.start = attribute.valueStart;
                result.end = attribute.valueEnd;
            }
            p = attribute.next;
        } else {
            while (*p && *p != '>' && !IsWhite(*p))
                ++p;
        }
    }
    return result;
}

const char* ReadComment(const char* p, Encoding encoding) {
    p = SkipWhite(p, encoding);
    if (!p || !StartsWith(p, "<!--", false, encoding)) return nullptr;
    p += 4;
    while (*p && !StartsWith(p, "-->", false, encoding))
        ++p;
    return *p ? p + 3 : p;
}

const char* ReadCData(const char* p, Encoding encoding) {
    if (!StartsWith(p, "<![CDATA[", false, encoding)) return nullptr;
    p += 9;
    while (*p && !StartsWith(p, "]]>", false, encoding))
        ++p;
    return ReadText(p, false, false, "]]>", encoding);
}

const char* ReadUnknown(const char* p, Encoding encoding) {
    p = SkipWhite(p, encoding);
    if (!p || *p != '<') return nullptr;
    ++p;
    while (*p && *p != '>')
        ++p;
    return *p == '>' ? p + 1 : p;
}

// Character data up to the next '<', which is left for the caller.
const char* ReadCharacterData(const char* p, bool condense, Encoding encoding) {
    p = ReadText(p, true, condense, "<", encoding);
    return p ? p - 1 : nullptr;
}

struct StartTag {
    const char* next = nullptr;
    const char* name = nullptr;
    size_t nameLength = 0;
    bool empty = false;
    bool tooManyAttributes = false;
};

StartTag ReadStartTag(const char* p, unsigned attributeLimit, Encoding encoding) {
    StartTag result;
    p = SkipWhite(p, encoding);
    if (!p || *p != '<') return result;
    p = SkipWhite(p + 1, encoding);
    const char* name = p;
    p = ReadName(p);
    if (!p || !*p) return result;
    result.name = name;
    result.nameLength = static_cast<size_t>(p - name);
    for (unsigned attributes = 0;; ++attributes) {
        p = SkipWhite(p, encoding);
        if (!p || !*p) return result;
        if (*p == '/') {
            if (p[1] != '>') return result;
            result.next = p + 2;
            result.empty = true;
            return result;
        }
        if (*p == '>') {
            result.next = p + 1;
            return result;
        }
        if (attributes == attributeLimit) {
            result.tooManyAttributes = true;
            return result;
        }
        p = ReadAttribute(p, encoding).next;
        if (!p || !*p) return result;
    }
}

struct OpenElement {
    const char* name;
    size_t nameLength;
};

// The end tag "</name", white space, ">".
const char* ReadEndTag(const char* p, const OpenElement& element, Encoding encoding) {
    if (!p || !*p || !StartsWith(p, "</", false, encoding) ||
        !StartsWith(p + 2, element.name, element.nameLength, false, encoding))
        return nullptr;
    p = SkipWhite(p + 2 + element.nameLength, encoding);
    return p && *p == '>' ? p + 1 : nullptr;
}

// A node other than an element, from its '<'.
const char* ReadLeaf(NodeKind kind, const char* p, Encoding encoding) {
    switch (kind) {
        case NodeKind::Declaration:
            return ReadDeclaration(p, encoding).next;
        case NodeKind::Comment:
            return ReadComment(p, encoding);
        case NodeKind::CData:
            return ReadCData(p, encoding);
        default:
            return ReadUnknown(p, encoding);
    }
}

struct ContentStop {
    const char* p;
    bool child;  // at the '<' of a child element, else at an end tag or stopped
};

// An element's content: text and other nodes, up to an end tag or a child
// element.
ContentStop ReadContent(const char* p, bool condense, Encoding encoding) {
    const char* withWhite = p;
    p = SkipWhite(p, encoding);
    while (p && *p) {
        if (*p != '<') {
            // Without condensing, the text keeps the white space before it.
            p = ReadCharacterData(condense ? p : withWhite, condense, encoding);
        } else if (StartsWith(p, "</", false, encoding)) {
            return {p, false};
        } else {
            const NodeKind kind = Identify(p, encoding);
            if (kind == NodeKind::Element) return {p, true};
            p = ReadLeaf(kind, p, encoding);
        }
        withWhite = p;
        p = SkipWhite(p, encoding);
    }
    return {p, false};
}

// The element at p and all inside it, with a stack of the open elements in
// place of the parser's recursion. False when an element would lie deeper
// than the limit or hold too many attributes; else *next receives where the
// parser goes on (null: it stops).
bool ReadElement(const char* p, const XmlShapeLimits& limits, bool condense, Encoding encoding,
                 const char** next) {
    std::vector<OpenElement> open;
    for (;;) {
        if (open.size() >= limits.depth) return false;
        const StartTag tag = ReadStartTag(p, limits.attributes, encoding);
        if (tag.tooManyAttributes) return false;
        p = tag.next;
        if (p && !tag.empty) open.push_back({tag.name, tag.nameLength});
        for (;;) {
            if (!p || open.empty()) {
                *next = p;
                return true;
            }
            const ContentStop stop = ReadContent(p, condense, encoding);
            p = stop.p;
            if (stop.child) break;
            p = ReadEndTag(p, open.back(), encoding);
            open.pop_back();
        }
    }
}

}  // namespace

bool XmlShapeWithin(const char* text, const XmlShapeLimits& limits, bool condenseWhiteSpace) {
    if (!text || !*text) return true;
    Encoding encoding = Encoding::Unknown;
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) encoding = Encoding::Utf8;
    const char* p = SkipWhite(text, encoding);
    while (p && *p) {
        const NodeKind kind = Identify(p, encoding);
        if (kind == NodeKind::None) break;
        if (kind == NodeKind::Element) {
            if (!ReadElement(p, limits, condenseWhiteSpace, encoding, &p)) return false;
        } else if (kind == NodeKind::Declaration) {
            const Declared declared = ReadDeclaration(p, encoding);
            p = declared.next;
            // The first declaration read while the encoding is unknown settles it.
            if (encoding == Encoding::Unknown) {
                const char* start = declared.sawEncoding ? declared.start : nullptr;
                const char* end = declared.sawEncoding ? declared.end : nullptr;
                if (start && end && std::memchr(start, '&', static_cast<size_t>(end - start))) return false;
                const size_t length = start && end ? static_cast<size_t>(end - start) : 0;
                const std::string_view name(start ? start : "", length);
                auto names = [&](const char* candidate) {
                    const size_t n = std::strlen(candidate);
                    if (name.size() < n) return false;
                    for (size_t i = 0; i < n; ++i) {
                        if (Lower(name[i], Encoding::Unknown) != Lower(candidate[i], Encoding::Unknown))
                            return false;
                    }
                    return true;
                };
                encoding = length == 0 || names("utf-8") || names("utf8") ? Encoding::Utf8 : Encoding::Legacy;
            }
        } else {
            p = ReadLeaf(kind, p, encoding);
        }
        p = SkipWhite(p, encoding);
    }
    return true;
}
