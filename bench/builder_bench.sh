#!/bin/bash
# Builder benchmark (prints figures; not a test): packs a generated product of
# about 500 MB, half text-like and half random (fixed seed), with one thread
# and with every core, and compares the archive with gzip -9 of the same files;
# then the speed-up of the default compression over 1, 2, 4, 8 and every
# core, each output compared byte for byte with the one-thread output.
#
#   bench/builder_bench.sh [build-dir] [size-MB]
#
# build-dir holds builder/tessarine-build (default build/d-native). The stub
# is $TESSARINE_STUB, else a small mingw program compiled here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/d-native}
size_mb=${2:-500}
builder=$build/builder/tessarine-build
[ -x "$builder" ] || { echo "no $builder; build the native tree first" >&2; exit 1; }
work=$(mktemp -d /tmp/tessarine-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

stub=${TESSARINE_STUB:-}
if [ -z "$stub" ]; then
  stub=$work/stub.exe
  i686-w64-mingw32-gcc -O2 -o "$stub" "$root/examples/hello/hello.c"
fi

echo "generating ${size_mb} MB in $work ..."
python3 - "$work/product" "$size_mb" <<'PY'
import os, random, sys
out, total_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240501)
os.makedirs(out + "/text", exist_ok=True)
os.makedirs(out + "/bin", exist_ok=True)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
         for _ in range(5000)]
file_mb = 2.5
count = int(total_mb / 2 / file_mb)
for i in range(count):
    lines, size = [], 0
    while size < file_mb * 2**20:
        line = " ".join(rng.choices(words, k=rng.randint(4, 14))) + "\n"
        lines.append(line)
        size += len(line)
    with open(f"{out}/text/doc{i:03}.txt", "w") as f:
        f.write("".join(lines))
    with open(f"{out}/bin/blob{i:03}.bin", "wb") as f:
        f.write(rng.randbytes(int(file_mb * 2**20)))
PY
input_bytes=$(du -sb "$work/product" | cut -f1)

project() {  # $1 = extra [build] lines
  cat > "$work/p.toml" <<TOML
[product]
name = "Bench"
version = "1"
[build]
$1
[[files]]
source = "product"
include = "**/*"
TOML
}

run() {  # $1 = label, $2 = threads
  local t0 t1
  # A new file each time: replacing one makes ext4 write it all out first.
  rm -f "$work/$1.exe"
  t0=$(date +%s.%N)
  "$builder" -q -j "$2" --stub "$stub" "$work/p.toml" -o "$work/$1.exe"
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.2f", $2 - $1}'
}

cores=$(nproc)
printf "input: %d bytes in %d files; cores: %d\n" "$input_bytes" "$(find "$work/product" -type f | wc -l)" "$cores"
printf "%-26s %8s %8s %14s %9s\n" compressor threads seconds setup-bytes speed-up
for variant in "zlib level 9|compression = \"zlib\"
level = 9" "libdeflate level 9|compression = \"libdeflate\"
level = 9" "libdeflate level 12|compression = \"libdeflate\"
level = 12"; do
  label=${variant%%|*}
  project "${variant#*|}"
  if ! "$builder" -q --stub "$stub" "$work/p.toml" -o "$work/probe.exe" 2>/dev/null; then
    echo "$label: not available in this build"; continue
  fi
  t1=$(run one 1)
  tn=$(run all "$cores")
  cmp -s "$work/one.exe" "$work/all.exe" && same=identical || same=DIFFERENT
  s1=$(stat -c %s "$work/one.exe")
  printf "%-26s %8d %8s %14d\n" "$label" 1 "$t1" "$s1"
  printf "%-26s %8d %8s %14d %8.2fx  (target %.1fx; output %s)\n" "$label" "$cores" "$tn" \
    "$(stat -c %s "$work/all.exe")" "$(echo "$t1 $tn" | awk '{print $1/$2}')" \
    "$(echo "$cores" | awk '{print 0.7*$1}')" "$same"
done

echo
echo "default compression, speed-up against threads (target: at least 0.7 x threads; output identical)"
project ""
printf "%8s %8s %14s %9s %9s  %s\n" threads seconds setup-bytes speed-up target output
t1=$(run base 1)
printf "%8d %8s %14d %9s %9s  %s\n" 1 "$t1" "$(stat -c %s "$work/base.exe")" 1.00x - reference
for n in $(printf "%s\n" 2 4 8 "$cores" | awk -v c="$cores" '$1 <= c' | sort -nu); do
  tn=$(run sweep "$n")
  cmp -s "$work/base.exe" "$work/sweep.exe" && same=identical || same=DIFFERENT
  printf "%8d %8s %14d %8.2fx %8.1fx  %s\n" "$n" "$tn" "$(stat -c %s "$work/sweep.exe")" \
    "$(echo "$t1 $tn" | awk '{print $1/$2}')" "$(echo "$n" | awk '{print 0.7*$1}')" "$same"
done
echo

t0=$(date +%s.%N)
gz=0
for f in $(find "$work/product" -type f | sort); do
  gz=$((gz + $(gzip -9 -n -c "$f" | wc -c)))
done
t1=$(date +%s.%N)
printf "%-26s %8d %8s %14d  (sum of the files' gzip -9 sizes)\n" "gzip -9" 1 \
  "$(echo "$t0 $t1" | awk '{printf "%.2f", $2 - $1}')" "$gz"
