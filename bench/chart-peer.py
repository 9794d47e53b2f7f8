#!/usr/bin/env python3
"""Times matplotlib's savefig of the chart's benchmark points at 800 x 600, to compare with
bench_chart. Skips (exit 0) when matplotlib is not installed."""

import io
import math
import statistics
import sys
import time

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed; skipped")
    sys.exit(0)


def readings(count):
    xs = [37306.0 + r * 0.25 for r in range(count)]
    ys = [0.98 + r * 1e-7 + 0.002 * math.sin(r * 0.01) for r in range(count)]
    return xs, ys


def time_savefig(count, repeats, fmt):
    xs, ys = readings(count)
    fig = plt.figure(figsize=(8, 6), dpi=100)
    ax = fig.add_subplot()
    ax.scatter(xs, ys, s=36, c="blue", edgecolors="black", linewidths=1)
    ax.set_title("Amplifier = 1", color="blue")
    ax.set_xlabel("Date")
    ax.grid(True, linestyle=":", color="grey")
    times = []
    for _ in range(repeats):
        sink = io.BytesIO()
        start = time.perf_counter()
        fig.savefig(sink, format=fmt)
        times.append(time.perf_counter() - start)
    plt.close(fig)
    return statistics.median(times)


def main():
    print("matplotlib", matplotlib.__version__)
    for count, repeats in ((65_536, 15), (1_000_000, 3)):
        for fmt in ("raw", "png"):
            median = time_savefig(count, repeats, fmt)
            print(f"savefig {count:>9} points 800x600 {fmt:>3}: {median * 1000:8.1f} ms (median)")


if __name__ == "__main__":
    main()
