#!/usr/bin/env bash
# The installer raced against its peers in one prefix: an NSIS installer of
# the same package (the same files in the same folders, the same registry
# values, an uninstaller written beside them, no compression) and a bare
# program that writes the same files twice and the same values. At the
# product's size and at ten times it, the programs take turns, round after
# round; every run is checked (file hashes, registry values, nothing left
# after an uninstall), and the medians give the ratios. The time of a run is
# that from its start to the end of the last process it started.
# Called by bench/run with TQ_BUILD and TQ_BENCH_PREFIX set; TQ_BENCH_ROUNDS
# (at least 7) sets the number of rounds.
set -u
build=$TQ_BUILD
export WINEPREFIX=$TQ_BENCH_PREFIX
rounds=${TQ_BENCH_ROUNDS:-7}
[ "$rounds" -ge 7 ] 2>/dev/null || rounds=7
tools=$build/bench/tools
probe=$tools/run_measured.exe
regcheck=$tools/registry_check.exe
bare=$tools/bare_writer.exe
pf="$WINEPREFIX/drive_c/Program Files (x86)"
install_dir="$pf/TqSample/ProductSize"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Per size: the package folder, our installer, the NSIS peer.
declare -A folder ours nsis
folder[x1]=$build/tests/system/product-size/folder
ours[x1]=$build/tests/system/product-size/TqSetupProductSize.exe
nsis[x1]=$build/tests/system/product-size/nsis/TqPeerProductSize.exe
folder[x10]=$build/bench/product-size-x10/folder
ours[x10]=$build/bench/product-size-x10/TqSetupProductSizeX10.exe
nsis[x10]=$build/bench/product-size-x10/nsis/TqPeerProductSizeX10.exe
for size in x1 x10; do
  for f in "${ours[$size]}" "${nsis[$size]}" "${folder[$size]}/manifest.txt"; do
    [ -f "$f" ] || { echo "missing: $f" >&2; exit 1; }
  done
  (cd "${folder[$size]}/PackageFiles" &&
    sed -n 's/^file \([^ ]*\) .*/\1/p' ../manifest.txt | tr '\\' / | xargs sha256sum) >"$work/$size.sha256"
done
temp_dir=""

clean() {
  rm -rf "$pf/TqSample" "$WINEPREFIX/drive_c/bare1" "$WINEPREFIX/drive_c/bare2"
  wine "$regcheck" delete 'Software\TqSample' \
    'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{8A7B2C1D-5E4F-4A3B-9C8D-7E6F5A4B3C2D}' \
    >/dev/null 2>&1 </dev/null
  [ -n "$temp_dir" ] && find "$temp_dir" -mindepth 1 -maxdepth 1 \
    \( -iname 'TqKeyPackage_*' -o -iname 'Uninstallation_*' -o -iname '~nsu*' -o -iname 'ns*.tmp' \) \
    -exec rm -rf {} + 2>/dev/null
  return 0
}

# Runs a program under the probe; sets $seconds and $peak, fails when the
# run or its check fails.
measure() { # check-function program arguments...
  local check=$1 out
  shift
  out=$(wine "$probe" "$(winepath -w "$1")" "${@:2}" 2>/dev/null </dev/null)
  case "$out" in *"exit=0"*) ;; *) echo "  a run failed: $* -> $out" >&2; return 1 ;; esac
  seconds=${out#*seconds=}
  seconds=${seconds%% *}
  peak=${out#*peak_private=}
  peak=${peak%% *}
  "$check" || { echo "  the check after $(basename "$1") ${*:2} failed" >&2; return 1; }
}

files_match() { (cd "$1" 2>/dev/null && sha256sum --quiet -c "$work/$size.sha256" >/dev/null 2>&1); }
nothing_in_temp() {
  ! find "$temp_dir" -mindepth 1 -maxdepth 1 \( -iname 'TqKeyPackage_*' -o -iname 'Uninstallation_*' \) |
    grep -q .
}
registry_present() { wine "$regcheck" present "$(winepath -w "${folder[$size]}")" "$1" </dev/null; }
registry_absent() { wine "$regcheck" absent "$(winepath -w "${folder[$size]}")" </dev/null; }
uninstaller='C:\Program Files (x86)\TqSample\ProductSize\Uninstall.exe'
check_ours_installed() {
  files_match "$install_dir" && cmp -s "${ours[$size]}" "$install_dir/Uninstall.exe" &&
    registry_present "$uninstaller" && nothing_in_temp
}
check_nsis_installed() { files_match "$install_dir" && registry_present "$uninstaller"; }
check_removed() { [ ! -e "$pf/TqSample" ] && registry_absent; }
check_ours_removed() { check_removed && nothing_in_temp; }
check_bare() {
  files_match "$WINEPREFIX/drive_c/bare1" && files_match "$WINEPREFIX/drive_c/bare2" && registry_present -
}

# Results per series, one line of "seconds peak" per run.
record() { echo "$seconds $peak" >>"$work/$1"; }
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
highest_peak() { sort -n -k2 "$work/$1" | tail -1 | awk '{ print $2 }'; }

run_installer() { # name size
  local name=$1 program
  if [ "$name" = ours ]; then program=${ours[$size]}; else program=${nsis[$size]}; fi
  clean
  measure "check_${name}_installed" "$program" /S || return 1
  record "$name-install-$size"
  if [ "$name" = ours ]; then
    measure check_ours_removed "$install_dir/Uninstall.exe" /S || return 1
  else
    measure check_removed "$install_dir/Uninstall.exe" /S || return 1
  fi
  record "$name-uninstall-$size"
}

run_bare() {
  clean
  measure check_bare "$bare" "$(winepath -w "${folder[$size]}")" 'C:\bare1' 'C:\bare2' || return 1
  record "bare-install-$size"
}

# Without a window manager, Wine waits two seconds for every hidden window to
# be withdrawn; windows it doesn't hand to a manager are hidden at once.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
temp_dir=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -iname temp 2>/dev/null | head -1)
[ -n "$temp_dir" ] || { echo "no temporary folder in the prefix" >&2; exit 1; }

echo "Installers, $rounds rounds in turn, every run checked:"
programs=(ours nsis bare)
for round in $(seq "$rounds"); do
  for size in x1 x10; do
    # Each round starts with the next program, so that none always follows another.
    for i in 0 1 2; do
      name=${programs[$(((round + i) % 3))]}
      if [ "$name" = bare ]; then run_bare; else run_installer "$name"; fi || { clean; exit 1; }
    done
  done
  echo "  round $round done"
done
clean

ratio() { echo "scale=2; $1 / $2" | bc -l; }
mb() { echo "scale=1; $1 / 1048576" | bc -l; }
report() { # name value limit
  local ok
  ok=$(echo "$2 <= $3" | bc -l)
  printf '  %-52s %6s  (at most %s)%s\n' "$1" "$2" "$3" "$([ "$ok" = 1 ] || echo '  ABOVE')"
  [ "$ok" = 1 ] || status=1
}

declare -A label=([x1]="product size" [x10]="ten times")
echo
printf '  %-34s %8s %8s %8s %9s %9s\n' "median seconds, all processes ended" ours NSIS bare ours/NSIS ours/bare
for size in x1 x10; do
  oi=$(median "ours-install-$size") ni=$(median "nsis-install-$size") bi=$(median "bare-install-$size")
  ou=$(median "ours-uninstall-$size") nu=$(median "nsis-uninstall-$size")
  printf '  %-34s %8.3f %8.3f %8.3f %9s %9s\n' "silent install, ${label[$size]}" "$oi" "$ni" "$bi" \
    "$(ratio "$oi" "$ni")" "$(ratio "$oi" "$bi")"
  printf '  %-34s %8.3f %8.3f %8s %9s\n' "uninstall, ${label[$size]}" "$ou" "$nu" "" "$(ratio "$ou" "$nu")"
done
printf '  %-34s %8s %8s %8s\n' "peak private MB, product size" "$(mb "$(highest_peak ours-install-x1)")" \
  "$(mb "$(highest_peak nsis-install-x1)")" "$(mb "$(highest_peak bare-install-x1)")"
printf '  %-34s %8s %8s %8s\n' "peak private MB, ten times" "$(mb "$(highest_peak ours-install-x10)")" \
  "$(mb "$(highest_peak nsis-install-x10)")" "$(mb "$(highest_peak bare-install-x10)")"
echo
for size in x1 x10; do
  report "silent install / NSIS, ${label[$size]}" \
    "$(ratio "$(median "ours-install-$size")" "$(median "nsis-install-$size")")" 1.0
done
for size in x1 x10; do
  report "uninstall / NSIS, ${label[$size]}" \
    "$(ratio "$(median "ours-uninstall-$size")" "$(median "nsis-uninstall-$size")")" 1.5
done
for size in x1 x10; do
  extra=$(($(highest_peak "ours-install-$size") - $(highest_peak "bare-install-$size")))
  report "peak memory above the bare program, ${label[$size]} (MB)" "$(mb "$extra")" 16
done
for size in x1 x10; do
  printf '  %-52s %6s  (the floor: it only writes, each file twice)\n' \
    "silent install / bare program, ${label[$size]}" \
    "$(ratio "$(median "ours-install-$size")" "$(median "bare-install-$size")")"
done
product=$(stat -c %s "$build/TqSetup.exe")
product_package=$(stat -c %s "$build/resources/package/TqPackage.bin")
report "stripped executable beyond its package (MB)" "$(echo "scale=2; ($product - $product_package) / 1048576" | bc -l)" 4
exit $status
