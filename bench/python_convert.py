#!/usr/bin/env python3
"""Conversions between pandas and the engine, per column of N rows (KORVI_BENCH_N, 5M by
default), in nanoseconds a value, the first call and the best of the repeats (goal: under 5 ns
a value): long, float, datetime64[ns], timedelta64[ns] and symbol columns (an object column of
str, 1,000 names repeated) of a DataFrame into a one-column table (korvi.convert) and back
(to_pandas); dates (datetime64[D] in, a date column out) and times (timedelta64[ms] in, which
makes a timespan, a time column out) as NumPy arrays in and tables out. Then an as-of join's
answer of N rows and 9 columns to a DataFrame, first and repeated, beside the join itself."""
import os
import sys
import time

import numpy as np
import pandas as pd

import korvi


def timed(f):
    t = time.perf_counter()
    r = f()
    return time.perf_counter() - t, r


def first_and_best(f, reps=4):
    first, r = timed(f)
    best = first
    for _ in range(reps):
        t, r = timed(f)
        best = min(best, t)
    return first, best, r


def columns(n):
    """name -> (what goes in, the one-column table that comes out)"""
    g = np.random.default_rng(5)
    names = np.array(["s%03d" % i for i in range(999)] + ["ünïcödé"], dtype=object)
    stamps = (np.int64(1_600_000_000) * 10**9 + g.integers(0, 10**15, n)).view("datetime64[ns]")
    frames = {
        "long": g.integers(-10**12, 10**12, n),
        "float": g.normal(size=n),
        "datetime64[ns]": stamps,
        "timedelta64[ns]": g.integers(-10**15, 10**15, n).view("timedelta64[ns]"),
        "symbol": names[g.integers(0, len(names), n)],
    }
    cols = {k: (pd.DataFrame({"c": a}), None) for k, a in frames.items()}
    korvi.set_global("Bd", g.integers(-20000, 20000, n))
    korvi.set_global("Bt", g.integers(0, 86400000, n))
    cols["date"] = (g.integers(-20000, 20000, n).view("datetime64[D]"), korvi.eval("([]c:`mkd Bd)"))
    cols["time"] = (g.integers(0, 86400000, n).view("timedelta64[ms]"), korvi.eval("([]c:`mkt Bt)"))
    return cols


def main():
    korvi.init()
    n = int(os.environ.get("KORVI_BENCH_N", "5000000"))
    print("%d rows; ns a value: first call, best of 4 repeats (goal: under 5)" % n)
    print("%-16s %9s %9s   %9s %9s" % ("column", "in first", "in best", "out first", "out best"))
    for name, (x, out) in columns(n).items():
        fi, bi, t = first_and_best(lambda: korvi.convert(x))
        fo, bo, back = first_and_best((out or t).to_pandas)
        assert len(back) == n
        print("%-16s %9.2f %9.2f   %9.2f %9.2f" % (name, fi / n * 1e9, bi / n * 1e9, fo / n * 1e9, bo / n * 1e9))
    m = n // 5
    korvi.eval("n:%d;m:%d;s:`$\"s\",/:$!1000;"
               "q:`sym`time xasc([]sym:m?s;time:2020.01.01D09:30+m?23400000000000;bid:m?100.0;ask:m?100.0;"
               "bsize:m?1000;asize:m?1000);"
               "t:`sym`time xasc([]sym:n?s;time:2020.01.01D09:30+n?23400000000000;price:n?100.0;size:n?1000;"
               "cond:n?`a`b`c)" % (n, m))
    tj, _ = timed(lambda: korvi.eval("j:aj[`sym`time;t;q]"))
    j = korvi.eval("j")
    first, best, df = first_and_best(j.to_pandas, 2)
    print("as-of join of %d x %d to a DataFrame: first %.0f ms, repeated %.0f ms (%.2f ns a value); "
          "the join %.0f ms" % (n, j.ncols(), first * 1e3, best * 1e3, best / n / j.ncols() * 1e9, tj * 1e3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
