#!/usr/bin/env python3
"""Silent installation of a reference product under Wine against its floor.

  install_files_bench.py --builder B --stub S --floor F [--desktop-hold H] [--work DIR] [--runs N] [--quick]

The reference product is "many" (about 4,000 files of 2-64 KB in nested
folders) plus six large files (8 MiB each), from bench/lib/make_products.py.
The floor program inflates the same blocks and writes the same files with the
fewest system calls; both run in a prefix of this benchmark's own, one warm-up
and N counted runs each, alternating. Prints the wall-time ratio, peak memory
against the largest file record plus 64 MB, and the throughput. With
--desktop-hold the prefix's desktop stays up throughout, as on Windows.
"""
import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import make_products  # noqa: E402
from bench import DesktopHold  # noqa: E402

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}


def run_timed(argv, env):
    """Wall seconds and the peak resident set (KB) of the program and its children."""
    start = time.monotonic()
    with open(os.devnull, "wb") as sink:
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=sink, stderr=sink)
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = ""
    return wall, usage.ru_maxrss, os.waitstatus_to_exitcode(status), err


def start_display(env):
    """Installers are GUI programs and Windows always has a desktop; Wine
    without a display tries to start its desktop process again on every run.
    A virtual display gives ours and the floor the same desktop throughout."""
    if env.get("DISPLAY") or not shutil.which("Xvfb"):
        return None
    n = 90
    while os.path.exists(f"/tmp/.X{n}-lock"):
        n += 1
    proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(25):
        if os.path.exists(f"/tmp/.X11-unix/X{n}"):
            break
        time.sleep(0.2)
    env["DISPLAY"] = f":{n}"
    return proc


def make_prefix(prefix, env):
    if os.path.exists(os.path.join(prefix, ".ready")):
        return
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    e = dict(env, WINEARCH="win32")
    # Wine's services inherit the output handles: never a pipe here, or the call waits for them.
    subprocess.run(["wineboot", "-i"], env=e, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=e)
    open(os.path.join(prefix, ".ready"), "w").close()


def product_bytes(root):
    total = largest = count = 0
    for folder, _, files in os.walk(root):
        for name in files:
            size = os.path.getsize(os.path.join(folder, name))
            total, largest, count = total + size, max(largest, size), count + 1
    return total, largest, count


def same_tree(a, b):
    for folder, _, files in os.walk(a):
        for name in files:
            x = os.path.join(folder, name)
            y = os.path.join(b, os.path.relpath(x, a))
            if not os.path.exists(y) or open(x, "rb").read() != open(y, "rb").read():
                return False
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--builder", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--desktop-hold", help="tessarine-desktop-hold.exe: keep the desktop up between runs")
    ap.add_argument("--work", default=os.path.join(os.getcwd(), "build", "install-bench"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quick", action="store_true")
    a = ap.parse_args()

    work = os.path.abspath(a.work)
    product = os.path.join(work, "product")
    if not os.path.isdir(product):
        make_products.make_many(os.path.join(product, "many"), a.quick)
        make_products.make_big(os.path.join(product, "big"), True)
    total, largest, count = product_bytes(product)

    toml = os.path.join(work, "bench.toml")
    with open(toml, "w") as f:
        f.write('[product]\nname = "InstallBench"\nversion = "1.0"\ninstall_dir = \'C:\\bench\\ours\'\n\n'
                f"[[files]]\nsource = '{product}'\ninclude = '**/*'\n")
    setup = os.path.join(work, "bench-setup.exe")
    subprocess.run([a.builder, "-q", "--stub", a.stub, toml, "-o", setup], check=True)

    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, **WINE_ENV)
    display = start_display(env)
    make_prefix(prefix, env)
    subprocess.run(["wineserver", "-p"], env=env)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    drive = os.path.join(prefix, "drive_c", "bench")
    stage = "C:\\bench\\setup.exe"
    os.makedirs(drive, exist_ok=True)
    shutil.copy(setup, os.path.join(drive, "setup.exe"))
    shutil.copy(a.floor, os.path.join(drive, "floor.exe"))

    commands = {
        "ours": ["wine", stage, "/silent"],
        "floor": ["wine", "C:\\bench\\floor.exe", stage, "C:\\bench\\floor"],
    }
    results = {name: [] for name in commands}
    hold = contextlib.nullcontext()
    if a.desktop_hold:
        shutil.copy(a.desktop_hold, os.path.join(drive, "desktop-hold.exe"))
        hold = DesktopHold(prefix, env, "C:\\bench\\desktop-hold.exe")
    with hold:
        for run in range(a.runs + 1):
            for name, argv in commands.items():
                shutil.rmtree(os.path.join(drive, name), ignore_errors=True)
                subprocess.run(["sync"])
                wall, rss, code, err = run_timed(argv, env)
                expected_code = 1 if name == "ours" else 0
                if code != expected_code:
                    sys.exit(f"{name}: exit code {code}\n{err}")
                if run == 0 and not same_tree(product, os.path.join(drive, name)):
                    sys.exit(f"{name}: installed files differ from the product")
                if run > 0:
                    results[name].append((wall, rss))
    subprocess.run(["wineserver", "-k"], env=env)
    if display:
        display.terminate()

    ours = statistics.median(w for w, _ in results["ours"])
    floor = statistics.median(w for w, _ in results["floor"])
    rss = max(r for _, r in results["ours"]) * 1024
    floor_rss = max(r for _, r in results["floor"]) * 1024
    limit = largest + (64 << 20)
    print(f"product: {count} files, {total / 1e6:.1f} MB, largest file {largest / 1e6:.1f} MB")
    print(f"wall time (median of {a.runs}): ours {ours:.2f} s, floor {floor:.2f} s, ratio {ours / floor:.2f} (limit 1.30)")
    print(f"peak memory: ours {rss / 1e6:.1f} MB, limit {limit / 1e6:.1f} MB, ratio {rss / limit:.2f} (limit 1.00); "
          f"floor {floor_rss / 1e6:.1f} MB; setup file {os.path.getsize(setup) / 1e6:.1f} MB")
    print(f"throughput: ours {total / ours / 1e6:.1f} MB/s, floor {total / floor / 1e6:.1f} MB/s")


if __name__ == "__main__":
    main()
