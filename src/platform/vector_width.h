// Which vector width the text kernels run at: the widths this build holds,
// and the widest one the CPU it runs on can execute.
#pragma once

#include <optional>
#include <string_view>

// Whether the build holds the 32- and 64-byte widths: CMake decides, and
// compiles their files for AVX2 and AVX-512BW. A build without its answer
// holds them where no flag is needed: MSVC on x64, which emits any
// intrinsic it is given, or a GCC or Clang build that targets the
// instruction set everywhere.
#if !defined(OSTREL_BUILD_WIDTH_32) || !defined(OSTREL_BUILD_WIDTH_64)
#if !defined(OSTREL_PORTABLE) && defined(_MSC_VER) && !defined(__clang__) && defined(_M_X64) && \
    !defined(_M_ARM64EC)
#define OSTREL_WIDE_BY_DEFAULT 1
#else
#define OSTREL_WIDE_BY_DEFAULT 0
#endif
#endif
#ifndef OSTREL_BUILD_WIDTH_32
#if OSTREL_WIDE_BY_DEFAULT || \
    (!defined(OSTREL_PORTABLE) && defined(__x86_64__) && defined(__AVX2__))
#define OSTREL_BUILD_WIDTH_32 1
#else
#define OSTREL_BUILD_WIDTH_32 0
#endif
#endif
#ifndef OSTREL_BUILD_WIDTH_64
#if OSTREL_WIDE_BY_DEFAULT || (!defined(OSTREL_PORTABLE) && defined(__x86_64__) && \
                               defined(__AVX2__) && defined(__AVX512BW__))
#define OSTREL_BUILD_WIDTH_64 1
#else
#define OSTREL_BUILD_WIDTH_64 0
#endif
#endif

namespace ostrel::platform {

// Plain is the portable C++ stand-in for 16-byte vectors; the others are
// vector bytes per step.
enum class VectorWidth : unsigned char { Plain, Bytes16, Bytes32, Bytes64 };

// Whether this build holds kernels for width (every build holds Plain and
// Bytes16; the wider ones need an x86-64 compiler that can target them).
bool width_built(VectorWidth width) noexcept;

// Whether this CPU (and its operating system, which must save the wider
// registers) can run width.
bool width_runs_here(VectorWidth width) noexcept;

// The widest width that is built and runs here.
VectorWidth widest_width() noexcept;

// "plain", "16", "32" or "64", and back.
std::string_view width_name(VectorWidth width) noexcept;
std::optional<VectorWidth> parse_width(std::string_view name) noexcept;

}  // namespace ostrel::platform
