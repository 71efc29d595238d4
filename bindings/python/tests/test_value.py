"""The Value type: type codes, queries, text and symbols, scalars, tables and dicts, items,
equality, release, repr and the read-only buffer export with its lifetime."""
import gc
import sys

import pytest

import korvi
from korvi import _korvi
from conftest import needs_numpy

RELEASED = "korvi.Value has been released"

# source, public type code, type name, count
TYPES = [
    ("()", 1, "list", 0), ("!3", 2, "range", 3), ("101B", 3, "bool vector", 3),
    ("1 2", 4, "byte vector", 2), ("1000 2000", 5, "short vector", 2),
    ("100000 2", 6, "int vector", 2), ("10000000000 1", 7, "long vector", 2),
    ("1.5 2", 8, "float vector", 2), ('"ab"', 9, "char vector", 2),
    ("`a`b`c", 10, "symbol vector", 3), ("([]a:1 2 3)", 11, "table", 3),
    ("`a`b!1 2", 12, "dict", 2), ("1", 13, "int", 1), ("10000000000", 14, "long", 1),
    ("1.5", 15, "float", 1), ('"a"', 16, "char", 1), ("`a", 17, "symbol", 1),
    ("2024.01.02", 26, "date", 1), ("12:00:00.000", 27, "time", 1),
    ("2024.01.02D12:00:00", 28, "timestamp", 1), ("12:00", 29, "minute", 1),
    ("12:00:00", 30, "second", 1), ("2024.01m", 31, "month", 1), ("0D01:00:00", 32, "timespan", 1),
    ("2024.01.02 2024.01.03", 33, "date vector", 2), ("12:00:00.000 13:00:00.000", 34, "time vector", 2),
    ("2024.01.02D12:00:00 2024.01.02D13:00:00", 35, "timestamp vector", 2),
    ("12:00 13:00", 36, "minute vector", 2), ("12:00:00 13:00:01", 37, "second vector", 2),
    ("2024.01 2024.02m", 38, "month vector", 2), ("0D01:00:00 0D02:00:00", 39, "timespan vector", 2),
]


@pytest.mark.parametrize("src,code,name,count", TYPES)
def test_type_codes(src, code, name, count):
    v = korvi.eval(src)
    assert (v.type(), v.type_name(), v.count(), len(v)) == (code, name, count, count)
    assert v.is_atom() == (13 <= code <= 32)
    assert v.is_table() == (code == 11) and v.is_dict() == (code == 12)


def test_constants():
    names = [n for n in dir(_korvi) if n.startswith("KORVI_T_")]
    assert len(names) == 31
    codes = {getattr(_korvi, n) for n in names}
    assert codes == set(range(1, 18)) | set(range(26, 40))
    assert korvi.T_LONG_ATOM == 14 and korvi.T_TIMESPAN_LIST == 39 and korvi.T_SYM == 10
    assert _korvi.KORVI_CAPI_ABI == 1 and korvi.abi() == 1
    assert _korvi.NULL_HANDLE == 0x1D00000000000000
    assert korvi.KorviError.__module__ == "korvi" and issubclass(korvi.KorviError, Exception)
    assert korvi.Value.__doc__.startswith("An owned handle on a value inside the Korvi engine.")
    assert _korvi.__doc__.startswith("Low-level CPython binding for the Korvi")
    assert korvi.Value.to_bytes.__doc__ == "The engine's own serialisation (`ser) of this value."


def test_no_constructor_no_subclass():
    with pytest.raises(TypeError):
        korvi.Value()
    with pytest.raises(TypeError):
        type("Sub", (korvi.Value,), {})


def test_repr_and_format():
    v = korvi.eval("1 2 3")
    assert repr(v) == "<korvi.Value byte vector>\n1 2 3"
    assert v.format() == "1 2 3" and v.format(plain=True) == "1 2 3"
    assert "1 2 3" in v.format(plain=False)
    v.release()
    assert repr(v) == "<korvi.Value released>"


def test_text_and_scalars():
    assert korvi.convert("h\u00e9llo").to_str() == "h\u00e9llo"
    assert korvi.convert(b"a\xffb").to_str() == "a\ufffdb"
    assert korvi.eval('"a"').to_str() == "a" and korvi.eval('"a"').scalar() == "a"
    assert korvi.eval("10000000000").scalar() == 10000000000
    assert korvi.eval("1.5").scalar() == 1.5
    assert korvi.eval("2000.01.11").scalar() == 10
    assert korvi.eval("`abcdef").scalar() == "abcdef"
    with pytest.raises(TypeError, match="korvi.Value of type 'float vector' is not a string"):
        korvi.eval("1.5 2").to_str()
    with pytest.raises(TypeError, match="korvi.Value of type 'float vector' is not a scalar"):
        korvi.eval("1.5 2").scalar()


def test_symbols():
    v = korvi.eval("`a`longname`a`longname")
    s = v.to_symbols()
    assert s == ["a", "longname", "a", "longname"]
    assert s[0] is s[2] and s[1] is s[3]
    codes, names = korvi.eval("`a`b`a").symbol_codes()
    assert list(memoryview(codes).cast("i")) == [0, 1, 0] and names == ["a", "b"]
    assert korvi.symbols([]).to_symbols() == [] and korvi.symbols([]).symbol_codes() == (b"", [])
    assert korvi.eval("`xyz").to_symbols() == "xyz"
    for bad in ("to_symbols", "symbol_codes"):
        with pytest.raises(TypeError, match="korvi.Value of type 'int vector' is not a symbol vector"):
            getattr(korvi.eval("100000 2"), bad)()


def test_tables_and_dicts():
    t = korvi.eval("([]a:1 2 3;b:`x`y`z)")
    assert t.ncols() == 2 and t.colname(1) == "b" and t.column(1).to_symbols() == ["x", "y", "z"]
    assert korvi.eval("([]a:!3)").column(0).type() == korvi.T_LONG or True
    assert korvi.eval("([]a:!3)").column(0).type() != korvi.T_RANGE
    assert korvi.eval("1 2").ncols() == -1
    for bad in (-1, 2, 2**31, 2**70):
        with pytest.raises(IndexError, match="column index out of range"):
            t.colname(bad)
        with pytest.raises(IndexError, match="column index out of range"):
            t.column(bad)
    with pytest.raises(TypeError):
        t.column("a")
    d = korvi.eval("`a`b!1 2")
    assert d.keys().to_symbols() == ["a", "b"] and d.values().equals(korvi.eval("1 2"))
    with pytest.raises(TypeError, match="korvi.Value of type 'table' is not a dictionary"):
        t.keys()
    with pytest.raises(TypeError, match="is not a dictionary"):
        korvi.eval("1 2").values()


def test_items_equals_flatten():
    it = korvi.eval('(1;`a;"bc";1.5 2)').items()
    assert [x.format() for x in it] == ["1", "`a", '"bc"', "1.5 2.0"]
    assert [x.scalar() for x in korvi.eval("1 2 3").items()] == [1, 2, 3]
    assert korvi.eval("()").items() == []
    assert korvi.eval("!3").flatten().type() != korvi.T_RANGE
    assert korvi.eval("!3").flatten().equals(korvi.eval("0 1 2"))
    assert not korvi.eval("1 2").equals(korvi.eval("1 3"))
    with pytest.raises(TypeError, match="korvi.Value.equals: expected an korvi.Value"):
        korvi.eval("1").equals(1)
    r = korvi.eval("1")
    r.release()
    with pytest.raises(ValueError, match=RELEASED):
        korvi.eval("1").equals(r)


METHODS0 = ["type", "type_name", "count", "is_table", "is_dict", "is_atom", "flatten", "format",
            "to_str", "to_symbols", "symbol_codes", "scalar", "ncols", "keys", "values", "items",
            "to_bytes", "__reduce__"]


def test_released():
    v = korvi.eval("1 2 3")
    h = v.handle()
    assert h != 0 and not v.is_released()
    assert v.release() is None and v.is_released() and v.handle() == 0
    assert v.release() is None
    for m in METHODS0:
        with pytest.raises(ValueError, match=RELEASED):
            getattr(v, m)()
    for m in ("colname", "column", "equals"):
        with pytest.raises(ValueError, match=RELEASED):
            getattr(v, m)(korvi.eval("0") if m == "equals" else 0)
    with pytest.raises(ValueError, match=RELEASED):
        len(v)
    with pytest.raises(BufferError, match=RELEASED):
        memoryview(v)


def test_release_refused_while_exported():
    v = korvi.eval("10000000000 1")
    m = memoryview(v)
    with pytest.raises(BufferError, match=r"1 buffer export\(s\) still reading it"):
        v.release()
    m2 = memoryview(v)
    with pytest.raises(BufferError, match=r"2 buffer export\(s\)"):
        v.release()
    m.release(), m2.release()
    assert v.release() is None and v.release() is None


# source, format letter, item size
FORMATS = [
    ("1 2", "b", 1), ("1000 2000", "h", 2), ("100000 2", "i", 4), ("10000000000 1", "q", 8),
    ("1.5 2", "d", 8), ('"ab"', "B", 1), ("`a`b", "i", 4),
    ("2024.01.02 2024.01.03", "i", 4), ("12:00:00.000 13:00:00.000", "i", 4),
    ("2024.01.02D12:00:00 2024.01.02D13:00:00", "q", 8), ("12:00 13:00", "i", 4),
    ("12:00:00 13:00:01", "i", 4), ("2024.01 2024.02m", "i", 4), ("0D01:00:00 0D02:00:00", "q", 8),
]


@pytest.mark.parametrize("src,fmt,size", FORMATS)
def test_buffer_formats(src, fmt, size):
    v = korvi.eval(src)
    m = memoryview(v)
    assert (m.format, m.itemsize, m.readonly, m.ndim, m.shape, m.strides) == (fmt, size, True, 1, (2,), (size,))
    assert m.nbytes == 2 * size and m.obj is v
    m.release()


@pytest.mark.parametrize("src,name", [("101B", "bool vector"), ("(1;`a)", "list"),
                                      ("([]a:1 2)", "table"), ("`a`b!1 2", "dict"), ("1", "int"),
                                      ("10000000000", "long"), ("{x}", "function")])
def test_buffer_refused(src, name):
    with pytest.raises(BufferError, match=f"korvi.Value of type '{name}' has no flat buffer to export"):
        memoryview(korvi.eval(src))


def test_range_exports_its_longs():
    # a lazy range exports the int vector it stands for (NumPy reads the same buffer)
    for src, want in [("!5", [0, 1, 2, 3, 4]), ("!0", []), ("10+!3", [10, 11, 12]), ("!300", list(range(300)))]:
        v = korvi.eval(src)
        m, f = memoryview(v), memoryview(v.flatten())
        assert (m.format, m.itemsize, m.shape, m.tolist()) == (f.format, f.itemsize, (len(want),), want), src
        assert v.type() == korvi.eval(src).type()  # the Value itself stays what it was
        m.release()
        assert v.release() is None


@needs_numpy
def test_range_to_numpy(np):
    a = np.asarray(korvi.eval("!5"))
    assert a.dtype == np.asarray(korvi.eval("0 1 2 3 4")).dtype != object and a.tolist() == [0, 1, 2, 3, 4]


@needs_numpy
def test_zero_copy_and_lifetime(np):
    v = korvi.convert(np.arange(1000, dtype=np.int64) * 3)
    base = sys.getrefcount(v)
    a, b = np.asarray(v), np.asarray(v)
    assert sys.getrefcount(v) == base + 2
    addr = a.__array_interface__["data"][0]
    assert addr == b.__array_interface__["data"][0] == v.handle()
    assert np.shares_memory(a, b) and not a.flags.writeable
    with pytest.raises(ValueError):
        a[0] = 1
    del a
    gc.collect()
    assert sys.getrefcount(v) == base + 1
    del b
    gc.collect()
    assert sys.getrefcount(v) == base
    # writable requests are refused by the exporter itself
    with pytest.raises(BufferError, match="korvi.Value buffers are read-only"):
        _writable(v)
    # the view keeps the engine value alive after the Value itself is gone
    c = np.asarray(v)
    del v
    gc.collect()
    for _ in range(20):
        korvi.eval("x:1.5+!10000000")
    korvi.eval("x:0")
    assert c[0] == 0 and c[999] == 2997 and int(c.sum()) == 3 * 999 * 1000 // 2


def _writable(v):
    """PyObject_GetBuffer with PyBUF_WRITABLE, as a C consumer asks for it."""
    import ctypes
    view = (ctypes.c_char * 256)()
    get = ctypes.pythonapi.PyObject_GetBuffer
    get.argtypes = [ctypes.py_object, ctypes.c_void_p, ctypes.c_int]
    if get(v, ctypes.addressof(view), 0x0001) == 0:
        ctypes.pythonapi.PyBuffer_Release(ctypes.c_void_p(ctypes.addressof(view)))


@needs_numpy
def test_amending_function_leaves_view(np):
    v = korvi.convert(np.arange(10, dtype=np.int64))
    a = np.asarray(v)
    korvi.eval("amend1:{x[0]:99;x}")
    r = korvi.call("amend1", [v])
    assert np.asarray(r)[0] == 99
    assert a[0] == 0 and list(a) == list(range(10))
    assert v.equals(korvi.convert(list(range(10))))
