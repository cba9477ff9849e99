#include "pki/x509_name.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "pki/asn1_text.h"
#include "pki/der.h"
#include "pki/oid.h"
#include "platform/bounded_text.h"
#include "platform/bytes.h"

namespace {

constexpr DnAttributeEntry kAttributes[] = {
    {3, "CN", "CN", "commonName"},
    {4, "SN", "SN", "surname"},
    {5, "SERIALNUMBER", "serialNumber", "serialNumber"},
    {6, "C", "C", "countryName"},
    {7, "L", "L", "localityName"},
    {8, "S", "ST", "stateOrProvinceName"},
    {9, "STREET", "street", "streetAddress"},
    {10, "O", "O", "organizationName"},
    {11, "OU", "OU", "organizationalUnitName"},
    {12, "T", "title", "title"},
    {13, "Description", "description", "description"},
    {14, "searchGuide", "searchGuide", "searchGuide"},
    {15, "businessCategory", "businessCategory", "businessCategory"},
    {16, "postalAddress", "postalAddress", "postalAddress"},
    {17, "PostalCode", "postalCode", "postalCode"},
    {18, "POBox", "postOfficeBox", "postOfficeBox"},
    {20, "Phone", "telephoneNumber", "telephoneNumber"},
    {42, "G", "GN", "givenName"},
    {43, "I", "initials", "initials"},
    {46, "dnQualifier", "dnQualifier", "dnQualifier"},
    {54, "dmdName", "dmdName", "dmdName"},
    {65, "pseudonym", "pseudonym", "pseudonym"},
    {72, "role", "role", "role"},
};

struct SpecialKey {
    const char* key;
    const char* oid;
};

constexpr SpecialKey kSpecialKeys[] = {
    {"E", "1.2.840.113549.1.9.1"},
    {"DC", "0.9.2342.19200300.100.1.25"},
};

constexpr char kOidKeyPrefix[] = "OID.";

// The attribute number of an OID of the form 2.5.4.n with a table entry.
const DnAttributeEntry* AttributeOfOid(const DerNode* oid) {
    if (oid->contentLength != 3 || oid->content[0] != 0x55 || oid->content[1] != 0x04) return nullptr;
    for (const DnAttributeEntry& entry : kAttributes) {
        if (entry.number == oid->content[2]) return &entry;
    }
    return nullptr;
}

ResultCode AttributeKeyText(const DerNode* type, std::string& key) {
    if (const DnAttributeEntry* entry = AttributeOfOid(type)) {
        key = std::string(entry->displayKey) + "=";
        return RC_SUCCESS;
    }
    char dotted[kOidTextMax + 1];
    RETURN_IF_FAILED(DerOidToText(type, dotted, sizeof(dotted)));
    for (const SpecialKey& special : kSpecialKeys) {
        if (CompareTextNoCaseA(dotted, special.oid) == 0) {
            key = std::string(special.key) + "=";
            return RC_SUCCESS;
        }
    }
    key = std::string(kOidKeyPrefix) + dotted + "=";
    return RC_SUCCESS;
}

// "KEY=value" of one attribute SEQUENCE, appended to text.
ResultCode AppendAttribute(const DerNode* attribute, std::string& text) {
    if (attribute->tag != kDerSequence) return RC_BAD_DATA;
    DerNode* parts[2] = {};
    uint32_t count = 2;
    RETURN_IF_FAILED(DerGetChildren(attribute, parts, &count));
    if (count != 2) return RC_BAD_DATA;
    uint32_t size = 0;
    RETURN_IF_FAILED(AttributeToText(parts[0], parts[1], nullptr, &size));
    std::vector<char> piece(size);
    RETURN_IF_FAILED(AttributeToText(parts[0], parts[1], piece.data(), &size));
    if (!text.empty()) text += ',';
    text.append(piece.data(), size - 1);
    return RC_SUCCESS;
}

}  // namespace

int FindDnAttributeByName(const char* key, uint8_t* number) {
    if (!key || !*key || !number) return 0;
    for (const DnAttributeEntry& entry : kAttributes) {
        if (std::strcmp(key, entry.alias) == 0 || std::strcmp(key, entry.displayKey) == 0 ||
            std::strcmp(key, entry.longName) == 0) {
            *number = static_cast<uint8_t>(entry.number);
            return 1;
        }
    }
    return 0;
}

const char* GetDnAttributeKey(uint32_t number) {
    for (const DnAttributeEntry& entry : kAttributes) {
        if (entry.number == number) return entry.displayKey;
    }
    return nullptr;
}

ResultCode DnKeyToOidNode(const char* key, DerNode** oid) {
    if (!oid) return RC_INVALID_ARG;
    *oid = nullptr;
    uint8_t number = 0;
    if (FindDnAttributeByName(key, &number)) {
        const uint8_t content[3] = {0x55, 0x04, number};
        return DerNewPrimitive(kDerOid, content, sizeof(content), oid);
    }
    if (!key) return RC_INVALID_ARG;
    for (const SpecialKey& special : kSpecialKeys) {
        if (CompareTextNoCaseA(key, special.key) == 0) return DerNewOid(special.oid, oid);
    }
    const size_t prefix = sizeof(kOidKeyPrefix) - 1;
    if (std::strlen(key) > prefix && CompareBytesNoCase(key, prefix, kOidKeyPrefix, prefix) == 0) {
        return DerNewOid(key + prefix, oid);
    }
    return RC_INVALID_ARG;
}

ResultCode DnPairToRdn(const char* key, uint32_t valueLength, const uint8_t* value, DerNode** rdn) {
    if (!rdn) return RC_INVALID_ARG;
    *rdn = nullptr;
    UniqueDerNode oid;
    RETURN_IF_FAILED(DnKeyToOidNode(key, oid.put()));
    UniqueDerNode text;
    RETURN_IF_FAILED(DerNewUtf8String(value, valueLength, text.put()));
    DerNode* first = oid.get();
    DerNode* second = text.get();
    RETURN_IF_FAILED(DerWrapPair(kDerSequence, &second, &first));
    oid.release();
    text.release();
    UniqueDerNode attribute(first);
    DerNode* set = attribute.get();
    RETURN_IF_FAILED(DerWrap(kDerSet, &set));
    attribute.release();
    *rdn = set;
    return RC_SUCCESS;
}

ResultCode NextDnPair(char** cursor, char** key, char** value, uint32_t* valueLength) {
    if (!cursor || !*cursor || !**cursor) return RC_BAD_DATA;
    if (!key || !value || !valueLength) return RC_INVALID_ARG;
    char* text = *cursor;
    char* equals = std::strchr(text, '=');
    if (!equals) return RC_BAD_DATA;
    *equals = 0;
    *key = text;
    *value = equals + 1;
    char* comma = std::strchr(*value, ',');
    if (comma) {
        *comma = 0;
        *cursor = comma + 1;
    } else {
        *cursor = nullptr;
    }
    *valueLength = static_cast<uint32_t>(std::strlen(*value));
    return RC_SUCCESS;
}

ResultCode DnTextToName(const char* text, uint32_t length, DerNode** name) {
    if (!name || (!text && length > 0)) return RC_INVALID_ARG;
    *name = nullptr;
    std::vector<char> copy;
    try {
        copy.assign(size_t{length} + 1, 0);
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
    if (length) std::memcpy(copy.data(), text, length);
    UniqueDerNode result;
    RETURN_IF_FAILED(DerNewSequence(result.put()));
    char* cursor = copy.data();
    char* key = nullptr;
    char* value = nullptr;
    uint32_t valueLength = 0;
    while (NextDnPair(&cursor, &key, &value, &valueLength) == RC_SUCCESS) {
        DerNode* rdn = nullptr;
        // Pairs whose key names no attribute are passed over.
        if (DnPairToRdn(key, valueLength, reinterpret_cast<const uint8_t*>(value), &rdn) != RC_SUCCESS) {
            continue;
        }
        const ResultCode rc = DerAppendChild(result.get(), rdn);
        if (rc != RC_SUCCESS) {
            DerFreeNode(rdn);
            return rc;
        }
    }
    *name = result.release();
    return RC_SUCCESS;
}

ResultCode AttributeToText(const DerNode* type, const DerNode* value, char* out, uint32_t* length) {
    if (!length) return RC_INVALID_ARG;
    if (!type || type->tag != kDerOid) return RC_BAD_DATA;
    std::string key;
    RETURN_IF_FAILED(AttributeKeyText(type, key));
    uint32_t valueSize = 0;
    RETURN_IF_FAILED(DerStringToText(value, kTextUtf8, nullptr, &valueSize));
    const uint64_t total = key.size() + uint64_t{valueSize};
    if (total > UINT32_MAX) return RC_BAD_DATA;
    if (!out) {
        *length = static_cast<uint32_t>(total);
        return RC_SUCCESS;
    }
    if (*length < total) {
        *length = static_cast<uint32_t>(total);
        return RC_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, key.data(), key.size());
    RETURN_IF_FAILED(DerStringToText(value, kTextUtf8, out + key.size(), &valueSize));
    *length = static_cast<uint32_t>(total);
    return RC_SUCCESS;
}

ResultCode NameToDnText(const DerNode* name, char* out, uint32_t* length) {
    if (!name || !length) return RC_INVALID_ARG;
    if (name->tag != kDerSequence || !name->firstChild) return RC_BAD_DATA;
    std::string text;
    try {
        for (const DerNode* rdn = name->firstChild; rdn; rdn = rdn->next) {
            if (rdn->tag != kDerSet || !rdn->firstChild) return RC_BAD_DATA;
            for (const DerNode* attribute = rdn->firstChild; attribute; attribute = attribute->next) {
                RETURN_IF_FAILED(AppendAttribute(attribute, text));
            }
        }
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
    return CopyTextOut(text.data(), static_cast<uint32_t>(text.size()), out, length);
}

ResultCode NameDerToDnText(const uint8_t* der, uint32_t derLength, char* out, uint32_t* length) {
    if (!der || derLength == 0 || !length) return RC_INVALID_ARG;
    UniqueDerNode name;
    RETURN_IF_FAILED(DerParse(der, derLength, name.put()));
    return NameToDnText(name.get(), out, length);
}

ResultCode DnTextToNameDer(const char* text, uint8_t* out, uint32_t* length) {
    if (!text || !length) return RC_INVALID_ARG;
    UniqueDerNode name;
    RETURN_IF_FAILED(DnTextToName(text, static_cast<uint32_t>(std::strlen(text)), name.put()));
    return DerEncode(name.get(), out, length);
}
