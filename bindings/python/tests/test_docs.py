"""The examples in the korvi package's docstrings run as written."""
import doctest

import korvi
import korvi._temporal
from conftest import needs_numpy


@needs_numpy
def test_package_docstrings():
    for mod in (korvi, korvi._temporal):
        r = doctest.testmod(mod, optionflags=doctest.NORMALIZE_WHITESPACE)
        assert r.failed == 0, f"{mod.__name__}: {r.failed} of {r.attempted} examples failed"
    assert doctest.testmod(korvi).attempted >= 5
