#!/usr/bin/env bash
# Runs every test: sets the machine up when needed, builds the engine (cross,
# tested under Wine) and the native tools, runs both test suites and the
# bounded fuzzing pass. Exits non-zero on any failure.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
bash scripts/setup.sh
source scripts/wine-env.sh

# TESSARINE_JOBS: build and test jobs (default: every core).
jobs=${TESSARINE_JOBS:-$(nproc)}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

win=build/win
native=build/native
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTESSARINE_WERROR=$werror >/dev/null
cmake --build "$win" -j "$jobs"
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_WERROR=$werror \
  -DTESSARINE_STUB="$repo/$win/app/tessarine-stub.exe" >/dev/null
cmake --build "$native" -j "$jobs"

status=0
if [ -x fuzz/run.sh ]; then
  echo "== fuzzing the format readers (bounded)"
  fuzz/run.sh "${TESSARINE_FUZZ_SECONDS:-20}" build/fuzz || status=1
fi
echo "== native tests"
ctest --test-dir "$native" --output-on-failure --timeout 300 -j "$jobs" || status=1
echo "== Windows tests under Wine"
# Every test runs once: one that fails is named, with its output.
ctest --test-dir "$win" --output-on-failure --timeout 300 -j "$jobs" || status=1
exit $status
