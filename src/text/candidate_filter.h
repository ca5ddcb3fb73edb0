// The candidate filter in front of the Two-Way search: it finds the next
// window whose first, last and middle units equal the needle's. The vector
// loop tests the last unit of a vector's worth of windows per load and
// compare, as a one-byte memchr does, and tests the first unit too only in
// blocks where the last one hit; once the last unit alone proves common in
// the text, it tests both units of every window instead. The middle unit is
// checked one window at a time, in blocks where both hit, so that windows
// it rules out never leave the filter. It tests each window position at
// most once per call and the search resumes at or after the candidate it
// returns, so the filter adds O(n) work to the search; whether it pays is
// decided by the scanner, which turns it off when it keeps producing false
// candidates. Written once over the vector width W (platform/lanes.h) and
// instantiated per width in text/width_*.cpp.
#pragma once

#include "platform/lanes.h"
#include "text/kernels.h"
#include "text/unit_reading.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostrel::text {

inline constexpr std::size_t no_position = static_cast<std::size_t>(-1);

// The vector bytes the scanner's give-up rule counts in, whatever the width:
// the filter is switched off the same way at every width.
inline constexpr std::size_t filter_vector_bytes = 16;

namespace candidate_detail {

// Blocks whose last units hit without a candidate, per step scanned, above
// which testing first units as well is cheaper: a step with such a hit
// costs about four steps that test both units (a mispredicted branch and
// the block's second loads), and a step without one saves half a step.
inline constexpr std::size_t pairs_after_hits = 16;
inline constexpr std::size_t steps_per_hit = 8;

// The bits hit_bits gives each lane of Value at width W.
template <typename W, typename Value>
inline constexpr std::size_t lane_bits = platform::bits_per_lane<W, Value>;

// The reading position, within the block, of the first window that hit:
// lanes are in memory order, which is reading order forward and the
// reverse of it backward. At least one bit of bits is set.
template <typename W, typename Value, Direction Way>
std::size_t first_hit(std::uint64_t bits) noexcept {
    constexpr std::size_t lanes = platform::lane_count<W, Value>;
    constexpr std::size_t bits_each = lane_bits<W, Value>;
    if constexpr (Way == Direction::Forward) {
        return static_cast<std::size_t>(std::countr_zero(bits)) / bits_each;
    } else {
        return lanes - 1 - static_cast<std::size_t>(63 - std::countl_zero(bits)) / bits_each;
    }
}

// bits without the lane of the window at reading position k of the block.
template <typename W, typename Value, Direction Way>
std::uint64_t without_hit(std::uint64_t bits, std::size_t k) noexcept {
    constexpr std::size_t lanes = platform::lane_count<W, Value>;
    constexpr std::size_t bits_each = lane_bits<W, Value>;
    constexpr std::uint64_t lane = (std::uint64_t{1} << bits_each) - 1;
    const std::size_t memory_lane = Way == Direction::Forward ? k : lanes - 1 - k;
    return bits & ~(lane << (memory_lane * bits_each));
}

// The needle's units a window is tested on, and the text it is sought in.
template <typename Unit, Direction Way>
struct Probe {
    using Value = typename UnitReading<Unit, Way>::Value;
    UnitReading<Unit, Way> hay;
    std::size_t m;
    Value first;
    Value last;
    // A unit between the two, for needles of three units or more.
    std::size_t middle;
    Value middle_unit;

    Probe(UnitReading<Unit, Way> text, UnitReading<Unit, Way> needle) noexcept
        : hay(text),
          m(needle.size),
          first(needle[0]),
          last(needle[needle.size - 1]),
          middle(needle.size / 2),
          middle_unit(needle[needle.size / 2]) {}
};

// A block of lanes windows from reading position at, tested one unit at a
// time: their first or their last units as lane-wise compares.
template <typename W, typename Unit, Direction Way>
struct Blocks {
    using Value = typename UnitReading<Unit, Way>::Value;
    using Lanes = platform::Vector<W, Value>;
    static constexpr std::size_t lanes = platform::lane_count<W, Value>;

    Probe<Unit, Way> probe;  // a copy, which the loops keep in registers
    Lanes firsts;
    Lanes lasts;

    explicit Blocks(const Probe<Unit, Way>& p) noexcept
        : probe(p), firsts(platform::splat<W>(p.first)), lasts(platform::splat<W>(p.last)) {}

    auto first_hits(std::size_t at) const noexcept {
        return platform::load<W>(probe.hay.range(at, at + lanes)) == firsts;
    }
    // The last units sit m - 1 further on in reading order, which is lower
    // memory when reversed.
    auto last_hits(std::size_t at) const noexcept {
        const Value* starts = probe.hay.range(at, at + lanes);
        const Value* ends =
            Way == Direction::Forward ? starts + (probe.m - 1) : starts - (probe.m - 1);
        return platform::load<W>(ends) == lasts;
    }

    // The first window of the block at `at` among bits (the windows whose
    // first and last units hit) whose middle unit agrees too, or no_position.
    std::size_t confirm(std::size_t at, std::uint64_t bits, FilterMemory& memory) const noexcept {
        while (bits != 0) {
            const std::size_t k = first_hit<W, Value, Way>(bits);
            if (probe.hay[at + k + probe.middle] == probe.middle_unit) return at + k;
            ++memory.rejected;
            bits = without_hit<W, Value, Way>(bits, k);
        }
        return no_position;
    }
};

// Four blocks a step from j while a whole step of windows fits, testing
// the last units only: one load and one compare per vector while they miss,
// which is most of a scan for a rare last unit. The first candidate, or
// no_position with j moved past the steps, or past the step whose hits
// made the filter switch to both units (memory.pairs).
template <typename W, typename Unit, Direction Way>
std::size_t scan_last_units(const Blocks<W, Unit, Way> blocks, std::size_t windows,
                            std::size_t& position, FilterMemory& memory) noexcept {
    constexpr std::size_t lanes = Blocks<W, Unit, Way>::lanes;
    constexpr std::size_t step = 4 * lanes;
    // A local position, so that the loop stores nothing the compiler would
    // have to assume reaches blocks.
    const std::size_t from = position;
    std::size_t j = from;
    for (; windows >= step && j <= windows - step; j += step) {
        const auto a = blocks.last_hits(j);
        const auto b = blocks.last_hits(j + lanes);
        const auto c = blocks.last_hits(j + 2 * lanes);
        const auto d = blocks.last_hits(j + 3 * lanes);
        if (!platform::any_hit<W>(a | b | c | d)) [[likely]] {
            continue;
        }
        const std::uint64_t hits[] = {
            platform::hit_bits<W>(a & blocks.first_hits(j)),
            platform::hit_bits<W>(b & blocks.first_hits(j + lanes)),
            platform::hit_bits<W>(c & blocks.first_hits(j + 2 * lanes)),
            platform::hit_bits<W>(d & blocks.first_hits(j + 3 * lanes))};
        for (std::size_t k = 0; k < 4; ++k) {
            if (hits[k] == 0) continue;
            const std::size_t found = blocks.confirm(j + k * lanes, hits[k], memory);
            if (found != no_position) {
                memory.last_unit_steps += (j - from) / step;
                position = j;
                return found;
            }
        }
        ++memory.last_unit_hits;
        const std::size_t steps = memory.last_unit_steps + (j - from) / step + 1;
        if (memory.last_unit_hits >= pairs_after_hits &&
            memory.last_unit_hits * steps_per_hit > steps) {
            memory.pairs = true;
            position = j + step;
            return no_position;
        }
    }
    memory.last_unit_steps += (j - from) / step;
    position = j;
    return no_position;
}

// The same four-block steps testing both units of every window.
template <typename W, typename Unit, Direction Way>
std::size_t scan_both_units(const Blocks<W, Unit, Way> blocks, std::size_t windows,
                            std::size_t& position, FilterMemory& memory) noexcept {
    constexpr std::size_t lanes = Blocks<W, Unit, Way>::lanes;
    std::size_t j = position;
    constexpr std::size_t step = 4 * lanes;
    const auto hits_at = [&](std::size_t at) {
        return blocks.first_hits(at) & blocks.last_hits(at);
    };
    for (; windows >= step && j <= windows - step; j += step) {
        const auto a = hits_at(j);
        const auto b = hits_at(j + lanes);
        const auto c = hits_at(j + 2 * lanes);
        const auto d = hits_at(j + 3 * lanes);
        if (!platform::any_hit<W>(a | b | c | d)) [[likely]] {
            continue;
        }
        const std::uint64_t hits[] = {platform::hit_bits<W>(a), platform::hit_bits<W>(b),
                                      platform::hit_bits<W>(c), platform::hit_bits<W>(d)};
        for (std::size_t k = 0; k < 4; ++k) {
            if (hits[k] == 0) continue;
            const std::size_t found = blocks.confirm(j + k * lanes, hits[k], memory);
            if (found != no_position) {
                position = j;
                return found;
            }
        }
    }
    position = j;
    return no_position;
}

// Single blocks from j while one fits: what the four-block steps leave.
template <typename W, typename Unit, Direction Way>
std::size_t scan_single_blocks(const Blocks<W, Unit, Way> blocks, std::size_t windows,
                               std::size_t& position, FilterMemory& memory) noexcept {
    constexpr std::size_t lanes = Blocks<W, Unit, Way>::lanes;
    std::size_t j = position;
    for (; windows >= lanes && j <= windows - lanes; j += lanes) {
        const std::uint64_t bits =
            platform::hit_bits<W>(blocks.first_hits(j) & blocks.last_hits(j));
        if (bits == 0) continue;
        const std::size_t found = blocks.confirm(j, bits, memory);
        if (found != no_position) {
            position = j;
            return found;
        }
    }
    position = j;
    return no_position;
}

// The last block of windows, [windows - lanes, windows), when fewer than a
// block are left from position: those before position were tested already
// and are dropped, which costs one vector step where the units one at a
// time would cost a compare each.
template <typename W, typename Unit, Direction Way>
std::size_t scan_last_block(const Blocks<W, Unit, Way> blocks, std::size_t windows,
                            std::size_t& position, FilterMemory& memory) noexcept {
    using Value = typename Blocks<W, Unit, Way>::Value;
    constexpr std::size_t lanes = Blocks<W, Unit, Way>::lanes;
    constexpr std::size_t bits_each = lane_bits<W, Value>;
    if (position >= windows || windows < lanes) return no_position;
    const std::size_t at = windows - lanes;
    const std::size_t done = position - at;  // below lanes
    position = windows;
    std::uint64_t bits = platform::hit_bits<W>(blocks.first_hits(at) & blocks.last_hits(at));
    if (done != 0) {
        // Reading positions below done are the lowest memory lanes forward
        // and the highest in reverse.
        if constexpr (Way == Direction::Forward) {
            bits &= ~std::uint64_t{0} << (done * bits_each);
        } else {
            bits &= (std::uint64_t{1} << ((lanes - done) * bits_each)) - 1;
        }
    }
    return bits == 0 ? no_position : blocks.confirm(at, bits, memory);
}

}  // namespace candidate_detail

// The least reading position j >= from with hay[j], hay[j + m / 2] and
// hay[j + m - 1] equal to the needle's units there, or no_position.
// Requires 1 <= m <= hay.size (a one-unit needle is its own candidate: a
// hit is a match). memory carries what the calls of one scan learn about
// the text. Cost: about one vector step per lane count of positions passed
// over, plus one unit compare per window whose first and last units both
// hit; the wider widths hand short runs, and what is left below a block, to
// 16-byte steps.
template <typename W, typename Unit, Direction Way>
std::size_t find_candidate(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                           std::size_t from, FilterMemory& memory) noexcept {
    using namespace candidate_detail;
    using Value = typename UnitReading<Unit, Way>::Value;
    const Probe<Unit, Way> probe(hay, needle);
    const std::size_t windows = hay.size - needle.size + 1;  // positions 0 to n - m
    std::size_t j = from;
    std::size_t found = no_position;
    // A short run goes straight to 16-byte steps: setting up the wide
    // vectors would cost more than they save there.
    constexpr std::size_t wide_minimum = W::bytes > 16 ? 2 * platform::lane_count<W, Value> : 0;
    if (j < windows && windows - j >= wide_minimum) {
        const Blocks<W, Unit, Way> blocks(probe);
        if (!memory.pairs) found = scan_last_units(blocks, windows, j, memory);
        if (found == no_position && memory.pairs) found = scan_both_units(blocks, windows, j, memory);
        if (found == no_position) found = scan_single_blocks(blocks, windows, j, memory);
        if (found == no_position) found = scan_last_block(blocks, windows, j, memory);
    }
    if (found == no_position && j < windows) {
        const Blocks<platform::Narrow16<W>, Unit, Way> narrow(probe);
        found = scan_single_blocks(narrow, windows, j, memory);
        if (found == no_position) found = scan_last_block(narrow, windows, j, memory);
    }
    if (found != no_position) return found;
    for (; j < windows; ++j) {
        if (probe.hay[j] == probe.first && probe.hay[j + probe.m - 1] == probe.last) {
            if (probe.hay[j + probe.middle] == probe.middle_unit) return j;
            ++memory.rejected;
        }
    }
    return no_position;
}

}  // namespace ostrel::text
