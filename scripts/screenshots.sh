#!/usr/bin/env bash
# Renders every page of the wizard in each of its four layout styles, and the
# background window in a few of its forms, to PNG files under
# build/screenshots/, with an index page. Needs the cross build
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

driver_win=$(winepath -w "$driver" 2>/dev/null)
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
  # A desktop of its own, so that Wine draws the windows' title bars.
  wine explorer "/desktop=TessShots$$-style$style,1024x768" "$driver_win" "$work/style$style.exe" \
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

# The background window behind the greeting, each on a Wine desktop of its
# own (1024x768, the display's size): gradient or plain colour, picture by
# placement and size, title and copyright lines. The pictures are drawn here.
convert -size 320x200 gradient:'#FFB300-#8E24AA' -fill '#FFFFFF' -draw 'circle 160,100 160,40' \
  -type TrueColor BMP3:"$work/logo.bmp"
convert -size 48x48 xc:'#37474F' -fill '#90A4AE' -draw 'rectangle 4,4 43,43' -fill '#37474F' \
  -draw 'rectangle 12,12 35,35' -type TrueColor BMP3:"$work/tile.bmp"
copyright='[background.copyright]
text = "Copyright 2026 Tessarine Samples\nAll rights reserved."
position = "bottom-right"'
declare -A backgrounds=(
  [gradient]='top_color = "#0D47A1"
bottom_color = "#000814"
title = "Hello 2.0 Setup"
title_position = "top-left"
title_shadow = 150'
  [plain-fit]='top_color = "#2E7D32"
bottom_color = "#2E7D32"
title = "Hello 2.0"
title_position = "top"
bitmap = "logo.bmp"
bitmap_size = 100
stretch_mode = "fit"'
  [stretch]='title = "Hello 2.0"
title_position = "bottom"
title_color = "#FFFFFF"
bitmap = "logo.bmp"
stretch_mode = "stretch"'
  [whole-multiple]='top_color = "#FAFAFA"
bottom_color = "#90A4AE"
title = "Hello 2.0"
title_position = "top-right"
title_color = "#263238"
bitmap = "logo.bmp"
bitmap_size = 80
stretch_mode = "whole-multiple"'
  [tile]='title = "Hello 2.0"
title_position = "bottom-left"
bitmap = "tile.bmp"
stretch_mode = "tile"'
  [long-title]="top_color = \"#4A148C\"
bottom_color = \"#12005E\"
title = \"Hello 2.0 $(printf 'and a great deal more %.0s' $(seq 12))\"
title_position = \"top\""
)
background_shots=()
for variant in gradient plain-fit stretch whole-multiple tile long-title; do
  project="$work/background-$variant.toml"
  cat >"$project" <<TOML
[product]
name = "Hello"
version = "2.0"
install_dir = 'C:\\TessScreenshots\\background'
uninstall_key = "TessScreenshots"

[background]
${backgrounds[$variant]}

$copyright

[[files]]
source = "$work"
include = "hello.txt"
TOML
  "$builder" -q "$project" -o "$work/background-$variant.exe"
  bmp="$work/background-$variant.bmp"
  wine explorer "/desktop=TessShots$$-$variant,1024x768" "$driver_win" "$work/background-$variant.exe" \
    wait "screen=$bmp" click=1003 exit >"$work/driver-$variant.log" 2>/dev/null || true
  [ -f "$bmp" ] || continue
  convert "$bmp" "$out/background-$variant.png"
  background_shots+=("background-$variant.png")
done

{
  echo '<!doctype html><meta charset="utf-8"><title>Tessarine Setup pages</title>'
  echo '<style>body{font-family:sans-serif}figure{display:inline-block;margin:8px}</style>'
  for style in 0 1 2 3; do
    echo "<h2>Layout style $style</h2>"
    for shot in "${shots[@]}"; do
      case "$shot" in style$style-*) echo "<figure><img src=\"$shot\"><figcaption>${shot%.png}</figcaption></figure>" ;; esac
    done
  done
  echo "<h2>Background window</h2>"
  for shot in "${background_shots[@]}"; do
    echo "<figure><img src=\"$shot\" width=\"512\"><figcaption>${shot%.png}</figcaption></figure>"
  done
} >"$out/index.html"
echo "screenshots: ${#shots[@]} pages and ${#background_shots[@]} backgrounds in $out/index.html"
