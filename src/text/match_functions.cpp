// One driver for all six matching functions over either encoding: a
// MatchScanner finds starts in the held unit in the requested direction,
// and an IndexCursor converts them into the requested unit. The cursor only
// moves forward, so reverse scans convert their starts from the last found
// (the lowest) up, in place.
#include "text/match_functions.h"

#include "text/byte_positions.h"
#include "text/match_scanner.h"

#include "fault/fault.h"

#include <algorithm>
#include <type_traits>

namespace ostrel::text {

namespace {

// The first matches are gathered on the stack: most calls find few, and
// those get a list of their exact size (none when there is no match).
constexpr std::size_t first_batch = 32;

// Every start in scanning order, each batch passed through convert (which
// rewrites count positions in place) as it comes. The scanner writes
// straight into the list's spare room, which doubles when full, so a
// dense scan costs no call per match and no copy per entry.
template <typename Encoding, Direction Way, typename Convert>
IndexList collect(Units<Encoding> string, Units<Encoding> substring, Convert convert) {
    MatchScanner<Encoding, Way> scanner(string, substring);
    IndexList list;
    std::size_t first[first_batch];
    std::size_t found = scanner.next_batch(first, first_batch);
    if (found == 0) return list;
    convert(first, found);
    list.reserve(found < first_batch ? found : 4 * first_batch);
    std::copy(first, first + found, list.spare());
    list.added(found);
    std::size_t room = first_batch;
    // A full batch may be followed by more; a short one ended the scan.
    while (found == room) {
        if (list.size() == list.capacity()) list.reserve(2 * list.capacity());
        room = list.capacity() - list.size();
        found = scanner.next_batch(list.spare(), room);
        convert(list.spare(), found);
        list.added(found);
    }
    return list;
}

// Starts already in the unit asked for.
constexpr auto as_found = [](std::size_t*, std::size_t) {};

// The starts converted by an IndexCursor into unit, which is not the
// encoding's own.
template <typename Encoding>
IndexList converted(Units<Encoding> string, Units<Encoding> substring, IndexUnit unit,
                    Direction direction) {
    IndexCursor<Encoding> cursor(string, unit);
    if (direction == Direction::Forward) {
        // Converting during the scan reads each unit of string at most once,
        // however many matches there are.
        return collect<Encoding, Direction::Forward>(
            string, substring, [&cursor](std::size_t* starts, std::size_t count) {
                cursor.advance_all(starts, count);
            });
    }
    // The reverse scan yields descending starts, which the cursor cannot
    // take: the list is converted from its end (the lowest start) back to
    // its front, each entry replaced by its index.
    IndexList list = collect<Encoding, Direction::Reverse>(string, substring, as_found);
    cursor.advance_all_from_back(list.begin(), list.size());
    return list;
}

}  // namespace

template <typename Encoding>
IndexList match_indices(Units<Encoding> string, Units<Encoding> substring, IndexUnit unit,
                        Direction direction) {
    if constexpr (sizeof(typename Encoding::Unit) == 1) {
        // A one-byte substring's matches cannot overlap: one counting pass
        // finds them all, with no search per match.
        if (Encoding::counts_as(unit) && substring.size() == 1) {
            IndexList starts = byte_positions(string, static_cast<unsigned char>(substring[0]));
            if (direction == Direction::Reverse) std::reverse(starts.begin(), starts.end());
            return starts;
        }
    }
    if (Encoding::counts_as(unit)) {
        return direction == Direction::Forward
                   ? collect<Encoding, Direction::Forward>(string, substring, as_found)
                   : collect<Encoding, Direction::Reverse>(string, substring, as_found);
    }
    if constexpr (std::is_same_v<Encoding, Utf8>) {
        // Code points and UTF-16 units are counted in the other encodings.
        raise_fault("a UTF-8 text was searched for other than byte offsets");
    } else {
        return converted<Encoding>(string, substring, unit, direction);
    }
}

template IndexList match_indices<Utf8>(Text, Text, IndexUnit, Direction);
template IndexList match_indices<Utf16>(Utf16Text, Utf16Text, IndexUnit, Direction);
template IndexList match_indices<Latin1>(Latin1Text, Latin1Text, IndexUnit, Direction);

}  // namespace ostrel::text
