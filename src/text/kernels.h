// The text kernels of one vector width, as a table of entry points, and
// the table in use. Each width's table is built in its own translation unit
// (text/width_*.cpp, compiled for that width's instruction set only); the
// module picks one when it is imported, so a call pays one indirect call
// per kernel it runs and nothing else for the choice.
#pragma once

#include "platform/vector_width.h"
#include "text/unit_reading.h"

#include <cstddef>
#include <cstdint>
#include <tuple>

namespace ostrel::text {

// What the candidate filter learns about a text over the calls of one scan.
struct FilterMemory {
    // Set once the needle's last unit alone proved too common in the text
    // to filter on: from then on every window is tested on its first and
    // last units together.
    bool pairs = false;
    // Four-block steps that tested last units only, and those of them where
    // a last unit hit without giving a candidate.
    std::size_t last_unit_steps = 0;
    std::size_t last_unit_hits = 0;
    // Windows whose first and last units agreed with the needle's but not
    // their middle one: false candidates the filter turned down itself,
    // which the scanner adds to its own count and then clears.
    std::size_t rejected = 0;
    // Set once matches prove close together (see find_matches), and
    // cleared when they thin out again: every block of windows is then
    // tested on three units at once and all its matches taken in one go.
    bool dense = false;
    // Matches taken one at a time since dense was last cleared, and the
    // windows passed over to reach them.
    std::size_t sparse_matches = 0;
    std::size_t sparse_span = 0;
};

// Where a conversion of ascending offsets into indices stands: the last
// offset converted (a code-point boundary) and its index.
struct IndexMark {
    std::size_t offset;
    std::size_t index;
};

// Converts the offsets *at, at[step], at[2 * step], ... (count of them, in
// that order non-decreasing) in place into indices, from mark on, and
// moves mark to the last one converted (text/index_kernels.h). Stops
// before the first offset that is out of order, beyond size or inside a
// code point, and returns how many it converted.
template <typename Unit>
using ConvertOffsets = std::size_t (*)(const Unit* data, std::size_t size, IndexMark& mark,
                                       std::size_t* at, std::ptrdiff_t step,
                                       std::size_t count) noexcept;

template <typename Unit, Direction Way>
using FindCandidate = std::size_t (*)(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                                      std::size_t from, FilterMemory& memory) noexcept;

// The disjoint matches of needle from reading position `from` on, as the
// search would give them, written to out until room (at least 1) of them
// are; `from` is left where the search goes on. It returns early, before
// the end of hay, once memory.rejected reaches filter_rejects_per_call, so
// that the scanner can weigh the false candidates (and turn the filter off).
template <typename Unit, Direction Way>
using FindMatches = std::size_t (*)(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                                    std::size_t& from, std::size_t* out, std::size_t room,
                                    FilterMemory& memory) noexcept;

inline constexpr std::size_t filter_rejects_per_call = 16;

struct TextKernels {
    platform::VectorWidth width;
    // The candidate filter (text/candidate_filter.h) per unit and direction.
    FindCandidate<char, Direction::Forward> find_byte_forward;
    FindCandidate<char, Direction::Reverse> find_byte_reverse;
    FindCandidate<char16_t, Direction::Forward> find_unit16_forward;
    FindCandidate<char16_t, Direction::Reverse> find_unit16_reverse;
    // The matches behind the filter (find_matches in text/candidate_filter.h).
    FindMatches<char, Direction::Forward> match_byte_forward;
    FindMatches<char, Direction::Reverse> match_byte_reverse;
    FindMatches<char16_t, Direction::Forward> match_unit16_forward;
    FindMatches<char16_t, Direction::Reverse> match_unit16_reverse;
    // One-byte passes (text/byte_kernels.h): how many bytes equal byte, and
    // their ascending offsets written to out, which has room for them all
    // (the count is returned again).
    std::size_t (*count_byte)(const unsigned char* data, std::size_t size,
                              unsigned char byte) noexcept;
    std::size_t (*list_byte)(const unsigned char* data, std::size_t size, unsigned char byte,
                             std::size_t* out) noexcept;
    // Bytes from 0x80 up: the extra UTF-8 byte of each such Latin-1 byte.
    std::size_t (*count_high_bytes)(const unsigned char* data, std::size_t size) noexcept;
    // Over UTF-16 units (text/utf16_kernels.h): code points, and UTF-8 bytes.
    std::size_t (*utf16_code_points)(const char16_t* data, std::size_t size) noexcept;
    std::size_t (*utf16_utf8_bytes)(const char16_t* data, std::size_t size) noexcept;
    // Runs of offsets into indices: Latin-1 into UTF-8 bytes, UTF-16 into
    // code points and into UTF-8 bytes.
    ConvertOffsets<unsigned char> latin1_utf8_indices;
    ConvertOffsets<char16_t> utf16_code_point_indices;
    ConvertOffsets<char16_t> utf16_utf8_indices;

    template <typename Unit, Direction Way>
    FindMatches<Unit, Way> find_matches() const noexcept {
        return pick<Unit, Way>(match_byte_forward, match_byte_reverse, match_unit16_forward,
                               match_unit16_reverse);
    }

    template <typename Unit, Direction Way>
    FindCandidate<Unit, Way> find_candidate() const noexcept {
        return pick<Unit, Way>(find_byte_forward, find_byte_reverse, find_unit16_forward,
                               find_unit16_reverse);
    }

private:
    // The one of an entry's four forms for Unit and Way.
    template <typename Unit, Direction Way, typename... Forms>
    static auto pick(Forms... forms) noexcept {
        constexpr std::size_t at =
            (sizeof(Unit) == 1 ? 0 : 2) + (Way == Direction::Forward ? 0 : 1);
        return std::get<at>(std::tuple{forms...});
    }
};

// The table of a width this build holds (platform::width_built); any other
// width gives the 16-byte table.
const TextKernels& kernels_of(platform::VectorWidth width) noexcept;

// The table in use: 16 bytes until use_width is called. Set while the
// module is imported, before any call reads it, and not changed after.
extern const TextKernels* active_kernels;

inline const TextKernels& kernels() noexcept {
    return *active_kernels;
}

// Makes width's table the one in use; the caller has checked that the CPU
// runs it (platform::width_runs_here).
void use_width(platform::VectorWidth width) noexcept;

}  // namespace ostrel::text
