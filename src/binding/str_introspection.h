// What a str's storage says that the limited API does not: whether it
// holds only ASCII, and how many bytes per character it is stored in. Both
// are asked of the interpreter in ways that no subclass can change.
#pragma once

#include <Python.h>

#include <cstddef>

namespace ostrel {

// Whether object is a str or an instance of a subclass of it.
inline bool is_str(PyObject* object) noexcept {
    return (PyType_GetFlags(Py_TYPE(object)) & Py_TPFLAGS_UNICODE_SUBCLASS) != 0;
}

// Whether a str holds only ASCII, asked of str.isascii's own C function so
// that a subclass cannot change the answer; then its UTF-8 form is its own
// character data. A failure of the check answers false.
bool is_ascii(PyObject* text);

// The bytes per character in which a long exact str is stored (1, 2 or 4),
// or 0 when that is not known; a guess never changes a result, only the
// cost of getting it.
std::size_t storage_width(PyObject* text);

}  // namespace ostrel
