#pragma once
// A C-style interface over the XML parser. Documents are loaded from a file or
// a buffer, walked, read, built and saved; callers see only handles and
// narrow texts, which are the document's bytes in its own encoding.
// Returned texts point into the document and stay valid until that node
// changes or the document is freed.

#include <cstdint>

#include "platform/result_codes.h"

// A node inside a document. A document is a node too, so a document handle
// goes wherever a node handle does. Node handles are never freed: they live
// as long as their document.
struct XmlNodeObject;
using XmlNodeHandle = XmlNodeObject*;
// A document: it owns every node in it and is freed only by FreeXmlDocument.
using XmlDocHandle = XmlNodeHandle;

// The encoding a document declares.
enum XmlEncodingId : int32_t {
    kXmlEncodingOther = -1,
    kXmlEncodingUtf8 = 0,
    kXmlEncodingGbk = 1,
    kXmlEncodingGb18030 = 2,
    kXmlEncodingGb2312 = 3,
};

// An attribute of an element: two texts inside the document.
struct XmlAttributePair {
    const char* name;
    const char* value;
};

// The parser's process-wide switch that condenses runs of white space in text,
// for every later parse. On unless switched off; on exactly when on is 1.
ResultCode SetXmlCondenseWhiteSpace(int on);
ResultCode GetXmlCondenseWhiteSpace(int* out);

// Loads and parses a file (narrow path). *out is null on failure:
// RC_INVALID_ARG, RC_XML_LOAD_FAILED.
ResultCode LoadXmlFile(const char* path, XmlDocHandle* out);
// Parses the first size bytes of data (size 0: data is a NUL-terminated text);
// the encoding is detected from the text. *out is null on failure:
// RC_INVALID_ARG, RC_NO_MEMORY, RC_XML_LOAD_FAILED.
ResultCode LoadXmlBuffer(const char* data, uint32_t size, XmlDocHandle* out);

// The encoding named by the declaration of the node's document, compared
// without regard to case; kXmlEncodingOther for any other name. RC_BAD_DATA
// when the document does not begin with a declaration; RC_INVALID_ARG for
// null arguments or a node outside any document.
ResultCode GetXmlEncoding(XmlNodeHandle node, XmlEncodingId* out);

// Deletes the document and all its nodes. RC_INVALID_ARG for null or a node
// that is not a document.
ResultCode FreeXmlDocument(XmlDocHandle doc);

// The node's child elements in document order. A null array sets *count to
// their number; an array of *count elements too few for them gives
// RC_BUFFER_TOO_SMALL with *count unchanged; otherwise *count receives the
// number written. RC_INVALID_ARG for a null node or count.
ResultCode GetXmlChildElements(XmlNodeHandle node, XmlNodeHandle* elements, uint32_t* count);

// *out receives the first child whose value (an element's tag name) equals
// name byte for byte, or null; 0 in both cases.
ResultCode FindXmlChild(XmlNodeHandle node, const char* name, XmlNodeHandle* out);

// The tag name. RC_INVALID_ARG for null arguments or a node that is not an element.
ResultCode GetXmlElementName(XmlNodeHandle node, const char** out);
// The text of the element's first child when that child is text, else null;
// 0 either way. RC_INVALID_ARG for null arguments or a non-element.
ResultCode GetXmlElementText(XmlNodeHandle node, const char** out);

// The element's attributes in document order, with the count protocol of
// GetXmlChildElements. RC_INVALID_ARG for a null node or count, or a non-element.
ResultCode GetXmlAttributes(XmlNodeHandle node, XmlAttributePair* pairs, uint32_t* count);
// The value of the named attribute (case-sensitive); RC_XML_NO_ATTRIBUTE with
// *out null when absent. RC_INVALID_ARG for null arguments or a non-element.
ResultCode GetXmlAttribute(XmlNodeHandle node, const char* name, const char** out);

// "utf-8", "gbk", "GB18030" or "gb2312"; null for any other id.
const char* GetXmlEncodingName(XmlEncodingId id);

// A new document holding only the declaration: version "1.0", the encoding
// name of id, no standalone. RC_INVALID_ARG for a null out or an id outside
// 0 to 3; RC_NO_MEMORY. *out is null on failure.
ResultCode CreateXmlDocument(XmlEncodingId id, XmlDocHandle* out);

// Appends a new element name (with a text child when text is given) as the
// last child of parent; *out (when given) receives it. RC_INVALID_ARG for a
// null parent or name; RC_NO_MEMORY, and nothing is linked.
ResultCode AddXmlElement(XmlNodeHandle parent, const char* name, const char* text, XmlNodeHandle* out);
// Replaces the value of the element's first child, whatever kind of node it
// is, or adds a text child when it has none. RC_INVALID_ARG for null
// arguments or a non-element; RC_NO_MEMORY.
ResultCode SetXmlElementText(XmlNodeHandle node, const char* text);
// Adds or replaces an attribute. RC_INVALID_ARG for null arguments or a non-element.
ResultCode SetXmlAttribute(XmlNodeHandle node, const char* name, const char* value);

// Saves to a narrow path; RC_GENERAL_FAILURE when the parser cannot.
ResultCode SaveXmlFile(XmlDocHandle doc, const char* path);
// Prints the document, four spaces per level and "\n" line breaks, under the
// size protocol (the length counts bytes and the NUL). RC_INVALID_ARG for a
// null document or len.
ResultCode SaveXmlBuffer(XmlDocHandle doc, char* out, uint32_t* len);
