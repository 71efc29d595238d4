#!/usr/bin/env python3
"""Ctrl-C in the korvi REPL, driven through a pseudo-terminal (and a pipe for the cases where
input is not a terminal). Usage: ctrl_c.py path/to/korvi"""
import os, pty, select, signal, subprocess, sys, tempfile, time

HOST = os.path.abspath(sys.argv[1])
ENV = {"KORVI_DIAG": "0", "PATH": "/usr/bin:/bin", "TERM": "dumb", "KORVI_NO_EDIT": "1"}
fails = []

def check(cond, what):
    if not cond:
        fails.append(what)
        print("FAIL:", what)

class Pty:
    def __init__(self, env=ENV):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(HOST, [HOST], env)
        self.buf = b""

    def read_until(self, want, timeout=10):
        """reads until want is in the buffer (want a bytes text, or a test of the buffer)"""
        seen = want if callable(want) else (lambda b: want in b)
        end = time.time() + timeout
        while not seen(self.buf):
            left = end - time.time()
            if left <= 0:
                return False
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    return seen(self.buf)
                if not chunk:
                    return seen(self.buf)
                self.buf += chunk
        return True

    def send(self, text):
        os.write(self.fd, text)

    def wait(self, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return st
            self.read_until(b"\0never", 0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None

def prompt(p, after):
    """the prompt after the text after: two blanks at the start of a line (the lines of a
    diagnostic start with two blanks too, so after is its last line's text)"""
    return p.read_until(lambda b: b"\n  " in b[b.rfind(after):])

def stop(p, src):
    """run src, which prints go and then never ends, and stop it with Ctrl-C: True when 'stop
    shows (a Ctrl-C that lands before the statement runs is sent again after a second)"""
    p.buf = b""
    p.send(b'-1"go"; ' + src + b"\n")
    if not p.read_until(b"go\r\n"):
        return False
    for _ in range(5):
        p.send(b"\x03")
        if p.read_until(b"'stop", 1.5):
            return True
    return False

# 1. Ctrl-C stops an endless tail call; the globals of the session stay; the REPL goes on
p = Pty()
p.send(b"keep:42\n")
p.send(b"f:{f x}\n")
check(stop(p, b"f 1"), "Ctrl-C during f 1 prints 'stop")
p.buf = b""
p.send(b"keep+1\n")
check(p.read_until(b"43"), "a global set before the stopped statement is still there")
# an endless loop statement, an endless while over a monadic lambda, each over one
for src in (b"i:0; while[1; i+:1]", b"{x+1}/[{1};0]", b"{x}'[{y}/[{1};0;1]]"):
    check(stop(p, src), "Ctrl-C stops " + src.decode())
# opening a handle on a peer that accepts the connection but never answers the handshake
import socket
mute = socket.socket()
mute.bind(("127.0.0.1", 0))
mute.listen(4)  # the system accepts; nobody answers
t0 = time.time()
check(stop(p, b"`qho " + str(mute.getsockname()[1]).encode()), "Ctrl-C stops `qho of a peer that never answers")
check(time.time() - t0 < 5, "Ctrl-C stops `qho at once, not after the silence limit")
mute.close()
# a trap does not catch the stop
check(stop(p, b"@[{f x};1;`caught]"), "Ctrl-C passes through a trap")
check(b"\n`caught" not in p.buf, "the trap handler does not run on a stop")
# Ctrl-C at the prompt (nothing running) drops the line and keeps the session
time.sleep(0.3)
p.buf = b""
p.send(b"\x03")
time.sleep(0.3)
p.send(b"keep\n")
check(p.read_until(b"42"), "Ctrl-C at the prompt keeps the session")
p.send(b"\\\\\n")
st = p.wait()
check(st is not None and os.WIFEXITED(st) and os.WEXITSTATUS(st) == 0, "\\\\ ends the REPL with status 0")

# 2. a statement that never reaches a check (blocked opening a FIFO): a second Ctrl-C within
# a second ends the process by SIGINT
with tempfile.TemporaryDirectory() as d:
    fifo = os.path.join(d, "never")
    os.mkfifo(fifo)
    p = Pty()
    p.send(b'-1"go"\n\\l ' + fifo.encode() + b"\n")
    p.read_until(b"go\r\n")
    time.sleep(0.5)
    p.send(b"\x03")
    time.sleep(0.1)
    p.send(b"\x03")
    st = p.wait()
    check(st is not None and os.WIFSIGNALED(st) and os.WTERMSIG(st) == signal.SIGINT,
          "a second Ctrl-C within a second ends a stuck statement's process by SIGINT")

# 3. input that is not a terminal: Ctrl-C while a statement runs stops it, the next line runs
q = subprocess.Popen([HOST], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT, env=ENV)
q.stdin.write(b'keep:7\nf:{f x}; -1"go"; f 1\n')
q.stdin.flush()
seen = b""
end = time.time() + 10
while b"go\n" not in seen and time.time() < end:
    if select.select([q.stdout], [], [], 0.1)[0]:
        seen += os.read(q.stdout.fileno(), 4096)
time.sleep(0.2)
q.send_signal(signal.SIGINT)
time.sleep(0.3)
q.stdin.write(b"keep\n")
q.stdin.flush()
time.sleep(0.3)
# ... and Ctrl-C while nothing runs ends the process as before
q.send_signal(signal.SIGINT)
try:
    out, _ = q.communicate(timeout=10)
except subprocess.TimeoutExpired:
    q.kill()
    out, _ = q.communicate()
out = seen + out
check(b"'stop" in out and b"\n7\n" in b"\n" + out, "piped input: the statement stops and the next line runs")
check(q.returncode == -signal.SIGINT, "piped input: Ctrl-C with nothing running ends the process")

# 4. at a terminal a big result's display stops at a screenful-scale bound, marked "..", and
# the session goes on; the same value printed to a pipe is whole
p = Pty()
p.send(b"v:!30000000\n")
p.send(b'-1"go"; v\n')
p.read_until(b"go\r\n")
p.buf = b""
check(p.read_until(b"\r\n..\r\n", 20), "a big result at a terminal ends with ..")
shown = len(p.buf)
p.send(b"1+41\n")
check(p.read_until(b"42"), "the session goes on after a bounded display")
check(shown < 2 << 20, "the bounded display is about 1 MB (%d bytes)" % shown)
p.buf = b""
p.send(b"{x#,\"ab\"}'!5000\n")
check(p.read_until(b"\r\n..\r\n", 20), "a list of many lines at a terminal ends with ..")
check(p.buf.count(b"\r\n") <= 1003, "at most 1,000 lines of a list are shown")
p.send(b"\\\\\n")
p.wait()
q = subprocess.run([HOST], input=b"!300000\n", stdout=subprocess.PIPE, env=ENV, timeout=60)
check(q.stdout == (" ".join(map(str, range(300000))) + "\n").encode(), "piped output is whole")

# 5. Ctrl-C while a big result is being written stops the printing with 'stop; the next line runs
q = subprocess.Popen([HOST], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT, env=ENV)
q.stdin.write(b'keep:7\nv:!30000000\n-1"go"; v\nkeep\n')
q.stdin.close()
seen, sent = b"", False
end = time.time() + 60
while time.time() < end:
    if not select.select([q.stdout], [], [], 0.1)[0]:
        continue
    chunk = os.read(q.stdout.fileno(), 1 << 16)
    if not chunk:
        break
    seen += chunk
    if not sent and seen.find(b"go\n") >= 0 and len(seen) > (1 << 20):
        q.send_signal(signal.SIGINT)
        sent = True
q.wait(10)
check(sent and b"'stop" in seen, "Ctrl-C while printing a big result prints 'stop")
check(len(seen) < 200 << 20, "the printing stopped early (%d of about 259 MB)" % (len(seen) >> 20))
check(seen.endswith(b"\n7\n"), "the line after the stopped print runs")

# 6. Ctrl-C while a long text is written to the terminal (lines by -1, one text by -1, lines by
# the file verb) stops the write with the stop diagnostic, long before its last line; the
# session goes on
p = Pty(dict(ENV, KORVI_DIAG="1"))
p.send(b's:$!3000000; x:"\\n" sv s; keep:7\n')
for src in (b"-1 s", b"-1 x", b"` 0: s"):
    p.buf = b""
    p.send(b'-1"go"; ' + src + b"\n")
    began = p.read_until(b"go\r\n") and p.read_until(b"\r\n1000\r\n", 30)
    p.send(b"\x03")
    stopped = p.read_until(b"'stop", 120) and prompt(p, b"'stop")
    check(began and stopped and b"error[E0115]" in p.buf,
          "Ctrl-C stops " + src.decode() + " with the stop diagnostic")
    # the newline past the echoed ^C comes before the diagnostic, never after the prompt
    p.read_until(b"\0never", 0.5)
    check(p.buf.endswith(b"\n  "), "the prompt is the last output after a stopped " + src.decode())
    check(b"\n2999999\r" not in p.buf, src.decode() + " stops before its last line")
    p.buf = b""
    p.send(b"keep\n")
    check(p.read_until(b"\n7\r\n"), "the session goes on after a stopped " + src.decode())
p.send(b"\\\\\n")
p.wait()

# 7. Ctrl-C while csvr reads a large file (quoted cells: the serial pass too; distinct symbols)
# stops the read with 'stop and assigns nothing; the session goes on
with tempfile.TemporaryDirectory() as d:
    big = os.path.join(d, "big.csv")
    with open(big, "w") as f:
        f.write("a,b,c\n")
        for i in range(0, 4000000, 100000):
            f.write("".join('%d,%d.5,"s%d"\n' % (r, r % 1000, r) for r in range(i, i + 100000)))
    p = Pty()
    p.send(b"t:0\n")
    check(stop(p, b't:`csvr "' + big.encode() + b'"'), "Ctrl-C stops csvr of a large file")
    p.buf = b""
    p.send(b"$[t~0;`kept;`lost]\n")
    check(p.read_until(b"`kept\r\n"), "a csvr stopped assigns nothing")
    p.send(b"\\\\\n")
    p.wait()

print("ok" if not fails else f"{len(fails)} failed")
sys.exit(1 if fails else 0)
