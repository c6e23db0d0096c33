# Sourced by the benchmark scripts. Installers are GUI programs and Windows
# always has a desktop; Wine without a display tries to start its desktop
# process again on every run, which costs each GUI program a few tenths of a
# second that no Windows machine pays. A virtual display gives every program
# measured (ours, NSIS, the floor) the same desktop for the whole run.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  bench_display=90
  while [ -e "/tmp/.X$bench_display-lock" ] && [ $bench_display -lt 200 ]; do bench_display=$((bench_display + 1)); done
  Xvfb ":$bench_display" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  bench_xvfb_pid=$!
  trap 'kill $bench_xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=":$bench_display"
  for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e "/tmp/.X11-unix/X$bench_display" ] && break; sleep 0.2; done
fi
