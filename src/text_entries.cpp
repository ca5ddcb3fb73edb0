// Python-facing wrappers around the text core. Every wrapper runs in the
// call frame: bind, convert `string` then `substring` (the first failure
// names its parameter), search, and build the list of int.
#include "text_entries.h"

#include "binding/bind_arguments.h"
#include "binding/call_scope.h"
#include "binding/conversions.h"
#include "binding/frame.h"
#include "binding/gil_release.h"
#include "binding/str_introspection.h"
#include "text/index_units.h"
#include "text/match_functions.h"

#include <optional>
#include <string_view>

namespace ostrel {

namespace {

using text::Direction;
using text::IndexUnit;

constexpr std::string_view match_params[] = {"string", "substring"};
constexpr std::string_view utf16len_params[] = {"string"};

constexpr ParamTable match_table(std::string_view name) {
    return ParamTable{std::nullopt, name, match_params, 0, 2, {}};
}

const ParamTable match_indices_table = match_table("match_indices");
const ParamTable match_utf16_indices_table = match_table("match_utf16_indices");
const ParamTable match_byte_indices_table = match_table("match_byte_indices");
const ParamTable rmatch_indices_table = match_table("rmatch_indices");
const ParamTable rmatch_utf16_indices_table = match_table("rmatch_utf16_indices");
const ParamTable rmatch_byte_indices_table = match_table("rmatch_byte_indices");
const ParamTable utf16len_table{std::nullopt, "utf16len", utf16len_params, 0, 1, {}};

// A string as it is searched: held in the cheapest form to get, with the
// unit in which the search counts its positions.
struct SearchedString {
    StrText text;
    IndexUnit unit;
};

// How a string is searched, for positions reported in `unit`. The form is
// the cheapest to get: an ASCII str in place, where every index equals the
// byte offset; a long str stored one byte a character in Latin-1 (a copy,
// whose offsets are code-point and UTF-16 indices); one stored two bytes a
// character in UTF-16 (a copy too, whose offsets are code-point indices as
// well, since it holds no surrogate pair). Any other is read in UTF-8 for
// byte offsets, which are its own, and otherwise in UTF-16, which the
// interpreter makes more cheaply than UTF-8. The search then counts in the
// form's own unit wherever that gives the same numbers as `unit`; a match
// of UTF-16 units is a match of code points, as a valid needle never
// starts or ends inside a surrogate pair.
Result<SearchedString> searched_string(PyObject* object, IndexUnit unit) {
    if (!is_str(object)) [[unlikely]]
        return conversion_error(object, "PyString");
    if (std::optional<StrText> ascii = ascii_text(object))
        return SearchedString{*ascii, IndexUnit::Byte};
    const std::size_t width = storage_width(object);
    if (width == 1) {
        Result<StrText> latin1 = encoded_text(object, TextForm::Latin1);
        if (!latin1.ok()) [[unlikely]]
            return latin1.into_error();
        // A wrong width costs time only: the str is then read as any other.
        if (!latin1.value().beyond_latin1) return SearchedString{latin1.value(), unit};
    }
    if (unit == IndexUnit::Byte && width != 2) {
        Result<StrText> utf8 = encoded_text(object, TextForm::Utf8);
        if (!utf8.ok()) [[unlikely]]
            return utf8.into_error();
        return SearchedString{utf8.value(), IndexUnit::Byte};
    }
    Result<StrText> utf16 = encoded_text(object, TextForm::Utf16);
    if (!utf16.ok()) [[unlikely]]
        return utf16.into_error();
    const bool same = unit == IndexUnit::CodePoint && utf16.value().units_are_code_points();
    return SearchedString{utf16.value(), same ? IndexUnit::Utf16 : unit};
}

// The search in the string's form and unit; the substring is held in the
// same form.
text::IndexList search(const StrText& string, const StrText& substring, IndexUnit unit,
                       Direction direction) {
    switch (string.held) {
        case StrText::Held::Utf8:
            return text::match_indices<text::Utf8>(string.bytes, substring.bytes, unit, direction);
        case StrText::Held::Latin1:
            if (substring.beyond_latin1) return {};
            return text::match_indices<text::Latin1>(string.bytes, substring.bytes, unit,
                                                     direction);
        case StrText::Held::Utf16:
            return text::match_indices<text::Utf16>(string.units, substring.units, unit, direction);
    }
    return {};
}

// The bytes a search reads from the string, which decide whether the lock
// is released for it.
std::size_t scanned_bytes(const StrText& string) {
    // One of the two views is empty: the string is held in one form.
    return string.bytes.size() + string.units.size() * sizeof(char16_t);
}

// The substring is read in the string's encoding.
TextForm same_form(const StrText& string) {
    switch (string.held) {
        case StrText::Held::Utf8: return TextForm::Utf8;
        case StrText::Held::Latin1: return TextForm::Latin1;
        case StrText::Held::Utf16: return TextForm::Utf16;
    }
    return TextForm::Utf8;
}

PyObject* run_match(const ParamTable& table, IndexUnit unit, Direction direction, PyObject* args,
                    PyObject* kwargs) noexcept {
    return run_frame([&]() -> Result<ObjectRef> {
        ArgumentSlots<2> slots;
        if (Status failure = bind_arguments(table, args, kwargs, slots)) [[unlikely]]
            return std::move(*failure);
        Result<SearchedString> string = searched_string(slots[0], unit);
        if (!string.ok()) [[unlikely]]
            return wrap_argument_error("string", string.into_error());
        const StrText& held = string.value().text;
        Result<StrText> substring = to_text(slots[1], same_form(held));
        if (!substring.ok()) [[unlikely]]
            return wrap_argument_error("substring", substring.into_error());
        // The texts view the two strs (an ASCII one in place) or bytes
        // objects of this call's scope. The strs outlive the search without
        // the lock: a positional one is held by the argument tuple, which
        // the caller keeps for the call and nobody can change, and a keyword
        // one by this call's scope (bind_arguments), since the caller's
        // dict can change under another thread.
        const bool release = scanned_bytes(held) >= release_threshold_bytes;
        // One call site, so that the search stays inlined in the short call;
        // the lock is back before the list is built.
        const text::IndexList found = [&] {
            const UnlockedScope unlocked(release);
            return search(held, substring.value(), string.value().unit, direction);
        }();
        return indices_to_list(found);
    });
}

}  // namespace

PyObject* match_indices_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_match(match_indices_table, IndexUnit::CodePoint, Direction::Forward, args, kwargs);
}

PyObject* match_utf16_indices_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_match(match_utf16_indices_table, IndexUnit::Utf16, Direction::Forward, args, kwargs);
}

PyObject* match_byte_indices_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_match(match_byte_indices_table, IndexUnit::Byte, Direction::Forward, args, kwargs);
}

PyObject* rmatch_indices_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_match(rmatch_indices_table, IndexUnit::CodePoint, Direction::Reverse, args, kwargs);
}

PyObject* rmatch_utf16_indices_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_match(rmatch_utf16_indices_table, IndexUnit::Utf16, Direction::Reverse, args,
                     kwargs);
}

PyObject* rmatch_byte_indices_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_match(rmatch_byte_indices_table, IndexUnit::Byte, Direction::Reverse, args, kwargs);
}

PyObject* utf16len_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_frame([&]() -> Result<ObjectRef> {
        ArgumentSlots<1> slots;
        if (Status failure = bind_arguments(utf16len_table, args, kwargs, slots)) [[unlikely]]
            return std::move(*failure);
        // Every form chosen for UTF-16 positions counts them as its own
        // units: one per character for ASCII and Latin-1.
        Result<SearchedString> string = searched_string(slots[0], IndexUnit::Utf16);
        if (!string.ok()) [[unlikely]]
            return wrap_argument_error("string", string.into_error());
        const StrText& text = string.value().text;
        return word_to_int(text.held == StrText::Held::Utf16 ? text.units.size()
                                                             : text.code_points);
    });
}

}  // namespace ostrel
