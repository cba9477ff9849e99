#!/usr/bin/env python3
"""Writes tests/crypto/rsa_fixtures.h: RSA keys made by the host's openssl and
signatures and ciphertexts made with them by openssl, for the RSA and key-blob
tests. Run from anywhere; needs the openssl command."""

import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "crypto", "rsa_fixtures.h")
MESSAGE = b"Signed by one implementation, checked by another."


def run(*args, data=None):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout


def key_parts(pem, length):
    text = run("openssl", "rsa", "-in", pem, "-text", "-noout").decode()
    names = ["modulus", "publicExponent", "privateExponent", "prime1", "prime2", "exponent1", "exponent2",
             "coefficient"]
    parts = {}
    for name in names:
        if name == "publicExponent":
            parts[name] = int(re.search(r"publicExponent: (\d+)", text).group(1))
            continue
        block = re.search(name + r":\n((?:\s+[0-9a-f:]+\n)+)", text).group(1)
        parts[name] = int(re.sub(r"[\s:]", "", block), 16)
    width = {"modulus": length, "privateExponent": length}
    return {k: v.to_bytes(width.get(k, length // 2) if k != "publicExponent" else 4, "big") for k, v in parts.items()}


def sign(pem, digest, *opts):
    with tempfile.NamedTemporaryFile() as msg:
        msg.write(MESSAGE)
        msg.flush()
        args = ["openssl", "dgst", "-" + digest, "-sign", pem]
        for o in opts:
            args += ["-sigopt", o]
        return run(*args, msg.name)


def pkeyutl(pem, data, *opts, encrypt=False):
    args = ["openssl", "pkeyutl", "-encrypt" if encrypt else "-sign", "-inkey", pem]
    for o in opts:
        args += ["-pkeyopt", o]
    return run(*args, data=data)


def c_bytes(name, data):
    body = ", ".join("0x%02x" % b for b in data)
    return "inline constexpr uint8_t %s[] = {%s};\n" % (name, body)


def main():
    lines = ["#pragma once\n",
             "// Made by tests/support/make_rsa_fixtures.py with the host's openssl: keys,\n",
             "// and signatures and ciphertexts that openssl made with them.\n\n",
             "#include <cstdint>\n\n",
             "namespace rsa_fixtures {\n\n"]
    lines.append(c_bytes("kMessage", MESSAGE))
    with tempfile.TemporaryDirectory() as tmp:
        for bits, length in ((1024, 128), (2048, 256), (1017, 128)):
            pem = os.path.join(tmp, "k%d.pem" % bits)
            run("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:%d" % bits, "-out", pem)
            p = key_parts(pem, length)
            tag = "k%d" % bits
            for field, name in (("modulus", "N"), ("publicExponent", "E"), ("privateExponent", "D"),
                                ("prime1", "P"), ("prime2", "Q"), ("exponent1", "Dp"), ("exponent2", "Dq"),
                                ("coefficient", "Qinv")):
                lines.append(c_bytes("%s%s" % (tag, name), p[field]))
            if bits == 1024:
                for digest in ("md5", "sha1", "sha256", "sha384", "sha512", "sha3-256", "sha3-512"):
                    lines.append(c_bytes("%sPkcs1%s" % (tag, digest.replace("-", "_").upper()), sign(pem, digest)))
                md5sha1 = run("openssl", "dgst", "-md5", "-binary", data=MESSAGE) + \
                    run("openssl", "dgst", "-sha1", "-binary", data=MESSAGE)
                lines.append(c_bytes("%sPkcs1Md5Sha1" % tag,
                                     pkeyutl(pem, md5sha1, "rsa_padding_mode:pkcs1", "digest:md5-sha1")))
                for salt, name in (("32", "Pss32"), ("max", "PssMax"), ("0", "Pss0")):
                    lines.append(c_bytes("%s%sSha256" % (tag, name),
                                         sign(pem, "sha256", "rsa_padding_mode:pss", "rsa_pss_saltlen:" + salt)))
                raw = bytes([0]) + bytes(range(1, 128))
                lines.append(c_bytes("%sRawPlain" % tag, raw))
                lines.append(c_bytes("%sRawCipher" % tag, pkeyutl(pem, raw, "rsa_padding_mode:none", encrypt=True)))
            elif bits == 2048:
                lines.append(c_bytes("%sPkcs1SHA256" % tag, sign(pem, "sha256")))
                lines.append(c_bytes("%sPss20Sha1" % tag,
                                     sign(pem, "sha1", "rsa_padding_mode:pss", "rsa_pss_saltlen:20")))
            else:
                lines.append(c_bytes("%sPss32Sha256" % tag,
                                     sign(pem, "sha256", "rsa_padding_mode:pss", "rsa_pss_saltlen:32")))
    lines.append("\n}  // namespace rsa_fixtures\n")
    with open(OUT, "w") as f:
        f.writelines(lines)
    subprocess.run(["clang-format", "-i", OUT], check=True)


if __name__ == "__main__":
    main()
