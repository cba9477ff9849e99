#pragma once
// How deep the XML parser would nest elements in a text, found before it
// parses it. The parser reads elements by recursion, one level of the stack
// per level of the document, so a text nested thousands deep would overflow
// the stack. The scan follows the parser's own reading of the text step for
// step (its encoding switch, multi-byte steps, entities, comments, CDATA,
// attribute quoting and end tags), so what it counts is what the parser would
// reach; it uses no recursion and stops once the limit is passed.

// The zero bytes a text handed to the parser must end with, so that no
// multi-byte step of the parser lands beyond the block.
constexpr unsigned kXmlTextPadding = 8;

// True when parsing text would nest no deeper than limit elements. False too
// for the one text the scan cannot follow as the parser would: a declared
// encoding that holds an entity reference. text ends with kXmlTextPadding
// zero bytes; condenseWhiteSpace is the parser's white-space switch.
bool XmlNestingWithin(const char* text, unsigned limit, bool condenseWhiteSpace);
