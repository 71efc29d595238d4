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

# memory that runs out inside a kernel (floats of 25 MB of bools): the process ends, its text
# whole on both streams
rc, out, err = run("a:1\nb:200000000#01b\n0.5*b\na\n", 1 * GiB)
if (rc, out, err) != (1, "'OOM\n", "OOM\n"):
    failed.append(("OOM", (rc, out, err)))

for name, seen in failed:
    print(f"FAIL {name}: {seen!r}")
sys.exit(1 if failed else 0)
