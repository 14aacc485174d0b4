# Sourced by the wine test scripts: finds wine64 and sets up one quiet,
# headless wine prefix inside a work folder, created once and reused.
#
#   wine_env_init WORK   exports WINEPREFIX, HOME, WINEDEBUG, WINEDLLOVERRIDES,
#                        sets W64 (the wine64 loader) and WINESERVER, unsets
#                        DISPLAY, and creates the prefix when it is missing.
#   wine_env_finish      waits for the wine server to end.
#
# The Debian `wine` wrapper picks the 32-bit loader here, so the 64-bit loader
# is called directly. The prefix uses the null graphics driver (windows work
# without X) and keeps Desktop, Documents and the rest inside the prefix
# instead of linking them to $HOME.

wine_env_locate() {
  W64=$(dpkg -L wine64 2>/dev/null | grep '/wine/wine64$' | head -n 1)
  if [ -z "$W64" ] || [ ! -x "$W64" ]; then
    echo "wine64 loader not found (is the wine64 package installed?)" >&2
    return 1
  fi
  WINESERVER="$(dirname "$W64")/wineserver"
  if [ ! -x "$WINESERVER" ]; then
    WINESERVER=$(command -v wineserver || true)
  fi
  if [ -z "$WINESERVER" ]; then
    echo "wineserver not found" >&2
    return 1
  fi
}

wine_env_create_prefix() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$HOME"
  "$W64" wineboot --init >/dev/null 2>&1 || return 1
  "$W64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1 || return 1
  local users="$WINEPREFIX/drive_c/users" user link
  for user in "$users"/*; do
    [ "$(basename "$user")" = Public ] && continue
    for link in Desktop Documents Downloads Music Pictures Videos; do
      if [ -L "$user/$link" ]; then
        rm "$user/$link" && mkdir "$user/$link"
      fi
    done
  done
  "$WINESERVER" -w
  # Written last: a prefix whose creation was interrupted is made again.
  touch "$WINEPREFIX/.vek-prefix-ready"
}

wine_env_init() {
  local work=$1
  mkdir -p "$work" || return 1
  work=$(cd "$work" && pwd)
  wine_env_locate || return 1
  export WINEPREFIX="$work/prefix"
  export HOME="$work/home"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export USER="${USER:-$(id -un)}"
  unset DISPLAY
  mkdir -p "$HOME"
  if [ ! -f "$WINEPREFIX/.vek-prefix-ready" ]; then
    echo "Creating the wine prefix in $WINEPREFIX ..."
    wine_env_create_prefix || { echo "wine prefix creation failed" >&2; return 1; }
  fi
}

wine_env_finish() {
  "$WINESERVER" -w
}
