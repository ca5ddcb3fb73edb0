// The text kernels alone, per vector width, in nanoseconds per KiB: each
// kernel over a 64 KiB text, the best of several rounds, so that builds by
// different compilers (MSVC under Wine beside GCC, in .ci/msvc) can be
// compared width by width on one machine. Prints one line per width and
// kernel: "<width> <kernel> <ns per KiB>".
#include "text/kernels.h"
#include "platform/vector_width.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ostrel::platform::VectorWidth;
using ostrel::text::Direction;
using ostrel::text::TextKernels;
using ostrel::text::UnitReading;

constexpr std::size_t text_size = 64 * 1024;
constexpr int rounds = 15;
constexpr int calls_per_round = 20;

// Results go here, so that no call is optimised away.
volatile std::size_t sink = 0;

template <typename Call>
double best_ns_per_kib(Call call) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls_per_round; ++i) sink = sink + call();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        const double per_kib = took.count() / calls_per_round / (text_size / 1024.0);
        if (per_kib < best) best = per_kib;
    }
    return best;
}

}  // namespace

int main() {
    // Words of ASCII letters with a high byte now and then; no 'Z' (the
    // absent needle's first byte) and few 'q's, so that the candidate
    // filters run the whole text.
    std::vector<unsigned char> bytes(text_size);
    std::vector<char16_t> units(text_size / 2);
    unsigned state = 12345;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned pick = (state >> 16) % 64;
        bytes[i] = pick == 0 ? 0xE9 : pick < 8 ? ' ' : static_cast<unsigned char>('a' + pick % 26);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = bytes[i] == 0xE9 ? u'\u4E2D' : static_cast<char16_t>(bytes[i]);
    }
    const unsigned char needle[] = "Zebra crossing";
    const char16_t needle16[] = u"Zebra crossing";
    const std::size_t needle_size = sizeof(needle) - 1;

    for (const VectorWidth width :
         {VectorWidth::Plain, VectorWidth::Bytes16, VectorWidth::Bytes32, VectorWidth::Bytes64}) {
        if (!ostrel::platform::width_runs_here(width)) continue;
        const TextKernels& k = ostrel::text::kernels_of(width);
        const std::string name(ostrel::platform::width_name(width));
        const auto report = [&name](const char* kernel, double ns) {
            std::printf("%s %s %.1f\n", name.c_str(), kernel, ns);
        };
        report("count_byte",
               best_ns_per_kib([&] { return k.count_byte(bytes.data(), bytes.size(), 'q'); }));
        report("count_high_bytes",
               best_ns_per_kib([&] { return k.count_high_bytes(bytes.data(), bytes.size()); }));
        report("utf16_code_points",
               best_ns_per_kib([&] { return k.utf16_code_points(units.data(), units.size()); }));
        report("utf16_utf8_bytes",
               best_ns_per_kib([&] { return k.utf16_utf8_bytes(units.data(), units.size()); }));
        using Bytes = UnitReading<char, Direction::Forward>;
        // Each call starts with the filter's memory of a fresh scan.
        report("find_byte_forward", best_ns_per_kib([&] {
                   ostrel::text::FilterMemory memory;
                   return k.find_byte_forward(
                       Bytes{reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                       Bytes{reinterpret_cast<const char*>(needle), needle_size}, 0, memory);
               }));
        using Units16 = UnitReading<char16_t, Direction::Forward>;
        report("find_unit16_forward", best_ns_per_kib([&] {
                   ostrel::text::FilterMemory memory;
                   return k.find_unit16_forward(Units16{units.data(), units.size()},
                                                Units16{needle16, needle_size}, 0, memory);
               }));
    }
    return 0;
}
