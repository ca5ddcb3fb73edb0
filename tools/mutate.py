#!/usr/bin/env python3
"""Mutation check: draws mutants from the population that universalmutator
generates over src/ (see tools/mutants.py), builds each into the module in
its own CMake build directory, runs the Python suite against it with -x, and
reports how many the suite kills.

    python tools/mutate.py --sample 60 --seed 7  # drawn from the whole population
    python tools/mutate.py --triaged 4 --seed 7  # drawn from the killed list, as CI does
    python tools/mutate.py --only NAME ...       # named mutants
    python tools/mutate.py --show NAME ...       # what named mutants change
    python tools/mutate.py --sample 40 --seed 7 --files 'text/index_*'
                                                 # drawn from the files matching globs

The working tree is never edited: src/ is mirrored into BUILD/tree (only
changed files are copied, so the build stays incremental) and the mutation is
made there. Before any test runs, a mutant is set aside when
  - it does not compile (most of what the rules make is not C++): stillborn;
  - the module built from it is byte for byte the unmutated one (the line is
    not compiled in this configuration, or compiles to the same code);
  - tools/equivalent_mutants.txt lists it, with the reason.
None of these count. Every other mutant is killed when the suite fails,
crashes or exceeds its time limit, and survives when the suite passes. The
suite runs with fixed seeds (OSTREL_TEST_SEED, derandomized Hypothesis) so
that a mutant killed once is killed again.

--record appends what a run finds to the triage files: the killed mutants to
tools/killed_mutants.txt, those with identical code to
tools/equivalent_mutants.txt. Survivors are left to a person, who either
adds a test or lists the mutant as equivalent with the reason.

A listed mutant whose line has since changed or gone is skipped and named,
never counted: the lists follow the code, and go stale where it moves.
Exits non-zero when the kill rate among the mutants run is below --min-rate.
"""

import argparse
import fnmatch
import hashlib
import os
import platform
import random
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutants as population_of  # noqa: E402
from mutants import EQUIVALENT, KILLED, add_triage, read_triage  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
SRC = ROOT / "src"

# The sharpest tests first, so that most mutants die within seconds; then the rest.
FIRST = ["test_search_states.py", "test_match_properties.py", "test_match_encodings.py",
         "test_match.py", "test_utf16len.py", "test_chunks_iter.py", "test_binding.py",
         "test_class_boundaries.py", "test_module.py"]
# The exhausted-memory grid takes minutes and finds allocation faults, which
# are seldom what a one-line mutant makes; every other test runs.
DESELECT = ["tests/test_memory_exhaustion.py::test_every_limit_ends_in_the_answer_or_memory_error"]
# The seed of the suite's own random choices, the same in every run.
TEST_SEED = "20261213"


def say(*parts):
    print(*parts, flush=True)


def mirror(tree):
    """Copies the sources CMake needs into tree, touching only changed files."""
    wanted = {Path("CMakeLists.txt")}
    for folder in ["src", "cmake", "tests/cpp", "fuzz"]:
        if (ROOT / folder).is_dir():
            wanted |= {p.relative_to(ROOT) for p in (ROOT / folder).rglob("*") if p.is_file()}
    for rel in wanted:
        source, target = ROOT / rel, tree / rel
        if not target.is_file() or target.read_bytes() != source.read_bytes():
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, target)
    for target in list((tree / "src").rglob("*")):
        if target.is_file() and target.relative_to(tree) not in wanted:
            target.unlink()


def run(command, **options):
    return subprocess.run(command, cwd=ROOT, **options)


def configure(build):
    tree = build / "tree"
    mirror(tree)
    if not (build / "build.ninja").is_file():
        run(["cmake", "-S", str(tree), "-B", str(build), "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=Release", "-DOSTREL_WERROR=OFF",
             f"-DPython_EXECUTABLE={sys.executable}"], check=True, stdout=subprocess.DEVNULL)
    return tree


def build_module(build):
    """Builds the module; returns (built, a hash of its bytes or the log's end)."""
    done = run(["cmake", "--build", str(build), "--target", "ostrel_lib"],
               capture_output=True, text=True)
    if done.returncode != 0:
        return False, done.stdout[-3000:] + done.stderr[-3000:]
    modules = sorted(build.glob("ostrel_lib*.so")) + sorted(build.glob("ostrel_lib*.pyd"))
    if len(modules) != 1:
        sys.exit(f"expected one module in {build}, found {modules}")
    return True, hashlib.sha256(modules[0].read_bytes()).hexdigest()


def compile_commands(build):
    """{source or header under the build's tree: the compile command of one
    object that reads it}, from the dependencies Ninja recorded."""
    cache = (build / "CMakeCache.txt").read_text().splitlines()
    ninja = next(line.split("=", 1)[1] for line in cache if line.startswith("CMAKE_MAKE_PROGRAM:"))
    deps = run([ninja, "-C", str(build), "-t", "deps"], capture_output=True, text=True).stdout
    readers, current = {}, None
    for line in deps.splitlines():
        if line and not line[0].isspace():
            current = line.split(":")[0]
        elif line.strip():
            readers.setdefault(line.strip(), current)
    commands = {}
    for path, target in readers.items():
        if path.startswith(str(build / "tree" / "src")):
            if target not in commands:
                shown = run([ninja, "-C", str(build), "-t", "commands", target],
                            capture_output=True, text=True).stdout.splitlines()
                words = shlex.split(shown[-1]) if shown else []
                # Without the object and dependency outputs: only parsed.
                kept, skip = [], False
                for word in words:
                    if skip:
                        skip = False
                    elif word in ("-o", "-MF", "-MT", "-MQ"):
                        skip = True
                    elif word not in ("-MD", "-MMD", "-c"):
                        kept.append(word)
                commands[target] = kept + ["-fsyntax-only"]
            readers[path] = commands[target]
    return {path: command for path, command in readers.items() if isinstance(command, list)}


def parses(build, commands, path):
    """Whether one object that reads path still compiles, front end only: most
    mutants are not C++, and this finds them in a fraction of a build."""
    command = commands.get(str(path))
    if not command:
        return True
    return subprocess.run(command, cwd=build, capture_output=True).returncode == 0


def suite(build, examples, timeout, only=None):
    """Runs the suite (or the test files only) against the module in build;
    returns (passed, seconds, outcome)."""
    env = dict(os.environ, PYTHONPATH=str(build), OSTREL_TEST_EXAMPLES=str(examples),
               OSTREL_TEST_SEED=TEST_SEED, PYTHONDONTWRITEBYTECODE="1")
    present = {p.name for p in (ROOT / "tests").glob("test_*.py")}
    tests = [f"tests/{name}" for name in FIRST if name in present]
    tests += [f"tests/{name}" for name in sorted(present - set(FIRST))]
    if only:
        tests = only
    command = [sys.executable, "-m", "pytest", "-x", "-q", "-p", "no:cacheprovider",
               *(f"--deselect={d}" for d in DESELECT), *tests]
    started = time.monotonic()
    try:
        done = run(command, env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return False, time.monotonic() - started, "timed out"
    seconds = time.monotonic() - started
    if done.returncode == 0:
        return True, seconds, "passed"
    # 2 is a failure too when a mutant breaks the collection of a test module.
    if done.returncode in (3, 4, 5):
        sys.exit(f"pytest could not run (exit {done.returncode}):\n"
                 f"{done.stdout[-3000:]}{done.stderr[-3000:]}")
    failed = [line for line in done.stdout.splitlines() if line.startswith(("FAILED", "ERROR"))]
    return False, seconds, failed[0] if failed else f"exit {done.returncode}"


def check_import(build):
    found = run([sys.executable, "-c", "import ostrel_lib; print(ostrel_lib.__file__)"],
                env=dict(os.environ, PYTHONPATH=str(build)), capture_output=True, text=True)
    if not found.stdout.strip().startswith(str(build)):
        sys.exit(f"imported {found.stdout.strip() or found.stderr}, not the build in {build}; "
                 "run from an environment where ostrel_lib is not installed editable")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--sample", type=int, metavar="N",
                       help="run N mutants drawn with --seed from the whole population "
                            "(those set aside do not count towards N)")
    which.add_argument("--triaged", type=int, metavar="N",
                       help="run N mutants drawn with --seed from tools/killed_mutants.txt")
    which.add_argument("--only", nargs="+", metavar="NAME")
    which.add_argument("--show", nargs="+", metavar="NAME")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--record", action="store_true",
                        help="append the killed and the identical-code mutants to the triage files")
    parser.add_argument("--build", default="build/mutate-check", help="CMake build directory")
    parser.add_argument("--examples", type=int, default=25,
                        help="cap on each property test's examples (OSTREL_TEST_EXAMPLES)")
    parser.add_argument("--min-rate", type=float, default=95.0)
    parser.add_argument("--tests", nargs="+", metavar="FILE",
                        help="run these test files only (to see what one of them kills)")
    parser.add_argument("--files", nargs="+", metavar="GLOB",
                        help="draw --sample or --triaged only from mutants of the files under "
                             "src/ that match one of these globs (e.g. 'text/index_*')")
    args = parser.parse_args()

    everything = population_of.population()
    by_name = {m.name: m for m in everything}
    killed_list, equivalent_list = read_triage(KILLED), read_triage(EQUIVALENT)
    say(f"population: {len(everything)} mutants of src/ "
        f"({len(killed_list)} listed killed, {len(equivalent_list)} listed equivalent)")
    stale = sorted(n for n in {**killed_list, **equivalent_list} if n not in by_name)
    if stale:
        say(f"{len(stale)} listed mutants no longer apply (their line changed or went); skipped")

    if args.show or args.only:
        names = args.show or args.only
        unknown = [n for n in names if n not in by_name]
        if unknown:
            sys.exit(f"not a mutant of today's tree: {', '.join(unknown)}")
        if args.show:
            for name in names:
                note = equivalent_list.get(name) or killed_list.get(name) or ""
                say(f"{name}: {by_name[name].describe()}" + (f"\n    {note}" if note else ""))
            return 0
        queue, wanted = [by_name[n] for n in names], len(names)
    else:
        seed = args.seed if args.seed is not None else random.randrange(2**31)
        if args.sample is not None:
            pool, wanted = everything, args.sample
        else:
            pool = [by_name[n] for n in killed_list if n in by_name]
            wanted = args.triaged
        replay = f"--{'sample' if args.sample is not None else 'triaged'} {wanted} --seed {seed}"
        if args.files:
            pool = [m for m in pool if any(fnmatch.fnmatchcase(m.path, g) for g in args.files)]
            if not pool:
                sys.exit(f"no mutant of src/ in a file matching {' '.join(args.files)}")
            replay += " --files " + " ".join(shlex.quote(g) for g in args.files)
        say(f"mutation sample: seed {seed}, {wanted} of {len(pool)} (replay with {replay})")
        queue = random.Random(seed).sample(pool, len(pool))

    build = (ROOT / args.build).resolve()
    tree = configure(build)
    ok, unmutated = build_module(build)
    if not ok:
        sys.exit(f"the unmutated module does not build:\n{unmutated}")
    check_import(build)
    passed, baseline, outcome = suite(build, args.examples, timeout=None, only=args.tests)
    if not passed:
        sys.exit(f"the suite fails on the unmutated module: {outcome}")
    # Generous: a mutant's suite passes slower only through a slower search.
    limit = 3 * baseline + 60
    say(f"baseline suite: {baseline:.0f}s; a mutant's run is stopped after {limit:.0f}s")
    commands = compile_commands(build)

    killed, survived, equivalent, identical, stillborn = [], [], [], [], []
    for mutant in queue:
        if len(killed) + len(survived) >= wanted:
            break
        if mutant.name in equivalent_list:
            equivalent.append(mutant)
            continue
        target = tree / "src" / mutant.path
        original = target.read_text()
        stamp = target.stat()
        target.write_text(mutant.apply(original))
        built = None
        try:
            ok = parses(build, commands, target)
            if ok:
                ok, built = build_module(build)
            if not ok or built == unmutated:
                (stillborn if not ok else identical).append(mutant)
                say(f"  {'stillborn' if not ok else 'same code'}: {mutant.describe()}")
                continue
            passed, seconds, outcome = suite(build, args.examples, timeout=limit,
                                             only=args.tests)
        finally:
            target.write_text(original)
            if built is None:
                # Ninja never saw the mutant: the file's old time keeps the
                # objects that read it up to date.
                os.utime(target, ns=(stamp.st_atime_ns, stamp.st_mtime_ns))
        (survived if passed else killed).append(mutant)
        verdict = "SURVIVED" if passed else "killed"
        say(f"[{len(killed) + len(survived)}/{wanted}] {verdict:8} {mutant.name} ({seconds:.0f}s) "
            f"{'' if passed else outcome}\n    {mutant.describe()}")
        if args.record and not passed and mutant.name not in killed_list:
            add_triage(KILLED, mutant, outcome)
    if args.record:
        for mutant in identical:
            if mutant.name not in equivalent_list:
                add_triage(EQUIVALENT, mutant, "identical code: the module built with it is "
                           f"byte for byte the unmutated one ({platform.machine()} Release build)")
    ok, _ = build_module(build)  # leaves the build dir holding the unmutated module
    if not ok:
        sys.exit("the unmutated module does not build again")

    say(f"\nset aside: {len(stillborn)} stillborn, {len(identical)} with identical code, "
        f"{len(equivalent)} listed equivalent:")
    for mutant in equivalent:
        say(f"  {mutant.name}: {equivalent_list[mutant.name]}\n    {mutant.describe()}")
    say(f"survivors ({len(survived)}):")
    for mutant in survived:
        say(f"  {mutant.name}: {mutant.describe()}")
        if mutant.name in killed_list:
            say(f"    listed as killed ({killed_list[mutant.name]}): the suite no longer kills it")
    run_count = len(killed) + len(survived)
    if run_count < wanted:
        say(f"note: only {run_count} of the {wanted} wanted could be run")
    rate = 100.0 * len(killed) / run_count if run_count else 100.0
    say(f"kill rate: {len(killed)}/{run_count} = {rate:.1f}% of the non-equivalent mutants run "
        f"(minimum {args.min_rate:.0f}%)")
    return 0 if rate >= args.min_rate else 1


if __name__ == "__main__":
    sys.exit(main())
