/*
 * Converts between room settings and the short texts exchanged through the lobby, and between
 * selector items and their values. ParseRoomDescription reads each number with ReadInt and lets
 * Valid decide whether it is stored, so SelectionForRoom can turn the stored fields into selector
 * indices without a -1 turning up. The four lookups search parallel tables, in which the same
 * index links an item to its value.
 */
#include "states/RoomDescription.h"

#include <climits>
#include <cstdio>

namespace mproom {
namespace {

// One decimal at pos: blanks, a sign, at least one digit; false when there
// is none or it does not fit an int. pos is left after the digits.
bool ReadInt(std::string_view text, std::size_t& pos, int& out) {
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t first = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos++] - '0');
        // The limit is one above INT_MAX so that -2147483648 still passes; stopping here also
        // keeps a long run of digits from overflowing the accumulator. A positive 2147483648 is
        // refused after the sign is applied.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (pos == first) return false;
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    out = static_cast<int>(value);
    return true;
}

bool Valid(int field, int value, int trackRowCount) {
    // The case numbers follow the order of the slots in ParseRoomDescription and must change
    // together with it.
    switch (field) {
    case 0: return value >= 0 && value < trackRowCount;
    case 1: return value >= 2 && value <= 10;
    case 2: return value == 0 || value == 1;
    case 3: return RaceTypeIndex(value) >= 0;
    default: return ClassIndex(value) >= 0;
    }
}

} // namespace

RoomFields ParseRoomDescription(std::string_view text, int trackRowCount) {
    RoomFields fields;
    // The slot order is the field order of the text.
    std::optional<int>* slots[kFieldCount] = {&fields.track, &fields.players, &fields.optionA, &fields.raceType,
                                              &fields.carClass};
    std::size_t pos = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '|') break;
            ++pos;
        }
        int value = 0;
        if (!ReadInt(text, pos, value)) break;
        // With 20 track rows, "3|12|1|6|2|0" stores track 3, option 1, race type 6 and class 2;
        // players stays empty because 12 is above 10, and the sixth number is not read.
        if (Valid(i, value, trackRowCount)) *slots[i] = value;
    }
    return fields;
}

std::string FormatRoomDescription(int track, int players, int optionA, int raceType, int carClass, int optionB) {
    // Six ints of at most 11 characters, five bars and the terminator need 72 bytes, so nothing is
    // cut off.
    char text[96];
    std::snprintf(text, sizeof(text), "%d|%d|%d|%d|%d|%d", track, players, optionA, raceType, carClass, optionB);
    return text;
}

std::string FormatPlayerValue(int car, int look) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d|%d", car, look);
    return text;
}

int RaceTypeIndex(int raceType) {
    for (int i = 0; i < 4; ++i)
        if (kRaceTypeValues[i] == raceType) return i;
    return -1;
}

int ClassIndex(int carClass) {
    for (int i = 0; i < 4; ++i)
        if (kClassValues[i] == carClass) return i;
    return -1;
}

int RaceTypeOfItem(int item) {
    for (int i = 0; i < 4; ++i)
        if (kRaceTypeItems[i] == item) return kRaceTypeValues[i];
    return -1;
}

int ClassOfItem(int item) {
    for (int i = 0; i < 4; ++i)
        if (kClassItems[i] == item) return kClassValues[i];
    return -1;
}

DetailsSelection SelectionForRoom(const RoomFields& fields, int defaultPlayersIndex) {
    DetailsSelection selection;
    selection.playersIndex = defaultPlayersIndex;
    if (fields.raceType) selection.raceTypeIndex = RaceTypeIndex(*fields.raceType);
    // The players selector starts at 2, so 2 to 10 players become indices 0 to 8.
    if (fields.players) selection.playersIndex = *fields.players - 2;
    if (fields.carClass) selection.classIndex = ClassIndex(*fields.carClass);
    return selection;
}

} // namespace mproom
