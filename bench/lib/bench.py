#!/usr/bin/env python3
"""Side-by-side benchmark of our setups and NSIS's under Wine (called by
bench/run.sh, which builds the tools and the prefix first).

Each figure is the median of the counted runs; installs alternate ours,
NSIS zlib, floor, ours, ... after one warm-up run of each, every run into a
fresh folder. A run's wall time ends when the prefix has no program left (an
NSIS uninstaller copies itself and runs detached). CPU time and peak memory
come from /usr/bin/time -v on the wine process, which becomes the Windows
program: the setup process alone, without the wineserver and Wine's services.
A small program holds the prefix's desktop for the whole run, as a Windows
machine always has one (see bench/desktop/desktop_hold.cpp).

With --install-threads 1,2,4 our setup also runs with each of those numbers
of archive threads (TESSARINE_INSTALL_THREADS), in the same alternation, so
the scaling is measured side by side with the floor and NSIS ("ours" is the
engine's own choice: one thread per processor, at most 4).
"""
import argparse
import filecmp
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

WINE_SERVICES = ("services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe",
                 "explorer.exe", "conhost.exe", "tabtip.exe", "wineboot.exe")
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
DESKTOP_HOLD = "tessarine-desktop-hold.exe"


def prefix_processes(prefix):
    """(pid, comm, lower-cased argv[0]) of every process running in the prefix."""
    want = b"WINEPREFIX=" + prefix.encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if want not in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
                continue
            comm = open(f"/proc/{pid}/comm").read()
            argv0 = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")[0].decode(errors="replace").lower()
        except OSError:
            continue
        yield int(pid), comm, argv0


def prefix_programs(prefix):
    found = []
    for pid, comm, argv0 in prefix_processes(prefix):
        if comm.startswith("wineserver"):
            continue
        if argv0.startswith("c:\\windows\\") and argv0.endswith(WINE_SERVICES):
            continue
        if argv0.endswith(DESKTOP_HOLD):
            continue
        found.append(pid)
    return found


def wait_prefix_idle(prefix, timeout=900):
    deadline = time.monotonic() + timeout
    while prefix_programs(prefix):
        if time.monotonic() > deadline:
            raise SystemExit(f"bench: programs still running in {prefix} after {timeout} s")
        time.sleep(0.02)


def desktop_running(prefix):
    return any(argv0.endswith("explorer.exe") for _, _, argv0 in prefix_processes(prefix))


class DesktopHold:
    """Keeps the prefix's desktop process alive while the block runs.

    Without it Wine closes the desktop soon after each GUI program ends
    and starts it again with the next one: a few tenths of a second per run of
    ours and NSIS's that no Windows machine pays (the console floor never
    needs a desktop)."""

    def __init__(self, prefix, env, program):
        self.prefix, self.env, self.program = prefix, env, program

    def __enter__(self):
        self.proc = subprocess.Popen(["wine", self.program, "240"], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not desktop_running(self.prefix) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)  # the desktop window and its driver are up
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        return False


def parse_time_v(path):
    text = open(path).read()
    def field(name):
        m = re.search(re.escape(name) + r":\s*(.+)", text)
        return m.group(1).strip() if m else "0"
    return {"cpu": float(field("User time (seconds)")) + float(field("System time (seconds)")),
            "rss_kb": int(field("Maximum resident set size (kbytes)")),
            "status": int(field("Exit status"))}


def timed(argv, log, prefix=None, env=None):
    """Runs argv under /usr/bin/time -v; with a prefix, waits until it is idle."""
    tv = log + ".time"
    t0 = time.monotonic()
    with open(log, "ab") as out:
        subprocess.run(["/usr/bin/time", "-v", "-o", tv] + argv, stdin=subprocess.DEVNULL,
                       stdout=out, stderr=out, env=env)
    if prefix:
        wait_prefix_idle(prefix)
    wall = time.monotonic() - t0
    r = parse_time_v(tv)
    r["wall"] = wall
    return r


def read_through(root):
    """Reads every file once, so that no builder pays for the first reads from disk."""
    for path in tree_files(root).values():
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass


def tree_files(root):
    out = {}
    for d, _, files in os.walk(root):
        for f in files:
            p = os.path.join(d, f)
            out[os.path.relpath(p, root).lower()] = p
    return out


def verify(product, installed, allowed_extra=()):
    """'identical', or what differs. Names compare without case, as on Windows."""
    if not os.path.isdir(installed):
        return "missing"
    want, got = tree_files(product), tree_files(installed)
    missing = [k for k in want if k not in got]
    differ = [k for k in want if k in got and not filecmp.cmp(want[k], got[k], shallow=False)]
    extra = [k for k in got if k not in want and os.path.basename(k) not in allowed_extra]
    if not (missing or differ or extra):
        return "identical"
    return f"{len(missing)} missing, {len(differ)} differ, {len(extra)} extra"


class Bench:
    def __init__(self, a):
        self.a = a
        self.prefix = a.prefix
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.env = dict(os.environ, WINEPREFIX=self.prefix)
        self.logs = os.path.join(a.work, "logs")
        os.makedirs(self.logs, exist_ok=True)
        self.results = {"products": {}, "runs": a.runs, "quick": a.quick}

    # ---- paths
    def host(self, win_path):
        return os.path.join(self.drive_c, win_path[3:].replace("\\", "/"))

    def log(self, name):
        return os.path.join(self.logs, name + ".log")

    def wine(self, exe, *args):
        return ["wine", exe] + list(args)

    # ---- building
    def write_project(self, name, product, path, into):
        with open(path, "w") as f:
            f.write(f'[product]\nname = "Bench {name}"\nversion = "1.0"\npublisher = "Bench"\n'
                    f'install_dir = "Bench\\\\{name}"\nuninstall_key = "Bench-{name}"\n\n')
            if product:
                f.write(f'[[files]]\nsource = "{product}"\ninclude = "**/*"\n')

    def write_nsis(self, name, product, path, out, compressor):
        key = f"{UNINSTALL_KEY}\\Bench{name}"
        files = (f'  File /r "{product}/*"\n  WriteUninstaller "$INSTDIR\\uninst.exe"\n'
                 f'  WriteRegStr HKLM "{key}" "DisplayName" "Bench {name}"\n'
                 f'  WriteRegStr HKLM "{key}" "UninstallString" \'"$INSTDIR\\uninst.exe"\'\n'
                 if product else "")
        uninstall = (f'Section "Uninstall"\n  Delete "$INSTDIR\\uninst.exe"\n  RMDir /r "$INSTDIR"\n'
                     f'  DeleteRegKey HKLM "{key}"\nSectionEnd\n' if product else "")
        with open(path, "w") as f:
            f.write(f'Unicode true\nSetCompressor {compressor}\nName "Bench {name}"\nOutFile "{out}"\n'
                    f'InstallDir "$PROGRAMFILES\\Bench\\{name}"\nRequestExecutionLevel admin\n'
                    f'Section\n  SetOutPath "$INSTDIR"\n{files}SectionEnd\n{uninstall}')

    def build(self, name, product):
        d = os.path.join(self.a.work, "setups", name)
        os.makedirs(d, exist_ok=True)
        r = {}
        if product:
            read_through(product)
        # Every build writes a new file: replacing an existing one makes ext4
        # write the whole file out before the rename (or the truncating
        # close), a cost of the disk, not of the builder.
        for f in os.listdir(d):
            if f.endswith(".exe"):
                os.remove(os.path.join(d, f))
        toml = os.path.join(d, "project.toml")
        self.write_project(name, product, toml, d)
        ours = os.path.join(d, "ours.exe")
        r["ours"] = timed([self.a.builder, "-q", "--stub", self.a.stub, toml, "-o", ours], self.log(f"{name}-build-ours"))
        r["ours"]["exe"] = ours
        # The build throughput target is for 4 cores: the same build on four threads, same bytes.
        ours4 = os.path.join(d, "ours-j4.exe")
        r["ours_j4"] = timed([self.a.builder, "-q", "-j", "4", "--stub", self.a.stub, toml, "-o", ours4],
                             self.log(f"{name}-build-ours-j4"))
        r["ours_j4"]["exe"] = ours4
        for tool, comp in (("nsis", "zlib"), ("nsis_lzma", "/SOLID lzma")):
            nsi = os.path.join(d, tool + ".nsi")
            exe = os.path.join(d, tool + ".exe")
            self.write_nsis(name, product, nsi, exe, comp)
            r[tool] = timed(["makensis", "-V2", nsi], self.log(f"{name}-build-{tool}"))
            r[tool]["exe"] = exe
        for tool in r:
            if not os.path.exists(r[tool]["exe"]):
                raise SystemExit(f"bench: {tool} build of {name} failed, see {self.logs}")
            r[tool]["size"] = os.path.getsize(r[tool]["exe"])
        if not filecmp.cmp(ours, ours4, shallow=False):
            raise SystemExit(f"bench: the {name} setups built on all cores and on four threads differ")
        os.remove(ours4)
        return r

    # ---- installing
    def stage(self, exe, name):
        """Copies a setup into the prefix; returns its Windows path."""
        win = f"C:\\bench-setups\\{name}"
        os.makedirs(os.path.dirname(self.host(win)), exist_ok=True)
        shutil.copyfile(exe, self.host(win))
        return win

    def install_env(self, tool):
        if tool.startswith("ours_t"):
            return dict(self.env, TESSARINE_INSTALL_THREADS=tool[len("ours_t"):])
        return self.env

    def install_argv(self, tool, setup, target):
        if tool.startswith("ours"):
            return self.wine(setup, "/silent", f"/d:{target}")
        if tool == "nsis":
            return self.wine(setup, "/S", f"/D={target}")
        return self.wine(self.floor, setup, target)

    def uninstall(self, tool, name, target, logname):
        # Each tool's silent uninstallation, as its Uninstall key registers
        # it; the time includes what it leaves running (NSIS's copy of its
        # uninstaller, our self-removal batch).
        if tool == "nsis":
            argv = self.wine(target + "\\uninst.exe", "/S")
        elif tool == "ours":
            argv = self.wine(target + "\\uninstall.exe", "/a", f"/u:Bench-{name}")
        else:
            return None
        r = timed(argv, self.log(logname), self.prefix, self.env)
        r["removed"] = not os.path.exists(self.host(target))
        return r

    def one_install(self, product_dir, name, tool, setup, run):
        target = f"C:\\bench\\{name}\\{tool}-{run}"
        host = self.host(target)
        shutil.rmtree(host, ignore_errors=True)
        r = timed(self.install_argv(tool, setup, target), self.log(f"{name}-install-{tool}"), self.prefix,
                  self.install_env(tool))
        allowed = {"uninst.exe"} if tool == "nsis" else {"install.log", "uninstall.dat", "uninstall.exe"}
        r["tree"] = verify(product_dir, host, allowed if tool != "floor" else ())
        if r["tree"] != "missing" and tool in ("nsis", "ours"):
            r["uninstall"] = self.uninstall(tool, name, target, f"{name}-uninstall-{tool}")
        shutil.rmtree(host, ignore_errors=True)
        return r

    def installs(self, name, product_dir, setups):
        tools = ["ours"] + [f"ours_t{n}" for n in self.a.install_threads] + ["nsis", "floor"]
        runs = {t: [] for t in tools}
        ours_installs = True
        for run in range(self.a.runs + 1):  # run 0 is the warm-up
            for tool in tools:
                if tool.startswith("ours") and not ours_installs:
                    continue
                r = self.one_install(product_dir, name, tool, setups["ours" if tool.startswith("ours") else tool], run)
                if tool == "ours" and run == 0 and r["tree"] == "missing":
                    ours_installs = False
                    print(f"  {name}: our setup left no installed tree (exit {r['status']}): "
                          "n/a (engine does not install files yet)", file=sys.stderr)
                if run > 0:
                    runs[tool].append(r)
                print(f"  {name} run {run} {tool:8}: {r['wall']:7.2f} s  {r['tree']}", file=sys.stderr)
        return runs

    def strace(self, name, product_dir, setups, files):
        out = {}
        for tool in ("ours", "nsis", "floor"):
            target = f"C:\\bench\\{name}\\strace-{tool}"
            shutil.rmtree(self.host(target), ignore_errors=True)
            trace = self.log(f"{name}-strace-{tool}") + ".txt"
            with open(self.log(f"{name}-strace-{tool}"), "ab") as lf:
                subprocess.run(["strace", "-f", "-c", "-o", trace] + self.install_argv(tool, setups[tool], target),
                               stdin=subprocess.DEVNULL, stdout=lf, stderr=lf, env=self.env)
            wait_prefix_idle(self.prefix)
            installed = os.path.isdir(self.host(target))
            shutil.rmtree(self.host(target), ignore_errors=True)
            out[tool] = parse_strace(trace, files) if installed else None
        return out

    # ---- one product
    def product(self, name):
        product_dir = os.path.join(self.a.work, "products", name)
        files = sum(len(f) for _, _, f in os.walk(product_dir))
        total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(product_dir) for f in fs)
        largest = max(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(product_dir) for f in fs)
        print(f"== {name}: {files} files, {total / 1e6:.1f} MB", file=sys.stderr)
        builds = self.build(name, product_dir)
        setups = {t: self.stage(builds[t]["exe"], f"{name}-{t}.exe") for t in ("ours", "nsis")}
        setups["floor"] = setups["ours"]
        runs = self.installs(name, product_dir, setups)
        traces = self.strace(name, product_dir, setups, files) if self.a.strace else {}
        self.results["products"][name] = {"files": files, "bytes": total, "largest": largest,
                                          "builds": builds, "runs": runs, "strace": traces}

    def stubs(self):
        builds = self.build("empty", None)
        self.results["stub"] = {"ours_stub_file": os.path.getsize(self.a.stub),
                                "ours_empty": builds["ours"]["size"],
                                "nsis_empty": builds["nsis"]["size"]}

    def run(self):
        self.floor = self.stage(self.a.floor, "tessarine-floor.exe")
        hold = self.stage(self.a.desktop_hold, DESKTOP_HOLD)
        self.stubs()
        with DesktopHold(self.prefix, self.env, hold):
            for name in self.a.products:
                self.product(name)
        with open(os.path.join(self.a.work, "results.json"), "w") as f:
            json.dump(self.results, f, indent=1)


def parse_strace(path, files):
    """strace -c summary: all calls, per installed file, and the six most frequent."""
    calls, top = 0, []
    for line in open(path):
        cols = line.split()
        if len(cols) < 5 or not cols[0][0].isdigit():
            continue
        if cols[-1] == "total":
            calls = int(cols[3])
        else:
            top.append((int(cols[3]), cols[-1]))
    top.sort(reverse=True)
    n = max(files, 1)
    return {"calls": calls, "per_file": calls / n, "top": [[name, k, k / n] for k, name in top[:6]]}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--work", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--builder", required=True)
    p.add_argument("--stub", required=True)
    p.add_argument("--floor", required=True)
    p.add_argument("--desktop-hold", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--quick", action="store_true")
    p.add_argument("--no-strace", dest="strace", action="store_false")
    p.add_argument("--install-threads", type=lambda v: [int(n) for n in v.split(",") if n], default=[])
    p.add_argument("products", nargs="+")
    Bench(p.parse_args()).run()


if __name__ == "__main__":
    main()
