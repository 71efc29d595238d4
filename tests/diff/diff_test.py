#!/usr/bin/env python3
"""Random queries against an independent reference.

Random tables (every column type with nulls; repeated, single and empty groups; zero-, one-row
and large tables) and random queries (select, exec, update, delete and sorts, of plain and keyed
tables; by nothing, one and several keys and computed keys; where with one and several
conditions; no result columns; aggregates, of columns and of expressions; lj, ij, ej, uj, aj,
wj, wj1 and the builtin wj; partitioned databases written with `wcq`) run in the engine through
the Python module and in the reference: SQLite (Python's sqlite3) selects the rows, groups and
orders them and finds the join rows; an exact Python model of each aggregate's documented rules
gives the values (float sums exactly rounded, as the engine promises). Answers are compared
row by row, column names, type letters and values (floats by their bits, any NaN alike).

    diff_test.py                      the fixed seeds and the fixed cases (cases.jsonl)
    diff_test.py --seeds 100          100 new seeds, each printed
    diff_test.py --minutes 60         new seeds for an hour
    diff_test.py --seed 17 --queries 5000

A failure prints the shrunk table and query as a script to paste into the REPL and as a line
for cases.jsonl. Needs PYTHONPATH naming build/python (ctest sets it) and NumPy.
"""
import argparse
import bisect
import json
import math
import os
import random
import shutil
import sqlite3
import struct
import sys
import tempfile
import time
from fractions import Fraction

try:
    import numpy as np
    import korvi
except ImportError as e:  # NumPy comes with the build's packages; korvi from build/python
    sys.exit("diff_test.py: %s (PYTHONPATH must name build/python, and NumPy be installed)" % e)

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases.jsonl")
FIXED_SEEDS = [1, 2, 3, 4, 5, 6, 7, 8]

NULL64 = -2**63
NULL32 = -2**31
W64 = 2**63 - 1
NAN = float("nan")
INF = float("inf")

# Shapes of faults being mended elsewhere; --avoid-known keeps them out of the fixed run. Each
# name goes once its fix is on main.
KNOWN = set()
AVOID = set()


def avoid(name):
    return name in AVOID


# ---- values ------------------------------------------------------------------------------------
# Column kinds: S symbol ("" null), B bool, I8 I16 I32 narrow integers (no null), I64 long (None
# null), F float, C char (" " null), D date (days), P timestamp (ns), T time (ms); None the null
# of the integer and temporal kinds.
INTK = ("B", "I8", "I16", "I32", "I64")
TEMPK = ("D", "P", "T")
LETTER = {"S": "S", "B": "I", "I8": "I", "I16": "I", "I32": "I", "I64": "I", "F": "F", "C": "C",
          "D": "D", "P": "N", "T": "T"}


def isnull(kind, x):
    if kind == "F":
        return x != x
    if kind == "S":
        return x == ""
    if kind == "C":
        return x == " "
    return x is None


def fkey(x):
    """A float's comparable identity: its bits, every NaN alike."""
    return "nan" if x != x else struct.unpack("<q", struct.pack("<d", x))[0]


def fkeys(xs):
    """fkey of each float of xs."""
    a = np.asarray(xs, dtype=np.float64)
    b = a.view(np.int64).tolist()
    if np.isnan(a).any():
        for i in np.flatnonzero(np.isnan(a)).tolist():
            b[i] = "nan"
    return b


def sortkey(kind, x):
    """The engine's order: the null first, then by value (-0.0 and 0.0 equal)."""
    if kind == "F":
        return (0, 0.0) if x != x else (1, x + 0.0)
    if kind in ("S", "C"):
        return (0, b"") if isnull(kind, x) else (1, x.encode())
    return (0, 0) if x is None else (1, x)


def exact_sum(xs):
    """The exactly rounded sum of floats (ties to even), NaN for inf-inf or a NaN."""
    pos = neg = False
    fin = []
    for x in xs:
        if x != x:
            return NAN
        if x == INF:
            pos = True
        elif x == -INF:
            neg = True
        else:
            fin.append(x)
    if pos and neg:
        return NAN
    if pos:
        return INF
    if neg:
        return -INF
    try:
        return math.fsum(fin)
    except OverflowError:
        s = sum((Fraction(x) for x in fin), Fraction(0))
        try:
            return float(s)
        except OverflowError:
            return INF if s > 0 else -INF


def nz(x):
    """-0.0 as 0.0 (no float sum, min, max or average is -0.0)."""
    return 0.0 if x == 0 else x


def wrap64(x):
    x &= 2**64 - 1
    return x - 2**64 if x >= 2**63 else x


# ---- random tables -----------------------------------------------------------------------------
SYMS = ["a", "b", "c", "ab", "B", "ibm", "msft", "zz", ""]
CHARS = "abcxyz "


def rand_floats(r, n, special):
    vals = []
    base = r.choice([[0.5, 1.0, 1.5, 2.0, -1.0, 3.25, 0.0],
                     None, None])
    for _ in range(n):
        u = r.random()
        if special and u < 0.04:
            vals.append(NAN)
        elif special and u < 0.05:
            vals.append(r.choice([INF, -INF]))
        elif special and u < 0.06 and not avoid("negZeroSubnormal"):
            vals.append(r.choice([-0.0, 1e-310, -3e-320, 5e-324, 1.7e308, -1.7e308]))
        elif base is not None:
            vals.append(r.choice(base))
        elif u < 0.5:
            vals.append(r.uniform(-100, 100))
        else:
            vals.append(r.choice([0.1, 0.2, 0.3, 1e16, -1e16, 1.0, 2.5, -7.75]) * r.choice([1, 1, 3, 1e-3]))
    return vals


def rand_col(r, kind, n, nulls=True, card=None):
    pn = r.choice([0.0, 0.05, 0.2]) if nulls else 0.0
    out = []
    if kind == "S":
        pool = r.sample(SYMS[:-1], card or r.randint(1, 6)) + ([""] if pn else [])
        return [r.choice(pool) for _ in range(n)]
    if kind == "C":
        pool = r.sample(CHARS[:-1], r.randint(1, 4)) + ([" "] if pn else [])
        return [r.choice(pool) for _ in range(n)]
    if kind == "F":
        return rand_floats(r, n, nulls)
    if kind == "B":
        return [r.randint(0, 1) for _ in range(n)]
    lo, hi = {"I8": (-128, 127), "I16": (-32768, 32767), "I32": (-2**31, 2**31 - 1),
              "I64": (-2**40, 2**40), "D": (-3000, 12000), "T": (0, 86399999),
              "P": (-2**60, 2**61)}[kind]
    small = r.random() < 0.5
    if kind == "I64" and not card and r.random() < 0.1:  # past 2^53: averages round as they convert
        lo, hi = -2**62, 2**62
    for _ in range(n):
        if pn and r.random() < pn:
            out.append(None)
        elif small:
            out.append(r.randint(max(lo, -5), min(hi, card or 9)))
        else:
            out.append(r.randint(lo, hi))
    if kind in ("I16", "I32") and n and not small:  # at its width
        out[r.randrange(n)] = hi
    return out


def rand_table(r, n, big=False):
    cols = [("s", "S", rand_col(r, "S", n)), ("s2", "S", rand_col(r, "S", n, card=r.randint(1, 3))),
            ("j", "I64", rand_col(r, "I64", n, card=r.choice([2, 5, 30]))),
            ("v", "I64", rand_col(r, "I64", n)), ("b", "B", rand_col(r, "B", n)),
            ("e8", "I8", rand_col(r, "I8", n, nulls=False)),
            ("e16", "I16", rand_col(r, "I16", n, nulls=False)),
            ("e32", "I32", rand_col(r, "I32", n, nulls=False)),
            ("f", "F", rand_col(r, "F", n)), ("g", "F", rand_col(r, "F", n)),
            ("w", "F", [abs(x) if x == x else x for x in rand_floats(r, n, False)]),
            ("c", "C", rand_col(r, "C", n)), ("d", "D", rand_col(r, "D", n, card=r.choice([3, 9]))),
            ("p", "P", rand_col(r, "P", n)), ("tm", "T", rand_col(r, "T", n))]
    if big:  # a key whose span passes the dense engines' limits, symbols of many groups
        span = r.choice([300000, 5000, 70000])
        cols.append(("k", "I64", [r.randint(0, span) if r.random() > 0.01 else None for _ in range(n)]))
        nu = r.choice([300, 40000])
        cols.append(("u", "S", ["n%d" % r.randrange(nu) for _ in range(n)]))
    else:
        cols.append(("k", "I64", rand_col(r, "I64", n, card=3)))
    # g: finite floats with NaN (weighted sums' values); w: weights
    cols[9] = ("g", "F", [x if x != x or abs(x) != INF else 1.0 for x in cols[9][2]])
    return {"cols": cols, "n": n}


# ---- into the engine ---------------------------------------------------------------------------
def engine_col(kind, vals):
    if kind == "S":
        return korvi.symbols(vals), "{x}"
    if kind == "F":
        return np.array(vals, dtype=np.float64), "{x}"
    if kind == "C":
        return np.frombuffer("".join(vals).encode(), dtype=np.uint8).copy(), "{x}"
    a = np.array([NULL64 if x is None else x for x in vals], dtype=np.int64)
    cast = {"B": "{0<x}", "I8": "{`nrw x}", "I16": "{`nrw x}", "I32": "{`nrw x}", "I64": "{x}",
            "D": "{`date$x}", "P": "{`timestamp$x}", "T": "{`time$x}"}[kind]
    return a, cast


def load_table(name, tab):
    parts = []
    for i, (c, kind, vals) in enumerate(tab["cols"]):
        v, cast = engine_col(kind, vals)
        korvi.set_global("DTc%d" % i, v)
        parts.append("%s:%s DTc%d" % (c, cast, i))
    korvi.eval("%s:([]%s)" % (name, ";".join(parts)))
    korvi.eval("DTc0:0")


# ---- the table as source text (for the reproducers) -------------------------------------------
def date_text(x):
    import datetime
    return (datetime.date(2000, 1, 1) + datetime.timedelta(days=x)).strftime("%Y.%m.%d")


def atom_text(kind, x):
    if kind == "S":
        return "`" + x
    if kind == "F":
        if x != x:
            return "0n"
        if x in (INF, -INF):
            return "0w" if x > 0 else "-0w"
        t = repr(x).replace("e+", "e")
        return t
    if kind == "C":
        return x
    if x is None:
        return {"B": "0N", "I8": "0N", "I16": "0N", "I32": "0N", "I64": "0N", "D": "0Nd", "P": "0Np",
                "T": "0Nt"}[kind]
    if kind == "D":
        return date_text(x)
    if kind == "T":
        return "%02d:%02d:%02d.%03d" % (x // 3600000, x // 60000 % 60, x // 1000 % 60, x % 1000)
    if kind == "P":
        d, ns = divmod(x, 86400 * 10**9)
        return "%sD%02d:%02d:%02d.%09d" % (date_text(d), ns // 3600 // 10**9, ns // 60 // 10**9 % 60,
                                          ns // 10**9 % 60, ns % 10**9)
    return str(x)


def col_text(kind, vals):
    empty = {"S": "0#`", "B": "0#0b", "I8": "`nrw 0#0", "I16": "`nrw 0#0", "I32": "`nrw 0#0",
             "I64": "0#0", "F": "0#0.0", "C": '""', "D": "`date$()", "P": "`timestamp$()",
             "T": "`time$()"}
    if not vals:
        return empty[kind]
    if kind == "C":
        return ("," if len(vals) == 1 else "") + '"' + "".join(vals) + '"'
    if kind == "S":
        t = "".join(atom_text(kind, x) for x in vals)
    elif kind == "B":
        t = "".join(str(x) for x in vals) + "b"
    else:
        t = " ".join(atom_text(kind, x) for x in vals)
    if len(vals) == 1:
        t = "," + t
    return ("`nrw " + t) if kind in ("I8", "I16", "I32") else t


def table_text(name, tab):
    return "%s:([]%s)" % (name, ";".join("%s:%s" % (c, col_text(k, v)) for c, k, v in tab["cols"]))


# ---- reading answers ---------------------------------------------------------------------------
TYPES = {2: "I", 4: "I", 5: "I", 6: "I", 7: "I", 8: "F", 9: "C", 10: "S", 33: "D", 34: "T", 35: "N"}
ATOMS = {13: "i", 14: "i", 15: "f", 16: "c", 17: "s", 26: "d", 27: "t", 28: "n"}


def read_vec(v):
    t = v.type()
    if t == 1:
        return ("A", [read_value(x) for x in v.items()])
    if t not in TYPES:
        return ("?%d" % t, v.format())
    L = TYPES[t]
    if L == "S":
        return (L, v.to_symbols())
    a = np.asarray(v.flatten())
    if L == "C":
        return (L, list(bytes(a).decode("latin-1")))
    if L == "F":
        return (L, fkeys(a))
    nul = NULL32 if t in (33, 34) else NULL64 if t in (7, 35) else None
    return (L, [None if x == nul else x for x in a.astype(np.int64).tolist()])


def read_atom(v):
    t = v.type()
    x = v.scalar()
    L = ATOMS[t]
    if L == "f":
        return (L, fkey(x))
    if L == "s":
        return (L, x if isinstance(x, str) else korvi.symbol_name(x))
    if L == "c":
        return (L, x if isinstance(x, str) else chr(x))
    if x in (NULL64,) or (L in ("d", "t") and x == NULL32):
        x = None
    return (L, x)


def read_table(v):
    return ("table", [(v.colname(i), read_vec(v.column(i))) for i in range(v.ncols())])


def read_value(v):
    if v.is_table():
        return read_table(v)
    if v.is_dict():
        k, x = v.keys(), v.values()
        if k.is_table():
            return ("ktable", read_table(k), read_table(x))
        return ("dict", read_value(k), read_value(x))
    if v.is_atom():
        return read_atom(v) if v.type() in ATOMS else ("?", v.format())
    return read_vec(v)


def canon(kind, vals):
    """The expected vector of values of a kind, as read_vec reads it."""
    L = LETTER[kind]
    if kind == "F":
        return (L, fkeys(vals))
    return (L, list(vals))


def catom(kind, x):
    L = LETTER[kind].lower()
    return (L, fkey(x) if kind == "F" else x)


TAGS = ("table", "ktable", "dict")
POSZ = fkey(0.0)
NEGZ = fkey(-0.0)
ZERO = "0.0 or -0.0"  # an expected 0.0 that may come as -0.0 while that fault is kept out


def same(exp, got):
    """exp ~ got, where an empty vector of any type stands for an expected empty one."""
    if exp == got:
        return True
    if exp == ZERO:
        return got in (POSZ, NEGZ)
    if isinstance(exp, tuple) and isinstance(got, tuple) and len(exp) == len(got) == 2 and \
            isinstance(exp[1], list) and isinstance(got[1], list) and exp[0] not in TAGS and \
            not exp[1] and not got[1]:
        return True
    if isinstance(exp, tuple) and isinstance(got, tuple) and len(exp) == len(got) and exp[0] == got[0] \
            and exp[0] in TAGS:
        return all(same(a, b) for a, b in zip(exp[1:], got[1:]))
    if isinstance(exp, list) and isinstance(got, list) and len(exp) == len(got):
        return all(same(a, b) for a, b in zip(exp, got))
    if isinstance(exp, tuple) and isinstance(got, tuple) and len(exp) == len(got) == 2 and \
            isinstance(exp[0], str) and exp[0] == got[0]:
        return same(exp[1], got[1])
    return False


# ---- SQLite: the rows kept, the groups and their order, the join rows --------------------------
SQLNULL = ("I64", "F", "D", "P", "T")


def sql_db(tabs, db=None):
    """The tables in SQLite (in db when given), each row with its row number rid; NaN is NULL."""
    db = db or sqlite3.connect(":memory:")
    for name, tab in tabs.items():
        cols = tab["cols"]
        db.execute("DROP TABLE IF EXISTS %s" % name)
        db.execute("CREATE TABLE %s (rid INTEGER%s)" % (name, "".join(", " + c for c, _, _ in cols)))
        data = [range(tab["n"])] + [[None if x != x else x for x in v] if k == "F" else v
                                    for _, k, v in cols]
        db.executemany("INSERT INTO %s VALUES (%s)" % (name, ",".join("?" * (len(cols) + 1))), zip(*data))
    return db


def sql_const(kind, x):
    if kind in ("S", "C"):
        return "'" + x + "'"
    if kind == "F" and x in (INF, -INF):
        return "1e999" if x > 0 else "-1e999"
    return repr(float(x)) if kind == "F" else str(x)


def sql_cond(c, kinds):
    op = c[0]
    if op == "cmp":
        _, col, o, x = c
        k = kinds[col]
        # an integer column against a float (c>avg c) compares as floats, the integers converted,
        # where SQLite would compare the exact values
        lhs = "CAST(%s AS REAL)" % col if k in INTK and isinstance(x, float) else col
        e = "%s %s %s" % (lhs, {"<>": "<>", "=": "="}.get(o, o), sql_const(k, x))
        return "(%s OR %s IS NULL)" % (e, col) if k in SQLNULL and o in ("<", "<=", "<>") else "(%s)" % e
    if op == "in":
        return "(%s IN (%s))" % (c[1], ",".join(sql_const(kinds[c[1]], x) for x in c[2]))
    if op == "within":
        k = kinds[c[1]]
        return "(%s >= %s AND %s <= %s)" % (c[1], sql_const(k, c[2]), c[1], sql_const(k, c[3]))
    if op == "notnull":
        k = kinds[c[1]]
        return "(%s <> '%s')" % (c[1], "" if k == "S" else " ") if k in ("S", "C") else \
            "(%s IS NOT NULL)" % c[1]
    if op == "bool":
        return "(%s = %d)" % (c[1], 0 if c[2] else 1)
    if op == "icmp":
        return "(rid %s %d)" % (c[1], c[2])
    if op == "cmpcol":
        _, a, o, b = c
        if o == "<":
            return "(%s < %s OR (%s IS NULL AND %s IS NOT NULL))" % (a, b, a, b)
        if o == ">":
            return "(%s > %s OR (%s IS NULL AND %s IS NOT NULL))" % (a, b, b, a)
        return "(%s IS %s)" % (a, b)
    if op == "and":
        return "(%s AND %s)" % (sql_cond(c[1], kinds), sql_cond(c[2], kinds))
    raise ValueError(c)


def sql_key(e):
    if e[0] == "col":
        return e[1]
    if e[0] == "mod":
        return "(CASE WHEN %s IS NULL THEN NULL ELSE ((%s %% %d) + %d) %% %d END)" % (e[1], e[1], e[2], e[2], e[2])
    if e[0] == "gt":
        return "COALESCE(%s > %s, 0)" % (e[1], e[2])
    raise ValueError(e)


def sql_where(q, kinds):
    return (" WHERE " + " AND ".join(sql_cond(c, kinds) for c in q["where"])) if q["where"] else ""


def sql_rows(db, tname, q, kinds):
    return [r[0] for r in db.execute("SELECT rid FROM %s%s ORDER BY rid" % (tname, sql_where(q, kinds)))]


def sql_groups(db, tname, q, kinds):
    """The groups of the kept rows in the engine's order of keys: lists of row ids."""
    ks = ", ".join(sql_key(e) for _, e in q["by"])
    out = []
    for (g,) in db.execute("SELECT group_concat(rid) FROM %s%s GROUP BY %s ORDER BY %s" %
                           (tname, sql_where(q, kinds), ks, ks)):
        out.append(sorted(int(x) for x in g.split(",")))
    return out


# ---- the aggregates' documented rules ----------------------------------------------------------
def typed_null(kind):
    return {"S": "", "C": " ", "F": NAN}.get(kind)


def agg_kind(f, kind, kind2=None):
    if f in ("count", "cnti"):
        return "I64"
    if f in ("avg", "med", "var", "dev", "svar", "sdev", "wavg"):
        return "F"
    if f == "wsum":
        return "F" if "F" in (kind, kind2) else "I64"
    if f == "sum":
        return "F" if kind == "F" else "I64"
    return "I64" if kind in INTK else kind


def ieee_div(a, b):
    if b == 0 or a != a or b != b:
        if a != a or b != b or a == 0:
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    if a in (INF, -INF) and b in (INF, -INF):
        return NAN
    return a / b


def agg(f, kind, xs, ws=None, wkind=None):
    """f over the values xs of a column of kind (ws: the weights of wsum and wavg)."""
    if f == "count":
        return len(xs)
    if f == "first":
        return xs[0] if xs else typed_null(kind)
    if f == "last":
        return xs[-1] if xs else typed_null(kind)
    if f in ("wsum", "wavg"):
        pairs = [(w, x) for w, x in zip(ws, xs) if not isnull(wkind, w) and not isnull(kind, x)]
        fl = "F" in (kind, wkind) or f == "wavg"
        if f == "wsum" and not fl:
            return wrap64(sum(w * x for w, x in pairs))
        p = exact_sum([float(w) * float(x) for w, x in pairs])
        if f == "wsum":
            return nz(p)
        s = exact_sum([float(w) for w, _ in pairs]) if wkind == "F" else float(sum(w for w, _ in pairs))
        r = ieee_div(p, s)
        return nz(r)
    v = [x for x in xs if not isnull(kind, x)]
    if f == "sum":
        return nz(exact_sum(v)) if kind == "F" else wrap64(sum(v))
    if f in ("min", "max"):
        if not v:
            if kind == "F":
                return INF if f == "min" else -INF
            big = NULL32 * -1 - 1 if kind in ("D", "T") else W64
            return big if f == "min" else -big
        r = min(v) if f == "min" else max(v)
        return nz(r) if kind == "F" else r
    fl = [float(x) for x in v]
    n = len(fl)
    if f == "avg":
        r = exact_sum(fl) / n if n else NAN
        return nz(r)
    if f == "med":
        if not n:
            return NAN
        s = sorted(v, key=lambda x: x + 0.0 if kind == "F" else x)
        r = 0.5 * ((0.0 + s[(n - 1) // 2]) + s[n // 2])
        return nz(r)
    if f in ("var", "dev", "svar", "sdev"):
        if not n:
            return NAN
        m = exact_sum(fl) / n
        d = [x - m for x in fl]
        s = exact_sum([x * x for x in d])
        r = ieee_div(s, float(n - 1 if f in ("svar", "sdev") else n))
        return math.sqrt(r) if f in ("dev", "sdev") and r == r and r >= 0 else r
    raise ValueError(f)



# ---- queries: generation, text, reference answer -----------------------------------------------
NUMK = INTK + ("F",)
AGGS_NUM = ["sum", "count", "min", "max", "avg", "first", "last", "med", "var", "dev", "svar", "sdev"]
AGGS_TEMP = ["count", "first", "last", "min", "max"]
AGGS_TEXT = ["count", "first", "last"]


def const_of(r, kind, vals):
    if vals and r.random() < 0.8:
        for _ in range(8):
            x = r.choice(vals)
            if not isnull(kind, x):
                return 1.5 if kind == "F" and x in (INF, -INF) else x
    if kind == "S":
        return r.choice(SYMS[:-1])
    if kind == "C":
        return r.choice(CHARS[:-1])
    if kind == "F":
        return r.choice([0.0, 1.0, -1.5, 50.0])
    if kind == "B":
        return r.randint(0, 1)
    return rand_col(r, kind, 1, nulls=False)[0]


def gen_cond(r, tab, top=True):
    cols = tab["cols"]
    c, k, vals = r.choice(cols)
    u = r.random()
    if u < 0.04:  # the row number
        return ["icmp", r.choice(["<", ">", "="]), r.randint(0, max(1, tab["n"]))]
    if k == "B":
        return ["bool", c, r.randint(0, 1)]
    if u < 0.45:
        ops = ["=", "<>"] if k in ("S",) else ["<", ">", "=", "<=", ">=", "<>"]
        return ["cmp", c, r.choice(ops), const_of(r, k, vals)]
    if u < 0.6:
        return ["in", c, sorted({const_of(r, k, vals) for _ in range(r.randint(1, 3))},
                               key=lambda x: sortkey(k, x))]
    if u < 0.72 and k not in ("S", "C"):
        a, b = sorted([const_of(r, k, vals), const_of(r, k, vals)], key=lambda x: sortkey(k, x))
        return ["within", c, a, b]
    if u < 0.78 and k in NUMK and top:  # not row by row: above the average of the rows so far
        return ["gtavg", c]
    if u < 0.82:
        return ["notnull", c]
    if u < 0.92:
        group = [x for x, kk, _ in cols if LETTER[kk] == LETTER[k] and x != c and (k == "F") == (kk == "F")]
        if group and k not in ("S", "C"):
            return ["cmpcol", c, r.choice(["<", ">", "="]), r.choice(group)]
    return ["and", gen_cond(r, tab, False), gen_cond(r, tab, False)]


def gen_agg(r, tab):
    cols = tab["cols"]
    c, k, _ = r.choice(cols)
    u = r.random()
    if u < 0.06:
        return ["cnti"]
    if u < 0.16:
        return ["w", r.choice(["wsum", "wavg"])] + r.choice([["w", "g"], ["e8", "v"], ["w", "v"], ["e16", "g"]])
    if u < 0.24 and k in NUMK:
        return ["gsort", r.choice("<>"), c, r.choice([None, None, 1, 2, 3])]
    if u < 0.3:  # a lambda: the general way, beside the engines' columns
        return ["lam", r.choice(["first", "last", "count"]), c]
    if u < 0.36 and k in NUMK:  # a lambda whose body is an aggregate of its argument
        return ["lamagg", r.choice(AGGS_NUM), c]
    if u < 0.46:  # an aggregate of a row-by-row expression of columns
        nums = [x for x in cols if x[1] in NUMK]
        a, b = r.choice(nums), r.choice(nums)
        if r.random() < 0.5:
            x = r.choice([1, 2, 3]) if a[1] != "F" else r.choice([0.5, 1.0, 2.25])
            e = ["arith", a[0], r.choice("+*"), x]
        else:
            e = ["bin", r.choice("+-*"), a[0], b[0]]
        return ["aggx", r.choice(AGGS_NUM), e]
    if u < 0.38:  # an expression of two aggregates
        nums = [x for x in cols if x[1] in NUMK]
        a, b = r.choice(nums), r.choice(nums)
        return ["ex", r.choice("+-%"), ["agg", r.choice(AGGS_NUM), a[0]], ["agg", r.choice(AGGS_NUM), b[0]]]
    fs = AGGS_NUM if k in NUMK else AGGS_TEMP if k in TEMPK else AGGS_TEXT
    return ["agg", r.choice(fs), c]


def gen_cdist(r, tab):
    """A select or exec of counts of distinct values (#?c, {#?x} c, count[?c]) of any column,
    beside a plain aggregate, by one or two keys, with a where or none."""
    cols = [c for c, _, _ in tab["cols"]]
    q = {"op": r.choice(["select", "select", "exec"]), "t": "T", "where": [], "by": [gen_key(r, tab, 0)]}
    if q["op"] == "select" and r.random() < 0.3:
        k = gen_key(r, tab, 1)
        if k[0] != q["by"][0][0]:
            q["by"].append(k)
    q["cols"] = [["a0", ["cdist", r.choice(["#?", "lam", "cnt"]), r.choice(cols)]]]
    if q["op"] == "select" and r.random() < 0.4:
        q["cols"].append(["a1", ["cdist", "#?", r.choice(cols)]] if r.random() < 0.5 else ["a1", gen_agg(r, tab)])
    if r.random() < 0.5:
        q["where"] = [gen_cond(r, tab)]
    return q


def gen_key(r, tab, i):
    cols = tab["cols"]
    u = r.random()
    ints = [c for c, k, _ in cols if k in INTK and k != "B"]
    if u < 0.12:
        return ["m%d" % i, ["mod", r.choice(ints), r.choice([2, 3, 7])]]
    if u < 0.2:
        c, k, vals = r.choice([x for x in cols if x[1] in NUMK])
        return ["m%d" % i, ["gt", c, const_of(r, k, vals) if k != "F" else 1.0]]
    if tab["n"] > 65535 and r.random() < 0.6:  # the keys of the fast routes
        c = r.choice(["s", "j", "k", "k", "e8", "b", "u"])
        return [c, ["col", c]]
    c = r.choice(["s", "s", "s2", "j", "j", "b", "c", "d", "k", "e8", "f", "tm", "v", "g", "p"])
    return [c, ["col", c]]


def gen_query(r, tab, part=False):
    q = gen_query1(r, tab, part)
    # over a keyed table (`s xkey T): rows kept, sorted, updated or deleted keep the key
    if not part and "s" in tab["kinds"] and r.random() < 0.12 and not q["by"] and not q.get("distinct") and \
            (q["op"] in ("sort", "update") or q["op"] == "select" and not q["cols"] or
             q["op"] == "delete" and "s" not in q.get("dcols", [])) and \
            all(n != "s" for n, _ in q["cols"]):
        q.update(keyed=True, t="K")
    return q


def gen_query1(r, tab, part=False):
    kinds = {c: k for c, k, _ in tab["cols"]}
    u = r.random()
    op = "exec" if part and u < 0.15 else "select" if part or u < 0.52 else "exec" if u < 0.67 else "update" if u < 0.82 else \
        "delete" if u < 0.94 else "sort"
    q = {"op": op, "t": "T", "cols": [], "by": [], "where": []}
    if op == "sort":
        q["dir"] = r.choice(["xasc", "xdesc"])
        q["sk"] = r.sample(list(kinds), r.choice([1, 1, 2]))
        return q
    nw = r.choice([0, 1, 1, 2, 3])
    q["where"] = [gen_cond(r, tab) for _ in range(nw)]
    if part and r.random() < 0.35:  # the dense way: conditions on the date alone, by s or date
        dates = tab["vals"]["date"] or [8767]
        q["where"] = r.choice([[], [["cmp", "date", r.choice(["=", ">", "<="]), r.choice(dates)]],
                               [["within", "date", min(dates), r.choice(dates)]]])
        q["by"] = r.choice([[], [["s", ["col", "s"]]], [["date", ["col", "date"]]]])
        q["cols"] = [["a%d" % i, r.choice([["agg", r.choice(AGGS_NUM), r.choice(["v", "f", "g", "k", "j"])],
                                            ["cnti"], ["w", r.choice(["wsum", "wavg"]), "w", "g"]])]
                     for i in range(r.randint(1, 4) if op == "select" else 1)]
        return q
    if op == "delete":
        if r.random() < 0.3:
            q["where"] = []
            q["dcols"] = r.sample([c for c in kinds], r.randint(1, 3))
        elif not q["where"]:
            q["where"] = [gen_cond(r, tab)]
        return q
    if op == "exec":
        if r.random() < 0.4:
            q["by"] = [gen_key(r, tab, 0)]
        if q["by"] or r.random() < 0.5:
            a = gen_agg(r, tab)
            while a[0] == "gsort":
                a = gen_agg(r, tab)
            q["cols"] = [["a0", a]]
        else:
            q["cols"] = [["a0", ["col", r.choice(list(kinds))]]]
        return q
    if op == "update":
        if r.random() < 0.5:
            q["by"] = [gen_key(r, tab, i) for i in range(r.randint(1, 2))]
            q["cols"] = [["n%d" % i, gen_agg(r, tab)] for i in range(r.randint(1, 2))]
            q["cols"] = [x for x in q["cols"] if x[1][0] != "gsort"] or [["n0", ["cnti"]]]
        else:
            q["cols"] = [gen_row(r, tab, i, upd=True) for i in range(r.randint(1, 2))]
        q["by"] = dedup_keys(q["by"])
        q["cols"] = dedup_keys(q["cols"])  # a name assigned twice: not a shape compared here
        return q
    if tab["n"] > 65535 and r.random() < 0.5:  # a where that keeps few rows of a large table
        c = r.choice(["j", "s", "k", "e8"])
        k = kinds[c]
        q["where"] = [["in" if k == "S" else "cmp", c] + ([[const_of(r, k, tab["vals"][c])]] if k == "S" else
                                                        ["=", const_of(r, k, tab["vals"][c])])]
        if c == "k":
            x = const_of(r, "I64", tab["vals"]["k"])
            q["where"] = [["within", "k", x, x + r.choice([10, 1000, 20000])]]
        if r.random() < 0.3:
            q["where"].append(gen_cond(r, tab))
    nb = r.choice([0, 0, 1, 1, 1, 2, 2, 3]) if not part else r.choice([0, 1, 1, 2])
    q["by"] = dedup_keys([gen_key(r, tab, i) for i in range(nb)])
    if part:
        if r.random() < 0.4:
            q["by"] = dedup_keys([["date", ["col", "date"]]] + q["by"][:1])
        if r.random() < 0.3 and not q["by"]:
            q["cols"] = [gen_row(r, tab, i) for i in range(r.randint(1, 3))]
            return q
    if q["by"]:
        na = r.choice([0, 1, 2, 3, 4]) if not part else r.randint(1, 4)
        q["cols"] = [["a%d" % i, gen_agg(r, tab)] for i in range(na)]
        if r.random() < 0.1:
            q["cols"].append(["l0", ["col", r.choice(list(kinds))]])
        elif r.random() < 0.08 and not part:  # the top of each group, flat
            c = r.choice([x for x, k in kinds.items() if k in NUMK])
            q["cols"] = [["u0", ["gsort", r.choice("<>"), c, r.choice([None, 1, 2])]]]
            q["ungroup"] = True
    elif r.random() < 0.5:
        q["cols"] = [x for x in ([["a%d" % i, gen_agg(r, tab)] for i in range(r.randint(1, 4))])
                     if x[1][0] != "gsort"] or [["a0", ["cnti"]]]
    else:
        q["cols"] = [gen_row(r, tab, i) for i in range(r.randint(0, 3))]
        if q["cols"] and r.random() < 0.2:  # distinct rows (not of floats: 0.0 and -0.0 are one)
            q["cols"] = [[n, e] for n, e in q["cols"] if expr_kind(e, kinds) != "F"]
            q["distinct"] = bool(q["cols"])
    return q


def dedup_keys(by):
    """The items of by with names not seen before."""
    seen, out = set(), []
    for k in by:
        if k[0] not in seen:
            seen.add(k[0])
            out.append(k)
    return out


def gen_row(r, tab, i, upd=False):
    c, k, vals = r.choice(tab["cols"])
    if k in ("I64", "I8", "I16", "I32", "F") and r.random() < 0.5:
        x = r.choice([1, 2, 3]) if k != "F" else r.choice([0.5, 1.0, 2.25])
        e = ["arith", c, r.choice("+*"), x]
    else:
        e = ["col", c]
    if upd and r.random() < 0.4:  # into a column of the same type
        same_t = [cc for cc, kk, _ in tab["cols"] if LETTER[kk] == LETTER[k] and cc not in ("date",)]
        return [r.choice(same_t), e]
    return ["r%d" % i, e]


def key_kind(e, kinds):
    return kinds[e[1]] if e[0] == "col" else "I64" if e[0] == "mod" else "B"


def expr_kind(e, kinds):
    if e[0] == "col":
        return kinds[e[1]]
    if e[0] == "arith":
        return "F" if kinds[e[1]] == "F" else "I64"
    if e[0] in ("cnti", "cdist"):
        return "I64"
    if e[0] == "w":
        return agg_kind(e[1], kinds[e[3]], kinds[e[2]])
    if e[0] == "gsort":
        return "A"
    if e[0] in ("lam", "lamagg"):
        return agg_kind(e[1], kinds[e[2]])
    if e[0] == "aggx":
        return agg_kind(e[1], expr_kind(e[2], kinds))
    if e[0] == "bin":
        return "F" if "F" in (kinds[e[2]], kinds[e[3]]) else "I64"
    if e[0] == "ex":
        ka, kb = expr_kind(e[2], kinds), expr_kind(e[3], kinds)
        return "F" if e[1] == "%" or "F" in (ka, kb) else "I64"
    return agg_kind(e[1], kinds[e[2]])


def cond_text(c, kinds):
    op = c[0]
    if op == "cmp":
        return "%s%s%s" % (c[1], c[2], atom_k(kinds[c[1]], c[3]))
    if op == "in":
        k = kinds[c[1]]
        xs = c[2]
        if k == "S":
            return "%s in %s" % (c[1], "".join(atom_text(k, x) for x in xs))
        if k == "C":
            return '%s in "%s"' % (c[1], "".join(xs))
        return "%s in %s" % (c[1], " ".join(atom_k(k, x) for x in xs))
    if op == "within":
        k = kinds[c[1]]
        return "%s within %s %s" % (c[1], atom_k(k, c[2]), atom_k(k, c[3]))
    if op == "notnull":
        return "~^" + c[1]
    if op == "gtavg":
        return "%s>avg %s" % (c[1], c[1])
    if op == "icmp":
        return "i%s%d" % (c[1], c[2])
    if op == "bool":
        return ("~" if c[2] else "") + c[1]
    if op == "cmpcol":
        return "%s%s%s" % (c[1], c[2], c[3])
    if op == "and":
        return "(%s)&(%s)" % (cond_text(c[1], kinds), cond_text(c[2], kinds))
    raise ValueError(c)


def atom_k(kind, x):
    if kind == "C":
        return '"%s"' % x
    if kind == "F" and x == int(x) and abs(x) < 1e15 and str(x) != "-0.0":
        return "%.1f" % x
    return atom_text(kind, x)


def expr_text(e):
    if e[0] == "col":
        return e[1]
    if e[0] == "arith":
        return "%s%s%s" % (e[1], e[2], e[3])
    if e[0] == "agg":
        return "%s %s" % (e[1], e[2])
    if e[0] == "w":
        return "%s %s %s" % (e[2], e[1], e[3])
    if e[0] == "cnti":
        return "count i"
    if e[0] == "lam":
        return "%s %s" % ({"first": "{x 0}", "last": "{x@-1+#x}", "count": "{#x}"}[e[1]], e[2])
    if e[0] == "lamagg":
        return "{%s x} %s" % (e[1], e[2])
    if e[0] == "aggx":
        return "%s %s" % (e[1], expr_text(e[2]))
    if e[0] == "bin":
        return "%s%s%s" % (e[2], e[1], e[3])
    if e[0] == "ex":
        return "(%s)%s%s" % (expr_text(e[2]), e[1], expr_text(e[3]))
    if e[0] == "gsort":
        s = "{x@%sx} %s" % (e[1], e[2])
        return s if e[3] is None else "%d sublist %s" % (e[3], s)
    if e[0] == "cdist":
        return {"#?": "#?%s", "lam": "{#?x} %s", "cnt": "count[?%s]"}[e[1]] % e[2]
    raise ValueError(e)


def key_text(name, e):
    if e[0] == "col":
        return e[1]
    if e[0] == "mod":
        return "%s:%d!%s" % (name, e[2], e[1])
    return "%s:%s>%s" % (name, e[1], atom_k("F" if isinstance(e[2], float) else "I64", e[2]))


def query_text(q, kinds):
    op = q["op"]
    cols = ", ".join(("%s:%s" % (n, expr_text(e))) if not (op == "exec") else expr_text(e)
                     for n, e in q["cols"])
    if op == "sort":
        return "%s %s %s" % ("".join("`" + c for c in q["sk"]), q["dir"], q["t"])
    if op == "delete":
        head = "delete %sfrom %s" % ((", ".join(q["dcols"]) + " ") if q.get("dcols") else "", q["t"])
    else:
        head = "%s %s%s%s%sfrom %s" % ("ungroup select" if q.get("ungroup") else op,
                                     "distinct " if q.get("distinct") else "", cols, " " if cols else "",
                                   ("by " + ", ".join(key_text(n, e) for n, e in q["by"]) + " ") if q["by"] else "",
                                   q["t"])
    if q["where"]:
        head += " where " + ", ".join(cond_text(c, kinds) for c in q["where"])
    return head


def row_value(e, kind, x):
    if e[0] == "col":
        return x
    if isnull(kind, x):
        return NAN if kind == "F" else None
    if kind == "F":
        return x + e[3] if e[2] == "+" else x * e[3]
    y = wrap64(x + e[3] if e[2] == "+" else x * e[3])
    return None if y == NULL64 else y


def arith2(op, ka, a, kb, b):
    """a op b as the engine's atomic verbs give it: integer + and - wrap, a null operand gives
    the null, % divides as floats."""
    if op == "%" or "F" in (ka, kb):
        x = NAN if a is None else float(a)
        y = NAN if b is None else float(b)
        if op == "%":
            return ieee_div(x, y)
        return x + y if op == "+" else x - y
    if a is None or b is None:
        return None
    r = wrap64(a + b if op == "+" else a - b)
    return None if r == NULL64 else r


def arith2r(op, ka, a, kb, b):
    """a op b of two row values (the integer nulls None, the float null NaN)."""
    if "F" in (ka, kb):
        x = NAN if a is None else float(a)
        y = NAN if b is None else float(b)
        return x + y if op == "+" else x - y if op == "-" else x * y
    if a is None or b is None:
        return None
    r = wrap64(a + b if op == "+" else a - b if op == "-" else a * b)
    return None if r == NULL64 else r


def cell(e, tab, rows, kinds):
    """The value of an aggregate expression over the rows of a group."""
    col = lambda c: [tab["vals"][c][i] for i in rows]
    if e[0] == "cnti":
        return len(rows)
    if e[0] == "cdist":  # SQLite's count of the distinct values, its nulls one more value
        c = e[2]
        return SQLDB[0].execute("SELECT COUNT(DISTINCT %s) + COALESCE(MAX(%s IS NULL), 0) FROM T WHERE rowid IN (%s)" %
                                (c, c, ",".join(str(i + 1) for i in rows))).fetchone()[0]
    if e[0] in ("agg", "lam", "lamagg"):
        return agg(e[1], kinds[e[2]], col(e[2]))
    if e[0] == "aggx":
        x = e[2]
        k = expr_kind(x, kinds)
        if x[0] == "arith":
            v = [row_value(x, kinds[x[1]], y) for y in col(x[1])]
        else:
            v = [arith2r(x[1], kinds[x[2]], a, kinds[x[3]], b) for a, b in zip(col(x[2]), col(x[3]))]
        return agg(e[1], k, v)
    if e[0] == "ex":
        ka, kb = expr_kind(e[2], kinds), expr_kind(e[3], kinds)
        return arith2(e[1], ka, cell(e[2], tab, rows, kinds), kb, cell(e[3], tab, rows, kinds))
    if e[0] == "w":
        return agg(e[1], kinds[e[3]], col(e[3]), col(e[2]), kinds[e[2]])
    if e[0] == "gsort":
        k = kinds[e[2]]
        v = sorted(col(e[2]), key=lambda x: sortkey(k, x), reverse=e[1] == ">")
        return canon(k, v if e[3] is None else v[:e[3]])
    if e[0] == "col":
        return canon(kinds[e[1]], col(e[1]))
    raise ValueError(e)


def vec_of(e, vals, kinds):
    """A column of cells as read_vec reads it: lists of values (a group's values, sorted or
    not) make a general list."""
    if e[0] in ("gsort", "col"):
        return ("A", vals)
    return fix0(e, canon(expr_kind(e, kinds), vals))


def fix0(e, v):
    """While -0.0 from avg, med and wavg is kept out, an expected 0.0 of theirs takes -0.0."""
    if avoid("negZeroSubnormal") and e[0] in ("agg", "w", "aggx", "lamagg") and e[1] in ("avg", "med", "wavg"):
        return (v[0], [ZERO if x == POSZ else x for x in v[1]])
    return v


def key_value(e, tab, i):
    if e[0] == "col":
        return tab["vals"][e[1]][i]
    x = tab["vals"][e[1]][i]
    k = tab["kinds"][e[1]]
    if e[0] == "mod":
        return None if x is None else x % e[2]
    return int(not isnull(k, x) and x > e[2])


def resolve(q, tab, db):
    """q with each condition that is not row by row (c>avg c, over the rows the conditions
    before it keep) made a comparison with a constant."""
    if not any(c[0] == "gtavg" for c in q["where"]):
        return q
    w = []
    for c in q["where"]:
        if c[0] == "gtavg":
            rows = sql_rows(db, "T", dict(q, where=w), tab["kinds"])
            m = agg("avg", tab["kinds"][c[1]], [tab["vals"][c[1]][i] for i in rows])
            c = ["notnull", c[1]] if m != m else ["cmp", c[1], ">", m]
        w.append(c)
    return dict(q, where=w)


# the database the reference answer reads (the counts of distinct values ask it group by group)
SQLDB = [None]


def answer(q, tab, db):
    """The reference answer of q over the table tab."""
    SQLDB[0] = db
    q = resolve(q, tab, db)
    kinds = tab["kinds"]
    names = [c for c, _, _ in tab["cols"]]
    op = q["op"]
    if op == "sort":
        rows = sorted(range(tab["n"]), key=lambda i: [sortkey(kinds[c], tab["vals"][c][i]) for c in q["sk"]],
                      reverse=q["dir"] == "xdesc")
        return ("table", [(c, canon(kinds[c], [tab["vals"][c][i] for i in rows])) for c in names])
    if op == "delete":
        if q.get("dcols"):
            return ("table", [(c, canon(kinds[c], tab["vals"][c])) for c in names if c not in q["dcols"]])
        keep = set(sql_rows(db, "T", q, kinds))
        rows = [i for i in range(tab["n"]) if i not in keep]
        return ("table", [(c, canon(kinds[c], [tab["vals"][c][i] for i in rows])) for c in names])
    if not q["by"]:
        rows = sql_rows(db, "T", q, kinds)
        if op == "update":
            out = [[c, kinds[c], list(tab["vals"][c])] for c in names]
            for n, e in q["cols"]:
                k = expr_kind(e, kinds)
                src = tab["vals"][e[1]]
                hit = [x for x in out if x[0] == n]
                if not hit:
                    out.append([n, k, [typed_null(k)] * tab["n"]])
                    hit = [out[-1]]
                for i in rows:
                    hit[0][2][i] = row_value(e, kinds[e[1]], src[i])
            return ("table", [(n, canon(k, v)) for n, k, v in out])
        if not q["cols"]:
            return ("table", [(c, canon(kinds[c], [tab["vals"][c][i] for i in rows])) for c in names])
        if q["cols"][0][1][0] in ("col", "arith"):
            cols = [(n, canon(expr_kind(e, kinds), [row_value(e, kinds[e[1]], tab["vals"][e[1]][i])
                                                    for i in rows])) for n, e in q["cols"]]
            if op == "exec":
                return cols[0][1]
            if q.get("distinct"):
                seen, keep = set(), []
                for j, row in enumerate(zip(*[v[1] for _, v in cols])):
                    if row not in seen:
                        seen.add(row)
                        keep.append(j)
                cols = [(n, (v[0], [v[1][j] for j in keep])) for n, v in cols]
            return ("table", cols)
        if op == "exec":
            e = q["cols"][0][1]
            v = catom(expr_kind(e, kinds), cell(e, tab, rows, kinds))
            if avoid("negZeroSubnormal") and e[0] in ("agg", "w", "aggx", "lamagg") and \
                    e[1] in ("avg", "med", "wavg") and v[1] == POSZ:
                v = (v[0], ZERO)
            return v
        return ("table", [(n, vec_of(e, [cell(e, tab, rows, kinds)], kinds)) for n, e in q["cols"]])
    groups = sql_groups(db, "T", q, kinds)
    if op == "update":
        out = [[c, kinds[c], list(tab["vals"][c])] for c in names]
        for n, e in q["cols"]:
            k = expr_kind(e, kinds)
            hit = [x for x in out if x[0] == n]
            if not hit:
                out.append([n, k, [typed_null(k)] * tab["n"]])
                hit = [out[-1]]
            for g in groups:
                v = cell(e, tab, g, kinds)
                for i in g:
                    hit[0][2][i] = v
        ex = dict(q["cols"])
        return ("table", [(n, fix0(ex[n], canon(k, v)) if n in ex else canon(k, v)) for n, k, v in out])
    keys = [(n, canon(key_kind(e, kinds), [key_value(e, tab, g[0]) for g in groups])) for n, e in q["by"]]
    if op == "exec":
        e = q["cols"][0][1]
        return ("dict", keys[0][1], vec_of(e, [cell(e, tab, g, kinds) for g in groups], kinds))
    if q.get("ungroup"):
        e = q["cols"][0][1]
        tops = [cell(e, tab, g, kinds)[1] for g in groups]
        rep = lambda v: [x for x, t in zip(v, tops) for _ in t]
        return ("table", [(n, (v[0], rep(v[1]))) for n, v in keys] +
                [(q["cols"][0][0], (LETTER[kinds[e[2]]], [x for t in tops for x in t]))])
    if q["cols"]:
        vals = [(n, vec_of(e, [cell(e, tab, g, kinds) for g in groups], kinds)) for n, e in q["cols"]]
    else:
        kn = {n for n, _ in q["by"]}
        vals = [(c, canon(kinds[c], [tab["vals"][c][g[-1]] for g in groups])) for c in names if c not in kn]
    return ("ktable", ("table", keys), ("table", vals))



# ---- joins: lj and ij with a keyed table, aj and wj with a table of quotes ---------------------
def rand_right(r, tab, keys):
    """A table holding keys drawn from tab's values (and others), shared and new value columns."""
    n = r.choice([0, 1, r.randint(2, 12), r.randint(13, 300)])
    cols = []
    for c in keys:
        k = tab["kinds"][c]
        pool = tab["vals"][c] + rand_col(r, k, 3)
        cols.append((c, k, [r.choice(pool) for _ in range(n)]))
    for c, k in (("v", "I64"), ("f", "F"), ("rv", "I64"), ("rf", "F"), ("rs", "S"), ("rd", "D")):
        if r.random() < 0.6:
            cols.append((c, k, rand_col(r, k, n)))
    if len(cols) == len(keys):
        cols.append(("rv", "I64", rand_col(r, "I64", n)))
    return prep({"cols": cols, "n": n})


def rand_quotes(r, tab):
    n = r.choice([0, 1, r.randint(2, 20), r.randint(21, 400), r.randint(401, 3000)])
    syms = tab["vals"]["s"] + ["zz"]
    spread = 0.3 if r.random() < 0.5 else 1.0  # all over the day: long windows move along it
    tm = sorted(r.randint(0, 86399999) if r.random() < spread else r.choice(tab["vals"]["tm"] + [5000])
                or 0 for _ in range(n))
    s2 = tab["vals"]["s2"] + [""]
    cols = [("s", "S", [r.choice(syms) for _ in range(n)]), ("s2", "S", [r.choice(s2) for _ in range(n)]),
            ("tm", "T", tm),
            ("bid", "F", rand_col(r, "F", n)), ("sz", "I64", rand_col(r, "I64", n)),
            ("f", "F", rand_col(r, "F", n))]
    if r.random() < 0.5:  # in runs of one symbol, times rising in each
        order = sorted(range(n), key=lambda i: (cols[0][2][i], cols[2][2][i]))
        cols = [(c, k, [v[i] for i in order]) for c, k, v in cols]
    return prep({"cols": cols, "n": n})


WINS = [0, 1, 1000, 60000, 3600000, 20000000, 40000000]


def gen_join(r, tab):
    u = r.random()
    if u < 0.5:
        keys = r.choice([["s"], ["s"], ["j"], ["s", "j"], ["d"], ["s2", "k"]])
        return {"op": r.choice(["lj", "ij", "lj", "ij", "ej", "uj"]), "keys": keys, "right": rand_right(r, tab, keys)}
    ops = ["aj", "wj", "wj1", "wjb"]
    q = {"op": r.choice(ops), "keys": ["s", "tm"], "right": rand_quotes(r, tab), "forward": r.random() < 0.5}
    if q["op"] == "aj" and r.random() < 0.4:
        q["keys"] = r.choice([["s", "s2", "tm"], ["tm"]])
    if q["op"] == "wjb":  # the builtin itself, with its codes
        q["win"] = [r.choice(WINS), r.choice(WINS + [-5])]
        q["pv"] = r.randint(0, 1)
        q["codes"] = [[r.randint(0, 6), r.choice(["bid", "sz", "f"])] for _ in range(r.randint(1, 3))]
        return q
    if q["op"] != "aj":
        q["win"] = [r.choice(WINS), r.choice(WINS + [-5])]
        fs = ["first", "last", "min", "max", "sum", "avg", "count"]
        q["aggs"] = [[r.choice(fs), r.choice(["bid", "sz", "f"] + (["s"] if r.random() < 0.1 else []))]
                     for _ in range(r.randint(1, 4))]
        q["aggs"] = [a for a in q["aggs"] if a[1] != "s" or a[0] in ("count", "first", "last")] or \
            [["count", "s"]]
    return q


def left_of(tab, q):
    """The left table of a join: wj takes the rows of tab whose time is not null, in time order
    when the join's windows move forward."""
    if q["op"] in ("wj", "wj1", "wjb"):
        rows = [i for i in range(tab["n"]) if tab["vals"]["tm"][i] is not None]
        if q.get("forward"):
            rows.sort(key=lambda i: tab["vals"]["tm"][i])
        return sub_table(tab, rows=rows)
    return tab


def join_text(q, kinds):
    ks = "".join("`" + k for k in q["keys"])
    if q["op"] in ("lj", "ij"):
        return "T %s (%s xkey R)" % (q["op"], ks)
    if q["op"] == "ej":
        return "ej[%s;T;R]" % ks
    if q["op"] == "uj":
        return "T uj R"
    if q["op"] == "aj":
        return "aj[%s;T;R]" % ks
    a, b = q["win"]
    if q["op"] == "wjb":
        cs = [c for _, c in q["codes"]]
        one = "," if len(cs) == 1 else ""
        return "`wj(RS`tm;%s(%s);%s%s;-%d+T`tm;%d+T`tm;WJs;WJe;%d)" % (
            one, ";".join("RS`" + c for c in cs), one, " ".join(str(k) for k, _ in q["codes"]), a, b, q["pv"])
    return "%s[(-%d+T`tm;%d+T`tm);%s;T;(R;%s)]" % (q["op"], a, b, ks,
                                                 ";".join("(%s;`%s)" % (f, c) for f, c in q["aggs"]))


def unique_names(names, taken):
    out = []
    seen = set(taken)
    for n in names:
        m, i = n, 1
        while m in seen:
            m = "%s%d" % (n, i)
            i += 1
        seen.add(m)
        out.append(m)
    return out


def windows(q, tab, R):
    """The quotes' order by symbol and time; each left row's window (first row, one past the
    last) in that order, found as the window join finds it; each row's symbol run."""
    order = sorted(range(R["n"]), key=lambda i: (R["vals"]["s"][i], R["vals"]["tm"][i]))
    qs = [R["vals"]["s"][i] for i in order]
    qt = [R["vals"]["tm"][i] for i in order]
    a, b = q["win"]
    bounds, runs = [], []
    for i in range(tab["n"]):
        s, t = tab["vals"]["s"][i], tab["vals"]["tm"][i]
        S = bisect.bisect_left(qs, s)
        U = bisect.bisect_right(qs, s)
        lo, hi = t - a, t + b
        B = bisect.bisect_left(qt, lo, S, U)
        A = bisect.bisect_right(qt, hi, S, U)
        if q["op"] == "wj1" or q["op"] == "wjb" and not q["pv"]:
            Rw = B
        elif B < U and qt[B] == lo:
            Rw = bisect.bisect_right(qt, lo, S, U) - 1
        else:
            Rw = B - 1 if B > S else B
        W = A if A > Rw else Rw
        bounds.append((Rw, W) if S < U else (0, 0))
        runs.append((S, U) if S < U else (None, 0))
    return order, bounds, runs


def wj_builtin(code, kind, v, bounds):
    """The builtin wj's column for an aggregate code (0 first, 1 last, 2 min, 3 max, 4 sum,
    5 avg, 6 count) over the windows: min, max, sum and avg skip the nulls, as the words do."""
    out = []
    fl = kind == "F"
    for x, y in bounds:
        w = v[x:y]
        if code == 6:
            out.append(len(w))
        elif code == 0:
            out.append(w[0] if w else (NAN if fl else None))
        elif code == 1:
            out.append(w[-1] if w else (NAN if fl else None))
        elif code in (2, 3):
            live = [z for z in w if not isnull(kind, z)]
            if not live:
                big = INF if fl else W64
                out.append(big if code == 2 else -big)
            else:
                out.append(min(live) if code == 2 else max(live))
        elif fl:
            live = [z for z in w if z == z]
            t = exact_sum(live)
            out.append(t if code == 4 else (ieee_div(t, float(len(live))) if live else NAN))
        else:
            live = [z for z in w if z is not None]
            if code == 5:
                out.append(ieee_div(exact_sum([float(z) for z in live]), float(len(live))) if live else NAN)
            else:
                out.append(wrap64(sum(live)))
    k = "F" if fl and code != 6 or code == 5 else "I64"
    return canon(k, [None if k == "I64" and z == NULL64 else z for z in out])


def join_answer(q, tab, db):
    R = q["right"]
    names = [c for c, _, _ in tab["cols"]]
    n = tab["n"]
    if q["op"] == "uj":
        out = [(c, canon(k, v + (R["vals"][c] if c in R["vals"] else [typed_null(k)] * R["n"])))
               for c, k, v in tab["cols"]]
        out += [(c, canon(k, [typed_null(k)] * n + v)) for c, k, v in R["cols"] if c not in tab["vals"]]
        return ("table", out)
    if q["op"] == "ej":
        pairs = list(db.execute("SELECT t.rid, r.rid FROM T t JOIN R r ON %s ORDER BY t.rid, r.rid" %
                                " AND ".join("r.%s IS t.%s" % (k, k) for k in q["keys"])))
        out = [(c, canon(k, [R["vals"][c][j] if c in R["vals"] else v[i] for i, j in pairs]))
               for c, k, v in tab["cols"]]
        out += [(c, canon(k, [v[j] for _, j in pairs])) for c, k, v in R["cols"] if c not in tab["vals"]]
        return ("table", out)
    if q["op"] in ("lj", "ij", "aj"):
        if q["op"] == "aj":
            sq = ("SELECT t.rid, (SELECT r.rid FROM R r WHERE %sr.tm <= t.tm "
                  "ORDER BY r.tm DESC, r.rid DESC LIMIT 1) FROM T t ORDER BY t.rid" %
                  "".join("r.%s IS t.%s AND " % (k, k) for k in q["keys"][:-1]))
        else:
            sq = "SELECT t.rid, (SELECT min(r.rid) FROM R r WHERE %s) FROM T t ORDER BY t.rid" % \
                 " AND ".join("r.%s IS t.%s" % (k, k) for k in q["keys"])
        found = [m for _, m in db.execute(sq)]
        rows = [i for i in range(n) if q["op"] != "ij" or found[i] is not None]
        out = []
        for c in names:
            v = tab["vals"][c]
            if c in R["vals"] and c not in q["keys"]:
                out.append((c, canon(tab["kinds"][c], [v[i] if found[i] is None else R["vals"][c][found[i]]
                                                        for i in rows])))
            else:
                out.append((c, canon(tab["kinds"][c], [v[i] for i in rows])))
        for c, k, v in R["cols"]:
            if c not in q["keys"] and c not in tab["vals"]:
                out.append((c, canon(k, [typed_null(k) if found[i] is None else v[found[i]] for i in rows])))
        return ("table", out)
    order, bounds, _ = windows(q, tab, R)
    if q["op"] == "wjb":
        return ("A", [wj_builtin(code, R["kinds"][c], [R["vals"][c][j] for j in order], bounds)
                      for code, c in q["codes"]])
    wins = [[order[j] for j in range(x, y)] for x, y in bounds]
    out = [(c, canon(tab["kinds"][c], tab["vals"][c])) for c in names]
    cn = unique_names([c for _, c in q["aggs"]], names)
    for (f, c), m in zip(q["aggs"], cn):
        k = R["kinds"][c]
        cells = [agg(f, k, [R["vals"][c][j] for j in w]) for w in wins]
        out.append((m, fix0(["agg", f], canon(agg_kind(f, k), cells))))
    return ("table", out)


def run_join(tab, q, db=None):
    """(expected, got, text) of a join; db, when given, holds tab as T (and tab is loaded)."""
    if q["op"] in ("wj", "wj1", "wjb") or db is None:
        tab = left_of(prep(tab), q)
        load_table("T", tab)
        db = sql_db({"T": tab})
    load_table("R", q["right"])
    sql_db({"R": q["right"]}, db)
    if q["op"] == "wjb":  # the quotes in runs, each row's run bounds
        order, _, runs = windows(q, tab, q["right"])
        load_table("RS", sub_table(q["right"], rows=order))
        korvi.set_global("WJs", np.array([NULL64 if a is None else a for a, _ in runs], dtype=np.int64))
        korvi.set_global("WJe", np.array([b for _, b in runs], dtype=np.int64))
    text = join_text(q, tab["kinds"])
    exp = join_answer(q, tab, db)
    got = engine_answer(text)
    return exp, got, text


def shrink_join(tab, q):
    def fails(t, qq):
        try:
            e, g, _ = run_join(t, qq)
        except (KeyError, IndexError, ValueError, TypeError):
            return False
        return not same(e, g)
    tab = left_of(prep(tab), q)
    cols = set(q["keys"]) | {"s", "tm", "v", "f"}
    t2 = sub_table(tab, cols=cols)
    if fails(t2, q):
        tab = t2
    for side in ("left", "right"):
        chunk = max(1, (tab["n"] if side == "left" else q["right"]["n"]) // 2)
        while chunk:
            rows = list(range(tab["n"] if side == "left" else q["right"]["n"]))
            i = 0
            while i < len(rows):
                trial = rows[:i] + rows[i + chunk:]
                if side == "left":
                    t2, q2 = sub_table(tab, rows=trial), q
                else:
                    t2, q2 = tab, dict(q, right=sub_table(q["right"], rows=trial))
                if fails(t2, q2):
                    tab, q, rows = t2, q2, list(range(len(trial)))
                else:
                    i += chunk
            chunk = chunk // 2 if chunk > 1 else 0
    if "aggs" in q:
        i = 0
        while len(q["aggs"]) > 1 and i < len(q["aggs"]):
            q2 = dict(q, aggs=q["aggs"][:i] + q["aggs"][i + 1:])
            if fails(tab, q2):
                q = q2
            else:
                i += 1
    return tab, q


def check_join(title, tab, q, st, db=None):
    st.queries += 1
    exp, got, text = run_join(tab, q, db)
    if same(exp, got):
        return True
    st.fails += 1
    key = (q["op"], got[0] == "error")
    st.kinds[key] = st.kinds.get(key, 0) + 1
    small, sq = shrink_join(tab, q)
    exp, got, text = run_join(small, sq)
    report(title, small, jenc(sq), exp, got, text, extra="  right: %s" % table_text("R", sq["right"]))
    load_table("T", tab)
    return False


def jenc(q):
    return dict(q, right=enc(q["right"]))


def jdec(q):
    return dict(q, right=dec(q["right"]))


# ---- partitioned databases: written with wcq, opened with loaddb, against the rows joined ------
PART_COLS = ("s", "s2", "j", "v", "b", "e8", "e16", "f", "g", "w", "c", "d", "tm", "p", "k", "u")


def rand_part(r, big=False):
    """A table with its date column first, rows in date order, and dates of empty partitions."""
    n = r.randint(65536, 90000) if big else r.choice([0, 1, r.randint(2, 30), r.randint(31, 2000)])
    base = rand_table(r, n, big=big)
    cols = [c for c in base["cols"] if c[0] in PART_COLS]
    nd = r.randint(1, 5)
    dates = sorted(r.sample(range(8767, 8800), nd))
    pick = sorted(r.randrange(nd) for _ in range(n))
    empty = [d for i, d in enumerate(dates) if i not in set(pick)]
    cols = [("date", "D", [dates[i] for i in pick])] + cols
    return prep({"cols": cols, "n": n, "empty": empty, "part": True})


def write_db(tab, root):
    """The table as a database: the sym file, one directory per date holding the table T."""
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    names = [c for c, _, _ in tab["cols"] if c != "date"]
    syms = sorted({x for c, k, v in tab["cols"] if k == "S" for x in v} | {""})
    korvi.set_global("SY", korvi.symbols(syms))
    korvi.eval('`wcq ("%s/sym";SY;-1;0)' % root)
    dates = sorted(set(tab["vals"]["date"]) | set(tab.get("empty", [])))
    for d in dates:
        rows = [i for i, x in enumerate(tab["vals"]["date"]) if x == d]
        f = "%s/%s/T/" % (root, date_text(d))
        specs = ['("%s.d";%s%s;-1;0)' % (f, "," if len(names) == 1 else "", "".join("`" + c for c in names))]
        for i, (c, k, vals) in enumerate(tab["cols"]):
            if c == "date":
                continue
            v, cast = engine_col(k, [vals[j] for j in rows])
            korvi.set_global("DTp%d" % i, v)
            if k == "S":
                specs.append('("%s%s";SY?DTp%d;#SY;0)' % (f, c, i))
            else:
                specs.append('("%s%s";%s DTp%d;-1;0)' % (f, c, cast, i))
        korvi.eval("`wcq (%s)" % ";".join(specs))
    korvi.eval('loaddb "%s"' % root)
    korvi.eval("Q.PGN:33554432")
    if tab.get("settings"):
        korvi.eval(tab["settings"])


def run_part(tab, q, root, db=None):
    """(expected, got, text) of q over tab as a database at root; db, when given, holds tab as
    T and the database is written."""
    prep(tab)
    if db is None:
        write_db(tab, root)
        db = sql_db({"T": tab})
    text = query_text(q, tab["kinds"])
    exp = answer(q, tab, db)
    got = engine_answer(text)
    return exp, got, text


def check_part(title, tab, q, st, root, db):
    st.queries += 1
    exp, got, text = run_part(tab, q, root, db)
    if same(exp, got):
        return True
    st.fails += 1
    key = ("part " + q["op"], got[0] == "error")
    st.kinds[key] = st.kinds.get(key, 0) + 1

    def fails(t, qq):
        try:
            e, g, _ = run_part(t, qq, root)
        except (KeyError, IndexError, ValueError, TypeError):
            return False
        return not same(e, g)
    # every partition stays (empty when its rows go), so that the database keeps the table
    keep = dict(tab, empty=sorted(set(tab["vals"]["date"]) | set(tab.get("empty", []))))
    small, sq = shrink(keep, q, fails)
    exp, got, text = run_part(small, sq, root)
    gone = sorted(set(small.get("empty", [])) - set(small["vals"]["date"]))
    report(title, small, sq, exp, got, text,
           extra="  (a database of the table partitioned by its date column%s%s)" %
           (", with empty partitions " + " ".join(date_text(d) for d in gone) if gone else "",
            ", then " + small["settings"] if small.get("settings") else ""))
    write_db(tab, root)
    return False


def run_part_seed(r, seed, nq, st, root, big=False):
    tab = rand_part(r, big=big)
    # by default aggregations by other columns than date over few rows join the partitions'
    # columns: Q.PGN -1 sends them partition by partition
    tab["settings"] = r.choice(["", "Q.PGN:-1"])
    write_db(tab, root)
    db = sql_db({"T": tab})
    for qi in range(nq):
        q = gen_query(r, tab, part=True)
        check_part("seed %d partitioned query %d" % (seed, qi), tab, q, st, root, db)
    db.close()

# ---- running cases -----------------------------------------------------------------------------
def prep(tab):
    tab["vals"] = {c: v for c, _, v in tab["cols"]}
    tab["kinds"] = {c: k for c, k, _ in tab["cols"]}
    return tab


def engine_answer(text):
    try:
        return read_value(korvi.eval_qsql(text))
    except korvi.KorviError as e:
        return ("error", str(e).strip().splitlines()[0] if str(e).strip() else "?")


def run_case(tab, q, db=None, loaded=False):
    """(expected, got, query text) of q over tab, tab loaded as T unless loaded says so."""
    prep(tab)
    if not loaded:
        load_table("T", tab)
    db = db or sql_db({"T": tab})
    text = query_text(q, tab["kinds"])
    exp = answer(q, tab, db)
    if q.get("keyed"):
        korvi.eval("K:`s xkey T")
        exp = ("ktable", ("table", [c for c in exp[1] if c[0] == "s"]), ("table", [c for c in exp[1] if c[0] != "s"]))
    got = engine_answer(text)
    return exp, got, text


def failing(tab, q):
    try:
        exp, got, _ = run_case(tab, q)
    except (KeyError, IndexError, ValueError, TypeError):  # a shape the reference does not take
        return False
    return not same(exp, got)


def used_cols(q):
    s = set()

    def walk(x):
        if isinstance(x, list):
            for y in x:
                walk(y)
        elif isinstance(x, str):
            s.add(x)
    walk([q["cols"], q["by"], q["where"], q.get("dcols", []), q.get("sk", [])])
    return s


def sub_table(tab, rows=None, cols=None):
    cs = [c for c in tab["cols"] if cols is None or c[0] in cols]
    if rows is not None:
        cs = [(c, k, [v[i] for i in rows]) for c, k, v in cs]
    return prep({"cols": cs, "n": len(cs[0][2]) if cs else 0, "empty": tab.get("empty", []),
                 "part": tab.get("part", False), "settings": tab.get("settings", "")})


def shrink(tab, q, check):
    """A smaller table and query that still fail check: columns the query does not name, then
    rows (halves, quarters ... single rows), then the query's parts."""
    t2 = sub_table(tab, cols=used_cols(q) | {"s", "date"})
    if check(t2, q):
        tab = t2
    rows = list(range(tab["n"]))
    chunk = max(1, len(rows) // 2)
    while chunk >= 1 and rows:
        i = 0
        changed = False
        while i < len(rows):
            trial = rows[:i] + rows[i + chunk:]
            t2 = sub_table(tab, rows=trial)
            if check(t2, q):
                rows = trial
                changed = True
            else:
                i += chunk
        if chunk == 1 and not changed:
            break
        chunk = max(1, chunk // 2) if chunk > 1 else (1 if changed else 0)
    tab = sub_table(tab, rows=rows)
    for part in ("cols", "by", "where"):
        i = 0
        while i < len(q[part]):
            q2 = dict(q, **{part: q[part][:i] + q[part][i + 1:]})
            if (part != "cols" or q2["cols"] or q["op"] == "select" and not q.get("ungroup")) and \
                    (q2["by"] or not q.get("ungroup")) and check(tab, q2):
                q = q2
            else:
                i += 1
    t2 = sub_table(tab, cols=used_cols(q) | {"s", "date"})
    if check(t2, q):
        tab = t2
    return tab, q


def enc(tab):
    """The table for cases.jsonl: floats as their hex text, exactly."""
    return [[c, k, [x.hex() if k == "F" else x for x in v]] for c, k, v in tab["cols"]]


def dec(cols):
    return prep({"cols": [(c, k, [float.fromhex(x) if k == "F" else x for x in v]) for c, k, v in cols],
                 "n": len(cols[0][2]) if cols else 0})


def report(title, tab, q, exp, got, text, extra=""):
    print("FAIL %s" % title)
    print("  table: %s" % table_text("T", tab))
    if extra:
        print(extra)
    print("  query: %s" % text)
    print("  expected: %s" % show(exp))
    print("  got:      %s" % show(got))
    case = {"name": title, "table": enc(tab), "query": q}
    if tab.get("part"):
        case.update(part=True, empty=tab["empty"], settings=tab.get("settings", ""))
    print("  case: %s" % json.dumps(case))
    sys.stdout.flush()


def show(v):
    s = repr(v)
    return s if len(s) < 2000 else s[:2000] + "..."


def sizes(r):
    u = r.random()
    if u < 0.04:
        return 0
    if u < 0.1:
        return 1
    if u < 0.75:
        return r.randint(2, 40)
    return r.randint(41, 3000)


class Stats:
    def __init__(self):
        self.queries = 0
        self.fails = 0
        self.kinds = {}


def check_one(title, tab, q, db, st, loaded=True):
    st.queries += 1
    exp, got, text = run_case(tab, q, db, loaded=loaded)
    if same(exp, got):
        return True
    st.fails += 1
    key = (q["op"], got[0] == "error")
    st.kinds[key] = st.kinds.get(key, 0) + 1
    small, sq = shrink(tab, json.loads(json.dumps(q)), lambda t, qq: failing(t, qq))
    exp2, got2, text2 = run_case(small, sq)
    report(title, small, sq, exp2, got2, text2)
    load_table("T", tab)
    return False


def run_seed(seed, nq, st, big=0):
    """nq random queries over four random tables, joins and a partitioned database; big 1 makes
    the first table large, big 2 the database."""
    r = random.Random(seed)
    ntab = 4
    for ti in range(ntab):
        big_t = big == 1 and ti == 0
        n = r.randint(65536, 100000) if big_t else sizes(r)
        tab = prep(rand_table(r, n, big=big_t))
        load_table("T", tab)
        db = sql_db({"T": tab})
        for qi in range(nq // 16 if big_t else nq // ntab):
            q = gen_query(r, tab)
            check_one("seed %d table %d query %d" % (seed, ti, qi), tab, q, db, st)
        # the counts of distinct values, from a stream of their own (the others' stay as they were)
        rd = random.Random(seed * 1000003 + ti)
        for qi in range(nq // 80 if big_t else nq // 40):
            q = gen_cdist(rd, tab)
            check_one("seed %d table %d distinct %d" % (seed, ti, qi), tab, q, db, st)
        if n <= 5000:
            for qi in range(nq // 40):
                q = gen_join(r, tab)
                check_join("seed %d table %d join %d" % (seed, ti, qi), tab, q, st,
                           None if q["op"] in ("wj", "wj1", "wjb") else db)
                load_table("T", tab)
        db.close()
    root = tempfile.mkdtemp(prefix="korvi_diff_")
    try:
        run_part_seed(r, seed, nq // 16 if big == 2 else nq // 8, st, root, big=big == 2)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_cases(st):
    if not os.path.exists(CASES):
        return
    with open(CASES) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            c = json.loads(line)
            if c.get("known") in AVOID:
                continue
            tab = dec(c["table"])
            if c.get("part"):
                root = tempfile.mkdtemp(prefix="korvi_diff_")
                try:
                    tab.update(empty=c.get("empty", []), part=True, settings=c.get("settings", ""))
                    write_db(tab, root)
                    check_part("case %s" % c.get("name", "?"), tab, c["query"], st, root,
                               sql_db({"T": prep(tab)}))
                finally:
                    shutil.rmtree(root, ignore_errors=True)
                continue
            if "right" in c["query"]:
                check_join("case %s" % c.get("name", "?"), tab, jdec(c["query"]), st)
                continue
            st.queries += 1
            exp, got, text = run_case(tab, c["query"])
            if not same(exp, got):
                st.fails += 1
                report("case %s" % c.get("name", "?"), tab, c["query"], exp, got, text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seeds", type=int, help="run this many new random seeds")
    ap.add_argument("--minutes", type=float, help="run new random seeds for this long")
    ap.add_argument("--seed", type=int, action="append", help="run this seed (repeatable)")
    ap.add_argument("--queries", type=int, default=400, help="queries per seed")
    ap.add_argument("--avoid-known", action="store_true",
                    help="keep out the shapes of the faults being mended: " + ", ".join(sorted(KNOWN)))
    ap.add_argument("--no-cases", action="store_true", help="skip the fixed cases of cases.jsonl")
    ap.add_argument("--cases", action="store_true", help="run the fixed cases of cases.jsonl alone")
    a = ap.parse_args()
    if a.avoid_known:
        AVOID.update(KNOWN)
    korvi.init()
    korvi.set_diagnostics(False)
    st = Stats()
    t0 = time.time()
    fixed = not (a.seeds or a.minutes or a.seed)
    if (fixed or a.cases) and not a.no_cases:
        run_cases(st)
    if a.cases:
        seeds = []
    elif a.seed:
        seeds = a.seed
    elif fixed:
        seeds = FIXED_SEEDS
    else:
        seeds = None
    if seeds is not None:
        for i, s in enumerate(seeds):
            run_seed(s, a.queries, st, big=[1, 0, 2, 0][i % 4])
    else:
        rs = random.SystemRandom()
        i = 0
        while (a.seeds and i < a.seeds) or (a.minutes and time.time() - t0 < a.minutes * 60):
            s = rs.randrange(2**31)
            print("seed %d" % s)
            sys.stdout.flush()
            run_seed(s, a.queries, st, big=[1, 0, 2][i % 3])
            i += 1
    print("%d queries, %d wrong, %.1f s, threads %s" % (st.queries, st.fails, time.time() - t0,
                                                       os.environ.get("KORVI_THREADS", "all")))
    if st.kinds:
        print("wrong by kind: %s" % st.kinds)
    return 1 if st.fails else 0


if __name__ == "__main__":
    sys.exit(main())
