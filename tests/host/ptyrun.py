"""Runs the korvi host on a pseudo-terminal for the console tests: the program's output is fed
to the screen model, keys are typed as bytes, and the test waits for screen text with a
timeout. HOME is a temporary directory, so the history file is the test's own."""
import fcntl, os, select, signal, struct, subprocess, termios, time

import vt

# waits end as soon as their condition holds; the bound is generous so that a machine busy with
# other tests never fails one
SLACK = 4.0

CTRL = {c: bytes([ord(c) & 0x1f]) for c in "ABCDEFKLNPUVW"}
UP, DOWN, RIGHT, LEFT = b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D"
HOME_K, END_K, DEL = b"\x1b[H", b"\x1b[F", b"\x1b[3~"
PGUP, PGDN = b"\x1b[5~", b"\x1b[6~"


def paste(text):
    return b"\x1b[200~" + (text.encode() if isinstance(text, str) else text) + b"\x1b[201~"


class Session:
    def __init__(self, host, home, args=(), env=None, rows=24, cols=80, stdout=None):
        self.master, self.slave = os.openpty()
        self.screen = vt.Screen(rows, cols)
        self.set_size(rows, cols, signal_child=False)
        e = {"PATH": "/usr/bin:/bin", "HOME": home, "TERM": "xterm-256color", "KORVI_DIAG": "0"}
        e.update(env or {})
        e = {k: v for k, v in e.items() if v is not None}
        self.raw = b""
        slave = self.slave

        def child():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([host] + list(args), stdin=slave,
                                     stdout=stdout if stdout is not None else slave, stderr=slave,
                                     env=e, preexec_fn=child, close_fds=True)

    def set_size(self, rows, cols, signal_child=True):
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        if signal_child:
            self.screen.rows_new = (rows, cols)
            self.pump(0.05)
            old = self.screen
            self.screen.resize(rows, cols)
            os.killpg(self.proc.pid, signal.SIGWINCH)

    def pump(self, t=0.0):
        end = time.time() + t
        while True:
            left = max(0.0, end - time.time())
            r, _, _ = select.select([self.master], [], [], left)
            if not r:
                if time.time() >= end:
                    return
                continue
            try:
                d = os.read(self.master, 65536)
            except OSError:
                return
            if not d:
                return
            self.raw += d
            self.screen.feed(d)

    def type(self, data, settle=0.0):
        if isinstance(data, str):
            data = data.encode()
        # the terminal's input queue is small: write in pieces, reading output meanwhile
        while data:
            _, w, _ = select.select([], [self.master], [], 0.05)
            if w:
                data = data[os.write(self.master, data[:1024]):]
            else:
                self.pump(0.01)
        if settle:
            self.pump(settle)

    def wait(self, pred, timeout=10.0):
        """Waits until pred(screen text) (or the text is in the screen) holds."""
        test = pred if callable(pred) else (lambda s: pred in s)
        end = time.time() + timeout * SLACK
        while time.time() < end:
            if test(self.screen.text()):
                return True
            self.pump(0.05)
        return test(self.screen.text())

    def wait_raw(self, data, timeout=10.0):
        end = time.time() + timeout * SLACK
        while time.time() < end:
            if data in self.raw:
                return True
            self.pump(0.05)
        return data in self.raw

    def lflags(self):
        return termios.tcgetattr(self.slave)[3]

    def finish(self, timeout=10.0):
        end = time.time() + timeout
        while self.proc.poll() is None and time.time() < end:
            self.pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
            rc = None
        else:
            rc = self.proc.returncode
        self.pump(0.05)
        return rc

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
