"""A small terminal model for the console tests: a screen of cells, the cursor, a scroll region,
auto-wrap, the alternate screen and the private modes the console switches, fed with the bytes
the program writes. Enough of VT100/xterm for what the korvi console sends."""
import re


def wide(c):
    o = ord(c)
    if o < 32:
        return 0
    if 0x300 <= o <= 0x36F or 0x200B <= o <= 0x200F or o in (0x2060, 0xFEFF) or 0xFE00 <= o <= 0xFE0F:
        return 0
    if 0x1100 <= o <= 0x115F or (0x2E80 <= o <= 0xA4CF and o != 0x303F):
        return 2
    for a, b in ((0xAC00, 0xD7A3), (0xF900, 0xFAFF), (0xFE10, 0xFE19), (0xFE30, 0xFE6F),
                 (0xFF00, 0xFF60), (0xFFE0, 0xFFE6), (0x1F300, 0x1F64F), (0x1F680, 0x1F6FF),
                 (0x1F900, 0x1F9FF), (0x20000, 0x3FFFD)):
        if a <= o <= b:
            return 2
    return 1


class Screen:
    def __init__(self, rows=24, cols=80):
        self.modes = set()
        self.off = set()
        self.bells = 0
        self.resize(rows, cols)
        self.buf = b""
        self.saved = (0, 0)
        self.alt_used = 0

    def resize(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.cells = [[" "] * cols for _ in range(rows)]
        self.y = self.x = 0
        self.top, self.bot = 0, rows - 1
        self.pending_wrap = False

    def line(self, r):
        return "".join(c for c in self.cells[r] if c is not None).rstrip()

    def text(self):
        return "\n".join(self.line(r) for r in range(self.rows))

    def _scroll_up(self):
        del self.cells[self.top]
        self.cells.insert(self.bot, [" "] * self.cols)

    def _scroll_down(self):
        del self.cells[self.bot]
        self.cells.insert(self.top, [" "] * self.cols)

    def _lf(self):
        if self.y == self.bot:
            self._scroll_up()
        elif self.y < self.rows - 1:
            self.y += 1

    def _put(self, ch):
        w = wide(ch)
        if w == 0:
            return
        if self.pending_wrap:
            self.pending_wrap = False
            if "?7" not in self.modes_off():
                self.x = 0
                self._lf()
        if self.x + w > self.cols:
            if "?7" in self.modes_off():
                self.x = self.cols - w
            else:
                self.x = 0
                self._lf()
        self.cells[self.y][self.x] = ch
        if w == 2 and self.x + 1 < self.cols:
            self.cells[self.y][self.x + 1] = None
        self.x += w
        if self.x >= self.cols:
            self.x = self.cols - 1
            self.pending_wrap = True

    def modes_off(self):
        return self.off

    def feed(self, data):
        b = self.buf + data
        hold = 0
        k = b.rfind(b"\x1b")
        if k >= 0 and not re.match(rb"\x1b(\[[?<>=]?[0-9;]*[ -/]*[@-~]|[^\[])", b[k:]):
            hold = len(b) - k
        else:
            for j in range(1, 4):
                if len(b) >= j and (b[-j] & 0xC0) == 0xC0:
                    need = 2 if b[-j] < 0xE0 else 3 if b[-j] < 0xF0 else 4
                    if need > j:
                        hold = j
                    break
        self.buf = b[len(b) - hold:] if hold else b""
        s = b[:len(b) - hold].decode("utf-8", "replace")
        i = 0
        n = len(s)
        while i < n:
            c = s[i]
            if c == "\x1b":
                m = re.match(r"\x1b\[([?<>=]?)([0-9;]*)([ -/]*)([@-~])", s[i:])
                if m:
                    self._csi(m.group(1), m.group(2), m.group(4))
                    i += m.end()
                    continue
                if i + 1 < n:
                    d = s[i + 1]
                    if d == "7":
                        self.saved = (self.y, self.x)
                    elif d == "8":
                        self.y, self.x = self.saved
                        self.pending_wrap = False
                    i += 2
                    continue
                i += 1
                continue
            if c == "\r":
                self.x = 0
                self.pending_wrap = False
            elif c == "\n":
                self._lf()
                self.pending_wrap = False
            elif c == "\b":
                self.x = max(0, self.x - 1)
                self.pending_wrap = False
            elif c == "\a":
                self.bells += 1
            elif c == "\t":
                self.x = min(self.cols - 1, (self.x // 8 + 1) * 8)
            elif ord(c) >= 32:
                self._put(c)
            i += 1

    def _csi(self, priv, args, f):
        ps = [int(a) if a else 0 for a in args.split(";")] if args else []
        a0 = ps[0] if ps else 0
        if priv == "?":
            for p in ps:
                key = "?%d" % p
                if f == "h":
                    self.off.discard(key) if p == 7 else self.modes.add(key)
                    if p == 1049:
                        self.alt_used += 1
                        self.main = [row[:] for row in self.cells]
                        self.cells = [[" "] * self.cols for _ in range(self.rows)]
                elif f == "l":
                    if p == 7:
                        self.off.add(key)
                    else:
                        self.modes.discard(key)
                    if p == 1049 and hasattr(self, "main"):
                        self.cells = self.main
            return
        self.pending_wrap = False
        if f in "Hf":
            r = (ps[0] if ps and ps[0] else 1) - 1
            c = (ps[1] if len(ps) > 1 and ps[1] else 1) - 1
            self.y, self.x = min(r, self.rows - 1), min(c, self.cols - 1)
        elif f == "A":
            self.y = max(0, self.y - max(1, a0))
        elif f == "B":
            self.y = min(self.rows - 1, self.y + max(1, a0))
        elif f == "C":
            self.x = min(self.cols - 1, self.x + max(1, a0))
        elif f == "D":
            self.x = max(0, self.x - max(1, a0))
        elif f == "K":
            row = self.cells[self.y]
            rng = range(self.x, self.cols) if a0 == 0 else range(0, self.x + 1) if a0 == 1 else range(self.cols)
            for j in rng:
                row[j] = " "
        elif f == "J":
            if a0 in (2, 3):
                self.cells = [[" "] * self.cols for _ in range(self.rows)]
            elif a0 == 0:
                for j in range(self.x, self.cols):
                    self.cells[self.y][j] = " "
                for r in range(self.y + 1, self.rows):
                    self.cells[r] = [" "] * self.cols
        elif f == "r":
            t = (ps[0] if ps and ps[0] else 1) - 1
            b = (ps[1] if len(ps) > 1 and ps[1] else self.rows) - 1
            self.top, self.bot = t, min(b, self.rows - 1)
            self.y = self.x = 0
