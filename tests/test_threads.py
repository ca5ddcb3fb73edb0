"""ostrel_lib from several threads at once: the functions and separate
ChunksIter instances give the results they give on one thread, and one
ChunksIter shared between threads refuses a second user instead of
corrupting its state, delivering every item exactly once."""

import os
import random
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import ostrel_lib
from ostrel_lib import ChunksIter

MATCH_FUNCTIONS = [
    getattr(ostrel_lib, name)
    for name in ostrel_lib.__all__
    if name.startswith(("match_", "rmatch_"))
]
THREADS = 8
JOIN_TIMEOUT = 120


@pytest.fixture(autouse=True)
def frequent_switches():
    """Hands the interpreter lock around as often as the interpreter allows,
    so that threads interleave inside and between calls."""
    saved = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(saved)


def run_threads(targets):
    """Starts every target at once and re-raises the first failure."""
    barrier = threading.Barrier(len(targets))
    failures = []

    def wrapped(target):
        try:
            barrier.wait()
            target()
        except BaseException as error:  # reported on the main thread below
            failures.append(error)

    threads = [threading.Thread(target=wrapped, args=(t,)) for t in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(JOIN_TIMEOUT)
    assert not any(thread.is_alive() for thread in threads), "a thread did not finish"
    if failures:
        raise failures[0]


def random_text(rng, length):
    return "".join(rng.choice("ab\u00f1\u20ac\U0001F600") for _ in range(length))


class Yielding:
    """An iterator over `items` whose every step lets other threads run,
    once by sleeping and once by calling back into the module."""

    def __init__(self, items):
        self.items = iter(items)

    def __iter__(self):
        return self

    def __next__(self):
        time.sleep(0)
        ostrel_lib.match_indices("a\U0001F600a", "a")
        return next(self.items)


def test_functions_and_separate_instances_agree_with_one_thread(rng):
    texts = [random_text(rng, rng.randrange(0, 40)) for _ in range(20)]
    text_cases = []
    for text in texts:
        sub = text[rng.randrange(0, len(text) + 1):][: rng.randrange(0, 3)]
        for function in MATCH_FUNCTIONS:
            text_cases.append((function, text, sub, function(text, sub)))
        text_cases.append((ostrel_lib.utf16len, text, None, ostrel_lib.utf16len(text)))
    chunk_cases = [(n, k, list(ChunksIter(range(n), k))) for n in (0, 1, 5, 17) for k in (1, 3, 20)]

    def worker(seed):
        local = random.Random(seed)
        for _ in range(150):
            function, text, sub, expected = local.choice(text_cases)
            got = function(text) if sub is None else function(text, sub)
            assert got == expected, (function.__name__, text, sub)
            with pytest.raises(TypeError, match=r"^argument 'substring': 'int' object cannot"):
                ostrel_lib.match_indices(text, 5)
            n, k, expected_chunks = local.choice(chunk_cases)
            assert list(ChunksIter(Yielding(range(n)), k)) == expected_chunks, (n, k)

    seeds = [rng.randrange(2**32) for _ in range(THREADS)]
    run_threads([lambda seed=seed: worker(seed) for seed in seeds])


def test_long_searches_from_threads_agree_with_one_thread(rng):
    # Long enough that the scan runs with the interpreter lock released, in
    # every form a text is held in: ASCII in place, Latin-1, UTF-16, and
    # UTF-8 or UTF-16 with astral characters. Frequent switches make the
    # threads take the lock back while others hold it.
    texts = ["".join(rng.choices(alphabet, k=100_000))
             for alphabet in ("ab", "ab\u00f1", "ab\u20ac", "ab\U0001F600")]
    cases = []
    for text in texts:
        start = rng.randrange(len(text) - 8)
        for sub in ("", "c", "aba", text[start:start + rng.randrange(1, 8)]):
            for function in MATCH_FUNCTIONS:
                cases.append((function, text, sub, function(text, sub)))

    def worker(seed):
        order = list(range(len(cases)))
        random.Random(seed).shuffle(order)
        for i in order:
            function, text, sub, expected = cases[i]
            assert function(text, sub) == expected, (function.__name__, text[:20], sub)

    seeds = [rng.randrange(2**32) for _ in range(4)]
    run_threads([lambda seed=seed: worker(seed) for seed in seeds])


# Each path into Python code that the module takes, with Python code there
# that gives the lock up (a sleep) and so must take it back. Each daemon
# thread runs `work` forever.
EXIT_PATHS = {
    "text scan without the lock": """
text = "abcdefghij " * 2_000_000 + str(THREAD)
def work():
    m.match_indices(text, "zzq")
""",
    "__next__ by name": """
class Inner:
    def __iter__(self):
        return self
    def __next__(self):
        time.sleep(0.01)
        return 1
def work():
    for _ in m.ChunksIter(Inner(), 5):
        pass
""",
    "next slot of a generator": """
def inner():
    while True:
        time.sleep(0.01)
        yield 1
def work():
    for _ in m.ChunksIter(inner(), 5):
        pass
""",
    "__next__ lookup hook": """
class Inner:
    def __iter__(self):
        return self
    def __getattr__(self, name):
        time.sleep(0.01)
        return lambda: 1
def work():
    next(m.ChunksIter(Inner(), 3))
""",
    "__iter__ at construction": """
class Iterable:
    def __iter__(self):
        time.sleep(0.01)
        return iter(())
def work():
    m.ChunksIter(Iterable(), 2)
""",
    "__index__ of chunk_size": """
class Size:
    def __index__(self):
        time.sleep(0.01)
        return 2
def work():
    m.ChunksIter((), Size())
""",
    "finalizers of items dropped on an error": """
class Item:
    def __del__(self):
        time.sleep(0.01)
class Inner:
    def __iter__(self):
        return self
    def __next__(self, count=iter(range(1, 2**62))):
        if next(count) % 3 == 0:
            raise ValueError
        return Item()
def work():
    try:
        next(m.ChunksIter(Inner(), 5))
    except ValueError:
        pass
""",
    "finalizer of a dropped end signal": """
class Value:
    def __del__(self):
        time.sleep(0.01)
class Inner:
    def __iter__(self):
        return self
    def __next__(self):
        raise StopIteration(Value())
def work():
    list(m.ChunksIter(Inner(), 2))
""",
    "inner closed at deallocation": """
def inner():
    try:
        yield 1
    finally:
        time.sleep(0.01)
def work():
    chunks = m.ChunksIter(inner(), 1)
    next(chunks)
    del chunks
""",
    "message of a reworded TypeError": """
class Message:
    def __str__(self):
        time.sleep(0.01)
        return "slow"
class Size:
    def __index__(self):
        raise TypeError(Message())
def work():
    try:
        m.ChunksIter((), chunk_size=Size())
    except TypeError:
        pass
""",
    "type name of a refused argument": """
class SlowName(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            time.sleep(0.01)
        return super().__getattribute__(name)
class Argument(metaclass=SlowName):
    pass
def work():
    try:
        m.utf16len(Argument())
    except TypeError:
        pass
""",
}

EXIT_HARNESS = """
import threading, time
import ostrel_lib as m

class LingerAtExit:
    # Freed while the interpreter finalizes, when other threads may no
    # longer take the lock: the sleep lets the daemon threads try.
    def __del__(self, sleep=time.sleep):
        sleep(0.2)

def forever(work):
    while True:
        work()

linger = LingerAtExit()
for THREAD in range(4):
{path}
    threading.Thread(target=forever, args=(work,), daemon=True).start()
time.sleep(0.05)
"""


# The children run under this interpreter and under those that
# OSTREL_EXIT_INTERPRETERS lists (os.pathsep between them), each importing
# the module that this one imported (.ci/exit-paths).
EXIT_INTERPRETERS = [sys.executable] + [
    path for path in os.environ.get("OSTREL_EXIT_INTERPRETERS", "").split(os.pathsep) if path
]


@pytest.mark.parametrize("path", list(EXIT_PATHS))
def test_exit_while_daemon_threads_are_inside_the_module_is_quiet(path):
    # CPython before 3.14 ends a thread that takes the lock back during
    # finalization where it stands; that must not take the process down (a
    # crash, an abort, "terminate called ..."). Later ones park it. Three
    # runs of each path. The interpreter never frees what an ended thread's
    # frames held, so a sanitized run checks everything here but leaks.
    code = EXIT_HARNESS.format(path=textwrap.indent(EXIT_PATHS[path], "    "))
    env = dict(os.environ)
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    module_dir = os.path.dirname(ostrel_lib.__file__)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [module_dir, env.get("PYTHONPATH")]))
    for interpreter in EXIT_INTERPRETERS:
        for _ in range(3):
            done = subprocess.run(
                [interpreter, "-c", code],
                capture_output=True,
                text=True,
                timeout=120,
                env=env,
            )
            assert (interpreter, done.returncode, done.stderr) == (interpreter, 0, "")


def test_a_step_running_on_one_thread_refuses_the_others():
    entered, release = threading.Event(), threading.Event()

    class Blocking:
        def __iter__(self):
            return self

        def __next__(self):
            entered.set()
            assert release.wait(JOIN_TIMEOUT)
            return "item"

    shared = ChunksIter(Blocking(), 1)
    delivered = []
    stepper = threading.Thread(target=lambda: delivered.append(next(shared)))
    stepper.start()
    try:
        assert entered.wait(JOIN_TIMEOUT)
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            next(shared)
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            iter(shared)
    finally:
        release.set()
        stepper.join(JOIN_TIMEOUT)
    assert delivered == [["item"]]
    # Both refusals left the instance free again.
    assert iter(shared) is shared
    assert next(shared) == ["item"]


@pytest.mark.parametrize("chunk_size", [1, 3, 64])
def test_shared_instance_delivers_each_item_once(chunk_size):
    total = 3000
    shared = ChunksIter(Yielding(range(total)), chunk_size)
    chunks = []  # list.append is atomic under the interpreter lock
    refusals = []

    def stepper():
        while True:
            try:
                chunk = next(shared)
            except StopIteration:
                return
            except RuntimeError as error:
                refusals.append(str(error))
                continue
            chunks.append(chunk)

    def iterator():
        # Shared access while the others step: the instance itself, or refused.
        for _ in range(2000):
            try:
                assert iter(shared) is shared
            except RuntimeError as error:
                refusals.append(str(error))

    run_threads([stepper, stepper, iterator])

    assert set(refusals) <= {"Already borrowed", "Already mutably borrowed"}
    for chunk in chunks:
        # A chunk is gathered under exclusive access: consecutive items.
        assert chunk == list(range(chunk[0], chunk[0] + len(chunk)))
        assert len(chunk) == chunk_size or chunk[-1] == total - 1
    delivered = sorted(item for chunk in chunks for item in chunk)
    assert delivered == list(range(total))
    # Every refusal and every step gave the access back.
    with pytest.raises(StopIteration):
        next(shared)
    assert iter(shared) is shared
