#!/usr/bin/env python3
"""The 22 TPC-H queries of queries.k checked against SQLite over the same generated files.

    check.py KORVI DIR [SF]

Generates the data at scale factor SF (default 0.01) into DIR unless gen.py made it there, runs every
query of queries.k in one korvi process (each answer written as JSON), runs the standard SQL
text of queries.sql in SQLite (adapted where SQLite lacks a form: date arithmetic, extract,
substring), and compares the answers row by row: the same rows in the same order, text and
integers equal, floats to a relative 1e-9. Exits 1 naming each query that differs.
"""
import json
import math
import os
import re
import sqlite3
import subprocess
import sys

import pandas as pd

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = ["region", "nation", "supplier", "customer", "part", "partsupp", "orders", "lineitem"]


def sql_queries():
    """the statements of queries.sql by name: q01 ... q22"""
    text = open(os.path.join(HERE, "queries.sql")).read()
    parts = re.split(r"^-- (q\d\d)\n", text, flags=re.M)
    return {parts[i]: parts[i + 1].strip().rstrip(";") for i in range(1, len(parts), 2)}


def for_sqlite(q):
    """the standard text in SQLite's forms: dates are yyyy-mm-dd text"""
    q = re.sub(r"date '([\d-]+)' ([-+]) interval '(\d+)' (day|month|year)",
               lambda m: f"date('{m[1]}', '{m[2]}{m[3]} {m[4]}')", q)
    q = re.sub(r"date ('[\d-]+')", r"\1", q)
    q = re.sub(r"extract\(year from (\w+)\)", r"cast(strftime('%Y', \1) as integer)", q)
    q = re.sub(r"substring\((\w+) from (\d+) for (\d+)\)", r"substr(\1, \2, \3)", q)
    # decimal constants, as the standard means them (SQLite's doubles give 0.06+0.01 < 0.07)
    return q.replace("0.06 - 0.01", "0.05").replace("0.06 + 0.01", "0.07")


def sqlite_answers(d):
    con = sqlite3.connect(":memory:")
    for t in TABLES:
        pd.read_csv(os.path.join(d, t + ".csv"), keep_default_na=False).to_sql(t, con, index=False)
    for ix in ["lineitem(l_orderkey)", "lineitem(l_partkey, l_suppkey)", "partsupp(ps_partkey)",
               "orders(o_orderkey)", "orders(o_custkey)", "part(p_partkey)", "supplier(s_suppkey)",
               "customer(c_custkey)"]:
        con.execute(f"create index i{abs(hash(ix))} on {ix}")
    con.execute("pragma case_sensitive_like = on")
    return {n: con.execute(for_sqlite(q)).fetchall() for n, q in sql_queries().items()}


def korvi_answers(korvi, d, out):
    names = sorted(sql_queries())
    lines = [f"\\l {os.path.join(HERE, 'queries.k')}", f'tpchload "{d}"']
    lines += [f'"{out}/{n}.json" 0: ,`j {n}[]' for n in names]
    env = dict(os.environ, KORVI_DIAG="0")
    p = subprocess.run([korvi], input="\n".join(lines) + "\n", text=True, capture_output=True, env=env)
    ans = {}
    for n in names:
        f = os.path.join(out, n + ".json")
        ans[n] = [list(r.values()) for r in json.load(open(f))] if os.path.exists(f) else None
    return ans, p.stdout + p.stderr


def same(a, b):
    if b is None and a == 0:  # a sum of no rows: 0 here, NULL in SQL
        return True
    if isinstance(a, float) or isinstance(b, float):
        if a is None or b is None or isinstance(a, str) or isinstance(b, str):
            return False
        return a == b or math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)
    return a == b


def differ(k, s):
    """why two answers differ, or None"""
    if k is None:
        return "korvi gave no answer"
    if len(k) != len(s):
        return f"{len(k)} rows against {len(s)}"
    for i, (kr, sr) in enumerate(zip(k, s)):
        if len(kr) != len(sr) or not all(same(x, y) for x, y in zip(kr, sr)):
            return f"row {i}: {kr} against {list(sr)}"
    return None


def main():
    korvi, d = sys.argv[1], sys.argv[2]
    sf = float(sys.argv[3]) if len(sys.argv) > 3 else 0.01
    li = os.path.join(d, "lineitem.csv")
    if not os.path.exists(li) or os.path.getmtime(li) < os.path.getmtime(os.path.join(HERE, "gen.py")):
        sys.path.insert(0, HERE)
        import gen
        gen.gen(sf, d)
    out = os.path.join(d, "korvi")
    os.makedirs(out, exist_ok=True)
    for f in os.listdir(out):
        os.remove(os.path.join(out, f))
    ka, log = korvi_answers(korvi, d, out)
    sa = sqlite_answers(d)
    bad = 0
    for n in sorted(sa):
        why = differ(ka[n], sa[n])
        if why:
            bad += 1
            print(f"{n}: {why}")
        elif not sa[n]:
            print(f"{n}: no rows (the data make the answer empty)")
    if bad:
        print(log[-3000:])
    print(f"{22 - bad} of 22 queries as SQLite answers them")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
