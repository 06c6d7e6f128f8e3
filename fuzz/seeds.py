#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, taken from the captured machines and
the built message catalogues.

    seeds.py TESTDATA OUTDIR [LOCALEDIR]

Writes OUTDIR/<target>/<name> files; existing corpus files are kept.
"""
import hashlib
import os
import sys


def write(out, target, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# Plural rules as catalogues carry them (one or two of each shape).
RULES = [
    "0",
    "n != 1",
    "n > 1",
    "n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2",
    "n==1 ? 0 : n==2 ? 1 : 2",
    "(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2",
    "n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2",
    "n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5",
    "(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3)",
    "!(n - 1) + n / 0 * (n % 0)",
]


def catalogues(localedir, out):
    for dirpath, dirnames, filenames in os.walk(localedir):
        for fn in filenames:
            if not fn.endswith(".mo"):
                continue
            with open(os.path.join(dirpath, fn), "rb") as f:
                write(out, "catalog", f.read())
    for i, rule in enumerate(RULES):
        # The plural target takes the number of forms from its first byte.
        write(out, "plural", bytes([i % 6]) + rule.encode())


def main():
    data, out = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 3:
        catalogues(sys.argv[3], out)
    machines = []
    if os.path.isdir(data):
        machines = sorted(m for m in os.listdir(data) if os.path.isdir(os.path.join(data, m)))
    for m in machines:
        top = os.path.join(data, m)
        for dirpath, dirnames, filenames in os.walk(top):
            for fn in filenames:
                path = os.path.join(dirpath, fn)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    content = f.read(4096)
                rel = os.path.relpath(path, top)
                if fn == "bos_descriptors":
                    write(out, "bos", content)
                    continue
                if fn == "descriptors":
                    write(out, "descriptors", content)
                    continue
                if rel == os.path.join("proc", "self", "mountinfo"):
                    write(out, "mountinfo", content)
                elif rel.startswith("sys"):
                    # Every attribute value: hex, speed, decimal, names.
                    write(out, "parse", content)
                elif rel.startswith("dump."):
                    write(out, "ports", content)
            if os.path.basename(dirpath) == "identity":
                vdos = b""
                try:
                    for fn in ("id_header", "cert_stat", "product", "product_type_vdo1",
                               "product_type_vdo2", "product_type_vdo3"):
                        with open(os.path.join(dirpath, fn)) as f:
                            vdos += int(f.read().strip(), 16).to_bytes(4, "little")
                except (OSError, ValueError):
                    continue
                # The decode target reads its type from the end and the VDOs
                # from the front.
                write(out, "decode", vdos + bytes([3, 0, 0, 0, 0, 0, 0, 0]))
                write(out, "decode", vdos + bytes([4, 0, 0, 0, 0, 0, 0, 0]))
        write(out, "tree", m.encode())


if __name__ == "__main__":
    main()
