#!/usr/bin/env python3
"""A korvi server publishing to subscribers that read late: SUBS subscribers (default 20) are
owed UPDATES updates of SIZE bytes each (default 100 of 1 MB), sent as one value to all of
them (the same update) or as a value made for each (distinct); the server's resident memory
before, at the peak and after the subscribers have read everything, and the time the
publisher's calls took.

usage: ipc_fanout.py path/to/korvi [SUBS UPDATES SIZE]"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def message(kind, text):
    b = text.encode()
    return struct.pack("<BBHI", 1, kind, 0, len(b) + 14) + struct.pack("<bbI", 10, 0, len(b)) + b


def read_exactly(s, n):
    b = bytearray()
    while len(b) < n:
        x = s.recv(n - len(b))
        if not x:
            break
        b += x
    return bytes(b)


def ask(s, text):
    s.sendall(message(1, text))
    head = read_exactly(s, 8)
    return read_exactly(s, struct.unpack("<I", head[4:8])[0] - 8)


def greeted(port):
    for _ in range(100):
        try:
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"\x03\x00")
            if s.recv(1) == b"\x03":
                return s
        except OSError:
            pass
        time.sleep(0.05)
    sys.exit("the server does not answer")


def run(host, shared, subs, updates, size):
    port = free_port()
    pub = "{d:x#\"x\";{(-x) y}[;d]'subs;0}" if shared else "{{(-x) y#\"x\"}[;x]'subs;0}"
    with tempfile.NamedTemporaryFile("w", suffix=".k", delete=False) as f:
        f.write("\\p %d\n.z.pg:{. x}\nsubs:()\npub:%s\n" % (port, pub))
    srv = subprocess.Popen([host, f.name], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        def resident():
            with open("/proc/%d/statm" % srv.pid) as m:
                return int(m.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20
        p = greeted(port)
        readers = [greeted(port) for _ in range(subs)]
        for r in readers:
            ask(r, "subs,:.z.w;0")
        base = resident()
        t0 = time.perf_counter()
        for _ in range(updates):
            ask(p, "pub %d" % size)
        took = time.perf_counter() - t0
        peak = resident()
        owed = updates * (size + 14)

        def drain(s):
            got = 0
            while got < owed:
                x = s.recv(1 << 20)
                if not x:
                    break
                got += len(x)
        ts = [threading.Thread(target=drain, args=(r,)) for r in readers]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        ask(p, "0")
        time.sleep(0.2)
        ask(p, "0")
        after = resident()
        print("%-9s %2d subscribers x %4d updates of %8d bytes: resident %5.0f MB, peak %6.0f MB, "
              "drained %5.0f MB; publishing %.2f s" % ("same" if shared else "distinct", subs, updates,
                                                        size, base, peak, after, took))
    finally:
        srv.kill()
        srv.wait()
        os.unlink(f.name)


def main():
    host = sys.argv[1]
    subs, updates, size = (int(a) for a in (sys.argv[2:5] if len(sys.argv) >= 5 else (20, 100, 1000000)))
    run(host, True, subs, updates, size)
    run(host, False, subs, updates, size)


if __name__ == "__main__":
    main()
