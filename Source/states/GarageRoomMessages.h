#pragma once
// What the garage reads of the local game room's messages while the player
// is in it: another player's car details and a quit. The bytes come from
// other machines, so a message is checked whole before anything is taken.
#include <cstdint>

#include "Network/MpProtocol.h"

namespace garageroom {

// The player details block: car, five car bytes, ready flag.
constexpr int kDetailsSize = 7;

struct RoomMessage {
    enum Kind { kIgnored, kDetails, kQuit };
    Kind kind = kIgnored;
    char name[mp::kNameSize] = {};
    std::uint8_t details[kDetailsSize] = {};
};

// One message (its type byte first) from `device`. A player's details (type
// 4: a name of mp::kNameSize bytes, then the details block) count only
// whole, with the name ended within its bytes, from a connected device
// below mp::kMaxPlayers. A quit (type 11) counts when serving, for the
// sender's own place, and otherwise only from the server (device 0).
// Anything else is ignored.
RoomMessage ReadRoomMessage(const std::uint8_t* bytes, int length, int device, bool connected, bool serving);

} // namespace garageroom
