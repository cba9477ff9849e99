#!/usr/bin/env python3
"""Reads the XML files the platform tests write with Python's own parser and
codecs, and has the tests read a Big5 file that Python wrote.

    xml_readback.py RUN_TEST TEST_PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

WORDS = {"gbk": "中文", "gb18030": "中文€", "utf8": "中文"}
BIG5 = "許功蓋 中文"  # second bytes 0x5C, the backslash
DECLARED = {"gbk": "gbk", "gb18030": "GB18030"}
CASE = "child: write the encoding samples for an outside reader"


def parse(raw, codec):
    # expat reads UTF-8 itself; for the multi-byte Chinese code pages Python's
    # codec decodes the bytes first.
    if codec == "utf-8":
        return ET.fromstring(raw)
    declaration, body = raw.decode(codec).split("?>", 1)
    if f'encoding="{DECLARED[codec]}"' not in declaration:
        raise AssertionError(f"declaration {declaration!r}")
    return ET.fromstring(body)


def main():
    run_test, program = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "big5.xml"), "wb") as f:
            f.write(f'<?xml version="1.0" encoding="big5"?>\n<s k="{BIG5}">{BIG5}</s>\n'.encode("big5"))
        env = dict(os.environ, TQ_XML_SAMPLES="Z:" + folder.replace("/", "\\"))
        run = subprocess.run([run_test, program, "--no-skip", f"--test-case={CASE}"], env=env)
        if run.returncode != 0:
            failures.append(f"the test program ended with {run.returncode}")
        for name, codec in (("gbk", "gbk"), ("gb18030", "gb18030"), ("utf8", "utf-8")):
            try:
                with open(os.path.join(folder, name + ".xml"), "rb") as f:
                    item = parse(f.read(), codec).find("Item")
                if item is None or item.text != WORDS[name] or item.get("Name") != WORDS[name]:
                    failures.append(f"{name}: read back {item.text if item is not None else None!r}")
            except Exception as e:  # a missing or unreadable file
                failures.append(f"{name}: {e}")
        try:
            with open(os.path.join(folder, "big5-read.txt"), "rb") as f:
                lines = f.read().split(b"\n")
            if lines[0] != b"-1" or lines[1].decode("big5") != BIG5 or lines[2].decode("big5") != BIG5:
                failures.append(f"big5: the program read {lines!r}")
        except Exception as e:
            failures.append(f"big5: {e}")
    for failure in failures:
        print("FAILED:", failure)
    print("XML read back by Python:", "failed" if failures else "all samples match")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
