#!/usr/bin/env python3
"""The korvi console on an 80x24 pseudo-terminal: editing keys, UTF-8, history and its file,
continuation lines, Ctrl-C/Ctrl-D, the switches to the plain reader, paste folding and the
status-bar console. Each case starts the host with HOME in a temporary directory."""
import os, shutil, stat, sys, tempfile, termios, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyrun import Session, CTRL, UP, DOWN, RIGHT, LEFT, HOME_K, END_K, DEL, PGUP, PGDN, paste

HOST = os.path.abspath(sys.argv[1])
fails = 0


def check(name, cond, detail=""):
    global fails
    if not cond:
        fails += 1
        print(f"FAIL {name}: {detail}")


def session(home, **kw):
    s = Session(HOST, home, **kw)
    ok = s.wait(lambda t: t.rstrip().endswith("\\\\ to quit") or "  " in t, 10)
    s.wait_raw(b"\x1b[?2004h", 5)
    return s


def edit_line(s):
    """The text after the prompt on the cursor's row, and the cursor column after the prompt."""
    return s.screen.line(s.screen.y)[2:], s.screen.x - 2


def settle(s, t=0.15):
    s.pump(t)


def interrupt(s):
    """Ctrl-C drops the line; waits until the editor is back in raw mode at a fresh prompt (keys
    sent before that meet the cooked tty, which echoes them and takes DEL itself)"""
    s.type(CTRL["C"])
    s.wait(lambda t: not (s.lflags() & termios.ICANON) and edit_line(s) == ("", 0), 5)


def hist(home):
    p = os.path.join(home, ".korvi_history")
    return open(p, "rb").read().decode().split("\n")[:-1] if os.path.exists(p) else None


def editing(home):
    s = session(home)
    cases = [
        ("Ctrl-A insert", b"abc" + CTRL["A"] + b"X", "Xabc", 1),
        ("Backspace", b"abc" + LEFT + LEFT + b"\x7f", "bc", 0),
        ("Home Delete", b"abc" + HOME_K + DEL, "bc", 0),
        ("Ctrl-E", b"abc" + CTRL["A"] + CTRL["E"] + b"d", "abcd", 4),
        ("Ctrl-W", b"abc  def" + CTRL["W"], "abc  ", 5),
        ("Ctrl-K", b"abc def" + LEFT * 3 + CTRL["K"], "abc ", 4),
        ("Ctrl-U", b"abc def" + LEFT * 3 + CTRL["U"], "def", 0),
        ("Ctrl-D deletes", b"abc" + CTRL["B"] + CTRL["D"], "ab", 2),
        ("Ctrl-B Ctrl-F", b"abc" + CTRL["B"] + CTRL["B"] + CTRL["F"] + b"!", "ab!c", 3),
        ("ESC [1~ and [4~", b"ab\x1b[1~x\x1b[4~y", "xaby", 4),
        ("ESC O H / O F", b"ab\x1bOHx\x1bOFy", "xaby", 4),
        ("End key", b"ab" + HOME_K + END_K + b"z", "abz", 3),
        ("Right at end", b"ab" + RIGHT + b"c", "abc", 3),
        ("Tab ignored", b"a\tb", "ab", 2),
        ("unknown escape", b"a\x1b[2~\x1b[9Xb", "ab", 2),
        ("UTF-8 back over a wide char", "é漢a".encode() + LEFT + LEFT + b"\x7f", "漢a", 0),
        ("UTF-8 widths", "漢字é".encode(), "漢字é", 5),
        ("Backspace removes 3 bytes", "a漢".encode() + b"\x7f" + b"b", "ab", 2),
        ("broken UTF-8 moves one byte", b"\xe2a" + LEFT + LEFT + b"x", "x\ufffda", 1),
    ]
    for name, keys, line, cur in cases:
        s.type(keys)
        ok = s.wait(lambda t: edit_line(s)[0] == line.rstrip(), 3)
        settle(s)
        got = edit_line(s)
        check("edit " + name, ok and got == (line.rstrip(), cur), repr((got, line, cur)))
        interrupt(s)
    # a byte typed into a full line is ignored
    s.type(b"x" * 4095)
    s.wait(lambda t: len(edit_line(s)[0]) >= 70 and set(edit_line(s)[0]) == {"x"}, 5)
    s.type(b"y" + CTRL["A"] + CTRL["E"])
    settle(s, 0.3)
    full = s.wait(lambda t: len(edit_line(s)[0]) >= 70 and edit_line(s)[0].endswith("xxx"), 5)
    check("a full line ignores more", full, edit_line(s))
    interrupt(s)
    # the result of an edited line is evaluated
    s.type(b"2*21" + LEFT + b"\x7f3\r")
    check("edited line evaluated", s.wait("2*31\n62", 5), s.screen.text())
    s.type(CTRL["D"])
    rc = s.finish()
    lf = s.lflags()
    check("Ctrl-D on an empty line ends with 0", rc == 0, rc)
    check("cooked mode after exit", lf & termios.ICANON and lf & termios.ECHO, lf)
    check("bracketed paste off after exit", s.raw.rfind(b"\x1b[?2004l") > s.raw.rfind(b"\x1b[?2004h"))
    s.close()


def history(home):
    p = os.path.join(home, ".korvi_history")
    with open(p, "w") as f:  # a readable file from before: it becomes private
        f.write("".join("a%d\n" % i for i in range(500)))
        f.write("L" * 5000 + "\n")  # an entry longer than the editor's line
    os.chmod(p, 0o644)
    s = session(home)
    s.type(UP)
    settle(s, 0.3)
    check("long entry rings the bell", s.screen.bells == 1 and edit_line(s)[0] == "", (s.screen.bells, edit_line(s)))
    s.type(UP)
    check("next older entry", s.wait(lambda t: edit_line(s)[0] == "a499", 3), edit_line(s))
    interrupt(s)
    for line in [b"1+1", b"1+1", b"", b"2+2", b"x:3"]:
        s.type(line + b"\r")
        settle(s, 0.1)
    s.wait("4", 3)
    settle(s, 0.3)
    h = hist(home)
    check("history cap, dedupe, no empty lines", h is not None and len(h) == 500 and
          h[-3:] == ["1+1", "2+2", "x:3"] and h[0] == "a4" and h[-4] == "L" * 5000,
          (len(h or []), (h or [])[:1], (h or [])[-4:-3][0][:5] if h else None))
    mode = stat.S_IMODE(os.stat(p).st_mode)
    check("history file is private", mode == 0o600, oct(mode))
    check("no temporary file left", sorted(os.listdir(home)) == [".korvi_history"], os.listdir(home))
    # Up, Up, Down and the stash
    s.type(b"ty")
    s.type(UP + UP)
    check("Up Up", s.wait(lambda t: edit_line(s)[0] == "2+2", 3), edit_line(s))
    s.type(b"!" + DOWN)
    check("Down", s.wait(lambda t: edit_line(s)[0] == "x:3", 3), edit_line(s))
    s.type(DOWN)
    check("the stash comes back", s.wait(lambda t: edit_line(s) == ("ty", 2), 3), edit_line(s))
    s.type(CTRL["P"] + CTRL["N"])
    settle(s)
    check("Ctrl-P Ctrl-N", edit_line(s) == ("ty", 2), edit_line(s))
    s.type(CTRL["C"])
    settle(s)
    check("Ctrl-C shows ^C", "  ty^C" in s.screen.text(), s.screen.text())
    check("stored entries unchanged", hist(home)[-2] == "2+2")
    s.close()
    # an empty history: Up does nothing
    e = tempfile.mkdtemp(dir=home)
    s = session(e)
    s.type(b"q" + UP)
    settle(s)
    check("Up with no history", edit_line(s) == ("q", 1), edit_line(s))
    s.close()


def continuation(home):
    s = session(home)
    s.type(b"f:{[x] / the argument\r")
    # the open statement's prompt is not the main prompt, so the next line cannot pass for a new one
    check("continuation prompt", s.wait(lambda t: s.screen.line(s.screen.y) == ".", 3), s.screen.text())
    s.type(b" x*2 }\r")
    s.type(b"f 21\r")
    check("lambda over two lines", s.wait("42", 5), s.screen.text())
    s.type(b"\"([{\" / open in a string\r")
    check("brackets in a string count nothing", s.wait('"([{"', 5), s.screen.text())
    s.type(b"(8/2\r)\r")
    check("/ after a digit is no comment", s.wait(lambda t: "(8/2" in t and ". )" in t, 5), s.screen.text())
    s.type(b"1+2)\r")
    check("more closing brackets: accepted at once", s.wait("1+2)", 3))
    s.type(b"(1\r" + CTRL["C"])
    settle(s, 0.3)
    s.type(b"7\r")
    check("Ctrl-C drops the open statement", s.wait(lambda t: t.rstrip().endswith("7\n7") or "\n7\n" in t, 3), s.screen.text())
    settle(s, 0.2)
    # a timer firing while the editor waits: its output on lines of their own, the line redrawn
    s.type(b'.z.ts:{1 "tick\\n"}\r\\t 100\r')
    s.wait("tick", 5)
    s.type(b"ab")
    check("timer while the editor waits", s.wait(lambda t: "\ntick\ntick" in t and edit_line(s) == ("ab", 2), 5),
          s.screen.text())
    s.type(CTRL["U"] + b"\\t 0\r")
    settle(s, 0.3)
    # output written in pieces (-1 writes the text, then its newline) and a failing timer's
    # errors: each on a line of its own at the left edge, the line being typed below them
    timer_lines = lambda t: [l for l in t.split("\n") if l.startswith(".z.ts failed at ")]
    for name, src, typed, seen in [
            ("output in pieces while the editor waits", b'.z.ts:{-1 "tock"}', b"cd", lambda t: "\ntock\ntock" in t),
            ("timer errors while the editor waits", b".z.ts:{1+`a}", b"ef",
             lambda t: len(timer_lines(t)) >= 2 and "\n'type\n {1+`a}\n   ^\n" in t)]:
        s.type(src + b"\r\\t 100\r")
        settle(s, 0.4)
        s.type(typed)
        check(name, s.wait(lambda t: seen(t) and edit_line(s) == (typed.decode(), 2), 5), s.screen.text())
        s.type(CTRL["U"] + b"\\t 0\r")
        settle(s, 0.3)
    h = hist(home)
    check("continued lines joined", "f:{[x] / the argument\x1f x*2 }" in h and '"([{" / open in a string' in h, h)
    # the lines of a lambda typed one by one mean what they mean in a script: newlines kept
    s.type(b"h:{\r  a:1\r  b:2\r  a+b}\r")
    s.type(b"h[]\r")
    check("typed lambda body as a script reads it", s.wait("\n3\n", 5) and "'b" not in s.screen.text(),
          s.screen.text())
    settle(s, 0.2)
    check("typed lambda: one history entry", hist(home)[-2] == "h:{\x1f  a:1\x1f  b:2\x1f  a+b}", hist(home)[-2:])
    s.type(UP + UP + b"\r" + b"h[]+1\r")
    check("recalled lambda", s.wait("\n4\n", 5), s.screen.text())
    s.close()


def prompt_kinds(home):
    # the editor under KORVI_RLWRAP=0; the plain reader under each switch
    for name, env, plain in [("editor", {}, False), ("KORVI_RLWRAP=0", {"KORVI_RLWRAP": "0"}, False),
                             ("TERM=dumb", {"TERM": "dumb"}, True),
                             ("KORVI_NO_EDIT", {"KORVI_NO_EDIT": ""}, True),
                             ("KORVI_RLWRAP=1", {"KORVI_RLWRAP": "1"}, True)]:
        s = Session(HOST, home, env=env)
        s.wait("to quit", 5)
        settle(s, 0.3)
        lf = s.lflags()
        check("reader under " + name, bool(lf & termios.ICANON) == plain, lf)
        s.type(b"3*4\r")
        check("evaluates under " + name, s.wait("12", 5), s.screen.text())
        if name == "KORVI_RLWRAP=1":
            check("wrapper notice once", s.screen.text().count("started under rlwrap") == 1, s.screen.text())
        s.type(b"\x04")
        check("end of input under " + name, s.finish() == 0)
        s.close()
    # a parent named like the wrapper
    d = tempfile.mkdtemp(dir=home)
    sh = os.path.join(d, "rlwrap")
    shutil.copy("/bin/sh", sh)
    s = Session(sh, home, args=["-c", HOST + "; true"])
    s.wait("to quit", 5)
    settle(s, 0.3)
    check("wrapper parent: plain reader", s.lflags() & termios.ICANON)
    check("wrapper parent: notice", s.wait("leaving line editing to it", 3), s.screen.text())
    s.close()
    # output redirected to a file: the plain reader, the result in the file
    out = os.path.join(d, "out.txt")
    with open(out, "wb") as f:
        s = Session(HOST, home, stdout=f)
        settle(s, 0.5)
        s.type(b"5+5\r")
        s.type(b"\x04")
        rc = s.finish()
    check("redirected output", rc == 0 and open(out).read() == "10\n", repr(open(out).read()))
    s.close()


def pastes(home):
    s = session(home)
    s.type(CTRL["V"] + CTRL["V"])
    settle(s, 0.3)
    check("preview with no paste rings", s.screen.bells == 1, s.screen.bells)
    s.type(b"x:" + paste("1+1"))
    check("single line joins the line", s.wait(lambda t: edit_line(s) == ("x:1+1", 5), 3), edit_line(s))
    interrupt(s)
    s.type(paste(b"q\x07\x1b]0;T\x07w"))
    check("control bytes shown as ^X", s.wait(lambda t: edit_line(s) == ("q^G0;T^Gw", 9), 3) and s.screen.bells == 1,
          (edit_line(s), s.screen.bells))
    interrupt(s)
    s.type(paste("a:1\n"))
    check("line and newline: not folded", s.wait(lambda t: edit_line(s) == ("a:1", 3), 3), edit_line(s))
    interrupt(s)
    s.type(paste("a:10\nb:20\na+b\n"))
    check("placeholder", s.wait(lambda t: edit_line(s)[0] == "[Pasted text #1 +3 lines]", 3), edit_line(s))
    s.type(b"\r")
    check("three statements", s.wait("\n30\n", 5), s.screen.text())
    settle(s, 0.2)
    check("history: one joined entry", hist(home)[-1] == "a:10\x1eb:20\x1ea+b", hist(home)[-1:])
    s.type(paste("f:{[x] / doubled\n   y:x*2; / then one more\n\ty+1\n }\nf 3\n") + b"\r")
    check("a lambda over four lines", s.wait("\n7\n", 5), s.screen.text())
    settle(s, 0.2)
    check("lambda statement", hist(home)[-1] == "f:{[x] / doubled\x1f   y:x*2; / then one more\x1f\ty+1\x1f }\x1ef 3",
          repr(hist(home)[-1]))
    s.type(paste("g:{\n  a:1\n  b:2\n  a+b}\ng[]*100\n") + b"\r")
    check("pasted lambda body as a script reads it", s.wait("\n300\n", 5), s.screen.text())
    s.type(paste("11\n\n12\n") + b"\r")
    check("blank line in a paste", s.wait("11\n12\n", 5), s.screen.text())
    settle(s, 0.2)
    check("blank line queued empty", hist(home)[-1] == "11\x1e\x1e12", repr(hist(home)[-1]))
    s.type(paste("13\n14\n") + CTRL["U"] + b"5+5\r")
    check("edited placeholder", s.wait("\n10\n", 5) and "13" not in s.screen.text(), s.screen.text())
    s.type(paste("15\r16\r"))
    check("CR line ends fold", s.wait(lambda t: edit_line(s)[0].endswith("+2 lines]"), 3), edit_line(s))
    s.type(b"\r")
    check("CR statements", s.wait("15\n16\n", 5), s.screen.text())
    s.type(paste("17\n18\n"))
    s.wait(lambda t: "+2 lines]" in edit_line(s)[0], 3)
    s.type(paste("17\n18\n"))
    check("pasted twice shows the preview", s.wait("── Pasted text #", 3), s.screen.text())
    check("pasted twice keeps the placeholder", s.wait(lambda t: "+2 lines]" in edit_line(s)[0], 3), edit_line(s))
    s.type(b"\r")
    check("after the preview", s.wait("17\n18\n", 5), s.screen.text())
    s.type(paste("".join("%d\n" % i for i in range(40))))
    s.wait(lambda t: "+40 lines]" in edit_line(s)[0], 3)
    s.type(b"\x1bv\x1bv")
    check("40-line preview", s.wait("… 18 more lines", 3) and "  22 21" in s.screen.text()
          and "  23 22" not in s.screen.text(), s.screen.text())
    # a paste sent before the editor is back in raw mode would meet the cooked tty's line limit
    interrupt(s)
    s.type(paste("(" + "1 " * 2500 + ")"))
    check("a long single line folds", s.wait(lambda t: edit_line(s)[0].endswith("+1 lines]"), 3), edit_line(s))
    s.type(b"\r")
    check("long line evaluated whole", s.wait("1 1 1 1 1 1", 5), s.screen.text()[-300:])
    s.close()


LINES = '1@,/{($x),"\\n"}\'!%d'


def statusbar(home):
    s = Session(HOST, home, args=["--statusbar"])
    sc = s.screen
    check("info line", s.wait(lambda t: "korvi 2.9.0" in sc.line(23), 5), s.screen.text())
    s.wait_raw(b"\x1b[?2004h", 5)
    settle(s, 0.2)
    info = sc.line(23)
    check("chrome", sc.line(20).startswith("╭─") and sc.line(20).endswith("─╮") and len(sc.line(20)) == 80
          and sc.line(22).startswith("╰") and sc.line(21).startswith("│") and sc.line(21).endswith("│"),
          s.screen.text())
    check("info parts", info.startswith("korvi 2.9.0") and "MiB" in info and info.endswith("0 ms"), info)
    check("modes", {"?1049", "?1000", "?1006"} <= sc.modes and "?7" in sc.off, sc.modes)
    check("echo off between lines", not s.lflags() & termios.ECHO)
    s.type(PGUP)
    settle(s, 0.3)
    check("Page Up with a short ring does nothing", "korvi 2.9.0" in sc.line(23), sc.line(23))
    s.type(LINES % 60 + "\r")
    check("output in the region", s.wait(lambda t: sc.line(17) == "59" and sc.line(18) == "1", 5), s.screen.text())
    check("input box empty again", sc.line(21).strip("│ ") == "", sc.line(21))
    s.type(PGUP)
    check("Page Up", s.wait(lambda t: "▲ 19 lines up" in sc.line(23), 3), sc.line(23))
    check("Page Up shows older lines", sc.line(19) == "41", s.screen.text())
    s.type(PGDN)
    check("Page Down", s.wait(lambda t: "korvi 2.9.0" in sc.line(23), 3), sc.line(23))
    s.type(b"\x1b[<64;10;5M")
    check("wheel back", s.wait(lambda t: "▲ 3 lines up" in sc.line(23), 3), sc.line(23))
    s.type(b"\x1b[<65;10;5M")
    check("wheel forward", s.wait(lambda t: "korvi 2.9.0" in sc.line(23), 3), sc.line(23))
    s.type(b"\x1b[M" + bytes([32 + 64, 40, 40]))
    check("X10 wheel", s.wait(lambda t: "▲ 3 lines up" in sc.line(23), 3), sc.line(23))
    s.type(b"k")
    check("any key: live", s.wait(lambda t: "korvi 2.9.0" in sc.line(23) and "k" in sc.line(21), 3), sc.line(23))
    s.type(CTRL["U"] + b'1 (,/ $!200),"\\n"\r')
    s.wait(lambda t: "01234567891011" in t, 5)
    s.type(b"\x1b[1;2C")
    check("Shift-Right", s.wait(lambda t: "▶ 8 cols right" in sc.line(23), 3), sc.line(23))
    s.type(b"\x1b[<66;1;1M")
    check("wheel left", s.wait(lambda t: "▶ 2 cols right" in sc.line(23), 3), sc.line(23))
    s.type(b"\x1b[1;2D")
    check("Shift-Left", s.wait(lambda t: "korvi 2.9.0" in sc.line(23), 3), sc.line(23))
    # CR LF commits; a title sequence is never replayed by a repaint
    s.type(b'1 "a\\r\\nb\\r\\n",("c"$27 93),"0;T",("c"$7),"t\\n"\r')
    s.wait("t", 3)
    settle(s, 0.3)
    mark = len(s.raw)
    s.type(b"\x1b[<64;1;1M")
    s.wait(lambda t: "▲ 3 lines up" in sc.line(23), 3)
    check("repaint keeps CR LF lines", sc.line(19) == "a" and sc.line(18).endswith('"t\\n"'), s.screen.text())
    check("no title replayed", b"\x1b]" not in s.raw[mark:], s.raw[mark:][:200])
    s.type(b"\x1b[<65;1;1M")
    # a spinner while a statement runs, none after; a wheel meanwhile is not echoed
    mark = len(s.raw)
    s.type(b"{x+1}/[20000000;0]\r")
    time.sleep(0.5)
    s.type(b"\x1b[<64;10;5M")
    check("result after the spinner", s.wait_raw(b"20000000\r\n", 30), s.screen.text())
    spin = s.raw[mark:]
    check("spinner frames", spin.count("⠋".encode()) + spin.count("⠙".encode()) >= 1, spin[:300])
    settle(s, 0.3)
    check("spinner gone", not any(g in sc.line(21) for g in "⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏"), sc.line(21))
    check("no wheel echo", "[<64" not in s.screen.text(), s.screen.text())
    # the wheel typed during the statement scrolls the view once the editor reads it
    check("wheel after the statement", s.wait(lambda t: "▲ 3 lines up" in sc.line(23), 3), sc.line(23))
    # resize: the frame follows
    s.set_size(30, 100)
    check("resize", s.wait(lambda t: "SCROLL" in sc.line(29) and len(sc.line(26)) == 100
                           and sc.line(26).startswith("╭"), 5), s.screen.text())
    # the right part of the info line only when both parts fit
    s.set_size(24, 20)
    s.type(b"z" + CTRL["U"])
    check("narrow: right part hidden", s.wait(lambda t: sc.line(23).startswith("korvi 2.9.0") and "ms" not in sc.line(23), 5), sc.line(23))
    # Ctrl-L empties the ring: a repaint shows nothing
    s.type(CTRL["L"])
    settle(s, 0.3)
    s.set_size(24, 80)
    s.wait(lambda t: "korvi 2.9.0" in sc.line(23), 5)
    check("Ctrl-L empties the ring", all(not sc.line(r) for r in range(0, 19)), s.screen.text())
    # a paste in the input box: the placeholder with its hint, the preview in the region
    s.type(paste("31\n32\n"))
    check("box hint", s.wait(lambda t: "paste again to view" in sc.line(21) and "+2 lines]" in sc.line(21), 3), sc.line(21))
    s.type(paste("31\n32\n"))
    check("preview in the region", s.wait(lambda t: "── Pasted text #" in t and "   2 32" in t, 3), s.screen.text())
    s.type(b"\r")
    check("preview cleared on accept", s.wait(lambda t: "── Pasted" not in t and "\n31\n" in t, 5), s.screen.text())
    s.type(b"abc" + CTRL["C"])
    check("Ctrl-C in the box", s.wait(lambda t: sc.line(21).strip("│ ") == "" and "korvi 2.9.0" in sc.line(23), 3),
          s.screen.text())
    # the flag of sbb: a float by value, an empty value off
    s.type(b"`sbb 0.0\r")
    check("sbb 0.0 leaves", s.wait(lambda t: "?1049" not in sc.modes, 5), sc.modes)
    s.type(b"`sbb 0.5\r")
    check("sbb 0.5 enters", s.wait(lambda t: "?1049" in sc.modes, 5), sc.modes)
    s.type(b"`sbb ()\r")
    check("sbb () leaves", s.wait(lambda t: "?1049" not in sc.modes, 5), sc.modes)
    s.type(b"`sbb 1 2\r")
    check("sbb 1 2 enters", s.wait(lambda t: "?1049" in sc.modes, 5), sc.modes)
    # leaving the mode: main screen, wrap and echo back
    s.type(b"`sbb 0\r")
    check("teardown", s.wait(lambda t: "?1049" not in sc.modes and "?7" not in sc.off, 5), sc.modes)
    settle(s, 0.3)
    check("cooked after sbb 0", s.lflags() & termios.ECHO or s.lflags() & termios.ICANON == 0)
    s.type(b"`sbb 1\r")
    check("on again", s.wait(lambda t: "?1049" in sc.modes, 5), sc.modes)
    s.type(CTRL["D"])
    rc = s.finish()
    check("Ctrl-D in status-bar mode", rc == 0 and "?1049" not in sc.modes and "?1000" not in sc.modes
          and "?7" not in sc.off, (rc, sc.modes, sc.off))
    lf = s.lflags()
    check("cooked after exit", lf & termios.ECHO and lf & termios.ICANON, lf)
    s.close()
    # no spinner when asked
    s = Session(HOST, home, args=["--statusbar"], env={"KORVI_NO_SPINNER": "1"})
    s.wait(lambda t: "korvi 2.9.0" in s.screen.line(23), 5)
    s.wait_raw(b"\x1b[?2004h", 5)
    mark = len(s.raw)
    s.type(b"{x+1}/[5000000;0]\r")
    s.wait_raw(b"5000000\r\n", 20)
    check("KORVI_NO_SPINNER", "⠋".encode() not in s.raw[mark:])
    s.close()
    # an output line longer than the width wraps in the region (nothing overwrites the last
    # column); a repaint from the scroll-back cuts it with a mark in the last column
    s = Session(HOST, home, args=["--statusbar"], cols=100)
    sc = s.screen
    s.wait(lambda t: "korvi 2.9.0" in sc.line(23), 5)
    s.wait_raw(b"\x1b[?2004h", 5)
    s.type(b"!40\r")
    want = " ".join(map(str, range(40)))
    rows = lambda: [sc.line(r) for r in range(20)]
    check("long line wraps", s.wait(lambda t: any(a.startswith("0 1 2") and len(a) >= 99 and
                                                  (a + b).replace(" ", "") == want.replace(" ", "")
                                                  for a, b in zip(rows(), rows()[1:])), 5), s.screen.text())
    check("wrap off again for the chrome", "?7" in sc.off and len(sc.line(20)) == 100, (sc.off, sc.line(20)))
    s.set_size(24, 60)
    check("repaint cuts with a mark", s.wait(lambda t: any(r.startswith("0 1 2") and len(r) == 60 and r.endswith("›")
                                                           for r in rows()), 5), s.screen.text())
    s.close()


def typeahead(home):
    """keys typed while a statement runs are not echoed into its output: they wait and show at
    the next prompt, where they are edited and run as if typed there; Ctrl-C still stops it"""
    s = session(home)
    s.type(b'f:{e:x+`t[]; while[`t[]<e; ]; -1 "done"}\r')
    settle(s, 0.3)
    s.type(b"f 1500000\r")
    settle(s, 0.3)
    mark = len(s.raw)
    s.type(b"2+22\r3*")
    s.wait_raw(b"done\r\n", 5)
    during = s.raw[mark:s.raw.find(b"done\r\n", mark)]
    check("typed ahead: not echoed while the statement runs", b"2+22" not in during and b"3*" not in during, during)
    check("typed ahead: run at the next prompt", s.wait(lambda t: "done\n-1\n  2+22\n24\n" in t, 5), s.screen.text())
    s.type(b"5\r")
    check("typed ahead: the unfinished line is edited on", s.wait("\n15\n", 5) and edit_line(s) == ("", 0),
          s.screen.text())
    s.type(b"f 30000000\r")
    settle(s, 0.5)
    s.type(CTRL["C"])
    check("Ctrl-C while a statement runs", s.wait(lambda t: "^C\n'stop" in t, 5), s.screen.text())
    s.type(b"\x04")
    check("typed ahead: the session ends", s.finish() == 0)
    lf = s.lflags()
    check("typed ahead: cooked mode after exit", lf & termios.ICANON and lf & termios.ECHO, lf)
    s.close()


CASES = [editing, history, continuation, prompt_kinds, pastes, statusbar, typeahead]
# one case by name (ctest runs them side by side), else all
pick = [c for c in CASES if len(sys.argv) < 3 or c.__name__ == sys.argv[2]]
for case in pick:
    with tempfile.TemporaryDirectory() as home:
        try:
            case(home)
        except Exception as e:  # a broken case is a failure, the others still run
            import traceback
            traceback.print_exc()
            check(case.__name__, False, repr(e))

print("console: %d failures" % fails)
sys.exit(1 if fails else 0)
