#!/usr/bin/env bash
# Makes PKCS#8 keys whose curve is written out as explicit parameters, with
# the host's openssl command: one for each curve the library knows, and one
# on a curve it does not know (brainpoolP256r1). openssl keeps the public
# point at the end of each key, where the tests read it. The files are kept
# in the repository; run this again only to replace them.
#   tools/pki/make-explicit-curve-fixtures.sh [output folder]
set -euo pipefail
out=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/tests/support/pki/pkcs"}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for curve in SM2 prime192v1 prime256v1 secp192k1 secp224k1 secp224r1 secp256k1 secp384r1 secp521r1 \
  brainpoolP256r1; do
  openssl genpkey -algorithm EC -pkeyopt "ec_paramgen_curve:$curve" -pkeyopt ec_param_enc:explicit \
    -out "$work/$curve.key"
  openssl pkcs8 -topk8 -nocrypt -in "$work/$curve.key" -outform DER -out "$out/explicit-$curve.p8"
done
ls -l "$out"/explicit-*.p8
