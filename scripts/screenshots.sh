#!/usr/bin/env bash
# Renders every page of the wizard in each of its four layout styles to PNG
# files under build/screenshots/, with an index page. Needs the cross build
# (build/win), the native builder (build/native) and the GUI prefix (scripts/setup.sh makes it):
#
#   bash scripts/screenshots.sh
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/wine-env.sh"
# The GUI prefix: its desktop process must belong to this script's display.
export WINEPREFIX="$TESSARINE_WINE_PREFIXES/gui"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
builder="$repo/build/native/builder/tessarine-build"
driver="$repo/build/win/tests/gui/page_driver.exe"
export TESSARINE_STUB="$repo/build/win/app/tessarine-stub.exe"
out="$repo/build/screenshots"
work=$(mktemp -d)
display_fd="$work/display"
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out"

# A free display chosen by the server itself.
exec 3>"$display_fd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$display_fd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$display_fd")"

printf 'hello\n' >"$work/hello.txt"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs18 {\\b License Agreement}\\par\\par Permission is granted to use Hello on any number of computers.\\par The software is provided as is, without warranty of any kind.\\par}' >"$work/licence.rtf"
printf 'Thank you for choosing Hello.\r\n\r\nThis read-me tells what is new in version 2.0.\r\n' >"$work/readme.txt"

shots=()
for style in 0 1 2 3; do
  project="$work/style$style.toml"
  cat >"$project" <<TOML
[product]
name = "Hello"
version = "2.0"
publisher = "Tessarine Samples"
install_dir = 'C:\\TessScreenshots\\style$style'
uninstall_key = "TessScreenshots"
password = "hello"

[wizard]
status_delay = 1500
license = "licence.rtf"
readme = "readme.txt"
layout = $style
banner_caption = "Hello 2.0"
greeting_link = "https://example.com/hello"
launch_program = '%InstallDir%\\hello.txt'
open_file1 = '%InstallDir%\\hello.txt'

[options]
offer_view_log = true
always_keep_log = true
uninstall_registration = false

[[languages]]
name = "English"
strings = { 105 = "Read more about Hello on <a>its web site</a>." }

[[languages]]
name = "Deutsch"
strings = { 48 = "&Weiter >", 49 = "Abbrechen", 94 = "Sprache", 82 = "Sprache der Installation:" }

[[files]]
source = "$work"
include = "hello.txt"
TOML
  "$builder" -q "$project" -o "$work/style$style.exe"
  name() { echo "$work/style$style-$1.bmp"; }
  greeting=("wait" "shot=$(name greeting)" "click=1001")
  [ "$style" = 0 ] && greeting=("wait" "shot=$(name greeting)" "click=1")
  wine "$driver" "$work/style$style.exe" \
    wait "shot=$(name language)" click=1001 \
    "${greeting[@]}" \
    wait "shot=$(name password)" set=1019:hello click=1001 \
    wait "shot=$(name licence)" click=1001 \
    wait "shot=$(name readme)" click=1001 \
    wait "shot=$(name folder)" click=1001 \
    wait "shot=$(name start-menu)" click=1001 \
    wait "shot=$(name progress)" \
    wait "shot=$(name finish)" close exit >"$work/driver$style.log" 2>/dev/null || true
  for page in language greeting password licence readme folder start-menu progress finish; do
    bmp=$(name "$page")
    [ -f "$bmp" ] || continue
    convert "$bmp" "$out/style$style-$page.png"
    shots+=("style$style-$page.png")
  done
done
rm -rf "$WINEPREFIX/drive_c/TessScreenshots"

{
  echo '<!doctype html><meta charset="utf-8"><title>Tessarine Setup pages</title>'
  echo '<style>body{font-family:sans-serif}figure{display:inline-block;margin:8px}</style>'
  for style in 0 1 2 3; do
    echo "<h2>Layout style $style</h2>"
    for shot in "${shots[@]}"; do
      case "$shot" in style$style-*) echo "<figure><img src=\"$shot\"><figcaption>${shot%.png}</figcaption></figure>" ;; esac
    done
  done
} >"$out/index.html"
echo "screenshots: ${#shots[@]} pages in $out/index.html"
