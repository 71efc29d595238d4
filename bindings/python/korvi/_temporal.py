"""The convert hook of the korvi package: `datetime` values and NumPy datetime64/timedelta64
scalars and arrays become the engine's temporal values through its constructors (pykorvi.mkd
and kin). The engine counts from 2000.01.01, 10,957 days after the Unix epoch; NaT becomes
the null of the target type."""
import datetime as _dt
import sys as _sys

from . import _korvi

EPOCH_DAYS = 10957                          # 2000.01.01 - 1970.01.01 in days
EPOCH_MONTHS = 360                          # in months
EPOCH_NS = EPOCH_DAYS * 86400 * 10**9       # in nanoseconds
_DATE0 = _dt.date(2000, 1, 1)
_DT0 = _dt.datetime(2000, 1, 1)
_NAT = -2**63


def _ns(td):
    """A timedelta in whole nanoseconds."""
    return (td.days * 86400 + td.seconds) * 10**9 + td.microseconds * 1000


def _make(fn, x):
    return _korvi.call("pykorvi." + fn, [x])


def _from_datetime(obj):
    if isinstance(obj, _dt.datetime):
        off = obj.utcoffset()
        naive = obj.replace(tzinfo=None) - (off or _dt.timedelta(0))
        return _make("mkp", _ns(naive - _DT0))
    if isinstance(obj, _dt.date):
        return _make("mkd", obj.toordinal() - _DATE0.toordinal())
    if isinstance(obj, _dt.time):
        ms = ((obj.hour * 60 + obj.minute) * 60 + obj.second) * 1000 + obj.microsecond // 1000
        return _make("mkt", ms)
    return _make("mkn", _ns(obj))


_NS_PER = {"h": 3600 * 10**9, "m": 60 * 10**9, "s": 10**9, "ms": 10**6, "us": 10**3, "ns": 1}


def _to_ns(np, a, unit, count):
    """Nanoseconds of datetime64/timedelta64 data as int64 (NaT kept), refusing values that do
    not fit rather than wrapping around as a plain cast would."""
    raw = a.view("int64")
    per = _NS_PER.get(unit)
    if per is None:  # finer than nanoseconds: the cast only divides
        return a.astype(a.dtype.kind + "8[ns]").view("int64")
    per *= count
    if per == 1:
        return raw
    ok = raw != _NAT
    limit = (2**63 - 1) // per
    if np.any(ok & ((raw > limit) | (raw < -limit))):
        raise OverflowError("korvi: a %s value does not fit Korvi's 64-bit nanoseconds" % a.dtype)
    return np.where(ok, raw * per, _NAT)


def _one_pass(np, a, kind, unit, count):
    """A 1-D array's vector in one pass; None when that does not apply or a value does not fit
    (the general route then raises what it raises)."""
    if a.ndim != 1:
        return None
    if kind == "M" and unit in ("D", "W"):
        t, per, scale, shift = _korvi.KORVI_T_DATE_LIST, 1, (7 if unit == "W" else 1) * count, EPOCH_DAYS
    elif kind == "M" and unit in ("M", "Y"):
        t, per, scale, shift = _korvi.KORVI_T_MONTH_LIST, 1, (12 if unit == "Y" else 1) * count, EPOCH_MONTHS
    elif unit in _NS_PER:
        t = _korvi.KORVI_T_TIMESTAMP_LIST if kind == "M" else _korvi.KORVI_T_TIMESPAN_LIST
        per, scale, shift = _NS_PER[unit] * count, 1, EPOCH_NS if kind == "M" else 0
    else:
        return None
    return _korvi._temporal_in(np.ascontiguousarray(a).view("int64"), t, per, scale, shift)


def _from_numpy(np, obj):
    a = np.asarray(obj)
    kind = a.dtype.kind
    unit, count = np.datetime_data(a.dtype)
    r = _one_pass(np, a, kind, unit, count)
    if r is not None:
        return r
    if kind == "M":
        if unit in ("D", "W"):
            fn, raw, scale, shift = "mkd", a.view("int64"), (7 if unit == "W" else 1) * count, EPOCH_DAYS
        elif unit in ("M", "Y"):
            fn, raw, scale, shift = "mkm", a.view("int64"), (12 if unit == "Y" else 1) * count, EPOCH_MONTHS
        elif unit == "generic":  # only NaT has no unit
            fn, raw, scale, shift = "mkp", np.full(a.shape, _NAT, "int64"), 1, 0
        else:
            fn, raw, scale, shift = "mkp", _to_ns(np, a, unit, count), 1, EPOCH_NS
    else:
        if unit in ("Y", "M"):
            raise TypeError("korvi: timedelta64 in %s has no fixed length in nanoseconds"
                            % ("years" if unit == "Y" else "months"))
        fn, scale, shift = "mkn", 1, 0
        raw = (np.full(a.shape, _NAT, "int64") if unit == "generic"
               else _to_ns(np, a, unit, count))
    nat = raw == _NAT
    lo, hi = -((2**63 - 1 - shift) // scale), (2**63 - 1 + shift) // scale
    if np.any(~nat & ((raw < lo) | (raw > hi))):  # the shift to 2000.01.01 would wrap around
        raise OverflowError("korvi: a %s value lies beyond Korvi's temporal range" % a.dtype)
    v = np.where(nat, _NAT, raw * scale - shift).astype("int64")
    if v.ndim == 0:
        return _make(fn, int(v))
    if v.ndim > 1:
        return None  # rows convert one by one, as any sequence
    return _make(fn, np.ascontiguousarray(v))


_DT_TYPES = (_dt.date, _dt.time, _dt.timedelta)  # datetime.datetime is a date


def convert_hook(obj):
    """The fallback of the converter: a Value for temporal data, None for anything else."""
    if isinstance(obj, _DT_TYPES):
        return _from_datetime(obj)
    np = _sys.modules.get("numpy")
    if np is not None and isinstance(obj, (np.ndarray, np.generic)) and obj.dtype.kind in "Mm":
        return _from_numpy(np, obj)
    return None
