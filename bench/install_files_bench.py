#!/usr/bin/env python3
"""Silent installation of a reference product under Wine against its floor.

  install_files_bench.py --builder B --stub S --floor F [--compare NAME=STUB ...]
                         [--large MIB] [--reinstall] [--desktop-hold H] [--work DIR] [--runs N] [--quick]

The reference product is "many" (about 4,000 files of 2-64 KB in nested
folders) plus six large files (8 MiB each), from bench/lib/make_products.py;
--large MIB makes it one file of that size instead. The floor program
inflates the same blocks and writes the same files with the fewest system
calls. Every engine (ours, and each --compare engine, for example an earlier
build, each in a setup of its own) and the floor run in a prefix of this
benchmark's own, one warm-up and N counted runs each, alternating, each into
a fresh folder; with --reinstall every counted run installs over the files
of an installation just made (untimed), so each file replaces one. Each
round starts with the next engine in turn. Prints
per engine the median wall time, its ratio to the floor, the peak memory
(maximum resident set of the setup process) and the cost per file against
the first engine. With --desktop-hold the prefix's desktop stays up
throughout, as on Windows.
"""
import argparse
import contextlib
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import make_products  # noqa: E402
from bench import DesktopHold  # noqa: E402

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}


def run_timed(argv, env):
    """Wall seconds and the peak resident set (KB) of the program. A child's
    peak counts what its parent held when it was started, so the program is
    started by /usr/bin/time, which holds next to nothing, and not by this
    process."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        start = time.monotonic()
        with open(os.devnull, "wb") as sink:
            proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, env=env,
                                  stdin=subprocess.DEVNULL, stdout=sink, stderr=sink)
        wall = time.monotonic() - start
        lines = [line for line in open(rss.name).read().split() if line.isdigit()]
    return wall, int(lines[-1]) if lines else 0, proc.returncode, ""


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
    """Compared a piece at a time: products of a gigabyte."""
    for folder, _, files in os.walk(a):
        for name in files:
            x = os.path.join(folder, name)
            y = os.path.join(b, os.path.relpath(x, a))
            if not os.path.exists(y) or not filecmp.cmp(x, y, shallow=False):
                return False
    return True


def build_setup(builder, stub, toml, out):
    subprocess.run([builder, "-q", "--stub", stub, toml, "-o", out], check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--builder", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--compare", action="append", default=[], metavar="NAME=STUB",
                    help="another engine to run side by side (repeatable)")
    ap.add_argument("--large", type=int, metavar="MIB", help="the product is one file of MIB MiB")
    ap.add_argument("--reinstall", action="store_true", help="each timed run replaces an installation's files")
    ap.add_argument("--desktop-hold", help="tessarine-desktop-hold.exe: keep the desktop up between runs")
    ap.add_argument("--work", default=os.path.join(os.getcwd(), "build", "install-bench"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quick", action="store_true")
    a = ap.parse_args()

    engines = {"ours": os.path.abspath(a.stub)}
    for item in a.compare:
        name, _, stub = item.partition("=")
        if not name or not stub or name in engines or name == "floor":
            sys.exit(f"--compare {item}: want NAME=STUB with a new name")
        engines[name] = os.path.abspath(stub)

    work = os.path.abspath(a.work)
    product = os.path.join(work, f"product-large{a.large}" if a.large else "product")
    if not os.path.isdir(product):
        if a.large:
            make_products.make_large(product, a.large)
        else:
            make_products.make_many(os.path.join(product, "many"), a.quick)
            make_products.make_big(os.path.join(product, "big"), True)
    total, largest, count = product_bytes(product)

    toml = os.path.join(work, "bench.toml")
    with open(toml, "w") as f:
        f.write('[product]\nname = "InstallBench"\nversion = "1.0"\ninstall_dir = \'C:\\bench\\ours\'\n\n'
                f"[[files]]\nsource = '{product}'\ninclude = '**/*'\n")
    setups = {}
    for name, stub in engines.items():
        setups[name] = os.path.join(work, f"bench-setup-{name}.exe")
        build_setup(a.builder, stub, toml, setups[name])

    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, **WINE_ENV)
    display = start_display(env)
    make_prefix(prefix, env)
    subprocess.run(["wineserver", "-p"], env=env)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    drive = os.path.join(prefix, "drive_c", "bench")
    os.makedirs(drive, exist_ok=True)
    shutil.copy(a.floor, os.path.join(drive, "floor.exe"))
    commands = {}
    for name, setup in setups.items():
        shutil.copy(setup, os.path.join(drive, f"setup-{name}.exe"))
        commands[name] = ["wine", f"C:\\bench\\setup-{name}.exe", "/silent", f"/d:C:\\bench\\{name}"]
    stage = f"C:\\bench\\setup-ours.exe"
    commands["floor"] = ["wine", "C:\\bench\\floor.exe", stage, "C:\\bench\\floor"]

    results = {name: [] for name in commands}
    hold = contextlib.nullcontext()
    if a.desktop_hold:
        shutil.copy(a.desktop_hold, os.path.join(drive, "desktop-hold.exe"))
        hold = DesktopHold(prefix, env, "C:\\bench\\desktop-hold.exe")
    with hold:
        names = list(commands)
        for run in range(a.runs + 1):
            # Each round starts with another engine: the first one meets the
            # disk still busy with the round before.
            for name in names[run % len(names):] + names[:run % len(names)]:
                argv = commands[name]
                shutil.rmtree(os.path.join(drive, name), ignore_errors=True)
                if a.reinstall:
                    _, _, code, err = run_timed(argv, env)
                    if code != (0 if name == "floor" else 1):
                        sys.exit(f"{name}: first installation's exit code {code}\n{err}")
                subprocess.run(["sync"])
                wall, rss, code, err = run_timed(argv, env)
                expected_code = 0 if name == "floor" else 1
                if code != expected_code:
                    sys.exit(f"{name}: exit code {code}\n{err}")
                if run == 0 and not same_tree(product, os.path.join(drive, name)):
                    sys.exit(f"{name}: installed files differ from the product")
                if run > 0:
                    results[name].append((wall, rss))
            if a.large:  # its trees would fill the disk
                for name in commands:
                    shutil.rmtree(os.path.join(drive, name), ignore_errors=True)
    subprocess.run(["wineserver", "-k"], env=env)
    if display:
        display.terminate()

    mode = "over an installation" if a.reinstall else "into a fresh folder"
    print(f"product: {count} files, {total / 1e6:.1f} MB, largest file {largest / 1e6:.1f} MB; installed {mode}")
    print(f"medians of {a.runs} runs; peak memory is the largest of them; floor setup: {stage}")
    floor = statistics.median(w for w, _ in results["floor"])
    first = statistics.median(w for w, _ in results["ours"])
    print(f"{'engine':<12}{'wall s':>9}{'/floor':>8}{'peak MB':>9}{'/largest':>10}{'ms/file vs ours':>17}")
    for name in commands:
        wall = statistics.median(w for w, _ in results[name])
        rss = max(r for _, r in results[name]) * 1024
        per_file = (wall - first) * 1000 / count if name not in ("ours", "floor") else 0.0
        print(f"{name:<12}{wall:>9.2f}{wall / floor:>8.2f}{rss / 1e6:>9.1f}{rss / largest:>10.2f}"
              f"{per_file:>+17.3f}")
    print(f"throughput: ours {total / first / 1e6:.1f} MB/s, floor {total / floor / 1e6:.1f} MB/s")


if __name__ == "__main__":
    main()
