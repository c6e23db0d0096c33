#!/usr/bin/env bash
# Benchmarks side by side with NSIS (prints figures; never part of CI).
#
#   bash bench/run.sh [--quick] [--runs N] [--no-strace] [--install-threads 1,2,4] [products...]
#
# products: many big real (installers, under Wine), config (reading the
# configuration record against its inflation), threads (builder speed-up
# against the thread count). Default: all of them. --quick makes small
# products and 2 counted runs, for trying the machinery. --install-threads
# also installs with those numbers of archive threads, side by side with the
# default (one per processor), the floor and NSIS.
#
# Environment: TESSARINE_BENCH_STUB uses that engine stub instead of building
# one; TESSARINE_BENCH_WORK moves the work folder (default build/bench);
# TESSARINE_JOBS limits the build jobs (default: every core).
# Results: build/bench/results.txt, results.json, install.png, logs/.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
quick="" runs=5 strace="" install_threads="" products=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=--quick; runs=2 ;;
    --runs) runs=$2; shift ;;
    --no-strace) strace=--no-strace ;;
    --install-threads) install_threads=$2; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    many|big|real|config|threads) products+=("$1") ;;
    *) echo "bench: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ ${#products[@]} -eq 0 ] && products=(many big real config threads)
wine_products=() others=()
for p in "${products[@]}"; do
  case "$p" in many|big|real) wine_products+=("$p") ;; *) others+=("$p") ;; esac
done

work=${TESSARINE_BENCH_WORK:-$repo/build/bench}
win=$repo/build/g-win
native=$repo/build/g-native
jobs=${TESSARINE_JOBS:-$(nproc)}  # build jobs
mkdir -p "$work"
step() { printf '\n== %s\n' "$*" >&2; }

step "packages (nsis, strace, gnuplot)"
TESSARINE_EXTRA_PACKAGES="nsis strace gnuplot-nox time python3" bash scripts/setup.sh --packages

step "building the engine stub, the floor program and the builder"
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTESSARINE_TESTS=OFF >"$work/cmake-win.log" 2>&1 || { cat "$work/cmake-win.log" >&2; exit 1; }
cmake --build "$win" -j "$jobs" --target tessarine-floor tessarine-desktop-hold >>"$work/cmake-win.log" 2>&1 \
  || { tail -n 30 "$work/cmake-win.log" >&2; exit 1; }
stub=${TESSARINE_BENCH_STUB:-}
if [ -z "$stub" ]; then
  cmake --build "$win" -j "$jobs" --target tessarine-stub >>"$work/cmake-win.log" 2>&1 \
    || { tail -n 30 "$work/cmake-win.log" >&2; echo "bench: the stub does not build; set TESSARINE_BENCH_STUB" >&2; exit 1; }
  stub=$win/app/tessarine-stub.exe
fi
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_STUB="$stub" \
  >"$work/cmake-native.log" 2>&1 || { cat "$work/cmake-native.log" >&2; exit 1; }
cmake --build "$native" -j "$jobs" --target tessarine-build config_bench >>"$work/cmake-native.log" 2>&1 \
  || { tail -n 30 "$work/cmake-native.log" >&2; exit 1; }

ls -l "$stub" "$win/bench/tessarine-floor.exe" "$native/builder/tessarine-build" >&2

if [ ${#wine_products[@]} -gt 0 ]; then
  # A prefix of the benchmark's own, so runs neither disturb nor are disturbed by the tests.
  export TESSARINE_WINE_PREFIXES=$repo/build/wine-bench
  source scripts/wine-env.sh
  source bench/lib/display.sh
  prefix=$TESSARINE_WINE_PREFIXES/p32
  if [ ! -f "$prefix/.tessarine-ready" ]; then
    step "creating the Wine prefix $prefix"
    rm -rf "$prefix" && mkdir -p "$prefix"
    WINEPREFIX="$prefix" WINEARCH=win32 wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w
    WINEPREFIX="$prefix" winecfg /v win7 </dev/null >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w
    echo win7 >"$prefix/.tessarine-winver"
    touch "$prefix/.tessarine-ready"
  fi
  # Persistent server: no run pays for starting Wine's server and services.
  WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wine cmd /c exit </dev/null >/dev/null 2>&1 || true

  step "products (fixed seed): ${wine_products[*]}"
  python3 bench/lib/make_products.py "$work/products" $quick "${wine_products[@]}"

  step "building and installing (${runs} counted runs after a warm-up)"
  rm -rf "$work/logs"
  python3 bench/lib/bench.py --work "$work" --prefix "$prefix" --builder "$native/builder/tessarine-build" \
    --stub "$stub" --floor "$win/bench/tessarine-floor.exe" \
    --desktop-hold "$win/bench/tessarine-desktop-hold.exe" --runs "$runs" $quick $strace \
    --install-threads "$install_threads" "${wine_products[@]}"
  step "results"
  python3 bench/lib/report.py "$work"
fi

for p in "${others[@]}"; do
  case "$p" in
    config)
      step "configuration record: reading against inflation"
      if [ -n "$quick" ]; then "$native/bench/config_bench" 10 3; else "$native/bench/config_bench" 50 5; fi ;;
    threads)
      step "builder: speed-up against threads, byte-identical output"
      TESSARINE_STUB=$stub bash bench/builder_bench.sh "$native" "$([ -n "$quick" ] && echo 100 || echo 500)" ;;
  esac
done
