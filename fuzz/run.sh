#!/usr/bin/env bash
# Builds the libFuzzer targets natively with clang and runs each for a bounded
# time: fuzz/run.sh [seconds per target, default 60] [build dir].
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
out=${2:-$root/build/b-fuzz}
mkdir -p "$out"
# format/version.h is generated from the version in the top CMakeLists.txt.
cmake -DOUTPUT_DIR="$out/generated" -P "$root/cmake/TessarineVersion.cmake"
flags=(-std=c++20 -O1 -g -I"$root" -I"$out/generated" -fno-omit-frame-pointer)
sources=("$root"/format/*.cpp)

clang++ "${flags[@]}" -o "$out/make_seeds" "$root/fuzz/make_seeds.cpp" "${sources[@]}" -lz -pthread
targets=(config_reader archive_reader uninstall_data url http_response bitmap_image)
for target in "${targets[@]}"; do
  extra=("${sources[@]}")
  # The uninstall data file's reader and writer are portable too.
  [ "$target" = uninstall_data ] && extra=("$root/uninstall/uninstall_data_format.cpp" "$root/uninstall/csv_line.cpp")
  # The HTTP client's URL parser and answer reader are portable too.
  [ "$target" = url ] && extra=("$root/net/url.cpp")
  [ "$target" = http_response ] && extra=("$root/net/http_response_parser.cpp")
  clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -o "$out/${target}_fuzz" "$root/fuzz/${target}_fuzz.cpp" "${extra[@]}" -lz -pthread
  mkdir -p "$out/corpus/$target"
done
"$out/make_seeds" "$out/corpus/config_reader" "$out/corpus/archive_reader"
cp "$root"/tests/uninstall/fixtures/*.dat "$out/corpus/uninstall_data/"
cp "$root"/fuzz/seeds/url/* "$out/corpus/url/"
cp "$root"/fuzz/seeds/http_response/* "$out/corpus/http_response/"
# A 2x1 24-bit bitmap: file header, info header, one padded row.
printf 'BM\076\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\002\0\0\0\001\0\0\0\001\0\030\0%024s\377\0\0\0\377\0\0\0' '' \
  | tr ' ' '\0' >"$out/corpus/bitmap_image/seed.bmp"

status=0
for target in "${targets[@]}"; do
  echo "== $target: ${seconds}s"
  # -timeout catches a hang, -rss_limit_mb runaway memory; leaks are reported by ASan.
  "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$out/corpus/$target" 2>"$out/$target.log" || status=1
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY' "$out/$target.log" || true
done
exit $status
