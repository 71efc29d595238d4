"""The module's Arrow functions: a round trip through arrow_export and arrow_import, an export
into structs that Python allocates and reads back through ctypes mirrors of the published
layout, and the argument errors."""
import ctypes

import pytest

import korvi


class ArrowSchema(ctypes.Structure):
    pass


ArrowSchema._fields_ = [
    ("format", ctypes.c_char_p), ("name", ctypes.c_char_p), ("metadata", ctypes.c_char_p),
    ("flags", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowSchema))),
    ("dictionary", ctypes.POINTER(ArrowSchema)),
    ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p),
]


class ArrowArray(ctypes.Structure):
    pass


ArrowArray._fields_ = [
    ("length", ctypes.c_int64), ("null_count", ctypes.c_int64), ("offset", ctypes.c_int64),
    ("n_buffers", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("buffers", ctypes.POINTER(ctypes.c_void_p)),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowArray))),
    ("dictionary", ctypes.POINTER(ArrowArray)),
    ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p),
]

assert ctypes.sizeof(ArrowSchema) == 72 and ctypes.sizeof(ArrowArray) == 80

TABLE = "([]a:1 2 3;b:1.5 0n 2;c:`x``y;d:0N 5 6)"


def test_round_trip_then_free_ptr():
    t = korvi.eval(TABLE)
    s, a = korvi.arrow_export(t)
    assert s and a
    back = korvi.arrow_import(s, a)
    assert back.format() == t.format()
    korvi.set_global("arrowt", t)
    korvi.set_global("arrowb", back)
    assert korvi.eval("arrowt~arrowb").format() == "1"
    korvi.free_ptr(s)
    korvi.free_ptr(a)
    korvi.free_ptr(0)


def test_export_into_ctypes_structs():
    t = korvi.eval(TABLE)
    s, a = ArrowSchema(), ArrowArray()
    assert korvi.arrow_export_into(t, ctypes.addressof(s), ctypes.addressof(a)) is None
    assert s.format == b"+s" and s.n_children == 4
    assert a.length == 3 and a.n_children == 4
    kids = [s.children[i].contents for i in range(4)]
    assert [k.format for k in kids] == [b"c", b"g", b"u", b"l"]
    assert [k.name for k in kids] == [b"a", b"b", b"c", b"d"]
    floats = ctypes.cast(a.children[1].contents.buffers[1], ctypes.POINTER(ctypes.c_double))
    assert floats[0] == 1.5 and floats[2] == 2.0
    d = a.children[3].contents
    assert d.null_count == 1  # 0N travels as a null
    # moved back into the engine: the structs are marked released and the data comes back
    back = korvi.arrow_import(ctypes.addressof(s), ctypes.addressof(a))
    assert s.release is None and a.release is None
    assert back.format() == t.format()
    with pytest.raises(korvi.KorviError, match="already been released or moved"):
        korvi.arrow_import(ctypes.addressof(s), ctypes.addressof(a))


def test_errors():
    with pytest.raises(TypeError, match="korvi.arrow_export: expected an korvi Value"):
        korvi.arrow_export(5)
    with pytest.raises(TypeError, match="korvi.arrow_export_into: expected an korvi Value"):
        korvi.arrow_export_into("t", 1, 1)
    with pytest.raises(ValueError, match="korvi.arrow_export_into: null struct address"):
        korvi.arrow_export_into(korvi.eval(TABLE), 0, 1)
    with pytest.raises(korvi.KorviError, match="'type: korvi_arrow_export needs a table"):
        korvi.arrow_export(korvi.eval("1 2 3"))
    with pytest.raises(korvi.KorviError, match="null Arrow struct"):
        korvi.arrow_import(0, 0)
