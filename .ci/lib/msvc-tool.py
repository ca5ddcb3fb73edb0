#!/usr/bin/env python3
"""Runs one MSVC tool under Wine as if from a Windows shell.

Usage: msvc-tool.py /path/to/TOOL.exe ARGS... CMake and Ninja hand it Linux paths, which the
tools would read as switches (/work/...): every absolute path, alone or
after a switch that takes one (-I/..., /Fo/..., /OUT:/...), and those in
response files, become Z:\\ paths, Wine's name for the Linux root.
"""

import os
import shlex
import sys
import tempfile

# Switches whose value is glued on: longest first, so /Fd is not read as /F.
GLUED = sorted(
    "-I /I -external:I /external:I /Fo -Fo /Fd -Fd /Fe -Fe /Fp /Fa /Fi /FI /Fm".split()
    + [s + ":" for s in "/OUT /IMPLIB /PDB /DEF /LIBPATH /MANIFESTFILE /ILK /MAP".split()]
    + [s.lower() + ":" for s in "/OUT /IMPLIB /PDB /DEF /LIBPATH /MANIFESTFILE /ILK /MAP".split()],
    key=len,
    reverse=True,
)


def host_path(text):
    """Whether text names a path under one of the Linux root's folders."""
    if not text.startswith("/") or "/" not in text[1:]:
        return False
    return os.path.isdir("/" + text[1:].split("/", 1)[0])


def windows(path):
    return "Z:" + path.replace("/", "\\")


def convert(arg):
    if host_path(arg):
        return windows(arg)
    for switch in GLUED:
        if arg.startswith(switch) and host_path(arg[len(switch) :]):
            return switch + windows(arg[len(switch) :])
    return arg


def main():
    tool, args = sys.argv[1], sys.argv[2:]
    converted = []
    for arg in args:
        if arg.startswith("@") and os.path.isfile(arg[1:]):
            with open(arg[1:], encoding="utf-8") as rsp:
                words = [convert(word) for word in shlex.split(rsp.read())]
            with tempfile.NamedTemporaryFile("w", suffix=".rsp", delete=False) as out:
                out.write(" ".join('"' + word.replace('"', '\\"') + '"' for word in words))
            converted.append("@" + windows(out.name))
        else:
            converted.append(convert(arg))
    os.execvp("wine64", ["wine64", tool] + converted)


main()
