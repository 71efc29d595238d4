"""Conversion of Python objects: scalars, text, mappings, sequences, every buffer format with
its byte order and strides, 0-dimensional buffers, the convert hook and released Values."""
import array
import datetime as dt

import pytest

import korvi
from conftest import needs_numpy

RELEASED = "korvi.Value has been released"


def conv(x):
    v = korvi.convert(x)
    return v.type(), v.format()


@pytest.mark.parametrize("obj,code,text", [
    (None, 22, "::"), (True, 14, "1"), (False, 14, "0"), (5, 14, "5"), (-2**63, 14, "0N"),
    (2**63 - 1, 14, "9223372036854775807"), (1.5, 15, "1.5"), ("ab", 9, '"ab"'), ("", 9, '""'),
    (b"ab", 9, '"ab"'), (bytearray(b"xy"), 9, '"xy"'), ([1, 2, 3], 7, "1 2 3"),
    ([1.5, 2.0], 8, "1.5 2.0"), ((1, "a"), 1, '(1;,"a")'), ([], 1, "()"),
])
def test_scalars_and_sequences(obj, code, text):
    v = korvi.convert(obj)
    assert (v.type(), v.format()) == (code, text)


def test_int_range():
    with pytest.raises(OverflowError):
        korvi.convert(2**63)
    with pytest.raises(OverflowError):
        korvi.convert([1, -2**63 - 1])
    with pytest.raises(UnicodeEncodeError):
        korvi.convert("\ud800")


def test_mappings():
    d = korvi.convert({"a": 1, 2: "x"})
    assert d.is_dict() and d.keys().to_symbols() == ["a", "2"]
    assert d.values().items()[0].scalar() == 1 and d.values().items()[1].to_str() == "x"
    assert korvi.convert({}).is_dict() and korvi.convert({}).count() == 0

    import types
    v = korvi.convert(types.MappingProxyType({"p": 1.5, "q": [1, 2]}))  # a mapping, no sequence
    assert v.is_dict() and v.keys().to_symbols() == ["p", "q"]
    with pytest.raises(ZeroDivisionError):
        korvi.convert(_Raising(a=1))


class _Raising(dict):
    def __getitem__(self, k): raise ZeroDivisionError


def test_unconvertible():
    with pytest.raises(TypeError, match="korvi: cannot convert object to an Korvi value"):
        korvi.convert(object())
    with pytest.raises(TypeError, match="cannot convert object"):
        korvi.convert([1, object()])


class _ByLabel:
    """A length and items by label, as a DataFrame has (by column name): no item at 0."""
    def __len__(self): return 2
    def __getitem__(self, k): return {"a": 1, "b": 2}[k]


class _NoLen:
    def __getitem__(self, i): return i


TAKES = "; convert takes None, bool, int, float, str, bytes, a korvi.Value, a dict"


@pytest.mark.parametrize("obj,name,why", [
    (object(), "object", ""),
    ({1, 2}, "set", ""),
    (_ByLabel(), __name__ + "._ByLabel", " (it has a length of 2 but no item at position 0)"),
    ([1, [2, _ByLabel()]], __name__ + "._ByLabel", " (it has a length of 2 but no item at position 0)"),
    (_NoLen(), __name__ + "._NoLen", " (it has no length)"),
])
def test_not_taken(obj, name, why):
    text = f"korvi: cannot convert {name} to an Korvi value{why}{TAKES}"
    for f in (korvi.convert, lambda o: korvi.set_global("nt", o), lambda o: korvi.call("pykorvi.match", [o, 1])):
        with pytest.raises(TypeError) as e:
            f(obj)
        assert str(e.value).startswith(text), str(e.value)


class _Claims:
    """A length far beyond its three items."""
    def __init__(self, n): self.n = n
    def __len__(self): return self.n
    def __getitem__(self, i):
        if i >= 3: raise IndexError(i)
        return i


@pytest.mark.parametrize("n", [2**61, 2**62, 2**63 - 1, 2**60 + 3])
def test_length_that_does_not_fit(n):
    # the byte size of the items overflows: refused before anything is allocated, every time
    for _ in range(4):
        with pytest.raises(MemoryError):
            korvi.convert(_Claims(n))
        with pytest.raises(MemoryError):
            korvi.convert([1, (_Claims(n),)])
    assert conv(_Claims(3)) == (7, "0 1 2")


def test_released_in_conversion():
    r = korvi.eval("1 2")
    r.release()
    # an earlier failure leaves its text behind: the released Value must not report it
    with pytest.raises(korvi.KorviError):
        korvi.eval("1+`a")
    for obj in (r, [1, r], {"a": r}, (r,)):
        with pytest.raises(korvi.KorviError, match="^korvi.Value has been released$"):
            korvi.convert(obj)
    with pytest.raises(korvi.KorviError, match="^korvi.Value has been released$"):
        korvi.call("pykorvi.match", [1, r])
    with pytest.raises(korvi.KorviError, match="^korvi.Value has been released$"):
        korvi.set_global("zz", r)


# array module typecode, values, public type of the result
ARRAYS = [("b", [-1, 2], 7), ("B", [65, 66], 9), ("h", [-300, 2], 7), ("H", [65535, 1], 7),
          ("i", [-2**31, 5], 6), ("I", [2**32 - 1, 0], 7), ("l", [-2**63 + 1, 1], 7), ("q", [2**62, -1], 7),
          ("L", [2**63 - 1, 3], 7), ("Q", [2**63 - 1, 3], 7), ("f", [1.5, -2.25], 8), ("d", [0.1, 1e300], 8)]


@pytest.mark.parametrize("tc,vals,code", ARRAYS)
def test_array_module(tc, vals, code):
    v = korvi.convert(array.array(tc, vals))
    assert v.type() == code
    if code == 9:
        assert v.to_str() == bytes(vals).decode()
    else:
        assert [x.scalar() for x in v.items()] == vals


def test_memoryview_formats():
    raw = b"\x01\x00\x00\x00\x00\x00\x00\x02"
    assert korvi.convert(memoryview(raw).cast("i")).format() == "1 33554432"
    assert korvi.convert(memoryview(raw)).type() == 9
    assert korvi.convert(memoryview(raw).cast("c")).type() == 9
    assert korvi.convert(memoryview(b"\x00\x02\x00").cast("?")).format() == "0 1 0"
    assert korvi.convert(memoryview(raw)[::-2]).to_str() == "\x02\x00\x00\x00"
    assert korvi.convert(memoryview(bytes(16)).cast("q")[::-1]).format() == "0 0"


@needs_numpy
def test_numpy_buffers(np):
    a = np.array([3, -1, 7], dtype=np.int32)
    cases = [
        (a, 6, [3, -1, 7]), (a[::-1], 7, [7, -1, 3]), (a.astype(">i4"), 7, [3, -1, 7]),
        (a[::2], 7, [3, 7]), (np.array([1, 2], np.int64), 7, [1, 2]),
        (np.array([1, 2], ">i8"), 7, [1, 2]), (np.array([255, 1], np.uint8), 9, None),
        (np.array([-1, 1], np.int8), 7, [-1, 1]), (np.array([-5, 6], np.int16), 7, [-5, 6]),
        (np.array([2**63 - 1], np.uint64), 7, [2**63 - 1]), (np.array([4e9], np.uint32), 7, [4000000000]),
        (np.array([True, False]), 7, [1, 0]), (np.array([1.5, -2.5], np.float16), 8, [1.5, -2.5]),
        (np.array([1.5, -2.5], ">f2"), 8, [1.5, -2.5]), (np.array([0.25], np.float32), 8, [0.25]),
        (np.array([0.1, np.nan])[::-1], 8, None), (np.array([1.0, 2.0], ">f8"), 8, [1.0, 2.0]),
        (np.array([], np.float64), 8, []), (np.array([], np.int32), 6, []),
    ]
    for arr, code, vals in cases:
        v = korvi.convert(arr)
        assert v.type() == code, (arr, arr.dtype)
        if vals is not None:
            assert [x.scalar() for x in v.items()] == vals, (arr, arr.dtype)
    assert korvi.convert(np.array([65, 1], np.uint8)).to_str() == "A\x01"
    nan = korvi.convert(np.array([0.1, np.nan])[::-1])
    assert nan.format() == "0n 0.1"


@needs_numpy
def test_numpy_refusals(np):
    with pytest.raises(OverflowError, match=r"korvi: unsigned value 9223372036854775808 at index 1 does not fit Korvi's int64"):
        korvi.convert(np.array([1, 2**63], np.uint64))
    with pytest.raises(TypeError, match=r"korvi: only 1-D buffers convert to an Korvi vector"):
        korvi.convert(np.zeros((2, 2)))
    with pytest.raises(TypeError, match=r"korvi: buffer format 'Zd' has no Korvi equivalent"):
        korvi.convert(np.zeros(2, dtype=np.complex128))
    with pytest.raises(TypeError, match=r"korvi: buffer format 'T\{.*' has no Korvi equivalent"):
        korvi.convert(np.zeros(2, dtype="i4,i4"))
    with pytest.raises(TypeError, match=r"korvi: buffer format '3s' has no Korvi equivalent"):
        korvi.convert(np.array([b"abc"]))
    with pytest.raises(TypeError, match=r"korvi: buffer format '>Zf' has no Korvi equivalent"):
        korvi.convert(np.zeros(1, dtype=">c8"))


@needs_numpy
def test_numpy_shape_that_does_not_fit(np):
    # a view that repeats one item 2^32 or more times: no value holds its items, refused
    # before they are gathered
    from numpy.lib.stride_tricks import as_strided
    for dt, n in ((np.int8, 2**62), (np.uint16, 2**61), (np.int32, 2**60), (np.bool_, 2**62), (np.uint8, 2**62),
                  (np.int8, 2**32), (np.bool_, 2**32 + 1), (np.uint8, 2**32)):
        v = as_strided(np.zeros(1, dt), shape=(n,), strides=(0,))
        with pytest.raises(MemoryError):
            korvi.convert(v)


@needs_numpy
def test_numpy_items_not_taken(np):
    # arrays of Python objects or of text (a string column's array) name their type and point
    # to the list form, which converts
    for arr in (np.array(["ab", "c"], dtype=object), np.array(["ab", "c"])):
        with pytest.raises(TypeError, match=r"has no Korvi equivalent, so numpy\.ndarray does not convert: "
                                            r"a buffer converts when it holds integers, floats, bools or "
                                            r"single bytes; its items \(strings, say\) convert as a list: "
                                            r"pass x\.tolist\(\)$"):
            korvi.convert(arr)
        assert korvi.convert(arr.tolist()).format() == '("ab";,"c")'
    with pytest.raises(TypeError, match=r"so numpy\.ndarray does not convert: [^;]*$"):
        korvi.convert(np.zeros(2, dtype=np.complex128))


def test_pandas_series_not_taken():
    # DataFrames convert (test_pandas.py); a Series is taken as the sequence it is
    pd = pytest.importorskip("pandas")
    df = pd.DataFrame({"s": ["a", "b", "c"], "v": [1, 2, 3]})
    kept = df[df.v > 1]  # rows 1 and 2: its columns have no label 0
    name = lambda o: f"{type(o).__module__}.{type(o).__qualname__}"
    for obj, why in [(kept["v"], "it has a length of 2 but no item at position 0"),
                     (kept["s"], "it has a length of 2 but no item at position 0")]:
        with pytest.raises(TypeError) as e:
            korvi.convert(obj)
        assert str(e.value).startswith(f"korvi: cannot convert {name(obj)} to an Korvi value ({why}){TAKES}")
    with pytest.raises(TypeError, match=r"so numpy\.ndarray does not convert: .*pass x\.tolist\(\)$"):
        korvi.convert(df["s"].to_numpy())
    # what converted before still converts
    assert korvi.convert(df["v"]).format() == "1 2 3"
    assert korvi.convert(df["s"]).format() == '(,"a";,"b";,"c")'
    assert korvi.convert(kept["v"].to_numpy()).format() == "2 3"
    assert korvi.convert(kept["s"].tolist()).format() == '(,"b";,"c")'
    d = korvi.convert(df.to_dict("list"))
    assert d.keys().to_symbols() == ["s", "v"] and d.values().items()[1].format() == "1 2 3"


@needs_numpy
def test_zero_dim(np):
    cases = [(np.int64(5), 14, 5), (np.bool_(True), 14, 1), (np.float64(2.5), 15, 2.5),
             (np.float32(2.5), 15, 2.5), (np.float16(0.5), 15, 0.5), (np.uint8(65), 16, "A"),
             (np.int32(-7), 14, -7), (np.uint64(7), 14, 7), (np.array(9, np.int16), 14, 9),
             (np.array(1.25), 15, 1.25)]
    for obj, code, val in cases:
        v = korvi.convert(obj)
        assert (v.type(), v.scalar()) == (code, val), obj
    a = np.arange(3, dtype=np.int64)
    assert korvi.call("pykorvi.match", [a[0], 0]).scalar() == 1
    assert korvi.call("pykorvi.at", [a, a[1]]).scalar() == 1
    assert korvi.call("pykorvi.at", [[10, 20, 30], a[2]]).format() == "30"


def test_hook():
    class Thing:
        pass

    class Seq:
        def __len__(self): return 2
        def __getitem__(self, i):
            if i >= 2: raise IndexError
            return i * 10

    calls = []
    old = korvi._korvi
    try:
        korvi._korvi._set_convert_hook(lambda o: calls.append(type(o)) or (korvi.eval("42") if isinstance(o, Thing) else None))
        assert korvi.convert(Thing()).scalar() == 42
        assert korvi.convert(Seq()).format() == "0 10"
        korvi.convert([1, {"a": 2}])  # exact list and dict never reach the hook; ints neither
        assert calls == [Thing, Seq]
        korvi._korvi._set_convert_hook(lambda o: 5)
        with pytest.raises(TypeError, match="korvi: the convert hook must return an korvi.Value or None"):
            korvi.convert(Thing())
        def boom(o): raise KeyError("x")
        korvi._korvi._set_convert_hook(boom)
        with pytest.raises(KeyError):
            korvi.convert(Seq())
        dead = korvi.eval("1")
        dead.release()
        korvi._korvi._set_convert_hook(lambda o: dead)
        with pytest.raises(korvi.KorviError, match=RELEASED):
            korvi.convert(Thing())
        with pytest.raises(TypeError, match="korvi._set_convert_hook: expected a callable or None"):
            korvi._korvi._set_convert_hook(42)
        korvi._korvi._set_convert_hook(None)
        assert korvi.convert(Seq()).format() == "0 10"
        with pytest.raises(TypeError, match="cannot convert"):
            korvi.convert(Thing())
    finally:
        old._set_convert_hook(korvi._convert_hook)  # the package's own hook again


def test_deep_nesting_raises():
    x = []
    for _ in range(100000):
        x = [x]
    with pytest.raises(RecursionError):
        korvi.convert(x)
    assert korvi.convert([[1, 2], [3]]).count() == 2


# ---- temporal values through the package's hook --------------------------------------------
def test_datetime_values():
    assert conv(dt.date(2000, 1, 1)) == (26, "2000.01.01")
    assert conv(dt.date(1970, 1, 1)) == (26, "1970.01.01")
    assert korvi.convert(dt.date(1970, 1, 1)).scalar() == -10957
    assert conv(dt.datetime(2024, 1, 2, 3, 4, 5, 6)) == (28, "2024.01.02D03:04:05.000006000")
    utc1 = dt.timezone(dt.timedelta(hours=1))
    assert conv(dt.datetime(2024, 1, 2, 3, 0, tzinfo=utc1)) == (28, "2024.01.02D02:00:00.000000000")
    assert conv(dt.time(13, 5, 7, 250000)) == (27, "13:05:07.250")
    assert conv(dt.timedelta(hours=1, microseconds=5)) == (32, "0D01:00:00.000005000")
    assert korvi.convert([dt.date(2000, 1, 2), dt.date(2000, 1, 3)]).type() == 33


@needs_numpy
def test_numpy_temporal(np):
    d = np.array(["2024-01-02", "NaT", "1970-01-01"], "datetime64[D]")
    assert conv(d) == (33, "2024.01.02 0N 1970.01.01")
    assert conv(np.array(["2024-03"], "datetime64[M]")) == (38, ",2024.03m")
    ns = np.array(["2024-01-02T03:04:05.123456789"], "datetime64[ns]")
    assert conv(ns) == (35, ",2024.01.02D03:04:05.123456789")
    assert conv(np.array(["2024-01-02T03:04:05"], "datetime64[s]")) == (35, ",2024.01.02D03:04:05.000000000")
    assert conv(np.datetime64("2024-01-02")) == (26, "2024.01.02")
    assert conv(np.array([90, "NaT"], "timedelta64[m]")) == (39, "0D01:30:00.000000000 0N")
    assert conv(np.timedelta64(5, "ms")) == (32, "0D00:00:00.005000000")
    with pytest.raises(TypeError, match="months"):
        korvi.convert(np.array([1], "timedelta64[M]"))
    # out of the range of 64-bit nanoseconds: refused, never wrapped around
    with pytest.raises(OverflowError, match="does not fit"):
        korvi.convert(np.array(["3000-01-01T00:00:00"], "datetime64[s]"))
    with pytest.raises(OverflowError, match="does not fit"):
        korvi.convert(np.array([10**7], "timedelta64[h]"))
    assert conv(np.array(["2024-01-01", "NaT"], "datetime64[2D]"))[0] == 33
    assert conv(np.array([3], "datetime64[W]")) == (33, ",1970.01.22")
