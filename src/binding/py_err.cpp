// The three forms of PyErr and how each is raised, normalised and read.
// This file is where errors enter and leave the interpreter's error
// indicator; besides it, only the frame's failure paths, the creation of
// PanicException, which reports a failure before raising the fault, and
// the printing and clearing calls of interpreter_calls.cpp set or clear
// the indicator (tests/test_source_rules.py holds the exact list).
#include "binding/py_err.h"

#include "binding/interned.h"
#include "binding/panic.h"
#include "fault/compat_text.h"
#include "fault/fault.h"

namespace ostrel {

namespace {

// Maps each ErrorKind to the exception type it names. Panic goes through panic_exception_type,
// which makes that type on first use and raises a fault if it cannot.
PyObject* exception_type(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::TypeError: return PyExc_TypeError;
        case ErrorKind::ValueError: return PyExc_ValueError;
        case ErrorKind::RuntimeError: return PyExc_RuntimeError;
        case ErrorKind::OverflowError: return PyExc_OverflowError;
        case ErrorKind::SystemError: return PyExc_SystemError;
        case ErrorKind::ImportError: return PyExc_ImportError;
        case ErrorKind::StopIteration: return PyExc_StopIteration;
        case ErrorKind::MemoryError: return PyExc_MemoryError;
        case ErrorKind::Panic: return panic_exception_type();
    }
    // Reached only for a value outside the listed enumerators, for example one cast from an
    // integer; such a value falls back to SystemError.
    return PyExc_SystemError;
}

// The length is passed explicitly, so NUL bytes inside text are kept rather than ending the
// string.
ObjectRef make_str(const std::string& text) {
    return checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// The name used in conversion messages: the type's __qualname__.
std::string type_name_of(PyObject* type) {
    ObjectRef value = ObjectRef::steal(interp::get_attr(type, qualname_name()));
    // The type flag test accepts a str subclass as well as an exact str.
    if (value && (PyType_GetFlags(Py_TYPE(value.get())) & Py_TPFLAGS_UNICODE_SUBCLASS)) {
        ObjectRef bytes = ObjectRef::steal(PyUnicode_AsUTF8String(value.get()));
        if (bytes)
            return std::string(PyBytes_AsString(bytes.get()),
                               static_cast<std::size_t>(PyBytes_Size(bytes.get())));
    }
    (void)take_error();
    return "<failed to extract type name>";
}

// Text of a str, lone surrogates decoded as U+FFFD (one per invalid byte,
// the maximal-subpart practice that Python's "replace" handler follows).
std::string str_to_text(PyObject* text) {
    // Strict UTF-8 encoding fails only on lone surrogates. Those are handled by the slower path
    // below.
    ObjectRef bytes = ObjectRef::steal(PyUnicode_AsUTF8String(text));
    if (!bytes) {
        (void)take_error();
        // surrogatepass writes each lone surrogate as three bytes. Decoding with "replace"
        // therefore turns a lone U+D800 into three U+FFFD.
        ObjectRef raw = checked(PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass"));
        ObjectRef decoded = checked(
            PyUnicode_DecodeUTF8(PyBytes_AsString(raw.get()), PyBytes_Size(raw.get()), "replace"));
        // After replacement no surrogate is left, so this strict encode has nothing to reject.
        bytes = checked(PyUnicode_AsUTF8String(decoded.get()));
    }
    return std::string(PyBytes_AsString(bytes.get()),
                       static_cast<std::size_t>(PyBytes_Size(bytes.get())));
}

std::string repr_text(PyObject* object) {
    ObjectRef repr = ObjectRef::steal(interp::repr(object));
    // api_failure throws RefusedAllocation for a pending MemoryError; any other failure is printed
    // and becomes a fault.
    if (!repr) [[unlikely]]
        api_failure();
    return str_to_text(repr.get());
}

}  // namespace

// Stores only the kind and text. No Python object exists until produce runs in restore or
// normalize.
PyErr PyErr::lazy(ErrorKind kind, std::string message) {
    return PyErr(Lazy{kind, Argument::Message, std::move(message), ObjectRef(), nullptr});
}

// Holds a strong reference to the object's type, not to the object. target is kept as a pointer
// and read only in produce, so it must outlive this PyErr.
PyErr PyErr::conversion(PyObject* object, const char* target) {
    return PyErr(Lazy{ErrorKind::TypeError, Argument::Conversion, std::string(),
                      ObjectRef::borrow(reinterpret_cast<PyObject*>(Py_TYPE(object))), target});
}

// Produces StopIteration with the one-element argument tuple (None,).
PyErr PyErr::stop_iteration() {
    return PyErr(
        Lazy{ErrorKind::StopIteration, Argument::NoneTuple, std::string(), ObjectRef(), nullptr});
}

PyErr PyErr::no_memory() noexcept {
    // An empty message and a null object: nothing here can allocate.
    return PyErr(
        Lazy{ErrorKind::MemoryError, Argument::NoMemory, std::string(), ObjectRef(), nullptr});
}

// The three parts are kept as PyErr_Fetch gave them: value may be null or not yet an instance, and
// traceback may be null.
PyErr PyErr::fetched(ObjectRef type, ObjectRef value, ObjectRef traceback) noexcept {
    return PyErr(Fetched{std::move(type), std::move(value), std::move(traceback)});
}

// The message goes inside a one-element tuple, whereas Message passes the str itself as the value.
PyErr panic_error(std::string message) {
    return PyErr(PyErr::Lazy{ErrorKind::Panic, PyErr::Argument::PanicMessage, std::move(message),
                             ObjectRef(), nullptr});
}

// Returns a new reference to the type and the argument, which is null for NoMemory. A failure
// inside make_str or checked propagates and leaves the Lazy untouched.
std::pair<ObjectRef, ObjectRef> PyErr::produce(Lazy& lazy) {
    ObjectRef type = ObjectRef::borrow(exception_type(lazy.kind));
    ObjectRef argument;
    switch (lazy.argument) {
        case Argument::Message: argument = make_str(lazy.message); break;
        // For the object 3 and target "str", this builds "'int' object cannot be converted to
        // 'str'".
        case Argument::Conversion: {
            // Appended piece by piece: GCC 12 misreads a chain of operator+
            // here as an overlapping copy (-Wrestrict).
            std::string message = "'";
            message += type_name_of(lazy.object_type.get());
            message += "' object cannot be converted to '";
            message += lazy.target;
            message += '\'';
            argument = make_str(message);
        } break;
        case Argument::PanicMessage: {
            ObjectRef text = make_str(lazy.message);
            argument = checked(interp::new_tuple(1));
            // PyTuple_SetItem takes over the reference, so text gives it up through release.
            PyTuple_SetItem(argument.get(), 0, text.release());
            break;
        }
        case Argument::NoneTuple:
            argument = checked(interp::new_tuple(1));
            PyTuple_SetItem(argument.get(), 0, ObjectRef::borrow(Py_None).release());
            break;
        case Argument::NoMemory: break;  // the type alone; normalising makes the instance
    }
    return {std::move(type), std::move(argument)};
}

// Consumes the error: its references move into the indicator, replacing anything pending. A lazy
// error is restored unnormalised and without a traceback.
void PyErr::restore() && {
    if (auto* lazy = std::get_if<Lazy>(&state_)) {
        if (lazy->argument == Argument::NoMemory) {
            // This makes the interpreter's own MemoryError without building a message object.
            PyErr_NoMemory();
            return;
        }
        auto [type, argument] = produce(*lazy);
        PyErr_Restore(type.release(), argument.release(), nullptr);
        return;
    }
    ObjectRef type, value, traceback;
    if (auto* fetched = std::get_if<Fetched>(&state_)) {
        type = std::move(fetched->type);
        value = std::move(fetched->value);
        traceback = std::move(fetched->traceback);
    } else {
        auto& normalized = std::get<Normalized>(state_);
        type = std::move(normalized.type);
        value = std::move(normalized.value);
        traceback = std::move(normalized.traceback);
    }
    PyErr_Restore(type.release(), value.release(), traceback.release());
}

// Returns at once if already normalised. Afterwards state_ is Normalized, which is why the getters
// below can use std::get. If produce throws, state_ keeps its earlier form.
void PyErr::normalize() {
    if (std::holds_alternative<Normalized>(state_)) return;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    if (auto* lazy = std::get_if<Lazy>(&state_)) {
        auto [made_type, argument] = produce(*lazy);
        type = made_type.release();
        value = argument.release();
    } else {
        auto& fetched = std::get<Fetched>(state_);
        type = fetched.type.release();
        value = fetched.value.release();
        traceback = fetched.traceback.release();
    }
    // The three pointers are updated in place, and the Normalized state then owns whatever they
    // hold.
    interp::normalize_error(&type, &value, &traceback);
    state_ =
        Normalized{ObjectRef::steal(type), ObjectRef::steal(value), ObjectRef::steal(traceback)};
}

PyObject* PyErr::type() {
    normalize();
    return std::get<Normalized>(state_).type.get();
}

PyObject* PyErr::instance() {
    normalize();
    return std::get<Normalized>(state_).value.get();
}

PyObject* PyErr::traceback() {
    normalize();
    return std::get<Normalized>(state_).traceback.get();
}

ObjectRef PyErr::cause() {
    PyObject* value = instance();
    if (value == nullptr) return ObjectRef();
    // PyException_GetCause returns a new reference, or null when no cause is set.
    return ObjectRef::steal(PyException_GetCause(value));
}

void PyErr::set_cause(ObjectRef cause) {
    PyObject* value = instance();
    // With no instance, the cause is dropped along with the parameter.
    if (value != nullptr) interp::set_cause(value, cause.release());
}

// Empties the indicator and returns nullopt if nothing was pending. A pending PanicException does
// not return here: a banner is printed, the error is restored so print_error can show it, and the
// fault resumes with the extracted message.
std::optional<PyErr> take_error() {
    PyObject *raw_type = nullptr, *raw_value = nullptr, *raw_traceback = nullptr;
    PyErr_Fetch(&raw_type, &raw_value, &raw_traceback);
    ObjectRef type = ObjectRef::steal(raw_type);
    ObjectRef value = ObjectRef::steal(raw_value);
    ObjectRef traceback = ObjectRef::steal(raw_traceback);
    if (!type) return std::nullopt;
    if (type.get() == panic_exception_type()) [[unlikely]] {
        std::optional<std::string> message;
        // Only a str value yields the message. A tuple or an instance value gets
        // compat::unwrapped_panic.
        if (value && (PyType_GetFlags(Py_TYPE(value.get())) & Py_TPFLAGS_UNICODE_SUBCLASS))
            message = str_to_text(value.get());
        else
            message = compat::unwrapped_panic;
        std::fputs(compat::resumed_panic_banner, stderr);
        std::fflush(stderr);
        PyErr_Restore(type.release(), value.release(), traceback.release());
        interp::print_error(false);
        resume_fault(std::move(message));
    }
    return PyErr::fetched(std::move(type), std::move(value), std::move(traceback));
}

// Never empty: a missing error becomes a SystemError with a fixed message.
PyErr fetch_error() {
    if (std::optional<PyErr> error = take_error()) return std::move(*error);
    return PyErr::lazy(ErrorKind::SystemError, "attempted to fetch exception but none was set");
}

PyErr conversion_error(PyObject* object, const char* target) {
    return PyErr::conversion(object, target);
}

// Only a TypeError is rewritten. For name "x" and the text "'int' object cannot be converted to
// 'str'", it becomes "argument 'x': 'int' object cannot be converted to 'str'". The original
// error's cause carries over, but the original error itself is dropped.
PyErr wrap_argument_error(const char* name, PyErr error) {
    if (error.type() != PyExc_TypeError) return error;
    PyErr wrapped = PyErr::lazy(ErrorKind::TypeError, std::string("argument '") + name +
                                                          "': " + render_text(error.instance()));
    ObjectRef cause = error.cause();
    wrapped.set_cause(std::move(cause));
    return wrapped;
}

// A failing str() is cleared and turned into a fault, not returned as a Python error.
std::string render_text(PyObject* object) {
    ObjectRef text = ObjectRef::steal(interp::str(object));
    if (!text) [[unlikely]] {
        (void)take_error();
        raise_fault("could not render an object as text for an error message");
    }
    return str_to_text(text.get());
}

// Normalises first, so the type, value and traceback reprs are all taken from the Normalized
// state. A missing value reads "None", and a present traceback is wrapped as "Some(...)".
std::string describe_error(PyErr& error) {
    error.normalize();
    std::string out = compat::error_description_head + repr_text(error.type());
    out += compat::error_description_value;
    out += error.instance() ? repr_text(error.instance()) : std::string("None");
    out += compat::error_description_traceback;
    PyObject* traceback = error.traceback();
    out += traceback ? "Some(" + repr_text(traceback) + ")" : std::string("None");
    out += compat::error_description_tail;
    return out;
}

// Moves whatever is pending out of the indicator into the fields, leaving the indicator empty.
RefusedAllocation::RefusedAllocation() noexcept {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    type_ = ObjectRef::steal(type);
    value_ = ObjectRef::steal(value);
    traceback_ = ObjectRef::steal(traceback);
}

const char* RefusedAllocation::what() const noexcept {
    return "the interpreter refused an allocation";
}

PyErr RefusedAllocation::take() noexcept {
    // The fields are emptied by the first take, so a later call gets a fresh MemoryError from
    // no_memory.
    if (!type_) return PyErr::no_memory();
    return PyErr::fetched(std::move(type_), std::move(value_), std::move(traceback_));
}

PyErr memory_error() noexcept {
    // A pending MemoryError is kept together with its traceback.
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) return RefusedAllocation().take();
    // Anything else pending is replaced, as PyErr_NoMemory would replace it.
    interp::clear_error();
    return PyErr::no_memory();
}

void api_failure() {
    // A MemoryError unwinds as RefusedAllocation carrying that error. Any other pending error is
    // printed and then raised as a fault.
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) throw RefusedAllocation();
    interp::print_error(true);
    raise_fault("Python API call failed");
}

}  // namespace ostrel
