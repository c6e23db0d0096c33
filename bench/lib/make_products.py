#!/usr/bin/env python3
"""Deterministic benchmark products (fixed seed): the same bytes, names and
dates on every machine.

  make_products.py OUT_DIR [--quick] many big real ...

many  about 4,000 files of 2-64 KB (log-uniform) in about 40 nested folders,
      half text-like, half random (about 80 MB)
big   6 files of 100 MiB, 3 text-like, 3 random
real  a copy of the mingw-w64 i686 sysroot's headers and libraries (include/
      and lib/, symbolic links followed; names that differ only in case on
      Windows are dropped, keeping the first)
--quick shrinks many to 400 files and big to 6 x 8 MiB.
A product is made again only when its recipe changed (OUT/<name>.recipe).
"""
import math
import os
import random
import shutil
import sys

SEED = 20240501
DATE = 1714557600  # 2024-05-01 10:00:00 UTC, even seconds: FAT-style dates hold
SYSROOTS = ["/usr/i686-w64-mingw32", "/usr/x86_64-w64-mingw32"]
# The sysroot's bin/ is not part of it: links to the build machine's own Linux
# tools (two of them to the same ld), which no Windows product carries.
SYSROOT_PARTS = ["include", "lib"]


def text_pool(rng, size):
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
             for _ in range(6000)]
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choices(words, k=rng.randint(4, 14))) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def text_like(rng, pool, size):
    # Slices of a 4 MiB word pool: compresses like text, far beyond deflate's window.
    parts, n = [], 0
    while n < size:
        take = min(size - n, rng.randint(4096, 65536))
        at = rng.randrange(0, len(pool) - take)
        parts.append(pool[at:at + take])
        n += take
    return b"".join(parts)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (DATE, DATE))


def folders(rng, count):
    names = ["src", "data", "docs", "lib", "res", "img", "locale", "plugins", "share", "tools"]
    out = [""]
    while len(out) < count:
        parent = rng.choice(out)
        if parent.count("/") >= 5:
            continue
        child = (parent + "/" if parent else "") + f"{rng.choice(names)}{len(out):02d}"
        out.append(child)
    return out


def make_many(dest, quick):
    rng = random.Random(SEED)
    pool = text_pool(rng, 4 << 20)
    dirs = folders(rng, 40)
    count = 400 if quick else 4000
    for i in range(count):
        size = int(math.exp(rng.uniform(math.log(2048), math.log(65536))))
        folder = rng.choice(dirs)
        if i % 2:
            name, data = f"blob{i:04d}.bin", rng.randbytes(size)
        else:
            name, data = f"page{i:04d}.txt", text_like(rng, pool, size)
        write(os.path.join(dest, folder, name), data)


def make_big(dest, quick):
    rng = random.Random(SEED + 1)
    pool = text_pool(rng, 4 << 20)
    size = (8 if quick else 100) << 20
    for i in range(6):
        if i % 2:
            write(os.path.join(dest, f"random{i}.bin"), rng.randbytes(size))
        else:
            write(os.path.join(dest, f"text{i}.dat"), text_like(rng, pool, size))


def make_large(dest, size_mib):
    """One file of `size_mib` MiB, text-like and random in turns of 4 MiB,
    written a piece at a time."""
    rng = random.Random(SEED + 2)
    pool = text_pool(rng, 4 << 20)
    path = os.path.join(dest, "large.bin")
    os.makedirs(dest, exist_ok=True)
    with open(path, "wb") as f:
        for i in range(0, size_mib, 4):
            piece = min(4, size_mib - i) << 20
            f.write(rng.randbytes(piece) if (i // 4) % 2 else text_like(rng, pool, piece))
    os.utime(path, (DATE, DATE))


def make_real(dest, quick):
    source = next((s for s in SYSROOTS if os.path.isdir(s)), None)
    if not source:
        sys.exit("make_products: no mingw-w64 sysroot found (" + ", ".join(SYSROOTS) + ")")
    seen = set()
    for root, dirs, files in (w for part in SYSROOT_PARTS
                              for w in os.walk(os.path.join(source, part), followlinks=True)):
        dirs.sort()
        for name in sorted(files):
            src = os.path.join(root, name)
            rel = os.path.relpath(src, source)
            if rel.lower() in seen or not os.path.isfile(src):
                continue
            seen.add(rel.lower())
            out = os.path.join(dest, rel)
            os.makedirs(os.path.dirname(out), exist_ok=True)
            shutil.copyfile(src, out)
            os.utime(out, (DATE, DATE))
    # Windows keeps folder names case-insensitively too; the walk never lists both.


MAKERS = {"many": make_many, "big": make_big, "real": make_real}
# Raised when a product's contents change, so a kept copy is made again.
RECIPE_VERSIONS = {"many": 1, "big": 1, "real": 2}


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    out, rest = args[0], args[1:]
    quick = "--quick" in rest
    for name in [a for a in rest if a != "--quick"]:
        if name not in MAKERS:
            sys.exit(f"make_products: unknown product {name} (many, big, real)")
        recipe = f"{name} seed={SEED} quick={quick} v{RECIPE_VERSIONS[name]}\n"
        dest = os.path.join(out, name)
        stamp = os.path.join(out, name + ".recipe")
        if os.path.exists(stamp) and open(stamp).read() == recipe:
            continue
        print(f"generating product {name} ...", file=sys.stderr)
        shutil.rmtree(dest, ignore_errors=True)
        if os.path.exists(stamp):
            os.remove(stamp)
        os.makedirs(dest)
        MAKERS[name](dest, quick)
        with open(stamp, "w") as f:
            f.write(recipe)


if __name__ == "__main__":
    main()
