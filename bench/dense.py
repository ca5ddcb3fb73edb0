"""Dense matches next to the ints they carry.

Each of the six match functions on 10 MB of words in which "the" occurs
about every 22 characters (ASCII, Latin-1 and two-byte text), timed next to
`list(range(257, 257 + n))` for as many positions: n new int objects and a
list of them, which any list of n positions costs. Rounds are interleaved
(every call once a round, in rotating order) and each call is timed in the
calling thread's CPU time, so that time the machine gives to other processes
is not counted; --wall times by the clock instead.

    python bench/dense.py [--size N] [--rounds R] [--base DIR] [--wall] [--with-free]

--with-free counts the freeing of each result (its n ints and the list)
in the call's time, as a timeit loop does; by default it is not counted.

--base DIR also loads the module built in DIR (a folder holding
ostrel_lib.abi3.so) and times it beside the installed one, in one run.
"""

import argparse
import gc
import importlib.machinery
import importlib.util
import random
import statistics
import time

import ostrel_lib

LETTERS = "abcdefghijklmnopqrstuvwxyz"
CYRILLIC = "".join(chr(c) for c in range(0x430, 0x44A))
LATIN1 = ("\u00f1", "\u00e9", "\u00fc")
FUNCTIONS = ["match_byte_indices", "match_indices", "match_utf16_indices",
             "rmatch_byte_indices", "rmatch_indices", "rmatch_utf16_indices"]


def words(size, rng):
    """Random lowercase words, a quarter of them "the"."""
    out, n = [], 0
    while n < size:
        k = rng.randrange(1, 9)
        word = "the" if rng.random() < 0.25 else "".join(rng.choices(LETTERS, k=k))
        out.append(word)
        n += len(word) + 1
    return " ".join(out)[:size]


def texts(size, seed=1234):
    rng = random.Random(seed)
    text = words(size, rng)
    chars = list(text)
    for i in rng.sample(range(len(chars)), len(chars) // 10):
        if chars[i] in LETTERS and chars[i] not in "the":
            chars[i] = rng.choice(LATIN1)
    cyrillic = {ord(a): c for a, c in zip(LETTERS, CYRILLIC, strict=True)}
    return {"ASCII": (text, "the"), "Latin-1": ("".join(chars), "the"),
            "UCS-2": (text.translate(cyrillic), "the".translate(cyrillic))}


def load(folder):
    path = f"{folder}/ostrel_lib.abi3.so"
    loader = importlib.machinery.ExtensionFileLoader("ostrel_lib", path)
    spec = importlib.util.spec_from_file_location("ostrel_lib", path, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", type=int, default=10_000_000)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--base", help="folder of another build to time beside this one")
    parser.add_argument("--wall", action="store_true", help="time by the clock")
    parser.add_argument("--with-free", action="store_true",
                        help="count the freeing of each result in its time, as timeit does")
    args = parser.parse_args()
    clock = time.perf_counter if args.wall else time.thread_time
    builds = {"ours": ostrel_lib}
    if args.base:
        builds = {"base": load(args.base), "ours": ostrel_lib}

    calls, rows = [], []
    for kind, (text, needle) in texts(args.size).items():
        hits = None
        for name in FUNCTIONS:
            results = [getattr(module, name)(text, needle) for module in builds.values()]
            assert all(r == results[0] for r in results), (kind, name, "builds disagree")
            hits = len(results[0])
            for label, module in builds.items():
                calls.append(((kind, name, label), getattr(module, name), (text, needle)))
        calls.append(((kind, "", "floor"), lambda k, n: list(range(k, k + n)), (257, hits)))
        rows.append((kind, hits))

    samples = {}
    gc.disable()
    for r in range(args.rounds):
        shift = r % len(calls)
        for key, fn, call_args in calls[shift:] + calls[:shift]:
            start = clock()
            result = fn(*call_args)
            if args.with_free:
                del result
            samples.setdefault(key, []).append(clock() - start)
            result = None
    gc.enable()
    median = {key: statistics.median(times) for key, times in samples.items()}

    print(f"{args.size:_} characters, {args.rounds} rounds, "
          f"{'wall' if args.wall else 'thread CPU'} time medians in ms; x = time / floor")
    head = "".join(f" {label:>8} {'x':>5}" for label in builds)
    print(f"{'text':8} {'matches':>8} {'function':22}{head} {'floor':>7}")
    for kind, hits in rows:
        floor = median[(kind, "", "floor")]
        for name in FUNCTIONS:
            cells = "".join(f" {median[(kind, name, label)] * 1e3:8.2f} "
                            f"{median[(kind, name, label)] / floor:5.2f}" for label in builds)
            print(f"{kind:8} {hits:8} {name:22}{cells} {floor * 1e3:7.2f}")


if __name__ == "__main__":
    main()
