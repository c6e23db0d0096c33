#!/usr/bin/env python3
"""Prints the benchmark table from results.json and draws the install chart.

  report.py WORK_DIR
"""
import json
import os
import statistics
import subprocess
import sys


def med(runs, key):
    values = [r[key] for r in runs if r.get(key) is not None]
    return statistics.median(values) if values else None


def med_uninstall(runs):
    values = [r["uninstall"]["wall"] for r in runs if r.get("uninstall")]
    return statistics.median(values) if values else None


def num(v, fmt="{:.2f}"):
    return fmt.format(v) if v is not None else "n/a"


def ratio(v, ref):
    return f"{v / ref:.2f}" if v is not None and ref else "n/a"


def thread_tools(p):
    """Our setup's runs with a given number of archive threads, fewest first."""
    return sorted((t for t in p["runs"] if t.startswith("ours_t")), key=lambda t: int(t[len("ours_t"):]))


def product_rows(name, p, runs_wanted):
    b, runs = p["builds"], p["runs"]
    b = dict(b, **{t: None for t in thread_tools(p)})
    ours_ok = bool(runs["ours"]) and all(r["tree"] == "identical" for r in runs["ours"])
    rows = []
    ref = {"build": b["nsis"]["wall"], "size": b["nsis"]["size"], "install": med(runs["nsis"], "wall"),
           "uninstall": med_uninstall(runs["nsis"])}
    threads = [(t, f"ours, {t[len('ours_t'):]} install thr") for t in thread_tools(p)]
    for tool, label in [("ours", "ours"), ("ours_j4", "ours, 4 threads")] + threads + [
            ("nsis", "NSIS zlib"), ("nsis_lzma", "NSIS lzma solid"), ("floor", "floor")]:
        build = b.get(tool)
        if tool == "ours_j4" and not build:
            continue
        rr = runs.get(tool, [])
        install = med(rr, "wall") if rr else None
        cpu = med(rr, "cpu") if rr else None
        rss = med(rr, "rss_kb") if rr else None
        uninstall = med_uninstall(rr) if rr else None
        tree = ("identical" if rr and all(r["tree"] == "identical" for r in rr)
                else (rr[0]["tree"] if rr else "-"))
        if tool == "ours" and not rr:
            tree = "n/a [1]"
        un_text = num(uninstall)
        if tool == "ours":
            un_text = "n/a [2]" if uninstall is None else un_text
        elif tool in ("nsis_lzma", "floor", "ours_j4") or tool.startswith("ours_t"):
            un_text = "-"
        elif rr and not all(r.get("uninstall", {}).get("removed") for r in rr):
            un_text += " (left files)"
        rows.append([name, label,
                     num(build["wall"]) if build else "-", num(build["cpu"]) if build else "-",
                     num(build["size"] / 1e6) if build else "-",
                     (num(install) if rr else "n/a [1]") if tool not in ("nsis_lzma", "ours_j4") else "-",
                     num(cpu) if tool not in ("nsis_lzma", "ours_j4") else "-",
                     num(rss / 1024, "{:.0f}") if rss else "-",
                     un_text,
                     ratio(build["wall"], ref["build"]) if build else "-",
                     ratio(build["size"], ref["size"]) if build else "-",
                     ratio(install, ref["install"]) if tool not in ("nsis_lzma", "ours_j4") else "-",
                     ratio(uninstall, ref["uninstall"]) if tool in ("ours", "nsis") else "-",
                     tree])
    return rows


def table(rows, head):
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "  ".join(str(c).ljust(w) if i in (0, 1, len(head) - 1) else str(c).rjust(w)
                               for i, (c, w) in enumerate(zip(r, widths)))
    return "\n".join([line(head), line(["-" * w for w in widths])] + [line(r) for r in rows])


def notes(name, p):
    runs, out = p["runs"], []
    ours, floor, nsis = med(runs["ours"], "wall"), med(runs["floor"], "wall"), med(runs["nsis"], "wall")
    mb = p["bytes"] / 1e6
    largest = p["largest"] / 2**20
    if ours:
        rss = med(runs["ours"], "rss_kb") / 1024
        target = {"big": "0.6", "many": "1.0", "real": "0.9"}.get(name, "1.3")
        out.append(f"{name}: ours / floor {ours / floor:.2f} (target <= {target}); ours / NSIS zlib {ours / nsis:.2f}; "
                   f"throughput ours {mb / ours:.1f} MB/s, NSIS zlib {mb / nsis:.1f} MB/s, floor {mb / floor:.1f} MB/s; "
                   f"peak memory {rss:.0f} MB (target <= 64 MB; largest file {largest:.0f} MB)")
    else:
        out.append(f"{name}: ours / floor n/a (engine does not install files yet); NSIS zlib / floor "
                   f"{nsis / floor:.2f}; throughput NSIS zlib {mb / nsis:.1f} MB/s, floor {mb / floor:.1f} MB/s")
    if ours and thread_tools(p):
        scaling = "; ".join(f"{t[len('ours_t'):]} thr {med(runs[t], 'wall'):.2f} s ({med(runs[t], 'wall') / floor:.2f}, "
                            f"{med(runs[t], 'rss_kb') / 1024:.0f} MB)" for t in thread_tools(p))
        out.append(f"{name}: install / floor by archive threads: {scaling}; all {ours:.2f} s ({ours / floor:.2f}); "
                   f"NSIS zlib {nsis:.2f} s")
    b = p["builds"]
    out.append(f"{name}: build throughput ours {mb / b['ours']['wall']:.1f} MB/s, NSIS zlib "
               f"{mb / b['nsis']['wall']:.1f} MB/s ({b['nsis']['wall'] / b['ours']['wall']:.1f} x; target >= 4 x)")
    if b.get("ours_j4"):
        out.append(f"{name}: build throughput ours on 4 threads {mb / b['ours_j4']['wall']:.1f} MB/s "
                   f"({b['nsis']['wall'] / b['ours_j4']['wall']:.1f} x NSIS zlib; same bytes as on every core)")
    for tool, t in (p.get("strace") or {}).items():
        if t:
            top = ", ".join(f"{n} {k:.1f}" for n, _, k in t["top"])
            out.append(f"{name}: syscalls per file {tool:5}: {t['per_file']:6.1f} ({t['calls']} calls; {top})")
        else:
            out.append(f"{name}: syscalls per file {tool:5}: n/a (nothing installed)")
    return out


def chart(work, results):
    data = os.path.join(work, "install.dat")
    first = next(iter(results["products"].values()))
    threads = [(t, f"Tessarine, {t[len('ours_t'):]} thr") for t in thread_tools(first)]
    series = [(t, title) for t, title in threads + [("ours", "Tessarine, all thr"), ("nsis", "NSIS zlib"),
                                                    ("floor", "floor")]
              if all(p["runs"].get(t) for p in results["products"].values())]
    with open(data, "w") as f:
        for name, p in results["products"].items():
            f.write(name + " " + " ".join(f"{med(p['runs'][t], 'wall'):.3f}" for t, _ in series) + "\n")
    png = os.path.join(work, "install.png")
    script = f"""
set terminal png size 1000,560
set output '{png}'
set title 'Silent install under Wine (median wall time, lower is better)'
set ylabel 'seconds'
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set key top left
set yrange [0:*]
set grid ytics
plot """ + ", ".join(f"'{data}' using {i + 2}{':xtic(1)' if i == 0 else ''} title '{title}'"
                       for i, (_, title) in enumerate(series)) + "\n"
    r = subprocess.run(["gnuplot"], input=script, text=True, capture_output=True)
    return png if r.returncode == 0 else f"(gnuplot failed: {r.stderr.strip()})"


def main():
    work = sys.argv[1]
    results = json.load(open(os.path.join(work, "results.json")))
    head = ["product", "installer", "build s", "build CPU s", "size MB", "install s", "inst CPU s",
            "peak MB", "uninstall s", "build/N", "size/N", "install/N", "uninst/N", "installed tree"]
    rows = []
    for name, p in results["products"].items():
        rows += product_rows(name, p, results["runs"])
    lines = [f"medians of {results['runs']} counted runs after one warm-up; N = NSIS zlib; "
             "peak = setup process's max RSS", table(rows, head), ""]
    for name, p in results["products"].items():
        lines += notes(name, p)
    s = results["stub"]
    lines += ["", f"stub: ours {s['ours_empty'] / 1024:.0f} KB with an empty payload (engine file "
                  f"{s['ours_stub_file'] / 1024:.0f} KB; target <= 600 KB), NSIS zlib {s['nsis_empty'] / 1024:.0f} KB "
                  "(no files, no uninstaller)"]
    lines.append(f"chart: {chart(work, results)}")
    used = "\n".join(lines)
    if "n/a [1]" in used:
        lines.append("[1] n/a: our setup left no installed tree")
    if "n/a [2]" in used:
        lines.append("[2] n/a: no installation to uninstall")
    text = "\n".join(lines)
    print(text)
    with open(os.path.join(work, "results.txt"), "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
