# What the system tests share; sourced by them with the work folder's name.
#   source system_test_lib.sh NAME
# Sets up Wine, a work folder $work (removed at exit with every prefix
# under it), a display, and check(), which counts $failures.
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/setup/common.sh"
source "$TQ_ROOT/tools/setup/wine-env.sh"
wine_setup_loader
set +e

work=$(mktemp -d "${TMPDIR:-/tmp}/tq-$1.XXXXXX")
failures=0
check() { # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
system_test_finish() {
  local p
  for p in "$work"/prefix*; do [ -d "$p" ] && WINEPREFIX="$p" wineserver -k >/dev/null 2>&1; done
  [ -n "${TQ_XVFB_PID:-}" ] && kill "$TQ_XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap system_test_finish EXIT
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then unset DISPLAY; wine_need_display; fi
