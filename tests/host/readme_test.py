#!/usr/bin/env python3
"""Runs the examples of README.md, so that they cannot rot.

usage: readme_test.py korvi-host source-dir build-dir c-compiler

Each fenced block is run by its info string, in a fresh temporary folder:
- k: a script for `korvi block.k` (standard input empty); it must exit 0 and print no error.
- k server: a script started in the background before the next k block, which talks to it;
  stopped once that block has run. The README's port 5077 is replaced by a free one.
- python: run by this interpreter with the build's package on PYTHONPATH.
- c: compiled against include/ and the build's libkorvi.so, then run.
Other blocks (sh, text) are not run. KORVI_HOME names the source tree's lib/ for all of them.
Every chart builtin that the Charts section names must also run in one of its k blocks, and
the README's list of what is not done yet must hold the same items as docs/MISSING.md.
"""
import os, re, shutil, socket, subprocess, sys, tempfile, time

PORT = "5077"
TIMEOUT = 60


def blocks(path):
    out, cur, info, start = [], None, None, 0
    for no, line in enumerate(open(path, encoding="utf-8"), 1):
        if cur is None:
            m = re.match(r"^```(\S*)\s*(.*)$", line.rstrip("\n"))
            if m:
                cur, info, start = [], (m.group(1), m.group(2).strip()), no
        elif line.startswith("```"):
            out.append((start, info, "".join(cur)))
            cur = None
        else:
            cur.append(line)
    return out


def unshown_charts(path):
    """The builtins that the Charts section names (`` `plt ``) but none of its k blocks runs."""
    text = open(path, encoding="utf-8").read()
    m = re.search(r"^## Charts\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not m:
        return ["(no Charts section)"]
    code = "".join(re.findall(r"^```k\n(.*?)^```", m.group(1), re.S | re.M))
    prose = re.sub(r"^```.*?^```", "", m.group(1), flags=re.S | re.M)
    return sorted(n for n in set(re.findall(r"`` `(\w+) ``", prose)) if not re.search(r"`" + n + r"\b", code))


def bullets(text):
    """The items of a Markdown list, each joined onto one line."""
    items, cur = [], None
    for line in text.splitlines():
        if line.startswith("- "):
            if cur is not None:
                items.append(" ".join(cur.split()))
            cur = line[2:]
        elif cur is not None and line.startswith("  ") and line.strip():
            cur += " " + line.strip()
        elif cur is not None:
            items.append(" ".join(cur.split()))
            cur = None
    if cur is not None:
        items.append(" ".join(cur.split()))
    return items


def missing_apart(src):
    """The items of README's list of what is not done yet and of docs/MISSING.md that the other lacks."""
    readme = open(os.path.join(src, "README.md"), encoding="utf-8").read()
    m = re.search(r"^## What it does not do yet\n(.*?)(?=^## |\Z)", readme, re.S | re.M)
    a = set(bullets(m.group(1) if m else ""))
    b = set(bullets(open(os.path.join(src, "docs", "MISSING.md"), encoding="utf-8").read()))
    return sorted(a - b), sorted(b - a)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return str(s.getsockname()[1])


def failed(p):
    text = p.stdout.decode("utf-8", "replace")
    bad = [l for l in text.splitlines() if l.startswith("'") or l.startswith("error[")]
    return p.returncode != 0 or bad, text


def wait_listening(port, server):
    for _ in range(200):
        if server.poll() is not None:
            return False
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", int(port))) == 0:
                return True
        time.sleep(0.05)
    return False


def main():
    host, src, build = (os.path.abspath(a) for a in sys.argv[1:4])
    cc = sys.argv[4]
    env = dict(os.environ, KORVI_HOME=os.path.join(src, "lib"), KORVI_DIAG="0",
               PYTHONPATH=os.path.join(build, "python"), PYTHONDONTWRITEBYTECODE="1")
    env.pop("KORVI_THREADS", None)
    ran = bad = 0
    server = None
    port = free_port()
    for no, (lang, extra), code in blocks(os.path.join(src, "README.md")):
        if lang not in ("k", "python", "c"):
            continue
        tmp = tempfile.mkdtemp(prefix="korvi_readme_")
        try:
            if lang == "k":
                code = code.replace(PORT, port)
                open(os.path.join(tmp, "block.k"), "w").write(code)
                if extra == "server":
                    server = subprocess.Popen([host, "block.k"], cwd=tmp, env=env, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    if not wait_listening(port, server):
                        bad += 1
                        print(f"README.md:{no}: the server block does not listen")
                    continue
                p = subprocess.run([host, "block.k"], cwd=tmp, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
            elif lang == "python":
                open(os.path.join(tmp, "block.py"), "w").write(code)
                penv = dict(env)
                if os.environ.get("KORVI_PY_PRELOAD"):  # a sanitizer build: its runtimes first
                    penv.update(LD_PRELOAD=os.environ["KORVI_PY_PRELOAD"], PYTHONMALLOC="malloc")
                p = subprocess.run([sys.executable, "block.py"], cwd=tmp, env=penv, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
            else:
                open(os.path.join(tmp, "block.c"), "w").write(code)
                san = ["-fsanitize=address,undefined"] if os.environ.get("KORVI_SANITIZE") else []
                p = subprocess.run([cc, *san, "-I", os.path.join(src, "include"), "block.c", "-L", build, "-lkorvi",
                                    "-Wl,-rpath," + build, "-o", "block"], cwd=tmp, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
                if p.returncode == 0:
                    p = subprocess.run(["./block"], cwd=tmp, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
            ran += 1
            wrong, text = failed(p)
            if wrong:
                bad += 1
                print(f"README.md:{no}: the {lang} example fails (exit {p.returncode}):\n{text}")
        finally:
            if server is not None and lang == "k" and extra != "server":
                server.kill()
                server.wait()
                server = None
            shutil.rmtree(tmp, ignore_errors=True)
    if server is not None:
        server.kill()
        server.wait()
    for name in unshown_charts(os.path.join(src, "README.md")):
        bad += 1
        print(f"README.md: the Charts section names `{name} but no example there runs it")
    only_readme, only_missing = missing_apart(src)
    for item in only_readme:
        bad += 1
        print(f"README.md lists as not done what docs/MISSING.md does not: {item[:100]}")
    for item in only_missing:
        bad += 1
        print(f"docs/MISSING.md lists what README.md's list does not: {item[:100]}")
    if ran < 10:
        bad += 1
        print(f"only {ran} examples found in README.md")
    print(f"{ran - bad if bad <= ran else 0} passed, {bad} failed")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
