#!/usr/bin/env bash
# The host's openssl reads what the PKI suite built: each issued certificate
# must verify under the authority that issued it, and each SignedData under
# its signer's authority with the content it carries.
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
[ $failures -eq 0 ]
