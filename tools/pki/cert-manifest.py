#!/usr/bin/env python3
"""Writes the DER form of certificates and a manifest of what the host's
openssl command reads in each, for the PKI tests to compare against.

  cert-manifest.py OUT_DIR CERT...

Each CERT may be PEM or DER. OUT_DIR receives NNN.der for each and
manifest.txt with one line per certificate:
  file|signature algorithm|key algorithm|curve or -|key bits|public key hex
The public key is the RSA modulus or the EC point (04 || X || Y) as openssl
prints it."""
import os
import re
import subprocess
import sys


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, capture_output=True, check=True).stdout


def main():
    out_dir, certs = sys.argv[1], sys.argv[2:]
    if not certs:
        sys.exit("no certificates given")
    os.makedirs(out_dir, exist_ok=True)
    lines = []
    for i, path in enumerate(sorted(certs)):
        raw = open(path, "rb").read()
        form = "PEM" if b"-----BEGIN" in raw else "DER"
        der = openssl("x509", "-inform", form, "-outform", "DER", data=raw)
        name = "%03d.der" % i
        open(os.path.join(out_dir, name), "wb").write(der)
        text = openssl("x509", "-inform", "DER", "-noout", "-text", data=der).decode()
        sig = re.search(r"Signature Algorithm: (\S+)", text).group(1)
        key = re.search(r"Public Key Algorithm: (\S+)", text).group(1)
        bits = re.search(r"Public-Key: \((\d+) bit\)", text).group(1)
        curve = re.search(r"ASN1 OID: (\S+)", text)
        pub = openssl("x509", "-inform", "DER", "-noout", "-pubkey", data=der)
        pubtext = openssl("pkey", "-pubin", "-noout", "-text", data=pub).decode()
        block = re.search(r"(?:Modulus|pub):\s*\n((?:\s+[0-9a-f:]+\n)+)", pubtext)
        hexkey = re.sub(r"[\s:]", "", block.group(1)) if block else "-"
        if key == "rsaEncryption":
            hexkey = hexkey[2:] if hexkey.startswith("00") else hexkey
        lines.append("|".join([name, sig, key, curve.group(1) if curve else "-", bits, hexkey, os.path.basename(path)]))
    with open(os.path.join(out_dir, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
