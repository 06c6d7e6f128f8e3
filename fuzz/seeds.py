#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, taken from the captured machines.

    seeds.py TESTDATA OUTDIR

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


def main():
    data, out = sys.argv[1], sys.argv[2]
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
