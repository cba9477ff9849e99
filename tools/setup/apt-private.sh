# Private apt configuration for source packages and backports, derived from the
# machine's own lists. Sourced after common.sh.
mkdir -p "$TQ_APT/sources.list.d" "$TQ_APT/lists/partial" "$TQ_APT/cache/archives/partial"
make_private_lists() {
  local out="$TQ_APT/sources.list.d/private.sources"
  : >"$out"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Keep the main archive's stanzas only; add source packages and backports.
    awk -v RS= -v ORS='\n\n' '/\nSuites:[^\n]* bookworm( |\n|$)/' "$f" |
      sed -e 's/^Types:.*/Types: deb deb-src/' \
          -e '/^Suites:/s/ bookworm\( \|$\)/ bookworm bookworm-backports\1/' >>"$out"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | while read -r _ rest; do
      printf 'deb %s\ndeb-src %s\n' "$rest" "$rest"
      case "$rest" in *" bookworm "*) printf 'deb %s\n' "${rest/ bookworm / bookworm-backports }";; esac
    done >"$TQ_APT/sources.list.d/private.list"
  fi
}
APT_PRIVATE=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$TQ_APT/sources.list.d"
             -o "Dir::State::Lists=$TQ_APT/lists" -o "Dir::Cache=$TQ_APT/cache")
apt_private_update() {
  [ -n "$(ls "$TQ_APT/lists" 2>/dev/null | grep -v partial)" ] && return 0
  make_private_lists
  apt-get "${APT_PRIVATE[@]}" update -qq >"$TQ_APT/update.log" 2>&1 || { tail "$TQ_APT/update.log"; fail "private apt update"; }
}
