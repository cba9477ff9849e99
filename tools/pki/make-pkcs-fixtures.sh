#!/usr/bin/env bash
# Makes the PKCS#12 and issuing fixtures of the PKI tests with the host's
# openssl command: three small certificate authorities (RSA, SM2, EC P-256)
# with their keys as PKCS#8, and PFX files of RSA, SM2 and EC end-entity keys
# in the legacy PKCS#12 schemes and in PBES2 with AES. The password is the
# tests' (tests/support/pki/pkcs_fixtures.h). The files are kept in the
# repository; run this again only to replace them.
#   tools/pki/make-pkcs-fixtures.sh [output folder]
set -euo pipefail
out=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/tests/support/pki/pkcs"}
pass=Fixture-Pass1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > ext.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
CNF

sm2opts=(-sm3 -sigopt distid:1234567812345678)
key() {  # name algorithm-options...
  local name=$1; shift
  openssl genpkey "$@" -out "$name.key" 2>/dev/null
  openssl pkcs8 -topk8 -nocrypt -in "$name.key" -outform DER -out "$out/$name-key.p8"
}
# x509 checks the request's signature too; for SM2 it needs the ID for that.
vfy() { case "$*" in *distid*) echo -vfyopt distid:1234567812345678 ;; esac; }
ca() {  # name digest-options...
  local name=$1; shift
  openssl req -new -key "$name.key" -subj "/C=CN/O=Fixture/CN=$name" -out "$name.csr" "$@" 2>/dev/null
  openssl x509 -req -in "$name.csr" -signkey "$name.key" -days 7300 -set_serial 1 -extfile ext.cnf \
    -extensions ca -out "$name.pem" "$@" $(vfy "$@")
  openssl x509 -in "$name.pem" -outform DER -out "$out/$name.der"
}
leaf() {  # name ca digest-options...
  local name=$1 issuer=$2; shift 2
  openssl req -new -key "$name.key" -subj "/C=CN/O=Fixture/CN=$name" -out "$name.csr" "$@" 2>/dev/null
  openssl x509 -req -in "$name.csr" -CA "$issuer.pem" -CAkey "$issuer.key" -days 7300 -set_serial 2 \
    -extfile ext.cnf -extensions leaf -out "$name.pem" "$@" $(vfy "$@")
}
pfx() {  # file name issuer options...
  local file=$1 name=$2 issuer=$3; shift 3
  openssl pkcs12 -export -inkey "$name.key" -in "$name.pem" -certfile "$issuer.pem" -name "$name" \
    -passout "pass:$pass" -out "$out/$file" "$@"
}

key ca-rsa -algorithm RSA -pkeyopt rsa_keygen_bits:2048
ca ca-rsa -sha256
key ca-sm2 -algorithm SM2
ca ca-sm2 "${sm2opts[@]}"
key ca-ec -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -pkeyopt ec_param_enc:named_curve
ca ca-ec -sha256

key user-rsa -algorithm RSA -pkeyopt rsa_keygen_bits:2048
leaf user-rsa ca-rsa -sha256
key user-sm2 -algorithm SM2
leaf user-sm2 ca-sm2 "${sm2opts[@]}"
key user-ec -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -pkeyopt ec_param_enc:named_curve
leaf user-ec ca-ec -sha256

# The certificates the PFX files must give back, for the tests to compare.
for name in user-rsa user-sm2 user-ec; do openssl x509 -in "$name.pem" -outform DER -out "$out/$name.der"; done

pfx rsa-legacy.pfx user-rsa ca-rsa -legacy
pfx rsa-3des.pfx user-rsa ca-rsa -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES
pfx rsa-aes.pfx user-rsa ca-rsa
pfx sm2-aes.pfx user-sm2 ca-sm2
pfx sm2-legacy.pfx user-sm2 ca-sm2 -legacy
pfx ec-aes.pfx user-ec ca-ec
pfx ec-legacy.pfx user-ec ca-ec -legacy
pfx rsa-nomac.pfx user-rsa ca-rsa -nomac
# One MAC iteration, which openssl leaves out as the default.
pfx rsa-maciter1.pfx user-rsa ca-rsa -nomaciter
# A self-signed certificate with its own key: the system route passes it
# over, the library's reader takes it.
openssl pkcs12 -export -inkey ca-rsa.key -in ca-rsa.pem -name ca-rsa -passout "pass:$pass" \
  -out "$out/ca-rsa-self.pfx"

# Encrypted PKCS#8 keys: PBES2 with a PRF shorter than the cipher's key, with
# 3DES, and a PKCS#12 scheme.
p8e() { openssl pkcs8 -topk8 -in user-rsa.key -passout "pass:$pass" -outform DER -out "$out/$1" "${@:2}"; }
p8e user-rsa-aes256-md5.p8e -v2 aes-256-cbc -v2prf hmacWithMD5
p8e user-rsa-3des-md5.p8e -v2 des-ede3-cbc -v2prf hmacWithMD5
# openssl leaves the PRF out when it is the default, hmacWithSHA1.
p8e user-rsa-aes256-sha1.p8e -v2 aes-256-cbc -v2prf hmacWithSHA1
p8e user-rsa-3des-sha512.p8e -v2 des-ede3-cbc -v2prf hmacWithSHA512
p8e user-rsa-pkcs12-3des.p8e -v1 PBE-SHA1-3DES
# A P-256 key with its curve written out as explicit parameters.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -pkeyopt ec_param_enc:explicit \
  -out explicit.key 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in explicit.key -outform DER -out "$out/ec-explicit-key.p8"
# The RSA key as the system's PRIVATEKEYBLOB.
openssl rsa -in user-rsa.key -outform MSBLOB -out "$out/user-rsa.msblob" 2>/dev/null
ls -l "$out"
