// A lobby as another player described it: its name, its game parameter and
// a member's user parameter, read as the online lobby browser and room show
// them. Bytes 0 to 3 give the track rows, the player count, the maximum and
// the started flag; the rest is the three texts, separated by newlines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "states/OnlineTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int trackRows = data[0] % 12;
    const int players = data[1] % 12;
    const int maxPlayers = data[2] % 12;
    const bool started = data[3] & 1;
    std::string texts[3];
    int field = 0;
    for (std::size_t i = 4; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' && field < 2)
            ++field;
        else
            texts[field] += c;
    }
    const mponline::LobbyRowTexts row =
        mponline::LobbyListRow(texts[0], texts[1], players, maxPlayers, started, trackRows);
    if (row.shown) {
        if (started || players >= maxPlayers) std::abort();
        if (row.trackRow < 0 || row.trackRow >= trackRows) std::abort();
        if (row.name.size() > texts[0].size() || row.classIcon < 238 || row.classIcon > 241 ||
            row.raceTypeIcon < 234 || row.raceTypeIcon > 237)
            std::abort();
    } else if (!row.name.empty() || !row.players.empty()) {
        std::abort();
    }
    for (int cars : {0, 15}) {
        const int car = mponline::MemberCarId(texts[2], cars);
        if (car < -1 || car >= cars) std::abort();
    }
    return 0;
}
