"""Every way the import can fail, each followed by another attempt in the
same process. An allocation refused at each point of the import in turn
(the interpreter's allocators, through _testcapi's fault hooks) and an
unusable OSTREL_VECTOR_WIDTH: a failure before the module counts as
initialised leaves nothing behind, and the retry gives the whole module; a
failure while its names are registered leaves the once-only rule in force,
so the retry is refused with ImportError, never half a module; and no fault
crashes the process."""

import json
import subprocess
import sys

import pytest
from test_module import PUBLIC_NAMES, REINIT_MESSAGE

pytest.importorskip("_testcapi", reason="the allocation fault hooks of CPython's test module")

# Forks one child per fault, so that each starts from a process where the
# library is loaded but its entry never ran.
SWEEP = r"""
import faulthandler, importlib.util, json, os, sys, tempfile, _testcapi
spec = importlib.util.find_spec("ostrel_lib")

def attempt(fault=lambda: None):
    fault()
    try:
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
    except BaseException as error:
        return [type(error).__name__, str(error)]
    finally:
        _testcapi.remove_mem_hooks()
    try:
        ok = (module.__all__ == json.loads(sys.argv[1])
              and module.match_indices("abcabc", "c") == [2, 5]
              and list(module.ChunksIter(range(5), 2)) == [[0, 1], [2, 3], [4]])
    except Exception:
        ok = False
    return "whole" if ok else "partial"

def in_child(fault):
    read, write = os.pipe()
    dump = tempfile.TemporaryFile()
    pid = os.fork()
    if pid == 0:
        faulthandler.enable(file=dump)
        os.close(read)
        first = attempt(fault)
        os.environ.pop("OSTREL_VECTOR_WIDTH", None)
        retry = attempt() if first != "whole" else None
        os.write(write, json.dumps([first, retry]).encode())
        os._exit(0)
    os.close(write)
    with os.fdopen(read) as pipe:
        text = pipe.read()
    _, status = os.waitpid(pid, 0)
    if status == 0 and text:
        return json.loads(text)
    dump.seek(0)
    report = dump.read().decode(errors="replace")
    # From 3.14 the report shows the C stack too. CPython 3.14's own import
    # code can crash when an allocation is refused (seen in its cache of
    # loaded extensions): a crash with none of the module's frames on the
    # stack is the interpreter's, and not counted.
    if "C stack trace" in report and "ostrel_lib" not in report:
        return None
    return ["crashed", status]

results, whole_in_a_row, n = [], 0, 0
# Past the last allocation of the import, every first attempt gives the
# whole module; a run of them ends the sweep.
while whole_in_a_row < 40:
    outcome = in_child(lambda: _testcapi.set_nomemory(n, n + 1))
    n += 1
    if outcome is None:
        continue
    whole_in_a_row = whole_in_a_row + 1 if outcome[0] == "whole" else 0
    results.append(outcome)
for value in ("avx9", "4096"):
    results.append(in_child(lambda: os.environ.__setitem__("OSTREL_VECTOR_WIDTH", value)))
print(json.dumps(results))
"""


@pytest.mark.thread_unsafe(reason="forks")
@pytest.mark.skipif(sys.version_info[:2] == (3, 13),
                    reason="CPython 3.13's own import code crashes on some refused allocations "
                    "(in create_module, as 3.14's, whose C stack shows no frame of the module), "
                    "and 3.13 cannot show the C stack that tells the two apart")
def test_every_failed_import_is_retried():
    done = subprocess.run([sys.executable, "-c", SWEEP, json.dumps(PUBLIC_NAMES)],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr[-3000:]
    results = json.loads(done.stdout)
    *sweep, bad_name, bad_width = results
    assert "crashed" not in [first for first, _ in results]
    failed = [(n, first, retry) for n, (first, retry) in enumerate(sweep) if first != "whole"]
    assert "partial" not in [first for _, first, _ in failed]
    # The interpreter's MemoryError, or an internal fault that says which
    # object could not be made.
    refused_memory = "PyErr { type: <class 'MemoryError'>, value: MemoryError(), traceback: None }"
    assert {tuple(first) for _, first, _ in failed} <= {
        ("MemoryError", ""),
        ("PanicException", "Python API call failed"),
        ("PanicException", "An error occurred while initializing class ChunksIter"),
        ("PanicException", f"could not append __name__ to __all__: {refused_memory}"),
        ("PanicException", f"Failed to initialize new exception type.: {refused_memory}"),
    }
    retries = [retry for _, _, retry in failed]
    # Before the module counts as initialised, the retry succeeds; from the
    # first failure after it, every retry is refused.
    refused = [["ImportError", REINIT_MESSAGE]]
    assert set(map(json.dumps, retries)) <= {json.dumps("whole"), json.dumps(refused[0])}
    first_refused = retries.index(refused[0])
    assert retries[:first_refused] == ["whole"] * first_refused
    assert retries[first_refused:] == refused * (len(retries) - first_refused)
    # Both kinds happen: the sweep reaches the module's creation and its
    # registrations. The second attempt of a failed registration never
    # reports the first failure again.
    assert first_refused > 0
    assert failed[first_refused][1] != refused[0]
    # An unusable width leaves the module uninitialised.
    assert bad_name == [["ImportError",
                         "OSTREL_VECTOR_WIDTH must be plain, 16, 32 or 64, not 'avx9'"], "whole"]
    assert bad_width[0][0] == "ImportError" and bad_width[1] == "whole"
