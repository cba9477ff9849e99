#!/usr/bin/env bash
# The installer against a bare program that writes the same files twice and
# the same registry values: time of a silent install, its growth at ten times
# the package, its peak memory, and the executable's size beyond its package.
# Called by bench/run with TQ_BUILD and TQ_BENCH_PREFIX set.
set -u
build=$TQ_BUILD
export WINEPREFIX=$TQ_BENCH_PREFIX
x1_dir=$build/tests/system/product-size
x10_dir=$build/bench/product-size-x10
peak=$build/bench/tools/peak_memory.exe
bare=$build/bench/tools/bare_writer.exe
pf="$WINEPREFIX/drive_c/Program Files (x86)"
status=0

clean() {
  rm -rf "$pf/TqSample" "$WINEPREFIX/drive_c/bare1" "$WINEPREFIX/drive_c/bare2"
  wine reg delete 'HKLM\Software\TqSample' /f /reg:32 >/dev/null 2>&1
  wine reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{8A7B2C1D-5E4F-4A3B-9C8D-7E6F5A4B3C2D}' \
    /f /reg:32 >/dev/null 2>&1
  find "$WINEPREFIX/drive_c/users" -maxdepth 5 -iname 'TqKeyPackage_*' -exec rm -rf {} + 2>/dev/null
}

# Runs a program under the memory probe; prints "seconds peak_private".
measure() {
  clean
  local start end out
  start=$(date +%s.%N)
  out=$(wine "$peak" "$@" 2>/dev/null </dev/null)
  end=$(date +%s.%N)
  case "$out" in *"exit=0"*) ;; *) echo "a run failed: $* -> $out" >&2; echo "0 0"; return 1 ;; esac
  local private=${out#*peak_private=}
  echo "$(echo "$end - $start" | bc -l) ${private%% *}"
}

# The best of three runs: the fewest seconds, and the peak of that run.
best() {
  local best_t="" best_m="" t m
  for _ in 1 2 3; do
    read -r t m < <(measure "$@") || return 1
    if [ -z "$best_t" ] || [ "$(echo "$t < $best_t" | bc -l)" = 1 ]; then best_t=$t; best_m=$m; fi
  done
  echo "$best_t $best_m"
}

ratio() { echo "scale=2; $1 / $2" | bc -l; }
report() { # name value limit
  local ok
  ok=$(echo "$2 <= $3" | bc -l)
  printf '%-44s %8s  (at most %s)%s\n' "$1" "$2" "$3" "$([ "$ok" = 1 ] || echo '  ABOVE')"
  [ "$ok" = 1 ] || status=1
}

# Without a window manager, Wine waits two seconds for every hidden window to
# be withdrawn; windows it doesn't hand to a manager are hidden at once.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

echo "Installer, against a bare program that writes the same files twice and the same registry values:"
read -r inst_t inst_m < <(best "$(winepath -w "$x1_dir/TqSetupProductSize.exe")" /S)
read -r bare_t bare_m < <(best "$(winepath -w "$bare")" "$(winepath -w "$x1_dir/folder")" 'C:\bare1' 'C:\bare2')
read -r inst10_t _ < <(best "$(winepath -w "$x10_dir/TqSetupProductSizeX10.exe")" /S)
clean
package=$(stat -c %s "$x1_dir/package/TqProductSize.bin")
product=$(stat -c %s "$build/TqSetup.exe")
product_package=$(stat -c %s "$build/resources/package/TqPackage.bin")
echo "  silent install ${inst_t}s, bare program ${bare_t}s, ten times the package ${inst10_t}s"
report "install time / bare program" "$(ratio "$inst_t" "$bare_t")" 1.5
report "install time at 10x / install time" "$(ratio "$inst10_t" "$inst_t")" 11
extra=$(( (inst_m - bare_m) ))
allowed=$(( 2 * package + 16 * 1024 * 1024 ))
report "peak memory above the bare program / allowed" "$(ratio "$extra" "$allowed")" 1
echo "  peak private bytes: installer $inst_m, bare program $bare_m, package $package"
beyond=$(( product - product_package ))
report "stripped executable beyond its package (MB)" "$(echo "scale=2; $beyond / 1048576" | bc -l)" 4
exit $status
