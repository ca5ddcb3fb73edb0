// Every vector width's kernels against plain one-position-at-a-time
// references: lengths across the block sizes of every width (and their
// four-block steps), every start offset within a block, hits at either end
// of a block, and runs long enough to fold the lane counters.
#include "text/kernels.h"

#include "text/candidate_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vector_widths.h"

namespace {

using ostrel::text::Direction;
using ostrel::text::FilterMemory;
using ostrel::text::no_position;
using ostrel::text::TextKernels;
using ostrel::text::UnitReading;

// The reference candidate filter: the first reading position from `from`
// whose window starts, ends and has in its middle what the needle has.
template <typename Unit, Direction Way>
std::size_t reference_candidate(UnitReading<Unit, Way> hay, UnitReading<Unit, Way> needle,
                                std::size_t from) {
    const std::size_t m = needle.size;
    for (std::size_t j = from; j + m <= hay.size; ++j) {
        if (hay[j] == needle[0] && hay[j + m - 1] == needle[m - 1] &&
            hay[j + m / 2] == needle[m / 2])
            return j;
    }
    return no_position;
}

template <typename Unit, Direction Way>
void check_candidates(const TextKernels& kernels, const std::vector<Unit>& buffer,
                      std::mt19937_64& random) {
    const Unit* values = buffer.data();
    std::uniform_int_distribution<std::size_t> pick(0, buffer.size() - 1);
    for (std::size_t shift = 0; shift < 3; ++shift) {
        for (std::size_t n = 1; n + shift <= buffer.size() && n <= 300; n += 1 + n / 40) {
            const UnitReading<Unit, Way> hay{values + shift, n};
            for (const std::size_t m : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{17}, std::size_t{70}}) {
                if (m > n) continue;
                // A needle cut from the hay and one made of random units.
                const std::size_t at = pick(random) % (n - m + 1);
                const UnitReading<Unit, Way> cut{values + shift + at, m};
                std::vector<Unit> made(m);
                for (Unit& unit : made) unit = values[pick(random)];
                const UnitReading<Unit, Way> random_needle{made.data(), m};
                for (const auto& needle : {cut, random_needle}) {
                    // Both ways of testing windows: on the last unit first,
                    // and on first and last units together.
                    for (const bool pairs : {false, true}) {
                        for (const std::size_t from : {std::size_t{0}, n / 3, n - m}) {
                            const auto find = kernels.find_candidate<Unit, Way>();
                            FilterMemory memory;
                            memory.pairs = pairs;
                            ASSERT_EQ(find(hay, needle, from, memory),
                                      reference_candidate(hay, needle, from))
                                << "n " << n << " m " << m << " from " << from << " shift " << shift
                                << " pairs " << pairs;
                        }
                    }
                }
            }
        }
    }
}

// Units from a four-value alphabet, so that windows often start or end as
// the needle does; the high values catch signed compares.
template <typename Unit>
std::vector<Unit> few_values(std::mt19937_64& random, std::size_t size) {
    const Unit alphabet[] = {Unit('a'), Unit('b'), static_cast<Unit>(~0u),
                             static_cast<Unit>(sizeof(Unit) == 1 ? 0x80 : 0xDC00)};
    std::vector<Unit> units(size);
    for (Unit& unit : units) unit = alphabet[random() % 4];
    return units;
}

TEST(KernelWidths, CandidateFilterMatchesReference) {
    vector_widths::at_each_width([](const TextKernels& kernels) {
        std::mt19937_64 random(5150);
        const auto bytes = few_values<char>(random, 400);
        const auto units = few_values<char16_t>(random, 400);
        check_candidates<char, Direction::Forward>(kernels, bytes, random);
        check_candidates<char, Direction::Reverse>(kernels, bytes, random);
        check_candidates<char16_t, Direction::Forward>(kernels, units, random);
        check_candidates<char16_t, Direction::Reverse>(kernels, units, random);
    });
}

// One scan's calls in turn, each resuming after the last candidate and all
// sharing one memory, over a text where the needle's last unit is common
// and its first rare: the filter finds the last unit common and switches
// to testing both units part way through a call.
TEST(KernelWidths, CandidateFilterKeepsItsMemoryAcrossCalls) {
    vector_widths::at_each_width([](const TextKernels& kernels) {
        std::mt19937_64 random(2718);
        std::string bytes(20000, 'a');
        for (char& unit : bytes) unit = random() % 300 == 0 ? 'z' : "ab"[random() % 2];
        const char* values = bytes.data();
        for (const std::size_t m : {std::size_t{2}, std::size_t{5}, std::size_t{40}}) {
            std::vector<char> made(m);
            for (char& unit : made) unit = "ab"[random() % 2];
            made.front() = 'z';
            made.back() = 'a';
            const UnitReading<char, Direction::Forward> hay{values, bytes.size()};
            const UnitReading<char, Direction::Forward> needle{made.data(), m};
            const UnitReading<char, Direction::Reverse> hay_back{values, bytes.size()};
            const UnitReading<char, Direction::Reverse> needle_back{made.data(), m};
            FilterMemory forward;
            FilterMemory reverse;
            for (std::size_t from = 0; from + m <= bytes.size();) {
                const std::size_t found = kernels.find_byte_forward(hay, needle, from, forward);
                ASSERT_EQ(found, reference_candidate(hay, needle, from)) << "m " << m;
                ASSERT_EQ(kernels.find_byte_reverse(hay_back, needle_back, from, reverse),
                          reference_candidate(hay_back, needle_back, from))
                    << "m " << m;
                if (found == no_position) break;
                from = found + 1;
            }
            ASSERT_TRUE(forward.pairs) << "m " << m;
        }
    });
}

// A lone hit at every position of a hay that spans several of the widest
// four-block steps: the block that finds it and the lane within it.
TEST(KernelWidths, CandidateFilterFindsALoneWindowAnywhere) {
    vector_widths::at_each_width([](const TextKernels& kernels) {
        const std::size_t n = 600;
        for (std::size_t at = 0; at + 3 <= n; at += 1) {
            FilterMemory memory;
            std::u16string hay(n, u'x');
            hay.replace(at, 3, u"n\u00FFe");
            const std::u16string needle = u"n\u00FFe";
            const UnitReading<char16_t, Direction::Forward> forward{hay.data(), n};
            const UnitReading<char16_t, Direction::Forward> needle_forward{needle.data(), 3};
            ASSERT_EQ(kernels.find_unit16_forward(forward, needle_forward, 0, memory), at);
            const UnitReading<char16_t, Direction::Reverse> reverse{forward.data, n};
            const UnitReading<char16_t, Direction::Reverse> needle_reverse{needle_forward.data, 3};
            ASSERT_EQ(kernels.find_unit16_reverse(reverse, needle_reverse, 0, memory), n - 3 - at);
            std::string bytes(n, 'x');
            bytes.replace(at, 3,
                          "n\xFF"
                          "e");
            const UnitReading<char, Direction::Forward> byte_hay{bytes.data(), n};
            const UnitReading<char, Direction::Forward> byte_needle{
                "n\xFF"
                "e",
                3};
            ASSERT_EQ(kernels.find_byte_forward(byte_hay, byte_needle, 0, memory), at);
        }
    });
}

TEST(KernelWidths, ByteCountsAndPositionsMatchReference) {
    vector_widths::at_each_width([](const TextKernels& kernels) {
        std::mt19937_64 random(99);
        const auto buffer = few_values<char>(random, 1200);
        const auto* data = reinterpret_cast<const unsigned char*>(buffer.data());
        for (std::size_t shift = 0; shift < 64; shift += 7) {
            for (std::size_t n = 0; n + shift <= buffer.size(); n += 1 + n / 16) {
                const unsigned char* run = data + shift;
                std::size_t high = 0;
                for (std::size_t k = 0; k < n; ++k) high += run[k] >= 0x80;
                ASSERT_EQ(kernels.count_high_bytes(run, n), high) << "n " << n;
                for (const unsigned char byte : {'a', '\x80', '\xFF', 'z'}) {
                    std::vector<std::size_t> expected;
                    for (std::size_t k = 0; k < n; ++k)
                        if (run[k] == byte) expected.push_back(k);
                    ASSERT_EQ(kernels.count_byte(run, n, byte), expected.size()) << "n " << n;
                    std::vector<std::size_t> listed(expected.size());
                    ASSERT_EQ(kernels.list_byte(run, n, byte, listed.data()), expected.size());
                    ASSERT_EQ(listed, expected) << "n " << n << " shift " << shift;
                }
            }
        }
        // Every byte equal: the lane counters fold many times.
        const std::vector<unsigned char> run(70000 + 13, 0xE9);
        EXPECT_EQ(kernels.count_byte(run.data(), run.size(), 0xE9), run.size());
        EXPECT_EQ(kernels.count_high_bytes(run.data(), run.size()), run.size());
    });
}

// The greedy disjoint matches in reading order, one window at a time.
template <typename Unit, Direction Way>
std::vector<std::size_t> reference_matches(UnitReading<Unit, Way> hay,
                                           UnitReading<Unit, Way> needle) {
    std::vector<std::size_t> starts;
    const std::size_t m = needle.size;
    for (std::size_t j = 0; j + m <= hay.size;) {
        std::size_t i = 0;
        while (i < m && hay[j + i] == needle[i]) ++i;
        if (i == m) {
            starts.push_back(j);
            j += m;
        } else {
            ++j;
        }
    }
    return starts;
}

// One scan through find_matches as the scanner makes it: calls resume where
// the last one stopped and share one memory, whose turned-down windows the
// caller clears. Dense texts (matches every few units, self-overlapping
// needles, near misses) turn the scan to whole blocks and back, with room
// for a few matches a call or for all of them.
template <typename Unit, Direction Way>
void check_matches(const TextKernels& kernels, const std::vector<Unit>& buffer,
                   std::mt19937_64& random) {
    std::uniform_int_distribution<std::size_t> pick(0, buffer.size() - 1);
    for (const std::size_t n : {std::size_t{5}, std::size_t{63}, std::size_t{700}, buffer.size()}) {
        const UnitReading<Unit, Way> hay{buffer.data(), n};
        for (const std::size_t m : {1, 2, 3, 4, 7, 17}) {
            if (m > n) continue;
            std::vector<Unit> made(buffer.begin(), buffer.begin() + m);
            if (random() % 2 == 0) {
                const std::size_t at = pick(random) % (n - m + 1);
                made.assign(buffer.begin() + at, buffer.begin() + at + m);
            }
            const UnitReading<Unit, Way> needle{made.data(), m};
            const auto expected = reference_matches(hay, needle);
            for (const std::size_t room : {std::size_t{1}, std::size_t{7}, std::size_t{64}, n}) {
                std::vector<std::size_t> found;
                std::vector<std::size_t> out(room);
                FilterMemory memory;
                std::size_t from = 0;
                while (from + m <= n) {
                    const std::size_t before = from;
                    const std::size_t got = kernels.find_matches<Unit, Way>()(
                        hay, needle, from, out.data(), room, memory);
                    found.insert(found.end(), out.begin(), out.begin() + got);
                    if (got < room && memory.rejected == 0) break;
                    // A call that stops before the end leaves from past what
                    // it tested: a resumed scan would otherwise never end.
                    ASSERT_GT(from, before) << "n " << n << " m " << m << " room " << room;
                    memory.rejected = 0;
                }
                ASSERT_EQ(found, expected) << "n " << n << " m " << m << " room " << room;
            }
        }
    }
}

TEST(KernelWidths, FindMatchesTakesEveryDisjointMatch) {
    vector_widths::at_each_width([](const TextKernels& kernels) {
        std::mt19937_64 random(1618);
        // Two values, or a common one and a rare one, in long stretches.
        std::vector<char> bytes(5000);
        std::vector<char16_t> units(5000);
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            const bool sparse = (k / 1000) % 2 == 1;
            const std::uint64_t draw = random();
            bytes[k] = sparse ? (draw % 50 == 0 ? 'b' : 'a') : "ab\x80"[draw % 3];
            units[k] = sparse ? (draw % 50 == 0 ? u'b' : u'a') : u"ab\xDC00"[draw % 3];
        }
        check_matches<char, Direction::Forward>(kernels, bytes, random);
        check_matches<char, Direction::Reverse>(kernels, bytes, random);
        check_matches<char16_t, Direction::Forward>(kernels, units, random);
        check_matches<char16_t, Direction::Reverse>(kernels, units, random);
    });
}

TEST(KernelWidths, Utf16CountsMatchReference) {
    vector_widths::at_each_width([](const TextKernels& kernels) {
        std::mt19937_64 random(4321);
        const char16_t alphabet[] = {u'a',   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF,
                                     0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
        std::u16string units(900, u'a');
        for (char16_t& unit : units) unit = alphabet[random() % std::size(alphabet)];
        // Long runs of the heaviest unit fill a lane block before its sum.
        units += std::u16string(200000, u'\uFFFF');
        for (std::size_t n = 0; n <= units.size(); n += n < 900 ? 1 + n / 32 : 50000) {
            for (const std::size_t shift : {std::size_t{0}, std::size_t{5}}) {
                if (shift + n > units.size()) continue;
                const char16_t* first = units.data() + shift;
                std::size_t points = 0;
                std::size_t bytes = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    const char16_t unit = first[k];
                    points += (unit & 0xFC00) == 0xDC00 ? 0 : 1;
                    bytes += (unit & 0xF800) == 0xD800 ? 2 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
                }
                ASSERT_EQ(kernels.utf16_code_points(first, n), points) << "n " << n;
                ASSERT_EQ(kernels.utf16_utf8_bytes(first, n), bytes) << "n " << n;
            }
        }
    });
}

}  // namespace
