// The x86 vector units of platform/lanes.h: SSE2 at 16 bytes, AVX2 at 32,
// AVX-512BW at 64, written with the <immintrin.h> intrinsics that GCC, Clang
// and MSVC share. Lanes hold one register; a compare gives a register of
// all-ones lanes (SSE2, AVX2) or a mask register, one bit per lane
// (AVX-512). Only the 8- and 16-bit lane operations the kernels use are
// here, and the compares only in the signedness x86 has them for: signed <,
// unsigned >=. Included by platform/lanes.h only.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostrel::platform {

namespace x86_detail {

// The sum of the two 64-bit halves of sums, each below 2^31 (a psadbw
// result: at most 8 * 255 per half). W as everywhere here: each width's
// translation unit keeps its own copy.
template <typename W>
std::size_t add_halves(__m128i sums) noexcept {
    const __m128i both = _mm_add_epi32(sums, _mm_unpackhi_epi64(sums, sums));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(both));
}

// The sum of the eight 32-bit lanes of pairs, plus 2^15 for each of the
// sixteen 16-bit lanes they were made from (pmaddwd of lanes less 2^15,
// which it reads as signed).
template <typename W>
std::size_t add_pairs(__m128i pairs, std::size_t lanes) noexcept {
    pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
    pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(_mm_cvtsi128_si32(pairs)) +
                                    static_cast<std::ptrdiff_t>(lanes * 0x8000));
}

// What a Lanes<W, T> of Bytes bytes holds: the intrinsics' register type,
// or on GCC and Clang their vector of T-sized lanes, to which the register
// type converts for free. With the lane type, GCC keeps a loop's
// accumulator in one register; with the intrinsics' 64-bit-lane type it
// copies it out and back on every step.
#if defined(__GNUC__)
template <std::size_t Size, std::size_t Bytes>
struct GnuRegister {
    using Lane = std::conditional_t<Size == 1, std::uint8_t, std::uint16_t>;
    typedef Lane Type __attribute__((vector_size(Bytes)));
};
template <typename T, std::size_t Bytes>
using Register = typename GnuRegister<sizeof(T), Bytes>::Type;
#else
template <typename T, std::size_t Bytes>
using Register =
    std::conditional_t<Bytes == 16, __m128i, std::conditional_t<Bytes == 32, __m256i, __m512i> >;
#endif

}  // namespace x86_detail

#if OSTREL_LANES_SSE2
template <typename W, typename T>
struct Hits<W, T, Unit::Sse2> {
    static constexpr unsigned bits_per_lane = sizeof(T);
    __m128i v;  // a lane of all ones where the compare held, 0 elsewhere

    friend Hits operator&(Hits a, Hits b) noexcept { return {_mm_and_si128(a.v, b.v)}; }
    friend Hits operator|(Hits a, Hits b) noexcept { return {_mm_or_si128(a.v, b.v)}; }
    std::uint64_t bits() const noexcept { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
    bool any() const noexcept { return _mm_movemask_epi8(v) != 0; }
    // bits() of the lanes in the opposite order, by SSE2's word shuffles:
    // dwords reversed, then words within them, then bytes within those.
    std::uint64_t reversed_bits() const noexcept {
        __m128i x = _mm_shuffle_epi32(v, 0x1B);
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
        if constexpr (sizeof(T) == 1) x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(x));
    }
};

template <typename W, typename T>
struct Lanes<W, T, Unit::Sse2> {
    static_assert(W::bytes == 16 && is_lane<T>);
    static constexpr bool bytes = sizeof(T) == 1;
    using Native = __m128i;
    using Register = x86_detail::Register<T, 16>;
    Register v;

    // The intrinsics' register, and back: a conversion of the same bits
    // (none at all where Register is Native).
    Native raw() const noexcept { return (Native)v; }
    static Lanes of(Native native) noexcept { return {(Register)native}; }

    static Lanes load(const T* at) noexcept {
        return of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    }
    static Lanes zero() noexcept { return of(_mm_setzero_si128()); }
    static Lanes splat(T value) noexcept {
        if constexpr (bytes) {
            return of(_mm_set1_epi8(static_cast<char>(value)));
        } else {
            return of(_mm_set1_epi16(static_cast<short>(value)));
        }
    }

    friend Lanes operator+(Lanes a, Lanes b) noexcept {
        return of(bytes ? _mm_add_epi8(a.raw(), b.raw()) : _mm_add_epi16(a.raw(), b.raw()));
    }
    friend Lanes operator-(Lanes a, Lanes b) noexcept {
        return of(bytes ? _mm_sub_epi8(a.raw(), b.raw()) : _mm_sub_epi16(a.raw(), b.raw()));
    }
    friend Lanes operator&(Lanes a, Lanes b) noexcept {
        return of(_mm_and_si128(a.raw(), b.raw()));
    }
    friend Lanes operator|(Lanes a, Lanes b) noexcept { return of(_mm_or_si128(a.raw(), b.raw())); }
    Lanes& operator+=(Lanes b) noexcept { return *this = *this + b; }
    Lanes& operator-=(Lanes b) noexcept { return *this = *this - b; }
    // A held lane of hits is -1.
    template <typename U>
    Lanes add_ones(Hits<W, U> hits) const noexcept {
        return *this - of(hits.v);
    }
    template <typename U>
    Lanes sub_ones(Hits<W, U> hits) const noexcept {
        return *this + of(hits.v);
    }

    friend Hits<W, T> operator==(Lanes a, Lanes b) noexcept {
        return {bytes ? _mm_cmpeq_epi8(a.raw(), b.raw()) : _mm_cmpeq_epi16(a.raw(), b.raw())};
    }
    friend Hits<W, T> operator!=(Lanes a, Lanes b) noexcept {
        return {_mm_xor_si128((a == b).v, _mm_set1_epi32(-1))};
    }
    friend Hits<W, T> operator<(Lanes a, Lanes b) noexcept {
        static_assert(std::is_signed_v<T>, "x86 compares signed lanes for order");
        return {bytes ? _mm_cmpgt_epi8(b.raw(), a.raw()) : _mm_cmpgt_epi16(b.raw(), a.raw())};
    }
    // a >= b where the saturating b - a is 0 (SSE2 has no unsigned 16-bit
    // maximum).
    friend Hits<W, T> operator>=(Lanes a, Lanes b) noexcept {
        static_assert(!std::is_signed_v<T>, "x86 compares unsigned lanes for >=");
        const __m128i zero = _mm_setzero_si128();
        return {bytes ? _mm_cmpeq_epi8(_mm_subs_epu8(b.raw(), a.raw()), zero)
                      : _mm_cmpeq_epi16(_mm_subs_epu16(b.raw(), a.raw()), zero)};
    }

    std::size_t byte_sum() const noexcept {
        // |0 - v| summed: with the zero first, SSE2's in-place form
        // overwrites a zero register rather than v.
        return x86_detail::add_halves<W>(_mm_sad_epu8(_mm_setzero_si128(), raw()));
    }
    // The sum of the 16-bit lanes: v is read once, so that a loop that
    // accumulates it keeps it in one register.
    std::size_t unit_sum() const noexcept {
        static_assert(!bytes);
        const __m128i offset = _mm_xor_si128(raw(), _mm_set1_epi16(-0x8000));
        return x86_detail::add_pairs<W>(_mm_madd_epi16(offset, _mm_set1_epi16(1)), 8);
    }
};
#endif  // OSTREL_LANES_SSE2

#if OSTREL_LANES_WIDE_X86
template <typename W, typename T>
struct Hits<W, T, Unit::Avx2> {
    static constexpr unsigned bits_per_lane = sizeof(T);
    __m256i v;  // a lane of all ones where the compare held, 0 elsewhere

    friend Hits operator&(Hits a, Hits b) noexcept { return {_mm256_and_si256(a.v, b.v)}; }
    friend Hits operator|(Hits a, Hits b) noexcept { return {_mm256_or_si256(a.v, b.v)}; }
    std::uint64_t bits() const noexcept {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    }
    bool any() const noexcept { return _mm256_movemask_epi8(v) != 0; }
    // bits() of the lanes in the opposite order: each half's lanes
    // reversed by a byte shuffle, then the halves swapped.
    std::uint64_t reversed_bits() const noexcept {
        const __m256i order =
            sizeof(T) == 1 ? _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                              15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                           : _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                                              14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        const __m256i x = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, order), 0x4E);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
    }
};

template <typename W, typename T>
struct Lanes<W, T, Unit::Avx2> {
    static_assert(W::bytes == 32 && is_lane<T>);
    static constexpr bool bytes = sizeof(T) == 1;
    using Native = __m256i;
    using Register = x86_detail::Register<T, 32>;
    Register v;

    Native raw() const noexcept { return (Native)v; }
    static Lanes of(Native native) noexcept { return {(Register)native}; }

    static Lanes load(const T* at) noexcept {
        return of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
    }
    static Lanes zero() noexcept { return of(_mm256_setzero_si256()); }
    static Lanes splat(T value) noexcept {
        if constexpr (bytes) {
            return of(_mm256_set1_epi8(static_cast<char>(value)));
        } else {
            return of(_mm256_set1_epi16(static_cast<short>(value)));
        }
    }

    friend Lanes operator+(Lanes a, Lanes b) noexcept {
        return of(bytes ? _mm256_add_epi8(a.raw(), b.raw()) : _mm256_add_epi16(a.raw(), b.raw()));
    }
    friend Lanes operator-(Lanes a, Lanes b) noexcept {
        return of(bytes ? _mm256_sub_epi8(a.raw(), b.raw()) : _mm256_sub_epi16(a.raw(), b.raw()));
    }
    friend Lanes operator&(Lanes a, Lanes b) noexcept {
        return of(_mm256_and_si256(a.raw(), b.raw()));
    }
    friend Lanes operator|(Lanes a, Lanes b) noexcept {
        return of(_mm256_or_si256(a.raw(), b.raw()));
    }
    Lanes& operator+=(Lanes b) noexcept { return *this = *this + b; }
    Lanes& operator-=(Lanes b) noexcept { return *this = *this - b; }
    template <typename U>
    Lanes add_ones(Hits<W, U> hits) const noexcept {
        return *this - of(hits.v);
    }
    template <typename U>
    Lanes sub_ones(Hits<W, U> hits) const noexcept {
        return *this + of(hits.v);
    }

    friend Hits<W, T> operator==(Lanes a, Lanes b) noexcept {
        return {bytes ? _mm256_cmpeq_epi8(a.raw(), b.raw()) : _mm256_cmpeq_epi16(a.raw(), b.raw())};
    }
    friend Hits<W, T> operator!=(Lanes a, Lanes b) noexcept {
        return {_mm256_xor_si256((a == b).v, _mm256_set1_epi32(-1))};
    }
    friend Hits<W, T> operator<(Lanes a, Lanes b) noexcept {
        static_assert(std::is_signed_v<T>, "x86 compares signed lanes for order");
        return {bytes ? _mm256_cmpgt_epi8(b.raw(), a.raw()) : _mm256_cmpgt_epi16(b.raw(), a.raw())};
    }
    // a >= b where a is the larger of the two.
    friend Hits<W, T> operator>=(Lanes a, Lanes b) noexcept {
        static_assert(!std::is_signed_v<T>, "x86 compares unsigned lanes for >=");
        const __m256i x = a.raw();
        return {bytes ? _mm256_cmpeq_epi8(_mm256_max_epu8(x, b.raw()), x)
                      : _mm256_cmpeq_epi16(_mm256_max_epu16(x, b.raw()), x)};
    }

    std::size_t byte_sum() const noexcept {
        const __m256i sums = _mm256_sad_epu8(raw(), _mm256_setzero_si256());
        return x86_detail::add_halves<W>(
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
    }
    std::size_t unit_sum() const noexcept {
        static_assert(!bytes);
        const __m256i pairs = _mm256_madd_epi16(_mm256_xor_si256(raw(), _mm256_set1_epi16(-0x8000)),
                                                _mm256_set1_epi16(1));
        return x86_detail::add_pairs<W>(
            _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1)), 16);
    }
};

template <typename W, typename T>
struct Hits<W, T, Unit::Avx512> {
    static constexpr unsigned bits_per_lane = 1;
    using Bits = std::conditional_t<sizeof(T) == 1, __mmask64, __mmask32>;
    Bits m;  // bit k set where lane k held

    friend Hits operator&(Hits a, Hits b) noexcept { return {static_cast<Bits>(a.m & b.m)}; }
    friend Hits operator|(Hits a, Hits b) noexcept { return {static_cast<Bits>(a.m | b.m)}; }
    std::uint64_t bits() const noexcept { return m; }
    bool any() const noexcept { return m != 0; }
};

template <typename W, typename T>
struct Lanes<W, T, Unit::Avx512> {
    static_assert(W::bytes == 64 && is_lane<T>);
    static constexpr bool bytes = sizeof(T) == 1;
    using Native = __m512i;
    using Register = x86_detail::Register<T, 64>;
    Register v;

    Native raw() const noexcept { return (Native)v; }
    static Lanes of(Native native) noexcept { return {(Register)native}; }

    static Lanes load(const T* at) noexcept { return of(_mm512_loadu_si512(at)); }
    static Lanes zero() noexcept { return of(_mm512_setzero_si512()); }
    static Lanes splat(T value) noexcept {
        if constexpr (bytes) {
            return of(_mm512_set1_epi8(static_cast<char>(value)));
        } else {
            return of(_mm512_set1_epi16(static_cast<short>(value)));
        }
    }

    friend Lanes operator+(Lanes a, Lanes b) noexcept {
        return of(bytes ? _mm512_add_epi8(a.raw(), b.raw()) : _mm512_add_epi16(a.raw(), b.raw()));
    }
    friend Lanes operator-(Lanes a, Lanes b) noexcept {
        return of(bytes ? _mm512_sub_epi8(a.raw(), b.raw()) : _mm512_sub_epi16(a.raw(), b.raw()));
    }
    friend Lanes operator&(Lanes a, Lanes b) noexcept {
        return of(_mm512_and_si512(a.raw(), b.raw()));
    }
    friend Lanes operator|(Lanes a, Lanes b) noexcept {
        return of(_mm512_or_si512(a.raw(), b.raw()));
    }
    Lanes& operator+=(Lanes b) noexcept { return *this = *this + b; }
    Lanes& operator-=(Lanes b) noexcept { return *this = *this - b; }
    // One masked addition or subtraction of 1.
    template <typename U>
    Lanes add_ones(Hits<W, U> hits) const noexcept {
        if constexpr (bytes) {
            return of(_mm512_mask_add_epi8(raw(), hits.m, raw(), _mm512_set1_epi8(1)));
        } else {
            return of(_mm512_mask_add_epi16(raw(), hits.m, raw(), _mm512_set1_epi16(1)));
        }
    }
    template <typename U>
    Lanes sub_ones(Hits<W, U> hits) const noexcept {
        if constexpr (bytes) {
            return of(_mm512_mask_sub_epi8(raw(), hits.m, raw(), _mm512_set1_epi8(1)));
        } else {
            return of(_mm512_mask_sub_epi16(raw(), hits.m, raw(), _mm512_set1_epi16(1)));
        }
    }

    friend Hits<W, T> operator==(Lanes a, Lanes b) noexcept {
        if constexpr (bytes) {
            return {_mm512_cmpeq_epi8_mask(a.raw(), b.raw())};
        } else {
            return {_mm512_cmpeq_epi16_mask(a.raw(), b.raw())};
        }
    }
    friend Hits<W, T> operator!=(Lanes a, Lanes b) noexcept {
        if constexpr (bytes) {
            return {_mm512_cmpneq_epi8_mask(a.raw(), b.raw())};
        } else {
            return {_mm512_cmpneq_epi16_mask(a.raw(), b.raw())};
        }
    }
    friend Hits<W, T> operator<(Lanes a, Lanes b) noexcept {
        static_assert(std::is_signed_v<T>, "x86 compares signed lanes for order");
        if constexpr (bytes) {
            return {_mm512_cmplt_epi8_mask(a.raw(), b.raw())};
        } else {
            return {_mm512_cmplt_epi16_mask(a.raw(), b.raw())};
        }
    }
    friend Hits<W, T> operator>=(Lanes a, Lanes b) noexcept {
        static_assert(!std::is_signed_v<T>, "x86 compares unsigned lanes for >=");
        if constexpr (bytes) {
            return {_mm512_cmpge_epu8_mask(a.raw(), b.raw())};
        } else {
            return {_mm512_cmpge_epu16_mask(a.raw(), b.raw())};
        }
    }

    std::size_t byte_sum() const noexcept {
        const __m512i sums = _mm512_sad_epu8(raw(), _mm512_setzero_si512());
        // Zero-masking extracts: GCC 12 warns that the plain extract's (and
        // the cast's) undefined fill may be used.
        const __m256i quarter = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xFF, sums, 0),
                                                 _mm512_maskz_extracti64x4_epi64(0xFF, sums, 1));
        return x86_detail::add_halves<W>(
            _mm_add_epi64(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1)));
    }
    std::size_t unit_sum() const noexcept {
        static_assert(!bytes);
        const __m512i pairs = _mm512_madd_epi16(_mm512_xor_si512(raw(), _mm512_set1_epi16(-0x8000)),
                                                _mm512_set1_epi16(1));
        const __m256i quarter = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, pairs, 0),
                                                 _mm512_maskz_extracti64x4_epi64(0xFF, pairs, 1));
        return x86_detail::add_pairs<W>(
            _mm_add_epi32(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1)),
            32);
    }
};
#endif  // OSTREL_LANES_WIDE_X86

}  // namespace ostrel::platform
