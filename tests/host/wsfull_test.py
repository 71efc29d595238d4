#!/usr/bin/env python3
"""The host under a lowered address-space limit: it starts with room to spare, a value larger
than what can still be mapped fails its statement with 'wsfull while the session and its
globals live on, and memory that fails deep inside a kernel ends the process with 'OOM and a
newline. Every refused request is refused before it is mapped, so the run touches little
memory."""
import os, resource, subprocess, sys

HOST = os.path.abspath(sys.argv[1])
failed = []  # (name, what was seen)

def run(src, limit):
    """status, output and error text of the host reading src under an address-space limit"""
    lower = lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    p = subprocess.run([HOST], input=src.encode(), capture_output=True, timeout=120,
                       env={"PATH": "/usr/bin:/bin", "KORVI_DIAG": "0"}, preexec_fn=lower)
    return p.returncode, p.stdout.decode(), p.stderr.decode()

GiB = 1 << 30
# (statement, its result or the first line of its error): the refusals, then work that fits,
# then the globals set before them; the refused assignment set nothing
CASES = [
    ("a:42;b:`x`y!1 2", None),
    ("4000000000#1.5", "'wsfull"),
    ("1000000000?0", "'wsfull"),
    ("big:4000000000#1.0", "'wsfull"),
    ("500000000?1.0", "'wsfull"),
    ("600000000#`a`b", "'wsfull"),
    ("0.5*!3000000000", "'wsfull"),
    ("#y:1000000#1.0", "1000000"),
    ("(a;b`y;+/10 20)", "42 2 30"),
    ("big", "'big"),
]
src = "".join(s + "\n" for s, _ in CASES)
for limit in (1 * GiB, 4 * GiB):
    rc, out, err = run(src, limit)
    got = out.splitlines() + [l for l in err.splitlines() if l.startswith("'")]
    want = [w for _, w in CASES if w and not w.startswith("'")] + [w for _, w in CASES if w and w.startswith("'")]
    if rc != 0 or got != want:
        failed.append((f"session at {limit >> 30} GiB", (rc, out, err)))

# a statement's large values that cannot be mapped beside a vector of 800 MB: joins (of one type,
# widened to a general list), `?` and gathers, where, the grade of group, find, the equi-join's
# pairs, the sort of a grouping's keys; each fails its statement and the session goes on
LARGE = [
    ("x:100000000#2", None),
    ("#x,x", "'wsfull"),
    ("#x,1.5", "'wsfull"),
    ("#100000000?x", "'wsfull"),
    ("#x@100000000?100", "'wsfull"),
    ("#&x>0", "'wsfull"),
    ("#=x", "'wsfull"),
    ("#x?x", "'wsfull"),
    ("#(([]k:x) ij ([k:!1000]v:1000#1))`k", "'wsfull"),
    ("#select c:count i by x,y from ([]x:x;y:x)", "'wsfull"),
    ("#x", "100000000"),
]
rc, out, err = run("".join(s + "\n" for s, _ in LARGE), 1500 * 1000 * 1000)
got = out.splitlines() + [l for l in err.splitlines() if l.startswith("'")]
want = [w for _, w in LARGE if w and not w.startswith("'")] + [w for _, w in LARGE if w and w.startswith("'")]
if rc != 0 or got != want:
    failed.append(("large values at 1.5 GB", (rc, out, err)))

# random floats are scaled in their one block (600 MB fit where two do not); a join of two
# 400 MB vectors does not fit beside them
rc, out, err = run("#75000000?1.0\nx:100000000?1000000\n#y:x,x\n#x\n", 1500 * 1000 * 1000)
if (rc, out.splitlines(), [l for l in err.splitlines() if l.startswith("'")]) != (0, ["75000000", "100000000"], ["'wsfull"]):
    failed.append(("floats and a join at 1.5 GB", (rc, out, err)))

# a released 2 GiB block is kept mapped; a mapping that then finds no room gives it back first
rc, out, err = run("a:200000000#1.0\na:0\n#b:100000000#1.0\n", 3 * GiB)
if (rc, out) != (0, "100000000\n"):
    failed.append(("kept blocks given back for room", (rc, out, err)))

# a partitioned table whose columns need more address space than is left: the aggregation that
# would map every partition's columns at once goes partition by partition, with the answer of a
# run without a limit
import tempfile
with tempfile.TemporaryDirectory() as d:
    mk = ("n:2000000;wt:{[p]f:\"db/\",p,\"/t/\";`wcq ((f,\".d\";`s`px;-1;0);(f,\"s\";n#0 1 2i;3;0);"
          "(f,\"px\";0.5*n?1000;-1;0))}\nwt'\"2021.01.0\",/:$1+!8;\n"
          "`wcq ((\"db/sym\";`a`b`c;-1;0);(\"db/2021.01.01/t/.d\";`s`px;-1;0));\n")
    q = "\\l db\n`ser select sum px, count i by s from t\n"
    def run_in(src, limit):
        lower = lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        p = subprocess.run([HOST], input=src.encode(), capture_output=True, timeout=120, cwd=d,
                           env={"PATH": "/usr/bin:/bin", "KORVI_DIAG": "0"}, preexec_fn=lower)
        return p.returncode, p.stdout.decode(), p.stderr.decode()
    run_in(mk, resource.RLIM_INFINITY)
    rc, whole, err = run_in(q, resource.RLIM_INFINITY)
    rc2, room, _ = run_in("(`mav 0)1\n", 1 * GiB)
    cols = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(os.path.join(d, "db")) for f in fs)
    limit = GiB - int(room) + cols * 45 // 100  # the process as it starts, and 45% of the columns
    got = run_in(q, limit)
    if rc or not whole.startswith("0x") or got != (0, whole, ""):
        failed.append(("partitions one by one", (rc, whole, err, got)))

# memory that runs out inside a kernel (the sum of two floats of 480 MB): the process ends, its
# text whole on both streams
rc, out, err = run("a:1\nb:60000000#1.0\nb+b\na\n", 1 * GiB)
if (rc, out, err) != (1, "'OOM\n", "OOM\n"):
    failed.append(("OOM", (rc, out, err)))

for name, seen in failed:
    print(f"FAIL {name}: {seen!r}")
sys.exit(1 if failed else 0)
