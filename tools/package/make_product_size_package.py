#!/usr/bin/env python3
"""Makes a package folder of the product's size for the system test and the
benchmark: at scale 1, 16 MB of files, 99 install and 27 uninstall actions, with the sample product's texts.

    make_product_size_package.py SAMPLE_SCRIPT OUTPUT_FOLDER [SCALE]

Besides PackageFiles/ it writes manifest.txt, one line per file
("file <relative path> <size>") and per registry value
("reg <subkey> <value name> <data>"), for the bare-writer benchmark.
The file contents are pseudo-random and fixed by the scale, so that two runs
make the same package.
"""

import os
import random
import re
import sys

TOTAL_BYTES = 16 * 1024 * 1024
FILES = 60
FOLDERS = ["bin", "res", "data"]
REG_VALUES = 35
PRODUCT_CODE = "{8A7B2C1D-5E4F-4A3B-9C8D-7E6F5A4B3C2D}"
INSTALL_DIR = r"$(pf)\TqSample\ProductSize"
SETTINGS_KEY = r"Software\TqSample\ProductSize"


def actions(scale):
    files = FILES * scale
    sizes = [TOTAL_BYTES // FILES] * files
    install = ['    <KillProcess Name="TqHolder.exe"/>']
    uninstall = ['    <KillProcess Name="TqHolder.exe"/>']
    manifest = []
    for i in range(files):
        folder = FOLDERS[i % len(FOLDERS)]
        name = f"{folder}\\file{i:04d}.bin"
        install.append(f'    <File Src="$(srcroot)PackageFiles\\{name}" Dest="$(InstallDir)\\{name}"/>')
        manifest.append(f"file {name} {sizes[i]}")
    for i in range(REG_VALUES * scale):
        data = f"value {i:05d} of the product-size package"
        install.append(f'    <AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="{SETTINGS_KEY}\\Group{i % 7}" '
                       f'ValueName="Value{i:05d}" ValueType="REG_SZ" ValueData="{data}"/>')
        manifest.append(f"reg {SETTINGS_KEY}\\Group{i % 7} Value{i:05d} {data}")
    install.append(f'    <AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(UninstallKey)" ValueName="DisplayVersion" '
                   f'ValueType="REG_SZ" ValueData="$(Version)"/>')
    install.append(f'    <AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(UninstallKey)" ValueName="UninstallString" '
                   f'ValueType="REG_SZ" ValueData="$(InstallDir)\\$(UninstallerName)"/>')
    install.append('    <File Src="$(srcexe)" Dest="$(InstallDir)\\$(UninstallerName)"/>')
    uninstall_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_CODE
    manifest.append(f"reg {uninstall_key} DisplayVersion 1.2.0.0")
    manifest.append(f"reg {uninstall_key} UninstallString uninstaller")
    for i in range(19 * scale):
        folder = FOLDERS[i % len(FOLDERS)]
        uninstall.append(f'    <DelFile Src="$(InstallDir)\\{folder}\\file{i:04d}.bin"/>')
    for folder in FOLDERS:
        uninstall.append(f'    <DelDir Src="$(InstallDir)\\{folder}" CheckIsEmpty="false"/>')
    uninstall.append(f'    <DelRegister Root="HKEY_LOCAL_MACHINE" SubKey="{SETTINGS_KEY}"/>')
    uninstall.append('    <DelRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(UninstallKey)"/>')
    uninstall.append('    <DelDir Src="$(InstallDir)" CheckIsEmpty="false"/>')
    uninstall.append('    <DelDir Src="$(pf)\\TqSample" CheckIsEmpty="true"/>')
    return install, uninstall, manifest, sizes


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    sample, out = sys.argv[1], sys.argv[2]
    scale = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    with open(sample, encoding="utf-8") as f:
        script = f.read()
    install, uninstall, manifest, sizes = actions(scale)

    def replace_list(text, name, lines):
        pattern = re.compile(r'(<Action name="' + re.escape(name) + r'">).*?(</Action>)', re.S)
        if not pattern.search(text):
            sys.exit(f"no action list {name} in {sample}")
        return pattern.sub(lambda m: m.group(1) + "\n" + "\n".join(lines) + "\n  " + m.group(2), text, count=1)

    script = replace_list(script, "Insall", install)
    script = replace_list(script, "Uninstall", uninstall)
    for tag, value in (("ProductCode", PRODUCT_CODE), ("ProductName", "TQ Product Size Test"),
                       ("InstallDir", INSTALL_DIR), ("UninstallerName", "Uninstall.exe")):
        script = re.sub(f"<{tag}>.*?</{tag}>", lambda m, t=tag, v=value: f"<{t}>{v}</{t}>", script, count=1)

    files = os.path.join(out, "PackageFiles")
    rng = random.Random(20261229 + scale)
    for i, size in enumerate(sizes):
        folder = os.path.join(files, FOLDERS[i % len(FOLDERS)])
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{i:04d}.bin"), "wb") as f:
            f.write(rng.randbytes(size))
    with open(os.path.join(files, "SetupScript.xml"), "w", encoding="utf-8") as f:
        f.write(script)
    with open(os.path.join(out, "manifest.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(manifest) + "\n")
    print(f"{len(install)} install actions, {len(uninstall)} uninstall actions, {sum(sizes)} bytes of files")


if __name__ == "__main__":
    main()
