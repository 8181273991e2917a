// A multiplayer room description as another player sent it, through the
// parser, the race details' selection for a reopened room and the quick
// race's car class.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "states/RoomDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int trackRows = data[0] % 12;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const mproom::RoomFields fields = mproom::ParseRoomDescription(text, trackRows);
    if (fields.track && (*fields.track < 0 || *fields.track >= trackRows)) std::abort();
    for (int defaultPlayers : {0, 8}) {
        const mproom::DetailsSelection s = mproom::SelectionForRoom(fields, defaultPlayers);
        if (s.raceTypeIndex < 0 || s.raceTypeIndex > 3 || s.playersIndex < 0 || s.playersIndex > 8 ||
            s.classIndex < 0 || s.classIndex > 3)
            std::abort();
    }
    const int carClass = mproom::QuickRaceClass(fields);
    if (carClass < 0 || carClass > 3) std::abort();
    return 0;
}
