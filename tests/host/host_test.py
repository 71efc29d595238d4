#!/usr/bin/env python3
"""Drives the korvi host program: its options, the home lookup, a script with arguments, the
exit status after a failing script, the end of input at \\\\ and the printing of results."""
import os, subprocess, sys, tempfile

HOST = os.path.abspath(sys.argv[1])
LIB = os.path.abspath(sys.argv[2])
fails = 0

def run(args, stdin="", env=None, cwd=None):
    e = {"PATH": "/usr/bin:/bin", "KORVI_DIAG": "0"}
    e.update(env or {})
    p = subprocess.run([HOST] + args, input=stdin.encode(), capture_output=True, env=e,
                       cwd=cwd, timeout=60)
    return p.returncode, p.stdout.decode(), p.stderr.decode()

def check(name, cond, detail=""):
    global fails
    if not cond:
        fails += 1
        print(f"FAIL {name}: {detail}")

# a plain result: exactly its text, nothing on standard error, no banner or prompt off a terminal
rc, out, err = run([], "1+2\n")
check("1+2", (rc, out, err) == (0, "3\n", ""), repr((rc, out, err)))

# help and version on standard output, status 0
rc, out, err = run(["--help"])
check("--help", rc == 0 and out.startswith("usage: korvi [options] [script [args...]]")
      and "KORVI_HOME" in out and "home in use: " + LIB in out and "\\\\" in out and not err,
      repr((rc, out, err)))
rc, out, _ = run(["-h"], env={"KORVI_HOME": ""})
check("-h without a home", rc == 0 and "home in use: (none)" in out, repr(out))
rc, out, _ = run(["--version"])
check("--version", (rc, out) == (0, "korvi 2.9.0\n"), repr((rc, out)))

# an unknown option: usage on standard error, status 2, nothing run
rc, out, err = run(["-q"], "1+2\n")
check("bad option", rc == 2 and out == "" and "unknown option -q" in err and "usage: korvi" in err,
      repr((rc, out, err)))

with tempfile.TemporaryDirectory() as d:
    good = os.path.join(d, "good.k")
    with open(good, "w") as f:
        f.write("a:20+1\na\nb:.[{`argv x};,2;{x}]\n")
    bad = os.path.join(d, "bad.k")
    with open(bad, "w") as f:
        f.write("c:1\nc+`x\nc:2\n")
    # the script runs before standard input; its arguments are not loaded as scripts
    rc, out, err = run([good, "first", "second"], "a*2\nb\n")
    lines = out.splitlines()
    check("script with arguments", rc == 0 and lines[:2] == ["21", "42"] and not err,
          repr((rc, out, err)))
    # argv: "korvi", the script, then its arguments
    check("argv of the script", lines[2:] == ['"first"'], repr(lines))
    rc, out, _ = run([good, "x"], "`argv 0\n`argv 1\n`argv 2\n")
    check("argv", out.splitlines()[1:] == ['"korvi"', '"%s"' % good, ',"x"'], repr(out))
    # options end at the script or at --
    rc, out, _ = run(["--", good, "-x"], "a\n")
    check("-- then the script", (rc, out.splitlines()[:2]) == (0, ["21", "21"]), repr((rc, out)))
    # a failing script: its error on standard error, standard input still read, status 1
    rc, out, err = run([bad], "c\n")
    check("failing script", rc == 1 and out == "1\n" and "'type" in err, repr((rc, out, err)))
    rc, _, err = run([os.path.join(d, "missing.k")])
    check("missing script", rc == 1 and "'io" in err, repr((rc, err)))

# a bare script name is looked for in the home found (here the repository's lib/)
with tempfile.TemporaryDirectory() as d:
    rc, out, err = run([], "\\l sys.k\n1 3 wavg 2 4\n", cwd=d)
    check("bare name in the home", (rc, out, err) == (0, "3.5\n", ""), repr((rc, out, err)))

# \\ ends the input; later lines are not read
rc, out, _ = run([], "1\n\\\\\n2\n")
check("\\\\", (rc, out) == (0, "1\n"), repr((rc, out)))
# a last line without its newline still runs; CR LF line ends are accepted
rc, out, _ = run([], "1+1\r\n2+2")
check("line ends", out == "2\n4\n", repr(out))

# tables and dicts print through the library's kofmt; without a library, as their display text
rc, out, _ = run([], "([]a:1 2;b:`x`y)\n`a`b!1 2\n")
check("kofmt display", out == "a b\n---\n1 x\n2 y\na| 1\nb| 2\n", repr(out))
rc, out, err = run([], "([]a:1 2;b:`x`y)\n1 2>=1\n", env={"KORVI_HOME": ""})
check("no library", out == "+`a`b!(1 2;`x`y)\n" and "'ge" in err, repr((out, err)))
# a home without the modules: korvi_init's warning on standard error, the session goes on
with tempfile.TemporaryDirectory() as d:
    rc, out, err = run([], "1+2\n", env={"KORVI_HOME": d})
    check("empty home", rc == 0 and out == "3\n" and "no Korvi standard-library module" in err,
          repr((rc, out, err)))

# transcript mode: the separator line after each input line
rc, out, _ = run(["-t"], "1\na:2\n")
check("-t", out == "1\n\x1e\n\x1e\n", repr(out))

print("ok" if not fails else f"{fails} failed")
sys.exit(1 if fails else 0)
