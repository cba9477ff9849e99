#!/usr/bin/env bash
# Fetches the source packages of the libraries and the user-mode emulator, once.
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/apt-private.sh"

fetch_source() { # name/release  folder-glob
  local spec=$1 glob=$2
  if compgen -G "$TQ_SRC/$glob/" >/dev/null; then return 0; fi
  apt_private_update
  step "fetching source package $spec"
  mkdir -p "$TQ_SRC"
  (cd "$TQ_SRC" && apt-get "${APT_PRIVATE[@]}" source -qq "$spec" >"$TQ_SRC/${spec%%/*}.log" 2>&1) ||
    { tail "$TQ_SRC/${spec%%/*}.log"; fail "apt-get source $spec"; }
}

fetch_source openssl/bookworm 'openssl-3.0*'
fetch_source libpng1.6/bookworm 'libpng1.6-1.6*'
fetch_source tinyxml 'tinyxml-2.6*'
fetch_source libjpeg-turbo 'libjpeg-turbo-*'

# Bookworm's own qemu-user (7.2) spins for ever in Wine's start-up; take 10 from backports.
if [ ! -x "$TQ_CACHE/qemu/qemu-i386" ]; then
  apt_private_update
  step "fetching the user-mode emulator from backports"
  rm -rf "$TQ_CACHE/qemu" && mkdir -p "$TQ_CACHE/qemu/deb"
  (cd "$TQ_CACHE/qemu/deb" && apt-get "${APT_PRIVATE[@]}" download -qq qemu-user/bookworm-backports) ||
    fail "downloading qemu-user from bookworm-backports"
  dpkg-deb -x "$TQ_CACHE"/qemu/deb/qemu-user_*.deb "$TQ_CACHE/qemu/root"
  q=$(find "$TQ_CACHE/qemu/root" -name 'qemu-i386' -type f | head -1)
  [ -n "$q" ] || q=$(find "$TQ_CACHE/qemu/root" -name 'qemu-i386-static' | head -1)
  [ -n "$q" ] || fail "no qemu-i386 in the qemu-user package"
  cp "$q" "$TQ_CACHE/qemu/qemu-i386" && chmod +x "$TQ_CACHE/qemu/qemu-i386"
  rm -rf "$TQ_CACHE/qemu/root" "$TQ_CACHE/qemu/deb"
fi
