// The NEON vector unit of platform/lanes.h at 16 bytes, written with the
// <arm_neon.h> intrinsics that GCC, Clang and MSVC share. A vector is held
// as bytes and viewed as 16-bit lanes where an operation needs them (MSVC
// gives every NEON vector type one representation, so no function here
// tells them apart by type). Included by platform/lanes.h only.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostrel::platform {

template <typename W, typename T>
struct Hits<W, T, Unit::Neon> {
    // Each byte narrowed to the four bits around its middle: 0xF or 0.
    static constexpr unsigned bits_per_lane = 4 * sizeof(T);
    uint8x16_t v;  // a lane of all ones where the compare held, 0 elsewhere

    friend Hits operator&(Hits a, Hits b) noexcept { return {vandq_u8(a.v, b.v)}; }
    friend Hits operator|(Hits a, Hits b) noexcept { return {vorrq_u8(a.v, b.v)}; }
    std::uint64_t bits() const noexcept {
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(v), 4);
        return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
    }
    bool any() const noexcept { return bits() != 0; }
    // bits() of the lanes in the opposite order: lanes reversed within each
    // half, then the halves swapped.
    std::uint64_t reversed_bits() const noexcept {
        const uint8x16_t within = sizeof(T) == 1
                                      ? vrev64q_u8(v)
                                      : vreinterpretq_u8_u16(vrev64q_u16(vreinterpretq_u16_u8(v)));
        return Hits{vextq_u8(within, within, 8)}.bits();
    }
};

template <typename W, typename T>
struct Lanes<W, T, Unit::Neon> {
    static_assert(W::bytes == 16 && is_lane<T>);
    static constexpr bool bytes = sizeof(T) == 1;
    uint8x16_t v;

    // Read as bytes whatever T is: the lanes come out the same on a
    // little-endian CPU, and a byte read may read any object.
    static Lanes load(const T* at) noexcept {
        return {vld1q_u8(reinterpret_cast<const std::uint8_t*>(at))};
    }
    static Lanes zero() noexcept { return {vdupq_n_u8(0)}; }
    static Lanes splat(T value) noexcept {
        if constexpr (bytes) {
            return {vdupq_n_u8(static_cast<std::uint8_t>(value))};
        } else {
            return {vreinterpretq_u8_u16(vdupq_n_u16(static_cast<std::uint16_t>(value)))};
        }
    }

    friend Lanes operator+(Lanes a, Lanes b) noexcept {
        if constexpr (bytes) {
            return {vaddq_u8(a.v, b.v)};
        } else {
            return {vreinterpretq_u8_u16(
                vaddq_u16(vreinterpretq_u16_u8(a.v), vreinterpretq_u16_u8(b.v)))};
        }
    }
    friend Lanes operator-(Lanes a, Lanes b) noexcept {
        if constexpr (bytes) {
            return {vsubq_u8(a.v, b.v)};
        } else {
            return {vreinterpretq_u8_u16(
                vsubq_u16(vreinterpretq_u16_u8(a.v), vreinterpretq_u16_u8(b.v)))};
        }
    }
    friend Lanes operator&(Lanes a, Lanes b) noexcept { return {vandq_u8(a.v, b.v)}; }
    friend Lanes operator|(Lanes a, Lanes b) noexcept { return {vorrq_u8(a.v, b.v)}; }
    Lanes& operator+=(Lanes b) noexcept { return *this = *this + b; }
    Lanes& operator-=(Lanes b) noexcept { return *this = *this - b; }
    // A held lane of hits is -1.
    template <typename U>
    Lanes add_ones(Hits<W, U> hits) const noexcept {
        return *this - Lanes{hits.v};
    }
    template <typename U>
    Lanes sub_ones(Hits<W, U> hits) const noexcept {
        return *this + Lanes{hits.v};
    }

    friend Hits<W, T> operator==(Lanes a, Lanes b) noexcept {
        if constexpr (bytes) {
            return {vceqq_u8(a.v, b.v)};
        } else {
            return {vreinterpretq_u8_u16(
                vceqq_u16(vreinterpretq_u16_u8(a.v), vreinterpretq_u16_u8(b.v)))};
        }
    }
    friend Hits<W, T> operator!=(Lanes a, Lanes b) noexcept { return {vmvnq_u8((a == b).v)}; }
    friend Hits<W, T> operator<(Lanes a, Lanes b) noexcept {
        static_assert(std::is_signed_v<T>, "lanes compare signed for order");
        if constexpr (bytes) {
            return {vcltq_s8(vreinterpretq_s8_u8(a.v), vreinterpretq_s8_u8(b.v))};
        } else {
            return {vreinterpretq_u8_u16(
                vcltq_s16(vreinterpretq_s16_u8(a.v), vreinterpretq_s16_u8(b.v)))};
        }
    }
    friend Hits<W, T> operator>=(Lanes a, Lanes b) noexcept {
        static_assert(!std::is_signed_v<T>, "lanes compare unsigned for >=");
        if constexpr (bytes) {
            return {vcgeq_u8(a.v, b.v)};
        } else {
            return {vreinterpretq_u8_u16(
                vcgeq_u16(vreinterpretq_u16_u8(a.v), vreinterpretq_u16_u8(b.v)))};
        }
    }

    // Pairwise widening adds down to two 64-bit sums (these exist on 32-bit
    // ARM too, unlike the across-vector add).
    std::size_t byte_sum() const noexcept {
        const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(v)));
        return static_cast<std::size_t>(vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1));
    }
    // The sum of the 16-bit lanes.
    std::size_t unit_sum() const noexcept {
        static_assert(!bytes);
        const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vreinterpretq_u16_u8(v)));
        return static_cast<std::size_t>(vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1));
    }
};

}  // namespace ostrel::platform
