#!/usr/bin/env bash
# Prepares this machine for building and testing: installs the packages
# (Debian 12, as root), creates the Wine prefixes and starts one persistent
# wineserver per prefix. Running it again changes nothing that is in place.
#
#   scripts/setup.sh            packages, prefixes, servers
#   scripts/setup.sh --packages packages only
#   scripts/setup.sh --stop     end the prefixes' servers (flushes their registry)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"

packages=(
  cmake make g++ pkg-config zlib1g-dev googletest libtomlplusplus-dev libdeflate-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
  binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 wine64 fonts-wine xvfb xauth xdotool
  wine64-tools wixl fonts-dejavu-core python3
  osslsigncode openssl
)
[ -n "${TESSARINE_EXTRA_PACKAGES:-}" ] && read -r -a extra <<<"$TESSARINE_EXTRA_PACKAGES" && packages+=("${extra[@]}")

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] && return 0
  local needs_i386=""
  dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || needs_i386=1
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: run as root (or ask an administrator to run):" >&2
    [ -n "$needs_i386" ] && echo "  dpkg --add-architecture i386 &&" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}" >&2
  [ -n "$needs_i386" ] && dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

server_running() {  # is a wineserver serving this prefix?
  local pid
  for pid in $(pgrep -f 'wineserver' 2>/dev/null); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$1" && return 0
  done
  return 1
}

make_prefix() {  # name arch version
  local dir="$TESSARINE_WINE_PREFIXES/$1"
  if [ ! -f "$dir/.tessarine-ready" ]; then
    echo "setup: creating Wine prefix $dir ($2, $3)" >&2
    rm -rf "$dir" && mkdir -p "$dir"
    WINEPREFIX="$dir" WINEARCH="$2" wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX="$dir" wineserver -w
    WINEPREFIX="$dir" winecfg /v "$3" </dev/null >/dev/null 2>&1
    # Real Tahoma metrics for dialog tests (Debian's Wine does not load these itself).
    cp /usr/share/wine/fonts/*.ttf "$dir/drive_c/windows/Fonts/" 2>/dev/null || true
    WINEPREFIX="$dir" wineserver -w
    echo "$3" >"$dir/.tessarine-winver"
    touch "$dir/.tessarine-ready"
  fi
}

real_user_folders() {  # the user folders as real folders of the prefix, never links to $HOME
  local dir="$TESSARINE_WINE_PREFIXES/$1" d
  # A new prefix links Desktop, Documents, Music, Pictures, Videos and Downloads
  # to the host user's home folders; a test that makes shortcuts there would
  # write outside its prefix.
  for d in "$dir"/drive_c/users/*/*; do
    if [ -L "$d" ]; then rm "$d" && mkdir "$d"; fi
  done
}

start_server() {
  local dir="$TESSARINE_WINE_PREFIXES/$1"
  server_running "$dir" && return 0
  # Detached stdio: a persistent server must not hold the caller's pipes open.
  WINEPREFIX="$dir" wineserver -p </dev/null >/dev/null 2>&1
  # Warm up with detached stdio: services started now must not inherit ctest's pipes.
  WINEPREFIX="$dir" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

stop_servers() {
  local name
  for name in "${!TESSARINE_PREFIX_ARCH[@]}"; do
    local dir="$TESSARINE_WINE_PREFIXES/$name"
    [ -d "$dir" ] || continue
    if server_running "$dir"; then
      WINEPREFIX="$dir" wineserver -k || true
      WINEPREFIX="$dir" wineserver -w || true
    fi
  done
}

case "${1:-}" in
  --packages) install_packages; exit 0 ;;
  --stop) stop_servers; exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--packages|--stop]" >&2; exit 2 ;;
esac

install_packages
mkdir -p "$TESSARINE_WINE_PREFIXES"
pids=()
for name in "${!TESSARINE_PREFIX_ARCH[@]}"; do
  make_prefix "$name" "${TESSARINE_PREFIX_ARCH[$name]}" "${TESSARINE_PREFIX_WINVER[$name]}" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
for name in "${!TESSARINE_PREFIX_ARCH[@]}"; do real_user_folders "$name"; start_server "$name"; done
