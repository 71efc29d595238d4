"""c xasc t and c xdesc t on several columns against Python's own stable sort of the same
tuples, and against the library's column-by-column grade, at sizes on each side of the radix and
worker-pool thresholds (32,768 and 65,536 rows) and at 1, 3 and all threads: symbols by text,
timestamps in time order within each symbol, in reverse order and in no order, longs with
nulls, falling, with ties, floats with NaN, -0.0 and infinities, descending."""
import math
import os

import pytest

import korvi

np = pytest.importorskip("numpy")

SIZES = [1000, 40000, 70001, 200003]
NAMES = ["ibm", "msft", "aapl", "", "zz", "a", "ünï", "日本", "b c", "ab"] + ["s%03d" % i for i in range(290)]


@pytest.fixture
def threads():
    saved = os.environ.get("KORVI_THREADS")
    yield lambda t: os.environ.__setitem__("KORVI_THREADS", t) if t else os.environ.pop("KORVI_THREADS", None)
    if saved is None:
        os.environ.pop("KORVI_THREADS", None)
    else:
        os.environ["KORVI_THREADS"] = saved


def floats(g, n):
    odd = np.array([np.nan, -0.0, 0.0, np.inf, -np.inf, 1.5, -2.25, 1e300, -1e-300])
    f = np.round(g.normal(size=n) * 50) / 4
    pick = g.integers(0, 3, n) == 0
    f[pick] = odd[g.integers(0, len(odd), pick.sum())]
    return f


def longs(g, n):
    v = g.integers(-40, 40, n)
    v[g.integers(0, 5, n) == 0] = -2**63  # the long null sorts first
    v[g.integers(0, 7, n) == 0] = 2**63 - 1
    return v


# per case: the columns (name, kind, values) of n rows from g
def cases(g, n):
    syms = [NAMES[i] for i in g.integers(0, len(NAMES), n)]
    rising = (np.int64(7 * 10**17) + np.cumsum(g.integers(0, 4000, n))).view("datetime64[ns]")
    loose = g.integers(0, 10**12, n).view("datetime64[ns]")
    return {
        "sym, time in order": [("s", "sym", syms), ("t", "time", rising)],
        "sym, time in no order": [("s", "sym", syms), ("t", "time", loose)],
        "sym, time in reverse order": [("s", "sym", syms), ("t", "time", rising[::-1].copy())],
        "time in order, time in reverse order": [("t", "time", rising), ("u", "time", rising[::-1].copy())],
        "falling longs, ties in pairs": [("a", "num", -np.arange(n) // 2)],
        "longs falling strictly, few longs": [("a", "num", -3 * np.arange(n)), ("b", "num", g.integers(0, 3, n))],
        "longs falling strictly": [("a", "num", -3 * np.arange(n))],
        "long with nulls, float": [("a", "num", longs(g, n)), ("b", "num", floats(g, n))],
        "float, long, sym": [("b", "num", floats(g, n)), ("a", "num", longs(g, n)),
                             ("s", "sym", [NAMES[i] for i in g.integers(0, 5, n)])],
        "few longs, wide longs": [("a", "num", g.integers(0, 3, n)),
                                  ("b", "num", g.integers(-2**62, 2**62, n) >> g.integers(0, 62, n))],
    }


def ref_key(kind, v):
    """Python's order of one column's item: floats with NaN below every number and -0.0 equal
    to 0.0 (Python's own == already), times as their count of nanoseconds."""
    if kind == "num" and isinstance(v, float):
        return (0, 0.0) if math.isnan(v) else (1, v)
    return v


def load(cols, n):
    for name, kind, v in cols:
        korvi.set_global("Xc", korvi.symbols(v) if kind == "sym" else np.ascontiguousarray(v))
        korvi.eval("X%s:Xc" % name)
    korvi.eval("X:+(`i,%s)!(!%d;%s)" % ("".join("`" + c for c, _, _ in cols), n,
                                          ";".join("X" + c for c, _, _ in cols)))


@pytest.mark.parametrize("n", SIZES)
def test_against_python_sorted(n, threads):
    g = np.random.default_rng(n)
    for what, cols in cases(g, n).items():
        load(cols, n)
        py = [[ref_key(kind, x) for x in (v.astype("int64").tolist() if kind == "time" else list(v))]
              for _, kind, v in cols]
        names = "".join("`" + c for c, _, _ in cols)
        names = "(,%s)" % names if len(cols) == 1 else names
        for desc in (0, 1):
            want = sorted(range(n), key=lambda i: tuple(c[i] for c in py), reverse=bool(desc))
            verb = "xdesc" if desc else "xasc"
            general = korvi.eval("(X@Q.xgrade[X %s;%d])`i" % (names, desc))
            assert np.asarray(general).tolist() == want, (what, desc, "general")
            for t in ("1", "3", ""):
                threads(t)
                got = korvi.eval("(%s %s X)`i" % (names, verb))
                assert np.asarray(got).tolist() == want, (what, verb, "threads", t or "all")
            threads("")
