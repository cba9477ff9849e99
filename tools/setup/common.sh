# Shared settings for the set-up scripts. Sourced, not run.
set -euo pipefail

TQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
TQ_CACHE="${TQ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tqsetup}"
# Cross-built libraries, one prefix; the name changes when their build flags do.
TQ_DEPS="$TQ_CACHE/deps-2"
TQ_SRC="$TQ_CACHE/src"          # unpacked source packages
TQ_APT="$TQ_CACHE/apt"          # private apt lists for sources and backports
TQ_WINE="$TQ_CACHE/wine"        # private Wine loader folder
export TQ_ROOT TQ_CACHE TQ_DEPS TQ_SRC TQ_APT TQ_WINE
# A new machine may have no cache folder at all (not even ~/.cache).
mkdir -p "$TQ_CACHE"

step() { printf '==> %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
