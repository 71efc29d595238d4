"""korvi: Python access to the Korvi columnar time-series engine.

    >>> import korvi
    >>> korvi.init()                         # boots the engine with its standard library
    >>> v = korvi.eval("2*!5")               # a korvi.Value
    >>> v.format()
    '0 2 4 6 8'
    >>> import numpy as np
    >>> np.asarray(v).tolist()               # zero-copy, read-only view of the engine vector
    [0, 2, 4, 6, 8]
    >>> korvi.call("pykorvi.match", [v, korvi.convert([0, 2, 4, 6, 8])]).scalar()
    1
    >>> korvi.set_global("px", np.array([1.5, 2.5, 3.0]))
    >>> print(korvi.eval_qsql("select n:count px, total:sum px from ([]px:px)").format())
    n total
    -------
    3 7.0

Values are owned handles on engine values (`korvi.Value`); flat vectors export the buffer
protocol without copying. Python objects become engine values through `convert`: None, bool,
int, float, str, bytes, dicts (symbol keys), 1-D buffers such as NumPy arrays, sequences, and
through the convert hook installed here, `datetime` values, NumPy datetime64/timedelta64 data
and pandas DataFrames (tables; `Value.to_pandas()` converts back, see korvi._pandas). Text is
a char vector: `symbol(name)` gives a symbol atom. Type codes are `korvi.T_*` (the same
numbers as `Value.type()`). A lazy range such as `korvi.eval("!5")` exports the int vector it
stands for.

Ctrl-C (SIGINT) while `eval`, `eval_qsql` or `call` runs on the main thread stops the
evaluation, and the call raises what Python's SIGINT handler raises (`KeyboardInterrupt` by
default; a handler of the program's own runs, and the call fails with 'stop).

Unsafe by design: `adopt(handle)` takes over any raw 64-bit engine handle and `free_ptr(addr)`
frees any address; both trust the number they are given, and a wrong one corrupts or crashes
the process. `Value.handle()` and the addresses the Arrow functions hand out are raw
addresses for diagnostics and for moving ownership, never for use after the owner is gone.

Pickles of Values hold data only: `Value.__reduce__` writes the engine's own serialisation and
`_unpickle` reads it back with `from_bytes`, which never evaluates text. Lambdas and other
functions have no serialised form and cannot be pickled. As with any pickle, load only data
you trust: the unpickling machinery of Python itself can call arbitrary code.
"""
import os as _os

from . import _korvi
from ._korvi import (
    KorviError, Value, NULL_HANDLE, KORVI_CAPI_ABI,
    shutdown, version, abi, set_diagnostics, eval, eval_qsql, call, convert,
    set_global, get_global, make_table, plugin_load, symbols, symbol_name, from_bytes,
    library_path, adopt, free_ptr, arrow_export, arrow_export_into, arrow_import,
)
from . import _temporal, _pandas

# korvi.T_LONG is _korvi.KORVI_T_LONG and so on for the 31 public type codes
for _name in dir(_korvi):
    if _name.startswith("KORVI_T_"):
        globals()["T_" + _name[8:]] = getattr(_korvi, _name)
del _name

LIB_DIR = _os.path.join(_os.path.dirname(_os.path.abspath(__file__)), "lib")


def init(home=None):
    """init(home=None) -- boot the engine and load its standard library.

    `home` is the directory of the library's .k modules; by default $KORVI_HOME, else the lib/
    directory installed beside this package. Calling it again is harmless."""
    if home is None:
        home = _os.environ.get("KORVI_HOME") or LIB_DIR
    _korvi.init(home)
    _korvi.eval("pykorvi.des9:{-9!x}")  # kdb+ IPC bytes to a value: pandas' bools


def _unpickle(b):
    """Rebuild a pickled Value from the bytes of Value.to_bytes(). Only bytes-like objects
    are taken, and they are only deserialised: nothing is ever evaluated."""
    try:
        memoryview(b)
    except TypeError:
        raise TypeError("korvi._unpickle: expected a bytes-like object, got %s"
                        % type(b).__name__) from None
    return from_bytes(b)


def symbol(name):
    """symbol(name) -> Value.  The symbol atom of a str (convert("AX") is a char vector)."""
    if not isinstance(name, str):
        raise TypeError("korvi.symbol: expected a str, got %s" % type(name).__name__)
    return call("pykorvi.at", [symbols([name]), 0])


def _convert_hook(obj):
    """The converter's fallback: temporal data, then pandas DataFrames; None for the rest."""
    r = _temporal.convert_hook(obj)
    return _pandas.convert_hook(obj) if r is None else r


_korvi._set_convert_hook(_convert_hook)

__all__ = [n for n in globals() if not n.startswith("_") and n not in ("LIB_DIR",)] + ["LIB_DIR"]
