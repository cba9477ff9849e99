# Wine for 32-bit programs. Sourced after common.sh. Where the kernel runs 32-bit
# code, Debian's Wine is used as it is; elsewhere a private loader folder runs the
# 32-bit loader under user-mode emulation, beside native 64-bit Wine.

wine_setup_loader() {
  # TQ_WINE_EMULATE=1 takes the emulated road even where the kernel runs 32-bit code.
  if [ -z "${TQ_WINE_EMULATE:-}" ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    TQ_WINE_BIN=/usr/lib/wine
  else
    local qemu="$TQ_CACHE/qemu/qemu-i386"
    [ -x "$qemu" ] || bash "$TQ_ROOT/tools/setup/sources.sh"
    local dir="$TQ_WINE/lib/wine"
    if [ ! -x "$dir/wine" ] || ! cmp -s /usr/lib/wine/wine "$dir/wine32"; then
      step "preparing the private Wine loader folder"
      mkdir -p "$dir"
      cp /usr/lib/wine/wine64 "$dir/wine64"
      cp /usr/lib/wine/wine "$dir/wine32"
      cp /usr/lib/wine/wineserver64 "$dir/wineserver"
      printf '#!/bin/sh\nexec %s -0 "$0" "${0}32" "$@"\n' "$qemu" >"$dir/wine"
      chmod +x "$dir"/*
      ln -sfn /usr/share "$TQ_WINE/share"
      ln -sfn /usr/lib/i386-linux-gnu "$TQ_WINE/lib/i386-linux-gnu"
      ln -sfn /usr/lib/x86_64-linux-gnu "$TQ_WINE/lib/x86_64-linux-gnu"
    fi
    TQ_WINE_BIN="$dir"
  fi
  export TQ_WINE_BIN
  export PATH="$TQ_WINE_BIN:$PATH"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# Starts a virtual display when there is none; TQ_XVFB_PID names the one we started.
wine_need_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local fifo
  fifo=$(mktemp -u) && mkfifo "$fifo"
  # Xvfb picks a free display itself and writes its number to the pipe.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  TQ_XVFB_PID=$!
  local n
  read -r -t 20 n <"$fifo" || true
  rm -f "$fifo"
  [ -n "$n" ] || fail "starting a virtual display"
  export DISPLAY=":$n"
}

# Makes a prefix in $1 unless it is there.
wine_new_prefix() {
  export WINEPREFIX="$1"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "creating a Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wine64 wineboot -i >"$WINEPREFIX.boot.log" 2>&1 </dev/null || { tail "$WINEPREFIX.boot.log"; fail "wineboot"; }
    wineserver -w
  fi
}

# Makes a prefix for tests in $1 unless it is there. A crash in a test program
# must end it at once, so Wine's crash dialog is off: the debugger prints its
# backtrace and the program ends.
wine_new_test_prefix() {
  if [ ! -f "$1/system.reg" ]; then
    wine_new_prefix "$1"
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null ||
      fail "turning the crash dialog off in $1"
    wineserver -w
  fi
  export WINEPREFIX="$1"
}

# Keeps the prefix's server alive between programs until wine_end_prefix.
wine_keep_server() { wineserver -p >/dev/null 2>&1 </dev/null || true; }

wine_end_prefix() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
