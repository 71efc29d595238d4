#!/usr/bin/env python3
"""Runs one transcript file through the korvi host.

A transcript is a table of cases. A line "> src" is a source line; the lines after it, up to
the next source line, blank line or comment ("-- ..."), are the display text it must print
(an error prints its error text, such as 'type; standard error is merged into the output).
Each file runs in one process, so earlier lines can set up later ones. The host is started
with -t in the transcript's own folder (scripts it loads are named relative to it): after
each line it prints the record separator 0x1e on a line of its own. Comment lines
"-- env NAME=VALUE" at the top of a file set variables for its host (KORVI_HOME= runs it
without the standard library); "-- tmpdir" there runs the host in a fresh temporary folder
instead, removed afterwards, so files the transcript writes never meet another run's;
"-- nocolour" compares the output with its colour sequences (ESC [ ... m) removed;
"-- nostderr" leaves standard error out (for lines that carry timings). KORVI_T_PRELUDE, when
set, is a source line run before the transcript's, its output not compared (`agth 1, say).
"""
import os, re, shutil, subprocess, sys, tempfile

def parse(path):
    cases, cur = [], None
    for no, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if line.startswith("> "):
            cur = [no, line[2:], []]
            cases.append(cur)
        elif line.strip() == "" or line.startswith("-- "):
            cur = None if cur is None or cur[2] or line.startswith("-- ") else cur
        elif cur is not None:
            cur[2].append(line)
        else:
            sys.exit(f"{path}:{no}: expected text with no source line before it")
    return cases

def main():
    host, path = sys.argv[1], sys.argv[2]
    cases = parse(path)
    src = "".join(c[1] + "\n" for c in cases)
    pre = os.environ.get("KORVI_T_PRELUDE", "")
    if pre:
        src = pre + "\n" + src
    env = {"KORVI_DIAG": "0", "PATH": "/usr/bin:/bin"}
    cwd = os.path.dirname(os.path.abspath(path))
    tmp = None
    nocolour = nostderr = False
    for k in ("KORVI_RESOLVE", "KORVI_THREADS"):  # the assignment route switch, the pool size
        if k in os.environ:
            env[k] = os.environ[k]
    for raw in open(path, encoding="utf-8"):
        if not raw.startswith("-- "):
            break
        if raw.startswith("-- env ") and "=" in raw:
            k, v = raw[7:].rstrip("\n").split("=", 1)
            env[k.strip()] = v
        elif raw.strip() == "-- tmpdir":
            tmp = cwd = tempfile.mkdtemp(prefix="korvi_t_")
        elif raw.strip() == "-- nocolour":
            nocolour = True
        elif raw.strip() == "-- nostderr":
            nostderr = True
    # the host's time: 280 s, or what a sanitizer build gives its tests
    limit = int(os.environ.get("KORVI_T_TIMEOUT", "300")) - 20
    try:
        p = subprocess.run([os.path.abspath(host), "-t"], input=src.encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL if nostderr else subprocess.STDOUT,
                           timeout=limit, env=env, cwd=cwd)
    finally:
        if tmp:
            shutil.rmtree(tmp, ignore_errors=True)
    text = p.stdout
    if nocolour:
        text = re.sub(rb"\x1b\[[0-9;]*m", b"", text)
    out = text.decode("utf-8", "replace").split("\x1e\n")
    if pre:
        out = out[1:]
    bad = 0
    for i, (no, code, want) in enumerate(cases):
        got = out[i].splitlines() if i < len(out) else ["<no output: host ended>"]
        if got != want:
            bad += 1
            print(f"{path}:{no}: {code}\n  want: {want}\n  got:  {got}")
    if p.returncode not in (0,):
        print(f"host exited with {p.returncode}")
        bad += 1
    print(f"{len(cases) - bad if bad <= len(cases) else 0}/{len(cases)} cases pass")
    sys.exit(1 if bad else 0)

if __name__ == "__main__":
    main()
