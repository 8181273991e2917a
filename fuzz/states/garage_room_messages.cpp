// A game-room message another machine sent while the player is in the
// garage, read from every device place, connected or not, serving or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "states/GarageRoomMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const int length = static_cast<int>(size);
    for (int device : {-1, 0, 3, mp::kMaxPlayers, mp::kMaxDevices})
        for (int flags = 0; flags < 4; ++flags) {
            const bool connected = (flags & 1) != 0;
            const bool serving = (flags & 2) != 0;
            const garageroom::RoomMessage message =
                garageroom::ReadRoomMessage(data, length, device, connected, serving);
            if (message.kind == garageroom::RoomMessage::kDetails) {
                // Whole, from a connected player, with its name ended.
                if (!connected || device < 0 || device >= mp::kMaxPlayers ||
                    length < 1 + mp::kNameSize + garageroom::kDetailsSize ||
                    !std::memchr(message.name, 0, sizeof message.name))
                    std::abort();
            }
            if (message.kind == garageroom::RoomMessage::kQuit && !serving && device != 0) std::abort();
        }
    return 0;
}
