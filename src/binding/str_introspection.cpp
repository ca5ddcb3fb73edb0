// Reading a str's storage through the limited API: str.isascii's C
// function for its kind, and str.__sizeof__ for its width. Every object
// either needs is made once, on first need, and never released.
#include "binding/str_introspection.h"

#include "binding/object_cell.h"
#include "binding/py_err.h"

#include <atomic>

namespace ostrel {

namespace {

using NoArgsFunction = PyCFunction;  // (self, unused) -> result

// The C function behind str.isascii, taken once from a bound method of a
// plain str: it reads the str's own storage, so it answers for any str or
// subclass with no Python-level call, and no override can change it. Should
// the method not be a plain no-argument C function, str.isascii itself is
// called instead (`isascii_method`). Filled on first need, never released;
// threads that race to fill them find the same answer.
constinit std::atomic<NoArgsFunction> isascii_function{nullptr};
constinit ObjectCell isascii_method;

void find_isascii() {
    ObjectRef empty = checked(PyUnicode_FromStringAndSize(nullptr, 0));
    ObjectRef bound = checked(interp::get_attr_string(empty.get(), "isascii"));
    if (PyCFunction_Check(bound.get()) && PyCFunction_GetFlags(bound.get()) == METH_NOARGS) {
        isascii_function.store(PyCFunction_GetFunction(bound.get()), std::memory_order_release);
        return;
    }
    isascii_method.get([] {
        return checked(
            interp::get_attr_string(reinterpret_cast<PyObject*>(&PyUnicode_Type), "isascii"));
    });
}

std::size_t size_of(PyObject* sizeof_method, PyObject* str) {
    ObjectRef size = ObjectRef::steal(interp::call_one(sizeof_method, str));
    std::size_t value = size ? PyLong_AsSize_t(size.get()) : static_cast<std::size_t>(-1);
    if (value == static_cast<std::size_t>(-1)) [[unlikely]] {
        (void)take_error();
        return 0;
    }
    return value;
}

// str.__sizeof__, and the header size it shows: `unmeasured` until one
// thread has measured it (threads that measure at once find the same), 0
// when the layout is not the one storage_width reads or the measure failed.
constexpr std::size_t unmeasured = ~std::size_t{0};
constinit std::atomic<std::size_t> str_header{unmeasured};
constinit ObjectCell str_sizeof;

std::size_t measure_str_header() {
    PyObject* sizeof_method = str_sizeof.peek();
    if (sizeof_method == nullptr) {
        ObjectRef found = ObjectRef::steal(
            interp::get_attr_string(reinterpret_cast<PyObject*>(&PyUnicode_Type), "__sizeof__"));
        if (!found) {
            (void)take_error();
            return 0;
        }
        sizeof_method = str_sizeof.get([&found] { return std::move(found); });
    }
    ObjectRef narrow = ObjectRef::steal(PyUnicode_FromStringAndSize("\xC3\xA9\xC3\xA9", 4));
    ObjectRef wide = ObjectRef::steal(PyUnicode_FromStringAndSize("\xC4\x80\xC4\x80", 4));
    if (!narrow || !wide) {
        (void)take_error();
        return 0;
    }
    const std::size_t narrow_size = size_of(sizeof_method, narrow.get());
    if (narrow_size > 3 && size_of(sizeof_method, wide.get()) == narrow_size + 3)
        return narrow_size - 3;
    return 0;
}

}  // namespace

bool is_ascii(PyObject* text) {
    NoArgsFunction function = isascii_function.load(std::memory_order_acquire);
    PyObject* method = isascii_method.peek();
    if (function == nullptr && method == nullptr) [[unlikely]] {
        find_isascii();
        function = isascii_function.load(std::memory_order_acquire);
        method = isascii_method.peek();
    }
    ObjectRef answer = ObjectRef::steal(function != nullptr ? function(text, nullptr)
                                                            : interp::call_one(method, text));
    if (!answer) [[unlikely]] {
        (void)take_error();
        return false;
    }
    return answer.get() == Py_True;
}

// The interpreter copies a str of width 1 as it lies into Latin-1 and one
// of width 2 into UTF-16. The limited API does not tell the width, but a
// str's size in memory does: a header, then (length + 1) characters of the
// width, and nothing more unless other forms of it are cached. The header
// is measured once on two fresh strs of widths 1 and 2; if they disagree
// with that layout, or anything fails, the answer is always 0. A wrong
// answer costs time only: an encoder then refuses the str or does a slower
// conversion.
std::size_t storage_width(PyObject* text) {
    constexpr std::size_t long_enough = 512;  // below this the probe is not worth a call
    if (!PyUnicode_CheckExact(text)) return 0;
    const auto length = static_cast<std::size_t>(PyUnicode_GetLength(text));
    if (length < long_enough) return 0;
    std::size_t header = str_header.load(std::memory_order_acquire);
    if (header == unmeasured) [[unlikely]] {
        header = measure_str_header();
        str_header.store(header, std::memory_order_release);
    }
    if (header == 0) return 0;
    const std::size_t size = size_of(str_sizeof.peek(), text);
    for (const std::size_t width : {1, 2, 4}) {
        if (size == header + width * (length + 1)) return width;
    }
    return 0;
}

}  // namespace ostrel
