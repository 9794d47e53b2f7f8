"""Compares the figures of random series with numpy and scipy.

Runs the figures probe (argument 1) on series made with a fixed seed and checks every figure
against numpy/scipy within 1e-9 relative or the change that one rounding of an input value can
cause, whichever is larger. Prints the largest relative difference of each figure. Then checks
the outlier flags of stepped series with outliers against a numpy transcription of the rule,
given the steps and the points the step search left out.
"""

import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import stats

KEYS = ["mean", "sd_ppm", "robust_sd_ppm", "slope_ppm_per_year", "slope_ci95_ppm_per_year",
        "day_to_day_ppm", "max_jump_ppm"]


def series(rng):
    """(name, times, gains) of the cases, times in days and ascending."""
    def daily(n):
        return 45000.0 + np.sort(rng.uniform(0, n, n))

    def gains(n, noise_ppm=5.0, base=1.0123):
        return base * (1 + 1e-6 * (rng.normal(0, noise_ppm, n) + np.linspace(0, 30, n)))

    cases = []
    for n in (2, 3, 10, 1000, 1_000_000):
        cases.append((f"random {n}", daily(n), gains(n)))
    cases.append(("equal dates", np.full(50, 45123.5), gains(50)))
    cases.append(("repeated dates", np.sort(np.floor(rng.uniform(45000, 45060, 400))),
                  gains(400)))
    cases.append(("near 1 with 1e-8 differences", daily(10000),
                  1 + 1e-8 * rng.integers(-5, 6, 10000)))
    cases.append(("near 1 with 1e-8 noise, 3 points", daily(3), 1 + 1e-8 * rng.normal(0, 1, 3)))
    cases.append(("gains of very different size", daily(500),
                  rng.uniform(0.5, 2, 500) * 10.0 ** rng.integers(-3, 4, 500)))
    return cases


def reference(t, g):
    """The figures and the change one rounding of an input value can cause in each."""
    n = len(g)
    m = np.mean(g)
    ppm = 1e6 / abs(m)
    du = np.spacing(np.max(np.abs(g)))  # one unit in the last place of the largest gain
    dt = np.spacing(np.max(np.abs(t)))
    fig = {"n": n, "first": t[0], "last": t[-1], "mean": m}
    slack = {"mean": du / n}
    for key in KEYS[1:]:
        fig[key] = None
    if n >= 2:
        fig["sd_ppm"] = ppm * np.std(g, ddof=1)
        slack["sd_ppm"] = ppm * du / math.sqrt(n - 1)
        fig["robust_sd_ppm"] = ppm * 1.4826 * np.median(np.abs(g - np.median(g)))
        slack["robust_sd_ppm"] = ppm * 1.4826 * 2 * du
        d = np.diff(g)
        fig["max_jump_ppm"] = ppm * np.max(np.abs(d))
        slack["max_jump_ppm"] = ppm * 2 * du
    if n >= 3:
        fig["day_to_day_ppm"] = ppm * np.std(d, ddof=1) / math.sqrt(2)
        slack["day_to_day_ppm"] = ppm * 2 * du / math.sqrt(n - 2)
        if np.any(t != t[0]):
            fit = stats.linregress(t, g)
            q = stats.t.ppf(0.975, n - 2)
            fig["slope_ppm_per_year"] = ppm * 365.25 * fit.slope
            fig["slope_ci95_ppm_per_year"] = ppm * 365.25 * q * fit.stderr
            tc = t - np.mean(t)
            sxx = np.sum(tc * tc)
            spread = np.max(np.abs(tc))
            db = (du * spread + dt * (np.max(np.abs(g - m)) + 2 * abs(fit.slope) * spread)) / sxx
            slack["slope_ppm_per_year"] = ppm * 365.25 * db
            dse = (du + abs(fit.slope) * dt) / math.sqrt((n - 2) * sxx) \
                + fit.stderr * spread * dt / sxx
            slack["slope_ci95_ppm_per_year"] = ppm * 365.25 * q * dse
    return fig, slack


def run_probe(probe, options, cases):
    """The probe's JSON for the (name, times, gains) cases."""
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, (_, t, g) in enumerate(cases):
            path = os.path.join(folder, f"series{i}.bin")
            np.column_stack([t, g]).astype("<f8").tofile(path)
            paths.append(path)
        out = subprocess.run([probe] + options + paths, check=True, capture_output=True,
                             text=True).stdout
    return json.loads(out)


def outlier_series(rng):
    """Stepped series with gross and mild outliers, short and long, times in days."""
    cases = []
    for n in (6, 8, 9, 12, 40, 300, 5000):
        for trial in range(4):
            t = 45000.0 + np.arange(n, dtype=float)
            ppm = rng.normal(0, 1, n) + rng.uniform(-20, 20) * np.arange(n) / 365.25
            for _ in range(n // 100):
                at = rng.integers(1, n)
                ppm[at:] += rng.choice([-1, 1]) * rng.uniform(5, 30)
            for at in rng.choice(n, size=max(1, n // 50), replace=False):
                ppm[at] += rng.choice([-1, 1]) * rng.choice([6.0, 10.0, 10_000.0])
            cases.append((f"{n} points, trial {trial}", t, 1.0123 * (1 + 1e-6 * ppm)))
    return cases


def outlier_flags(t, g, steps, left_out, k=5.0):
    """The rule: per segment, r from the least-squares line of the segment's kept points; an
    outlier lies more than k * 1.4826 * median |r - median r| from median r (medians over the
    kept points); none when that spread is 0 or within 16 units in the last place of the largest
    kept gain. Also the margin of each point from the limit."""
    flags = np.zeros(len(g), dtype=bool)
    margin = np.full(len(g), np.inf)
    bounds = [0] + list(steps) + [len(g)]
    for begin, end in zip(bounds[:-1], bounds[1:]):
        kept = ~np.asarray(left_out[begin:end], dtype=bool)
        ts, gs = t[begin:end], g[begin:end]
        if not kept.any():
            continue
        tk, gk = ts[kept], gs[kept]
        tm, gm = np.mean(tk), np.mean(gk)
        sxx = np.sum((tk - tm) ** 2)
        slope = np.sum((tk - tm) * (gk - gm)) / sxx if len(tk) > 1 and sxx > 0 else 0.0
        r = gs - (gm + slope * (ts - tm))
        centre = np.median(r[kept])
        spread = 1.4826 * np.median(np.abs(r[kept] - centre))
        if not spread > 16 * np.finfo(float).eps * np.max(np.abs(gk)):
            continue
        distance = np.abs(r - centre)
        flags[begin:end] = distance > k * spread
        margin[begin:end] = np.abs(distance - k * spread) / (k * spread)
    return flags, margin


def compare_outliers(probe, rng):
    cases = outlier_series(rng)
    failures = 0
    flagged = 0
    for (name, t, g), got in zip(cases, run_probe(probe, ["--outliers"], cases)):
        want, margin = outlier_flags(t, g, got["steps"], got["left_out"])
        differ = np.asarray(got["outlier"], dtype=bool) != want
        # A point within rounding of the limit may go either way.
        wrong = differ & (margin > 1e-9)
        flagged += int(want.sum())
        if wrong.any():
            print(f"FAIL outliers of {name}: points {np.flatnonzero(wrong).tolist()} differ")
            failures += 1
    print(f"{len(cases)} stepped series with outliers: {flagged} outliers flagged alike")
    return failures


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(20261213)
    cases = series(rng)
    results = run_probe(probe, [], cases)

    failures = 0
    worst = {key: 0.0 for key in KEYS}
    for (name, t, g), got in zip(cases, results):
        want, slack = reference(t, g)
        for key in ["n", "first", "last"]:
            if got[key] != want[key]:
                print(f"FAIL {name}: {key} {got[key]} != {want[key]}")
                failures += 1
        for key in KEYS:
            if (got[key] is None) != (want[key] is None):
                print(f"FAIL {name}: {key} {got[key]} against {want[key]}")
                failures += 1
                continue
            if got[key] is None:
                continue
            difference = abs(got[key] - want[key])
            tolerance = max(1e-9 * abs(want[key]), slack[key])
            if want[key] != 0:
                worst[key] = max(worst[key], difference / abs(want[key]))
            if difference > tolerance:
                print(f"FAIL {name}: {key} {got[key]!r} against {want[key]!r} "
                      f"(difference {difference:.3g}, tolerance {tolerance:.3g})")
                failures += 1
    print(f"{len(cases)} series, largest relative difference from numpy/scipy per figure:")
    for key in KEYS:
        print(f"  {key}: {worst[key]:.3g}")
    failures += compare_outliers(probe, rng)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
