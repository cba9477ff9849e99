#!/usr/bin/env bash
# Makes the certificate fixtures of the PKI tests with the host's openssl
# command: self-signed certificates of RSA, SM2 and several EC keys, with the
# signature algorithms the parser knows and two it refuses. The files are kept
# in the repository; run this again only to replace them.
#   tools/pki/make-cert-fixtures.sh [output folder]
set -euo pipefail
out=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/tests/support/pki/certs"}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ext=ext.cnf
cat > "$ext" <<'CNF'
[v3]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature, keyEncipherment, keyCertSign
subjectKeyIdentifier = hash
CNF

self_signed() {  # name key digest-option [more options...]
  local name=$1 key=$2; shift 2
  openssl req -new -key "$key" -subj "/C=CN/O=Fixture/CN=$name" -out "$name.csr" "$@" 2>/dev/null
  openssl x509 -req -in "$name.csr" -signkey "$key" -days 3650 -set_serial 0x0102030405 \
    -extfile "$ext" -extensions v3 -outform DER -out "$out/$name.der" "$@"
}

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key 2>/dev/null
self_signed rsa2048-sha256 rsa.key -sha256
# The same key as RSAPrivateKey, for the private-key codec.
openssl rsa -in rsa.key -traditional -outform DER -out "$out/rsa2048-private.key" 2>/dev/null
# Version 1: no extensions and no version element.
openssl x509 -req -in rsa2048-sha256.csr -signkey rsa.key -days 3650 -sha1 -outform DER \
  -out "$out/rsa2048-sha1-v1.der"
openssl x509 -req -in rsa2048-sha256.csr -signkey rsa.key -days 3650 -sha256 -sigopt rsa_padding_mode:pss \
  -extfile "$ext" -extensions v3 -outform DER -out "$out/rsa2048-pss.der"

for curve in prime256v1 secp384r1 secp224k1; do
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:$curve -pkeyopt ec_param_enc:named_curve \
    -out $curve.key 2>/dev/null
done
self_signed ec-p256-sha256 prime256v1.key -sha256
self_signed ec-p384-sha384 secp384r1.key -sha384
self_signed ec-secp224k1-sha256 secp224k1.key -sha256
self_signed ec-p256-sha224 prime256v1.key -sha224

openssl genpkey -algorithm SM2 -out sm2.key 2>/dev/null
openssl req -new -key sm2.key -subj "/C=CN/O=Fixture/CN=sm2-sm3" -sm3 -sigopt distid:1234567812345678 \
  -out sm2.csr 2>/dev/null
openssl x509 -req -in sm2.csr -signkey sm2.key -days 3650 -sm3 -sigopt distid:1234567812345678 \
  -vfyopt distid:1234567812345678 -set_serial 7 -extfile "$ext" -extensions v3 -outform DER \
  -out "$out/sm2-sm3.der"
ls -l "$out"
