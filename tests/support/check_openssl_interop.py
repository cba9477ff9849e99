#!/usr/bin/env python3
"""Checks with the openssl command what the crypto suite wrote to
ec_interop_out.txt: ECDSA and SM2 signatures by the fixture keys, ECDH public
keys with their shared X, and SM2 ciphertexts to the fixture SM2 key; and to
rsa_interop_out.txt beside it: generated RSA keys, each of which must pass
openssl's key check at its stated size.

Usage: check_openssl_interop.py OUTPUT_FILE KEY_FOLDER
"""
import os
import subprocess
import sys
import tempfile

OIDS = {
    "prime192v1": "1.2.840.10045.3.1.1", "secp224r1": "1.3.132.0.33", "prime256v1": "1.2.840.10045.3.1.7",
    "secp384r1": "1.3.132.0.34", "secp521r1": "1.3.132.0.35", "secp192k1": "1.3.132.0.31",
    "secp224k1": "1.3.132.0.32", "secp256k1": "1.3.132.0.10",
}
EXPECTED = {"ecdsa": 48, "ecdh": 8, "sm2sig": 3, "sm2enc": 3, "rsakey": 2}


def der(tag, body):
    n = len(body)
    if n < 0x80:
        length = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + length + body


def der_int(value):
    raw = value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big")
    return der(0x02, raw)


def der_oid(dotted):
    parts = [int(p) for p in dotted.split(".")]
    body = bytes([40 * parts[0] + parts[1]])
    for p in parts[2:]:
        chunk = [p & 0x7F]
        p >>= 7
        while p:
            chunk.insert(0, 0x80 | (p & 0x7F))
            p >>= 7
        body += bytes(chunk)
    return der(0x06, body)


def signature_der(rs):
    half = len(rs) // 2
    return der(0x30, der_int(int.from_bytes(rs[:half], "big")) + der_int(int.from_bytes(rs[half:], "big")))


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, capture_output=True)


def main():
    out_file, keys = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp()
    def path(name, content=None):
        p = os.path.join(tmp, name)
        if content is not None:
            with open(p, "wb") as f:
                f.write(content)
        return p
    def public(curve):
        p = path(f"{curve}-pub.pem")
        subprocess.run(["openssl", "pkey", "-in", os.path.join(keys, f"{curve}-a.pem"), "-pubout", "-out", p],
                       check=True, capture_output=True)
        return p

    seen = {k: 0 for k in EXPECTED}
    failures = []
    lines = []
    for name in (out_file, os.path.join(os.path.dirname(out_file), "rsa_interop_out.txt")):
        with open(name) as f:
            lines += [line.split() for line in f if line.strip()]
    for fields in lines:
        kind = fields[0]
        seen[kind] += 1
        if kind == "ecdsa":
            curve, message, sig = fields[1], bytes.fromhex(fields[2]), bytes.fromhex(fields[3])
            r = openssl("dgst", "-sha256", "-verify", public(curve), "-signature",
                        path("sig.der", signature_der(sig)), path("m", message))
            ok = r.returncode == 0
        elif kind == "ecdh":
            curve, point, shared = fields[1], bytes.fromhex(fields[2]), bytes.fromhex(fields[3])
            half = len(point) // 2
            field = (len(bytes.fromhex(fields[3])) if curve != "secp224k1" else 28)
            encoded = b"\x04" + point[half - field:half] + point[2 * half - field:]
            spki = der(0x30, der(0x30, der_oid("1.2.840.10045.2.1") + der_oid(OIDS[curve])) +
                       der(0x03, b"\x00" + encoded))
            peer = path("peer.der", spki)
            r = openssl("pkeyutl", "-derive", "-inkey", os.path.join(keys, f"{curve}-a.pem"), "-peerkey", peer,
                        "-peerform", "DER")
            ok = r.returncode == 0 and int.from_bytes(r.stdout, "big") == int.from_bytes(shared, "big")
        elif kind == "sm2sig":
            message, sig = bytes.fromhex(fields[1]), bytes.fromhex(fields[2])
            r = openssl("pkeyutl", "-verify", "-pubin", "-inkey", public("SM2"), "-rawin", "-digest", "sm3",
                        "-pkeyopt", "distid:1234567812345678", "-in", path("m", message), "-sigfile",
                        path("sig.der", signature_der(sig)))
            ok = r.returncode == 0
        elif kind == "sm2enc":
            message, c = bytes.fromhex(fields[1]), bytes.fromhex(fields[2])
            body = (der_int(int.from_bytes(c[:32], "big")) + der_int(int.from_bytes(c[32:64], "big")) +
                    der(0x04, c[64:96]) + der(0x04, c[96:]))
            r = openssl("pkeyutl", "-decrypt", "-inkey", os.path.join(keys, "SM2-a.pem"), "-in",
                        path("c.der", der(0x30, body)))
            ok = r.returncode == 0 and r.stdout == message
        elif kind == "rsakey":
            # RSAPrivateKey { 0, n, e, d, p, q, dp, dq, qinv }, built here from the parts.
            bits, parts = int(fields[1]), [int(h, 16) for h in fields[2:10]]
            key = path("rsa.der", der(0x30, der_int(0) + b"".join(der_int(v) for v in parts)))
            r = openssl("rsa", "-inform", "DER", "-in", key, "-check", "-noout")
            text = openssl("rsa", "-inform", "DER", "-in", key, "-noout", "-text").stdout.decode()
            ok = (r.returncode == 0 and b"RSA key ok" in r.stdout and
                  text.startswith(f"Private-Key: ({bits} bit, 2 primes)") and parts[1] == 65537)
        else:
            ok = False
        if not ok:
            failures.append(" ".join(fields[:2]))
    for kind, count in EXPECTED.items():
        if seen[kind] != count:
            failures.append(f"{kind}: {seen[kind]} results, {count} expected")
    for failure in failures:
        print("openssl does not accept:", failure)
    print(f"{len(lines) - len(failures)} of {len(lines)} results accepted by openssl")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
