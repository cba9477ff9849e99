#!/usr/bin/env python3
"""Packs a folder into the installer's package resource.

The package is read from its end: the last 4 bytes give the length of the
marker text before them, and before the marker lies the top-level file list.
A file list ends with its base (the package position its offsets count from)
and its record count; before them lie the records, each the data's offset and
size (u32), a flags byte (0x80 directory, 0 file), the name and the name's
length (u32). A directory's data is the range of its members' data followed by
its own list. All numbers are unsigned 32-bit little-endian.

    pack_package.py FOLDER OUTPUT
"""

import os
import struct
import sys

MARKER = b"This is a file list ."
FLAG_DIRECTORY = 0x80
FLAG_FILE = 0x00
MAX_NAME_BYTES = 259
# Names are stored in the code page of the systems the product is made for.
NAME_ENCODING = "gbk"


class PackError(Exception):
    pass


# Windows opens these as devices in any folder, whatever extension follows.
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL"} | {
    f"{port}{digit}" for port in ("COM", "LPT") for digit in "0123456789\u00b9\u00b2\u00b3"
}


def is_device_name(name):
    stem = name.rstrip(". ").split(".")[0].rstrip(" ")
    return stem.upper() in DEVICE_NAMES


def encode_name(name):
    """The stored form of an entry name, refusing what could leave its folder
    or name a device. Windows drops trailing dots and blanks, so a name of
    nothing else would be "." or ".."."""
    if not name.rstrip(". ") or any(c in name for c in "\\/:") or is_device_name(name):
        raise PackError(f"entry name not allowed: {name!r}")
    try:
        data = name.encode(NAME_ENCODING)
    except UnicodeEncodeError as error:
        raise PackError(f"entry name not in {NAME_ENCODING}: {name!r}") from error
    if len(data) > MAX_NAME_BYTES:
        raise PackError(f"entry name longer than {MAX_NAME_BYTES} bytes: {name!r}")
    return data


def pack_directory(path, start):
    """The bytes of a directory's range, which begins at package position start."""
    body = bytearray()
    records = []
    for name in sorted(os.listdir(path)):
        child = os.path.join(path, name)
        stored_name = encode_name(name)
        position = start + len(body)
        if os.path.isdir(child) and not os.path.islink(child):
            data = pack_directory(child, position)
            flags = FLAG_DIRECTORY
        elif os.path.isfile(child) and not os.path.islink(child):
            with open(child, "rb") as f:
                data = f.read()
            flags = FLAG_FILE
        else:
            raise PackError(f"not a plain file or folder: {child}")
        records.append((position - start, len(data), flags, stored_name))
        body += data
    for offset, size, flags, stored_name in records:
        body += struct.pack("<IIB", offset, size, flags) + stored_name + struct.pack("<I", len(stored_name))
    body += struct.pack("<II", start, len(records))
    if start + len(body) > 0xFFFFFFFF:
        raise PackError("package larger than 4 GiB")
    return bytes(body)


def pack_folder(folder):
    if not os.path.isdir(folder):
        raise PackError(f"no such folder: {folder}")
    return pack_directory(folder, 0) + MARKER + struct.pack("<I", len(MARKER))


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    try:
        package = pack_folder(argv[1])
    except (PackError, OSError) as error:
        print(f"pack_package: {error}", file=sys.stderr)
        return 1
    temporary = argv[2] + ".part"
    with open(temporary, "wb") as f:
        f.write(package)
    os.replace(temporary, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
