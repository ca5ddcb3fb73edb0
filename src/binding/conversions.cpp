// Argument and result conversions. A str is encoded once, to UTF-8,
// Latin-1 or UTF-16, and the text is a view into those bytes; an ASCII str
// is viewed in place.
#include "binding/conversions.h"

#include "binding/call_scope.h"
#include "binding/str_introspection.h"

#include <climits>
#include <limits>

namespace ostrel {

namespace {

// The bytes object of an encoding, held by the call's scope.
std::string_view held_bytes(ObjectRef bytes, std::size_t skip = 0) {
    PyObject* held = CallScope::push(std::move(bytes));
    return std::string_view(PyBytes_AsString(held) + skip,
                            static_cast<std::size_t>(PyBytes_Size(held)) - skip);
}

// The UTF-8 bytes of a str; the error is the interpreter's, a lone
// surrogate's UnicodeEncodeError included.
Result<std::string_view> utf8_of(PyObject* object) {
    ObjectRef bytes = ObjectRef::steal(PyUnicode_AsUTF8String(object));
    if (!bytes) [[unlikely]]
        return fetch_error();
    return held_bytes(std::move(bytes));
}

// After another encoder refused a str: the UTF-8 encoder's error when it
// refuses it too (a surrogate), otherwise nothing and the str is valid.
Status utf8_refusal(PyObject* object) {
    ObjectRef bytes = ObjectRef::steal(PyUnicode_AsUTF8String(object));
    if (!bytes) [[unlikely]]
        return fetch_error();
    return std::nullopt;
}

// The UTF-16 units of a str, from the interpreter's UTF-16 encoder: it
// widens or copies the str's characters, several times cheaper than
// encoding to UTF-8. Its output starts with a byte-order mark and is in
// the machine's byte order. The encoder refuses exactly the strs that hold
// a surrogate, as the UTF-8 one does; the error raised is then the UTF-8
// encoder's, so that it reads the same in every function.
Result<std::u16string_view> utf16_of(PyObject* object) {
    ObjectRef bytes = ObjectRef::steal(PyUnicode_AsUTF16String(object));
    if (!bytes) [[unlikely]] {
        PyErr refused = fetch_error();
        if (Status failure = utf8_refusal(object)) return std::move(*failure);
        return refused;  // not a surrogate, then: out of memory
    }
    constexpr std::size_t mark = 2;
    const std::string_view units = held_bytes(std::move(bytes), mark);
    // Bytes objects hold their data at an even address, so the units
    // after the two-byte mark are aligned.
    return std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size() / 2);
}

// The Latin-1 bytes of a str, or nothing when it holds a character above
// U+00FF; a surrogate fails with the UTF-8 encoder's error.
Result<std::optional<std::string_view>> latin1_of(PyObject* object) {
    ObjectRef bytes = ObjectRef::steal(PyUnicode_AsLatin1String(object));
    if (bytes) [[likely]]
        return std::optional<std::string_view>(held_bytes(std::move(bytes)));
    PyErr refused = fetch_error();
    if (Status failure = utf8_refusal(object)) return std::move(*failure);
    refused.normalize();
    if (!PyErr_GivenExceptionMatches(refused.type(), PyExc_UnicodeEncodeError)) return refused;
    return std::optional<std::string_view>();
}

}  // namespace

std::optional<StrText> ascii_text(PyObject* str) {
    if (!is_ascii(str)) return std::nullopt;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (data == nullptr) [[unlikely]] {
        // Out of memory for the cached UTF-8 form: the str is then encoded.
        (void)take_error();
        return std::nullopt;
    }
    StrText text;
    text.ascii = true;
    text.bytes = std::string_view(data, static_cast<std::size_t>(size));
    text.code_points = text.bytes.size();
    return text;
}

Result<StrText> encoded_text(PyObject* str, TextForm form) {
    StrText text;
    text.code_points = static_cast<std::size_t>(PyUnicode_GetLength(str));
    switch (form) {
        case TextForm::Utf8: {
            Result<std::string_view> utf8 = utf8_of(str);
            if (!utf8.ok()) [[unlikely]]
                return utf8.into_error();
            text.bytes = utf8.value();
            return text;
        }
        case TextForm::Latin1: {
            Result<std::optional<std::string_view>> latin1 = latin1_of(str);
            if (!latin1.ok()) [[unlikely]]
                return latin1.into_error();
            text.held = StrText::Held::Latin1;
            if (const std::optional<std::string_view>& bytes = latin1.value()) {
                text.bytes = *bytes;
            } else {
                text.beyond_latin1 = true;
            }
            return text;
        }
        case TextForm::Utf16: break;
    }
    Result<std::u16string_view> units = utf16_of(str);
    if (!units.ok()) [[unlikely]]
        return units.into_error();
    text.held = StrText::Held::Utf16;
    text.units = units.value();
    return text;
}

Result<StrText> to_text(PyObject* object, TextForm form) {
    if (!is_str(object)) [[unlikely]]
        return conversion_error(object, "PyString");
    if (form == TextForm::Utf8) {
        if (std::optional<StrText> ascii = ascii_text(object)) return *ascii;
    }
    return encoded_text(object, form);
}

Result<std::size_t> to_word(PyObject* object) {
    ObjectRef index = ObjectRef::steal(interp::index(object));
    if (!index) [[unlikely]]
        return fetch_error();
    unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    if (value == std::numeric_limits<unsigned long long>::max()) {
        if (std::optional<PyErr> error = take_error()) return std::move(*error);
    }
    if constexpr (sizeof(std::size_t) < sizeof(unsigned long long)) {
        if (value > std::numeric_limits<std::size_t>::max())
            return PyErr::lazy(ErrorKind::OverflowError,
                               "out of range integral type conversion attempted");
    }
    return static_cast<std::size_t>(value);
}

ObjectRef word_to_int(std::size_t word) {
    // The signed constructor builds values below 2**30 without a digit loop.
    if (word <= static_cast<unsigned long>(LONG_MAX)) [[likely]]
        return checked(PyLong_FromLong(static_cast<long>(word)));
    return checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(word)));
}

ObjectRef indices_to_list(std::span<const std::size_t> indices) {
    ObjectRef list = checked(interp::new_list(static_cast<Py_ssize_t>(indices.size())));
    for (std::size_t i = 0; i < indices.size(); ++i)
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), word_to_int(indices[i]).release());
    return list;
}

}  // namespace ostrel
