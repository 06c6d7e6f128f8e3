#!/usr/bin/env python3
"""Draws scan time against USB device count from the scan benchmark's JSON
output (plugscope_bench --benchmark_format=json, the BM_Scan* runs, their
`devices` counter) as a small SVG: one point per tree (CPU time of the
median repetition when there are aggregates, which a loaded machine inflates
less than wall time), the line through the origin and the smallest tree's
cost per device for comparison. No plotting library needed.

    bench-chart.py BENCH.json OUT.svg
"""
import json
import sys


def main():
    data = json.load(open(sys.argv[1]))
    runs = {}
    for b in data["benchmarks"]:
        if not b["name"].startswith("BM_Scan") or b.get("run_type") == "aggregate" and \
                b.get("aggregate_name") != "median":
            continue
        name = b["name"].split("/")[0].replace("_median", "")
        scale = {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]]
        runs[name] = (b["devices"], b["cpu_time"] * scale)
    points = sorted(runs.values())
    if len(points) < 2:
        sys.exit("bench-chart: need at least two BM_Scan runs")
    w, h, left, bottom, top, right = 560, 340, 70, 50, 20, 20
    xmax = max(p[0] for p in points) * 1.1
    ymax = max(p[1] for p in points) * 1.15

    def x(v):
        return left + (w - left - right) * v / xmax

    def y(v):
        return h - bottom - (h - bottom - top) * v / ymax

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{w}" height="{h}" fill="white"/>',
           f'<line x1="{left}" y1="{y(0)}" x2="{w - right}" y2="{y(0)}" stroke="black"/>',
           f'<line x1="{left}" y1="{y(0)}" x2="{left}" y2="{top}" stroke="black"/>',
           f'<text x="{(w + left) / 2}" y="{h - 12}" text-anchor="middle">USB devices in the tree</text>',
           f'<text x="16" y="{(h - bottom + top) / 2}" text-anchor="middle" '
           f'transform="rotate(-90 16 {(h - bottom + top) / 2})">scan CPU time (µs)</text>']
    step = 10 ** len(str(int(ymax / 4))) // 10 or 1
    while ymax / step > 6:
        step *= 2
    v = 0
    while v <= ymax:
        out.append(f'<line x1="{left - 4}" y1="{y(v):.1f}" x2="{w - right}" y2="{y(v):.1f}" '
                   f'stroke="#ddd"/><text x="{left - 8}" y="{y(v) + 4:.1f}" '
                   f'text-anchor="end">{v:g}</text>')
        v += step
    for d, _ in points:
        out.append(f'<text x="{x(d):.1f}" y="{y(0) + 18:.1f}" text-anchor="middle">{d:g}</text>')
    # Linear in the device count from the smallest tree's cost per device.
    d0, t0 = points[0]
    out.append(f'<line x1="{x(0):.1f}" y1="{y(0):.1f}" x2="{x(xmax):.1f}" '
               f'y2="{y(t0 / d0 * xmax):.1f}" stroke="#999" stroke-dasharray="4 4"/>')
    out.append(f'<text x="{w - right}" y="{top + 12}" text-anchor="end" fill="#666">'
               f'dashed: {t0 / d0:.1f} µs per device (smallest tree)</text>')
    out.append('<polyline fill="none" stroke="#1565c0" stroke-width="2" points="' +
               " ".join(f"{x(d):.1f},{y(t):.1f}" for d, t in points) + '"/>')
    for d, t in points:
        out.append(f'<circle cx="{x(d):.1f}" cy="{y(t):.1f}" r="4" fill="#1565c0"/>'
                   f'<text x="{x(d) + 8:.1f}" y="{y(t) - 8:.1f}">{t:.0f} µs</text>')
    out.append("</svg>")
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


main()
