#pragma once
// Small checks for walking a parsed DER tree: a node's tag and an OID node's
// dotted text.

#include <cstring>

#include "pki/der.h"
#include "pki/oid.h"

// True when node is there and has the tag.
inline bool HasTag(const DerNode* node, DerTag tag) {
    return node && node->tag == tag;
}

// True when node is an OID node whose dotted text is dotted.
inline bool IsOid(const DerNode* node, const char* dotted) {
    char text[kOidTextMax + 1];
    return HasTag(node, kDerOid) && DerOidToText(node, text, sizeof(text)) == RC_SUCCESS &&
           std::strcmp(text, dotted) == 0;
}

// The primitive content of node as a pointer and length; false when node is
// missing, constructed or empty.
inline bool HasContent(const DerNode* node, DerTag tag) {
    if (!HasTag(node, tag) || !node) return false;
    return !node->constructed && node->content && node->contentLength > 0;
}
