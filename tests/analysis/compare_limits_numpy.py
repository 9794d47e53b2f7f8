"""Compares the control-limit verdicts of random series with a numpy transcription of the rule.

Runs the figures probe (argument 1) with --limits on series made with a fixed seed: drifting
noise, a step, outliers and a few exact ramps. The probe gives the segments and the outliers.
For every calibration with at least 5 earlier ones in its segment that are not outliers, numpy
fits the straight line to those, predicts the calibration's gain and takes the deviation in
ppm; the scatter is the segment's: 1.4826 * the median absolute deviation of the residuals in
ppm of its calibrations that are not outliers from their line, at least 0.001. The deviation
and scatter must agree within 1e-6 ppm plus 1e-9 relative, and the verdict (2 and 3 times the
scatter) wherever the deviation is not within that tolerance of a limit.
"""

import json
import os
import subprocess
import sys
import tempfile

import numpy as np


def series(rng):
    cases = []
    for n in (3, 6, 40, 400):
        t = 45000.0 + np.sort(rng.uniform(0, n, n))
        g = 1.0123 * (1 + 1e-6 * (rng.normal(0, 3, n) + np.linspace(0, 20, n)))
        cases.append((f"noise {n}", t, g))
    n = 300
    t = 45000.0 + np.arange(n, dtype=float)
    g = 1.0 + 1e-6 * rng.normal(0, 1, n) + np.where(np.arange(n) >= 150, 60e-6, 0)
    g[[30, 200, 201]] += 25e-6
    cases.append(("step and outliers", t, g))
    cases.append(("exact ramp", t, 1.0 + 1e-7 * np.arange(n)))
    cases.append(("heavy tails", t, 1.0 + 1e-6 * rng.standard_t(2, n)))
    return cases


def transcription(t, g, begins, outlier):
    n = len(t)
    ends = list(begins[1:]) + [n]
    out = [(0, 0.0, 0.0)] * n
    for begin, end in zip(begins, ends):
        usual = ~np.asarray(outlier[begin:end], dtype=bool)
        ts, gs = t[begin:end][usual], g[begin:end][usual]
        slope, intercept = np.polyfit(ts - ts.mean(), gs, 1)
        own = intercept + slope * (ts - ts.mean())
        residuals = 1e6 * (gs - own) / own
        scatter = max(1.4826 * np.median(np.abs(residuals - np.median(residuals))), 1e-3)
        for i in range(begin, end):
            earlier = [j for j in range(begin, i) if not outlier[j]]
            if len(earlier) < 5:
                continue
            tt, gg = t[earlier], g[earlier]
            tm = tt.mean()
            slope, intercept = np.polyfit(tt - tm, gg, 1)
            line = lambda x: intercept + slope * (x - tm)
            deviation = 1e6 * (g[i] - line(t[i])) / line(t[i])
            size = abs(deviation)
            verdict = 3 if size > 3 * scatter else 2 if size > 2 * scatter else 1
            out[i] = (verdict, deviation, scatter)
    return out


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(20261214)
    cases = series(rng)
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, (_, t, g) in enumerate(cases):
            path = os.path.join(folder, f"s{i}.bin")
            np.column_stack([t, g]).astype("<f8").tofile(path)
            paths.append(path)
        found = json.loads(subprocess.run([probe, "--limits", *paths], check=True,
                                          capture_output=True, text=True).stdout)
    failures = 0
    for (name, t, g), got in zip(cases, found):
        expected = transcription(t, g, got["segments"], got["outlier"])
        judged = 0
        for i, (verdict, deviation, scatter) in enumerate(expected):
            tolerance = 1e-6 + 1e-9 * abs(deviation)
            if verdict == 0:
                if got["verdict"][i] != 0:
                    print(f"{name} point {i}: a verdict where none is due")
                    failures += 1
                continue
            judged += 1
            d, s = got["deviation_ppm"][i], got["scatter_ppm"][i]
            if abs(d - deviation) > tolerance or abs(s - scatter) > 1e-6 + 1e-9 * scatter:
                print(f"{name} point {i}: deviation {d} vs {deviation}, scatter {s} vs {scatter}")
                failures += 1
            near = min(abs(abs(deviation) - 2 * scatter), abs(abs(deviation) - 3 * scatter))
            if near > 10 * tolerance and got["verdict"][i] != verdict:
                print(f"{name} point {i}: verdict {got['verdict'][i]} vs {verdict}")
                failures += 1
        counts = np.bincount([v for v, _, _ in expected], minlength=4)
        print(f"{name}: {judged} verdicts; none/within/warning/action {list(counts)}")
    if failures:
        sys.exit(f"{failures} differences")


if __name__ == "__main__":
    main()
