"""pandas DataFrames to and from Korvi tables.

A DataFrame converts column by column, each to the one engine type that gives it back unchanged:

    int64           long vector (it must not hold -2**63, the engine's long null)
    Int64           long vector, a missing value the long null 0N
    float64         float vector (NaN is the engine's float null)
    bool            boolean vector
    object of str   symbol vector ("" is the empty symbol)
    category        symbol vector, made from its categories (str) and its codes
    object of date  date vector (datetime.date; None and NaT the date null)
    object of lists general list of the items (NumPy arrays, lists, atoms), each converted
    datetime64[ns]  timestamp vector (NaT the timestamp null)
    timedelta64[ns] timespan vector (NaT the timespan null)

so that DataFrame -> table -> DataFrame gives an equal frame of the same dtypes, with three
changes: an Int64 column without a missing value comes back as int64, a category column as
object of str, and a column of dates as datetime64[ns]. Every other dtype raises TypeError
naming the column and the conversion that makes it fit. The default index (0, 1, 2 ...) and an
index without names (a filtered frame's) are dropped; an index whose levels are named makes a
keyed table.

A table (or keyed table, its keys becoming the index) converts back with Value.to_pandas():
integers as int64, or Int64 where the long null appears; floats; symbols, strings and chars as
str; dates, timestamps and months as datetime64[ns]; times, minutes, seconds and timespans as
timedelta64[ns]; bools as bool; a general list (`select px by sym`) as an object column of its
items, each converted as a column is (vectors as NumPy arrays, strings and symbols as str,
atoms as Python scalars). A temporal value beyond datetime64[ns] (the years 1677 to 2262)
raises OverflowError.
"""
import sys as _sys

from . import _korvi
from ._temporal import EPOCH_DAYS, EPOCH_MONTHS, EPOCH_NS

_NULL = -2**63
_NI32 = -2**31
_DAY_NS = 86400 * 10**9

# the conversion to suggest for a dtype that has no exact engine type, by dtype kind or name
_HINTS = {
    "i": ".astype('int64') (the engine keeps one integer type, 64-bit)",
    "u": ".astype('int64') (the engine keeps one integer type, 64-bit and signed)",
    "f": ".astype('float64')",
    "c": "two float64 columns (real and imaginary parts)",
    "category": ".astype(object) (its values as a column of str)",
    "string": ".astype(object) (a column of str)",
    "boolean": ".fillna(False).astype(bool) (a bool column has no missing value)",
}


def _fail(name, what):
    raise TypeError("korvi: column %r %s" % (name, what))


def _unsupported(name, dtype):
    hint = _HINTS.get(getattr(dtype, "name", ""), None) or _HINTS.get(getattr(dtype, "kind", ""), None)
    if getattr(dtype, "tz", None) is not None:
        hint = ".dt.tz_convert(None) (UTC) or .dt.tz_localize(None) (wall-clock time)"
    _fail(name, "has dtype %s, which has no exact Korvi equivalent%s"
          % (dtype, ": convert it with " + hint if hint else ""))


def _texts(pd, np, name, values):
    """An object column as a symbol vector (str), a date vector (datetime.date) or a general
    list (NumPy arrays, lists and other items the converter takes)."""
    r = _korvi._symbols_of(np.asarray(values, dtype=object))  # every item a str: one pass
    if r is not None:
        return r
    out = values.tolist()
    kind = pd.api.types.infer_dtype(values, skipna=False)
    if kind in ("string", "empty") and "\0" not in "".join(out):
        return _korvi.symbols(out)
    if pd.api.types.infer_dtype(values, skipna=True) == "date":
        return _dates(pd, np, values, out)
    nested = (list, tuple, np.ndarray)
    if kind == "mixed" and all(isinstance(s, nested) for s in out):
        return _korvi.convert(out)
    for i, s in enumerate(out):  # the first row that does not fit
        if isinstance(s, nested):
            _fail(name, "holds a %s at row %d and a %s at row %d: a column of lists holds "
                  "only lists and arrays" % (type(s).__name__, i,
                                             type(out[0 if i else 1]).__name__, 0 if i else 1))
        if not isinstance(s, str):
            if s is None or s != s:
                _fail(name, "holds a missing value at row %d: a symbol has none but the empty "
                      "name (fill it, with .fillna('') say)" % i)
            _fail(name, "holds %s at row %d: only str converts to a symbol" % (type(s).__name__, i))
        if "\0" in s:
            _fail(name, "holds a NUL character at row %d, which a symbol cannot hold" % i)
    return _korvi.symbols(out)


def _dates(pd, np, values, out):
    """datetime.date objects (missing ones None, NaT or NaN) as a date vector."""
    miss = np.asarray(pd.isna(values))
    a = np.array([None if m else d for d, m in zip(out, miss)], dtype="datetime64[D]")
    return _korvi.convert(a)


def _bools(np, a):
    """A bool array as the engine's boolean vector, read from the kdb+ IPC form of one (a
    little-endian message: its 8-byte header, type 1, no attribute, the count, one byte each)."""
    n = len(a)
    msg = np.empty(14 + n, dtype=np.uint8)
    msg[:4] = (1, 0, 0, 0)
    msg[4:8] = np.frombuffer(np.int32(14 + n).astype("<i4").tobytes(), np.uint8)
    msg[8:10] = (1, 0)
    msg[10:14] = np.frombuffer(np.int32(n).astype("<i4").tobytes(), np.uint8)
    msg[14:] = a.view(np.uint8)
    return _korvi.call("pykorvi.des9", [_korvi.convert(msg.view(np.uint8))])


def _category(pd, np, name, values):
    """A categorical of str as symbols: the categories' names once, then their codes."""
    cats = values.cat.categories
    if pd.api.types.infer_dtype(cats, skipna=False) not in ("string", "empty"):
        _fail(name, "is a category of %s, not of str: convert it with .astype(object) or "
              "the type of its categories" % cats.dtype)
    codes = np.asarray(values.cat.codes)
    miss = np.flatnonzero(codes < 0)
    if len(miss):
        _fail(name, "holds a missing value at row %d: a symbol has none but the empty name "
              "(fill it, with .cat.add_categories('').fillna('') say)" % miss[0])
    names = cats.tolist()
    if any("\0" in c for c in names):
        _fail(name, "has a category holding a NUL character, which a symbol cannot hold")
    return _korvi.call("pykorvi.at", [_korvi.symbols(names),
                                      np.ascontiguousarray(codes, dtype=np.int32)])


def _column(pd, np, name, values):
    """The engine vector of one column (a Series or an index level)."""
    dt = values.dtype
    if isinstance(dt, pd.Int64Dtype):
        a = values.to_numpy(dtype="int64", na_value=_NULL)
        if np.any((a == _NULL) & ~np.asarray(values.isna())):
            _fail(name, "holds -2**63, which is the engine's long null")
        return _korvi.convert(np.ascontiguousarray(a))
    if isinstance(dt, pd.CategoricalDtype):
        return _category(pd, np, name, values)
    if not isinstance(dt, np.dtype):
        _unsupported(name, dt)
    a = np.asarray(values)
    if dt == np.bool_:
        return _bools(np, np.ascontiguousarray(a))
    if dt == np.int64:
        if np.any(a == _NULL):
            _fail(name, "holds -2**63, which is the engine's long null: make it an Int64 column "
                  "with that value missing to mean null")
        return _korvi.convert(np.ascontiguousarray(a))
    if dt == np.float64:
        return _korvi.convert(np.ascontiguousarray(a))
    if dt == np.dtype("datetime64[ns]"):
        raw = np.ascontiguousarray(a).view("int64")
        r = _korvi._temporal_in(raw, _korvi.KORVI_T_TIMESTAMP_LIST, 1, 1, EPOCH_NS)
        if r is not None:
            return r
        if np.any((raw != _NULL) & (raw < _NULL + 1 + EPOCH_NS)):
            raise OverflowError("korvi: column %r holds a time before 1707, beyond the engine's "
                                "timestamps" % name)
        return _korvi.convert(np.ascontiguousarray(a))
    if dt == np.dtype("timedelta64[ns]"):
        return _korvi._temporal_in(np.ascontiguousarray(a).view("int64"), _korvi.KORVI_T_TIMESPAN_LIST, 1, 1, 0)
    if dt == object:
        return _texts(pd, np, name, values)
    _unsupported(name, dt)


def _names(idx):
    """The names of an index's levels when they are all str; none when no level is named (a
    filtered frame's index, say, which is dropped); else TypeError."""
    names = list(idx.names)
    if all(n is None for n in names):
        return []
    if any(not isinstance(n, str) for n in names):
        raise TypeError("korvi: a DataFrame whose index has names converts to a keyed table, so "
                        "every index level needs a str name (set it with .rename_axis, or drop "
                        "the index with .reset_index(drop=True))")
    return names


def from_dataframe(df):
    """A DataFrame as a table, or as a keyed table when its index has named levels."""
    pd, np = _sys.modules["pandas"], _sys.modules["numpy"]
    if len(df.columns) == 0:
        raise TypeError("korvi: a DataFrame without columns has no table")
    idx = df.index
    plain = (isinstance(idx, pd.RangeIndex) and idx.start == 0 and idx.step == 1
             and idx.name is None)
    keys = [] if plain else _names(idx)
    cols = list(df.columns)
    for c in cols:
        if not isinstance(c, str):
            raise TypeError("korvi: DataFrame column names must be str, not %s (%r)"
                            % (type(c).__name__, c))
    names = keys + cols
    seen = set()
    for n in names:
        if n in seen or "\0" in n:
            raise TypeError("korvi: the DataFrame's column name %r is repeated or holds a NUL" % n)
        seen.add(n)
    data = [_column(pd, np, k, idx.get_level_values(i)) for i, k in enumerate(keys)]
    data += [_column(pd, np, c, df.iloc[:, i]) for i, c in enumerate(cols)]
    t = _korvi.make_table(names, data)
    if keys:
        t = _korvi.call("xkey", [_korvi.symbols(keys), t])
    return t


# ---- tables to DataFrames ----------------------------------------------------------------------
def _objects(np, items):
    """A one-dimensional object array of the items."""
    a = np.empty(len(items), dtype=object)
    a[:] = items
    return a


def _temporal(np, name, kind, v):
    """datetime64[ns] or timedelta64[ns] of a temporal vector (32-bit nulls widened)."""
    if kind != "month":  # one pass: the unit and the epoch moved, the null NaT
        unit, shift, target = {"date": (_DAY_NS, EPOCH_DAYS * _DAY_NS, "datetime64[ns]"),
                               "timestamp": (1, EPOCH_NS, "datetime64[ns]"),
                               "time": (10**6, 0, "timedelta64[ns]"),
                               "minute": (60 * 10**9, 0, "timedelta64[ns]"),
                               "second": (10**9, 0, "timedelta64[ns]"),
                               "timespan": (1, 0, "timedelta64[ns]")}[kind]
        out = np.empty(v.count(), dtype=np.int64)
        if not _korvi._temporal_out(v, out, unit, shift):
            raise OverflowError("korvi: column %r holds a %s beyond pandas' %s" % (name, kind, target))
        return out.view(target)
    raw = np.asarray(v)
    null = raw == (_NI32 if raw.dtype == np.int32 else _NULL)
    # months since 1970.01; 1677.10 to 2262.04 lie inside datetime64[ns]
    m = np.where(null, 0, raw.astype("int64")) + EPOCH_MONTHS
    if np.any((m < -3506) | (m > 3507)):
        raise OverflowError("korvi: column %r holds a month beyond pandas' datetime64[ns] "
                            "(the years 1677 to 2262)" % name)
    out = m.astype("datetime64[M]").astype("datetime64[ns]").view("int64")
    return np.where(null, _NULL, out).view("datetime64[ns]")


_TEMPORAL = {_korvi.KORVI_T_DATE_LIST: "date", _korvi.KORVI_T_TIME_LIST: "time",
             _korvi.KORVI_T_TIMESTAMP_LIST: "timestamp", _korvi.KORVI_T_MINUTE_LIST: "minute",
             _korvi.KORVI_T_SECOND_LIST: "second", _korvi.KORVI_T_MONTH_LIST: "month",
             _korvi.KORVI_T_TIMESPAN_LIST: "timespan"}


_TEMPORAL_ATOM = {_korvi.KORVI_T_DATE, _korvi.KORVI_T_TIME, _korvi.KORVI_T_TIMESTAMP,
                  _korvi.KORVI_T_MINUTE, _korvi.KORVI_T_SECOND, _korvi.KORVI_T_MONTH,
                  _korvi.KORVI_T_TIMESPAN}


def _array(pd, np, name, v):
    """The pandas array (or NumPy copy) of one engine column."""
    t = v.type()
    if _korvi.KORVI_T_BYTE <= t <= _korvi.KORVI_T_LONG:
        a = np.array(v, dtype=np.int64)
        null = a == _NULL
        return pd.arrays.IntegerArray(a, null) if null.any() else a
    if t == _korvi.KORVI_T_FLOAT:
        return np.array(v, dtype=np.float64)
    if t == _korvi.KORVI_T_SYM:  # one str per distinct name
        a = np.empty(v.count(), dtype=object)
        _korvi._symbol_objects(v, a)
        return a
    if t == _korvi.KORVI_T_CHAR:
        return _objects(np, list(np.asarray(v).tobytes().decode("latin-1")))
    if t == _korvi.KORVI_T_BOOL:
        return np.array(_korvi.call("pykorvi.widen", [v]), dtype=np.int64) != 0
    if t in _TEMPORAL:
        return _temporal(np, name, _TEMPORAL[t], v)
    if t == _korvi.KORVI_T_LIST:
        items = v.items()
        if all(i.type() in (_korvi.KORVI_T_CHAR, _korvi.KORVI_T_CHAR_ATOM) for i in items):
            return _objects(np, [i.to_str() for i in items])
        return _objects(np, [_item(pd, np, name, i) for i in items])
    raise TypeError("korvi: column %r is a %s, which has no pandas column type (a table's "
                    "columns convert when they hold numbers, symbols, strings, temporal values "
                    "or lists of them)" % (name, v.type_name()))


def _item(pd, np, name, v):
    """One item of a general-list column: a string or symbol as str, another atom as a Python
    scalar (a temporal one as pandas' Timestamp or Timedelta), a table as a DataFrame, a dict as
    a dict, a vector or list as the array a column of it gives."""
    t = v.type()
    if t in (_korvi.KORVI_T_CHAR, _korvi.KORVI_T_CHAR_ATOM):
        return v.to_str()
    if t == _korvi.KORVI_T_SYM_ATOM:
        return v.to_symbols()
    if v.is_table() or (v.is_dict() and v.keys().is_table()):
        return to_dataframe(v)
    if v.is_dict():
        return dict(zip(_item(pd, np, name, v.keys()), _item(pd, np, name, v.values())))
    if t in _TEMPORAL_ATOM:  # through the vector of one item
        a = _array(pd, np, name, _korvi.call("pykorvi.take", [1, v]))[0]
        return pd.Timestamp(a) if a.dtype.kind == "M" else pd.Timedelta(a)
    if v.is_atom():
        try:
            return v.scalar()
        except TypeError:  # :: and functions stay engine values
            return v
    return _array(pd, np, name, v)


def _columns(pd, np, t):
    n = t.ncols()
    names = [t.colname(i) for i in range(n)]
    return names, [_array(pd, np, names[i], t.column(i)) for i in range(n)]


def to_dataframe(v):
    """Value.to_pandas(): a table, or a keyed table with its keys as the index, as a DataFrame."""
    import numpy as np
    import pandas as pd
    if v.is_dict():
        k, d = v.keys(), v.values()
        if not (k.is_table() and d.is_table()):
            raise TypeError("korvi: a dictionary converts to a DataFrame only when it is a keyed "
                            "table (a table of keys to a table of values)")
        kn, kc = _columns(pd, np, k)
        idx = (pd.Index(kc[0], name=kn[0]) if len(kc) == 1
               else pd.MultiIndex.from_arrays(kc, names=kn))
    elif v.is_table():
        d, idx = v, None
    else:
        raise TypeError("korvi.Value of type '%s' is not a table" % v.type_name())
    names, cols = _columns(pd, np, d)
    # the columns are new arrays of their own: the frame takes them as they are (no copy into
    # blocks of one dtype)
    df = pd.DataFrame(dict(enumerate(cols)), index=idx, copy=False)
    if idx is None and not cols:
        df = pd.DataFrame(index=pd.RangeIndex(d.count()))
    df.columns = pd.Index(names, dtype=object)
    return df


def convert_hook(obj):
    """The converter's fallback for DataFrames; None for anything else."""
    pd = _sys.modules.get("pandas")
    if pd is not None and isinstance(obj, pd.DataFrame):
        return from_dataframe(obj)
    return None
