#!/usr/bin/env bash
# The real executable at the product's size, in prefixes of its own: a silent
# install, a second install over changed files with one of them in use, a
# restart, the uninstall through the installed uninstaller, a restart, and
# then nothing of the product left; an install killed half-way and run again;
# and the same install on a 32-bit Windows XP.
#   product_size_test.sh INSTALLER PACKAGE_FOLDER FILE_HOLDER
set -u
installer=$1 package=$2 holder=$3
source "$(dirname "$0")/system_test_lib.sh" system

product_code='{8A7B2C1D-5E4F-4A3B-9C8D-7E6F5A4B3C2D}'
uninstall_key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
settings_key='HKLM\Software\TqSample\ProductSize'

# Sets the prefix and the folders of the install in it.
use_prefix() { # name [win32]
  export WINEPREFIX="$work/prefix-$1"
  if [ "${2:-}" = win32 ]; then
    mkdir -p "$WINEPREFIX"
    WINEARCH=win32 wine wineboot -i >"$work/boot-$1.log" 2>&1 </dev/null
    wine winecfg -v winxp >>"$work/boot-$1.log" 2>&1 </dev/null
    wineserver -w
    program_files="$WINEPREFIX/drive_c/Program Files"
    reg_view=()
  else
    wine_new_prefix "$WINEPREFIX" >/dev/null
    program_files="$WINEPREFIX/drive_c/Program Files (x86)"
    reg_view=(/reg:32)
  fi
  install_dir="$program_files/TqSample/ProductSize"
  temp_dir=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -iname temp 2>/dev/null | head -1)
  cp "$installer" "$work/TqSetupProductSize.exe"
}

run_installer() { wine "$work/TqSetupProductSize.exe" "$@" </dev/null >/dev/null 2>&1; }

files_match_package() {
  local rel ok=0
  while read -r kind rel size; do
    [ "$kind" = file ] || continue
    rel=${rel//\\//}
    cmp -s "$package/PackageFiles/$rel" "$install_dir/$rel" || { echo "     differs: $rel"; ok=1; }
  done <"$package/manifest.txt"
  return $ok
}

registry_values_present() {
  wine reg query "$settings_key\\Group0" /v Value00000 "${reg_view[@]}" 2>/dev/null | grep -q 'value 00000' &&
    wine reg query "$settings_key\\Group6" /v Value00034 "${reg_view[@]}" 2>/dev/null | grep -q 'value 00034' &&
    wine reg query "$uninstall_key" /v DisplayVersion "${reg_view[@]}" 2>/dev/null | grep -q '1.2.0.0'
}

nothing_left() {
  local left=0
  [ -e "$install_dir" ] && { echo "     left: $install_dir"; left=1; }
  [ -e "$program_files/TqSample" ] && { echo "     left: $program_files/TqSample"; left=1; }
  wine reg query "$uninstall_key" "${reg_view[@]}" >/dev/null 2>&1 && { echo "     left: $uninstall_key"; left=1; }
  wine reg query "$settings_key" "${reg_view[@]}" >/dev/null 2>&1 && { echo "     left: $settings_key"; left=1; }
  if [ -n "$temp_dir" ] && ls "$temp_dir" | grep -qiE '^(TqKeyPackage_|Uninstallation_)'; then
    echo "     left in the temporary folder: $(ls "$temp_dir" | grep -iE '^(TqKeyPackage_|Uninstallation_)' | tr '\n' ' ')"
    left=1
  fi
  return $left
}

# The uninstaller hands over to its copy and ends; wait for the copy.
uninstall_and_wait() {
  wine "$install_dir/Uninstall.exe" /S </dev/null >/dev/null 2>&1
  local i
  for i in $(seq 120); do
    # The copy and the folder made for it go together.
    if ! ls "$temp_dir" 2>/dev/null | grep -qi '^Uninstallation_' && [ ! -e "$install_dir/bin" ]; then
      sleep 2
      return 0
    fi
    sleep 1
  done
  return 1
}

restart() { wine64 wineboot -r >/dev/null 2>&1 </dev/null || wine wineboot -r >/dev/null 2>&1 </dev/null; wineserver -w; }

echo "== install, install over files in use, restart, uninstall"
use_prefix main
check "a silent install succeeds" run_installer /S
check "every file is the package's" files_match_package
check "the registry values are written" registry_values_present
# Change three installed files, hold one of them open, and install again.
for f in bin/file0000.bin res/file0001.bin data/file0002.bin; do printf 'changed' >"$install_dir/$f"; done
wine "$holder" "$install_dir\\bin\\file0000.bin" </dev/null >/dev/null 2>&1 &
holder_pid=$!
sleep 2
check "the install over files in use succeeds" run_installer /S
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
# The file that was in use waits for the restart, through a move the system carries out then.
check "the file in use is left for the restart" sh -c \
  'wine reg query "HKLM\System\CurrentControlSet\Control\Session Manager" /v PendingFileRenameOperations 2>/dev/null | grep -qi file0000'
restart
check "after the restart every file is the new one" files_match_package
check "the uninstall through the installed uninstaller ends" uninstall_and_wait
restart
check "after the uninstall and a restart nothing of the product is left" nothing_left
wineserver -k

echo "== uninstall with a file in use, install again, restart"
# The uninstall leaves the held file for the restart; the install before the
# restart puts it back, and the restart must not then carry the new file off.
use_prefix reinstall
check "a silent install succeeds before the uninstall" run_installer /S
held_file="$install_dir/bin/file0000.bin"
wine "$holder" "$install_dir\\bin\\file0000.bin" </dev/null >/dev/null 2>&1 &
holder_pid=$!
# Held without sharing: no other program can open it then.
file_is_held() {
  local i dos_path="Z:${held_file//\//\\}"
  for i in $(seq 60); do
    wine cmd /c type "$dos_path" </dev/null >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  return 1
}
uninstall_has_ended() {
  wine "$install_dir/Uninstall.exe" /S </dev/null >/dev/null 2>&1
  local i
  for i in $(seq 120); do
    if ! ls "$temp_dir" 2>/dev/null | grep -qi '^Uninstallation_' &&
      ! wine reg query "$uninstall_key" "${reg_view[@]}" >/dev/null 2>&1; then
      return 0
    fi
    sleep 1
  done
  return 1
}
check "the holder has the file open" file_is_held
check "the uninstall with a file in use ends" uninstall_has_ended
check "the file in use is left for the restart" sh -c \
  'wine reg query "HKLM\System\CurrentControlSet\Control\Session Manager" /v PendingFileRenameOperations 2>/dev/null | grep -qi file0000'
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
check "the install after that uninstall succeeds" run_installer /S
restart
check "after the restart every file is the new install's" files_match_package
wineserver -k

echo "== an install killed half-way"
use_prefix killed
wine "$work/TqSetupProductSize.exe" /S </dev/null >/dev/null 2>&1 &
pid=$!
# Killed as soon as its first file is in the install folder.
files_in_place() { find "$install_dir" -type f 2>/dev/null | wc -l; }
while kill -0 "$pid" 2>/dev/null && [ "$(files_in_place)" -eq 0 ]; do sleep 0.02; done
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
wineserver -k; wineserver -w
files_like_package() {
  local rel count=0
  while read -r kind rel size; do
    [ "$kind" = file ] || continue
    rel=${rel//\\//}
    cmp -s "$package/PackageFiles/$rel" "$install_dir/$rel" && count=$((count + 1))
  done <"$package/manifest.txt"
  echo $count
}
in_place=$(files_in_place) finished=$(files_like_package) total=$(grep -c '^file ' "$package/manifest.txt")
check "the kill left the install half-done ($in_place files there, $finished of $total finished)" \
  test "$in_place" -gt 0 -a "$finished" -lt "$total"
check "an install killed half-way runs again and succeeds" run_installer /S
check "and its files are the package's" files_match_package
wineserver -k

echo "== 32-bit Windows XP"
use_prefix xp win32
check "the prefix reports Windows XP" sh -c 'wine cmd /c ver 2>/dev/null | grep -q "5\.1"'
check "a silent install on Windows XP succeeds" run_installer /S
check "every file is the package's on Windows XP" files_match_package
check "the uninstall on Windows XP ends" uninstall_and_wait
check "nothing is left on Windows XP" nothing_left
wineserver -k

if [ $failures -eq 0 ]; then echo "system test: all checks passed"; exit 0; fi
echo "system test: $failures checks failed"
exit 1
