#pragma once
// The multiplayer room description and player value: the texts a host sends
// to the lobby server with its room and that joining players read back. A
// description is "track|players|optionA|raceType|class|optionB"; readers
// take its first five fields. The text comes from other players, so every
// field is checked and a missing or bad one is left out.
#include <optional>
#include <string>
#include <string_view>

namespace mproom {

inline constexpr int kFieldCount = 5;

struct RoomFields {
    std::optional<int> track;     // a track-list row below the row count
    std::optional<int> players;   // 2 to 10
    std::optional<int> optionA;   // 0 or 1
    std::optional<int> raceType;  // 0, 1, 5 or 6
    std::optional<int> carClass;  // 0 to 3
};

// Reads up to five '|'-separated decimals (leading blanks and a sign
// allowed) as the first five fields of a description; reading stops at the
// first field that is not a number (or does not fit an int), and a number
// outside its field's range is dropped while the next fields are still read.
RoomFields ParseRoomDescription(std::string_view text, int trackRowCount);

// "%d|%d|%d|%d|%d|%d" of the six values.
std::string FormatRoomDescription(int track, int players, int optionA, int raceType, int carClass, int optionB);
// "%d|%d": the car and its look byte.
std::string FormatPlayerValue(int car, int look);

// The race-details selectors' items and the values they stand for.
inline constexpr int kRaceTypeItems[4] = {0x50081, 0x50082, 0x50083, 0x50084};
inline constexpr int kRaceTypeValues[4] = {0, 6, 1, 5};
inline constexpr int kClassItems[4] = {0x5008E, 0x5008F, 0x50090, 0x50091};
inline constexpr int kClassValues[4] = {2, 1, 0, 3};
inline constexpr int kFirstPlayersItem = 0x50085;

// The selector index of a race type (0, 6, 1, 5) or a car class (2, 1, 0,
// 3); -1 for any other value.
int RaceTypeIndex(int raceType);
int ClassIndex(int carClass);
// The value of a selector item's text id; -1 for another text id.
int RaceTypeOfItem(int item);
int ClassOfItem(int item);

// The selectors of the race details reopened on a room: each field the
// description holds picks its item, a missing or bad one keeps the item a
// new room starts with (race type 0, the players item given, any class).
struct DetailsSelection {
    int raceTypeIndex = 0;
    int playersIndex = 8;
    int classIndex = 3;
};
DetailsSelection SelectionForRoom(const RoomFields& fields, int defaultPlayersIndex);
// The car class a quick race joins a room with: the room's, else any (3).
inline int QuickRaceClass(const RoomFields& fields) { return fields.carClass.value_or(3); }

} // namespace mproom
