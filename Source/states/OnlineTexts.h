#pragma once
// What the online screens read from texts other players and the online
// services send: a lobby's row in the browser, a lobby member's car and a
// leaderboard avatar. Every text is checked; a bad one shows nothing.
#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace zorvex {
namespace io {
class IFileSystem;
}
namespace video {
class CTextureManager;
class ITexture;
} // namespace video
} // namespace zorvex

namespace mponline {

// Avatar texts longer than this are not decoded.
constexpr std::size_t kAvatarTextMax = 256 * 1024;

// A found lobby as the browser shows it. A full or locked lobby, or one whose
// game parameter does not read, shows an empty row.
struct LobbyRowTexts {
    bool shown = false;
    std::string name;     // the lobby's name up to its last '|'
    int trackRow = -1;
    std::string players;  // "players/maximum"
    int classIcon = -1;
    int raceTypeIcon = -1;
};
LobbyRowTexts LobbyListRow(const std::string& name, const std::string& gameParameter, int players, int maxPlayers,
                           bool started, int trackRows);

// The car-class and race-type icons of the lobby lists (-1: none).
int LobbyClassIcon(int carClass);
int LobbyRaceTypeIcon(int raceType);

// The friends list's status text of a friend status.
int FriendStatusText(int status);

// The user parameter of a lobby member ("car|look"): the car id, or -1 when
// the text holds none below carCount.
int MemberCarId(const std::string& parameter, int carCount);

// An avatar text from the online services: its first character skipped, the
// rest decoded as Base64 into `bytes`; false for a missing, too long or
// undecodable text.
bool DecodeAvatarText(const char* text, std::vector<char>& bytes);
// The decoded picture as the texture "avatar<entry>" (a texture of that name
// from an earlier board is replaced); null when the bytes are no picture.
boost::intrusive_ptr<zorvex::video::ITexture> LoadAvatarTexture(zorvex::video::CTextureManager& textures,
                                                               zorvex::io::IFileSystem& files, int entry,
                                                               std::vector<char>& bytes);

} // namespace mponline
