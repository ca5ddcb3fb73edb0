// The vector widths the text kernels run at, as lane types. A kernel is
// written once over a width tag W and reads its input through Vector<W, T>:
// lanes of T (8 or 16 bits) with wrapping + and -, & and |, and compares
// that give a Mask<W, T>, one yes or no per lane. Masks combine with & and
// |, become an integer (hit_bits), or count: 1 added to or taken from each
// lane of a vector where they held (add_ones, sub_ones). Each width is one
// vector unit, written with the intrinsics that GCC, Clang and MSVC share
// (platform/lanes_x86.h, platform/lanes_neon.h), or the plain C++ lanes of
// portable.h. Each width is instantiated in its own translation unit,
// compiled for that instruction set only, and the module picks one when it
// is imported (platform/vector_width.h).
#pragma once

#include "platform/portable.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The vector unit of the 16-byte width, from the compiler's own macros:
// SSE2 on every x86-64 and on 32-bit x86 where it is enabled (not in
// Debian i386's i686 baseline), NEON on little-endian ARM. The plain lanes
// elsewhere, and everywhere under OSTREL_PORTABLE.
#if !defined(OSTREL_PORTABLE) &&                                                           \
    (defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE2__)) || \
     (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define OSTREL_LANES_SSE2 1
#else
#define OSTREL_LANES_SSE2 0
#endif
#if !defined(OSTREL_PORTABLE) && !OSTREL_LANES_SSE2 &&  \
    ((defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ||     \
     defined(_M_ARM64))
#define OSTREL_LANES_NEON 1
#else
#define OSTREL_LANES_NEON 0
#endif
// AVX2 and AVX-512BW, for the 32- and 64-byte widths, on x86-64 only; the
// files of those widths alone are compiled for them (GCC and Clang need a
// flag for that, MSVC emits any intrinsic it is given).
#if !defined(OSTREL_PORTABLE) && (defined(__x86_64__) || (defined(_M_X64) && !defined(_M_ARM64EC)))
#define OSTREL_LANES_WIDE_X86 1
#else
#define OSTREL_LANES_WIDE_X86 0
#endif

namespace ostrel::platform {

// The width tags. Plain is the C++ stand-in of portable.h, chosen on
// request so that it stays tested on machines with a vector unit; Bytes16
// is the build's 16-byte vector unit (SSE2, NEON, or the plain lanes);
// Bytes32 and Bytes64 exist on x86-64 builds only, for AVX2 and AVX-512BW.
struct PlainWidth {
    static constexpr std::size_t bytes = 16;
};
struct Bytes16 {
    static constexpr std::size_t bytes = 16;
};
struct Bytes32 {
    static constexpr std::size_t bytes = 32;
};
struct Bytes64 {
    static constexpr std::size_t bytes = 64;
};

// 16-byte steps inside the kernels of a wider width W: the vectors of
// Bytes16 under a tag of their own, so that code compiled for W's
// instruction set never shares a symbol with the baseline's copy of the
// same template (the linker keeps one copy of each, and it must not be the
// one that needs the wider instruction set). Every type and function below
// therefore takes the width tag, even where the code would be the same.
template <typename Wide>
struct Bytes16Within {
    static constexpr std::size_t bytes = 16;
};

// Whether W's vectors are Bytes16's.
template <typename W>
inline constexpr bool is_bytes16 = std::is_same_v<W, Bytes16>;
template <typename Wide>
inline constexpr bool is_bytes16<Bytes16Within<Wide>> = true;

// The 16-byte width the kernels of W use below one of W's blocks.
template <typename W>
using Narrow16 = std::conditional_t<(W::bytes > 16), Bytes16Within<W>, W>;

// The vector units, and the one each width uses.
enum class Unit { Plain, Sse2, Neon, Avx2, Avx512 };

inline constexpr Unit unit16 = OSTREL_LANES_SSE2   ? Unit::Sse2
                               : OSTREL_LANES_NEON ? Unit::Neon
                                                   : Unit::Plain;

template <typename W>
inline constexpr Unit unit_of = is_bytes16<W> ? unit16 : Unit::Plain;
template <>
inline constexpr Unit unit_of<Bytes32> = OSTREL_LANES_WIDE_X86 ? Unit::Avx2 : Unit::Plain;
template <>
inline constexpr Unit unit_of<Bytes64> = OSTREL_LANES_WIDE_X86 ? Unit::Avx512 : Unit::Plain;

// The lane types a vector unit takes: integers of 8 or 16 bits (char16_t
// among them).
template <typename T>
inline constexpr bool is_lane = std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2);

// A vector unit's lanes and masks: a specialisation per unit in the
// headers included below, each holding the unit's register.
template <typename W, typename T, Unit = unit_of<W>>
struct Lanes;
template <typename W, typename T, Unit = unit_of<W>>
struct Hits;

template <typename W, typename T>
using Vector = std::conditional_t<unit_of<W> == Unit::Plain, Lanes16Fallback<T>, Lanes<W, T>>;

// What a compare of two Vector<W, T> gives.
template <typename W, typename T>
using Mask =
    std::conditional_t<unit_of<W> == Unit::Plain, typename Lanes16Fallback<T>::Mask, Hits<W, T>>;

// Lanes of T per vector of width W.
template <typename W, typename T>
inline constexpr std::size_t lane_count = W::bytes / sizeof(T);

}  // namespace ostrel::platform

#if OSTREL_LANES_SSE2 || OSTREL_LANES_WIDE_X86
#include "platform/lanes_x86.h"
#endif
#if OSTREL_LANES_NEON
#include "platform/lanes_neon.h"
#endif

namespace ostrel::platform {

// How many bits hit_bits gives each lane of T: one per byte of the lane
// from a byte mask (SSE2, AVX2, the plain lanes), four per byte from NEON's
// narrowing shift, one per lane from an AVX-512 mask register.
template <typename W, typename T>
consteval unsigned hit_bits_per_lane() noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return static_cast<unsigned>(sizeof(T));
    } else {
        return Hits<W, T>::bits_per_lane;
    }
}
template <typename W, typename T>
inline constexpr unsigned bits_per_lane = hit_bits_per_lane<W, T>();

// W::bytes bytes from `at`, read as lanes of T (through memcpy or an
// unaligned load, so any object's bytes may be read).
template <typename W, typename T>
OSTREL_LANE_INLINE Vector<W, T> load(const T* at) noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        Vector<W, T> lanes;
        std::memcpy(&lanes, at, sizeof lanes);
        return lanes;
    } else {
        return Lanes<W, T>::load(at);
    }
}

// value in every lane.
template <typename W, typename T>
OSTREL_LANE_INLINE Vector<W, T> splat(T value) noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return Lanes16Fallback<T>::splat(value);
    } else {
        return Lanes<W, T>::splat(value);
    }
}

// 0 in every lane.
template <typename W, typename T>
OSTREL_LANE_INLINE Vector<W, T> zero() noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return Lanes16Fallback<T>{};
    } else {
        return Lanes<W, T>::zero();
    }
}

// The same bytes as lanes of U, a type of T's size.
template <typename U, typename W, typename Lanes>
OSTREL_LANE_INLINE Vector<W, U> reinterpret(const Lanes& lanes) noexcept {
    static_assert(sizeof(Vector<W, U>) == sizeof(Lanes));
    return std::bit_cast<Vector<W, U>>(lanes);
}

namespace lanes_detail {

// Bit k set for each byte k (in memory order) of bytes that is 0xFF; every
// byte must be 0xFF or 0. Multiplications gather the top bits.
template <typename W>
OSTREL_LANE_INLINE unsigned word_hit_bits(std::uint64_t bytes) noexcept {
    constexpr std::uint64_t every_byte = 0x0101010101010101u;
    if constexpr (std::endian::native == std::endian::big) {
        // Reverse the byte order (compilers emit one byte-swap instruction).
        bytes = (bytes & 0x00FF00FF00FF00FFu) << 8 | (bytes >> 8 & 0x00FF00FF00FF00FFu);
        bytes = (bytes & 0x0000FFFF0000FFFFu) << 16 | (bytes >> 16 & 0x0000FFFF0000FFFFu);
        bytes = bytes << 32 | bytes >> 32;
    }
    return static_cast<unsigned>(((bytes & (every_byte << 7)) * 0x0002040810204081u) >> 56);
}

template <typename W, typename Lanes>
OSTREL_LANE_INLINE std::uint64_t words_hit_bits(const Lanes& hits) noexcept {
    static_assert(sizeof(Lanes) == 16);
    std::uint64_t word[2];
    std::memcpy(word, &hits, sizeof word);
    return word_hit_bits<W>(word[0]) | std::uint64_t{word_hit_bits<W>(word[1])} << 8;
}

// The sum of the 16 bytes of lanes, as word operations: bytes added in
// pairs to 16-bit lanes (at most 4 * 255 each), and those summed by a
// multiplication into the top 16 bits. (Read as whole words, the lanes stay
// one vector in the loops that fill them.)
template <typename W, typename Lanes>
OSTREL_LANE_INLINE std::size_t words_byte_sum(const Lanes& lanes) noexcept {
    static_assert(sizeof(Lanes) == 16);
    constexpr std::uint64_t low_bytes = 0x00FF00FF00FF00FFu;
    std::uint64_t word[2];
    std::memcpy(word, &lanes, sizeof word);
    const std::uint64_t pairs = (word[0] & low_bytes) + (word[0] >> 8 & low_bytes) +
                                (word[1] & low_bytes) + (word[1] >> 8 & low_bytes);
    return static_cast<std::size_t>((pairs * 0x0001000100010001u) >> 48);
}

}  // namespace lanes_detail

// The lanes of a compare of lanes of T as an integer: bits_per_lane<W, T>
// bits for each lane, the lane at memory offset k at bit k * bits_per_lane<W, T>, all set
// where the lane held and all clear elsewhere.
template <typename W, typename Hits>
OSTREL_LANE_INLINE std::uint64_t hit_bits(const Hits& hits) noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return lanes_detail::words_hit_bits<W>(hits);
    } else {
        return hits.bits();
    }
}

// Whether hit_bits_reversed costs a shuffle or two (the vector units of
// 16 and 32 bytes) rather than a reversal of the bits one by one (the plain
// lanes, and AVX-512's mask registers).
template <typename W>
inline constexpr bool reverses_cheaply =
    unit_of<W> == Unit::Sse2 || unit_of<W> == Unit::Avx2 || unit_of<W> == Unit::Neon;

// hit_bits of the lanes in the opposite order: the lane at memory offset k
// at bit (lanes - 1 - k) * bits_per_lane<W, T>. For reverse scans, whose
// reading order is then the bits' order. Only where reverses_cheaply.
template <typename W, typename Hits>
OSTREL_LANE_INLINE std::uint64_t hit_bits_reversed(const Hits& hits) noexcept {
    static_assert(reverses_cheaply<W>);
    return hits.reversed_bits();
}

// bits, hidden from the optimiser's reasoning: a run of steps that takes
// hits one by one without a branch must stay so, and GCC would otherwise
// test for the last hit after each step (tzcnt of 0 being known).
OSTREL_LANE_INLINE std::uint64_t opaque(std::uint64_t bits) noexcept {
#if defined(__GNUC__)
    __asm__("" : "+r"(bits));
#endif
    return bits;
}

// How many bits of bits are set: the popcnt instruction where the build
// may use it (the wider widths' flags imply it), otherwise a few word
// operations inline, since GCC's generic count is a call into libgcc.
OSTREL_LANE_INLINE std::size_t count_ones(std::uint64_t bits) noexcept {
#if defined(__POPCNT__)
    return static_cast<std::size_t>(std::popcount(bits));
#else
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::size_t>((bits * 0x0101010101010101u) >> 56);
#endif
}

// Whether any lane of a compare held.
template <typename W, typename Hits>
OSTREL_LANE_INLINE bool any_hit(const Hits& hits) noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return lanes_detail::words_hit_bits<W>(hits) != 0;
    } else {
        return hits.any();
    }
}

// lanes with 1 added to (add_ones) or taken from (sub_ones) each lane where
// the compare hits held; hits compared lanes of lanes' size. This is how the
// kernels count: a compare's lane is all ones where it held, the value -1.
template <typename W, typename Lanes, typename Hits>
OSTREL_LANE_INLINE Lanes add_ones(const Lanes& lanes, const Hits& hits) noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return lanes - std::bit_cast<Lanes>(hits);
    } else {
        return lanes.add_ones(hits);
    }
}
template <typename W, typename Lanes, typename Hits>
OSTREL_LANE_INLINE Lanes sub_ones(const Lanes& lanes, const Hits& hits) noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return lanes + std::bit_cast<Lanes>(hits);
    } else {
        return lanes.sub_ones(hits);
    }
}

// The sum of the byte lanes of a vector.
template <typename W>
OSTREL_LANE_INLINE std::size_t byte_sum(const Vector<W, unsigned char>& bytes) noexcept {
    if constexpr (unit_of<W> == Unit::Plain) {
        return lanes_detail::words_byte_sum<W>(bytes);
    } else {
        return bytes.byte_sum();
    }
}

// The sum of the lanes of a vector of unsigned 8- or 16-bit lanes. The
// plain lanes sum 16-bit lanes as lo + 256 * hi of their bytes: the sum of
// all bytes plus 255 times that of the high ones.
template <typename W, typename T>
OSTREL_LANE_INLINE std::size_t lane_sum(const Vector<W, T>& lanes) noexcept {
    static_assert(std::is_unsigned_v<T> || std::is_same_v<T, char16_t>);
    if constexpr (sizeof(T) == 1) {
        return byte_sum<W>(lanes);
    } else if constexpr (unit_of<W> == Unit::Plain) {
        const auto high = lanes & splat<W>(static_cast<T>(0xFF00));
        return byte_sum<W>(reinterpret<unsigned char, W>(lanes)) +
               255 * byte_sum<W>(reinterpret<unsigned char, W>(high));
    } else {
        return lanes.unit_sum();
    }
}

}  // namespace ostrel::platform
