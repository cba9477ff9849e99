"""The package packer writes the layout the installer reads from the end."""

import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "package"))
import pack_package  # noqa: E402


def u32(n):
    return struct.pack("<I", n)


def record(offset, size, flags, name):
    return u32(offset) + u32(size) + bytes([flags]) + name + u32(len(name))


class PackerLayoutTest(unittest.TestCase):
    def make_tree(self, root):
        os.makedirs(os.path.join(root, "D"))
        os.makedirs(os.path.join(root, "S"))
        with open(os.path.join(root, "S", "b"), "wb") as f:
            f.write(b"xyz")
        with open(os.path.join(root, "a.txt"), "wb") as f:
            f.write(b"hi")

    def test_a_small_tree_gives_the_layout_worked_out_by_hand(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root)
            package = pack_package.pack_folder(root)
        # D: an empty directory at 0, its range only its list (base 0, count 0).
        d_range = u32(0) + u32(0)
        # S at 8: "xyz", its list of one file, base 8, count 1.
        s_range = b"xyz" + record(0, 3, 0x00, b"b") + u32(8) + u32(1)
        self.assertEqual(len(s_range), 25)
        # a.txt at 33; then the top-level list (base 0, count 3), the marker and its length.
        expected = (d_range + s_range + b"hi"
                    + record(0, 8, 0x80, b"D") + record(8, 25, 0x80, b"S") + record(33, 2, 0x00, b"a.txt")
                    + u32(0) + u32(3)
                    + b"This is a file list ." + u32(21))
        self.assertEqual(package, expected)

    def test_an_empty_folder_packs_to_an_empty_list(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(pack_package.pack_folder(root), u32(0) + u32(0) + b"This is a file list ." + u32(21))

    def test_names_the_reader_refuses_are_refused_here(self):
        for name in ("..", ".", "a\\b", "c:d", "x" * 260, ""):
            with self.subTest(name=name):
                with self.assertRaises(pack_package.PackError):
                    pack_package.encode_name(name)
        self.assertEqual(pack_package.encode_name("x" * 259), b"x" * 259)
        self.assertEqual(pack_package.encode_name("证书"), "证书".encode("gbk"))

    def test_the_command_writes_the_package_and_fails_on_a_missing_folder(self):
        with tempfile.TemporaryDirectory() as work:
            tree = os.path.join(work, "tree")
            self.make_tree(tree)
            out = os.path.join(work, "package.bin")
            self.assertEqual(pack_package.main(["pack", tree, out]), 0)
            with open(out, "rb") as f:
                self.assertEqual(f.read(), pack_package.pack_folder(tree))
            self.assertEqual(pack_package.main(["pack", os.path.join(work, "missing"), out + "2"]), 1)
            self.assertFalse(os.path.exists(out + "2"))


if __name__ == "__main__":
    unittest.main()
