#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
source "$(dirname "$0")/common.sh"

need_pkgs=(g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 libz-mingw-w64-dev doctest-dev ninja-build cmake make perl
           wine wine64 wine32:i386 xvfb xauth x11-utils fonts-wqy-microhei libnss3-tools xdotool imagemagick
           dpkg-dev patch openssl clang-format clang-tidy python3 xz-utils python3-pycryptodome bc ca-certificates
           nsis)
missing=()
for p in "${need_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing packages: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || fail "adding the i386 architecture"
  fi
  $SUDO apt-get update -qq || fail "apt-get update"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >"$TQ_CACHE/apt.log" 2>&1 || { tail -20 "$TQ_CACHE/apt.log"; fail "installing ${missing[*]}"; }
fi
