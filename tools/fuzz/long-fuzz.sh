#!/usr/bin/env bash
# The installer's and the platform's fuzz tests run long: the same fixed-seed
# code as in CI (package reader, setup script, XML, remote-call replies) with
# many more mutations per seed file (CI never sets TQ_FUZZ_INPUTS). Prints a
# line per parser: inputs, slowest input, most memory held by one input. A
# fault ends the suite with a line naming the input, which is left in
# build/tests/fuzz-failure-PARSER.bin.
#   tools/fuzz/long-fuzz.sh [mutations per seed file, default 20000]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/setup/common.sh"
source "$TQ_ROOT/tools/setup/build.sh"
tq_build >/dev/null
export TQ_FUZZ_INPUTS=${1:-20000}
status=0
for suite in installer_engine_tests platform_tests; do
  "$TQ_ROOT/tools/wine/run-test" "$TQ_BUILD/tests/$suite.exe" -tc='fuzzed*' || status=1
done
exit $status
