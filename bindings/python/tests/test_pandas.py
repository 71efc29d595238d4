"""pandas DataFrames to tables and back (the convert hook and Value.to_pandas), and symbol
atoms from str (korvi.symbol)."""
import pytest

import korvi

pd = pytest.importorskip("pandas")
np = pytest.importorskip("numpy")


def frame(n, seed=7):
    """Every column type that converts exactly, with its missing values, over n rows."""
    g = np.random.default_rng(seed)
    ints = g.integers(-10**15, 10**15, n)
    if n:
        ints[0] = 2**63 - 1
    nullable = pd.array(g.integers(-5, 5, n), dtype="Int64")
    nullable[::3] = pd.NA
    floats = g.normal(size=n)
    floats[::4] = np.nan
    floats[1::5] = -0.0
    words = np.array(["", "a", "ibm", "ünïcödé", "a much longer symbol name"], dtype=object)
    stamps = g.integers(-2**62, 2**62, n).view("datetime64[ns]").copy()
    stamps[::3] = np.datetime64("NaT")
    spans = g.integers(-2**62, 2**62, n).view("timedelta64[ns]").copy()
    spans[1::3] = np.timedelta64("NaT")
    return pd.DataFrame({"i": ints, "n": nullable, "f": floats, "s": words[g.integers(0, 5, n)],
                         "t": stamps, "d": spans})


@pytest.mark.parametrize("n", [0, 1, 7, 50000])
def test_round_trip_is_exact(n):
    df = frame(n)
    t = korvi.convert(df)
    assert t.is_table() and t.count() == n and t.ncols() == 6
    back = t.to_pandas()
    if not df["n"].isna().any():  # a nullable column without a missing value comes back int64
        df["n"] = df["n"].astype("int64")
    pd.testing.assert_frame_equal(back, df, check_exact=True)
    # bit for bit: -0.0, NaN; the engine's own view of the columns
    assert np.array_equal(back["f"].to_numpy().view("int64"), df["f"].to_numpy().view("int64"))
    assert [t.column(c).type() for c in range(1, 6)] == [
        korvi.T_LONG, korvi.T_FLOAT, korvi.T_SYM, korvi.T_TIMESTAMP_LIST, korvi.T_TIMESPAN_LIST]


def test_values_and_nulls_in_the_engine():
    df = pd.DataFrame({"n": pd.array([1, None], dtype="Int64"), "f": [np.nan, 2.5], "s": ["", "x"],
                       "t": pd.to_datetime([None, "2000-01-01 00:00:01"]),
                       "d": pd.to_timedelta([None, 90], unit="s")})
    korvi.set_global("pdt", df)
    want = "n  f   s t                             d\n" + "-" * 59 + "\n" \
           "1  0n    0Np                           0Nn\n" \
           "0N 2.5 x 2000.01.01D00:00:01.000000000 0D00:01:30.000000000"
    assert korvi.eval("pdt").format() == want
    assert korvi.eval("(^pdt`n;^pdt`f;^pdt`t;^pdt`d;^pdt`s)").format() == "(0 1;1 0;1 0;1 0;1 0)"
    # a query over the converted frame, and its answer as a frame
    r = korvi.eval_qsql("select s, f from pdt where f>1").to_pandas()
    pd.testing.assert_frame_equal(r, pd.DataFrame({"s": ["x"], "f": [2.5]}))


def test_keyed_tables_carry_the_index():
    df = frame(9)
    for keys in (["s"], ["s", "i"], ["t"]):
        k = df.set_index(keys)
        t = korvi.convert(k)
        assert t.is_dict() and t.keys().is_table() and t.keys().ncols() == len(keys)
        pd.testing.assert_frame_equal(t.to_pandas(), k, check_exact=True)
    # the engine's keyed tables: keys as the index
    r = korvi.eval("`a xkey ([]a:`x`y;b:1 2)").to_pandas()
    pd.testing.assert_frame_equal(r, pd.DataFrame({"b": [1, 2]}, index=pd.Index(["x", "y"], name="a")))


def test_engine_types_to_pandas():
    t = korvi.eval('([]b:101b;by:1 2 3;l:1 0N 3;c:"xyz";str:("ab";"";"c");sy:`a``c;'
                   'dt:2000.01.02 0Nd 1970.01.01;tm:12:00:00.001 0Nt 00:00:00.000;'
                   'mo:2000.03m 0Nm 1999.12m;mi:12:30 0Nu 00:01;se:00:00:01 0Nv 23:59:59;'
                   'sp:0D00:00:01 0Nn -0D00:00:00.000000001)')
    df = t.to_pandas()
    assert df["b"].dtype == np.int64 and df["b"].tolist() == [1, 0, 1]  # booleans are 0 and 1
    assert df["by"].dtype == np.int64 and df["by"].tolist() == [1, 2, 3]
    assert str(df["l"].dtype) == "Int64" and df["l"].isna().tolist() == [False, True, False]
    assert df["c"].tolist() == ["x", "y", "z"] and df["str"].tolist() == ["ab", "", "c"]
    assert df["sy"].tolist() == ["a", "", "c"]
    nat = pd.NaT
    assert df["dt"].tolist() == [pd.Timestamp("2000-01-02"), nat, pd.Timestamp("1970-01-01")]
    assert df["tm"].tolist() == [pd.Timedelta("12:00:00.001"), nat, pd.Timedelta(0)]
    assert df["mo"].tolist() == [pd.Timestamp("2000-03-01"), nat, pd.Timestamp("1999-12-01")]
    assert df["mi"].tolist() == [pd.Timedelta(minutes=750), nat, pd.Timedelta(minutes=1)]
    assert df["se"].tolist() == [pd.Timedelta(seconds=1), nat, pd.Timedelta(seconds=86399)]
    assert df["sp"].tolist() == [pd.Timedelta(1, "s"), nat, pd.Timedelta(-1, "ns")]
    for c in ("dt", "mo"):
        assert df[c].dtype == np.dtype("datetime64[ns]")
    for c in ("tm", "mi", "se", "sp"):
        assert df[c].dtype == np.dtype("timedelta64[ns]")


@pytest.mark.parametrize("col,why", [
    (np.array([True, False]), r"has dtype bool, .*\.astype\('int64'\)"),
    (np.array([1, 2], dtype=np.int32), r"has dtype int32, .*\.astype\('int64'\)"),
    (np.array([1, 2], dtype=np.uint8), r"has dtype uint8, .*\.astype\('int64'\)"),
    (np.array([1, 2], dtype=np.float32), r"has dtype float32, .*\.astype\('float64'\)"),
    (pd.Categorical(["a", "b"]), r"has dtype category, .*\.astype\(object\)"),
    (pd.to_datetime(["2024-01-01", "2024-01-02"]).tz_localize("UTC"), r"has dtype datetime64\[ns, UTC\].*tz_convert\(None\)"),
    (np.array(["a", None], dtype=object), r"holds a missing value at row 1.*fillna"),
    (np.array(["a", 3], dtype=object), r"holds int at row 1: only str"),
    (np.array(["a", "b\0c"], dtype=object), r"holds a NUL character at row 1"),
    (np.array([1, -2**63]), r"holds -2\*\*63, which is the engine's long null"),
    (pd.to_datetime(["1690-01-01", "2000-01-01"]), r"holds a time before 1707"),
])
def test_unsupported_columns_are_refused(col, why):
    df = pd.DataFrame({"ok": [1.0, 2.0], "c": col})
    with pytest.raises((TypeError, OverflowError), match=r"^korvi: column 'c' " + why):
        korvi.convert(df)


def test_frames_that_do_not_convert():
    with pytest.raises(TypeError, match="column names must be str"):
        korvi.convert(pd.DataFrame({0: [1]}))
    with pytest.raises(TypeError, match="repeated"):
        korvi.convert(pd.DataFrame([[1, 2]], columns=["a", "a"]))
    with pytest.raises(TypeError, match=r"needs a str name .*reset_index\(drop=True\)"):
        korvi.convert(pd.DataFrame({"a": [1, 2, 3]})[lambda d: d.a > 1])
    with pytest.raises(TypeError, match="without columns"):
        korvi.convert(pd.DataFrame())


def test_values_that_do_not_become_frames():
    with pytest.raises(TypeError, match="is not a table"):
        korvi.eval("1 2 3").to_pandas()
    with pytest.raises(TypeError, match="only when it is a keyed table"):
        korvi.eval("`a`b!1 2").to_pandas()
    with pytest.raises(TypeError, match="column 'a' is a list"):
        korvi.eval("([]a:(1 2;3))").to_pandas()
    with pytest.raises(OverflowError, match="column 'p' holds a timestamp beyond"):
        korvi.eval("([]p:2000.01.01D00:00:00 2290.01.01D00:00:00)").to_pandas()
    with pytest.raises(OverflowError, match="column 'd' holds a date beyond"):
        korvi.eval("([]d:,2300.01.01)").to_pandas()
    v = korvi.eval("([]a:1 2)")
    v.release()
    with pytest.raises(ValueError, match="released"):
        v.to_pandas()


def test_symbol_atoms():
    s = korvi.symbol("AX")
    assert s.type() == korvi.T_SYM_ATOM and s.to_symbols() == "AX" and s.format() == "`AX"
    korvi.set_global("pys", s)
    korvi.set_global("pyv", korvi.symbols(["AX", "B"]))
    assert korvi.eval("pys in pyv").scalar() == 1
    korvi.set_global("pyc", "AX")  # text is a char vector: each char in pyv, none found
    assert korvi.eval("pyc in pyv").format() == "0 0"
    assert korvi.symbol("").format() == "`" and korvi.symbol("a long symbol name").to_symbols() == "a long symbol name"
    with pytest.raises(TypeError, match="expected a str"):
        korvi.symbol(b"AX")


def test_datetime64_beyond_the_engine_is_refused():
    # 1690 lies more than 2**63 ns before 2000.01.01: the shift to the engine's epoch would wrap
    with pytest.raises(OverflowError, match="beyond Korvi's temporal range"):
        korvi.convert(np.array(["1690-01-01"], "datetime64[ns]"))
    assert korvi.convert(np.array(["1710-01-01", "NaT"], "datetime64[ns]")).format() == "1710.01.01D00:00:00.000000000 0N"
