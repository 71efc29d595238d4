"""No leaks: many rounds of every kind of call, successful and failing, leave the engine's
externally held blocks (the heap check \\m) and the resident memory flat."""
import pickle

import pytest

import korvi
from conftest import held_blocks, numpy, rss_kib, SANITIZED

ROUNDS = 10**4 if SANITIZED else 10**5
DEAD = korvi.eval("1")
DEAD.release()
SYMS = korvi.symbols(["a", "longname", "b"] * 4)
LIST = korvi.eval('(1;`a;"bc";1.5 2)')


def _fails(f, *exc):
    try:
        f()
    except exc or (korvi.KorviError,):
        return
    raise AssertionError("no failure")


KINDS = {
    "convert": lambda: korvi.convert([1, 2.5, "ab", {"k": [1, 2]}, None, (1, 2)]),
    "call": lambda: korvi.call("pykorvi.match", [LIST, [1, 2]]),
    "items": lambda: LIST.items(),
    "symbols": lambda: (SYMS.to_symbols(), SYMS.symbol_codes(), korvi.symbols(["x", "longername"])),
    "table": lambda: korvi.make_table(["a", "b"], [[1, 2], [3.5, 4.5]]).column(1),
    "pickle": lambda: pickle.loads(pickle.dumps(LIST)),
    "eval_error": lambda: _fails(lambda: korvi.eval("1+`a")),
    "convert_error": lambda: _fails(lambda: korvi.convert([1, "x", object()]), TypeError),
    "released": lambda: _fails(lambda: korvi.call("pykorvi.match", [[1, 2], DEAD])),
    "table_error": lambda: _fails(lambda: korvi.make_table(["a", "b"], [[1, 2], [1, 2, 3]])),
    "call_error": lambda: _fails(lambda: korvi.call("nosuchfn", [[1, 2, 3], "ab"])),
    "ser_error": lambda: _fails(lambda: korvi.eval("{x}").to_bytes()),
    "bytes_error": lambda: _fails(lambda: korvi.from_bytes(b"KOR\x01\x07")),
}
if numpy is not None:
    _u = numpy.array([1, 2**63], numpy.uint64)
    _f = numpy.arange(100, dtype=numpy.float64)
    KINDS["numpy"] = lambda: numpy.asarray(korvi.convert(_f[::-1])).sum()
    KINDS["numpy_error"] = lambda: _fails(lambda: korvi.convert(_u), OverflowError)


@pytest.mark.parametrize("kind", sorted(KINDS))
def test_flat(kind):
    assert held_blocks() >= 2  # DEAD is gone, SYMS and LIST are held: the count sees them
    f = KINDS[kind]
    for _ in range(ROUNDS // 10):  # warm the caches of both sides
        f()
    blocks, rss = held_blocks(), rss_kib()
    for _ in range(ROUNDS):
        f()
    assert held_blocks() == blocks
    if not SANITIZED:  # the sanitizer's quarantine holds freed memory for a while
        assert rss_kib() - rss < 4096, "resident memory grew by %d KiB" % (rss_kib() - rss)


def test_count_sees_a_leak():
    kept = [korvi.convert([i, i + 1]) for i in range(10)]
    before = held_blocks()
    del kept
    assert held_blocks() == before - 10
