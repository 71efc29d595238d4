"""Shared fixtures of the korvi module's tests: the booted engine, NumPy when it is there,
and the engine's count of values held from outside."""
import os
import tempfile

import pytest

import korvi

korvi.init()

try:
    import numpy
except ImportError:  # the tests that need it skip
    numpy = None


needs_numpy = pytest.mark.skipif(numpy is None, reason="NumPy is not installed")
SANITIZED = bool(os.environ.get("KORVI_SANITIZE"))


@pytest.fixture
def np():
    if numpy is None:
        pytest.skip("NumPy is not installed")
    return numpy


def held_blocks():
    """The engine blocks referenced from outside the engine (the heap check \\m prints one line
    for each), read from descriptor 1."""
    with tempfile.TemporaryFile() as f:
        saved = os.dup(1)
        try:
            os.dup2(f.fileno(), 1)
            korvi.eval("\\m")
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        f.seek(0)
        return sum(1 for line in f.read().decode(errors="replace").splitlines()
                   if line.startswith("!refc:"))


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024
