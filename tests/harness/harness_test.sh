#!/usr/bin/env bash
# Runs each case of the harness probe through the suites' wrapper and checks
# the verdict and the line it leaves.
#   harness_test.sh RUN_TEST PROBE
set -u
run_test=$1
probe=$2
failures=0

# case, expected exit ("fail" or "pass"), text the output must hold
cases=(
  "probe: a fault on the test's thread|fail|CRASH in test case \"probe: a fault on the test's thread\": access violation"
  "probe: a fault on another thread|fail|CRASH in test case \"probe: a fault on another thread\": access violation"
  "probe: a fault in a window procedure|fail|CRASH in test case \"probe: a fault in a window procedure\": access violation"
  "probe: an exception through a function that can't throw|fail|CRASH in test case \"probe: an exception through a function that can't throw\": std::terminate"
  "probe: an exit with 0 before the summary|fail|ended with 0 before its own summary"
  "no case of this name|fail|ran no test case"
  "probe: a case that passes|pass|Status: SUCCESS!"
  "probe: ended by the X driver once|pass|ended by Wine's X driver"
  "probe: ended by the X driver every time|fail|ended with exit code 1"
  "probe: a program left running|pass|Status: SUCCESS!"
)
# The X driver's cases find their mark by this name.
export TQ_PROBE_MARK="tq-probe-mark-$$"

for row in "${cases[@]}"; do
  IFS='|' read -r name expect text <<<"$row"
  start=$SECONDS
  out=$("$run_test" "$probe" --no-skip "--test-case=$name" 2>&1)
  rc=$?
  # A program the case left running holds nothing up: the run ends long
  # before the minute and a half that program lives.
  if [ $((SECONDS - start)) -ge 60 ]; then
    echo "FAILED: \"$name\": the run took $((SECONDS - start)) s, as if it waited for what the case left running"
    failures=$((failures + 1))
    continue
  fi
  verdict=pass
  [ "$rc" -eq 0 ] || verdict=fail
  if [ "$verdict" != "$expect" ]; then
    echo "FAILED: \"$name\": the run should $expect but ended with $rc"
    failures=$((failures + 1))
  elif ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED: \"$name\": the output lacks: $text"
    failures=$((failures + 1))
  else
    echo "ok: \"$name\" ($verdict, exit $rc)"
  fi
  [ "$verdict" = "$expect" ] && grep -qF -- "$text" <<<"$out" || printf '%s\n' "$out" | tail -20
done

echo "$(( ${#cases[@]} - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
