"""Whole columns between NumPy, pandas and the engine: every temporal type in and out with its
nulls and the ends of its range, against the same arithmetic done on Python's own integers;
symbols of repeated and non-ASCII names, one str per name coming out, with the references
every object holds left right; at sizes below and above the lengths at which the passes run on
several threads and the distinct-name tables change their way (2^20 items, 65,536 names)."""
import sys

import pytest

import korvi

np = pytest.importorskip("numpy")
pd = pytest.importorskip("pandas")

NAT = -2**63
M = 2**63 - 1
EPOCH_DAYS, EPOCH_MONTHS = 10957, 360
DAY_NS = 86400 * 10**9
SIZES = [0, 1, 7, 70001, (1 << 20) + 70001]

# NumPy dtype -> (engine vector type, nanoseconds per unit, the constructor's scale to the engine
# unit, epoch shift)
IN = {"M8[D]": (korvi.T_DATE_LIST, 1, 1, EPOCH_DAYS), "M8[W]": (korvi.T_DATE_LIST, 1, 7, EPOCH_DAYS),
      "M8[M]": (korvi.T_MONTH_LIST, 1, 1, EPOCH_MONTHS), "M8[Y]": (korvi.T_MONTH_LIST, 1, 12, EPOCH_MONTHS),
      "M8[h]": (korvi.T_TIMESTAMP_LIST, 3600 * 10**9, 1, EPOCH_DAYS * DAY_NS),
      "M8[s]": (korvi.T_TIMESTAMP_LIST, 10**9, 1, EPOCH_DAYS * DAY_NS),
      "M8[ms]": (korvi.T_TIMESTAMP_LIST, 10**6, 1, EPOCH_DAYS * DAY_NS),
      "M8[ns]": (korvi.T_TIMESTAMP_LIST, 1, 1, EPOCH_DAYS * DAY_NS),
      "m8[m]": (korvi.T_TIMESPAN_LIST, 60 * 10**9, 1, 0), "m8[us]": (korvi.T_TIMESPAN_LIST, 1000, 1, 0),
      "m8[ns]": (korvi.T_TIMESPAN_LIST, 1, 1, 0)}
# engine vector type -> (unit in nanoseconds, epoch shift, pandas dtype)
OUT = {"date": (DAY_NS, EPOCH_DAYS * DAY_NS, "datetime64[ns]"), "time": (10**6, 0, "timedelta64[ns]"),
       "timestamp": (1, EPOCH_DAYS * DAY_NS, "datetime64[ns]"), "minute": (60 * 10**9, 0, "timedelta64[ns]"),
       "second": (10**9, 0, "timedelta64[ns]"), "timespan": (1, 0, "timedelta64[ns]")}


def counts(g, n, lo, hi):
    """n counts in [lo, hi] (within int64, NaT excluded), a tenth of them NaT, with both ends and
    their neighbours."""
    lo, hi = max(lo, -M), min(hi, M)
    v = g.integers(lo, hi, n, endpoint=True)
    if n:
        v[g.integers(0, 10, n) == 0] = NAT
        ends = [lo, hi, lo + 1, hi - 1, 0]
        v[:min(n, 5)] = ends[:min(n, 5)]
    return v


def bounds(per, scale, shift, bits):
    """The counts v for which v * per and v * per * scale - shift fit the engine's items (the
    null excluded)."""
    top = 2**(bits - 1) - 1
    return max(-(M // per), -((top - shift) // (per * scale))), min(M // per, (top + shift) // (per * scale))


@pytest.mark.parametrize("n", SIZES)
@pytest.mark.parametrize("dtype", list(IN))
def test_temporal_in(n, dtype):
    t, per, scale, shift = IN[dtype]
    bits = 64 if t in (korvi.T_TIMESTAMP_LIST, korvi.T_TIMESPAN_LIST) else 32
    raw = counts(np.random.default_rng(n), n, *bounds(per, scale, shift, bits))
    v = korvi.convert(raw.view(dtype))
    assert v.type() == t
    want = [NAT if x == NAT else x * per * scale - shift for x in raw.tolist()]
    if bits == 32:
        want = [-2**31 if x == NAT else x for x in want]
    assert np.asarray(v).tolist() == want
    strided = korvi.convert(raw.view(dtype)[::-2])  # not contiguous
    assert np.asarray(strided).tolist() == want[::-2]


@pytest.mark.parametrize("n", SIZES)
def test_timedelta64_in(n):
    raw = counts(np.random.default_rng(n), n, -M, M)
    v = korvi.convert(raw.view("timedelta64[ns]"))
    assert v.type() == korvi.T_TIMESPAN_LIST
    assert np.asarray(v).tolist() == raw.tolist()
    df = pd.DataFrame({"d": raw.view("timedelta64[ns]")})
    assert np.asarray(korvi.convert(df).column(0)).tolist() == raw.tolist()


@pytest.mark.parametrize("a, err", [
    (np.array([-M], dtype="datetime64[ns]"), OverflowError),  # before the engine's 1707
    (np.array([M // 10**6 + 1], dtype="datetime64[ms]"), OverflowError),
    (np.array([M // 10**6 + 1], dtype="timedelta64[ms]"), OverflowError),  # past 64-bit nanoseconds
    (np.array([-(M // 10**6)], dtype="datetime64[ms]"), OverflowError),  # fits them, not the epoch's move
    (np.array([0, 10**10], dtype="datetime64[D]"), korvi.KorviError),  # past 32-bit days
    (np.array([3 * 10**9], dtype="datetime64[Y]"), korvi.KorviError),
])
def test_datetime64_in_beyond_range(a, err):
    with pytest.raises(err):
        korvi.convert(np.tile(a, 600000))  # one bad value in a long column
    with pytest.raises(err):
        korvi.convert(a)


def engine_vector(kind, raw):
    """The temporal vector of the engine counts raw (int64; NaT the null)."""
    korvi.set_global("Craw", np.ascontiguousarray(raw))
    make = {"date": "`mkd", "time": "`mkt", "timestamp": "`mkp", "minute": "`mku",
            "second": "`mkv", "timespan": "`mkn", "month": "`mkm"}[kind]
    return korvi.eval("([]c:%s Craw)" % make)


@pytest.mark.parametrize("n", SIZES)
@pytest.mark.parametrize("kind", list(OUT))
def test_temporal_out(n, kind):
    unit, shift, dtype = OUT[kind]
    lo, hi = -((M + shift) // unit), (M - shift) // unit
    if kind not in ("timestamp", "timespan"):
        lo, hi = max(lo, -2**31 + 1), min(hi, 2**31 - 1)
    raw = counts(np.random.default_rng(n + 1), n, lo, hi)
    col = engine_vector(kind, raw).to_pandas()["c"]
    assert str(col.dtype) == dtype
    want = [NAT if x == NAT else x * unit + shift for x in raw.tolist()]
    assert col.to_numpy().view("int64").tolist() == want


@pytest.mark.parametrize("kind", ["date", "timestamp", "second"])
def test_temporal_out_beyond_pandas(kind):
    unit, shift, _ = OUT[kind]
    past = (M - shift) // unit + 1
    raw = np.zeros(1 << 20 | 5, dtype="int64")
    raw[-1] = past if kind == "timestamp" else min(past, 2**31 - 1)
    if kind == "second" and past > 2**31 - 1:  # every second fits: nothing to refuse
        return
    with pytest.raises(OverflowError, match="beyond pandas'"):
        engine_vector(kind, raw).to_pandas()


def test_months_out():
    raw = np.array([0, NAT, -3506 - EPOCH_MONTHS, 3507 - EPOCH_MONTHS, 5], dtype="int64")
    col = engine_vector("month", raw).to_pandas()["c"]
    assert col.tolist()[:2] == [pd.Timestamp("2000-01-01"), pd.NaT]
    assert col.tolist()[2:] == [pd.Timestamp("1677-11-01"), pd.Timestamp("2262-04-01"), pd.Timestamp("2000-06-01")]


# ---- symbols -----------------------------------------------------------------------------------
WORDS = ["", "a", "ibm", "ünïcödé", "日本語の名前", "a much longer symbol name", "emoji 🐍", "ab", "abcd", "abcde"]


def names(g, n, distinct):
    pool = np.array(WORDS + ["n%06d" % i for i in range(max(0, distinct - len(WORDS)))], dtype=object)
    return pool[g.integers(0, len(pool), n)] if n else pool[:0]


@pytest.mark.parametrize("n, distinct", [(0, 10), (1, 10), (70001, 10), (70001, 70001),
                                         ((1 << 20) + 70001, 1000), ((1 << 20) + 70001, 100000)])
def test_symbols_round_trip(n, distinct):
    g = np.random.default_rng(n + distinct)
    a = names(g, n, distinct)
    want = a.tolist()
    # as a frame column, through symbols() of a list and of fresh (unshared) str objects
    df = pd.DataFrame({"s": a})
    t = korvi.convert(df)
    assert t.column(0).type() == korvi.T_SYM
    fresh = [s.encode().decode() for s in want[:5000]]
    for v in (korvi.symbols(want), korvi.symbols(fresh) if n < 5000 else korvi.symbols(want)):
        assert korvi.call("pykorvi.match", [v, t.column(0)]).scalar() == 1
    nones = sys.getrefcount(None)
    back = t.to_pandas()["s"].to_numpy()
    assert sys.getrefcount(None) - nones < 10  # the array's first items (None) given back
    assert back.tolist() == want
    # one str per distinct name, each holding as many references as items
    s = next((x for x in back[:100] if len(x) > 1), None)  # (the interpreter shares "" and "a")
    if s is not None:
        held = int((back == s).sum())
        assert sys.getrefcount(s) - held == 2  # s and the argument
        del s
        first = {}
        for s in back[:20000]:
            assert first.setdefault(s, s) is s
    pd.testing.assert_frame_equal(t.to_pandas(), df)


def test_symbols_of_declines_what_is_not_plain_str():
    class S(str):
        pass
    for items, why in [([1, "a"], "an int"), (["a", None], "None"), (["a", S("b")], "a subclass"),
                       (["a", "b\0c"], "a NUL"), ([np.str_("a")], "a NumPy str")]:
        assert korvi._korvi._symbols_of(np.array(items, dtype=object)) is None, why
        assert korvi._korvi._symbols_of(items) is None, why
    # symbols() takes str() of anything, as before
    v = korvi.symbols([1, "a", S("b"), np.str_("c"), 2.5, "a"])
    assert v.to_symbols() == ["1", "a", "b", "c", "2.5", "a"]
    with pytest.raises(TypeError, match="column 'c' holds a NUL"):
        korvi.convert(pd.DataFrame({"c": ["a", "b\0"] * 40000}))
    with pytest.raises(TypeError, match="holds a missing value at row 70001"):
        korvi.convert(pd.DataFrame({"c": ["a"] * 70001 + [None]}))


def test_symbol_objects_into_a_used_array():
    """Items of an array that already hold objects are replaced and given back."""
    v = korvi.symbols(["x", "y"] * (1 << 19) + ["z"])
    marker = object()
    a = np.empty(len(v), dtype=object)
    a[::3] = marker
    before = sys.getrefcount(marker)
    korvi._korvi._symbol_objects(v, a)
    assert a.tolist() == v.to_symbols()
    assert before - sys.getrefcount(marker) == len(range(0, len(v), 3))
    with pytest.raises(ValueError):
        korvi._korvi._symbol_objects(v, np.empty(3, dtype=object))
    with pytest.raises(TypeError):
        korvi._korvi._symbol_objects(korvi.convert([1, 2]), np.empty(2, dtype=object))


def test_symbols_of_a_list_that_changes_while_read():
    """str() of an item may change the list being read: the reading stops with an error
    instead of reading past its end."""
    items = ["a", "b"]

    class Shrink:
        def __str__(self):
            items.clear()
            return "x"
    items += [Shrink()] + ["c"] * 10
    with pytest.raises(RuntimeError, match="changed size"):
        korvi.symbols(items)
    grow = []

    class Grow:
        def __str__(self):
            grow.extend(["y"] * 100)
            return "x"
    grow += ["a", Grow(), "b"]
    assert korvi.symbols(grow).to_symbols() == ["a", "x", "b"]  # the items there when it began
