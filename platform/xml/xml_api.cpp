#include "platform/xml/xml_api.h"

#include <tinyxml/tinyxml.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/file_stream.h"
#include "platform/owned.h"
#include "platform/xml/xml_shape.h"

namespace {

TiXmlNode* Node(XmlNodeHandle handle) {
    return reinterpret_cast<TiXmlNode*>(handle);
}

XmlNodeHandle Handle(TiXmlNode* node) {
    return reinterpret_cast<XmlNodeHandle>(node);
}

TiXmlElement* Element(XmlNodeHandle handle) {
    return handle ? Node(handle)->ToElement() : nullptr;
}

TiXmlDocument* Document(XmlNodeHandle handle) {
    return handle ? Node(handle)->ToDocument() : nullptr;
}

// The parser allocates with new; no exception may leave the interface.
template <typename F>
ResultCode NoThrow(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    } catch (...) {
        return RC_GENERAL_FAILURE;
    }
}

struct EncodingName {
    XmlEncodingId id;
    const char* name;
};

// The names written into new documents.
constexpr std::array<EncodingName, 4> XmlEncodingNameTable{{
    {kXmlEncodingUtf8, "utf-8"},
    {kXmlEncodingGbk, "gbk"},
    {kXmlEncodingGb2312, "gb2312"},
    {kXmlEncodingGb18030, "GB18030"},
}};

// The names recognised in a declaration, without regard to case, in this order.
constexpr std::array<EncodingName, 4> kDeclaredEncodings{{
    {kXmlEncodingUtf8, "utf-8"},
    {kXmlEncodingGbk, "gbk"},
    {kXmlEncodingGb2312, "gb2312"},
    {kXmlEncodingGb18030, "gb18030"},
}};

// The count protocol of the two list functions: a null array asks for the
// number; a short array is refused with *count unchanged.
template <typename Item, typename T>
ResultCode ListOut(const std::vector<T>& found, Item* items, uint32_t* count, Item (*convert)(T)) {
    const uint32_t n = static_cast<uint32_t>(found.size());
    if (!items) {
        *count = n;
        return RC_SUCCESS;
    }
    if (*count < n) return RC_BUFFER_TOO_SMALL;
    for (uint32_t i = 0; i < n; ++i)
        items[i] = convert(found[i]);
    *count = n;
    return RC_SUCCESS;
}

using DocumentPtr = std::unique_ptr<TiXmlDocument>;

ResultCode HandOut(DocumentPtr doc, XmlDocHandle* out) {
    if (doc->Error()) return RC_XML_LOAD_FAILED;
    *out = Handle(doc.release());
    return RC_SUCCESS;
}

// No real document comes near these: the parser recurses once per level and
// compares each attribute with those before it in its element.
constexpr XmlShapeLimits kXmlShapeLimits = {256, 64};

// Parses a text that ends in kXmlTextPadding zero bytes, in the parser's
// unknown-encoding mode, in which it detects the encoding itself. The padding
// keeps the parser's multi-byte steps inside the block; a text nested too
// deep, or with an element of too many attributes, never reaches the parser.
ResultCode Parse(const std::vector<char>& text, XmlDocHandle* out) {
    if (!XmlShapeWithin(text.data(), kXmlShapeLimits, TiXmlBase::IsWhiteSpaceCondensed()))
        return RC_XML_LOAD_FAILED;
    DocumentPtr doc(new TiXmlDocument());
    doc->Parse(text.data(), nullptr, TIXML_ENCODING_UNKNOWN);
    return HandOut(std::move(doc), out);
}

}  // namespace

ResultCode SetXmlCondenseWhiteSpace(int on) {
    TiXmlBase::SetCondenseWhiteSpace(on == 1);
    return RC_SUCCESS;
}

ResultCode GetXmlCondenseWhiteSpace(int* out) {
    if (!out) return RC_INVALID_ARG;
    *out = TiXmlBase::IsWhiteSpaceCondensed() ? 1 : 0;
    return RC_SUCCESS;
}

ResultCode LoadXmlFile(const char* path, XmlDocHandle* out) {
    if (!path || !out) return RC_INVALID_ARG;
    *out = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (ReadWholeFile(path, &bytes, &length) != RC_SUCCESS) return RC_XML_LOAD_FAILED;
    const ScopeExit freeBytes([&] { FreeArray(&bytes); });
    return NoThrow([&]() -> ResultCode {
        // Line breaks are read as the parser's own file load reads them:
        // CR LF and a lone CR become LF, and a zero ends the text.
        std::vector<char> text;
        text.reserve(size_t{length} + kXmlTextPadding);
        for (uint32_t i = 0; i < length && bytes[i]; ++i) {
            if (bytes[i] != '\r') {
                text.push_back(static_cast<char>(bytes[i]));
                continue;
            }
            text.push_back('\n');
            if (i + 1 < length && bytes[i + 1] == '\n') ++i;
        }
        text.resize(text.size() + kXmlTextPadding, '\0');
        return Parse(text, out);
    });
}

ResultCode LoadXmlBuffer(const char* data, uint32_t size, XmlDocHandle* out) {
    if (!data || !out) return RC_INVALID_ARG;
    *out = nullptr;
    // One byte more for the terminator must still be a size.
    if (size == UINT32_MAX) return RC_INVALID_ARG;
    return NoThrow([&]() -> ResultCode {
        const size_t length = size ? size : std::strlen(data);
        if (length > SIZE_MAX - kXmlTextPadding) return RC_NO_MEMORY;
        std::vector<char> text(data, data + length);
        text.resize(length + kXmlTextPadding, '\0');
        return Parse(text, out);
    });
}

ResultCode GetXmlEncoding(XmlNodeHandle node, XmlEncodingId* out) {
    if (!node || !out) return RC_INVALID_ARG;
    TiXmlDocument* doc = Node(node)->GetDocument();
    if (!doc) return RC_INVALID_ARG;
    TiXmlNode* first = doc->FirstChild();
    TiXmlDeclaration* declaration = first ? first->ToDeclaration() : nullptr;
    if (!declaration) return RC_BAD_DATA;
    *out = kXmlEncodingOther;
    for (const EncodingName& row : kDeclaredEncodings) {
        if (CompareTextNoCaseA(declaration->Encoding(), row.name) == 0) {
            *out = row.id;
            break;
        }
    }
    return RC_SUCCESS;
}

ResultCode FreeXmlDocument(XmlDocHandle doc) {
    TiXmlDocument* document = Document(doc);
    if (!document) return RC_INVALID_ARG;
    delete document;
    return RC_SUCCESS;
}

ResultCode GetXmlChildElements(XmlNodeHandle node, XmlNodeHandle* elements, uint32_t* count) {
    if (!node || !count) return RC_INVALID_ARG;
    return NoThrow([&] {
        std::vector<TiXmlNode*> found;
        for (TiXmlElement* e = Node(node)->FirstChildElement(); e; e = e->NextSiblingElement())
            found.push_back(e);
        return ListOut<XmlNodeHandle, TiXmlNode*>(found, elements, count, Handle);
    });
}

ResultCode FindXmlChild(XmlNodeHandle node, const char* name, XmlNodeHandle* out) {
    if (!node || !name || !out) return RC_INVALID_ARG;
    *out = Handle(Node(node)->FirstChild(name));
    return RC_SUCCESS;
}

ResultCode GetXmlElementName(XmlNodeHandle node, const char** out) {
    TiXmlElement* element = Element(node);
    if (!element || !out) return RC_INVALID_ARG;
    *out = element->Value();
    return RC_SUCCESS;
}

ResultCode GetXmlElementText(XmlNodeHandle node, const char** out) {
    TiXmlElement* element = Element(node);
    if (!element || !out) return RC_INVALID_ARG;
    TiXmlNode* first = element->FirstChild();
    TiXmlText* text = first ? first->ToText() : nullptr;
    *out = text ? text->Value() : nullptr;
    return RC_SUCCESS;
}

ResultCode GetXmlAttributes(XmlNodeHandle node, XmlAttributePair* pairs, uint32_t* count) {
    TiXmlElement* element = Element(node);
    if (!element || !count) return RC_INVALID_ARG;
    return NoThrow([&] {
        std::vector<const TiXmlAttribute*> found;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            found.push_back(a);
        return ListOut<XmlAttributePair, const TiXmlAttribute*>(
            found, pairs, count, [](const TiXmlAttribute* a) {
                return XmlAttributePair{a->Name(), a->Value()};
            });
    });
}

ResultCode GetXmlAttribute(XmlNodeHandle node, const char* name, const char** out) {
    TiXmlElement* element = Element(node);
    if (!element || !name || !out) return RC_INVALID_ARG;
    *out = element->Attribute(name);
    return *out ? RC_SUCCESS : RC_XML_NO_ATTRIBUTE;
}

const char* GetXmlEncodingName(XmlEncodingId id) {
    for (const EncodingName& row : XmlEncodingNameTable) {
        if (row.id == id) return row.name;
    }
    return nullptr;
}

ResultCode CreateXmlDocument(XmlEncodingId id, XmlDocHandle* out) {
    if (!out) return RC_INVALID_ARG;
    *out = nullptr;
    // A declaration without an encoding name would not say how the bytes are to be read.
    const char* encoding = GetXmlEncodingName(id);
    if (!encoding) return RC_INVALID_ARG;
    return NoThrow([&]() -> ResultCode {
        DocumentPtr doc(new TiXmlDocument());
        doc->LinkEndChild(new TiXmlDeclaration("1.0", encoding, ""));
        *out = Handle(doc.release());
        return RC_SUCCESS;
    });
}

ResultCode AddXmlElement(XmlNodeHandle parent, const char* name, const char* text, XmlNodeHandle* out) {
    if (!parent || !name) return RC_INVALID_ARG;
    return NoThrow([&]() -> ResultCode {
        std::unique_ptr<TiXmlElement> element(new TiXmlElement(name));
        if (text) element->LinkEndChild(new TiXmlText(text));
        // Linked only once complete; the parent owns it from here on.
        TiXmlNode* linked = Node(parent)->LinkEndChild(element.release());
        if (!linked) return RC_INVALID_ARG;
        if (out) *out = Handle(linked);
        return RC_SUCCESS;
    });
}

ResultCode SetXmlElementText(XmlNodeHandle node, const char* text) {
    TiXmlElement* element = Element(node);
    if (!element || !text) return RC_INVALID_ARG;
    return NoThrow([&] {
        if (TiXmlNode* first = element->FirstChild()) {
            first->SetValue(text);
        } else {
            element->LinkEndChild(new TiXmlText(text));
        }
        return RC_SUCCESS;
    });
}

ResultCode SetXmlAttribute(XmlNodeHandle node, const char* name, const char* value) {
    TiXmlElement* element = Element(node);
    if (!element || !name || !value) return RC_INVALID_ARG;
    return NoThrow([&] {
        element->SetAttribute(name, value);
        return RC_SUCCESS;
    });
}

ResultCode SaveXmlFile(XmlDocHandle doc, const char* path) {
    TiXmlDocument* document = Document(doc);
    if (!document || !path) return RC_INVALID_ARG;
    return NoThrow([&] { return document->SaveFile(path) ? RC_SUCCESS : RC_GENERAL_FAILURE; });
}

ResultCode SaveXmlBuffer(XmlDocHandle doc, char* out, uint32_t* len) {
    if (!doc || !len) return RC_INVALID_ARG;
    return NoThrow([&] {
        TiXmlPrinter printer;
        printer.SetIndent("    ");
        printer.SetLineBreak("\n");
        Node(doc)->Accept(&printer);
        const uint32_t needed = static_cast<uint32_t>(printer.Size()) + 1;
        if (!out) {
            *len = needed;
            return RC_SUCCESS;
        }
        if (*len < needed) return RC_BUFFER_TOO_SMALL;
        std::memcpy(out, printer.CStr(), needed);
        *len = needed;
        return RC_SUCCESS;
    });
}
