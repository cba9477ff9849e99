#!/usr/bin/env bash
# The host's openssl reads what the PKI suite built: each issued certificate
# must verify under the authority that issued it and carry the subject it was
# issued to, each SignedData must verify under its signer's authority with the
# content it carries, the RSA key-pair envelope must open with the recipient's
# key to the wrapped key, and each written Name must read as meant.
#   tools/pki/check-pkcs-with-openssl.sh FIXTURES OUTPUTS
set -euo pipefail
fixtures=$1 outputs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
sm2id=(-vfyopt distid:1234567812345678)

pem() { openssl x509 -inform DER -in "$1" -out "$2"; }
for ca in rsa sm2 ec; do pem "$fixtures/ca-$ca.der" "$work/ca-$ca.pem"; done

check() {  # description command...
  local what=$1; shift
  if "$@" > "$work/out.txt" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what"; cat "$work/out.txt"; failures=$((failures + 1))
  fi
}

same() {  # read meant
  [ "$1" = "$2" ] || { echo "read:  $1"; echo "meant: $2"; return 1; }
}

# issued-<ca>-<subject>.der: a certificate issued by the fixture authority.
shopt -s nullglob
issued=("$outputs"/issued-*.der)
if [ ${#issued[@]} -lt 9 ]; then
  echo "FAILED: expected nine issued certificates in $outputs, found ${#issued[@]} (run pki_tests first)"
  exit 1
fi
for cert in "${issued[@]}"; do
  name=$(basename "$cert" .der)
  ca=${name#issued-}; ca=${ca%%-*}
  pem "$cert" "$work/$name.pem"
  opts=()
  [ "$ca" = sm2 ] && opts=("${sm2id[@]}")
  check "$name verifies under ca-$ca" openssl verify "${opts[@]}" -CAfile "$work/ca-$ca.pem" "$work/$name.pem"
  check "$name is read by x509" openssl x509 -in "$work/$name.pem" -noout -text
  user=${name##*-}
  if [ "$user" != stored ]; then
    check "$name is issued to its subject" \
      same "$(openssl x509 -in "$work/$name.pem" -noout -subject -nameopt RFC2253)" \
      "subject=CN=issued $user by $ca,O=Fixture,C=CN"
  fi
done

# signed-*.p7: RSA SignedData with its content and signer certificate.
signed=("$outputs"/signed-*.p7)
if [ ${#signed[@]} -lt 1 ]; then
  echo "FAILED: no SignedData in $outputs"
  exit 1
fi
for message in "${signed[@]}"; do
  name=$(basename "$message" .p7)
  check "$name verifies under ca-rsa" openssl cms -verify -binary -inform DER -in "$message" \
    -CAfile "$work/ca-rsa.pem" -purpose any -out "$work/$name.content"
  check "$name carries its content" cmp "$work/$name.content" "$outputs/$name.content"
done
# envelope-rsa.der: SEQUENCE { 1, rsaEncryption, the 3DES OID, the session key
# under the recipient's key (PKCS#1 v1.5), the private key under the session
# key (3DES in ECB, PKCS#5 padding) }, sealed for ca-rsa with user-rsa's key.
unhex() { python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' "$1"; }
open_envelope() {
  local version kea cipher session wrapped
  read -r version kea cipher session wrapped < <(openssl asn1parse -inform DER -in "$1" |
    awk '/d=1/ { n = split($0, f, ":"); printf "%s ", f[n] }')
  [ "$version" = 01 ] && [ "$kea" = rsaEncryption ] && [ "$cipher" = 1.3.6.1.4.1.4929.1.7 ] ||
    { echo "envelope fields: $version $kea $cipher"; return 1; }
  unhex "$session" >"$work/session.bin"
  unhex "$wrapped" >"$work/wrapped.bin"
  openssl pkeyutl -decrypt -keyform DER -inkey "$fixtures/ca-rsa-key.p8" -pkeyopt rsa_padding_mode:pkcs1 \
    -in "$work/session.bin" -out "$work/session.key" || return 1
  [ "$(wc -c <"$work/session.key")" -eq 24 ] || { echo "session key of $(wc -c <"$work/session.key") bytes"; return 1; }
  local key
  key=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().hex())' "$work/session.key")
  openssl enc -d -des-ede3 -K "$key" -in "$work/wrapped.bin" -out "$work/unwrapped.der" || return 1
  openssl rsa -inform DER -in "$work/unwrapped.der" -check -noout || return 1
  openssl rsa -inform DER -in "$work/unwrapped.der" -traditional -outform DER -out "$work/opened.der" &&
    openssl rsa -inform DER -in "$fixtures/user-rsa-key.p8" -traditional -outform DER -out "$work/meant.der" &&
    cmp "$work/opened.der" "$work/meant.der"
}
if [ ! -f "$outputs/envelope-rsa.der" ]; then
  echo "FAILED: no envelope in $outputs"
  exit 1
fi
check "envelope-rsa opens with ca-rsa's key to user-rsa's key" open_envelope "$outputs/envelope-rsa.der"

# name-*.der: each RDN as "attribute=TYPE:value", RDNs joined by "/", as
# openssl's own parser names them.
read_name() {
  openssl asn1parse -inform DER -in "$1" | awk '
    { match($0, /d=[0-9]+/); depth = substr($0, RSTART + 2, RLENGTH - 2) }
    depth == 1 && / SET / { printf "%s", (n++ ? "/" : "") }
    /prim:/ {
      rest = substr($0, index($0, "prim:") + 5)
      type = rest; sub(/^ */, "", type); sub(/ *:.*/, "", type)
      value = substr(rest, index(rest, ":") + 1)
      if (type == "OBJECT") printf "%s=", value; else printf "%s:%s", type, value
    }
    END { print "" }'
}
declare -A names=(
  [name-plain]="commonName=UTF8STRING:Alice/organizationName=UTF8STRING:Example/countryName=UTF8STRING:CN"
  [name-keys]="emailAddress=UTF8STRING:a@b.cn/domainComponent=UTF8STRING:com/stateOrProvinceName=UTF8STRING:Guangdong/localityName=UTF8STRING:Shenzhen/streetAddress=UTF8STRING:1 Road/organizationalUnitName=UTF8STRING:Unit/title=UTF8STRING:Clerk/givenName=UTF8STRING:Li/initials=UTF8STRING:L/serialNumber=UTF8STRING:7/telephoneNumber=UTF8STRING:1234/postalCode=UTF8STRING:518000"
  [name-oid]="pseudonym=UTF8STRING:pseudo/1.2.3.4=UTF8STRING:x"
  [name-utf8]="commonName=UTF8STRING:中文/organizationName=UTF8STRING:a=b"
)
for name in "${!names[@]}"; do
  if [ ! -f "$outputs/$name.der" ]; then
    echo "FAILED: no $name.der in $outputs"; failures=$((failures + 1)); continue
  fi
  check "$name reads as meant" same "$(read_name "$outputs/$name.der")" "${names[$name]}"
done
[ $failures -eq 0 ]
