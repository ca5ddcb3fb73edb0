// CPU detection for the vector widths. On x86-64 the wider widths need
// the instructions (cpuid) and an operating system that saves the wider
// registers on a context switch (xgetbv's XCR0); elsewhere 16 bytes is all
// there is.
#include "platform/vector_width.h"

#include <cstdint>

#if OSTREL_BUILD_WIDTH_32 || OSTREL_BUILD_WIDTH_64
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace ostrel::platform {

namespace {
constexpr bool built_32 = OSTREL_BUILD_WIDTH_32 != 0;
constexpr bool built_64 = OSTREL_BUILD_WIDTH_64 != 0;
}  // namespace

bool width_built(VectorWidth width) noexcept {
    switch (width) {
        case VectorWidth::Plain:
        case VectorWidth::Bytes16: return true;
        case VectorWidth::Bytes32: return built_32;
        case VectorWidth::Bytes64: return built_64;
    }
    return false;
}

#if OSTREL_BUILD_WIDTH_32 || OSTREL_BUILD_WIDTH_64
namespace {

struct CpuidWords {
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
};

// The words cpuid gives for leaf and subleaf; leaf must be at most leaf 0's
// a (every x86-64 has leaves 0 and 1).
CpuidWords cpuid(std::uint32_t leaf, std::uint32_t subleaf) noexcept {
    CpuidWords out;
#if defined(_MSC_VER) && !defined(__clang__)
    int words[4];
    __cpuidex(words, static_cast<int>(leaf), static_cast<int>(subleaf));
    out = {static_cast<std::uint32_t>(words[0]), static_cast<std::uint32_t>(words[1]),
           static_cast<std::uint32_t>(words[2]), static_cast<std::uint32_t>(words[3])};
#else
    __cpuid_count(leaf, subleaf, out.a, out.b, out.c, out.d);
#endif
    return out;
}

// The register state the operating system saves (XCR0); asked only once
// cpuid says the OS has enabled xgetbv (OSXSAVE).
std::uint64_t saved_state() noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    std::uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return std::uint64_t{high} << 32 | low;
#endif
}

constexpr std::uint32_t bit(unsigned k) {
    return std::uint32_t{1} << k;
}

// What this CPU and its operating system run, asked once.
struct X86Features {
    bool avx2 = false;
    bool avx512bw = false;
};

X86Features ask_cpu() noexcept {
    X86Features features;
    const CpuidWords basic = cpuid(1, 0);
    const bool os_saves_registers = (basic.c & bit(27)) != 0;  // OSXSAVE
    const bool avx = (basic.c & bit(28)) != 0;
    if (!os_saves_registers || !avx || cpuid(0, 0).a < 7) return features;
    const std::uint64_t state = saved_state();
    // XCR0: SSE and AVX state (bits 1, 2) for the 32-byte registers; the
    // opmask and both halves of the 512-bit state (bits 5, 6, 7) as well
    // for AVX-512. macOS enables the AVX-512 state on a thread's first use
    // of it, so there the bits are not set before that.
    const bool ymm_saved = (state & 0x6) == 0x6;
#if defined(__APPLE__)
    const bool zmm_saved = ymm_saved;
#else
    const bool zmm_saved = ymm_saved && (state & 0xE0) == 0xE0;
#endif
    const CpuidWords extended = cpuid(7, 0);
    features.avx2 = ymm_saved && (extended.b & bit(5)) != 0;
    const bool avx512f = (extended.b & bit(16)) != 0;
    const bool avx512bw = (extended.b & bit(30)) != 0;
    features.avx512bw = features.avx2 && zmm_saved && avx512f && avx512bw;
    return features;
}

}  // namespace
#endif

bool width_runs_here(VectorWidth width) noexcept {
    if (!width_built(width)) return false;
#if OSTREL_BUILD_WIDTH_32 || OSTREL_BUILD_WIDTH_64
    static const X86Features features = ask_cpu();
    switch (width) {
        case VectorWidth::Bytes32: return features.avx2;
        case VectorWidth::Bytes64: return features.avx512bw;
        default: break;
    }
#endif
    return true;
}

VectorWidth widest_width() noexcept {
    for (const VectorWidth width : {VectorWidth::Bytes64, VectorWidth::Bytes32}) {
        if (width_runs_here(width)) return width;
    }
    return VectorWidth::Bytes16;
}

std::string_view width_name(VectorWidth width) noexcept {
    switch (width) {
        case VectorWidth::Plain: return "plain";
        case VectorWidth::Bytes16: return "16";
        case VectorWidth::Bytes32: return "32";
        case VectorWidth::Bytes64: return "64";
    }
    return "?";
}

std::optional<VectorWidth> parse_width(std::string_view name) noexcept {
    for (const VectorWidth width :
         {VectorWidth::Plain, VectorWidth::Bytes16, VectorWidth::Bytes32, VectorWidth::Bytes64}) {
        if (name == width_name(width)) return width;
    }
    return std::nullopt;
}

}  // namespace ostrel::platform
