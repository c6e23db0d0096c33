#!/usr/bin/env bash
# The main job: builds the engine and the builder, packages the sample
# product (examples/hello) into hello-setup.exe, and runs it under Wine.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
bash scripts/setup.sh
source scripts/wine-env.sh

jobs=$(nproc)
win=build/win
native=build/native
out=build/demo
step() { printf '\n== %s\n' "$*"; }

step "building the engine (mingw-w64) and the builder (host)"
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$win" -j "$jobs" --target tessarine-stub hello >/dev/null
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_STUB="$repo/$win/app/tessarine-stub.exe" >/dev/null
cmake --build "$native" -j "$jobs" --target tessarine-build >/dev/null
ls -l "$win/app/tessarine-stub.exe" "$native/builder/tessarine-build"

step "building hello-setup.exe from examples/hello/hello.toml"
mkdir -p "$out"
HELLO_BIN_DIR="$repo/$win/examples/hello" "$native/builder/tessarine-build" \
  --stub "$win/app/tessarine-stub.exe" examples/hello/hello.toml -o "$out/hello-setup.exe"

step "what the setup carries (tessarine-build inspect)"
"$native/builder/tessarine-build" inspect "$out/hello-setup.exe" | sed -n '1,12p;/^files/,$p'

step "installing it under Wine: hello-setup.exe /silent"
target="$TESSARINE_WINE_PREFIXES/p32/drive_c/Program Files/Tessarine Samples/Hello"
rm -rf "$target"
# Shortcuts of an earlier run in the start menu.
for menu in "$TESSARINE_WINE_PREFIXES"/p32/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs/Hello; do
  rm -rf "$menu"
done
set +e
scripts/wine-run p32 "$out/hello-setup.exe" /silent
rc=$?
set -e
echo "exit code $rc (1 is the normal end of an installation run)"

step "what landed in C:\Program Files\Tessarine Samples\Hello"
(cd "$target" && find . -type f -printf '%TY-%Tm-%Td %TH:%TM  %10s  %P\n' | sort -k4)

step "the shortcuts it made (the .lnk lines of Uninstall.DAT, with the target each one holds)"
# Shortcuts are the removal lines that end in .lnk; the target is the link's local path.
grep -ai '\.lnk.$' "$target/Uninstall.DAT" | tr -d '\r' | while IFS= read -r link; do
  host=$(scripts/wine-run p32 winepath -u "$link" 2>/dev/null | tr -d '\r')
  if [ -f "$host" ]; then
    echo "$link"
    echo "    -> $(strings -n 6 "$host" | grep -m1 -a ':\\' || echo '?')"
  else
    echo "$link (missing)"
  fi
done

step "Install.log"
cat "$target/Install.log"

step "Uninstall.DAT (the removal list and the uninstaller's texts)"
sed -n '1,20p' "$target/Uninstall.DAT"
echo "..."

step "the uninstall registration: the product's key in the list of installed programs"
scripts/wine-run p32 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hello' /reg:32 2>/dev/null | tr -d '\r'
scripts/wine-run p32 uninstaller --list 2>/dev/null | tr -d '\r' | grep -F 'Hello' || true

step "running the installed program"
scripts/wine-run p32 'C:\Program Files\Tessarine Samples\Hello\hello.exe' 2>/dev/null || true

step "uninstalling it with the command its Uninstall key registers (QuietUninstallString)"
quiet=$(scripts/wine-run p32 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hello' /v QuietUninstallString /reg:32 2>/dev/null |
  tr -d '\r' | sed -n 's/^ *QuietUninstallString *REG_SZ *//p')
echo "$quiet"
# The program and its arguments; wine-run passes each argument as a word of
# its own, so the product's name goes without the command line's quotes.
program=$(printf '%s' "$quiet" | sed -n 's/^"\([^"]*\)".*/\1/p')
name=$(printf '%s' "$quiet" | sed -n 's/.*\/u:"\([^"]*\)".*/\1/p')
set +e
scripts/wine-run p32 "$program" /a "/u:$name" 2>/dev/null
echo "exit code $? (0: the uninstallation completed)"
set -e
# The uninstaller removes itself through a detached batch; give it a moment.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  [ -e "$target" ] || break
  sleep 0.5
done
if [ -e "$target" ]; then echo "left behind:"; find "$target"; else echo "the installation folder is gone"; fi
scripts/wine-run p32 uninstaller --list 2>/dev/null | tr -d '\r' | grep -F 'Hello' || echo "Hello is no longer in the list of installed programs"

step "a damaged copy stops with a numbered error"
cp "$out/hello-setup.exe" "$out/hello-damaged.exe"
offset=$("$native/builder/tessarine-build" inspect "$out/hello-setup.exe" | sed -n 's/^section .setup: file offset 0x\([0-9A-F]*\).*/\1/p')
# One byte inside the configuration block.
printf '\xff' | dd of="$out/hello-damaged.exe" bs=1 seek=$((16#$offset + 200)) conv=notrunc status=none
set +e
scripts/wine-run p32 "$out/hello-damaged.exe" /silent 2>&1 | tail -n 1
set -e
