"""Float sums, averages, weighted sums and averages, medians, minimums and maximums at the
edges of the range (zeros of both signs, subnormals, sums that pass the largest double and
come back, cancelling magnitudes) on every route a query may take (the general path, the
serial engines, the chunked float sums, the one pass of several aggregates, the partitioned
engine of many keys, several keys, masks and rows kept, the dense way over partitions, the
way per partition, the partitions joined, the window join), at 1, 3 and all threads, against
an oracle computed here: each value an integer of units of 2^-1074, a sum rounded once (ties
to even) by Python's exact integer division, never -0.0."""
import functools
import math
import os
import random
import shutil
import struct
import tempfile
from array import array

import pytest

import korvi

U = 1 << 1074
NAN = float("nan")
TINY, HUGE = 1e-310, 1.7e308


def units(x):
    """A finite float as an integer of units of 2^-1074."""
    n, d = x.as_integer_ratio()
    return n * (U // d)


def rounded(s):
    """The float nearest s units (ties to even), an infinity past the largest, never -0.0."""
    try:
        return s / U + 0.0
    except OverflowError:
        return math.inf if s > 0 else -math.inf


def div(s, c):
    """IEEE division (Python's raises on a zero divisor), never -0.0."""
    if c == 0:
        r = NAN if s == 0 or s != s else math.copysign(math.inf, s)
    else:
        r = s / c
    return r + 0.0


class Terms:
    """The terms of a group's aggregates: per row its value (NaN the null), its units, and of a
    pair (weight; value) without a null the units of its rounded product and of its weight."""

    def __init__(self, v, w):
        self.v = v
        self.u = [units(x) if x == x else None for x in v]
        ok = [x == x and y == y for x, y in zip(v, w)]
        self.p = [units(y * x) if o else None for x, y, o in zip(v, w, ok)]
        self.w = [units(y) if o else None for y, o in zip(w, ok)]


def total(us, ix):
    return sum(us[i] for i in ix if us[i] is not None)


def o_avg(t, ix):
    c = sum(1 for i in ix if t.u[i] is not None)
    return div(rounded(total(t.u, ix)), c) if c else NAN


def o_med(t, ix):
    s = sorted(t.v[i] for i in ix if t.v[i] == t.v[i])
    return 0.5 * ((0.0 + s[(len(s) - 1) // 2]) + s[len(s) // 2]) + 0.0 if s else NAN


def o_ext(f, none):
    def g(t, ix):
        v = [t.v[i] for i in ix if t.v[i] == t.v[i]]
        return f(v) + 0.0 if v else none
    return g


# each aggregate over the rows ix of terms t, as the words define it
ORACLE = {"sum": lambda t, ix: rounded(total(t.u, ix)), "avg": o_avg,
          "wsum": lambda t, ix: rounded(total(t.p, ix)),
          "wavg": lambda t, ix: div(rounded(total(t.p, ix)), rounded(total(t.w, ix))),
          "med": o_med, "min": o_ext(min, math.inf), "max": o_ext(max, -math.inf)}
AGGS = ["sum", "avg", "med", "min", "max", "wsum", "wavg"]

# groups of (values, weights) that each reach an edge: subnormals in the kernels' lanes (4, 8,
# 12, 16, 100 of them) and beside them, zeros of both signs, averages, medians and weighted
# averages that round to zero from below, cancelling magnitudes; EDGE_B adds sums that pass the
# largest double and come back (which the engines of unit sums decline)
EDGE_A = [([TINY] * n, [1.0] * n) for n in (3, 4, 5, 8, 12, 16, 17, 100)] + [
    ([5e-324] * 4, [1.0] * 4), ([-5e-324, 0.0], [1.0, 1.0]), ([-5e-324, 0.0, 0.0], [2.0, 1.0, 1.0]),
    ([0.0, TINY, -0.0, TINY], [1.0, -1.0, 1.0, 3.0]), ([-0.0] * 4, [1.0] * 4), ([-0.0] * 8, [-1.0] * 8),
    ([0.0, 0.0], [-1.0, -2.0]), ([-0.0, 0.0], [-1.0, -2.0]),
    ([2.2250738585072014e-308, -2.225073858507201e-308], [1.0, 1.0]),
    ([1e16, 1.0, -1e16, 1.0], [1.0] * 4), ([0.1] * 10, [0.3] * 10), ([1.0, 2.0 ** -60, -1.0], [1.0] * 3),
    ([NAN, -5e-324, 0.0, NAN], [1.0, 1.0, 1.0, NAN]), ([-TINY] * 4 + [TINY * 0.5], [1.0] * 5)]
EDGE_B = EDGE_A + [
    ([HUGE, HUGE, -HUGE], [1.0] * 3), ([-HUGE, -HUGE, HUGE, HUGE, HUGE], [1.0] * 5),
    ([HUGE, -HUGE, 5e-324], [0.5, 0.5, 1.0]), ([1.7976931348623157e308, 1e292], [1.0, 1.0]),
    ([HUGE] * 4 + [-HUGE] * 4 + [TINY], [1.0] * 9)]


def filler(rng):
    """A value of no edge: quarters, or magnitudes of a few decades."""
    return rng.randint(-400, 400) * 0.25 if rng.random() < 0.5 else rng.uniform(-1, 1) * 10.0 ** rng.randint(-3, 6)


class Table:
    """Rows of groups, shuffled: the edge groups' rows (keys 0..), then filler rows over
    fgroups other keys (or over a span of keys, one row each mostly). Columns k (long), s (the
    symbol g<k>), a with weights w (EDGE_A's values), b with weights x (EDGE_B's), u (0..99, for
    the wheres); parts: each row's partition, the rows cut at the sizes given."""

    def __init__(self, seed, n, fgroups, span=0, parts=()):
        rng = random.Random(seed)
        rows = []
        for g, (va, wa) in enumerate(EDGE_A):
            rows += [(g, v, w, v, w) for v, w in zip(va, wa)]
        for g, (vb, wb) in enumerate(EDGE_B[len(EDGE_A):], len(EDGE_A)):
            rows += [(g, 1.0, 1.0, v, w) for v, w in zip(vb, wb)]
        ne = len(EDGE_B)
        while len(rows) < n:
            g = ne + (rng.randrange(span) if span else rng.randrange(fgroups))
            rows.append((g, filler(rng), rng.choice((1.0, 2.0, 0.5, -1.0)), filler(rng), 1.0))
        rng.shuffle(rows)
        self.rows, self.u = rows, [rng.randrange(100) for _ in rows]
        self.part = [p for p, m in enumerate(parts) for _ in range(m)]
        self.terms = {c: Terms([r[j] for r in rows], [r[j + 1] for r in rows]) for c, j in (("a", 1), ("b", 3))}
        self.memo = {}

    def col(self, j):
        return [r[j] for r in self.rows]

    def groups(self, by, keep):
        """The rows of each group by k (or s), the partition, or none, whose u keep passes
        (None: all; (">", m) or ("<", m))."""
        if (by, keep) not in self.memo:
            g = {}
            for i, r in enumerate(self.rows):
                if keep is None or (self.u[i] > keep[1] if keep[0] == ">" else self.u[i] < keep[1]):
                    g.setdefault(r[0] if by in ("k", "s") else self.part[i] if by == "date" else 0, []).append(i)
            self.memo[by, keep] = g
        return self.memo[by, keep]

    def expect(self, agg, val, by, keep):
        """The oracle's values of agg over column val by by: {key: value}."""
        if (agg, val, by, keep) not in self.memo:
            t = self.terms[val]
            self.memo[agg, val, by, keep] = {k: ORACLE[agg](t, ix) for k, ix in self.groups(by, keep).items()}
        return self.memo[agg, val, by, keep]


def bits(x):
    return struct.pack("<d", x)


def ev(src):
    return korvi.eval(src)


def longs(src):
    return memoryview(ev(src)).tolist()


D0 = 7671  # 2021.01.01 as days from 2000.01.01


def column(agg, val):
    return f"{agg}[{'w' if val == 'a' else 'x'};{val}]" if agg in ("wsum", "wavg") else f"{agg} {val}"


def check(tab, src, by, aggs, keep=None, what=""):
    """Select src ("select {sel} ... from ... where ..." by by: k, s, date or none) of a
    column of each aggregate over a and b against the oracle: the differences found."""
    cols = [(f"{agg}{val}", agg, val) for agg in aggs for val in "ab"]
    sel = ", ".join(f"{n}:{column(agg, val)}" for n, agg, val in cols)
    korvi.set_global("R", korvi.eval_qsql(src.format(sel=sel, by=f" by {by}" if by else "")))
    ev("R:0!R")
    ks = ([int(s[1:]) for s in ev("R`s").to_symbols()] if by == "s" else [d - D0 for d in longs("R`date")] if by == "date"
          else longs("R`k") if by == "k" else [0] * int(ev("#R").scalar()))
    bad = []
    for n, agg, val in cols:
        want = tab.expect(agg, val, by, keep)
        if len(ks) != len(want) or not all(k in want for k in ks):
            bad.append((what, n, "groups", sorted(set(ks) ^ set(want))[:5]))
            continue
        got = bytes(memoryview(ev(f"R`{n}")).cast("B"))
        if got != array("d", [want[k] for k in ks]).tobytes():
            bad += [(what, n, k, x, want[k]) for k, x in zip(ks, array("d", got)) if bits(x) != bits(want[k])][:3]
    return bad


def load(tab):
    for c, j in (("a", 1), ("w", 2), ("b", 3), ("x", 4)):
        korvi.set_global("Ecol", array("d", tab.col(j)))
        ev(f"E.{c}:Ecol")
    korvi.set_global("Ecol", array("q", tab.col(0)))
    ev("E.k:Ecol")
    korvi.set_global("Ecol", array("q", tab.u))
    ev("E.t:([]k:E.k;s:`$\"g\",/:$'E.k;a:E.a;w:E.w;b:E.b;x:E.x;u:Ecol)")


@pytest.fixture
def threads():
    saved = os.environ.get("KORVI_THREADS")
    yield lambda t: os.environ.__setitem__("KORVI_THREADS", t) if t else os.environ.pop("KORVI_THREADS", None)
    if saved is None:
        os.environ.pop("KORVI_THREADS", None)
    else:
        os.environ["KORVI_THREADS"] = saved
    ev("QS.FP:1;Q.PDN:1;Q.PFP:1;Q.PGN:33554432")


# the tables: few rows (the serial engines), past 65,536 rows over few keys (the chunked float
# sums, the one pass of several aggregates) and over a span of keys past 262,144 (the
# partitioned engine of many keys)
SHAPES = {"small": (1, 400, 5), "few": (2, 70000, 7), "wide": (3, 70000, 0, 300000)}


@functools.lru_cache(maxsize=None)
def table(shape):
    return Table(*SHAPES[shape])


@pytest.mark.parametrize("t", ["1", "3", ""])
@pytest.mark.parametrize("shape", list(SHAPES))
def test_in_memory_routes(shape, t, threads):
    threads(t)
    tab = table(shape)
    load(tab)
    bad = []
    # (the general path over the span of keys past 262,144 costs a second a query: the small
    # tables hold its cases)
    for fp in (1, 0) if shape != "wide" else (1,):
        ev(f"QS.FP:{fp}")
        for by in ("k", "s"):
            q = "select {sel}{by} from E.t"
            bad += check(tab, q, by, AGGS, what=(fp, by))
            for agg in AGGS:  # each alone: the float sums' own engines
                bad += check(tab, q, by, [agg], what=(fp, by, agg))
            bad += check(tab, q + " where u>20", by, AGGS, (">", 20), (fp, by, "mask"))
            bad += check(tab, q + " where u<5", by, ["sum", "avg", "wavg"], ("<", 5), (fp, by, "rows"))
        # several keys (one group each), and no key
        bad += check(tab, "select {sel} by k, s from E.t", "k", AGGS, what=(fp, "two"))
        bad += check(tab, "select {sel} from E.t", None, AGGS, what=(fp, "none"))
        bad += check(tab, "select {sel} from E.t where u>20", None, AGGS, (">", 20), (fp, "none", "mask"))
    assert not bad, bad[:10]


# the partitioned database: date partitions of 150,000, 40 and 130,000 rows (blocks of 65,536
# rows for the dense way), the symbols enumerated
PARTS = (150000, 40, 130000)
WRITE = """D.wr:{[d;p;t]f:d,"/",p,"/pt/";c:!+t;(,(f,".d";c;-1;0)),{[f;c;v]$[`S~@v;((f,$c);D.SYM?v;#D.SYM;0);((f,$c);v;-1;0)]}[f]'[c;.+t]}
D.db:{[d;t;n]D.SYM:?t`s;j:0,+\\n;P:$2021.01.01+!#n;`wcq (,/{[d;t;p;a;b]D.wr[d;p;t a+!b-a]}[d;t]'[P;-1_j;1_j]),,((d,"/sym");D.SYM;-1;0)
 r:Q.dload d;{.[x;();:;y]}'[r 0;r 1];}"""


@pytest.fixture(scope="module")
def database():
    tab = Table(4, sum(PARTS), 7, parts=PARTS)
    load(tab)
    d = tempfile.mkdtemp(prefix="korvi_fedge")
    ev(WRITE)
    ev(f'D.db["{d}";E.t;{" ".join(map(str, PARTS))}]')
    yield tab
    shutil.rmtree(d, ignore_errors=True)


@pytest.mark.parametrize("t", ["1", ""])
@pytest.mark.parametrize("way", ["dense", "perpart", "joined", "general"])
def test_partitioned_routes(database, way, t, threads):
    threads(t)
    # (Q.PGN -1: per partition over few rows too, where float sums would join the partitions)
    ev({"dense": "", "perpart": "Q.PDN:0;Q.PGN:-1", "joined": "Q.PDN:0;Q.PFP:0", "general": "QS.FP:0"}[way])
    tab, bad = database, []
    for by in ("s", "date", None, "k"):
        q = "select {sel}{by} from pt"
        bad += check(tab, q, by, AGGS, what=(way, by))
        bad += check(tab, q, by, ["sum"], what=(way, by, "sum"))
        # a condition on another column than the partition column: partition by partition
        bad += check(tab, q + " where u>20", by, AGGS, (">", 20), (way, by, "where"))
    assert not bad, bad[:10]


def test_partitions_whose_sums_pass_the_largest_double():
    # each partition's sum rounds past the largest double, one way or the other; combined
    # from their exact terms they come back to it
    d = tempfile.mkdtemp(prefix="korvi_fedge")
    try:
        ev('`wcq ("' + d + '/sym";`ibm`msft;-1;0);F.wt:{[p;s;v]f:"' + d + '/",p,"/t/";'
           '`wcq ((f,".d";`s`v;-1;0);(f,"s";`ibm`msft?s;2;0);(f,"v";v;-1;0))}')
        ev('F.wt["2024.01.01";`ibm`ibm`msft;-1.7e308 -1.7e308 1.0];F.wt["2024.01.02";,`ibm;,1.7e308];'
           'F.wt["2024.01.03";`ibm`ibm;1.7e308 1.7e308]')
        ev('F.r:Q.dload "' + d + '";{.[x;();:;y]}\'[F.r 0;F.r 1]')
        for sw in ("", "Q.PDN:0", "Q.PFP:0"):
            ev(sw)
            for q, want in (("select x:sum v from t where s=`ibm", HUGE), ("select x:avg v from t where s=`ibm", HUGE / 5),
                            ("select x:sum v from t", HUGE + 1.0), ("select x:sum v by s from t where v<1e308*2", None)):
                r = korvi.eval_qsql(q)
                korvi.set_global("R", r)
                if want is None:
                    assert ev("(0!R)`x").format() == "1.7e308 1.0", (sw, q)
                else:
                    assert bits(ev("*R`x").scalar()) == bits(want), (sw, q)
            ev("Q.PDN:1;Q.PFP:1")
        # the terms of an exact sum past the largest double stay finite and add up to it
        ev("F.x:`xsr (0 0 0 1;-1.7e308 -1.7e308 1.0 2.0)")
        assert ev("F.x 0").format() == "0 0 0 1"
        terms = memoryview(ev("F.x 1")).tolist()
        assert all(math.isfinite(x) for x in terms) and sum(units(x) for x in terms[:3]) == units(-HUGE) * 2 + units(1.0)
    finally:
        ev("Q.PDN:1;Q.PFP:1")
        shutil.rmtree(d, ignore_errors=True)


@pytest.mark.parametrize("n", [1, 140000, "moving"])
def test_window_join(n, threads):
    # each window one edge group's rows, n left rows of them (from 131,072 on the pool), or
    # windows of 64 rows moving along the edge groups' rows one row at a time
    threads("")
    vs = [v for vb, _ in EDGE_B for v in vb]
    if n == "moving":
        win = [(i, i + 64) for i in range(len(vs) - 64)]
    else:
        starts = [0]
        for vb, _ in EDGE_B:
            starts.append(starts[-1] + len(vb))
        win = [(starts[i % len(EDGE_B)], starts[i % len(EDGE_B) + 1]) for i in range(max(n, len(EDGE_B)))]
    korvi.set_global("Wv", array("d", vs))
    korvi.set_global("Wlo", array("q", [a for a, _ in win]))
    korvi.set_global("Whi", array("q", [b - 1 for _, b in win]))
    ev("W.q:([]s:(#Wv)#`a;t:!#Wv;v:Wv);W.l:([]s:(#Wlo)#`a;t:Wlo)")
    ev("W.r:wj[(Wlo;Whi);`s`t;W.l;(W.q;(sum;`v);(avg;`v);(min;`v);(max;`v))]")
    t = Terms(vs, [1.0] * len(vs))
    memo = {}
    for agg, c in (("sum", "v"), ("avg", "v1"), ("min", "v2"), ("max", "v3")):
        want = [memo[agg, w] if (agg, w) in memo else memo.setdefault((agg, w), ORACLE[agg](t, range(*w))) for w in win]
        got = bytes(memoryview(ev(f"W.r`{c}")).cast("B"))
        assert got == array("d", want).tobytes(), (agg, [(i, x, y) for i, (x, y) in enumerate(zip(array("d", got), want)) if bits(x) != bits(y)][:5])


def test_words():
    # the words themselves: no -0.0 from an average, a median or a weighted average that
    # rounds to zero from below, and the subnormals in the lanes summed
    for src in ("avg -5e-324 0.0", "med -5e-324 0.0", "-1.0 -2.0 wavg 0 0", "-1.0 -2.0 wavg 0.0 -0.0",
                "sum -0.0 -0.0", "min -0.0 0.0", "max -0.0 -0.0", "avg 4#-0.0", "med 1#-0.0"):
        assert bits(ev(src).scalar()) == bits(0.0), src
    for src in ("cov[0 -1e-300 0;1e-30 1e-30 0]", "cor[0 -1e-300 0;1e-30 1e-30 0]", "scov[0 -1e-300 0;1e-30 1e-30 0]"):
        r = ev(src).scalar()
        assert r != 0 or bits(r) == bits(0.0), src
    got = array("d", bytes(memoryview(ev("{sum x#1e-310}'4 8 12 16 100")).cast("B"))).tolist()
    assert got == [rounded(units(TINY) * n) for n in (4, 8, 12, 16, 100)]
