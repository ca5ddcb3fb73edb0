// The interpreter's calls that can end the calling thread, each made from
// a frame of interpreter_calls.cpp, which has no unwind tables.
//
// CPython before 3.14 ends a thread that takes the interpreter lock back
// while the interpreter finalizes (a daemon thread, once the main thread
// has returned) with pthread_exit, which glibc carries out as a forced
// unwind of the thread's stack. Any call that runs Python code can take
// the lock back: the code gives the lock up now and then, and takes it
// back. So can a call that drops a reference (the object's finalizer, a
// generator's close, runs Python code) and, on 3.10 and 3.11, one that
// makes a list or tuple (that can start a collection, which runs
// finalizers). Were that unwind to reach the module's frames, it would
// release references without the lock and end at a noexcept boundary, or
// in a catch-all that aborts; and in a module with its own copy of the C++
// runtime, that runtime could not even read the unwinder's state.
//
// Every such call goes through one of these functions instead. Its frame
// is the only one between the interpreter's and the module's, and the
// unwinder finds no tables for it: glibc then ends the thread at its start,
// as it ends a thread inside a C extension, and the module's frames are
// never unwound. The process is exiting and reclaims what they held.
// Where threads are not ended by unwinding (Windows, musl), or where the
// compiler takes no per-file flags, these are plain calls.
// tests/test_source_rules.py keeps the raw calls out of every other file.
//
// Each function is the C-API call it names, with the same arguments,
// result and reference rules.
#pragma once

#include <Python.h>

namespace ostrel::interp {

// PyEval_RestoreThread, for a thread that released the lock.
void take_lock_back(PyThreadState* saved) noexcept;

// Calls and lookups, which run Python code.
PyObject* call(PyObject* callable, PyObject* args, PyObject* kwargs) noexcept;
PyObject* call_one(PyObject* callable, PyObject* argument) noexcept;
// next(iterator) through its type's own slot.
PyObject* next_item(iternextfunc next, PyObject* iterator) noexcept;
PyObject* get_attr(PyObject* object, PyObject* name) noexcept;
PyObject* get_attr_string(PyObject* object, const char* name) noexcept;
int has_attr(PyObject* object, PyObject* name) noexcept;
int set_attr(PyObject* object, PyObject* name, PyObject* value) noexcept;
PyObject* index(PyObject* object) noexcept;
PyObject* str(PyObject* object) noexcept;
PyObject* repr(PyObject* object) noexcept;

// Py_XDECREF: the last reference runs the object's finalizer.
void drop(PyObject* object) noexcept;

// Containers, whose making can start a collection.
PyObject* new_list(Py_ssize_t size) noexcept;
PyObject* new_tuple(Py_ssize_t size) noexcept;
PyObject* list_slice(PyObject* list, Py_ssize_t low, Py_ssize_t high) noexcept;
int list_append(PyObject* list, PyObject* item) noexcept;
PyObject* dict_copy(PyObject* dict) noexcept;

// Exceptions: making an instance runs its class's __init__, replacing or
// clearing one drops the old, and printing runs sys.excepthook and writes
// to sys.stderr.
void normalize_error(PyObject** type, PyObject** value, PyObject** traceback) noexcept;
void set_cause(PyObject* exception, PyObject* cause) noexcept;
void clear_error() noexcept;
// PyErr_PrintEx: `set_last` records the exception in sys.last_*.
void print_error(bool set_last) noexcept;

// The one-time objects of the import: a module, a type, a function.
#ifndef Py_TARGET_ABI3T
PyObject* new_module(PyModuleDef* definition) noexcept;
#endif
PyObject* new_module_object(PyObject* name) noexcept;
PyObject* new_function(PyMethodDef* record, PyObject* self, PyObject* module_name) noexcept;
PyObject* new_type(PyType_Spec* spec) noexcept;
PyObject* new_exception_type(const char* name, const char* doc, PyObject* base) noexcept;

}  // namespace ostrel::interp
