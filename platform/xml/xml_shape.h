#pragma once
// How deep the XML parser would nest elements in a text, and how many
// attributes it would give one element, found before it parses it. The
// parser reads elements by recursion, one level of the stack per level of the
// document, so a text nested thousands deep would overflow the stack; and it
// compares each new attribute with all before it in the element, so an
// element of many thousands takes minutes. The scan follows the parser's own reading of the text step for
// step (its encoding switch, multi-byte steps, entities, comments, CDATA,
// attribute quoting and end tags), so what it counts is what the parser would
// reach; it uses no recursion and stops once the limit is passed.

// The zero bytes a text handed to the parser must end with, so that no
// multi-byte step of the parser lands beyond the block.
constexpr unsigned kXmlTextPadding = 8;

struct XmlShapeLimits {
    unsigned depth;       // elements inside each other, the outermost counted
    unsigned attributes;  // attributes of one element
};

// True when parsing text would stay within the limits. False too for the one
// text the scan cannot follow as the parser would: a declared encoding that
// holds an entity reference. text ends with kXmlTextPadding zero bytes;
// condenseWhiteSpace is the parser's white-space switch.
bool XmlShapeWithin(const char* text, const XmlShapeLimits& limits, bool condenseWhiteSpace);
