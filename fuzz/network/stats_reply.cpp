// Both leaderboard list parsers of the statistics component with an
// arbitrary reply body; byte 0 picks the parser (even: the list with the own
// rank), the rest is the body. Every entry is read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Network/GameStatsComponent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    GameStatsComponent stats;
    if (data[0] % 2 == 0)
        stats.ParseScoreListWithOwnRank(body);
    else
        stats.ParseScoreList(body);
    volatile std::size_t sink = 0;
    for (int i = -1; i <= stats.GetEntryCount(); ++i) {
        if (const char* name = stats.GetEntryName(i)) sink = sink + std::string(name).size();
        if (const char* country = stats.GetEntryCountry(i)) sink = sink + std::string(country).size();
        // Added as unsigned: ranks and scores are any int the service sent.
        sink = sink + static_cast<std::size_t>(stats.GetEntryRank(i)) + static_cast<std::size_t>(stats.GetEntryScore(i));
    }
    if (const char* own = stats.GetOwnName()) sink = sink + std::string(own).size();
    sink = sink + static_cast<std::size_t>(stats.GetOwnRank()) + static_cast<std::size_t>(stats.GetOwnScore());
    return 0;
}
