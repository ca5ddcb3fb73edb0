# Sourced by the scripts that compile the module for another OS against
# this machine's CPython headers: .ci/cross-os and .ci/msvc.
#
# python_headers: sets pyinc and pyexe to the headers and interpreter of a
# CPython >= 3.10 (pyenv's 3.10 where present, else the default python3's).
# include_for OS DIR: DIR holds the host's headers beside OS's own
# pyconfig.h from .ci/pyconfig (Python.h includes "pyconfig.h" from its own
# directory first, so the headers are linked one by one); prints DIR.
# python3_def: the .def file of python3.dll for the API names on stdin,
# one a line; objects (type objects, exception classes, the singletons)
# are DATA exports.

python_headers() {
    pyinc="" pyexe=""
    if command -v pyenv >/dev/null; then
        local v
        for v in "$(pyenv root)"/versions/3.10.*; do
            if [ -f "$v/include/python3.10/Python.h" ] && [ -x "$v/bin/python3.10" ]; then
                pyinc=$v/include/python3.10 pyexe=$v/bin/python3.10
            fi
        done
    fi
    if [ -z "$pyinc" ]; then
        pyexe=$(command -v python3)
        pyinc=$("$pyexe" -c 'import sys, sysconfig
assert sys.version_info >= (3, 10), "need the headers of CPython 3.10 or later"
print(sysconfig.get_paths()["include"])')
    fi
    [ -f "$pyinc/Python.h" ] || { echo "no Python.h in $pyinc (install the python3-dev package)"; return 1; }
    echo "Python headers: $pyinc"
}

include_for() {
    local os=$1 dir=$2 entry here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    if [ -d "$dir" ]; then echo "$dir"; return; fi
    mkdir -p "$dir"
    for entry in "$pyinc"/*; do
        [ "$(basename "$entry")" = pyconfig.h ] || ln -s "$entry" "$dir/"
    done
    ln -s "$here/pyconfig/$os/pyconfig.h" "$dir/pyconfig.h"
    echo "$dir"
}

python3_def() {
    echo "LIBRARY python3.dll"
    echo "EXPORTS"
    awk '/^PyExc_|_Type$|^_Py_.*(Struct|Object)$/ {print $1 " DATA"; next} {print}'
}
