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
#include "platform/portable.h"
#include "text/kernels.h"
#include "text/unit_reading.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ostrel::text {

inline constexpr std::size_t no_position = static_cast<std::size_t>(-1);

// The vector bytes the scanner's give-up rule counts in, whatever the width:
// the filter is switched off the same way at every width.
inline constexpr std::size_t filter_vector_bytes = 16;

namespace candidate_detail {

// The units from `at` as vector lanes of their values. The memory is copied
// as it lies (platform::load reads it through memcpy), never read through
// the lanes' type.
template <typename W, typename Unit, typename Value = std::make_unsigned_t<Unit>>
platform::Vector<W, Value> load_units(const Unit* at) noexcept {
    return platform::load<W>(reinterpret_cast<const Value*>(at));
}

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

// bits without the lanes of the windows at reading positions below k of
// the block: those a match ending at k overlaps.
template <typename W, typename Value, Direction Way>
std::uint64_t from_window(std::uint64_t bits, std::size_t k) noexcept {
    constexpr std::size_t lanes = platform::lane_count<W, Value>;
    constexpr std::size_t bits_each = lane_bits<W, Value>;
    if (k >= lanes) return 0;
    if constexpr (Way == Direction::Forward) {
        return bits & (~std::uint64_t{0} << (k * bits_each));
    } else {
        const std::size_t kept = (lanes - k) * bits_each;  // 1 to 64
        return kept >= 64 ? bits : bits & ((std::uint64_t{1} << kept) - 1);
    }
}

// The lowest bit of every lane's bits in hit_bits, whose bits are all set
// or all clear in each lane.
template <typename W, typename Value>
constexpr std::uint64_t lanes_low_bits() noexcept {
    constexpr std::size_t bits_each = lane_bits<W, Value>;
    std::uint64_t low = 0;
    for (std::size_t bit = 0; bit < 64; bit += bits_each) low |= std::uint64_t{1} << bit;
    return low;
}

// The reading position within the block of the first window in bits (one
// bit a lane), whose bit is then cleared; when bits is 0, a position of no
// use (forward, that of bit 63 or 64, which may lie beyond the block; in
// reverse, the block's last), which the caller never counts. bits may hold
// several blocks' lanes side by side: `lanes` counts them all.
template <typename W, typename Value, Direction Way,
          std::size_t lanes = platform::lane_count<W, Value>>
std::size_t take_first_hit(std::uint64_t& bits) noexcept {
    constexpr std::size_t bits_each = lane_bits<W, Value>;
    if constexpr (Way == Direction::Forward) {
        // A bit above the lanes', where it has room, spares the count its
        // test for zero on CPUs without tzcnt. The top bit is free whenever
        // lanes take more than one bit each, as only their lowest is set.
        constexpr bool top_bit_free = lanes * bits_each < 64 || bits_each > 1;
        constexpr std::uint64_t beyond = top_bit_free ? std::uint64_t{1} << 63 : 0;
        const auto low = static_cast<std::size_t>(std::countr_zero(bits | beyond));
        bits &= bits - 1;
        return low / bits_each;
    } else {
        // With no bit at all this reads bit 0: no test for zero, which the
        // leading-zero count would need on CPUs without lzcnt.
        const auto high = static_cast<std::size_t>(63 - std::countl_zero(bits | 1));
        bits &= ~(std::uint64_t{1} << high);
        return lanes - 1 - high / bits_each;
    }
}

// Whether the window at reading position `at`, whose first, middle and last
// units agree with the needle's, holds the needle: the units between them
// are compared in memory order, the same units whichever way they are read.
// Templated on the width only so that each width's translation unit has its
// own copy, compiled for that width's instruction set.
template <typename W, typename Unit, Direction Way>
bool rest_matches(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                  std::size_t at) noexcept {
    // Below this many units a loop costs less than a call to memcmp.
    constexpr std::size_t short_needle = 16;
    const std::size_t m = needle.size;
    if (m <= 3) return true;
    const Unit* window = hay.range(at, at + m);
    if (m < short_needle) {
        for (std::size_t i = 1; i + 1 < m; ++i) {
            if (window[i] != needle.data[i]) return false;
        }
        return true;
    }
    return std::memcmp(window, needle.data, m * sizeof(Unit)) == 0;
}

// The first window among bits (windows of the block at reading position
// `at` whose first and last units hit) whose middle unit agrees too, or
// no_position; each one turned down is counted in memory.
template <typename W, typename Unit, Direction Way, typename Value>
std::size_t confirm(UnitReading<Unit, Way> hay, std::size_t at, std::uint64_t bits,
                    std::size_t middle, Value middle_unit, FilterMemory& memory) noexcept {
    while (bits != 0) {
        const std::size_t k = first_hit<W, Value, Way>(bits);
        if (hay[at + k + middle] == middle_unit) return at + k;
        ++memory.rejected;
        bits = without_hit<W, Value, Way>(bits, k);
    }
    return no_position;
}

// The windows from reading position j on, at width W: four blocks of lanes
// windows a step while a whole step fits, then single blocks, then one last
// block that overlaps what was tested (those windows dropped), which costs
// one vector step where the units one at a time would cost a compare each.
// The first candidate, or no_position.
//
// While memory.pairs is clear a step tests the last units only: one load
// and one compare per vector while they miss, which is most of a scan for
// a rare last unit; the first units are loaded only in a step where a last
// one hit. Once such hits prove common the step tests both units of every
// window, for the rest of the scan.
template <typename W, typename Unit, Direction Way>
std::size_t scan_width(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                       std::size_t windows, std::size_t j, FilterMemory& memory) noexcept {
    using Value = typename UnitReading<Unit, Way>::Value;
    constexpr std::size_t lanes = platform::lane_count<W, Value>;
    constexpr std::size_t step = 4 * lanes;
    const std::size_t m = needle.size;
    const std::size_t middle = m / 2;
    const Value middle_unit = needle[middle];
    const auto firsts = platform::splat<W>(needle[0]);
    const auto lasts = platform::splat<W>(needle[m - 1]);
    // Last units sit m - 1 further on in reading order, which is lower
    // memory when reversed.
    const std::ptrdiff_t last_offset = Way == Direction::Forward
                                           ? static_cast<std::ptrdiff_t>(m - 1)
                                           : -static_cast<std::ptrdiff_t>(m - 1);
    const auto first_hits = [&](std::size_t at) {
        return load_units<W>(hay.range(at, at + lanes)) == firsts;
    };
    const auto last_hits = [&](std::size_t at) {
        return load_units<W>(hay.range(at, at + lanes) + last_offset) == lasts;
    };
    std::size_t found = no_position;
    // The block at `at`, whose windows hit where hits holds, in reading
    // order: blocks are tried one after another, so that the first hit
    // ends the step without gathering the others.
    const auto take = [&](std::size_t at, const auto& hits) {
        const std::uint64_t bits = platform::hit_bits<W>(hits);
        return bits == 0 ? no_position : confirm<W>(hay, at, bits, middle, middle_unit, memory);
    };
    if (!memory.pairs) {
        const std::size_t from = j;
        for (; windows >= step && j <= windows - step; j += step) {
            const auto a = last_hits(j);
            const auto b = last_hits(j + lanes);
            const auto c = last_hits(j + 2 * lanes);
            const auto d = last_hits(j + 3 * lanes);
            if (!platform::any_hit<W>(a | b | c | d)) [[likely]] {
                continue;
            }
            if (m == 1) {
                // A one-unit needle: every hit is a match.
                const auto block = [&](std::size_t at, const auto& hits) {
                    const std::uint64_t bits = platform::hit_bits<W>(hits);
                    return bits == 0 ? no_position : at + first_hit<W, Value, Way>(bits);
                };
                found = block(j, a);
                if (found == no_position) found = block(j + lanes, b);
                if (found == no_position) found = block(j + 2 * lanes, c);
                if (found == no_position) found = block(j + 3 * lanes, d);
                break;
            }
            found = take(j, a & first_hits(j));
            if (found == no_position) found = take(j + lanes, b & first_hits(j + lanes));
            if (found == no_position) found = take(j + 2 * lanes, c & first_hits(j + 2 * lanes));
            if (found == no_position) found = take(j + 3 * lanes, d & first_hits(j + 3 * lanes));
            if (found != no_position) break;
            ++memory.last_unit_hits;
            const std::size_t steps = memory.last_unit_steps + (j - from) / step + 1;
            if (memory.last_unit_hits >= pairs_after_hits &&
                memory.last_unit_hits * steps_per_hit > steps) {
                memory.pairs = true;
                j += step;
                break;
            }
        }
        memory.last_unit_steps += (j - from) / step;
        if (found != no_position) return found;
    }
    if (memory.pairs) {
        for (; windows >= step && j <= windows - step; j += step) {
            const auto a = first_hits(j) & last_hits(j);
            const auto b = first_hits(j + lanes) & last_hits(j + lanes);
            const auto c = first_hits(j + 2 * lanes) & last_hits(j + 2 * lanes);
            const auto d = first_hits(j + 3 * lanes) & last_hits(j + 3 * lanes);
            if (!platform::any_hit<W>(a | b | c | d)) [[likely]] {
                continue;
            }
            found = take(j, a);
            if (found == no_position) found = take(j + lanes, b);
            if (found == no_position) found = take(j + 2 * lanes, c);
            if (found == no_position) found = take(j + 3 * lanes, d);
            if (found != no_position) return found;
        }
    }
    for (; windows >= lanes && j <= windows - lanes; j += lanes) {
        found = take(j, first_hits(j) & last_hits(j));
        if (found != no_position) return found;
    }
    if (j < windows && windows >= lanes) {
        constexpr std::size_t bits_each = lane_bits<W, Value>;
        const std::size_t at = windows - lanes;
        const std::size_t done = j - at;  // below lanes
        std::uint64_t bits = platform::hit_bits<W>(first_hits(at) & last_hits(at));
        if (done != 0) {
            // Reading positions below done are the lowest memory lanes
            // forward and the highest in reverse.
            if constexpr (Way == Direction::Forward) {
                bits &= ~std::uint64_t{0} << (done * bits_each);
            } else {
                bits &= (std::uint64_t{1} << ((lanes - done) * bits_each)) - 1;
            }
        }
        j = windows;
        if (bits != 0) found = confirm<W>(hay, at, bits, middle, middle_unit, memory);
    }
    return found;
}

// Writes the reading positions of the hits in bits (one bit a lane, for
// `lanes` windows from reading position j) from slot on, in reading order,
// and returns the slot after them. The first four slots are written without
// a branch on whether or how many hits there are, which no predictor could
// guess in a dense text: a slot past the last hit gets a position of no use,
// written over later. The caller's room must hold lanes slots (at least four).
template <typename W, typename Value, Direction Way, std::size_t lanes>
OSTREL_LANE_INLINE std::size_t* write_hits(std::uint64_t bits, std::size_t j,
                                           std::size_t* slot) noexcept {
    const std::size_t hits = platform::count_ones(bits);
    slot[0] = j + take_first_hit<W, Value, Way, lanes>(bits);
    bits = platform::opaque(bits);
    slot[1] = j + take_first_hit<W, Value, Way, lanes>(bits);
    bits = platform::opaque(bits);
    slot[2] = j + take_first_hit<W, Value, Way, lanes>(bits);
    bits = platform::opaque(bits);
    slot[3] = j + take_first_hit<W, Value, Way, lanes>(bits);
    for (std::size_t* more = slot + 4; bits != 0; ++more) {
        *more = j + take_first_hit<W, Value, Way, lanes>(bits);
    }
    return slot + hits;
}

// How many blocks' hit bits write_hits takes at once: as many as make
// about 32 windows, where one word holds them. Four slots a write are then
// enough for most steps of a dense text, whatever the lane's size; with
// fewer windows a write, narrow lanes would pay a write per one or two
// matches.
template <typename W, typename Value>
inline constexpr std::size_t blocks_a_write = [] {
    constexpr std::size_t lanes = platform::lane_count<W, Value>;
    constexpr std::size_t fit = 64 / (lanes * lane_bits<W, Value>);
    constexpr std::size_t wanted = lanes >= 32 ? 1 : 32 / lanes;
    return fit < wanted ? fit : wanted;
}();

// Blocks in a row without a candidate after which match_blocks gives the
// scan back to the filter's faster steps.
inline constexpr std::size_t dense_until_empty = 32;

// The matches of the windows from reading position `from` on, a block of
// lanes windows at a time, each block tested on its first, middle and last
// units at once and every match in it taken before the next block: with a
// match every few blocks this costs no call, no return and no new set-up per
// match. Windows that overlap a match taken are dropped. Stops with room
// matches, at fewer than lanes windows left, once memory.rejected reaches
// filter_rejects_per_call, or after a run of up to dense_until_empty blocks
// without a candidate (memory.dense is then cleared); `from` is left after
// the last window tested.
template <typename W, typename Unit, Direction Way>
OSTREL_OUT_OF_LINE std::size_t match_blocks(UnitReading<Unit, Way> hay,
                                            UnitReading<Unit, Way> needle, std::size_t windows,
                                            std::size_t& from, std::size_t* out, std::size_t room,
                                            FilterMemory& memory) noexcept {
    using Value = typename UnitReading<Unit, Way>::Value;
    constexpr std::size_t lanes = platform::lane_count<W, Value>;
    const std::size_t m = needle.size;
    const std::size_t middle = m / 2;
    const auto firsts = platform::splat<W>(needle[0]);
    const auto middles = platform::splat<W>(needle[middle]);
    const auto lasts = platform::splat<W>(needle[m - 1]);
    // Later reading positions are lower memory when reversed.
    const auto memory_offset = [](std::size_t k) {
        return Way == Direction::Forward ? static_cast<std::ptrdiff_t>(k)
                                         : -static_cast<std::ptrdiff_t>(k);
    };
    const std::ptrdiff_t middle_offset = memory_offset(middle);
    const std::ptrdiff_t last_offset = memory_offset(m - 1);
    // With three units or fewer, the three tested are all of the needle,
    // and two of its matches can overlap only when it starts with its last
    // unit: otherwise every hit is a match of its own.
    const bool exact = m <= 3;
    const bool disjoint = exact && (m == 1 || needle[0] != needle[m - 1]);
    constexpr std::uint64_t one_bit_a_lane = lanes_low_bits<W, Value>();
    std::size_t found = 0;
    std::size_t empty = 0;
    std::size_t j = from;
    // Windows before this one overlap a match taken.
    std::size_t from_match = j;
    // Where every hit is a match, a step tests `blocks` blocks and writes
    // their hits at once.
    constexpr std::size_t blocks = blocks_a_write<W, Value>;
    constexpr std::size_t step = blocks * lanes;
    constexpr std::size_t block_bits = lanes * lane_bits<W, Value>;
    if (disjoint && windows >= step) {
        // Every hit is a match of its own, written by write_hits while the
        // room holds a whole step's. A loop of its own, so that all it
        // needs stays in registers.
        const std::size_t last_step = windows - step;
        std::size_t* slot = out;
        std::size_t* const slots_end = out + room;
        // A step writes up to step slots.
        static_assert(step >= 4, "write_hits writes four slots a step");
        constexpr std::size_t room_needed = step;
        // The hit bits of the block at reading position at, one bit a lane,
        // in reading order where they turn around cheaply.
        const auto block_bits_at = [&](std::size_t at) {
            const Unit* block = hay.range(at, at + lanes);
            const auto hits = (load_units<W>(block) == firsts) &
                              (load_units<W>(block + middle_offset) == middles) &
                              (load_units<W>(block + last_offset) == lasts);
            if constexpr (Way == Direction::Reverse && platform::reverses_cheaply<W>) {
                return platform::hit_bits_reversed<W>(hits) & one_bit_a_lane;
            } else {
                return platform::hit_bits<W>(hits) & one_bit_a_lane;
            }
        };
        // With the lanes turned around, the bits are in reading order and
        // are taken from the lowest, as forward: each write then waits on no
        // count of the one before. Otherwise a reverse step's later blocks
        // go below its earlier ones, so that the highest bit is still read
        // first.
        constexpr bool bits_in_reading_order =
            Way == Direction::Forward || platform::reverses_cheaply<W>;
        while (j <= last_step && static_cast<std::size_t>(slots_end - slot) >= room_needed) {
            // Steps go in runs, and a run without a hit ends the dense
            // scan: a test per step of whether it had one would be a branch
            // as hard to guess as any.
            const std::size_t* const run_start = slot;
            const std::size_t run_last =
                std::min(last_step, j + (dense_until_empty / blocks - 1) * step);
            do {
                std::uint64_t bits = 0;
                for (std::size_t b = 0; b < blocks; ++b) {
                    const std::size_t place = bits_in_reading_order ? b : blocks - 1 - b;
                    bits |= block_bits_at(j + b * lanes) << (place * block_bits);
                }
                if constexpr (bits_in_reading_order) {
                    slot = write_hits<W, Value, Direction::Forward, step>(bits, j, slot);
                } else {
                    slot = write_hits<W, Value, Way, step>(bits, j, slot);
                }
                j += step;
            } while (j <= run_last && static_cast<std::size_t>(slots_end - slot) >= room_needed);
            if (slot == run_start) {
                memory.dense = false;
                from = j;
                return static_cast<std::size_t>(slot - out);
            }
        }
        found = static_cast<std::size_t>(slot - out);
    }
    // A match taken near the end can leave j past the last window.
    while (found < room && j + lanes <= windows) {
        const Unit* block = hay.range(j, j + lanes);
        std::uint64_t bits = platform::hit_bits<W>(
            (load_units<W>(block) == firsts) & (load_units<W>(block + middle_offset) == middles) &
            (load_units<W>(block + last_offset) == lasts));
        std::size_t next = j + lanes;
        if (bits == 0) {
            if (++empty == dense_until_empty) {
                memory.dense = false;
                from = next;
                return found;
            }
            j = next;
            continue;
        }
        empty = 0;
        if (exact && room - found >= lanes) {
            // Hits are matches unless they overlap the one taken before.
            bits &= one_bit_a_lane;
            std::size_t allowed = from_match;
            while (bits != 0) {
                const std::size_t at = j + take_first_hit<W, Value, Way>(bits);
                const bool taken = at >= allowed;
                out[found] = at;
                found += static_cast<std::size_t>(taken);
                allowed = taken ? at + m : allowed;
            }
            from_match = allowed;
            j = std::max(next, allowed);
            continue;
        }
        bits = from_window<W, Value, Way>(bits, from_match > j ? from_match - j : 0);
        if (bits == 0) {
            j = std::max(next, from_match);
            continue;
        }
        do {
            const std::size_t k = first_hit<W, Value, Way>(bits);
            if (rest_matches<W>(hay, needle, j + k)) {
                out[found] = j + k;
                if (++found == room) {
                    from = j + k + m;
                    return found;
                }
                next = std::max(next, j + k + m);
                from_match = j + k + m;
                bits = from_window<W, Value, Way>(bits, k + m);
            } else {
                bits = without_hit<W, Value, Way>(bits, k);
                if (++memory.rejected == filter_rejects_per_call) {
                    from = j + k + 1;
                    return found;
                }
            }
        } while (bits != 0);
        j = next;
    }
    from = j;
    return found;
}

}  // namespace candidate_detail

// The least reading position j >= from with hay[j], hay[j + m / 2] and
// hay[j + m - 1] equal to the needle's units there, or no_position.
// Requires 1 <= m <= hay.size (a one-unit needle is its own candidate: a
// hit is a match). memory carries what the calls of one scan learn about
// the text. Cost: about one vector step per lane count of positions passed
// over, plus one unit compare per window whose first and last units both
// hit; the wider widths hand runs of fewer than two of their blocks to
// 16-byte steps, and a text of fewer windows than a 16-byte block is tested
// one window at a time.
template <typename W, typename Unit, Direction Way>
OSTREL_LANE_INLINE std::size_t find_candidate(UnitReading<Unit, Way> hay,
                                              UnitReading<Unit, Way> needle, std::size_t from,
                                              FilterMemory& memory) noexcept {
    using namespace candidate_detail;
    using Value = typename UnitReading<Unit, Way>::Value;
    const std::size_t m = needle.size;
    const std::size_t windows = hay.size - m + 1;  // positions 0 to n - m
    std::size_t j = from;
    if (j < windows) {
        // A short run goes straight to 16-byte steps: setting up the wide
        // vectors would cost more than they save there.
        if constexpr (W::bytes > 16) {
            if (windows - j >= 2 * platform::lane_count<W, Value>) {
                return scan_width<W>(hay, needle, windows, j, memory);
            }
        }
        if (windows >= platform::lane_count<platform::Narrow16<W>, Value>) {
            return scan_width<platform::Narrow16<W>>(hay, needle, windows, j, memory);
        }
    }
    const Value first = needle[0];
    const Value last = needle[m - 1];
    const Value middle_unit = needle[m / 2];
    for (; j < windows; ++j) {
        if (hay[j] == first && hay[j + m - 1] == last) {
            if (hay[j + m / 2] == middle_unit) return j;
            ++memory.rejected;
        }
    }
    return no_position;
}

// Matches taken one at a time before the scan may turn to whole blocks, and
// the mean windows per match below which it does: a block test of three
// units costs about what four of the filter's last-unit steps do, while a
// match through the filter costs a call and a new set-up.
inline constexpr std::size_t dense_after_matches = 16;
inline constexpr std::size_t dense_mean_span_vectors = 4;

// The disjoint matches of needle from reading position `from` on (see
// FindMatches in text/kernels.h). Candidates come from find_candidate one
// at a time while matches are far apart, and from match_blocks while they
// are close; each is checked unit by unit. Cost: that of the filter over
// the windows passed, plus at most m unit compares per candidate; matches
// are disjoint, so theirs add O(n), and the scanner bounds the false ones.
template <typename W, typename Unit, Direction Way>
std::size_t find_matches(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                         std::size_t& from, std::size_t* out, std::size_t room,
                         FilterMemory& memory) noexcept {
    using namespace candidate_detail;
    using Value = typename UnitReading<Unit, Way>::Value;
    constexpr std::size_t lanes = platform::lane_count<W, Value>;
    const std::size_t m = needle.size;
    const std::size_t windows = hay.size - m + 1;
    std::size_t found = 0;
    std::size_t j = from;
    while (found < room && j < windows && memory.rejected < filter_rejects_per_call) {
        if (memory.dense && windows - j >= lanes) {
            found += match_blocks<W>(hay, needle, windows, j, out + found, room - found, memory);
            if (!memory.dense) {
                memory.sparse_matches = 0;
                memory.sparse_span = 0;
            }
            continue;
        }
        const std::size_t at = find_candidate<W>(hay, needle, j, memory);
        if (at == no_position) {
            j = windows;
            break;
        }
        if (!rest_matches<W>(hay, needle, at)) {
            ++memory.rejected;
            j = at + 1;
            continue;
        }
        out[found++] = at;
        memory.sparse_span += at + m - j;
        j = at + m;
        ++memory.sparse_matches;
        if (memory.sparse_matches >= dense_after_matches &&
            memory.sparse_span < memory.sparse_matches * dense_mean_span_vectors * lanes) {
            memory.dense = true;
        }
    }
    from = j;
    return found;
}

}  // namespace ostrel::text
