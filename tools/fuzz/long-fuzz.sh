#!/usr/bin/env bash
# The fuzz tests run long: the same fixed-seed code as in CI (package reader,
# setup script, XML, remote-call replies, DER, certificates, PKCS#7, PKCS#8,
# PKCS#12, the key-pair envelope) with many more mutations per seed file (CI
# never sets TQ_FUZZ_INPUTS). Prints a line per parser: inputs, slowest input,
# most memory held by one input. A fault ends its suite with a line naming the
# input, which is left in build/tests/fuzz-failure-PARSER.bin.
#   tools/fuzz/long-fuzz.sh [mutations per seed file, default 20000] [suite...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/setup/common.sh"
source "$TQ_ROOT/tools/setup/build.sh"
tq_build >/dev/null
export TQ_FUZZ_INPUTS=${1:-20000}
shift || true
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(installer_engine_tests platform_tests pki_tests)
status=0
for suite in "${suites[@]}"; do
  "$TQ_ROOT/tools/wine/run-test" "$TQ_BUILD/tests/$suite.exe" -tc='fuzzed*' || status=1
done
exit $status
