"""The population of mutants that tools/mutate.py draws from, and the triage
kept about them.

The mutants are not written by hand: universalmutator's C++ rules (its
universal, C-like and C++ rule files, the set its `mutate` command uses for a
.cpp file) are applied to every line of every .cpp and .h file under src/,
each mutant changing one line. Mutants that change only a comment or
whitespace are left out, being the same program. What remains is the whole
population; nobody chooses which of it is tested.

A mutant is named by its file and a hash of the line it changes and of what it
becomes, so that its name survives edits elsewhere in the file (a line number
would not): `text/byte_kernels.h@3f2a9c1e0b7d`, with `~2`, `~3`... added for
the second and later of identical lines. A name whose line has changed or
gone no longer names a mutant of today's tree.

Two files hold the triage, one name to a line, a tab, then free text:
  tools/killed_mutants.txt      mutants the suite has been seen to kill, and
                                the first test that failed
  tools/equivalent_mutants.txt  mutants that cannot change what a caller
                                sees, each with the reason
"""

import contextlib
import hashlib
import io
import re
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
KILLED = Path(__file__).resolve().parent / "killed_mutants.txt"
EQUIVALENT = Path(__file__).resolve().parent / "equivalent_mutants.txt"
RULES = ["universal.rules", "cpp.rules", "c_like.rules"]


@dataclass(frozen=True)
class Mutant:
    name: str
    path: str  # under src/
    line: int  # 1-based, in today's file
    old: str  # the line as it is, with its newline
    new: str  # what replaces it (a rule may add a line)

    def apply(self, text):
        lines = text.splitlines(keepends=True)
        if lines[self.line - 1] != self.old:
            raise ValueError(f"{self.name}: line {self.line} of src/{self.path} has changed")
        lines[self.line - 1] = self.new
        return "".join(lines)

    def describe(self):
        return f"src/{self.path}:{self.line}: {self.old.strip()}  ==>  {' '.join(self.new.split())}"


_COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)


def _code(line):
    """The line's tokens as the compiler reads them, comments and spacing aside."""
    return "".join(_COMMENT.sub(" ", line).split())


def _generate(source):
    from universalmutator import mutator

    # The rules' loader prints as it goes; only its result is wanted.
    with contextlib.redirect_stdout(io.StringIO()):
        return mutator.mutants_regexp(source, ruleFiles=RULES, ignorePatterns=[],
                                      ignoreStringOnly=True)


def file_mutants(path, text):
    """Every mutant of one file under src/, in the order the rules make them."""
    source = text.splitlines(keepends=True)
    found, seen = [], {}
    for line, new, *_ in _generate(source):
        old = source[line - 1]
        if _code(old) == _code(new):
            continue
        digest = hashlib.sha1(f"{old.strip()}\0{new.strip()}".encode()).hexdigest()[:12]
        key = f"{path}@{digest}"
        seen[key] = seen.get(key, 0) + 1
        name = key if seen[key] == 1 else f"{key}~{seen[key]}"
        found.append(Mutant(name, path, line, old, new))
    return found


def population(src=SRC):
    """Every mutant of the tree under src, files in name order."""
    files = sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".h") and p.is_file())
    mutants = []
    for file in files:
        mutants += file_mutants(file.relative_to(src).as_posix(), file.read_text())
    return mutants


def read_triage(path):
    """{name: note} from one of the triage files; lines starting with # are comments."""
    notes = {}
    if path.is_file():
        for line in path.read_text().splitlines():
            if line.strip() and not line.startswith("#"):
                name, _, note = line.partition("\t")
                notes[name.strip()] = note.strip()
    return notes


def add_triage(path, mutant, note):
    """Appends one mutant to a triage file, with the change it makes as a comment."""
    with path.open("a") as out:
        out.write(f"# {mutant.describe()}\n{mutant.name}\t{note}\n")
