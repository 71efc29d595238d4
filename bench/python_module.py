#!/usr/bin/env python3
"""Timings of the Python module in one run: convert of 10^7-item float64, int64 and int32
arrays against a plain copy of the same bytes (goal: within about 1.5x), np.asarray at 10^3
and 10^7 items (constant), to_symbols and symbol_codes on 10^6 symbols of 100 names, a
pickle round trip of 10^7 floats against np.save/np.load in memory, items() on 10^5 items."""
import io
import pickle
import sys
import time

import numpy as np

import korvi


def best(f, reps=5):
    t = float("inf")
    for _ in range(reps):
        t0 = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - t0)
    return t


def row(name, t, ref=None, goal=None, unit="ms"):
    extra = ""
    if ref is not None:
        extra = "  %.2fx of the copy" % (t / ref)
        if goal is not None:
            extra += " (goal %.1fx)" % goal
    scale = 1e6 if unit == "us" else 1e3
    print("%-44s %10.3f %s%s" % (name, t * scale, unit, extra))


def main():
    korvi.init()
    n = 10**7
    for dt in (np.float64, np.int64, np.int32):
        a = np.arange(n).astype(dt)
        out = np.empty_like(a)
        ref = best(lambda: np.copyto(out, a))
        row("convert %s 10^7" % np.dtype(dt).name, best(lambda: korvi.convert(a)), ref, 1.5)
        row("  memcpy of the same %d MB" % (a.nbytes >> 20), ref)
    for m in (10**3, 10**7):
        v = korvi.convert(np.arange(m, dtype=np.float64))
        row("np.asarray(v) at %d items" % m, best(lambda: [np.asarray(v) for _ in range(1000)]) / 1000,
            unit="us")
    names = ["name%03d" % i for i in range(100)]
    s = korvi.symbols(names * 10**4)
    row("to_symbols 10^6 of 100 names", best(s.to_symbols, 3))
    row("symbol_codes 10^6 of 100 names", best(s.symbol_codes, 3))
    f = korvi.convert(np.random.default_rng(1).random(n))
    try:
        f.to_bytes()
        row("pickle round trip 10^7 floats", best(lambda: pickle.loads(pickle.dumps(f)), 3))
        arr = np.asarray(f)

        def npsave():
            b = io.BytesIO()
            np.save(b, arr)
            b.seek(0)
            np.load(b)
        row("  np.save/np.load in memory", best(npsave, 3))
    except korvi.KorviError as e:
        print("pickle round trip: skipped (%s)" % str(e).split("\n")[0])
    lst = korvi.convert(list(range(10**5)) + ["x"])
    row("items() on 10^5 items", best(lst.items, 3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
