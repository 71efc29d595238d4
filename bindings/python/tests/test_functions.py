"""The module functions: boot, engine facts, evaluation, calls and their errors, globals,
tables, symbols, plug-ins, raw handles and the package's own helpers."""
import os
import subprocess
import sys

import pytest

import korvi
from korvi import _korvi


def test_init_twice_and_facts():
    assert korvi.version() == "2.9.0" and korvi.abi() == 1
    korvi.set_diagnostics(1)
    assert _korvi.init(korvi.LIB_DIR) is None
    # a second init boots again, keeps the definitions and switches the diagnostics off again
    assert korvi.set_diagnostics(0) == 0
    korvi.init()
    assert korvi.call("pykorvi.match", [1, 1]).scalar() == 1
    assert korvi.set_diagnostics([]) == 0 and korvi.set_diagnostics(0) == 0
    with pytest.raises(TypeError):
        _korvi.init(5)
    assert korvi.shutdown() is None and korvi.eval("1+1").scalar() == 2
    assert korvi.init.__doc__.startswith("init(home=None)")
    assert _korvi.init.__doc__ == "init(home=None) -- boot the engine, optionally loading the .k standard library from `home`."


def test_init_home_rules(tmp_path):
    # a fresh interpreter: KORVI_HOME is used when set, and a home without modules fails
    code = "import korvi\ntry:\n korvi.init()\nexcept korvi.KorviError as e: print(str(e)[:60])\nelse: print('ok')"
    env = dict(os.environ, KORVI_HOME=str(tmp_path))
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
    assert out.stdout.startswith("'io: no Korvi standard-library module"), out
    env.pop("KORVI_HOME")
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
    assert out.stdout == "ok\n", out


def test_library_path():
    p = korvi.library_path()
    assert p and os.path.samefile(p, os.path.join(os.path.dirname(_korvi.__file__), "libkorvi.so"))


def test_eval_errors():
    assert korvi.eval("1+2").scalar() == 3
    assert korvi.eval_qsql("3*4").scalar() == 12
    with pytest.raises(korvi.KorviError, match="^'type"):
        korvi.eval("1+`a")
    with pytest.raises(korvi.KorviError, match="^'undefinedname"):
        korvi.eval("undefinedname")
    with pytest.raises(TypeError):
        korvi.eval(b"1")
    with pytest.raises(korvi.KorviError, match="^'stack"):
        korvi.eval("deep:{1+deep x};deep 1")
    assert korvi.eval("1+1").scalar() == 2  # the interpreter lives on


@pytest.mark.parametrize("query, name, at", [
    ("select from pq where zz>1", "zz", "zz>1"),     # a column of no table in a where
    ("select sum v by zz from pq", "zz", "zz"),      # ... in a by
    ("select a:v, b:sum zz from pq", "zz", "zz"),    # ... in a result column
    ("select from pq where s>1", "type", "s>1"),     # a type error in a clause
    ("select nofn[v] from pq", "nofn", "nofn[v]"),   # an unknown function
])
def test_eval_qsql_errors_point_at_the_query(query, name, at):
    # the error quotes the query as written, with the caret at the clause that failed; a name
    # that is no column nor variable says so first, with the table's columns
    korvi.eval("pq:([]s:`a`b`a;v:1 2 3)")
    with pytest.raises(korvi.KorviError) as e:
        korvi.eval_qsql(query)
    lines = str(e.value).split("\n")
    if name != "type":
        assert lines.pop(1) == "  pq has no column %s; its columns, the closest first: s, v" % name
    assert lines[0] == "'" + name and lines[1] == " " + query, str(e.value)
    assert lines[2] == " " * (query.index(at) + 1) + "^", str(e.value)
    # a lambda holding a query shows it as written
    korvi.eval_qsql("pf:{select from x where zz>1}")
    assert str(korvi.eval("pf")).endswith("\n{select from x where zz>1}")


def test_call():
    korvi.eval("add3:{x+y+z}; nul:{x}; sum8:{[a;b;c;d;e;f;g;h]a+b+c+d+e+f+g+h}")
    assert korvi.call("add3", [1, 2, 3]).scalar() == 6
    assert korvi.call("add3", (1.5, 2, 3)).scalar() == 6.5
    assert korvi.call("nul", []).handle() == korvi.NULL_HANDLE  # no arguments: applied to ::
    assert korvi.call("sum8", list(range(8))).scalar() == 28
    assert korvi.call(".pykorvi.match", [[1, 2], korvi.eval("1 2")]).scalar() == 1
    with pytest.raises(TypeError, match="korvi.call: the engine applies at most 8 arguments; pass a list as one argument instead"):
        korvi.call("sum8", [object()] * 9)  # nothing is converted
    with pytest.raises(TypeError, match="korvi.call: second argument must be a sequence"):
        korvi.call("add3", 5)
    with pytest.raises(TypeError, match="cannot convert"):
        korvi.call("add3", [1, 2, object()])
    with pytest.raises(korvi.KorviError, match="^'nosuchfn"):
        korvi.call("nosuchfn", [1])
    with pytest.raises(korvi.KorviError, match="^'type"):
        korvi.call("add3", [1, korvi.eval("`a"), 2])


def test_globals_and_namespaces():
    korvi.set_global("gx", [1, 2, 3])
    assert korvi.get_global("gx").format() == "1 2 3"
    korvi.eval("\\d .ns")
    try:
        korvi.set_global("gy", 7.5)
        assert korvi.get_global("gy").scalar() == 7.5 and korvi.get_global("gx").count() == 3
        assert [x.scalar() for x in korvi.convert([4, 5]).items()] == [4, 5]
        assert korvi.call("pykorvi.match", [1, 1]).scalar() == 1
    finally:
        korvi.eval("\\d .")
    assert korvi.eval("gy").scalar() == 7.5
    with pytest.raises(korvi.KorviError):
        korvi.get_global("nosuchglobal")
    with pytest.raises(TypeError):
        korvi.set_global("gz", object())


def test_database_by_relative_path_after_chdir(tmp_path):
    # a database loaded by a relative path keeps being read from there when Python changes
    # the working directory
    back = os.getcwd()
    (tmp_path / "elsewhere").mkdir()
    try:
        os.chdir(tmp_path)
        korvi.eval('`wcq (("rdb/sym";`a`b;-1;0);("rdb/2024.01.02/pt/.d";`s`v;-1;0);'
                   '("rdb/2024.01.02/pt/s";0 1 0;2;0);("rdb/2024.01.02/pt/v";1 2 3;-1;0))')
        korvi.eval('loaddb "rdb"')
        os.chdir(tmp_path / "elsewhere")
        assert korvi.eval_qsql("exec sum v from pt where s=`a").scalar() == 4
        assert korvi.eval_qsql("count select from pt").scalar() == 3
    finally:
        os.chdir(back)


def test_make_table():
    t = korvi.make_table(["a", "b"], [[1, 2], ["x", "y"]])
    assert t.is_table() and t.count() == 2 and t.colname(1) == "b"
    assert korvi.make_table(("n",), [korvi.symbols(["p", "q"])]).column(0).to_symbols() == ["p", "q"]
    with pytest.raises(ValueError, match="korvi.make_table: names and columns must be the same length"):
        korvi.make_table(["a", "b"], [[1], [2], [3]])
    with pytest.raises(ValueError, match="same length"):
        korvi.make_table(5, [])
    with pytest.raises(korvi.KorviError, match="^'length"):
        korvi.make_table(["a", "b"], [[1, 2], [1, 2, 3]])
    with pytest.raises(TypeError, match="cannot convert"):
        korvi.make_table(["a"], [object()])


def test_symbols_and_names():
    v = korvi.symbols(["a", "longname", 5])
    assert v.type() == korvi.T_SYM and v.to_symbols() == ["a", "longname", "5"]
    with pytest.raises(TypeError, match="korvi.symbols: expected an iterable of str"):
        korvi.symbols(5)
    ids = list(memoryview(v).cast("B").cast("i"))
    assert ids[1] < 0  # names longer than four bytes have negative ids
    assert [korvi.symbol_name(i) for i in ids] == ["a", "longname", "5"]
    assert korvi.symbol_name(0) == ""
    for bad in (-2**31, 2**31, -2**31 - 1, 2**80):  # -2^31 lies past every pooled name
        with pytest.raises(ValueError, match="korvi.symbol_name: not a symbol id"):
            korvi.symbol_name(bad)
    with pytest.raises(TypeError):
        korvi.symbol_name("a")


def test_symbol_name_numpy(np):
    assert korvi.symbol_name(int(np.asarray(korvi.symbols(["longname"]))[0])) == "longname"
    assert korvi.symbol_name(np.asarray(korvi.symbols(["otherlongname"]))[0]) == "otherlongname"


def test_raw_handles():
    import ctypes
    lib = ctypes.CDLL(korvi.library_path())
    lib.korvi_retain.restype = ctypes.c_uint64
    lib.korvi_retain.argtypes = [ctypes.c_uint64]
    x = korvi.eval("4 5 6")
    # a C caller hands over a reference of its own: adopt takes it without adding one
    y = korvi.adopt(lib.korvi_retain(x.handle()))
    assert y.handle() == x.handle() and y.equals(x)
    del x
    assert y.format() == "4 5 6"
    with pytest.raises(ValueError, match="korvi.adopt: null handle"):
        korvi.adopt(0)
    with pytest.raises(OverflowError):
        korvi.adopt(-1)
    with pytest.raises(TypeError):
        korvi.adopt("1")
    assert korvi.free_ptr(0) is None
    lib.malloc.restype = ctypes.c_void_p
    assert korvi.free_ptr(lib.malloc(64)) is None


def test_plugin_load():
    path = os.environ.get("KORVI_TEST_PLUGIN")
    if not path or not os.path.exists(path):
        pytest.skip("the test plug-in is not built")
    assert korvi.plugin_load(path) is None
    assert korvi.call("pbytes", ["ab"]).scalar() == 195.0
    assert korvi.call("pcat", [1, 2, 3, 4]).count() == 4
    with pytest.raises(korvi.KorviError, match="^'length"):
        korvi.call("pfail", [1])
    with pytest.raises(korvi.KorviError):
        korvi.plugin_load("/nonexistent/plugin.so")
    with pytest.raises(korvi.KorviError, match="null plugin path"):
        korvi.plugin_load("")


SIGINT_SCRIPT = r"""
import os, signal, subprocess, time
import korvi
korvi.init()

def sigint_soon():  # from another process: the engine holds the GIL while it runs
    subprocess.Popen(["sh", "-c", "sleep 0.3; kill -INT %d" % os.getpid()])

def run(f):
    sigint_soon()
    try:
        f()
        return "finished"
    except KeyboardInterrupt:
        return "KeyboardInterrupt"
    except korvi.KorviError as e:
        return str(e).split("\n")[0]

before = signal.getsignal(signal.SIGINT)
print(run(lambda: korvi.eval("while[1;]")))
print(signal.getsignal(signal.SIGINT) is before, korvi.eval("1+1").scalar())
korvi.eval("spin:{while[1;]}")
print(run(lambda: korvi.call("spin", [0])))
print(run(lambda: korvi.eval_qsql("while[1;]")))
# afterwards SIGINT is Python's alone: it raises at once and leaves no stop for the engine
try:
    signal.raise_signal(signal.SIGINT)
    time.sleep(1)
    print("no KeyboardInterrupt")
except KeyboardInterrupt:
    print("Python's own")
print(korvi.eval("2+2").scalar())
# a handler of the program's own runs; the evaluation stops with 'stop
got = []
signal.signal(signal.SIGINT, lambda s, f: got.append(s))
print(run(lambda: korvi.eval("while[1;]")), got == [signal.SIGINT])
signal.signal(signal.SIGINT, before)
"""


def test_sigint_stops_evaluation():
    out = subprocess.run([sys.executable, "-c", SIGINT_SCRIPT], capture_output=True, text=True, timeout=60)
    assert out.stdout.split("\n") == [
        "KeyboardInterrupt", "True 2", "KeyboardInterrupt", "KeyboardInterrupt", "Python's own", "4",
        "'stop True", ""], out


QUIT_SCRIPT = r"""
import korvi
korvi.init()
for src in ["\\\\", "1+1\n\\\\\n2", '. "\\\\\\\\"']:
    try:
        korvi.eval(src)
    except korvi.KorviError as e:
        print(str(e).splitlines()[0])
print(korvi.eval("1+1").scalar())
"""


def test_quit_command_raises_instead_of_ending_python():
    # the REPL host's \\ would end the interpreter with status 0 and run nothing after it; in
    # Python it fails like any error and the program goes on (a fresh interpreter, as the old
    # behaviour would end this one)
    out = subprocess.run([sys.executable, "-c", QUIT_SCRIPT], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0 and out.stdout == "'\\\\ quits only the REPL host\n" * 3 + "2\n", out
