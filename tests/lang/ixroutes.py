#!/usr/bin/env python3
"""Indexed assignment into random nested values (lists, vectors, dicts, tables) along mostly
valid random paths, run through the host with the resolved route of assignment on and off: the
two must print the same, a failed assignment must leave its variable, and a target shared with
another variable must stay as it was. Arguments: the host binary, a seed, the case count."""
import random, subprocess, sys
host = sys.argv[1]; random.seed(int(sys.argv[2])); N = int(sys.argv[3])
VEC = ["1 2 3", "1.5 2.5 3.5", "\"abc\"", "`x`y`z", "10 20 30", "2000.01.01 2000.01.02 2000.01.03"]
def gen(d):
    r = random.random()
    if d >= 3 or r < 0.25: return ("vec", random.choice(VEC), 3)
    if r < 0.45: return ("list", [gen(d + 1) for _ in range(3)])
    if r < 0.72:
        ks = random.sample("abc", random.randint(1, 3)); return ("dict", ks, [gen(d + 1) for _ in ks])
    ks = random.sample("abc", random.randint(1, 3))
    return ("table", ks, [random.choice(["1 2 3", "`p`q`r", "1.5 2 3", "(1 2;3 4;5 6)"]) for _ in ks])
def show(v):
    if v[0] == "vec": return v[1]
    if v[0] == "list": return "(" + ";".join(show(x) for x in v[1]) + ")"
    if v[0] == "dict":
        if len(v[1]) == 1: return "(,`" + v[1][0] + ")!,(" + show(v[2][0]) + ")"
        return "`" + "`".join(v[1]) + "!(" + ";".join(show(x) for x in v[2]) + ")"
    return "([]" + ";".join(k + ":" + c for k, c in zip(v[1], v[2])) + ")"
def path(v, n):
    out = []
    while len(out) < n:
        r = random.random()
        if v[0] == "vec":
            out.append(random.choice(["0", "1", "2", "0 2", "5"] if r < 0.9 else ["::", "`a"])); break
        if v[0] == "list":
            if r < 0.1: out.append("::"); v = v[1][0]; continue
            if r < 0.15: out.append("0 1"); v = v[1][0]; continue
            j = random.randrange(3); out.append(str(j)); v = v[1][j]; continue
        if v[0] == "dict":
            if r < 0.15: out.append("`d"); v = v[2][0]; continue
            if r < 0.25 and len(v[1]) > 1: out.append("`" + "`".join(v[1][:2])); v = v[2][0]; continue
            j = random.randrange(len(v[1])); out.append("`" + v[1][j]); v = v[2][j]; continue
        # a table: a column, a row, or a new column
        if r < 0.4:
            j = random.randrange(len(v[1])); out.append("`" + v[1][j]); v = ("vec", v[2][j], 3); continue
        if r < 0.5: out.append("`d"); v = ("vec", "1 2 3", 3); continue
        out.append(random.choice(["0", "1", "2", "0 1", "::"]))
        if len(out) < n: out.append("`" + random.choice(v[1] + ["d"]))
        break
    return ";".join(out)
values = ["9", "`q", "1.5", "9 8 7", "(1;2;3)", "`a`b!1 2", "\"z\"", "()", "(9;`r)", "0N", "(1 2;3 4;5 6)"]
verbs = [":", ":", ":", "+:", ",:", "|:", "-:", "#:", "@:"]
lines = []
for _ in range(N):
    v = gen(0); t = show(v); p = path(v, random.randint(1, 4)); y = random.choice(values); f = random.choice(verbs)
    if random.random() < 0.3: lines.append(f"{{x:{t}; x[{p}]{f}{y}; x}}[]")
    else:
        sh = random.random() < 0.2
        lines += [f"x:{t}" + ("; y:x" if sh else ""), f"x[{p}]{f}{y}", "`k x"] + (["`k y", f"`k ({t})"] if sh else [])
src = "".join(l + "\n" for l in lines)
def run(on):
    env = {"KORVI_DIAG": "0", "PATH": "/usr/bin:/bin", "KORVI_RESOLVE": on}
    p = subprocess.run([host, "-t"], input=src.encode(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=900)
    return p.stdout.decode("utf-8", "replace").split("\x1e\n"), p.returncode
a, ra = run("1"); b, rb = run("0")
bad = 0
for k, l in enumerate(lines):
    x = a[k] if k < len(a) else "<none>"; z = b[k] if k < len(b) else "<none>"
    if x != z:
        bad += 1
        if bad <= 8: print("DIFF", lines[max(0, k - 2):k + 1], "\n  on: ", repr(x[:400]), "\n  off:", repr(z[:400]))
lost = [lines[k - 1] for k, l in enumerate(lines) if l == "`k x" and k < len(a) and "'x" in a[k]]
shared = [lines[k - 2] for k, l in enumerate(lines) if l == "`k y" and k + 1 < len(a) and a[k] != a[k + 1]]
for l in lost[:5]: print("LOST after", l)
for l in shared[:5]: print("SHARED target changed by", l)
print(f"{len(lines)} lines, {bad} differ, {len(lost)} variables lost, {len(shared)} shared targets changed")
sys.exit(1 if bad or lost or shared or ra or rb else 0)
