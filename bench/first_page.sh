#!/usr/bin/env bash
# Time from starting a setup to its first page on the screen, side by side
# with an NSIS installer (modern interface, licence page first), both under
# Wine on the same private display, alternating, with the median of each.
#
#   bash bench/first_page.sh [--runs N]
#
# Needs the cross build (build/win), the native builder (build/native), the
# GUI prefix (scripts/setup.sh makes it) and makensis (package nsis). "On the screen" is the page's
# window mapped and visible, found by its title with xdotool.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=7
[ "${1:-}" = "--runs" ] && runs=$2
source "$repo/scripts/wine-env.sh"
# The GUI prefix: its desktop process must belong to this script's display.
export WINEPREFIX="$TESSARINE_WINE_PREFIXES/gui"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
export TESSARINE_STUB="$repo/build/win/app/tessarine-stub.exe"
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

head -c 200000 /dev/urandom | base64 >"$work/payload.txt"
printf 'Permission is granted to use the product.\r\n' >"$work/licence.txt"
cat >"$work/nsis.nsi" <<'NSI'
!include "MUI2.nsh"
Name "Probe"
OutFile "nsis.exe"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES\Probe"
!insertmacro MUI_PAGE_LICENSE "licence.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
Section
  SetOutPath $INSTDIR
  File payload.txt
SectionEnd
NSI
(cd "$work" && makensis -V1 nsis.nsi)
cat >"$work/ours.toml" <<'TOML'
[product]
name = "Probe"
version = "1.0"

[wizard]
license = "licence.txt"

[options]
no_greeting_page = true

[[files]]
include = "payload.txt"
TOML
"$repo/build/native/builder/tessarine-build" -q "$work/ours.toml" -o "$work/ours.exe"

# Milliseconds until a visible window named $2 appears for setup $1.
first_page() {
  local start end pid
  start=$(date +%s%N)
  wine "$1" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$2" >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  # The Windows process is the Unix process Wine started.
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

wine cmd /c exit </dev/null >/dev/null 2>&1  # a warm server for both
first_page "$work/ours.exe" "License Agreement" >/dev/null
first_page "$work/nsis.exe" "Probe Setup" >/dev/null
ours=() nsis=()
for _ in $(seq "$runs"); do
  ours+=("$(first_page "$work/ours.exe" "License Agreement")")
  nsis+=("$(first_page "$work/nsis.exe" "Probe Setup")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_nsis=$(median "${nsis[@]}")
echo "first page on screen, ms (median of $runs): tessarine $m_ours, nsis $m_nsis, ratio $(awk "BEGIN{printf \"%.2f\", $m_ours/$m_nsis}")"
echo "runs: tessarine ${ours[*]}; nsis ${nsis[*]}"
echo "sizes: tessarine $(stat -c %s "$work/ours.exe") bytes, nsis $(stat -c %s "$work/nsis.exe") bytes"
