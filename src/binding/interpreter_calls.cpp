// The frames that end a thread's forced unwinding (interpreter_calls.h).
//
// Built without unwind tables and without sibling calls (CMakeLists.txt):
// each function stays a frame of its own around its one call, never a tail
// jump, and leaves no trace for an unwinder. Nothing here may throw or
// hold anything that needs cleaning up.
#include "binding/interpreter_calls.h"

// A function inlined into a caller with tables would take that caller's.
#if defined(__GNUC__) || defined(__clang__)
#define OSTREL_BARRIER [[gnu::noinline]]
#else
#define OSTREL_BARRIER
#endif

namespace ostrel::interp {

// UnlockedScope's destructor comes here. PyEval_RestoreThread is where a finalizing interpreter
// ends the thread, so this frame is the one the unwinder meets first and stops at.
OSTREL_BARRIER void take_lock_back(PyThreadState* saved) noexcept {
    PyEval_RestoreThread(saved);
}

// Runs arbitrary Python code, which may give up the lock and take it back partway through.
OSTREL_BARRIER PyObject* call(PyObject* callable, PyObject* args, PyObject* kwargs) noexcept {
    return PyObject_Call(callable, args, kwargs);
}

OSTREL_BARRIER PyObject* call_one(PyObject* callable, PyObject* argument) noexcept {
    return PyObject_CallFunctionObjArgs(callable, argument, nullptr);
}

// The caller passes its type's own iternext slot. A null result means the iterator is done, or an
// error is pending.
OSTREL_BARRIER PyObject* next_item(iternextfunc next, PyObject* iterator) noexcept {
    return next(iterator);
}

OSTREL_BARRIER PyObject* get_attr(PyObject* object, PyObject* name) noexcept {
    return PyObject_GetAttr(object, name);
}

OSTREL_BARRIER PyObject* get_attr_string(PyObject* object, const char* name) noexcept {
    return PyObject_GetAttrString(object, name);
}

OSTREL_BARRIER int has_attr(PyObject* object, PyObject* name) noexcept {
    return PyObject_HasAttr(object, name);
}

OSTREL_BARRIER int set_attr(PyObject* object, PyObject* name, PyObject* value) noexcept {
    return PyObject_SetAttr(object, name, value);
}

// Runs __index__ for non-int objects, so it is routed here even though it only converts. to_word
// calls it first.
OSTREL_BARRIER PyObject* index(PyObject* object) noexcept {
    return PyNumber_Index(object);
}

OSTREL_BARRIER PyObject* str(PyObject* object) noexcept {
    return PyObject_Str(object);
}

OSTREL_BARRIER PyObject* repr(PyObject* object) noexcept {
    return PyObject_Repr(object);
}

// CallScope::release_down_to drops each popped temporary through here. A null entry is accepted,
// since Py_XDECREF skips it.
OSTREL_BARRIER void drop(PyObject* object) noexcept {
    Py_XDECREF(object);
}

// indices_to_list fills each of the size slots with PyList_SetItem right after this call.
OSTREL_BARRIER PyObject* new_list(Py_ssize_t size) noexcept {
    return PyList_New(size);
}

OSTREL_BARRIER PyObject* new_tuple(Py_ssize_t size) noexcept {
    return PyTuple_New(size);
}

OSTREL_BARRIER PyObject* list_slice(PyObject* list, Py_ssize_t low, Py_ssize_t high) noexcept {
    return PyList_GetSlice(list, low, high);
}

OSTREL_BARRIER int list_append(PyObject* list, PyObject* item) noexcept {
    return PyList_Append(list, item);
}

// bind_arguments walks this copy instead of the caller's dict, so the keys and values it reads
// stay referenced for the whole call.
OSTREL_BARRIER PyObject* dict_copy(PyObject* dict) noexcept {
    return PyDict_Copy(dict);
}

OSTREL_BARRIER void normalize_error(PyObject** type, PyObject** value,
                                    PyObject** traceback) noexcept {
    PyErr_NormalizeException(type, value, traceback);
}

OSTREL_BARRIER void set_cause(PyObject* exception, PyObject* cause) noexcept {
    PyException_SetCause(exception, cause);
}

// Drops the pending exception, whose last reference may run a finalizer.
OSTREL_BARRIER void clear_error() noexcept {
    PyErr_Clear();
}

OSTREL_BARRIER void print_error(bool set_last) noexcept {
    PyErr_PrintEx(set_last ? 1 : 0);
}

#ifndef Py_TARGET_ABI3T
// Left out of builds that target Py_TARGET_ABI3T. It passes the compiled-in PYTHON_ABI_VERSION.
OSTREL_BARRIER PyObject* new_module(PyModuleDef* definition) noexcept {
    return PyModule_Create2(definition, PYTHON_ABI_VERSION);
}
#endif

OSTREL_BARRIER PyObject* new_module_object(PyObject* name) noexcept {
    return PyModule_NewObject(name);
}

OSTREL_BARRIER PyObject* new_function(PyMethodDef* record, PyObject* self,
                                      PyObject* module_name) noexcept {
    return PyCFunction_NewEx(record, self, module_name);
}

OSTREL_BARRIER PyObject* new_type(PyType_Spec* spec) noexcept {
    return PyType_FromSpec(spec);
}

// The class dict argument is always null here, so the new type gets only a name, a doc and a base.
OSTREL_BARRIER PyObject* new_exception_type(const char* name, const char* doc,
                                            PyObject* base) noexcept {
    return PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
}

}  // namespace ostrel::interp
