#!/usr/bin/env python3
"""Makes the fixtures that the EC and SM2 tests compare against: keys, ECDH
results, ECDSA and SM2 signatures and SM2 ciphertexts, all produced by the
openssl command. Writes tests/crypto/openssl_fixtures.h and the private keys
under tests/support/openssl-keys/ (the interop check uses them again).

Run from the repository root: python3 tests/support/make_openssl_fixtures.py
"""
import hashlib
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KEYS = os.path.join(ROOT, "tests", "support", "openssl-keys")
HEADER = os.path.join(ROOT, "tests", "crypto", "openssl_fixtures.h")

# openssl name, curve code, byte length (of the order), field bytes
CURVES = [
    ("SM2", 2, 32, 32),
    ("prime192v1", 257, 24, 24),
    ("secp224r1", 258, 28, 28),
    ("prime256v1", 259, 32, 32),
    ("secp384r1", 260, 48, 48),
    ("secp521r1", 261, 66, 66),
    ("secp192k1", 273, 24, 24),
    ("secp224k1", 274, 29, 28),
    ("secp256k1", 275, 32, 32),
]


def run(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def der_items(blob):
    """The contents of the items of a DER SEQUENCE, in order."""
    assert blob[0] == 0x30
    pos, items = 2, []
    if blob[1] & 0x80:
        pos = 2 + (blob[1] & 0x7F)
    while pos < len(blob):
        tag, length = blob[pos], blob[pos + 1]
        pos += 2
        if length & 0x80:
            n = length & 0x7F
            length = int.from_bytes(blob[pos:pos + n], "big")
            pos += n
        items.append(blob[pos:pos + length])
        pos += length
    return items


def number(raw, width):
    return int.from_bytes(raw, "big").to_bytes(width, "big")


def key_numbers(pem, width, field):
    text = run("pkey", "-in", pem, "-text", "-noout").decode()
    def block(label):
        lines = text.split(label + ":")[1].splitlines()[1:]
        hexes = []
        for line in lines:
            if not line.startswith("    "):
                break
            hexes.append(line.strip().replace(":", ""))
        return bytes.fromhex("".join(hexes))
    d = number(block("priv"), width)
    pub = block("pub")
    assert pub[0] == 4 and len(pub) == 1 + 2 * field
    x = number(pub[1:1 + field], width)
    y = number(pub[1 + field:], width)
    return d, x, y


def new_key(name, label):
    pem = os.path.join(KEYS, f"{name}-{label}.pem")
    if not os.path.exists(pem):
        run("genpkey", "-algorithm", "EC", "-pkeyopt", f"ec_paramgen_curve:{name}", "-out", pem)
    return pem


SCRATCH = tempfile.mkdtemp()


def public_pem(pem):
    out = os.path.join(SCRATCH, os.path.basename(pem).replace(".pem", "-pub.pem"))
    run("pkey", "-in", pem, "-pubout", "-out", out)
    return out


def messages_for(name):
    # On curves whose order is not a whole number of bytes, take messages whose
    # digest starts with a set bit as well as ones with a clear bit.
    found = {0: [], 1: []}
    i = 0
    while len(found[0]) < 3 or len(found[1]) < 3:
        m = f"openssl interop {name} #{i}".encode()
        top = hashlib.sha256(m).digest()[0] >> 7
        if len(found[top]) < 3:
            found[top].append(m)
        i += 1
    return found[0] + found[1]


def c_hex(b):
    return '"' + b.hex().upper() + '"'


def main():
    os.makedirs(KEYS, exist_ok=True)
    rows, sigs, sm2 = [], [], []
    for name, code, width, field in CURVES:
        a, b = new_key(name, "a"), new_key(name, "b")
        da, xa, ya = key_numbers(a, width, field)
        db, xb, yb = key_numbers(b, width, field)
        shared = b""
        if name != "SM2":
            shared = number(run("pkeyutl", "-derive", "-inkey", a, "-peerkey", public_pem(b)), width)
        rows.append((code, da, xa, ya, db, xb, yb, shared))
        for m in messages_for(name):
            if name == "SM2":
                der = run("pkeyutl", "-sign", "-inkey", a, "-rawin", "-digest", "sm3", "-pkeyopt",
                          "distid:1234567812345678", data=m)
            else:
                der = run("dgst", "-sha256", "-sign", a, data=m)
            r, s = der_items(der)
            sigs.append((code, m, number(r, width) + number(s, width)))
    pub = public_pem(os.path.join(KEYS, "SM2-a.pem"))
    for m in [b"x", b"openssl interop SM2 ciphertext", bytes(range(200))]:
        x1, y1, c3, c2 = der_items(run("pkeyutl", "-encrypt", "-pubin", "-inkey", pub, data=m))
        sm2.append((m, number(x1, 32) + number(y1, 32) + c3 + c2))

    out = ["#pragma once",
           "// Made by the openssl command (tests/support/make_openssl_fixtures.py);",
           "// the private keys are in tests/support/openssl-keys/.",
           "",
           "#include <cstdint>",
           "",
           "struct OpensslKeyPairs {",
           "    uint32_t curve;",
           "    const char *da, *xa, *ya, *db, *xb, *yb;",
           "    const char* shared_x;  // X of dA x QB, empty where openssl derives none",
           "};",
           "inline constexpr OpensslKeyPairs kOpensslKeyPairs[] = {"]
    for code, da, xa, ya, db, xb, yb, shared in rows:
        out.append(f"    {{{code}, {c_hex(da)}, {c_hex(xa)}, {c_hex(ya)}, {c_hex(db)}, {c_hex(xb)}, "
                   f"{c_hex(yb)}, {c_hex(shared)}}},")
    out += ["};", "",
            "// Signatures by key a: ECDSA over SHA-256, SM2 over SM3(Z || M) with the",
            "// default user ID; raw r || s.",
            "struct OpensslSignature {",
            "    uint32_t curve;",
            "    const char* message;",
            "    const char* signature;",
            "};",
            "inline constexpr OpensslSignature kOpensslSignatures[] = {"]
    for code, m, sig in sigs:
        out.append(f'    {{{code}, "{m.decode()}", {c_hex(sig)}}},')
    out += ["};", "",
            "// SM2 ciphertexts to key a of the SM2 curve, C1 || C3 || C2.",
            "struct OpensslSm2Cipher {",
            "    const char* message;",
            "    const char* cipher;",
            "};",
            "inline constexpr OpensslSm2Cipher kOpensslSm2Ciphers[] = {"]
    for m, c in sm2:
        out.append(f"    {{{c_hex(m)}, {c_hex(c)}}},")
    out += ["};", ""]
    with open(HEADER, "w") as f:
        f.write("\n".join(out))
    subprocess.run(["clang-format", "-i", HEADER], check=True)


if __name__ == "__main__":
    sys.exit(main())
