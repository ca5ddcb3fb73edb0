"""Read-every-byte and write-every-int costs by cache level, as ratios.

Two row sets, each timed side by side with its floor in the same process,
samples interleaved (bench/timing.py), the text kept warm by repeating the
call within a sample, so that each size measures the cache level it fits:

- absent needle: a 20-character needle none of whose characters occurs in
  the text, in 4 KB, 64 KB, 1 MB and 10 MB of it, for all six functions. ASCII text against
  one memchr pass over its bytes (`bytes.find(b"\\x01")`); Latin-1 and UCS-2
  text against the encode the limited API forces (the module searches a
  copy) plus one memchr pass over that copy. At 4 KB the call's fixed cost
  dominates: `str.find` of the needle is shown beside it. Last, the same
  for ASCII text with a needle made of its own letters (bench/inputs.py's
  ABSENT): it occurs nowhere, but pairs of its first and last letters do,
  about once per 1.4 KB, and each such window is a candidate to turn down.
- dense matches: `"the"` and `"e"` in 10 MB of word text (ASCII, the same
  with 10% of its letters in Latin-1, or in UCS-2), forward in the three
  units, against `list(range(hits))`, the int objects any list of as many
  positions holds.

    python bench/cache_levels.py                 # about a minute
    python bench/cache_levels.py --rounds 3 --sizes 4k,64k

The ratio is median(ours) / median(floor); below 1.20 meets the target.
"""

import argparse
import os
import platform
import random
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from inputs import ABSENT, LATIN1_CHARS, SEED, ascii_words, sprinkle_wide  # noqa: E402
from timing import Call, interleave  # noqa: E402

import ostrel_lib as ol  # noqa: E402

NAMES = ("match_indices", "match_utf16_indices", "match_byte_indices",
         "rmatch_indices", "rmatch_utf16_indices", "rmatch_byte_indices")
SIZES = {"4k": 4_000, "64k": 64_000, "1m": 1_000_000, "10m": 10_000_000}
# The word texts hold lower-case letters, spaces and the characters below.
UNSEEN = "QWERTYUIOPASDFGHJKLZ"
# Characters up to U+FFFF beyond Latin-1: the text is held as UCS-2.
UCS2_CHARS = ("\u0436", "\u20ac", "\u00f1")
TARGET = 1.20


def texts(size):
    """ASCII, Latin-1 and UCS-2 word texts of `size` characters."""
    rng = random.Random(SEED)
    ascii_text = ascii_words(rng, size)
    return {"ascii": ascii_text,
            "latin1": sprinkle_wide(rng, ascii_text, 0.10, LATIN1_CHARS),
            "ucs2": sprinkle_wide(rng, ascii_text, 0.10, UCS2_CHARS)}


def encode_and_scan(text, codec):
    return text.encode(codec).find(b"\x01")


def report(title, samples, floor_label, extra=()):
    floor = statistics.median(samples[floor_label].seconds)
    print(f"{title}  (floor {floor_label}: {floor * 1e6:.2f} µs)")
    for label, s in samples.items():
        if label == floor_label:
            continue
        ours = statistics.median(s.seconds)
        ratio = ours / floor
        # The fastest calls, which a busy machine disturbs least.
        best = min(s.seconds) / min(samples[floor_label].seconds)
        mark = "" if label in extra else ("  met" if ratio <= TARGET else "  MISSED")
        print(f"  {label:<24} {ours * 1e6:10.2f} µs  {ratio:5.2f}×  (fastest {best:4.2f}×){mark}")


def absent_rows(sizes, rounds, sample, needle=UNSEEN, only=None, title="absent needle"):
    for size_name in sizes:
        size = SIZES[size_name]
        for label, text in texts(size).items():
            if only and label not in only:
                continue
            assert needle not in text
            if needle == UNSEEN:
                assert not set(needle) & set(text)
            if label == "ascii":
                data = text.encode()
                floor = Call("memchr pass", data.find, (b"\x01",))
            else:
                codec = "latin-1" if label == "latin1" else "utf-16-le"
                floor = Call(f"{codec} + memchr", encode_and_scan, (text, codec))
            calls = [Call(name, getattr(ol, name), (text, needle)) for name in NAMES]
            extra = ()
            if size_name == "4k":
                calls.append(Call("str.find", text.find, (needle,)))
                extra = ("str.find",)
            samples = {s.label: s for s in interleave(calls + [floor], rounds, sample)}
            report(f"{title}, {size_name} {label}", samples, floor.label, extra)


def dense_rows(rounds):
    for label, text in texts(SIZES["10m"]).items():
        for needle in ("the", "e"):
            hits = len(ol.match_byte_indices(text, needle))
            assert hits == text.count(needle)
            calls = [Call(name, getattr(ol, name), (text, needle)) for name in NAMES[:3]]
            floor = Call("list(range)", lambda n=hits: list(range(n)), ())
            samples = {s.label: s for s in interleave(calls + [floor], rounds)}
            report(f"dense {needle!r}, 10m {label}, {hits} matches", samples, floor.label)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=21,
                        help="samples per row of the absent-needle rows")
    parser.add_argument("--dense-rounds", type=int, default=7,
                        help="samples per row of the dense rows, one call each")
    parser.add_argument("--sample", type=float, default=0.002,
                        help="seconds per sample of the absent-needle rows: short samples"
                             " leave a busy machine's preemptions to a few of them")
    parser.add_argument("--sizes", default=",".join(SIZES),
                        help="comma-separated subset of " + ",".join(SIZES))
    parser.add_argument("--no-dense", action="store_true")
    args = parser.parse_args()
    started = time.perf_counter()
    print(f"ostrel_lib {ol.__version__} from {os.path.dirname(ol.__file__)}, "
          f"Python {platform.python_version()}, {platform.machine()}, "
          f"vector width {os.environ.get('OSTREL_VECTOR_WIDTH', 'default')}; "
          f"ratio = median ours / median floor, target {TARGET:.2f}×")
    sizes = args.sizes.split(",")
    absent_rows(sizes, args.rounds, args.sample)
    if not args.no_dense:
        dense_rows(args.dense_rounds)
    absent_rows([s for s in sizes if s != "4k"], args.rounds, args.sample, needle=ABSENT,
                only=("ascii",), title="absent needle of the text's letters")
    print(f"{time.perf_counter() - started:.0f} s in all")


if __name__ == "__main__":
    main()
