"""Character classes at their edges. Every constant a count compares a unit
with (0x80 and 0xC0 for bytes, 0x80, 0x800, the surrogate ranges and their
masks for UTF-16 units) is crossed at the value, one below and one above, in
long texts of each form a str is searched in: Latin-1, UTF-16 with and
without surrogate pairs, and UTF-8. Every function, in every unit, in both
directions, at every vector width this CPU runs, is compared with positions
counted by Python's own encoders. The gaps between matches have every
length around the vector blocks and their 16-byte tail, and runs of one
character are long enough to fill the kernels' lane counters."""

import json
import os
import subprocess
import sys

WIDTHS = ("plain", "16", "32", "64")

PROBE = r"""
import json, random, sys
import ostrel_lib as ol

# Code points at and beside each edge. UTF-16 units of a pair: U+10000 is
# D800 DC00, U+10001 D800 DC01, U+103FF D800 DFFF, U+10400 D801 DC00,
# U+10FC00 DBFF DC00, U+10FFFF DBFF DFFF. UTF-8 bytes: U+00BF is C2 BF,
# U+00C0 C3 80, U+07FF DF BF, U+0800 E0 A0 80, U+FFFF EF BF BF, U+3FFFF
# F0 BF BF BF, U+10FFFF F4 8F BF BF.
LATIN1 = [0x00, 0x01, 0x3F, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0xBF, 0xC0, 0xC1, 0xFE, 0xFF]
UCS2 = LATIN1 + [0x100, 0x7FF, 0x800, 0x801, 0xD7FF, 0xE000, 0xE001, 0xF7FF, 0xF800,
                 0xF801, 0xFBFF, 0xFC00, 0xFC01, 0xFFFE, 0xFFFF]
UCS4 = UCS2 + [0x10000, 0x10001, 0x103FF, 0x10400, 0x10401, 0x3FFFF, 0x10FBFF, 0x10FC00,
               0x10FFFF]
FORMS = {"latin1": LATIN1, "ucs2": UCS2, "ucs4": UCS4}
# Around the blocks of every width, their 16-byte tail, and the counts'
# switch to the kernels at 32 units; 2100 passes 31 blocks of 64 bytes.
GAPS = [0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 127, 128, 129, 191, 255, 2100]
MARK = "|"

def units(text):
    # Prefix lengths of text in code points, UTF-16 units and UTF-8 bytes.
    cp, u16, u8 = [0], [0], [0]
    for ch in text:
        o = ord(ch)
        cp.append(cp[-1] + 1)
        u16.append(u16[-1] + (2 if o > 0xFFFF else 1))
        u8.append(u8[-1] + (1 if o < 0x80 else 2 if o < 0x800 else 3 if o < 0x10000 else 4))
    return {"cp": cp, "utf16": u16, "byte": u8}

def starts(s, sub, reverse):
    found = []
    if not reverse:
        at = 0
        while (k := s.find(sub, at)) != -1:
            found.append(k)
            if not sub and k == len(s):
                break
            at = k + max(len(sub), 1)
    else:
        at = len(s)
        while (k := s.rfind(sub, 0, at)) != -1:
            found.append(k)
            if k == 0 and not sub:
                break
            at = k + len(sub) - max(len(sub), 1) if sub else k - 1
            if at < 0:
                break
    return found

FUNCTIONS = (("match_indices", "cp", False), ("rmatch_indices", "cp", True),
             ("match_utf16_indices", "utf16", False), ("rmatch_utf16_indices", "utf16", True),
             ("match_byte_indices", "byte", False), ("rmatch_byte_indices", "byte", True))

rng = random.Random(int(sys.argv[1]))
failures, checked = [], 0
def check(label, s, needles):
    global checked
    table = units(s)
    for sub in needles:
        for name, unit, reverse in FUNCTIONS:
            want = [table[unit][k] for k in starts(s, sub, reverse)]
            got = getattr(ol, name)(s, sub)
            checked += 1
            if got != want:
                failures.append([label, name, len(s), [hex(ord(c)) for c in sub][:3]])
    checked += 1
    if ol.utf16len(s) != table["utf16"][-1]:
        failures.append([label, "utf16len", len(s)])

for form, edges in FORMS.items():
    chars = [chr(c) for c in edges]
    for trial in range(3):
        gaps = GAPS[:]
        rng.shuffle(gaps)
        pieces = []
        for n in gaps:
            # A mix of the edges, or a run of one of them.
            if rng.random() < 0.5:
                pieces.append("".join(rng.choice(chars) for _ in range(n)))
            else:
                pieces.append(rng.choice(chars) * n)
        # The widest edge once, so that the str is held in this form.
        s = chr(edges[-1]) + MARK.join(pieces)
        check(form, s, [MARK, "", rng.choice(chars), chr(edges[-1]) + MARK])
# Lane counters: runs long enough that 16-bit lanes of the widest vectors
# pass 65535 if they are not summed in time (3-byte units, and code points).
for ch in ("\u0800", "\uffff", "\U0010ffff", "\u00ff"):
    n = 750_000
    s = ch * n + MARK
    width = {"cp": 1, "utf16": len(ch.encode("utf-16-le")) // 2, "byte": len(ch.encode())}
    for name, unit, _ in FUNCTIONS:
        checked += 1
        if getattr(ol, name)(s, MARK) != [n * width[unit]]:
            failures.append(["run", name, hex(ord(ch))])
    checked += 1
    if ol.utf16len(s) != n * width["utf16"] + 1:
        failures.append(["run", "utf16len", hex(ord(ch))])
print(json.dumps({"checked": checked, "failures": failures[:5]}))
"""


def run(width, seed):
    env = dict(os.environ)
    env.pop("OSTREL_VECTOR_WIDTH", None)
    if width is not None:
        env["OSTREL_VECTOR_WIDTH"] = width
    return subprocess.run([sys.executable, "-c", PROBE, str(seed)], env=env, capture_output=True,
                          text=True, timeout=600)


def test_every_class_edge_at_every_width_agrees_with_the_encoders(rng):
    widths = [w for w in WIDTHS if subprocess.run(
        [sys.executable, "-c", "import ostrel_lib"], capture_output=True,
        env=dict(os.environ, OSTREL_VECTOR_WIDTH=w)).returncode == 0]
    assert {"plain", "16"} <= set(widths)
    seed = rng.randrange(2**32)
    for width in widths:
        done = run(width, seed)
        assert done.returncode == 0, done.stderr
        result = json.loads(done.stdout)
        assert result["failures"] == [], f"width {width}, seed {seed}: {result['failures']}"
        assert result["checked"] == 3 * 3 * (4 * 6 + 1) + 4 * 7
