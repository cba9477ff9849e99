#pragma once
// Builds packages in memory, laid out as the package format describes: a
// directory's members first, its list at the end of its range; the top-level
// list, the marker and its length last.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct PackageNode {
    std::string name;
    bool directory = false;
    std::string data;
    std::vector<PackageNode> children;
};

inline PackageNode FileNode(std::string name, std::string data) {
    return PackageNode{std::move(name), false, std::move(data), {}};
}
inline PackageNode DirNode(std::string name, std::vector<PackageNode> children) {
    return PackageNode{std::move(name), true, {}, std::move(children)};
}

class PackageBuilder {
  public:
    static void PutU32(std::vector<BYTE>& out, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
    static void PutRecord(std::vector<BYTE>& out, uint32_t offset, uint32_t size, BYTE flags,
                          const std::string& name) {
        PutU32(out, offset);
        PutU32(out, size);
        out.push_back(flags);
        out.insert(out.end(), name.begin(), name.end());
        PutU32(out, static_cast<uint32_t>(name.size()));
    }

    // Writes the members' bytes, then their list with the given base.
    static void PutMembers(std::vector<BYTE>& out, const std::vector<PackageNode>& members, uint32_t base) {
        struct Placed {
            uint32_t offset, size;
            BYTE flags;
            std::string name;
        };
        std::vector<Placed> placed;
        for (const PackageNode& member : members) {
            const uint32_t start = static_cast<uint32_t>(out.size());
            if (member.directory) {
                PutMembers(out, member.children, start);
            } else {
                out.insert(out.end(), member.data.begin(), member.data.end());
            }
            placed.push_back({start - base, static_cast<uint32_t>(out.size()) - start,
                              static_cast<BYTE>(member.directory ? 0x80 : 0x00), member.name});
        }
        for (const Placed& p : placed)
            PutRecord(out, p.offset, p.size, p.flags, p.name);
        PutU32(out, base);
        PutU32(out, static_cast<uint32_t>(placed.size()));
    }

    static void PutMarker(std::vector<BYTE>& out, const std::string& marker = "This is a file list .") {
        out.insert(out.end(), marker.begin(), marker.end());
        PutU32(out, static_cast<uint32_t>(marker.size()));
    }

    static std::vector<BYTE> Build(const std::vector<PackageNode>& top) {
        std::vector<BYTE> out;
        PutMembers(out, top, 0);
        PutMarker(out);
        return out;
    }
};
