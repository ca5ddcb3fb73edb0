// The table of every text kernel instantiated at width W; included only by
// the one translation unit per width (text/width_*.cpp).
#pragma once

#include "text/byte_kernels.h"
#include "text/candidate_filter.h"
#include "text/index_kernels.h"
#include "text/kernels.h"
#include "text/utf16_kernels.h"

namespace ostrel::text {

// Wraps each kernel built for width W in a plain static function, so that every entry has one
// address to place in the table that table() builds.
template <typename W>
struct KernelsAt {
    // Instantiated once for each unit and direction, filling the four candidate-filter slots of
    // TextKernels.
    template <typename Unit, Direction Way>
    static std::size_t find(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                            std::size_t from, FilterMemory& memory) noexcept {
        return find_candidate<W>(hay, needle, from, memory);
    }
    // from is passed by reference, so the scan position that find_matches leaves behind reaches
    // the caller.
    template <typename Unit, Direction Way>
    static std::size_t matches(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                               std::size_t& from, std::size_t* out, std::size_t room,
                               FilterMemory& memory) noexcept {
        return find_matches<W>(hay, needle, from, out, room, memory);
    }
    static std::size_t count_byte(const unsigned char* data, std::size_t size,
                                  unsigned char byte) noexcept {
        return byte_kernels::count_where<W>(data, size, byte_kernels::Equals{byte});
    }
    static std::size_t list_byte(const unsigned char* data, std::size_t size, unsigned char byte,
                                 std::size_t* out) noexcept {
        return byte_kernels::list_positions<W>(data, size, byte, out);
    }
    // count_utf8_bytes for Latin-1 adds the range length to this count, because each byte from
    // 0x80 up takes one extra UTF-8 byte.
    static std::size_t count_high_bytes(const unsigned char* data, std::size_t size) noexcept {
        return byte_kernels::count_where<W>(data, size, byte_kernels::High{});
    }
    static std::size_t utf16_code_points(const char16_t* data, std::size_t size) noexcept {
        return utf16_kernels::sum_weights<W, utf16_kernels::StartsCodePoint>(data, size);
    }
    // count_utf8_bytes returns this sum as the whole UTF-8 byte count of a UTF-16 range, without
    // adding the range length.
    static std::size_t utf16_utf8_bytes(const char16_t* data, std::size_t size) noexcept {
        return utf16_kernels::sum_weights<W, utf16_kernels::Utf8Share>(data, size);
    }

    // The entries are listed in TextKernels' field order because the table is built by aggregate
    // initialization. The two utf16 counters have the same type, and so do the two UTF-16 offset
    // converters, so swapping either pair would still compile but call the wrong kernel.
    static constexpr TextKernels table(platform::VectorWidth width) noexcept {
        return {width,
                &find<char, Direction::Forward>,
                &find<char, Direction::Reverse>,
                &find<char16_t, Direction::Forward>,
                &find<char16_t, Direction::Reverse>,
                &matches<char, Direction::Forward>,
                &matches<char, Direction::Reverse>,
                &matches<char16_t, Direction::Forward>,
                &matches<char16_t, Direction::Reverse>,
                &count_byte,
                &list_byte,
                &count_high_bytes,
                &utf16_code_points,
                &utf16_utf8_bytes,
                &index_kernels::convert_offsets<W, index_kernels::Latin1Utf8>,
                &index_kernels::convert_offsets<W, index_kernels::Utf16CodePoints>,
                &index_kernels::convert_offsets<W, index_kernels::Utf16Utf8>};
    }
};

}  // namespace ostrel::text
