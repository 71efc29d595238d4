"""Pickling and the engine's own serialisation: round trips of data values, refusals of
functions with the engine's text, and malformed blobs given to from_bytes."""
import os
import pickle
import random

import pytest

import korvi

ROUND_TRIPS = ["([]a:1 2 3;b:`x`y`z;c:1.5 0n 2)", "`a`b!(1 2;\"xy\")", "1.5 0n 2 0w",
               "2024.01.02 2000.01.01", "(1;(2;(3;`a));\"bc\";())", "()", "`", "0n",
               "2024.01.02D03:04:05.000000006", "101B", "`longname`a`longname"]


@pytest.mark.parametrize("src", ROUND_TRIPS)
def test_round_trip(src):
    v = korvi.eval(src)
    b = pickle.dumps(v)
    w = pickle.loads(b)
    assert isinstance(w, korvi.Value) and w.equals(v) and w.type() == v.type()
    assert korvi.from_bytes(v.to_bytes()).equals(v)
    assert korvi.from_bytes(bytearray(v.to_bytes())).equals(v)
    assert korvi.from_bytes(memoryview(v.to_bytes())).equals(v)


def test_reduce_shape():
    f, args = korvi.eval("1 2").__reduce__()
    assert f is korvi._unpickle and isinstance(args[0], bytes) and args[0][:4] == b"KOR\x01"


def test_functions_refused_with_engine_text():
    for src in ("{x+1}", "(1;{x})"):
        with pytest.raises(korvi.KorviError) as e:
            pickle.dumps(korvi.eval(src))
        assert not str(e.value).startswith("korvi: `ser gave no bytes")
        assert str(e.value).startswith("'type")


@pytest.mark.parametrize("blob", [b"", b"KOR", b"KOR\x01", b"KOR\x02\x0e\x00", b"XYZ\x01\x0e",
                                  b"KOR\x01\x07\x00" + (4 * 10**9).to_bytes(8, "little") + b"\x00" * 16])
def test_from_bytes_malformed(blob):
    with pytest.raises(korvi.KorviError):
        korvi.from_bytes(blob)
    assert korvi.eval("1+1").scalar() == 2


def test_from_bytes_random_and_truncated():
    rnd = random.Random(7)
    good = korvi.eval("([]a:1 2 3;b:`x`y`z)").to_bytes()
    for cut in range(len(good)):
        with pytest.raises(korvi.KorviError):
            korvi.from_bytes(good[:cut])
    for _ in range(2000):
        blob = bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 64)))
        if rnd.random() < 0.5:
            blob = b"KOR\x01" + blob
        try:
            korvi.from_bytes(blob)
        except korvi.KorviError:
            pass
    assert korvi.eval("1+1").scalar() == 2


def test_unpickle_takes_bytes_only():
    for bad in ("KOR\x01", 5, None):
        with pytest.raises(TypeError, match="korvi._unpickle: expected a bytes-like object"):
            korvi._unpickle(bad)
    with pytest.raises(TypeError):
        korvi.from_bytes("text")
    # text that would be source is never evaluated
    with pytest.raises(korvi.KorviError):
        korvi._unpickle(b"sideeffect:1")
    with pytest.raises(korvi.KorviError):
        korvi.get_global("sideeffect")
