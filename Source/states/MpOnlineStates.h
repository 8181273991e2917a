#pragma once
// The online multiplayer screens: the account page (15) and the login steps
// (14), the online main menu (16) and the leaderboards (18), the lobby
// browser (19), the lobby room (20), the friends list (21), the connection
// to the game server (22) and the wait for the race start (23).
#include <cstdint>
#include <string>

#include "states/GameState.h"
#include "states/OnlineTexts.h"

class GameStatsComponent;
class QVTovrinUser;

namespace mponline {

// Error texts of the online screens.
constexpr int kTextLoginFailed = 0x5003D;
constexpr int kTextLoginRefused67 = 0x5003E;
constexpr int kTextNoUserName = 0x5003F;
constexpr int kTextNoPassword = 0x50040;
constexpr int kTextLoginRefused49 = 0x50041;
constexpr int kTextLobbyFull = 0x50047;
constexpr int kTextLobbyError16399 = 0x50048;
constexpr int kTextConnectionLost = 0x50049;
constexpr int kTextLobbyClosed = 0x5004A;
constexpr int kTextLobbyError16430 = 0x50052;
constexpr int kTextNoLobbyForAutoLogin = 0x5007B;
// What the account page's fields take of a user name or a password, and
// what the states copy of them into the online services.
constexpr int kAccountFieldMax = 31;
// The leaderboard's avatar cells: a decoded picture, the default picture or
// the loading animation.
constexpr int kDefaultAvatarFrame = 340;
constexpr int kAvatarLoadingAnimation = 20;

// A key released on the account page applied to a typed field. `keyText` is
// the key's name in the current language, `shift` whether Shift was held.
void ApplyTypedKey(std::string& field, int key, const std::string& keyText, bool shift, bool frenchLayout,
                   bool password);
// The name field shows a name of up to 13 characters whole, a longer one its
// last 13, in capital letters.
std::string NameFieldText(const std::string& name);

// The keyboard layout question the account page asks (the platform's by
// default); null restores the platform's.
void SetFrenchLayoutQuery(bool (*query)());

// How the friends list hands an invitation to play to the online services'
// message component: recipient, message type, title, text, level and request
// form, true when the request went out. The component's own send by default;
// null restores it.
using InvitationSender = bool (*)(const char* recipient, int type, const char* title, const char* text, int level,
                                  bool byNumber);
void SetInvitationSender(InvitationSender send);

// The leaderboard: the board of a page (0..14), the flag frame of a country
// code (1 for none or an unknown one), a score as the board shows it.
int BoardOfPage(int page);
int CountryFlagFrame(const char* code);
std::string ScoreText(int board, int score);

// An avatar text (its first character is skipped) decoded and loaded as a
// texture for that entry of the board; false, leaving the entry without a
// picture, when the text is missing, too long, undecodable or no picture.
bool LoadAvatar(GameStatsComponent& stats, int entry, const char* text);

} // namespace mponline

class GS_MPOnlineLogin : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineLogin"; }
    void Enter() override;
    void Pause() override {}
    void Resume() override;
    void Update(int dtMs) override;

    const std::string& GetTypedName() const { return m_userName; }
    const std::string& GetTypedPassword() const { return m_password; }

private:
    void FillFields();
    void ShowError(int textId);
    bool Login();

    bool m_bErrorShown = false;
    bool m_bFirstFrame = true;
    std::string m_userName;
    std::string m_password;
};

class GS_MPOnlineLoginPanel : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineLoginPanel"; }
    void Enter() override;
    void Update(int dtMs) override;

    int GetStep() const { return m_step; }

private:
    void ShowError(int textId);
    void RunStep();
    // Signs out and drops the lobby and the statistics.
    void Abandon();

    bool m_bErrorShown = false;
    int m_step = 1;
};

class GS_MPOnlineMain : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineMain"; }
    void Enter() override;
    void Update(int dtMs) override;
};

class GS_MPOnlineLeaderboard : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineLeaderboard"; }
    void Enter() override;
    void Resume() override {}
    void Update(int dtMs) override;

    int GetPage() const { return m_page; }
    bool IsAroundPlayer() const { return m_bAroundPlayer; }

private:
    void RequestBoard();
    void FetchAvatars(GameStatsComponent& stats);
    void FillList(GameStatsComponent& stats);

    int m_page = 0;
    bool m_bAroundPlayer = true;
    bool m_bAvatarsDone = false;
    int m_avatarsFetched = 0;
};

class GS_MPOnlineSelectCondition : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineSelectCondition"; }
    void Enter() override;
    void Resume() override;
    void Update(int dtMs) override;

    int GetSelectedLobby() const { return m_selectedLobby; }
    int GetTrackFilter() const { return m_trackFilter; }
    bool ListsDriftTracks() const { return m_bDriftTracks; }

private:
    void FillTrackList(bool drift);
    void ShowFilterTrack();
    void ShowTrackPicture();
    void Search();
    void Join();
    void JoinAutoLoginLobby();
    void FillLobbyList();
    void UpdateFilterPage();

    // The frame time summed while the browser runs.
    std::int64_t m_clockMs = 0;
    std::int64_t m_lastSearchMs = 0;
    bool m_bErrorShown = false;
    int m_selectedLobby = -1;
    bool m_bFirstAutoFrame = true;
    bool m_bDriftTracks = false;
    int m_trackFilter = -1;
    int m_classFilter = 3;
    int m_raceTypeFilter = 4;
    bool m_bFilterOpen = false;
};

class GS_MPOnlineLobbyRoom : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineLobbyRoom"; }
    void Enter() override;
    void Update(int dtMs) override;

    bool HasLeft() const { return m_bLeft; }
    const std::string& GetSelectedPlayer() const { return m_selectedPlayer; }

private:
    void FillPlayers();
    void ShowLobbyError(int textId, bool replacePage);

    bool m_bLeft = false;
    std::string m_selectedPlayer;
    bool m_bPlayerSelected = false;
};

class GS_MPOnlineFriendsList : public GameState {
public:
    static constexpr const char* kInviteTitle = "Invite to play game";

    const char* GetName() const override { return "GS_MPOnlineFriendsList"; }
    void Enter() override;
    void Resume() override {}
    void Update(int dtMs) override;

    const std::string& GetSelectedFriend() const { return m_selectedFriend; }

private:
    void FillList();

    std::string m_selectedFriend;
};

class GS_MPOnlineClientConnectToServer : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineClientConnectToServer"; }
    void Enter() override;
    void Update(int dtMs) override;

private:
    void Fail();

    bool m_bFailed = false;
};

class GS_MPOnlineClientWaitingStart : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineClientWaitingStart"; }
    void Enter() override;
    void Update(int dtMs) override;
};
