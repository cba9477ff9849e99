#!/usr/bin/env python3
"""Writes an NSIS script that installs and uninstalls what a package folder's
setup script does, for the benchmark's peer installer: the same files into the
same folders, the same registry values, an uninstaller written beside them,
and an uncompressed data block.

    make_nsis_script.py PACKAGE_FOLDER OUTPUT.nsi

makensis then builds OUTPUT.exe beside the script. The package folder holds
PackageFiles/SetupScript.xml, as make_product_size_package.py writes it. The
actions of its "Insall" and "Uninstall" lists become NSIS instructions:

    File            SetOutPath and File (the source taken from the folder);
                    a source of $(srcexe) becomes WriteUninstaller
    AddRegister     WriteRegStr, WriteRegDWORD or WriteRegBin
    DelFile         Delete
    DelDir          RMDir /r, or RMDir when CheckIsEmpty is true (the default)
    DelRegister     DeleteRegKey, or DeleteRegValue with a ValueName
    KillProcess     nothing: NSIS has no such instruction, and in the
                    benchmark no such program runs

Any other action, or a folder keyword without an NSIS counterpart, stops the
tool with a message, so that the peer never silently does less.
"""

import ntpath
import os
import re
import sys
import xml.etree.ElementTree as ET

# Folder keywords as a 32-bit NSIS installer names them.
FOLDER_KEYWORDS = {
    "pf": "$PROGRAMFILES",
    "pf32": "$PROGRAMFILES32",
    "pf64": "$PROGRAMFILES64",
    "win": "$WINDIR",
    "commonappdata": "$COMMONPROGRAMDATA",
}
ROOTS = {
    "HKEY_CLASSES_ROOT": "HKCR",
    "HKEY_CURRENT_USER": "HKCU",
    "HKEY_LOCAL_MACHINE": "HKLM",
    "HKEY_USERS": "HKU",
    "HKEY_CURRENT_CONFIG": "HKCC",
}
MACRO = re.compile(r"\$\(([^)]*)\)")
SOURCE_ROOT = "\0srcroot\0"
SOURCE_EXE = "\0srcexe\0"


class ScriptError(Exception):
    pass


def nsis_literal(text):
    """Text as it stands inside an NSIS string in double quotes."""
    return text.replace("$", "$$").replace('"', '$\\"').replace("\n", "$\\n").replace("\r", "$\\r")


class Macros:
    """The script's values and folder keywords, expanded into NSIS text."""

    def __init__(self, root):
        self.values = {}
        for section in ("SetupInfo", "CustomInfo"):
            for element in root.findall(section):
                for child in element:
                    self.values[child.tag] = child.text or ""

    def expand(self, text, seen=()):
        out = []
        position = 0
        for match in MACRO.finditer(text):
            out.append(nsis_literal(text[position:match.start()]))
            out.append(self.lookup(match.group(1), seen))
            position = match.end()
        out.append(nsis_literal(text[position:]))
        return "".join(out)

    def lookup(self, name, seen):
        if name in seen:
            raise ScriptError(f"the value {name} refers to itself")
        if name in self.values:
            return self.expand(self.values[name], seen + (name,))
        if name == "srcroot":
            return SOURCE_ROOT
        if name == "srcexe":
            return SOURCE_EXE
        if name in FOLDER_KEYWORDS:
            return FOLDER_KEYWORDS[name]
        raise ScriptError(f"no NSIS counterpart for $({name})")


def action_list(root, name):
    for element in root.findall("Action"):
        if element.get("name") == name:
            return list(element)
    raise ScriptError(f"no action list {name}")


def flag(element, name, default):
    value = element.get(name)
    return default if value is None else value.lower() == "true"


def registry_target(element, macros):
    root = ROOTS.get(element.get("Root", ""))
    if not root:
        raise ScriptError(f"unknown root {element.get('Root')!r}")
    return root, macros.expand(element.get("SubKey", ""))


def with_view(element, lines):
    if flag(element, "Key64", False):
        return ["  SetRegView 64"] + lines + ["  SetRegView 32"]
    return lines


def install_lines(actions, macros, package):
    lines = []
    out_path = None
    for element in actions:
        kind = element.tag
        if kind == "KillProcess":
            continue
        if kind == "File":
            source = macros.expand(element.get("Src", ""))
            dest = macros.expand(element.get("Dest", ""))
            if source == SOURCE_EXE:
                lines.append(f'  WriteUninstaller "{dest}"')
                continue
            if not source.startswith(SOURCE_ROOT) or source.endswith(("\\", "*")):
                raise ScriptError(f"a File source outside the package or a folder copy: {element.get('Src')}")
            relative = source[len(SOURCE_ROOT):].replace("$$", "$").split("\\")
            local = os.path.join(package, *relative)
            if not os.path.isfile(local):
                raise ScriptError(f"no file {local}")
            folder, name = ntpath.split(dest)
            if folder != out_path:
                lines.append(f'  SetOutPath "{folder}"')
                out_path = folder
            lines.append(f'  File "/oname={name}" "{nsis_literal(os.path.abspath(local))}"')
        elif kind == "AddRegister":
            root, subkey = registry_target(element, macros)
            name = macros.expand(element.get("ValueName", ""))
            data = macros.expand(element.get("ValueData", ""))
            value_type = element.get("ValueType", "")
            instruction = {"REG_SZ": "WriteRegStr", "REG_DWORD": "WriteRegDWORD", "REG_BINARY": "WriteRegBin"}
            if value_type not in instruction:
                raise ScriptError(f"unknown value type {value_type!r}")
            lines += with_view(element, [f'  {instruction[value_type]} {root} "{subkey}" "{name}" "{data}"'])
        else:
            raise ScriptError(f"no NSIS counterpart for the install action {kind}")
    return lines


def uninstall_lines(actions, macros):
    lines = []
    for element in actions:
        kind = element.tag
        if kind == "KillProcess":
            continue
        if kind == "DelFile":
            lines.append(f'  Delete "{macros.expand(element.get("Src", ""))}"')
        elif kind == "DelDir":
            option = "" if flag(element, "CheckIsEmpty", True) else "/r "
            lines.append(f'  RMDir {option}"{macros.expand(element.get("Src", ""))}"')
        elif kind == "DelRegister":
            root, subkey = registry_target(element, macros)
            name = element.get("ValueName")
            if name:
                lines += with_view(element, [f'  DeleteRegValue {root} "{subkey}" "{macros.expand(name)}"'])
            else:
                lines += with_view(element, [f'  DeleteRegKey {root} "{subkey}"'])
        else:
            raise ScriptError(f"no NSIS counterpart for the uninstall action {kind}")
    return lines


def make_script(package, script_path, output):
    root = ET.parse(script_path).getroot()
    macros = Macros(root)
    install = install_lines(action_list(root, "Insall"), macros, package)
    uninstall = uninstall_lines(action_list(root, "Uninstall"), macros)
    name = macros.expand("$(ProductName)")
    exe = os.path.splitext(os.path.basename(output))[0] + ".exe"
    header = [
        f"; The peer of {os.path.abspath(script_path)}, written by make_nsis_script.py.",
        "Unicode true",
        "SetCompress off",
        f'Name "{name}"',
        f'OutFile "{exe}"',
        f'InstallDir "{macros.expand("$(InstallDir)")}"',
        "RequestExecutionLevel admin",
        "",
        'Section "Install"',
    ]
    return "\n".join(header + install + ["SectionEnd", "", 'Section "Uninstall"'] + uninstall +
                     ["SectionEnd", ""])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    package, output = sys.argv[1], sys.argv[2]
    script_path = os.path.join(package, "PackageFiles", "SetupScript.xml")
    try:
        text = make_script(package, script_path, output)
    except (ScriptError, ET.ParseError, OSError) as error:
        sys.exit(f"make_nsis_script.py: {error}")
    with open(output, "w", encoding="utf-8-sig") as f:
        f.write(text)


if __name__ == "__main__":
    main()
