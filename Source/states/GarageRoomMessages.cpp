/*
 * Sorts one raw room message into details, quit or ignored, copying bytes out only after the type,
 * sender and length have been checked.
 */
#include "states/GarageRoomMessages.h"

#include <cstring>

namespace garageroom {

RoomMessage ReadRoomMessage(const std::uint8_t* bytes, int length, int device, bool connected, bool serving) {
    RoomMessage message;
    // The length is tested before the type byte is read, and a rejected message comes back as
    // kIgnored.
    if (!bytes || length < 1 || device < 0 || device >= mp::kMaxDevices) return message;
    switch (bytes[0]) {
    case mp::MP_MESSAGE_LOBBYNAMES: {
        if (!connected || device >= mp::kMaxPlayers || length < 1 + mp::kNameSize + kDetailsSize) break;
        const std::uint8_t* name = bytes + 1;
        // Without a zero inside the field, later string reads of the name would run past it.
        if (!std::memchr(name, 0, mp::kNameSize)) break;
        std::memcpy(message.name, name, mp::kNameSize);
        std::memcpy(message.details, name + mp::kNameSize, kDetailsSize);
        message.kind = RoomMessage::kDetails;
        break;
    }
    case mp::MP_MESSAGE_QUIT:
        if (serving || device == 0) message.kind = RoomMessage::kQuit;
        break;
    default:
        break;
    }
    return message;
}

} // namespace garageroom
