/*
 * Turns texts from other players and online services into values the screens can show, checking
 * each before use. A lobby's description becomes a browser row, a member's parameter a car id, and
 * an avatar text first bytes and then a texture. The functions share no state; failures come back
 * as an unfilled row, -1, false or null.
 */
#include "states/OnlineTexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "application/RaceType.h"
#include "menus/MenuManager.h"
#include "states/RoomDescription.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/CTextureManager.h"

namespace mponline {

int LobbyClassIcon(int carClass) {
    static constexpr int kFrames[4] = {240, 239, 238, 241};
    // The frames do not follow class order, so a table is needed: class 0 gives 240 and class 2
    // gives 238.
    return carClass >= 0 && carClass < 4 ? kFrames[carClass] : -1;
}

int LobbyRaceTypeIcon(int raceType) {
    switch (raceType) {
    case ERACETYPE_NORMAL: return 234;
    case ERACETYPE_RABBIT: return 235;
    case ERACETYPE_LAST_MAN: return 236;
    case ERACETYPE_DRAG: return 237;
    default: return -1;
    }
}

LobbyRowTexts LobbyListRow(const std::string& name, const std::string& gameParameter, int players, int maxPlayers,
                           bool started, int trackRows) {
    LobbyRowTexts row;
    // A row returned here is still marked as not shown. A maximum of 0 counts as full.
    if (started || players >= maxPlayers) return row;
    const mproom::RoomFields fields = mproom::ParseRoomDescription(gameParameter, trackRows);
    // The parameter comes from another player: one that does not read is
    // shown as a locked lobby.
    if (!fields.track || !fields.raceType || !fields.carClass) return row;
    row.shown = true;
    // Cutting at the last bar keeps earlier ones: "A|B|7" is shown as "A|B".
    const std::size_t bar = name.rfind('|');
    row.name = bar == std::string::npos ? name : name.substr(0, bar);
    row.trackRow = *fields.track;
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", players, maxPlayers);
    row.players = text;
    row.classIcon = LobbyClassIcon(*fields.carClass);
    row.raceTypeIcon = LobbyRaceTypeIcon(*fields.raceType);
    return row;
}

int FriendStatusText(int status) {
    if (status == 2) return 0x500A6;
    if (status == 3) return 0x500A7;
    return 0x500A5;
}

int MemberCarId(const std::string& parameter, int carCount) {
    const std::string first = parameter.substr(0, parameter.find('|'));
    // Nine digits always fit an int, so atoi() cannot overflow. With 20 cars, "12|3" gives 12 and
    // "20|3" gives -1.
    if (first.empty() || first.size() > 9) return -1;
    for (char c : first)
        if (c < '0' || c > '9') return -1;
    const int car = std::atoi(first.c_str());
    return car < carCount ? car : -1;
}

bool DecodeAvatarText(const char* text, std::vector<char>& bytes) {
    bytes.clear();
    if (!text || !*text) return false;
    // The scan is bounded, so an overlong text is not walked to its end. One character beyond the
    // maximum is accepted, because the first is skipped.
    const std::size_t length = strnlen(text, kAvatarTextMax + 2);
    if (length > kAvatarTextMax + 1) return false;
    char* decoded = nullptr;
    int size = -1;
    MenuManager::DecodeBase64(text + 1, static_cast<int>(length - 1), &decoded, &size);
    // Takes ownership before the checks, so the array is freed on every return.
    const std::unique_ptr<char[]> owned(decoded);
    if (!decoded || size <= 0) return false;
    bytes.assign(decoded, decoded + size);
    return true;
}

boost::intrusive_ptr<zorvex::video::ITexture> LoadAvatarTexture(zorvex::video::CTextureManager& textures,
                                                               zorvex::io::IFileSystem& files, int entry,
                                                               std::vector<char>& bytes) {
    if (bytes.empty()) return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "avatar%d", entry);
    // The name is reused for every board: the registered picture of an
    // earlier one goes first (a row still showing it keeps its own hold).
    const auto old = textures.getTextureId(name);
    if (old != zorvex::video::CTextureManager::Collection::INVALID_ID) textures.removeTexture(old, true);
    zorvex::io::IReadFile* file =
        files.createMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()), name, false);
    if (!file) return nullptr;
    boost::intrusive_ptr<zorvex::video::ITexture> texture = textures.getTexture(file, name, false);
    // Gives up this function's reference to the file; the returned pointer holds the texture.
    file->drop();
    return texture;
}

} // namespace mponline
