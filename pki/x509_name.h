#pragma once
// Distinguished names as texts of comma-separated key=value pairs
// ("CN=Alice,O=Example,C=CN") and as DER Names. A text is split at "," and each
// pair at its first "="; there is no escaping, quoting or trimming. The Name
// built holds one RDN per pair, in text order, each a SET of one SEQUENCE
// {OID, UTF8String}; the text written back joins every attribute with ",", in
// DER order.

#include <cstdint>

#include "platform/result_codes.h"

struct DerNode;

struct DnAttributeEntry {
    uint32_t number;  // n of the attribute OID 2.5.4.n
    const char* displayKey;
    const char* alias;
    const char* longName;
};

// 1 with *number set when key equals (case-sensitively) an entry's alias,
// display key or long name; 0 when not, or for a null or empty key or a null
// output.
int FindDnAttributeByName(const char* key, uint8_t* number);
// The display key of 2.5.4.number, or null.
const char* GetDnAttributeKey(uint32_t number);
// The OID node for a key: a table key, E or DC (any case), or "OID." and a
// dotted OID. RC_INVALID_ARG for any other key.
ResultCode DnKeyToOidNode(const char* key, DerNode** oid);
// SET { SEQUENCE { OID of key, UTF8String value } }.
ResultCode DnPairToRdn(const char* key, uint32_t valueLength, const uint8_t* value, DerNode** rdn);
// Takes the pair at *cursor, writing NUL over its "=" and the "," after it;
// *cursor moves to the next pair, or becomes null after the last. RC_BAD_DATA
// for a null or empty text or one without "=".
ResultCode NextDnPair(char** cursor, char** key, char** value, uint32_t* valueLength);
// The Name of a text of the given length; pairs with unknown keys are skipped.
ResultCode DnTextToName(const char* text, uint32_t length, DerNode** name);
// "KEY=value" of one attribute, NUL-terminated (size protocol, bytes).
ResultCode AttributeToText(const DerNode* type, const DerNode* value, char* out, uint32_t* length);
// The text of a Name (size protocol, bytes, NUL included). RC_BAD_DATA for a
// Name without RDNs, an empty RDN, or an attribute that is not a SEQUENCE of
// two; RC_BUFFER_TOO_SMALL for one with more than two children.
ResultCode NameToDnText(const DerNode* name, char* out, uint32_t* length);
ResultCode NameDerToDnText(const uint8_t* der, uint32_t derLength, char* out, uint32_t* length);
// The DER of a text's Name; a short buffer is RC_BUFFER_TOO_SMALL without the
// needed size (ask with a null out first).
ResultCode DnTextToNameDer(const char* text, uint8_t* out, uint32_t* length);
