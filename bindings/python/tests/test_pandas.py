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
    (np.array([1, 2], dtype=np.int32), r"has dtype int32, .*\.astype\('int64'\)"),
    (np.array([1, 2], dtype=np.uint8), r"has dtype uint8, .*\.astype\('int64'\)"),
    (np.array([1, 2], dtype=np.float32), r"has dtype float32, .*\.astype\('float64'\)"),
    (pd.Categorical([1, 2]), r"is a category of int64, not of str: .*\.astype\(object\)"),
    (pd.Categorical(["a", None]), r"holds a missing value at row 1.*add_categories\(''\)"),
    (pd.array([True, None], dtype="boolean"), r"has dtype boolean, .*fillna\(False\)"),
    (np.array([np.array([1]), "a"], dtype=object), r"holds a ndarray at row 0 and a str at row 1"),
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
    half = pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6]}).set_index(["a", "b"])
    half.index = half.index.set_names(["a", None])
    with pytest.raises(TypeError, match=r"needs a str name .*reset_index\(drop=True\)"):
        korvi.convert(half)
    with pytest.raises(TypeError, match="without columns"):
        korvi.convert(pd.DataFrame())


def test_values_that_do_not_become_frames():
    with pytest.raises(TypeError, match="is not a table"):
        korvi.eval("1 2 3").to_pandas()
    with pytest.raises(TypeError, match="only when it is a keyed table"):
        korvi.eval("`a`b!1 2").to_pandas()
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


def frame_of_every_kind(n, seed=11):
    """frame() with the columns that change type on the way: bools, categoricals of str, dates
    (datetime.date, None missing) and lists of arrays, over n rows."""
    import datetime
    g = np.random.default_rng(seed)
    df = frame(n, seed)
    df["b"] = g.integers(0, 2, n).astype(bool)
    df["c"] = pd.Categorical(np.array(["ibm", "", "msft", "goog"], dtype=object)[g.integers(0, 4, n)],
                             categories=["goog", "ibm", "", "msft", "unused"])
    days = g.integers(-40000, 40000, n)
    df["dt"] = np.array([None if k % 5 == 1 else datetime.date(2000, 1, 1) + datetime.timedelta(int(d))
                         for k, d in enumerate(days)], dtype=object)
    df["l"] = [np.arange(k % 4, dtype=np.int64) * (k + 1) for k in range(n)]
    return df


@pytest.mark.parametrize("n", [1, 5, 40000])
def test_every_kind_of_column_comes_back(n):
    df = frame_of_every_kind(n)
    t = korvi.convert(df)
    assert [t.column(i).type() for i in range(6, 10)] == [
        korvi.T_BOOL, korvi.T_SYM, korvi.T_DATE_LIST, korvi.T_LIST]
    korvi.set_global("pyk", t)
    # the engine's own reading of them: booleans as 0 and 1, symbols, dates, lists
    assert korvi.eval("@'pyk`b`c`dt`l").format() == "`I`S`D`A"
    assert korvi.eval("+/pyk`b").scalar() == int(df["b"].sum())
    korvi.set_global("pyc", list(df["c"].astype(object)))  # a list of texts
    assert korvi.eval("pyk[`c]~`$pyc").scalar() == 1
    back = t.to_pandas()
    want = df.copy()
    if not want["n"].isna().any():
        want["n"] = want["n"].astype("int64")
    want["c"] = want["c"].astype(object)  # symbols come back as str
    want["dt"] = pd.to_datetime(want["dt"])  # dates as datetime64[ns]
    pd.testing.assert_frame_equal(back, want, check_exact=True)
    assert back["b"].dtype == np.bool_ and all(a.dtype == np.int64 for a in back["l"])
    # and once more round, the frame that came back
    pd.testing.assert_frame_equal(korvi.convert(back).to_pandas(), want, check_exact=True)


def test_one_date_and_a_column_of_them():
    import datetime
    assert korvi.convert(datetime.date(2024, 1, 2)).format() == "2024.01.02"
    df = pd.DataFrame({"d": [datetime.date(1900, 1, 1), pd.NaT, datetime.date(9999, 12, 31)]})
    assert korvi.convert(df).format() == "d\n----------\n1900.01.01\n0Nd\n9999.12.31"


def test_a_filtered_frame_drops_its_index():
    df = pd.DataFrame({"px": [1.0, -2.0, 3.0], "s": ["a", "b", "c"]})
    for f in (df[df.px > 0], df.iloc[1:], df.sort_values("px")):
        pd.testing.assert_frame_equal(korvi.convert(f).to_pandas(), f.reset_index(drop=True))
    named = df.rename_axis("row")  # a named index is the keys
    t = korvi.convert(named)
    assert t.is_dict() and t.keys().colname(0) == "row"
    pd.testing.assert_frame_equal(t.to_pandas(), named)


def test_list_columns_become_object_columns():
    korvi.eval_qsql("pyq:([]sym:`a`b`a;px:1.5 2.5 3.5;sz:1 2 3)")
    r = korvi.eval_qsql("select px, sz by sym from pyq").to_pandas()
    assert r.index.tolist() == ["a", "b"] and r.index.name == "sym"
    assert [a.tolist() for a in r["px"]] == [[1.5, 3.5], [2.5]]
    assert [a.dtype for a in r["sz"]] == [np.int64, np.int64]
    r = korvi.eval("([]x:(1 2;3);y:(`a`b;\"cd\");z:(2000.01.02 2000.01.03;0D00:00:01))").to_pandas()
    assert [a.tolist() for a in r["x"][:1]] == [[1, 2]] and r["x"][1] == 3
    assert r["y"][0].tolist() == ["a", "b"] and r["y"][1] == "cd"
    assert list(pd.to_datetime(r["z"][0])) == [pd.Timestamp("2000-01-02"), pd.Timestamp("2000-01-03")]
    assert r["z"][1] == pd.Timedelta(seconds=1)
    p = korvi.eval_qsql('plan "select s:sum px, m:{x 1} px by sym from pyq"').to_pandas()
    assert p["word"].tolist() == ["sum", "{x 1}"] and [c.tolist() for c in p["cols"]] == [["px"], ["px"]]
