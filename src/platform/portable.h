// The few pieces of the build that are GNU extensions, each chosen here
// against a plain C++ fallback. CMake tries each piece on the compiler in
// use and passes its answer as OSTREL_HAVE_* (cmake/PlatformChecks.cmake);
// without that answer the detection below decides. Defining OSTREL_PORTABLE
// (the CMake option of that name) forces every fallback, so that they are
// built and tested on the machines we have. The linker's version script is
// chosen in CMakeLists.txt. Plain C++ that includes nothing of the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// memrchr: glibc declares it under _GNU_SOURCE, which g++ and clang++
// define for libstdc++'s sake.
#ifndef OSTREL_HAVE_MEMRCHR
#if !defined(OSTREL_PORTABLE) && defined(__GLIBC__) && defined(_GNU_SOURCE)
#define OSTREL_HAVE_MEMRCHR 1
#else
#define OSTREL_HAVE_MEMRCHR 0
#endif
#endif

// Initial-exec TLS: an ELF model (GCC and Clang spell it as an attribute)
// that spares each access a __tls_get_addr call. Elsewhere the variable
// keeps the toolchain's default model.
#ifndef OSTREL_HAVE_TLS_MODEL
#if !defined(OSTREL_PORTABLE) && defined(__ELF__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(gnu::tls_model)
#define OSTREL_HAVE_TLS_MODEL 1
#endif
#endif
#endif
#ifndef OSTREL_HAVE_TLS_MODEL
#define OSTREL_HAVE_TLS_MODEL 0
#endif
#if OSTREL_HAVE_TLS_MODEL
#define OSTREL_TLS_INITIAL_EXEC [[gnu::tls_model("initial-exec")]]
#else
#define OSTREL_TLS_INITIAL_EXEC
#endif

// The C++ runtime's per-thread exception state, reached directly through
// the Itanium ABI's __cxa_get_globals where the runtime offers it (GCC's
// and LLVM's libraries); the fallback is a throw caught at once, which
// makes any runtime set up the same state.
#ifndef OSTREL_HAVE_CXA_GLOBALS
#if !defined(OSTREL_PORTABLE) && defined(__has_include) && (defined(__GNUC__) || defined(__clang__))
#if __has_include(<cxxabi.h>)
#define OSTREL_HAVE_CXA_GLOBALS 1
#endif
#endif
#endif
#ifndef OSTREL_HAVE_CXA_GLOBALS
#define OSTREL_HAVE_CXA_GLOBALS 0
#endif

// Forced inlining for the lane operations of platform/lanes.h, which the
// kernels' loops must never call: a call passes the lanes through memory,
// and GCC leaves the larger plain-lane operations out of line on its own.
#if defined(__GNUC__) || defined(__clang__)
#define OSTREL_LANE_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define OSTREL_LANE_INLINE __forceinline
#else
#define OSTREL_LANE_INLINE inline
#endif

// A function kept out of its callers: a loop that needs many registers and
// an aligned frame, which a caller that mostly skips it should not set up
// on every call, or the rare path of a hot loop, which would take the
// loop's registers.
#if defined(__GNUC__) || defined(__clang__)
#define OSTREL_OUT_OF_LINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define OSTREL_OUT_OF_LINE __declspec(noinline)
#else
#define OSTREL_OUT_OF_LINE
#endif

namespace ostrel::platform {

// The last byte equal to `byte` in [data, data + size), or nullptr.
inline const void* memrchr(const void* data, unsigned char byte, std::size_t size) noexcept {
#if OSTREL_HAVE_MEMRCHR
    return ::memrchr(data, byte, size);
#else
    const auto* first = static_cast<const unsigned char*>(data);
    for (const unsigned char* at = first + size; at != first;) {
        if (*--at == byte) return at;
    }
    return nullptr;
#endif
}

// Sixteen bytes as lanes of T with the lane-wise operations of a vector
// unit that the kernels use (platform/lanes.h): arithmetic and bitwise
// operators wrap in each lane, a scalar operand stands for that value in
// every lane, and a compare gives a lane of the same width with every bit
// set where it holds and 0 elsewhere. Plain C++ for CPUs without a vector
// unit the module knows; compilers vectorise the loops where they can.
template <typename T>
struct Lanes16Fallback {
    static_assert(std::is_integral_v<T> && 16 % sizeof(T) == 0);
    static constexpr std::size_t count = 16 / sizeof(T);
    using Mask = Lanes16Fallback<std::make_signed_t<T> >;

    T lane[count];  // left uninitialised, as a register is

    T& operator[](std::size_t k) noexcept { return lane[k]; }
    T operator[](std::size_t k) const noexcept { return lane[k]; }

    // Op or Test applied to each pair of lanes.
    template <typename Op>
    OSTREL_LANE_INLINE static Lanes16Fallback each(const Lanes16Fallback& a,
                                                   const Lanes16Fallback& b, Op op) noexcept {
        Lanes16Fallback out{};
        for (std::size_t k = 0; k < count; ++k)
            out.lane[k] = static_cast<T>(op(a.lane[k], b.lane[k]));
        return out;
    }
    template <typename Test>
    OSTREL_LANE_INLINE static Mask holds(const Lanes16Fallback& a, const Lanes16Fallback& b,
                                         Test test) noexcept {
        Mask out{};
        for (std::size_t k = 0; k < count; ++k) out.lane[k] = test(a.lane[k], b.lane[k]) ? -1 : 0;
        return out;
    }
    OSTREL_LANE_INLINE static Lanes16Fallback splat(T value) noexcept {
        Lanes16Fallback out{};
        for (T& at : out.lane) at = value;
        return out;
    }

    // Wrapping arithmetic, done in the unsigned type of the lane's width.
    using Wrap = std::make_unsigned_t<T>;
    friend Lanes16Fallback operator+(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return each(a, b, [](T x, T y) {
            return static_cast<Wrap>(static_cast<Wrap>(x) + static_cast<Wrap>(y));
        });
    }
    friend Lanes16Fallback operator-(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return each(a, b, [](T x, T y) {
            return static_cast<Wrap>(static_cast<Wrap>(x) - static_cast<Wrap>(y));
        });
    }
    friend Lanes16Fallback operator&(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return each(a, b, [](T x, T y) { return x & y; });
    }
    friend Lanes16Fallback operator|(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return each(a, b, [](T x, T y) { return x | y; });
    }
    friend Mask operator==(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return holds(a, b, [](T x, T y) { return x == y; });
    }
    friend Mask operator!=(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return holds(a, b, [](T x, T y) { return x != y; });
    }
    friend Mask operator<(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return holds(a, b, [](T x, T y) { return x < y; });
    }
    friend Mask operator>=(const Lanes16Fallback& a, const Lanes16Fallback& b) noexcept {
        return holds(a, b, [](T x, T y) { return x >= y; });
    }
    Lanes16Fallback& operator+=(const Lanes16Fallback& b) noexcept { return *this = *this + b; }
    Lanes16Fallback& operator-=(const Lanes16Fallback& b) noexcept { return *this = *this - b; }

    // A scalar on either side stands for itself in every lane.
#define OSTREL_LANES16_SCALAR(op)                                     \
    friend auto operator op(const Lanes16Fallback& a, T b) noexcept { \
        return a op splat(b);                                         \
    }                                                                 \
    friend auto operator op(T a, const Lanes16Fallback& b) noexcept { \
        return splat(a) op b;                                         \
    }
    OSTREL_LANES16_SCALAR(+)
    OSTREL_LANES16_SCALAR(-)
    OSTREL_LANES16_SCALAR(&)
    OSTREL_LANES16_SCALAR(|)
    OSTREL_LANES16_SCALAR(==)
    OSTREL_LANES16_SCALAR(!=)
    OSTREL_LANES16_SCALAR(<)
    OSTREL_LANES16_SCALAR(>=)
#undef OSTREL_LANES16_SCALAR
};

}  // namespace ostrel::platform
