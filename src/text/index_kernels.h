// Converting a whole run of ascending offsets into indices in one pass,
// written once over the vector width W (platform/lanes.h) and a Measure:
// Latin-1 into UTF-8 bytes, UTF-16 into code points or into UTF-8 bytes.
// The text is walked block by block from the last offset converted; each
// block is tested once into bit masks (one bit group per unit), and every
// offset that falls inside it adds the popcounts of the masks below it.
// A long gap between offsets is counted by the counting kernels instead.
#pragma once

#include "platform/lanes.h"
#include "text/byte_kernels.h"
#include "text/kernels.h"
#include "text/utf16_kernels.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ostrel::text::index_kernels {

// The index of a position is the position plus the weighted count of the
// units below it that pass each of a Measure's tests. Every unit has one
// weight, so the counts of blocks add up wherever a block starts (inside a
// surrogate pair too); at a code-point boundary they give the index.

// Latin-1 into UTF-8 bytes: a byte from 0x80 up takes one byte more.
struct Latin1Utf8 {
    using Unit = unsigned char;
    using Lane = signed char;
    static constexpr std::size_t tests = 1;
    static constexpr std::array<int, tests> weight = {1};
    // No Latin-1 offset is inside a code point.
    static constexpr bool has_inner = false;
    static constexpr std::size_t inner = 0;
    template <typename W>
    OSTREL_LANE_INLINE static auto test(const platform::Vector<W, Lane>& units) noexcept {
        return std::array{units < platform::splat<W>(Lane{0})};
    }
    // The index difference of [from, to).
    template <typename W>
    OSTREL_OUT_OF_LINE static std::size_t count(const Unit* data, std::size_t from,
                                                std::size_t to) noexcept {
        return (to - from) +
               byte_kernels::count_where<W>(data + from, to - from, byte_kernels::High{});
    }
};

// Low surrogates, the units inside a code point: every other unit starts one.
template <typename W>
OSTREL_LANE_INLINE auto low_surrogates(const platform::Vector<W, std::uint16_t>& units) noexcept {
    return (units & platform::splat<W>(std::uint16_t{0xFC00})) ==
           platform::splat<W>(std::uint16_t{0xDC00});
}

// UTF-16 into code points: a low surrogate counts nothing.
struct Utf16CodePoints {
    using Unit = char16_t;
    using Lane = std::uint16_t;
    static constexpr std::size_t tests = 1;
    static constexpr std::array<int, tests> weight = {-1};
    static constexpr bool has_inner = true;
    static constexpr std::size_t inner = 0;  // the test whose bit marks an inner unit
    template <typename W>
    OSTREL_LANE_INLINE static auto test(const platform::Vector<W, Lane>& units) noexcept {
        return std::array{low_surrogates<W>(units)};
    }
    template <typename W>
    OSTREL_OUT_OF_LINE static std::size_t count(const Unit* data, std::size_t from,
                                                std::size_t to) noexcept {
        return utf16_kernels::sum_weights<W, utf16_kernels::StartsCodePoint>(data + from,
                                                                             to - from);
    }
};

// UTF-16 into UTF-8 bytes: one more from 0x80 up and one more from 0x800
// up, except for a low surrogate. A pair then takes 1 + 2 (its high half)
// and 1 (its low half): the 4 bytes of its code point. The low surrogates
// themselves weigh nothing: they are tested for the boundary check only.
struct Utf16Utf8 {
    using Unit = char16_t;
    using Lane = std::uint16_t;
    static constexpr std::size_t tests = 3;
    static constexpr std::array<int, tests> weight = {1, 1, 0};
    static constexpr bool has_inner = true;
    static constexpr std::size_t inner = 2;
    template <typename W>
    OSTREL_LANE_INLINE static auto test(const platform::Vector<W, Lane>& units) noexcept {
        const auto high_bits = units & platform::splat<W>(std::uint16_t{0xFC00});
        const auto starts = high_bits != platform::splat<W>(std::uint16_t{0xDC00});
        return std::array{(units >= platform::splat<W>(Lane{0x80})) & starts,
                          (units >= platform::splat<W>(Lane{0x800})) & starts,
                          low_surrogates<W>(units)};
    }
    template <typename W>
    OSTREL_OUT_OF_LINE static std::size_t count(const Unit* data, std::size_t from,
                                                std::size_t to) noexcept {
        return utf16_kernels::sum_weights<W, utf16_kernels::Utf8Share>(data + from, to - from);
    }
};

// How W's masks fill a 64-bit block of 64 units. A compare gives `bits`
// bits per unit (platform::bits_per_lane), of which one is kept; the masks
// of `bits` vectors in a row are laid over each other, each keeping another
// bit of the group, so that no bit goes to waste. Vector v keeps bit
// v % bits of each group and is shifted to group run v / bits. The units
// are then not in bit order (with 2 bits, units 0, 16, 1, 17, ... for
// 16-lane vectors), and the tables below give each unit's bit.
template <typename W, typename Measure>
struct BlockShape {
    using Lane = typename Measure::Lane;
    static constexpr unsigned bits = platform::bits_per_lane<W, Lane>;
    static constexpr std::size_t lanes = platform::lane_count<W, Lane>;
    static constexpr std::size_t units = 64;
    static constexpr std::size_t vectors = units / lanes;
    static_assert(units % lanes == 0 && vectors % bits == 0);
    // Whether a block's test costs less than a mispredicted branch: a few
    // vectors' compares, as for Latin-1's one test of bytes.
    static constexpr bool cheap = vectors * Measure::tests <= 4;
    // The lowest bit of each unit's group.
    static constexpr std::uint64_t lowest = ~std::uint64_t{0} / ((std::uint64_t{1} << bits) - 1);
    // The shift of vector v's mask.
    static constexpr unsigned shift(std::size_t v) noexcept {
        return static_cast<unsigned>(v / bits * lanes * bits);
    }
    static constexpr unsigned bit_of(std::size_t unit) noexcept {
        return shift(unit / lanes) +
               static_cast<unsigned>(unit % lanes * bits + unit / lanes % bits);
    }
    // unit_bit[k]: the bit of unit k; below[k]: the bits of the units
    // before it. One load each, where a shift would cost several
    // instructions per offset.
    static constexpr std::array<std::uint64_t, units> unit_bit = [] {
        std::array<std::uint64_t, units> masks{};
        for (std::size_t k = 0; k < units; ++k) masks[k] = std::uint64_t{1} << bit_of(k);
        return masks;
    }();
    static constexpr std::array<std::uint64_t, units> below = [] {
        std::array<std::uint64_t, units> masks{};
        for (std::size_t k = 1; k < units; ++k) masks[k] = masks[k - 1] | unit_bit[k - 1];
        return masks;
    }();
};

template <typename Measure>
using Masks = std::array<std::uint64_t, Measure::tests>;
template <typename Measure>
using EachTest = std::make_index_sequence<Measure::tests>;

// The loops over a block's vectors and a Measure's tests are written as
// folds over index sequences: they are then straight code, and the masks
// stay in registers, where a loop of a few steps would be left rolled.

// Adds the hits of one vector's tests to masks: the bits `kept` of each,
// shifted to its place.
template <typename W, typename Measure, std::size_t... t>
OSTREL_LANE_INLINE void add_vector(Masks<Measure>& masks,
                                   const platform::Vector<W, typename Measure::Lane>& units,
                                   std::uint64_t kept, unsigned shift,
                                   std::index_sequence<t...>) noexcept {
    const auto hits = Measure::template test<W>(units);
    ((masks[t] |= (platform::hit_bits<W>(hits[t]) & kept) << shift), ...);
}

// The masks of the block of units from `at`, one bit per unit.
template <typename W, typename Measure, std::size_t... v>
OSTREL_LANE_INLINE Masks<Measure> block_masks(const typename Measure::Unit* at,
                                              std::index_sequence<v...>) noexcept {
    using Shape = BlockShape<W, Measure>;
    const auto* lanes = reinterpret_cast<const typename Measure::Lane*>(at);
    Masks<Measure> masks{};
    (add_vector<W, Measure>(masks, platform::load<W>(lanes + v * Shape::lanes),
                            Shape::lowest << (v % Shape::bits), Shape::shift(v),
                            EachTest<Measure>{}),
     ...);
    return masks;
}
template <typename W, typename Measure>
OSTREL_LANE_INLINE Masks<Measure> block_masks(const typename Measure::Unit* at) noexcept {
    return block_masks<W, Measure>(at, std::make_index_sequence<BlockShape<W, Measure>::vectors>{});
}

// The masks of the units from `at` to the end of the text, fewer than a
// block: copied out into a block of zeros (which pass no test) and tested
// there. Out of line, as are the counts of long gaps, so that the walk's
// loop keeps its values in registers.
template <typename W, typename Measure>
OSTREL_OUT_OF_LINE Masks<Measure> short_block_masks(const typename Measure::Unit* at,
                                                    std::size_t left) noexcept {
    typename Measure::Unit units[BlockShape<W, Measure>::units] = {};
    if (left != 0) std::memcpy(units, at, left * sizeof units[0]);
    return block_masks<W, Measure>(units);
}

// The weighted count of the tests' hits among the mask bits kept (unsigned
// arithmetic, which wraps for the negative weights and comes out right).
template <typename W, typename Measure, std::size_t... t>
OSTREL_LANE_INLINE std::size_t weighed(const Masks<Measure>& masks, std::uint64_t kept,
                                       std::index_sequence<t...>) noexcept {
    return (... +
            (static_cast<std::size_t>(Measure::weight[t]) * platform::count_ones(masks[t] & kept)));
}
template <typename W, typename Measure>
OSTREL_LANE_INLINE std::size_t weighed(const Masks<Measure>& masks, std::uint64_t kept) noexcept {
    return weighed<W, Measure>(masks, kept, EachTest<Measure>{});
}

// The block of units the walk is in: from base, whose index is base_index,
// over `span` offsets: its units, and the end of the text when that is in
// reach (so an offset inside the span is never beyond the text).
template <typename W, typename Measure>
struct Block {
    using Shape = BlockShape<W, Measure>;
    std::size_t base = 0;
    std::size_t base_index = 0;
    std::size_t span = 0;
    Masks<Measure> masks{};

    OSTREL_LANE_INLINE void load(const typename Measure::Unit* data, std::size_t size) noexcept {
        const std::size_t left = size - base;
        if (left >= Shape::units) [[likely]] {
            masks = block_masks<W, Measure>(data + base);
            span = Shape::units;
        } else {
            masks = short_block_masks<W, Measure>(data + base, left);
            span = left + 1;
        }
    }
};

// Converts offsets *at, at[step], at[2 * step], ... (count of them) in
// place into indices, in that order, from mark on, and moves mark to the
// last one converted. Stops before the first offset that is below the one
// before it (or mark's), beyond size, or inside a code point, and returns
// how many it converted: the caller reports that offset.
// Cost: for an offset within a block of the one before, one block test;
// otherwise one block test per block of units between the offset before and
// this one (or one counting pass over a long gap); and a few instructions
// per offset.
template <typename W, typename Measure>
std::size_t convert_offsets(const typename Measure::Unit* data, std::size_t size, IndexMark& mark,
                            std::size_t* at, std::ptrdiff_t step, std::size_t count) noexcept {
    using Shape = BlockShape<W, Measure>;
    // Gaps from this many units on are counted by the counting kernels:
    // they sum a vector a step with no masks to build.
    constexpr std::size_t long_gap = 8 * Shape::units;
    std::size_t previous = mark.offset;
    std::size_t previous_index = mark.index;
    Block<W, Measure> block{previous, previous_index};
    block.load(data, size);
    // Whether block still holds its place after offsets taken without it.
    bool block_current = true;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t offset = *at;
        // Where a block test is cheap, an offset within a block of the one
        // before (dense matches) is measured from that one, by the masks of
        // the block that starts there, read afresh for each offset: one more
        // block test per offset, where walking the blocks would take a
        // branch on whether the offset left the block, which no predictor
        // could guess. An offset below the one before wraps the gap around
        // and goes on.
        if constexpr (Shape::cheap) {
            const std::size_t gap = offset - previous;
            if (gap < Shape::units && size - previous >= Shape::units) [[likely]] {
                const Masks<Measure> masks = block_masks<W, Measure>(data + previous);
                if constexpr (Measure::has_inner) {
                    if (masks[Measure::inner] & Shape::unit_bit[gap]) break;
                }
                previous = offset;
                previous_index += gap + weighed<W, Measure>(masks, Shape::below[gap]);
                *at = previous_index;
                block_current = false;
                if (++done == count) break;
                at += step;
                continue;
            }
        }
        if (!block_current) {
            block = {previous, previous_index};
            block.load(data, size);
            block_current = true;
        }
        if (offset - block.base >= block.span) {
            if (offset < previous || offset > size) break;
            if (offset - previous >= long_gap) {
                block.base_index =
                    previous_index + Measure::template count<W>(data, previous, offset);
                block.base = offset;
                block.load(data, size);
            } else {
                do {
                    block.base_index +=
                        Shape::units + weighed<W, Measure>(block.masks, ~std::uint64_t{0});
                    block.base += Shape::units;
                    block.load(data, size);
                } while (offset - block.base >= block.span);
            }
        }
        if (offset < previous) break;
        const std::size_t lane = offset - block.base;
        if constexpr (Measure::has_inner) {
            if (block.masks[Measure::inner] & Shape::unit_bit[lane]) break;
        }
        previous = offset;
        previous_index =
            block.base_index + lane + weighed<W, Measure>(block.masks, Shape::below[lane]);
        *at = previous_index;
        if (++done == count) break;
        at += step;
    }
    mark = {previous, previous_index};
    return done;
}

}  // namespace ostrel::text::index_kernels
