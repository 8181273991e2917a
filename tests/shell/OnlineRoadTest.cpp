// The online road, end to end, headless: the real program, with its
// "network.cfg" naming loopback fakes of the configuration service and the
// web services (one server over TLS, trusted through a test authority) and of
// the lobby server, goes from the account page through the login steps, the
// online main menu, the leaderboards, the lobby browser and a lobby room
// shared with a second player to the race's synchronised start on the game
// server (the multiplayer peer program), and on through the player's finish
// to the debriefing, whose result reaches the statistics, driven by input
// events only.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Network/GameStatsComponent.h"
#include "Network/MpRaceManager.h"
#include "Online/QVX.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuVisual.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/ProgressionUnlocks.h"
#include "support/NetworkFakes.h"
#include "support/TestSupport.h"
#include "support/online/FakeHttpServer.h"
#include "support/online/FakeLobbyServer.h"
#include "support/online/TestCertificates.h"
#include "support/road/RoadDriver.h"
#include "world/RaceWorld.h"

namespace {

using testsupport::LobbyFrame;
using testsupport::LobbyStr;
using testsupport::LobbyU16;
using testsupport::LobbyU32;
using testsupport::LobbyU8;

// The account, as typed on the account page and as the services know it.
constexpr const char* kUser = "racer";
constexpr const char* kPassword = "pw42";
constexpr const char* kLobbyUserId = "u-racer";
// The lobby's track row, which the game server races on.
constexpr int kTrackRow = 2;
// The game server takes the player's laps as done this long after GO.
constexpr int kLapsDoneAfterGoMs = 3000;

// One row of the fake's leaderboard.
struct BoardRow {
    std::string name;
    std::string country;
    int score = 0;
};

// A field's value in a request text "k|v|k|v|...", or "" when missing.
std::string Field(const std::string& text, const std::string& key) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t bar = text.find('|', at);
        parts.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        if (parts[i] == key) return parts[i + 1];
    return "";
}

// The web services of the online account on one loopback TLS server: the
// configuration, the login and its steps, the lobby server's address, the
// friends, and the statistics with a leaderboard that the uploaded results
// change. Every request's text is kept, unpacked.
class WebServices {
public:
    WebServices(const testsupport::TestCertificateAuthority& authority, int lobbyPort)
        : server(Identity(authority)), m_lobbyPort(lobbyPort) {
        m_board = {{"ann", "FR", 40}, {kUser, "US", 12}, {"cid", "DE", 9}};
        server.SetResponder([this](const std::string& request) { return Answer(request); });
    }

    // The unpacked texts of the requests so far.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    // The texts of one kind ("f|15", "g|101", ...).
    std::vector<std::string> TextsOf(const std::string& kind) {
        std::vector<std::string> found;
        for (const std::string& text : Texts())
            if (text.rfind(kind + "|", 0) == 0) found.push_back(text);
        return found;
    }
    int ScoreOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const BoardRow& row : m_board)
            if (row.name == name) return row.score;
        return -1;
    }
    std::string ConfigUrl() const { return "https://localhost:" + std::to_string(server.port()) + "/ope/ServerConfig.php"; }

    testsupport::FakeHttpServer server;

private:
    static testsupport::FakeHttpServer::Tls Identity(const testsupport::TestCertificateAuthority& authority) {
        const testsupport::PemPair pair = authority.Issue("localhost");
        return {pair.certificate, pair.key};
    }

    // The packed text of a request: the "b" value of the query or the body.
    static std::string Unpack(const std::string& request) {
        const std::size_t lineEnd = request.find("\r\n");
        const std::string line = request.substr(0, lineEnd);
        std::size_t at = line.find("?b=");
        std::string packed;
        if (at != std::string::npos) {
            packed = line.substr(at + 3, line.find_first_of("& ", at + 3) - (at + 3));
        } else {
            const std::size_t body = request.find("\r\n\r\n");
            at = body == std::string::npos ? body : request.find("b=", body);
            if (at == std::string::npos) return "";
            packed = request.substr(at + 2);
            packed = packed.substr(0, packed.find('&'));
        }
        char* text = BlobToString(packed.c_str());
        std::string out = text ? text : "";
        delete[] text;
        return out;
    }

    std::string Board(bool withOwn) {
        std::vector<BoardRow> rows = m_board;
        std::stable_sort(rows.begin(), rows.end(), [](const BoardRow& a, const BoardRow& b) { return a.score > b.score; });
        std::string own, list;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string rank = std::to_string(i + 1);
            if (rows[i].name == kUser) own = "y|" + rank + "|x|" + kUser + "|" + std::to_string(rows[i].score) + "|z|";
            list += rank + "|" + rows[i].name + "|" + rows[i].country + "|" + std::to_string(rows[i].score) + "|";
        }
        return withOwn ? own + list : list;
    }

    testsupport::ServerScript Answer(const std::string& request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string firstLine = request.substr(0, request.find("\r\n"));
        if (firstLine.find("/ope/ServerConfig.php") != std::string::npos) {
            m_texts.push_back("config");
            return testsupport::ReplyWithLength("f|1|r|s|TovrinURL|https://localhost:" + std::to_string(server.port()) +
                                                "/ope/Service.php|type|1|TVPHPVerNo|7|");
        }
        const std::string text = Unpack(request);
        m_texts.push_back(text);
        const std::string kind = text.substr(0, text.find('|'));
        const std::string code = Field(text, kind);
        const std::string head = kind + "|" + code + "|r|s|";
        std::string reply = head;
        if (kind == "f" && code == "15") {
            reply += std::string("u|") + kUser + "|t|7|un|42|";
        } else if (kind == "f" && code == "107") {
            reply += "127.0.0.1:" + std::to_string(m_lobbyPort) + "|";
        } else if (kind == "f" && code == "61") {
            reply += "x|2|x|u1^ann|u2^cid|";
        } else if (kind == "g" && code == "101") {
            // A race's result adds its experience to the player's score.
            if (const std::string xp = Field(text, "xp"); !xp.empty())
                for (BoardRow& row : m_board)
                    if (row.name == Field(text, "u")) row.score += std::atoi(xp.c_str());
        } else if (kind == "g" && code == "112") {
            reply += Board(true);
        } else if (kind == "g" && code == "113") {
            reply += Board(false);
        } else if (kind == "f" && code == "70") {
            reply = "f|70|r|e|1|";  // no avatars: the default picture
        }
        return testsupport::ReplyWithLength(reply);
    }

    int m_lobbyPort;
    std::mutex m_mutex;
    std::vector<BoardRow> m_board;
    std::vector<std::string> m_texts;
};

// A lobby of the list replies.
std::string LobbyRecord(int id, const std::string& master, const std::string& name, int players,
                        const std::string& parameter) {
    return LobbyU32(id) + LobbyStr(master) + LobbyStr(name) + LobbyU8(4) + LobbyU8(0) + LobbyU8(1) + LobbyU8(0) +
           LobbyU32(players) + LobbyU32(0) + LobbyStr(parameter) + LobbyU32(0);
}

std::vector<std::string> Column(const MenuSelector& table, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < table.GetRowCount(); ++row) cells.push_back(table.GetCellText(row, column));
    return cells;
}

// A click on the middle of a table's row, where the player sees it.
bool ClickTableRow(road::RoadDriver& driver, const MenuSelector& table, int row) {
    const MenuVisual* visual = table.GetVisual();
    if (!visual || row < 0 || row >= table.GetRowCount()) return false;
    const auto r = visual->GetRect();
    const float x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f;
    const float y = r.UpperLeftCorner.Y + table.GetScrollOffset() + (row + 0.5f) * table.GetRowHeight();
    return driver.ClickItem(table, x, y);
}

// Letters and digits on their keys, without Shift.
void Type(road::RoadDriver& driver, const std::string& text) {
    for (char c : text) {
        const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int scancode = up >= 'A' && up <= 'Z' ? SDL_SCANCODE_A + (up - 'A')
                             : up == '0'           ? SDL_SCANCODE_0
                                                   : SDL_SCANCODE_1 + (up - '1');
        driver.TapKey(scancode);
    }
}

class OnlineRoad : public ::testing::Test {
protected:
    // Frames (each a tick of the game's clock) until the condition holds;
    // the services answer in real time meanwhile.
    bool Until(const std::function<bool()>& done, int frames = 120 * 20) { return driver.RunUntil(done, frames); }
    // The named state on top at that page, marked as a screen of the road.
    bool Reach(const char* state, int page, const std::string& mark, int frames = 120 * 20) {
        if (!Until([&] { return driver.At(state, page); }, frames)) return false;
        driver.Mark(mark);
        return true;
    }
    std::string Where() const {
        return driver.StateName() + " (screen " + std::to_string(driver.StateId()) + ") page " +
               std::to_string(driver.PageId());
    }
    FrontEndMenuScreens& Screens() { return *driver.GetGame()->GetMenuManager()->GetScreenContainer(); }

    testsupport::TestCertificateAuthority authority;
    testsupport::FakeLobbyServer lobby;
    WebServices web{authority, lobby.port()};
    testsupport::TempDir files;
    road::RoadDriver driver{Options()};
    static road::RoadOptions Options() {
        road::RoadOptions o;
        o.trace = std::getenv("DRIVON_ROAD_TRACE") != nullptr;
        return o;
    }
};

TEST_F(OnlineRoad, FromTheAccountPageThroughTheLobbyAndTheRaceToTheResultOnTheStatistics) {
    // The program's settings: the services behind the test authority, the
    // local transport on a port of its own on loopback.
    ASSERT_TRUE(testsupport::WriteFile(files.file("authority.pem"), authority.certificatePem()));
    const int gamePort = testsupport::FreeUdpPort();
    ASSERT_TRUE(testsupport::WriteFile(driver.SaveFolder() + "network.cfg",
                                       "ServicesConfigURL: " + web.ConfigUrl() + "\n" +
                                           "ServicesCABundle: " + files.file("authority.pem") + "\n" +
                                           "Port: " + std::to_string(testsupport::FreeUdpPort()) + "\n" +
                                           "Broadcast: 127.255.255.255\n"));
    // The lobby server: its log-in, two open lobbies, a room whose host is
    // the second player, ready; every status change accepted.
    const std::string parameter = std::to_string(kTrackRow) + "|4|1|0|1|0";
    lobby.Answer(1, LobbyFrame(2));
    lobby.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr(kLobbyUserId) + LobbyStr(kUser)));
    lobby.AnswerAlways(128, LobbyFrame(129, LobbyU32(0) + LobbyU32(2) +
                                                LobbyRecord(100, "u-bob", "Sunday Cup|bob", 1, parameter) +
                                                LobbyRecord(101, "u-eve", "Night Run|eve", 2, parameter)));
    lobby.Answer(15, LobbyFrame(16, LobbyU32(0) + LobbyU32(2) + testsupport::LobbyMember("u-bob", "Bob", 3, "1|0") +
                                        testsupport::LobbyMember(kLobbyUserId, kUser, 2, "1|0")));
    lobby.AnswerAlways(39, LobbyFrame(40, LobbyU32(0)));
    lobby.AnswerAlways(19, LobbyFrame(20, LobbyU32(0)));

    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    FrontEndMenuScreens& s = Screens();
    // The states on top, each as it came.
    std::vector<std::string> states;
    driver.SetFrameDrawnHook([&] {
        const std::string top = driver.StateName();
        if (states.empty() || states.back() != top) states.push_back(top);
    });

    // Multiplayer, then online: the account page.
    ASSERT_TRUE(driver.ClickButton(*s.m_mainMultiplayer));
    ASSERT_TRUE(Reach("GS_MPMain", -1, "multiplayer menu (GS_MPMain)")) << Where();
    driver.RunFrames(60);
    ASSERT_TRUE(driver.ClickButton(*s.m_mpMainOnline));
    ASSERT_TRUE(Reach("GS_MPOnlineLogin", 26, "account page (GS_MPOnlineLogin, page 26)", 300)) << Where();

    // The name and the password typed into their fields, then the login.
    ASSERT_TRUE(driver.ClickSprite(*s.m_onlineLoginName));
    Type(driver, kUser);
    ASSERT_TRUE(driver.ClickSprite(*s.m_onlineLoginPassword));
    Type(driver, kPassword);
    EXPECT_EQ(s.m_onlineLoginName->GetText(), "RACER");
    EXPECT_EQ(s.m_onlineLoginPassword->GetText(), "----");
    ASSERT_TRUE(driver.ClickSprite(*s.m_onlineLoginSubmit));
    ASSERT_TRUE(Reach("GS_MPOnlineLoginPanel", 27, "login steps (GS_MPOnlineLoginPanel, page 27)", 600)) << Where();

    // The steps: login, lobby server and friends, the lobby's log-in, the
    // statistics upload and the level from the board.
    ASSERT_TRUE(Reach("GS_MPOnlineMain", 28, "online main menu (GS_MPOnlineMain, page 28)")) << Where();
    EXPECT_EQ(ProgressionUnlocks::GetRecord().levelCount, 12) << "the player's score on the board";
    const std::vector<std::string> logins = web.TextsOf("f|15");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(Field(logins[0], "u"), kUser);
    EXPECT_EQ(Field(logins[0], "p"), kPassword);
    ASSERT_EQ(web.TextsOf("g|101").size(), 1u) << "the profile's statistics went up";
    EXPECT_FALSE(Field(web.TextsOf("g|101")[0], "cash").empty());

    // The leaderboards: the fake's rows, the player's own selected.
    ASSERT_TRUE(driver.ClickButton(*s.m_onlineMainLeaderboard));
    ASSERT_TRUE(Reach("GS_MPOnlineLeaderboard", 29, "leaderboards (GS_MPOnlineLeaderboard, page 29)")) << Where();
    MenuSelector& board = *s.m_leaderboardTable;
    ASSERT_TRUE(Until([&] { return board.GetRowCount() == 3; })) << board.GetRowCount();
    EXPECT_EQ(Column(board, 2), (std::vector<std::string>{"ann", kUser, "cid"}));
    EXPECT_EQ(Column(board, 4), (std::vector<std::string>{"40", "12", "9"}));
    EXPECT_EQ(board.GetSelected(), 1);
    driver.Mark("leaderboard rows");
    ASSERT_TRUE(driver.ClickSprite(*s.m_leaderboardBack));
    ASSERT_TRUE(Reach("GS_MPOnlineMain", 28, "online main menu again (page 28)")) << Where();

    // The lobby browser lists the fake's lobbies; the first is joined.
    ASSERT_TRUE(driver.ClickButton(*s.m_onlineMainJoin));
    ASSERT_TRUE(Reach("GS_MPOnlineSelectCondition", 30, "lobby browser (GS_MPOnlineSelectCondition, page 30)"))
        << Where();
    MenuSelector& lobbies = *s.m_raceSearchTable;
    ASSERT_TRUE(Until([&] { return lobbies.GetRowCount() == 2; })) << lobbies.GetRowCount();
    EXPECT_EQ(Column(lobbies, 0), (std::vector<std::string>{"Sunday Cup", "Night Run"}));
    EXPECT_EQ(Column(lobbies, 2), (std::vector<std::string>{"1/4", "2/4"}));
    ASSERT_TRUE(ClickTableRow(driver, lobbies, 0));
    ASSERT_TRUE(Until([&] { return s.m_raceSearchJoin->IsVisible(); }, 120)) << "the join button";
    ASSERT_TRUE(driver.ClickButton(*s.m_raceSearchJoin));

    // The room: the host and the player, the host ready; the player gets ready.
    ASSERT_TRUE(Reach("GS_MPOnlineLobbyRoom", 32, "lobby room (GS_MPOnlineLobbyRoom, page 32)")) << Where();
    MenuSelector& players = *s.m_lobbyPlayers;
    ASSERT_TRUE(Until([&] { return players.GetRowCount() == 2; })) << players.GetRowCount();
    EXPECT_EQ(Column(players, 0), (std::vector<std::string>{"Bob", kUser}));
    ASSERT_TRUE(s.m_lobbyStart->IsVisible());
    // From here the game meets the game server, which runs in real time.
    driver.FollowRealTime();
    // The game server, started now: it races the first player who connects
    // and takes the player's laps as all done a few seconds after GO.
    testsupport::PeerProcess gameServer(DRIVON_MP_PEER, {std::to_string(gamePort), "online", std::to_string(kTrackRow),
                                                         std::to_string(kLapsDoneAfterGoMs)});
    ASSERT_EQ(gameServer.Await("LISTENING", testsupport::kPeerStartMs, [] {}), "LISTENING");
    const std::size_t before = lobby.Requests().size();
    ASSERT_TRUE(driver.ClickButton(*s.m_lobbyStart));
    ASSERT_TRUE(Until([&] {
        const std::vector<testsupport::LobbyRequest> sent = lobby.Requests();
        return std::any_of(sent.begin() + static_cast<long>(before), sent.end(),
                           [](const testsupport::LobbyRequest& r) { return r.type == 39; });
    })) << "no status request";
    // The lobby tells the player's status, the host launches and the lobby
    // names the game server.
    ASSERT_TRUE(lobby.Push(LobbyFrame(41, LobbyStr(kLobbyUserId) + LobbyStr(kUser) + LobbyU8(3))));
    ASSERT_TRUE(Until([&] { return !s.m_lobbyStart->IsVisible(); })) << "still not ready";
    driver.Mark("ready in the room");
    ASSERT_TRUE(lobby.Push(LobbyFrame(44)));
    ASSERT_TRUE(lobby.Push(LobbyFrame(50, LobbyStr("127.0.0.1") + LobbyU16(gamePort - 1) + LobbyU16(gamePort) +
                                              LobbyU32(100))));

    // The connection, the wait for the start, the race's loading.
    ASSERT_TRUE(Until([&] { return driver.StateName() == "GS_Race_Load"; })) << Where();
    driver.Mark("race loading (GS_Race_Load)");
    EXPECT_EQ(gameServer.Await("CONNECTED", 5000, [] {}).rfind("CONNECTED", 0), 0u);
    EXPECT_EQ(gameServer.Await("LOADING", 5000, [] {}), "LOADING");
    ASSERT_TRUE(Until([&] { return driver.StateName() == "GS_Race"; })) << Where();
    driver.Mark("countdown (GS_Race)");
    Game& game = *driver.GetGame();
    EXPECT_EQ(game.GetSelectedTrack(), kTrackRow);
    EXPECT_EQ(GetRaceManager()->m_nPlayerIdx, 1);
    EXPECT_EQ(GetRacerCount(), 2) << "the server's car and the player's";

    // The synchronised start on both sides.
    ASSERT_TRUE(driver.ToGo(error)) << error;
    EXPECT_EQ(gameServer.Await("GO", 10000, [] {}), "GO");
    ASSERT_NE(driver.PlayerCar(), nullptr);
    EXPECT_EQ(driver.PlayerCar(), GetRacer(GetRaceManager()->m_nPlayerIdx));

    // The finish: the debriefing over the race, the server's place for the
    // player, and the result on the statistics: its experience added to the
    // player's score, which comes back as the online level.
    ASSERT_TRUE(Until([&] { return driver.StateName() == "GS_DebriefMP"; })) << Where();
    driver.Mark("debriefing (GS_DebriefMP)");
    ASSERT_TRUE(Until([&] { return driver.PlayerCar()->m_finishPosition > 0; })) << "no place from the server";
    EXPECT_EQ(driver.PlayerCar()->m_finishPosition, 1);
    EXPECT_EQ(gameServer.Await("FINISHED", 1000, [] {}).rfind("FINISHED 1 ", 0), 0u);
    const int points = GameStatsComponent::GetExperienceReward(1, 2);
    ASSERT_TRUE(Until([&] { return ProgressionUnlocks::GetRecord().levelCount == 12 + points; }))
        << ProgressionUnlocks::GetRecord().levelCount;
    const std::vector<std::string> results = web.TextsOf("g|101");
    ASSERT_EQ(results.size(), 2u) << "the race's result went up once";
    EXPECT_EQ(Field(results[1], "xp"), std::to_string(points));
    EXPECT_EQ(Field(results[1], "wins"), "1");
    EXPECT_EQ(web.ScoreOf(kUser), 12 + points);

    // Every state of the road, in order, once each time it came on top.
    std::printf("%s", driver.MarkTable().c_str());
    const std::vector<std::string> road = {"GS_MenuMain",
                                           "GS_MPMain",
                                           "GS_MPOnlineLogin",
                                           "GS_MPOnlineLoginPanel",
                                           "GS_MPOnlineMain",
                                           "GS_MPOnlineLeaderboard",
                                           "GS_MPOnlineMain",
                                           "GS_MPOnlineSelectCondition",
                                           "GS_MPOnlineLobbyRoom",
                                           "GS_MPOnlineClientConnectToServer",
                                           "GS_MPOnlineClientWaitingStart",
                                           "GS_Race_Load",
                                           "GS_Race",
                                           "GS_DebriefMP"};
    EXPECT_EQ(states, road);
    driver.SetFrameDrawnHook(nullptr);
    EXPECT_TRUE(driver.Quit());
}

} // namespace
