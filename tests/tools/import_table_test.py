#!/usr/bin/env python3
"""The product executable imports only libraries that every supported Windows
loads from its system folder whatever the program's folder holds; every other
library is loaded at run time by its full path. Reads the PE import tables
(the ordinary one and the delayed one, which searches like LoadLibrary) and
refuses any other library.
    import_table_test.py EXECUTABLE...
"""
import struct
import sys

# Known to the loader as system libraries, or (comctl32) bound through the
# manifest to the system's side-by-side copy.
ALLOWED = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "rpcrt4.dll", "msvcrt.dll", "shlwapi.dll", "psapi.dll", "comctl32.dll",
}
IMPORT_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 13


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<8xIIII", data, table + 40 * i)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError("address 0x%x is in no section" % rva)

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def libraries(self, directory, entry_size, name_field):
        if directory >= len(self.directories) or self.directories[directory][0] == 0:
            return []
        at = self.offset(self.directories[directory][0])
        names = []
        while True:
            entry = self.data[at:at + entry_size]
            if entry.count(0) == entry_size:
                return names
            names.append(self.text(struct.unpack_from("<I", entry, name_field)[0]))
            at += entry_size


def refused(path):
    with open(path, "rb") as f:
        image = Image(f.read())
    imported = image.libraries(IMPORT_DIRECTORY, 20, 12)
    delayed = image.libraries(DELAY_IMPORT_DIRECTORY, 32, 4)
    if not imported:
        return ["no import table read"]
    return (["imports %s" % n for n in imported if n.lower() not in ALLOWED] +
            ["delays %s" % n for n in delayed])


def main(paths):
    failures = 0
    for path in paths:
        problems = refused(path)
        for problem in problems:
            print("FAIL %s %s" % (path, problem))
        if not problems:
            print("ok   %s imports only system libraries" % path)
        failures += len(problems)
    return 1 if failures or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
