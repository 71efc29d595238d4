#!/usr/bin/env python3
"""The chart builtins sized from the terminal: cdl and the quick form of plt run in the korvi
console on pseudo-terminals of several sizes. Each statement prints "<...>" around numbers
that describe the chart: its lines, and for cdl the candles it shows (every row of every candle
holds a glyph with two colour sequences, so escapes / (2 x rows) is the candle count)."""
import os, re, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyrun import Session

HOST = os.path.abspath(sys.argv[1])
fails = 0


def check(name, cond, detail=""):
    global fails
    if not cond:
        fails += 1
        print(f"FAIL {name}: {detail}")


# c: the candles shown and the rows of a cdl chart of n bars, every one from 0 to 2
CDL = ('{t:`cdl (x#1.0;x#2.0;x#0.0;x#1.5);r:+/"\\n"=t;-1 "<",($r),"|",($(+/(`c$27)=t)%2*r),">"}[@];')
# the lines and the byte count of the first line (label, " │", blank cells) of a quick chart
PLT = ('{t:`plt x;-1 "<",($+/"\\n"=t),"|",($t?"\\n"),"|",($+/(`c$27)=t),">"}[@];')
# colour 2 of the full form: on, as descriptor 1 is the terminal
FULL = ('{t:`plt (,0 1.0;();20 2 0 0 0 2;4#0n;"";"";"";();();());-1 "<",($+/(`c$27)=t),">"}[0];')


def cdl(n):
    return CDL.replace("@", str(n))


def plt(arg):
    return PLT.replace("@", arg)


def results(rows, cols, lines):
    with tempfile.TemporaryDirectory() as home:
        s = Session(HOST, home, rows=rows, cols=cols)
        try:
            s.wait_raw(b"\x1b[?2004h", 10)
            got = []
            for ln in lines:
                mark = len(s.raw)
                s.type(ln.encode() + b"\r")
                pat = re.compile(rb"<([0-9.| ]+)>")
                ok = s.wait_raw(b">\r\n", 10) and s.wait(lambda t: pat.search(s.raw[mark:]), 10)
                m = pat.search(s.raw[mark:])
                got.append(m.group(1).decode() if m else None)
            return got
        finally:
            s.close()


# 80 x 24: at most 35 candles, 15 rows; the quick form takes 69 x 15
got = results(24, 80, [cdl(300), cdl(20), plt("1 1 1.0"), plt("(1 1 1.0;500;500)"), FULL])
check("300 bars on 80 columns", got[0] == "15|35.0", got)
check("20 bars on 80 columns", got[1] == "15|20.0", got)
check("quick form default size", got[2] == "15|81|0", got)  # 8 + 4 + 69 bytes
check("quick form largest size", got[3] == "20|81|0", got)  # 69 = min(80 - 11, 200) columns
check("colour 2 on a terminal", got[4] not in (None, "0"), got)
# 14 rows: 10 price rows; 8 rows: 15 (and the quick form its default 70 x 15); fewer than 21
# columns: the default 120 candles
got = results(14, 80, [cdl(300), plt("1 1 1.0")])
check("14 rows", got[0] == "10|35.0", got)
check("quick form on 14 rows", got[1] == "10|81|0", got)
got = results(8, 100, [cdl(300), plt("1 1 1.0")])
check("8 rows", got[0] == "15|45.0", got)
check("quick form on 8 rows", got[1] == "15|82|0", got)
got = results(24, 20, [cdl(300)])
check("20 columns", got[0] == "15|120.0", got)

print("chart_tty: %d failures" % fails)
sys.exit(1 if fails else 0)
