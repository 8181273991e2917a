// The online screens on the real game: the account page (15), the login
// steps (14), the online main menu (16), the leaderboards (18), the lobby
// browser (19), the room (20), the friends list (21), the connection to the
// game server (22) and the wait for the start (23). The online services'
// account, lobby and statistics objects are the real classes with their
// requests recorded instead of sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "FrontEndStateFixture.h"
#include "Network/Comms.h"
#include "Network/GameStatsComponent.h"
#include "Network/MpProtocol.h"
#include "Network/NetworkSettings.h"
#include "Network/QVLive.h"
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinUserFriend.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/IDevice.h"
#include "application/Application.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "data/TrackList.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "profile/ProfileSeams.h"
#include "profile/ProgressionUnlocks.h"
#include "states/MenuMainState.h"
#include "states/MpLocalStates.h"
#include "states/MpOnlineStates.h"
#include "states/MpSetupStates.h"
#include "support/GameDataWriters.h"
#include "support/ImageFileWriters.h"
#include "support/MpPacketWriter.h"
#include "support/NetworkFakes.h"
#include "support/network/NetworkTestSupport.h"
#include "support/online/FakeLobbyServer.h"
#include "ui/TextManager.h"
#include "zorvex/IDevice.h"

using namespace frontendtest;
using statestest::ClickList;
using statestest::ClickToggle;
using statestest::Count;
using testsupport::LobbyStr;
using testsupport::LobbyU16;
using testsupport::LobbyU32;
using testsupport::LobbyU8;

namespace {

// ---- what needs no game ------------------------------------------------------------------

TEST(OnlineTypingTest, KeysChangeTheFieldByLayoutShiftAndKind) {
    // Each row is one released key: the field's text before it, the key code, the text the system
    // gives for that key, and three switches for Shift, French layout and password field. The
    // result is the whole field afterwards, so a refused key shows as an unchanged start text.
    struct Case {
        const char* start;
        int key;
        const char* text;
        bool shift, french, password;
        const char* result;
    };
    // Thirty-one characters are the most a field takes, so the row that uses this text expects the
    // B to be dropped. The string must outlive the table, because the rows keep its c_str()
    // pointer and not a copy.
    const std::string full(31, 'a');
    // Letters go into a plain field as capitals whether Shift is held or not, while a password
    // field makes them small without Shift. The text alone does not decide: on the French layout
    // key 187 arrives with "=" but types "_" with Shift and nothing without, and the digit 2
    // arrives with an accented letter as its text.
    const Case cases[] = {
        {"ab", 'C', "C", false, false, false, "abC"},
        {"ab", 'C', "C", false, false, true, "abc"},
        {"ab", 'C', "C", true, false, true, "abC"},
        {"ab", '7', "7", false, false, false, "ab7"},
        {"ab", 127, "", false, false, false, "a"},
        {"", 127, "", false, false, false, ""},
        {full.c_str(), 'B', "B", false, false, false, full.c_str()},
        {"ab", 'B', "Bee", false, false, false, "ab"},  // a named key without Shift
        {"ab", '2', "\xC3\xA9", false, true, false, "ab"},  // French digit without Shift
        {"ab", '2', "\xC3\xA9", true, true, false, "ab2"},
        {"ab", 187, "=", true, true, false, "ab_"},
        {"ab", 187, "=", false, true, false, "ab"},
        {"ab", 186, "M", false, true, true, "abm"},
        {"ab", 186, "M", true, true, true, "abM"},
        {"ab", 186, "M", false, true, false, "abM"},
        {"ab", 135, "_", false, false, false, "ab_"},
        {"ab", 135, "_", false, true, false, "ab"},
        {"ab", 32, " ", false, false, false, "ab"},
    };
    // The field is a fresh copy for each row, so the rows do not build on one another and can be
    // reordered or extended freely.
    for (const Case& c : cases) {
        std::string field = c.start;
        mponline::ApplyTypedKey(field, c.key, c.text, c.shift, c.french, c.password);
        EXPECT_EQ(field, c.result) << c.start << " key " << c.key << " shift " << c.shift << " french " << c.french;
    }
    // A field that holds more than 30 characters takes no more: at most 31.
    std::string typed(30, 'x');
    // The length is tested before the key is added: 30 characters let one more in and make 31, and
    // the next key finds 31 and is refused. Deleting is not held back by the limit.
    mponline::ApplyTypedKey(typed, 'Y', "Y", false, false, false);
    EXPECT_EQ(typed, std::string(30, 'x') + "Y") << "the 31st character still goes in";
    mponline::ApplyTypedKey(typed, 'Z', "Z", false, false, true);
    EXPECT_EQ(typed.size(), 31u) << "a 32nd does not";
    mponline::ApplyTypedKey(typed, 127, "", false, false, false);
    EXPECT_EQ(typed.size(), 30u) << "deleting still works";
}

TEST(OnlineTypingTest, TheNameFieldShowsTheLast13CharactersInCapitals) {
    // Thirteen letters fit whole. With fourteen the first one, the a, drops out at the front, so
    // the end being typed stays in view.
    EXPECT_EQ(mponline::NameFieldText("abcdefghijklm"), "ABCDEFGHIJKLM");
    EXPECT_EQ(mponline::NameFieldText("abcdefghijklmn"), "BCDEFGHIJKLMN");
    EXPECT_EQ(mponline::NameFieldText(""), "");
}

TEST(OnlineTablesTest, BoardsFlagsScoresStatusesAndCars) {
    // Pages and boards are numbered differently: page 0 shows board 11 and page 3 board 14, while
    // the last page, 14, shows board 10. Code that needs a board number has to go through this
    // mapping and not use the page.
    EXPECT_EQ(mponline::BoardOfPage(0), 11);
    EXPECT_EQ(mponline::BoardOfPage(3), 14);
    EXPECT_EQ(mponline::BoardOfPage(14), 10);
    struct Flag {
        const char* code;
        int frame;
    };
    // Frame 1 is the US flag and also the answer for a code that is not in the table, an empty
    // code and a null pointer, so callers need not check the country text first.
    for (const Flag f : {Flag{"US", 1}, Flag{"AR", 2}, Flag{"GB", 80}, Flag{"ZH", 85}, Flag{"XX", 1}, Flag{"", 1},
                         Flag{nullptr, 1}, Flag{"us", 1}})
        EXPECT_EQ(mponline::CountryFlagFrame(f.code), f.frame) << (f.code ? f.code : "null");
    // 62 * 60000 + 3456 is 3723456 ms: 62 minutes, 3 seconds and 456 ms. Minutes run on past 59
    // instead of turning into hours. Boards 3 and 10 show such times, while boards 11 and 2 print
    // the same kind of number as it is, a negative one included.
    EXPECT_EQ(mponline::ScoreText(3, 62 * 60000 + 3456), "62:03:456");
    EXPECT_EQ(mponline::ScoreText(10, 59999), "00:59:999");
    EXPECT_EQ(mponline::ScoreText(11, 62 * 60000 + 3456), "3723456");
    EXPECT_EQ(mponline::ScoreText(2, -5), "-5");
    // Values outside the known range share the text of 0 and 1, so an unexpected status from the
    // service still gives a row something to show.
    for (int status : {-1, 0, 1, 4}) EXPECT_EQ(mponline::FriendStatusText(status), 0x500A5);
    EXPECT_EQ(mponline::FriendStatusText(2), 0x500A6);
    EXPECT_EQ(mponline::FriendStatusText(3), 0x500A7);
    struct Car {
        const char* parameter;
        int car;
    };
    // The car is the whole number before the first bar and must lie below the count of 15, so 14
    // is the last good one and 15 gives -1. A missing bar is accepted, but an empty number, a
    // sign, a letter, a leading space or a number too large for an int gives -1 and not some car.
    for (const Car c : {Car{"3|1", 3}, Car{"0", 0}, Car{"14|2", 14}, Car{"15|0", -1}, Car{"", -1}, Car{"-1|0", -1},
                        Car{"x|1", -1}, Car{"99999999999|1", -1}, Car{"|4", -1}, Car{" 3|1", -1}})
        EXPECT_EQ(mponline::MemberCarId(c.parameter, 15), c.car) << c.parameter;
}

// Standard Base64 with "=" padding.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four characters. The last group may have only one or two bytes left, and
    // left then says how many of its characters carry data.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        // Missing bytes count as zero so that the group is 24 bits wide in every round. A lone
        // byte 0x80 gives 0x800000.
        for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < left ? bytes[i + k] : 0u);
        // One byte fills two characters, two bytes fill three, hence k <= left; the rest is
        // padding. For the lone byte 0x80 the six-bit values are 32 and 0, which gives "gA==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= left ? kAlphabet[group >> (18 - 6 * k) & 63] : '=';
    }
    return out;
}

// An avatar text as the service sends it: one leading character, then the
// picture, a TGA of that size, in Base64.
std::string AvatarText(std::uint16_t width, std::uint16_t height) {
    testsupport::TgaFile tga;
    tga.width = width;
    tga.height = height;
    // Four bytes for each pixel, all the same value, so a 4 by 2 picture has 32 bytes. The tests
    // tell avatars apart by their width, not by their colours. The cast comes first so that the
    // product is worked out in size_t.
    tga.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0x80);
    return "x" + Base64(testsupport::WriteTga(tga));
}

int EncodedLength(CLobbyParameterAndQuery& query) {
    // encode() reports the length through its argument and returns an array that the caller must
    // free; the unique_ptr does so with delete[]. The tests compare the size alone, which tells
    // how many conditions a query carries.
    int length = 0;
    std::unique_ptr<std::uint8_t[]> bytes(query.encode(length));
    return length;
}

// ---- the online objects the screens talk to -----------------------------------------------

// The account observer with its requests recorded; tests give the answers
// through the observer's own callbacks.
class RecordingAccount : public CQVLive {
public:
    // The request stays busy until a test sets another status or calls one of the answer
    // callbacks. This lets a test look at a screen while it waits and then choose the outcome.
    bool Login() override {
        calls.push_back("login");
        SetRequestStatus(kQVLiveBusy);
        return true;
    }
    void RequestLobbyServer() override {
        calls.push_back("lobby server");
        // The operation is marked before the status turns busy, so that an answer a test gives
        // later meets a lobby server request under way. The last test relies on this when it
        // answers with number 107 and then expects the friends request.
        SetOperation(kQVLiveLobbyServer, kQVLiveLogin);
        SetRequestStatus(kQVLiveBusy);
    }
    bool GetFriends() override {
        calls.push_back("friends");
        SetRequestStatus(kQVLiveBusy);
        return true;
    }
    void SignOut(bool force) override { calls.push_back(force ? "sign out forced" : "sign out"); }
    // The per-frame work of the base class is left out, so a status set by a test stands until the
    // screen reads it in the next frame.
    void Update() override {}
    std::vector<std::string> calls;
};

// A reply body as the lobby client hands it over.
struct LobbyReply {
    // The length is passed along because the bodies are binary: a LobbyU32(0) inside one is made
    // of zero bytes and would cut short anything read as plain text.
    explicit LobbyReply(const std::string& bytes) { packet.setData(bytes.data(), static_cast<int>(bytes.size())); }
    // Taking the address of a reply gives the packet the lobby callbacks expect, which is why the
    // code below can write &login or &list. The address of the LobbyReply object itself would need
    // std::addressof.
    DataPacket* operator&() { return &packet; }
    DataPacketLobby packet;
};

// The fields are written one after another with no names or markers, so their order and widths
// must match what the lobby client reads. In the parameter text the tests use the first number as
// the track and the fourth as the race type: "7|6|1|6|3|0" is a lobby on track 7 with race type 6.
std::string RoomRecord(int id, const std::string& name, int maxPlayers, int started, int players,
                       const std::string& parameter) {
    return LobbyU32(id) + LobbyStr("master") + LobbyStr(name) + LobbyU8(maxPlayers) + LobbyU8(started) + LobbyU8(1) +
           LobbyU8(0) + LobbyU32(players) + LobbyU32(0) + LobbyStr(parameter) + LobbyU32(0);
}
// Status 3 is a ready player and 2 one who is not, as the room tests show. The parameter begins
// with the player's car, so "3|1" stands for car 3.
std::string MemberRecord(const std::string& id, const std::string& nick, int status, const std::string& parameter) {
    return LobbyStr(id) + LobbyStr(nick) + LobbyU8(status) + LobbyStr(parameter);
}

// The lobby with its commands recorded and nothing sent.
class OnlineRecordingLobby : public CLobbySkin {
public:
    // A new lobby is already logged in. The state is first set to logging in, as if the request
    // were under way, and the reply then names the own player "me". Member records with that id
    // are therefore the own row in the room tests. Connect() only records, so the address given
    // here is not used by it.
    OnlineRecordingLobby() : CLobbySkin(FriendNameList(), "socket://127.0.0.1:1", "account", 1, 1) {
        SetLobbyState(kLobbyLoggingIn, kLobbyNotConnected);
        LobbyReply login(LobbyStr("me") + LobbyStr("Me"));
        OnMPLobbyLogin(&login);
    }
    void Connect() override { calls.push_back("connect"); }
    void GetLobbyList() override {
        // The text tells whether a query object was set when the list was asked for. It does not
        // say what the query holds; the tests look into that with EncodedLength().
        calls.push_back(std::string("list ") + (GetListQuery().query ? "query" : "none"));
    }
    // This records the join and does not pass it on, so the lobby's own state does not move. A
    // test that needs the player really in a room uses Joined(), which calls the base version.
    void JoinLobby(int index, int flag, const char* value) override {
        calls.push_back("join " + std::to_string(index) + " " + std::to_string(flag) + " " + value);
    }
    void LeaveLobby() override { calls.push_back("leave"); }
    void SetReady() override { calls.push_back("ready"); }
    void SetNotReady() override { calls.push_back("not ready"); }
    void KickOut(const char* id) override { calls.push_back(std::string("kick ") + id); }
    void LaunchLobbyGame() override { calls.push_back("launch"); }
    // The waiting sub-state stands in for a search under way. Without it the browser could take
    // the lookup as finished before Found() gives the answer.
    void GetLobbyForName(const char* name) override {
        calls.push_back(std::string("find ") + name);
        SetOnlineSubState(kLobbyWaiting);
    }
    // The wish to leave is kept in the recorded text only: the base class gets false in both cases
    // and settles the error, and a leave a screen asks for on its own shows up as a separate
    // "leave" entry.
    void AcknowledgeError(bool leave) override {
        calls.push_back(leave ? "settle leaving" : "settle");
        CLobbySkin::AcknowledgeError(false);
    }
    void Disconnect() override { calls.push_back("disconnect"); }

    // Rooms as a search finds them.
    void Found(const std::vector<std::string>& rooms) {
        // The state is put into the search before the reply is handed over, the same order as in a
        // real exchange. The reply is a count followed by the records, so an empty vector is a
        // count of 0, the answer of a search without results.
        SetLobbyState(kLobbyListB, kLobbyIdle);
        std::string bytes = LobbyU32(static_cast<int>(rooms.size()));
        for (const std::string& room : rooms) bytes += room;
        LobbyReply list(bytes);
        OnMPGetLobbyList(&list, 2);
    }
    // In a room as its host (the own record not ready) or as a joined player.
    void Host() {
        Found({RoomRecord(7, "room|x", 4, 0, 1, "1|4|1|0|3|0")});
        // This is the recording override, so Host() leaves a "join 0 2 " entry in calls. Tests
        // that count or compare the whole list have to allow for it. Room number 7 appears in both
        // the found record and the create reply, which ties the two together.
        JoinLobby(0, 2, "");
        SetLobbyState(kLobbyCreating, kLobbyIdle);
        LobbyReply created(LobbyU32(7));
        OnMPCreateLobby(&created);
    }
    // The count must equal the number of records in members, because it is written both into the
    // room's player number and in front of the member list.
    void Joined(const std::string& members, int count) {
        Found({RoomRecord(7, "room|x", 4, 0, count, "1|4|1|0|3|0")});
        // The base version is named outright, since the override would only record the call. So
        // the lobby takes room 0 of the list as its own and no join entry appears in calls.
        CLobbySkin::JoinLobby(0, 2, "");
        SetLobbyState(kLobbyJoining, kLobbyIdle);
        LobbyReply join(LobbyU32(count) + members);
        OnMPJoinLobby(&join);
    }
    // This hands over a message the server sends unasked. The tests use 17 for a player who came
    // in, 41 for a changed status, 44 for the launch and 50 for the game server's address.
    void Push(int type, const std::string& bytes) {
        LobbyReply body(bytes);
        OnMPProcessPushMessages(&body, type);
    }
    std::vector<std::string> calls;
};

// The shell's account store, recorded.
class RecordingShell : public ShellSeam {
public:
    explicit RecordingShell(ShellSeam& inner) : m_inner(inner) {}
    // Paths come from the real shell, but accounts do not: saving and loading stay in memory, so
    // the tests neither read nor overwrite an account stored on the machine they run on.
    std::string GetSaveFilePath(const char* name) const override { return m_inner.GetSaveFilePath(name); }
    int SaveAccount(const std::string& user, const std::string& password, bool remember) const override {
        saved.push_back(user + "/" + password + "/" + (remember ? "1" : "0"));
        // The three values pick the constructor that sets has, so an account counts as stored from
        // the first save on, even when its password is empty. The members are mutable because the
        // seam declares these methods const.
        stored = {user, password, remember};
        return 0;
    }
    int LoadAccount(std::string& user, std::string& password, bool& remember) const override {
        // With nothing stored the result is -1 and the caller's three variables keep their values;
        // 0 means that all of them were filled.
        if (!stored.has) return -1;
        user = stored.user;
        password = stored.password;
        remember = stored.remember;
        return 0;
    }
    struct Stored {
        Stored() = default;
        Stored(std::string u, std::string p, bool r) : has(true), user(std::move(u)), password(std::move(p)), remember(r) {}
        bool has = false;
        std::string user, password;
        bool remember = false;
    };
    mutable std::vector<std::string> saved;
    mutable Stored stored;

private:
    ShellSeam& m_inner;
};

class MpOnlineTest : public FrontEndStateTest {
protected:
    void SetUp() override {
        FrontEndStateTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would go on with a game that did not start.
        if (HasFatalFailure()) return;
        online = GetOnlineServices();
        // The services object outlives a single test, so its pointers, flags and account texts are
        // kept here and written back by TearDown().
        saved.account = online->m_pQVLive;
        saved.stats = online->m_statsObserver;
        saved.config = online->m_configObserver;
        saved.ready = online->m_isReady;
        saved.remember = online->m_rememberLogin;
        std::copy(std::begin(online->m_savedUserName), std::end(online->m_savedUserName), saved.user);
        std::copy(std::begin(online->m_savedPassword), std::end(online->m_savedPassword), saved.password);
        online->m_pQVLive = &account;
        // The statistics and the lobby start out as null, so that a test can see whether the login
        // steps created them. Tests of later screens put their own in place with NewLobby() and
        // NewStats().
        online->m_statsObserver = nullptr;
        online->m_configObserver = nullptr;
        online->m_isReady = 1;
        online->m_lobbySkin = nullptr;
        previousShell = &GetShellSeam();
        shell = std::make_unique<RecordingShell>(*previousShell);
        SetShellSeam(shell.get());
        // The plus sign turns the lambda into a plain function pointer. Fixing the answer to false
        // keeps the typing tests independent of the keyboard layout of the machine.
        mponline::SetFrenchLayoutQuery(+[] { return false; });
        mp->m_bOnlineMode = true;
        g_bQuickRaceLobby = 0;
        EndAutoLogin();
        Take();
    }
    void TearDown() override {
        if (!kit.IsStarted()) return FrontEndStateTest::TearDown();  // nothing was set up
        mponline::SetFrenchLayoutQuery(nullptr);
        mponline::SetInvitationSender(nullptr);
        SetShellSeam(previousShell == shell.get() ? nullptr : previousShell);
        g_bQuickRaceLobby = 0;
        EndAutoLogin();
        // Objects made during the test, by a helper or by a screen, are deleted here, but the ones
        // that were in place before it are left alone. Comparing the pointers tells the two apart,
        // and deleting null does nothing.
        if (online->m_lobbySkin != savedLobby) delete online->m_lobbySkin;
        online->m_lobbySkin = nullptr;
        if (online->m_statsObserver != saved.stats) delete online->m_statsObserver;
        online->m_statsObserver = saved.stats;
        // The recording account is a member of this fixture, so the services must have their
        // former pointer back before the fixture is destroyed.
        online->m_pQVLive = saved.account;
        online->m_configObserver = saved.config;
        online->m_isReady = saved.ready;
        online->m_rememberLogin = saved.remember;
        std::copy(std::begin(saved.user), std::end(saved.user), online->m_savedUserName);
        std::copy(std::begin(saved.password), std::end(saved.password), online->m_savedPassword);
        online->gameServerHost[0] = 0;
        online->gameServerPort = 0;
        // The whole progress record is put back, because tests unlock every car or change the
        // level in it.
        ProgressionUnlocks::GetRecord() = savedRecord;
        FrontEndStateTest::TearDown();
    }
    void Wire(FrontEndMenuScreens& s) override {
        // Tables get their columns before they are used: the tests read cells up to column 4 of
        // the boards and the lobbies, and up to column 2 of the players and the friends.
        boardList.SetColumnCount(5);
        lobbies.SetColumnCount(5);
        players.SetColumnCount(3);
        friendList.SetColumnCount(3);
        Put(s, s.m_onlineLoginName, &nameField);
        Put(s, s.m_onlineLoginPassword, &passwordField);
        Put(s, s.m_onlineLoginSubmit, &loginSprite);
        Put(s, s.m_onlineLoginLinkA, &linkA);
        Put(s, s.m_onlineLoginLinkB, &linkB);
        Put(s, s.m_onlineLoginRemember, &remember);
        Put(s, s.m_onlineLoginBack, &loginBack);
        Put(s, s.m_loginPanelBack, &panelBack);
        Put(s, s.m_messageBoxBack, &messageBack);
        Put(s, s.m_messageBoxText, &message);
        Put(s, s.m_onlineMainQuickRace, &quickRace);
        Put(s, s.m_onlineMainCreate, &create);
        Put(s, s.m_onlineMainJoin, &join);
        Put(s, s.m_onlineMainLeaderboard, &leaderboards);
        Put(s, s.m_onlineMainBack, &mainBack);
        Put(s, s.m_leaderboardTitle, &boardTitle);
        Put(s, s.m_leaderboardPrev, &boardPrev);
        Put(s, s.m_leaderboardNext, &boardNext);
        Put(s, s.m_leaderboardTable, &boardList);
        Put(s, s.m_leaderboardView, &boardView);
        Put(s, s.m_leaderboardBack, &boardBack);
        Put(s, s.m_raceSearchTable, &lobbies);
        Put(s, s.m_raceSearchRefresh, &refresh);
        Put(s, s.m_raceSearchJoin, &joinLobby);
        Put(s, s.m_raceSearchConditions, &filter);
        Put(s, s.m_raceSearchBack, &browserBack);
        Put(s, s.m_raceConditionsTrackImage, &trackImage);
        Put(s, s.m_raceConditionsTrackName, &trackName);
        Put(s, s.m_raceConditionsChoiceA, &raceType);
        Put(s, s.m_raceConditionsChoiceB, &carClass);
        Put(s, s.m_raceConditionsPrevTrack, &prevTrack);
        Put(s, s.m_raceConditionsNextTrack, &nextTrack);
        Put(s, s.m_raceConditionsOk, &filterOk);
        Put(s, s.m_raceConditionsBack, &filterBack);
        Put(s, s.m_lobbyPlayers, &players);
        Put(s, s.m_lobbyGarage, &garage);
        Put(s, s.m_lobbyControls, &controls);
        Put(s, s.m_lobbyStart, &start);
        Put(s, s.m_lobbyKick, &kick);
        Put(s, s.m_lobbyFriends, &friendsButton);
        Put(s, s.m_lobbyBack, &roomBack);
        Put(s, s.m_friendsTable, &friendList);
        Put(s, s.m_friendsInvite, &invite);
        Put(s, s.m_friendsBack, &friendsBack);
        Put(s, s.m_inviteSentBack, &inviteClose);
        // The choices are added only while there are none, so wiring the same widgets again does
        // not double them. Their order matters: the filter test picks entries by index, and entry
        // 1 of the race types is the one that lists the drift tracks.
        if (raceType.GetStringIdCount() == 0) {
            for (int item : {0x50081, 0x50082, 0x50083, 0x50084, 0x50095}) raceType.AddStringId(item);
            for (int item : mproom::kClassItems) carClass.AddStringId(item);
        }
    }
    Application& app() { return *Application::GetInstance(); }
    // A key released through the application's event path.
    void Release(int key, bool shift = false) {
        // The event says that the key is up, because the fields take a key when it is released. No
        // frame runs here, so a test can put several releases between two frames.
        zorvex::SEvent event{};
        event.EventType = zorvex::EET_KEY_INPUT_EVENT;
        event.KeyInput.Key = key;
        event.KeyInput.PressedDown = false;
        event.KeyInput.Shift = shift;
        app().onEvent(event);
    }
    // A key released and one frame.
    void Type(int key, bool shift = false) {
        Release(key, shift);
        kit.RunFrames(1, 33);
    }
    // The account page opened, the name and the password typed on the
    // letter keys, and the login sprite clicked.
    void LogInOnTheAccountPage(const std::string& name, const std::string& password) {
        Open(15);
        Click(nameField);
        // Key codes for letters are those of the capitals, so the text is turned into capitals for
        // typing; the fields and the login bring it back to small letters. The cast to unsigned
        // char is needed because toupper is not defined for negative values.
        for (char ch : name) Type(std::toupper(static_cast<unsigned char>(ch)));
        Click(passwordField);
        for (char ch : password) Type(std::toupper(static_cast<unsigned char>(ch)));
        Click(loginSprite);
    }
    // The back key held for a frame and released in the next.
    void Escape() {
        game().SetKeyState(1, keybits::kPause, 0);
        // The two frames of this helper add 66 ms to the elapsed time that some screens compare
        // before they accept the key. Tests that reset the counter first have to reckon with them.
        kit.RunFrames(1, 33);
        game().SetKeyState(0, keybits::kPause, 0);
        kit.RunFrames(1, 33);
    }
    void SetAccount(const char* user, const char* password) {
        // Clearing first removes what is left of a longer earlier text, and copying at most 63
        // characters keeps a zero at the end, since strncpy adds none when the text is too long.
        std::fill(std::begin(online->m_savedUserName), std::end(online->m_savedUserName), '\0');
        std::fill(std::begin(online->m_savedPassword), std::end(online->m_savedPassword), '\0');
        std::strncpy(online->m_savedUserName, user, 63);
        std::strncpy(online->m_savedPassword, password, 63);
    }
    OnlineRecordingLobby* NewLobby() {
        // The services own the lobby, so the former one is deleted first unless it was there
        // before the test. The returned pointer is good until the next NewLobby(), until a screen
        // drops its online objects, or until TearDown().
        if (online->m_lobbySkin != savedLobby) delete online->m_lobbySkin;
        auto* lobby = new OnlineRecordingLobby();
        online->m_lobbySkin = lobby;
        return lobby;
    }
    GameStatsComponent* NewStats() {
        // The same ownership rule as for the lobby applies. The observer stays with the services
        // and the caller gets the statistics part inside it, which is what the screens read.
        if (online->m_statsObserver != saved.stats) delete online->m_statsObserver;
        online->m_statsObserver = new StatsObserver("racer", 1);
        return online->m_statsObserver->GetStats();
    }
    int Elapsed() { return app().GetElapsedCounter(); }
    void StartAutoLogin(bool create, const char* name) {
        // State 2 is an automatic login in progress; 0 means there is none. The last place of the
        // name buffer is not written, so the zero that EndAutoLogin() left at the start of the
        // text or an earlier end is not overrun.
        g_nAutoLoginState = 2;
        g_bAutoLoginCreate = create;
        std::strncpy(g_autoLoginName, name, kAutoLoginNameSize - 1);
    }
    static void EndAutoLogin() {
        g_nAutoLoginState = 0;
        g_bAutoLoginCreate = false;
        g_autoLoginName[0] = '\0';
    }
    // The page on top of the stack as it stands, queued moves not run.
    int TopPage() { return menus->GetStack().empty() ? -1 : menus->GetStack().back()->GetId(); }
    // Frames (with a short real pause each, for the sockets) until the
    // condition holds; false after 3 s.
    template <class Condition>
    bool FramesUntil(Condition condition) {
        // The condition is asked before the first frame, so nothing runs when it already holds,
        // and once more after the last one. 300 rounds with a pause of 10 ms make the 3 s, while
        // the game's own clock moves on by 300 * 33 ms, almost 10 s.
        for (int i = 0; i < 300; ++i) {
            if (condition()) return true;
            kit.RunFrames(1, 33);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    OnlineServices* online = nullptr;
    RecordingAccount account;
    // The two text arrays have to be at least as large as those of the services, since SetUp()
    // copies the whole arrays and not just the text in them.
    struct Saved {
        CQVLive* account = nullptr;
        StatsObserver* stats = nullptr;
        ServerConfigObserver* config = nullptr;
        std::uint8_t ready = 0, remember = 0;
        char user[64] = {};
        char password[165] = {};
    } saved;
    // This is a plain pointer to the seam that was active before; the recording shell forwards to
    // it, so it must stay valid for the whole test.
    ShellSeam* previousShell = nullptr;
    std::unique_ptr<RecordingShell> shell;
    // The copy is made when the fixture is constructed, before SetUp() or a test can change the
    // record.
    ProgressionUnlocks savedRecord = ProgressionUnlocks::GetRecord();

    // The widgets belong to the fixture and not to the game; Wire() gives the screens pointers to
    // them. One set serves the whole test, so texts and selections can carry over from one case of
    // a loop to the next unless the test resets them.
    ClickSprite nameField, passwordField, loginSprite, linkA, linkB, loginBack, panelBack, messageBack;
    ClickToggle remember;
    MenuScrollText message{nullptr, -1, 11};
    ClickButton quickRace, create, join, leaderboards;
    ClickSprite mainBack, boardPrev, boardNext, boardBack;
    MenuText boardTitle{nullptr, -1, 10};
    ClickList boardList, lobbies, players, friendList;
    ClickButton boardView, refresh, joinLobby, filter, garage, controls, start, kick, friendsButton, invite;
    ClickSprite browserBack, raceType, carClass, prevTrack, nextTrack, filterOk, filterBack, roomBack, friendsBack,
        inviteClose;
    MenuPicture trackImage{nullptr, -1, 13};
    MenuText trackName{nullptr, -1, 10};
};

// ---- the account page -------------------------------------------------------------------

TEST_F(MpOnlineTest, TypingFillsTheFieldsAsTheyShowThem) {
    remember.SetOn(false);
    Open(15);
    ASSERT_TRUE(Top()->IsNamed("GS_MPOnlineLogin"));
    auto& login = *static_cast<GS_MPOnlineLogin*>(Top());
    Click(nameField);
    // State 3 marks the field being edited. When the password field is clicked further down, the
    // name field falls back to 2 and the password field takes 3.
    EXPECT_EQ(nameField.GetState(), 3);
    for (int key : {'R', 'A', 'C', 'E', 'R', '1'}) Type(key);
    EXPECT_EQ(login.GetTypedName(), "RACER1");
    EXPECT_EQ(nameField.GetText(), "RACER1");
    Type(127);
    EXPECT_EQ(login.GetTypedName(), "RACER");
    for (int i = 0; i < 40; ++i) Type('Q');
    // Five letters are in the field already, so 26 of the 40 typed ones fit before the limit of
    // 31. The widget shows the last 13 characters, by now all Q.
    EXPECT_EQ(login.GetTypedName(), "RACER" + std::string(26, 'Q'));
    EXPECT_EQ(nameField.GetText(), "QQQQQQQQQQQQQ");

    // The password: small letters without Shift, shown as dashes only.
    Click(passwordField);
    EXPECT_EQ(nameField.GetState(), 2);
    EXPECT_EQ(passwordField.GetState(), 3);
    Type('P');
    Type('W', true);
    Type('9');
    EXPECT_EQ(login.GetTypedPassword(), "pW9");
    // The typed password reaches the services while it is being typed, before the login sprite is
    // clicked. The widget gets one dash for each character.
    EXPECT_STREQ(online->m_savedPassword, "pW9");
    EXPECT_EQ(passwordField.GetText(), "---");
    EXPECT_EQ(login.GetTypedName().size(), 31u) << "keys go to the field being edited";

    // On a French layout a digit types only with Shift.
    mponline::SetFrenchLayoutQuery(+[] { return true; });
    Type('2');
    // The digit released without Shift is refused on this layout, so the password still has three
    // characters. The same key with Shift then adds the 2.
    EXPECT_EQ(login.GetTypedPassword(), "pW9");
    Type('2', true);
    EXPECT_EQ(login.GetTypedPassword(), "pW92");
}

TEST_F(MpOnlineTest, TenKeysReleasedWithinOneFrameAllReachTheFieldInOrder) {
    // A quick typist: the releases of several keys come between two frames.
    remember.SetOn(false);
    Open(15);
    ASSERT_TRUE(Top()->IsNamed("GS_MPOnlineLogin"));
    auto& login = *static_cast<GS_MPOnlineLogin*>(Top());
    // Keys released before the field is chosen do not go into it.
    Release('X');
    Click(nameField);
    for (char ch : std::string("SPEEDWAY1")) Release(ch);
    kit.RunFrames(1, 33);
    // The X released before the click is missing from the text, so keys do not wait in the queue
    // for a field to be chosen.
    EXPECT_EQ(login.GetTypedName(), "SPEEDWAY1");
    EXPECT_EQ(nameField.GetText(), "SPEEDWAY1");
    // A deletion among them deletes where it was typed.
    for (const int key : {int('T'), int('E'), int('S'), int('T'), 127, int('E'), int('R'), int('S'), 127, int('S')})
        Release(key);
    kit.RunFrames(1, 33);
    // Traced in order: TEST is added and one deletion leaves TES; E, R and S make TESERS; the
    // second deletion leaves TESER and the last S completes TESERS. Handling the deletions before
    // or after the letters would give another text.
    EXPECT_EQ(login.GetTypedName(), "SPEEDWAY1TESERS");

    // In the password field each key keeps the case it was typed in.
    Click(passwordField);
    // Shift is held for the first, fourth and eighth key. Were it read once a frame instead of
    // stored with each key, all ten letters would have the same case.
    const bool shifts[10] = {true, false, false, true, false, false, false, true, false, false};
    const char keys[] = "TESTERPASS";
    for (int i = 0; i < 10; ++i) Release(keys[i], shifts[i]);
    kit.RunFrames(1, 33);
    EXPECT_EQ(login.GetTypedPassword(), "TesTerpAss");
    EXPECT_EQ(passwordField.GetText(), std::string(10, '-'));
    EXPECT_EQ(login.GetTypedName(), "SPEEDWAY1TESERS") << "keys go to the field being edited";
}

TEST_F(MpOnlineTest, AMissingNameOrPasswordSendsNothing) {
    struct Case {
        const char* name;
        const char* password;
        int text;
    };
    // One of the two texts is missing in each row, so each row can lead to one message only.
    const Case cases[] = {
        {"racer", "", mponline::kTextNoPassword},
        {"", "secret", mponline::kTextNoUserName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string("/") + c.password);
        Fresh();
        remember.SetOn(false);
        LogInOnTheAccountPage(c.name, c.password);
        EXPECT_EQ(message.GetStringId(), c.text);
        EXPECT_EQ(Page(), 38);
        EXPECT_EQ(Requested(), 15);
        // The check is made on the page itself: no login request has reached the account, and the
        // requested screen is still 15.
        EXPECT_TRUE(account.calls.empty());
        // Closing the error page stays on the account page.
        Click(messageBack);
        EXPECT_NE(Page(), 38);
        EXPECT_EQ(Requested(), 15);
    }
    // A good account goes to the login steps with the name in small letters.
    Fresh();
    LogInOnTheAccountPage("racer", "secret");
    EXPECT_EQ(Requested(), 14);
    // The name was typed with the codes of capital letters and shown in capitals, yet it is stored
    // in small letters, ready for the login.
    EXPECT_STREQ(online->m_savedUserName, "racer");
}

TEST_F(MpOnlineTest, ANameOrPasswordTypedPastThirtyOneCharactersLogsInWithWhatTheFieldsHold) {
    // The fields take 31 characters each, and the login goes on with them.
    remember.SetOn(false);
    Open(15);
    ASSERT_TRUE(Top()->IsNamed("GS_MPOnlineLogin"));
    auto& login = *static_cast<GS_MPOnlineLogin*>(Top());
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ";  // 36
    Click(nameField);
    for (char ch : letters) Type(ch);
    Click(passwordField);
    for (char ch : letters) Type(ch);
    // The 31 characters kept are the whole alphabet and then A to E. The widget shows the last 13
    // of them, from position 18 on: S to Z and A to E.
    EXPECT_EQ(login.GetTypedName(), letters.substr(0, 31));
    EXPECT_EQ(nameField.GetText(), letters.substr(18, 13)) << "the last 13 of the name";
    std::string lower = letters.substr(0, 31);
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(login.GetTypedPassword(), lower);
    EXPECT_EQ(passwordField.GetText(), std::string(31, '-'));
    Click(loginSprite);
    EXPECT_NE(Page(), 38) << "no error page for a name that is not empty";
    EXPECT_EQ(Requested(), 14);
    // Name and password were typed with the same keys, so after the name is turned into small
    // letters both stored texts are equal and one expected value serves for both.
    EXPECT_STREQ(online->m_savedUserName, lower.c_str());
    EXPECT_STREQ(online->m_savedPassword, lower.c_str());
}

TEST_F(MpOnlineTest, ARememberedAccountFromTheMultiplayerMenuLogsInAtOnce) {
    SetAccount("racer", "secret");
    online->m_rememberLogin = 1;
    // The account goes into the recording shell, which stands in for a file kept from an earlier
    // run; the page loads it from there when it opens.
    ASSERT_TRUE(online->SaveCredentials());
    remember.SetOn(false);
    // What decides is the screen the player comes from. From screen 7 the remembered account logs
    // in by itself; from screen 16, further down, the toggle is set as well but the page stays, so
    // a player who came back is not sent straight on again.
    GoTo(7);
    GoTo(15);
    ASSERT_EQ(Screen(), 15);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(remember.IsOn());
    EXPECT_EQ(Requested(), 14);

    // From elsewhere the page waits for the player.
    Fresh();
    remember.SetOn(false);
    GoTo(16);
    GoTo(15);
    kit.RunFrames(2, 33);
    EXPECT_TRUE(remember.IsOn());
    EXPECT_EQ(Requested(), 15);
}

TEST_F(MpOnlineTest, TheAccountSpritesOpenTheWebPagesInThePageLanguage) {
    Open(15);
    Take();
    Click(linkB);
    // The expected page is worked out from the game's current language, so the test holds for
    // whichever language the data starts in. The table below pins down single values.
    const int expected = mainmenu::AccountPageLanguage(GetTextManager()->GetLanguage());
    EXPECT_EQ(Count(Take(), "Shell.OpenQvLive " + std::to_string(expected)), 1);
    struct Case {
        int language, page;
    };
    for (const Case c : {Case{2, 1}, Case{9, 7}, Case{1, 0}, Case{8, 8}})
        EXPECT_EQ(mainmenu::AccountPageLanguage(c.language), c.page);
}

// ---- the login steps ------------------------------------------------------------------------

TEST_F(MpOnlineTest, EachRefusalShowsItsTextAndClosingItSignsOut) {
    struct Case {
        int result;
        int text;
    };
    // Four results share the general text and two have texts of their own. 99 stands for a result
    // without special handling, so a number not listed here also ends in a message.
    const Case cases[] = {{27, mponline::kTextLoginFailed}, {-2, mponline::kTextLoginFailed},
                          {41, mponline::kTextLoginFailed}, {99, mponline::kTextLoginFailed},
                          {49, mponline::kTextLoginRefused49}, {67, mponline::kTextLoginRefused67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Fresh();
        account.calls.clear();
        SetAccount("racer", "secret");
        // A lobby and statistics are put in place beforehand so that the end of the case can show
        // that closing the error drops them.
        NewLobby();
        NewStats();
        Open(14);
        EXPECT_EQ(account.calls, (std::vector<std::string>{"login"}));
        kit.RunFrames(1, 33);
        EXPECT_EQ(static_cast<GS_MPOnlineLoginPanel*>(Top())->GetStep(), 2) << "waits while the request runs";
        // Each kind of refusal comes through its own callback: -2 as a network error and 41 as a
        // timeout. The others carry their number in a failed request.
        if (c.result == -2)
            account.OnNetworkError();
        else if (c.result == 41)
            account.OnRequestTimeout(15);
        else
            account.OnRequestFailure(15, c.result);
        kit.RunFrames(1, 33);
        EXPECT_EQ(message.GetStringId(), c.text);
        EXPECT_EQ(Page(), 38);
        Click(messageBack);
        EXPECT_EQ(Requested(), 15);
        EXPECT_EQ(Count(account.calls, "sign out forced"), 1);
        EXPECT_EQ(online->m_lobbySkin, nullptr);
        EXPECT_EQ(online->m_statsObserver, nullptr);
    }
}

TEST_F(MpOnlineTest, TheRememberChoiceDecidesWhetherThePasswordIsKept) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        Fresh();
        shell->saved.clear();
        // An older password is stored first. In the case without the choice it has to be
        // overwritten with an empty one; merely not saving the new password would leave
        // "old-secret" behind and fail the test.
        shell->stored = RecordingShell::Stored("racer", "old-secret", true);
        SetAccount("racer", "secret");
        online->m_rememberLogin = keep ? 1 : 0;
        Open(14);
        ASSERT_FALSE(shell->saved.empty());
        // The entries read user, password and flag. Without the choice the name is still kept, but
        // the password is empty and the flag is 0.
        EXPECT_EQ(shell->saved.back(), keep ? "racer/secret/1" : "racer//0");
        // The login done: the account is saved again, the lobby set-up asked for.
        account.SetRequestStatus(kQVLiveSucceeded);
        kit.RunFrames(1, 33);
        EXPECT_EQ(shell->stored.password, keep ? "secret" : "") << "a password kept before is gone";
        EXPECT_EQ(account.calls.back(), "lobby server");
    }
}

TEST_F(MpOnlineTest, TheStepsCreateTheLobbyUploadAndReadTheLevel) {
    // The board of the level arrives, or is refused: either way the player
    // goes online, at the level read or at the one the profile held.
    const struct {
        const char* name;
        int boardState;
        int level;
    } cases[] = {{"the level read", kStatsOwnRankReceived, 7}, {"the board refused", kStatsFailed, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Level 3 is what the profile held and 7 is what the board text carries, so the final
        // level shows which of the two was used.
        ProgressionUnlocks::GetRecord().levelCount = 3;
        PlayerProfile& p = profile();
        SetAccount("racer", "secret");
        Open(14);
        auto& panel = *static_cast<GS_MPOnlineLoginPanel*>(Top());
        // Escape within 500 ms of the last reset does nothing.
        app().ResetElapsedCounter();
        Escape();
        EXPECT_EQ(Requested(), 14);
        account.SetRequestStatus(kQVLiveSucceeded);
        kit.RunFrames(1, 33);
        // The first success ended the login, and the lobby server request it led to turned the
        // status busy again. This second success answers that request; after it the lobby and the
        // statistics exist and the panel is in step 3.
        account.SetRequestStatus(kQVLiveSucceeded);
        kit.RunFrames(1, 33);
        ASSERT_EQ(panel.GetStep(), 3);
        ASSERT_NE(online->m_lobbySkin, nullptr);
        ASSERT_NE(online->m_statsObserver, nullptr);
        EXPECT_EQ(online->m_lobbySkin->GetLobbyState(), kLobbyConnecting);

        // The lobby connected: the statistics go up, then the level is read.
        OnlineRecordingLobby* lobby = NewLobby();
        // The lobby the panel created is replaced by the recording one, and its finished sub-state
        // stands for a completed connection. That lets step 3 go on without a server.
        lobby->SetOnlineSubState(kLobbyDone);
        p.bestTimes[0] = 0;
        kit.RunFrames(1, 33);
        EXPECT_EQ(panel.GetStep(), 4);
        GameStatsComponent* stats = online->m_statsObserver->GetStats();
        EXPECT_EQ(stats->GetState(), kStatsRecordSent);
        stats->SetState(kStatsRecordAccepted);
        kit.RunFrames(1, 33);
        EXPECT_EQ(panel.GetStep(), 5);
        // The text holds the own entry first, rank 4 with the value 7, and then the rows. It is
        // read in both cases, so in the refused one the level stays at 3 because of the state and
        // not for want of data.
        stats->ParseScoreListWithOwnRank("y|4|x|racer|7|z|4|racer|US|7|");
        stats->SetState(c.boardState);
        kit.RunFrames(1, 33);
        EXPECT_EQ(panel.GetStep(), 0);
        EXPECT_EQ(ProgressionUnlocks::GetRecord().levelCount, c.level);
        EXPECT_EQ(Requested(), 16);
        EXPECT_EQ(Page(), 28);
    }
}

TEST_F(MpOnlineTest, ALoginFromTheShopReturnsToItsPurchaseWithoutALobby) {
    SetAccount("racer", "secret");
    // The saved selection 2 is what tells the login steps that they were opened from the shop. One
    // success is then enough: no lobby server is asked for and the player goes to screen 38 with
    // page 22.
    menus->SetSavedSelection(2);
    Open(14);
    account.SetRequestStatus(kQVLiveSucceeded);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Requested(), 38);
    EXPECT_EQ(Page(), 22);
    EXPECT_EQ(online->m_lobbySkin, nullptr);
    EXPECT_EQ(Count(account.calls, "lobby server"), 0);
}

// ---- the online main menu and the leaderboards -----------------------------------------------

TEST_F(MpOnlineTest, TheMainMenuLeadsOnAndItsBackDropsTheOnlineObjects) {
    OnlineRecordingLobby* lobby = NewLobby();
    Open(16);
    EXPECT_TRUE(mp->m_bOnlineMode);
    Click(quickRace);
    EXPECT_EQ(lobby->calls.back(), "list query");
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyListB);
    EXPECT_EQ(lobby->GetReturnState(), kLobbyIdle);
    // The query object exists, hence the recorded "list query", but it encodes to zero bytes. So a
    // quick race asks for lobbies without any condition, unlike the filter of the browser.
    EXPECT_EQ(EncodedLength(*lobby->GetListQuery().query), 0) << "an empty query";
    EXPECT_EQ(Requested(), 17);

    struct Case {
        ClickButton* button;
        int page, screen;
    };
    for (const Case c : {Case{&create, 41, 9}, Case{&join, 30, 19}, Case{&leaderboards, 29, 18}}) {
        kit.RunFrames(1, 33);
        Open(16);
        Stack({28});
        Click(*c.button);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(Requested(), c.screen);
    }

    kit.RunFrames(1, 33);
    Open(16);
    // Two pages lie on the stack and statistics are created, so leaving has something to take back
    // and something to drop. The lobby from the start of the test is dropped with them.
    Stack({26, 28});
    NewStats();
    app().ResetElapsedCounter();
    Escape();
    EXPECT_EQ(Requested(), 16) << "Escape waits 500 ms";
    // The Escape before added no more than 66 ms after the reset and was ignored. These 600 ms
    // carry the counter past the 500 ms the menu waits for.
    app().AddElapsed(600);
    Escape();
    EXPECT_EQ(Requested(), 15);
    EXPECT_FALSE(mp->m_bOnlineMode);
    EXPECT_EQ(online->m_lobbySkin, nullptr);
    EXPECT_EQ(online->m_statsObserver, nullptr);
}

TEST_F(MpOnlineTest, TheLeaderboardPagesShowsRowsAndFindsTheOwnOne) {
    SetTrackKinds();
    // The stored user name is what the board compares its rows with; without it no row could be
    // found as the own one.
    SetAccount("racer", "");
    GameStatsComponent* stats = NewStats();
    Open(18);
    auto& board = *static_cast<GS_MPOnlineLeaderboard*>(Top());
    EXPECT_EQ(board.GetPage(), 0);
    EXPECT_TRUE(board.IsAroundPlayer());
    EXPECT_EQ(stats->GetState(), kStatsOwnRankAsked);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(boardNext.IsVisible()) << "hidden until the board arrives";

    // The own entry says rank 9 and "other", which fits none of the three rows. The row named
    // racer has rank 4, so the selection of row 1 can only come from the name. Its country XX and
    // the empty one of bob both fall back to frame 1, while FR has frame 19.
    stats->ParseScoreListWithOwnRank("y|9|x|other|0|z|3|ann|FR|5|4|racer|XX|6|5|bob||7|");
    stats->SetState(kStatsOwnRankReceived);
    kit.RunFrames(1, 33);
    ASSERT_EQ(boardList.GetRowCount(), 3);
    EXPECT_EQ(boardList.GetCellText(0, 0), "3");
    EXPECT_EQ(boardList.GetCellText(0, 2), "ann");
    EXPECT_EQ(boardList.GetCellFrame(0, 3), 19);
    EXPECT_EQ(boardList.GetCellFrame(1, 3), 1);
    EXPECT_EQ(boardList.GetCellFrame(2, 3), 1);
    EXPECT_EQ(boardList.GetCellText(2, 4), "7");
    EXPECT_EQ(boardList.GetSelected(), 1) << "own row by name although the ranks differ";
    EXPECT_FALSE(boardPrev.IsVisible());
    EXPECT_TRUE(boardNext.IsVisible());
    EXPECT_TRUE(boardView.IsVisible());

    // To the last page: no next arrow; a track board's times.
    for (int i = 0; i < 14; ++i) {
        // Fourteen clicks lead from page 0 to page 14. No answer is given in between, so a click
        // on the hidden arrow still counts here; what is checked is that each step hides it again.
        Click(boardNext);
        EXPECT_FALSE(boardNext.IsVisible()) << "hidden while the board is asked for";
    }
    EXPECT_EQ(board.GetPage(), 14);
    // The n stands where an own entry would otherwise follow, so the row comes right after it.
    // Page 14 shows board 10, a board of times, and 3723456 is therefore written as 62:03:456.
    stats->ParseScoreListWithOwnRank("y|n|1|ann|FR|3723456|");
    stats->SetState(kStatsOwnRankReceived);
    kit.RunFrames(1, 33);
    EXPECT_EQ(boardList.GetCellText(0, 4), "62:03:456");
    EXPECT_FALSE(boardNext.IsVisible());
    EXPECT_TRUE(boardPrev.IsVisible());
    Click(boardView);
    EXPECT_FALSE(board.IsAroundPlayer());
    // The view button switches between the part of the board around the player and the list from
    // the top, and the switch sends a new request of the other kind.
    EXPECT_EQ(stats->GetState(), kStatsListAsked);

    // Escape leaves at once.
    app().ResetElapsedCounter();
    Escape();
    EXPECT_EQ(Requested(), 16);
}

TEST_F(MpOnlineTest, AvatarsAreFetchedRowByRowAndABadOneGetsTheDefaultPicture) {
    GameStatsComponent* stats = NewStats();
    Open(18);
    stats->ParseScoreListWithOwnRank("y|n|1|ann|FR|5|2|bob|US|4|");
    stats->SetState(kStatsOwnRankReceived);
    kit.RunFrames(1, 33);
    // The rows are served one after another. Row 0 has its first request under way, and its cell
    // plays the loading animation meanwhile.
    EXPECT_EQ(account.GetAvatarStep(), 1u);
    EXPECT_EQ(boardList.GetCellAnimation(0, 1), mponline::kAvatarLoadingAnimation);
    // Both requests answered without usable data.
    account.SetAvatarStep(2);
    kit.RunFrames(1, 33);
    // Each row has two requests. Step 1 is the first one running and 2 its answer; an answer
    // without usable data leads to the second request, step 3, and 4 is the answer to that.
    EXPECT_EQ(account.GetAvatarStep(), 3u);
    account.SetAvatarStep(4);
    // After the second useless answer row 0 gets the default picture, and within these two frames
    // the fetching moves on to row 1, back at step 1.
    kit.RunFrames(2, 33);
    EXPECT_EQ(boardList.GetCellFrame(0, 1), mponline::kDefaultAvatarFrame);
    EXPECT_EQ(boardList.GetCellAnimation(1, 1), mponline::kAvatarLoadingAnimation);
    EXPECT_EQ(account.GetAvatarStep(), 1u) << "the next row's request";

    // A picture is loaded under the entry's name; the next board's picture
    // of the same row replaces it.
    ASSERT_TRUE(mponline::LoadAvatar(*stats, 0, AvatarText(4, 2).c_str()));
    ASSERT_TRUE(stats->GetEntryTexture(0));
    // The widths 4 and 2 tell the two pictures apart. The second load uses the same row, so
    // finding the first width again would mean that an old texture was kept under the same name.
    EXPECT_EQ(stats->GetEntryTexture(0)->getSize().Width, 4u);
    ASSERT_TRUE(mponline::LoadAvatar(*stats, 0, AvatarText(2, 2).c_str()));
    EXPECT_EQ(stats->GetEntryTexture(0)->getSize().Width, 2u);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(boardList.GetCellTexture(0, 1));
    const auto shown = stats->GetEntryTexture(0);

    // Texts that are no picture never get a texture.
    const std::string huge(300 * 1024, 'A');
    // These are characters outside Base64, data far too short for a TGA header, a very long text,
    // and the leading character with nothing behind it. Each has to be refused before a texture is
    // made.
    for (const std::string& text : {std::string("x!!!!"), std::string("xAAA"), huge, std::string("x")})
        EXPECT_FALSE(mponline::LoadAvatar(*stats, 0, text.c_str())) << text.size();
    EXPECT_FALSE(mponline::LoadAvatar(*stats, 0, nullptr));
    EXPECT_EQ(stats->GetEntryTexture(0), shown) << "a bad text leaves the row as it was";

    // Clearing the list lets the 2D drawing give back the pictures it drew
    // last, so that nothing holds the avatar any more.
    zorvex::video::C2DDriver* drawing = game().GetDevice()->getVideoDriver()->get2DDriver();
    ASSERT_TRUE(drawing);
    stats->Clear();
    // Even with the list cleared already, a picture the 2D drawing still
    // holds is given back.
    drawing->set2DMaterial(shown, true);
    // The picture is set with both values of the flag because the drawing keeps a texture for
    // each, and both are asked for after the list is cleared.
    drawing->set2DMaterial(shown, false);
    ASSERT_EQ(drawing->getMaterialTexture(true), shown);
    stats->Clear();
    EXPECT_FALSE(drawing->getMaterialTexture(true));
    EXPECT_FALSE(drawing->getMaterialTexture(false));
}

// ---- the lobby browser --------------------------------------------------------------------------

TEST_F(MpOnlineTest, TheBrowserListsOpenLobbiesInTheirPlaces) {
    SetTrackKinds();
    OnlineRecordingLobby* lobby = NewLobby();
    Open(19);
    EXPECT_EQ(lobby->calls.back(), "list query");
    EXPECT_FALSE(refresh.IsEnabled());
    // Besides two open lobbies there is a full one with 4 of 4 players, one already started, and
    // one whose race type 9 does not exist. These three are not offered.
    lobby->Found({RoomRecord(1, "open|a", 4, 0, 1, "2|4|1|0|1|0"), RoomRecord(2, "full|b", 4, 0, 4, "2|4|1|0|1|0"),
                  RoomRecord(3, "locked|c", 4, 1, 1, "2|4|1|0|1|0"), RoomRecord(4, "bad|d", 4, 0, 1, "2|4|1|9|1|0"),
                  RoomRecord(5, "drift|e|f", 6, 0, 2, "7|6|1|6|3|0")});
    kit.RunFrames(1, 33);
    // Lobbies that cannot be joined keep an empty row. The row number is thus still the index in
    // the lobby's own list, which the join command is given.
    ASSERT_EQ(lobbies.GetRowCount(), 5);
    EXPECT_EQ(lobbies.GetCellText(0, 0), "open");
    EXPECT_EQ(lobbies.GetCellText(0, 1), game().GetTrackList()->GetTrackName(2));
    EXPECT_EQ(lobbies.GetCellText(0, 2), "1/4");
    EXPECT_EQ(lobbies.GetCellFrame(0, 3), 239);
    EXPECT_EQ(lobbies.GetCellFrame(0, 4), 234);
    for (int row : {1, 2, 3}) EXPECT_EQ(lobbies.GetCellText(row, 0), "") << row;
    // The text after the last bar is cut off the name and earlier bars stay, so "drift|e|f" is
    // shown as "drift|e".
    EXPECT_EQ(lobbies.GetCellText(4, 0), "drift|e");
    EXPECT_EQ(lobbies.GetCellFrame(4, 3), 241);
    EXPECT_EQ(lobbies.GetCellFrame(4, 4), 235);

    // Refresh after 5 s, a search of its own after 60 s.
    lobby->calls.clear();
    kit.RunFrames(150, 33);
    EXPECT_TRUE(refresh.IsEnabled());
    EXPECT_TRUE(lobby->calls.empty());
    // These 1700 frames are 56.1 s, and with the 150 before them the browser passes its 60 s. One
    // search goes out, and the refresh button is locked again as after a search by hand.
    kit.RunFrames(1700, 33);
    EXPECT_EQ(Count(lobby->calls, "list query"), 1);
    EXPECT_FALSE(refresh.IsEnabled());

    // Joining: the join button follows the selection; an off-class car is
    // replaced by the best owned one of the lobby's class.
    lobby->Found({RoomRecord(1, "open|a", 4, 0, 1, "2|4|1|0|1|0")});
    EXPECT_FALSE(joinLobby.IsVisible());
    lobbies.SetSelected(0);
    Click(lobbies);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(joinLobby.IsVisible());
    // With every car unlocked there is certain to be a best one of class 1 to change to, whatever
    // the profile in the game data holds.
    std::fill(std::begin(ProgressionUnlocks::GetRecord().carUnlocked), std::end(ProgressionUnlocks::GetRecord().carUnlocked), 1);
    const std::uint8_t* unlocked = ProgressionUnlocks::GetRecord().carUnlocked;
    int other = -1;
    // The first car outside class 1 is looked for in the game data instead of being written down
    // as a number, so the test does not depend on how the cars are sorted.
    for (int car = 0; car < PlayerProfile::kCarCount && other < 0; ++car)
        if (!profile().IsCarOfClass(unlocked, 1, car)) other = car;
    ASSERT_GE(other, 0);
    game().SetRaceSetupValue(0, other);
    Click(joinLobby);
    EXPECT_EQ(game().GetRaceSetupValue(0), profile().GetBestCarOfClass(unlocked, 1));
    // rfind() with position 0 tests the start of the text: lobby index 0 and flag 2. The value
    // behind them is left open.
    EXPECT_EQ(lobby->calls.back().rfind("join 0 2 ", 0), 0u) << lobby->calls.back();
    EXPECT_EQ(Requested(), 20);
}

TEST_F(MpOnlineTest, TheFilterWrapsThroughItsTracksAndSearchesWithItsConditions) {
    SetTrackKinds();
    OnlineRecordingLobby* lobby = NewLobby();
    Open(19);
    auto& browser = *static_cast<GS_MPOnlineSelectCondition*>(Top());
    {
        CLobbyParameterAndQuery probe;
        probe.setParameter(4, 2, "1");
        // One parameter takes a byte for the count and five bytes for itself. This is measured
        // first, so that a change in the encoding shows up here and not as a puzzling size at the
        // end of the test.
        ASSERT_EQ(EncodedLength(probe), 1 + 5) << "the sample lobby parameter set";
    }
    Click(filter);
    EXPECT_EQ(Page(), 31);
    EXPECT_EQ(screens().m_searchTrackIds, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    Click(prevTrack);
    // The tracks form a ring with "any" as one more place, held as index -1. Going back from index
    // 0 leads to -1, and from there to 5, the last of the six tracks.
    EXPECT_EQ(screens().m_searchTrackIndex, -1) << "from the first track to any";
    EXPECT_EQ(trackImage.GetFrame(), 8);
    Click(prevTrack);
    EXPECT_EQ(screens().m_searchTrackIndex, 5) << "from any it wraps to the last";
    // An ordinary track shows the frame of its number plus 7, so track 6 has frame 13. Drift
    // tracks add 9 instead, so track 7 has 16, and frame 8 stands for any track.
    EXPECT_EQ(trackImage.GetFrame(), 6 + 7);
    Click(nextTrack);
    EXPECT_EQ(screens().m_searchTrackIndex, -1) << "the next after the last is any";
    Click(nextTrack);
    EXPECT_EQ(screens().m_searchTrackIndex, 0);

    // Race type 6 lists the drift tracks.
    raceType.SetListIndex(1);
    Click(raceType);
    // Changing the race type replaces the list of tracks, and the choice starts again at the first
    // one of the new list. An index kept from the old list could lie beyond the end of the shorter
    // one.
    EXPECT_TRUE(browser.ListsDriftTracks());
    EXPECT_EQ(screens().m_searchTrackIds, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(trackImage.GetFrame(), 7 + 9);
    carClass.SetListIndex(1);
    Click(carClass);
    Click(filterOk);
    EXPECT_EQ(browser.GetTrackFilter(), 7);
    ASSERT_NE(lobby->GetListQuery().query, nullptr);
    // A count, then track, race type and class: four bytes and a digit each.
    EXPECT_EQ(EncodedLength(*lobby->GetListQuery().query), 1 + 3 * 5);
    EXPECT_EQ(lobby->calls.back(), "list query");
}

// ---- the lobby room ----------------------------------------------------------------------------

TEST_F(MpOnlineTest, TheHostStartsOnlyWhenEveryoneIsReady) {
    OnlineRecordingLobby* lobby = NewLobby();
    lobby->Host();
    Open(20);
    EXPECT_EQ(Count(lobby->calls, "ready"), 1) << "the host is made ready";
    // The lobby's answer makes the own record ready; until it comes, the command recorded above
    // has changed nothing in the member list.
    lobby->Push(41, LobbyStr("me") + LobbyStr("Me") + LobbyU8(3));
    lobby->SetOnlineSubState(kLobbyReady);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(start.IsVisible()) << "alone";
    // Bob comes in with status 2, not ready, and his row shows frame 199. The status message below
    // turns this to 198, and that change is what brings up the start button.
    lobby->Push(17, MemberRecord("u2", "Bob", 2, "3|1"));
    kit.RunFrames(1, 33);
    EXPECT_FALSE(start.IsVisible()) << "the other player is not ready";
    ASSERT_EQ(players.GetRowCount(), 2);
    EXPECT_EQ(players.GetCellText(1, 0), "Bob");
    EXPECT_EQ(players.GetCellFrame(1, 2), 199);
    lobby->Push(41, LobbyStr("u2") + LobbyStr("Bob") + LobbyU8(3));
    kit.RunFrames(1, 33);
    EXPECT_TRUE(start.IsVisible());
    EXPECT_EQ(start.GetStringId(), 0x50032);
    EXPECT_EQ(players.GetCellFrame(1, 2), 198);

    // Kick: only another player, by user id.
    players.SetSelected(0);
    Click(players);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(kick.IsVisible()) << "not the own row";
    players.SetSelected(1);
    Click(players);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(kick.IsVisible());
    Click(kick);
    EXPECT_EQ(lobby->calls.back(), "kick u2");
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyKicking);

    Click(start);
    EXPECT_EQ(lobby->calls.back(), "launch");
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyLaunching);
}

TEST_F(MpOnlineTest, LobbyErrorsShowTheirTextsAndLeaveTheRoom) {
    struct Case {
        int error;
        int text;  // 0: settled silently
    };
    // Three errors have a text and throw the player out. The last one, 16416, is only
    // acknowledged: the room stays and no message appears.
    for (const Case c : {Case{16398, 0x50047}, Case{16399, 0x50048}, Case{16430, 0x50052}, Case{16416, 0}}) {
        SCOPED_TRACE(c.error);
        Fresh();
        OnlineRecordingLobby* lobby = NewLobby();
        lobby->Joined(MemberRecord("me", "Me", 2, "1|0"), 1);
        Open(20);
        // The text widget is shared by the cases, so it is emptied first; otherwise the text of
        // the case before could pass for a new one.
        message.SetStringId(0);
        lobby->OnMPRequestFailure("", c.error);
        lobby->SetOnlineSubState(kLobbyReady);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Count(lobby->calls, "settle"), 1);
        EXPECT_EQ(static_cast<GS_MPOnlineLobbyRoom*>(Top())->HasLeft(), c.text != 0);
        if (!c.text) continue;
        EXPECT_EQ(message.GetStringId(), c.text);
        EXPECT_EQ(Page(), 38);
        Click(messageBack);
        EXPECT_EQ(Requested(), 19) << "a joined player goes back to the browser";
    }
    // The lobby closed.
    Fresh();
    OnlineRecordingLobby* lobby = NewLobby();
    lobby->Joined(MemberRecord("me", "Me", 2, "1|0"), 1);
    Open(20);
    // An idle lobby while the room is open means that the lobby no longer exists. The room then
    // shows its closing text and sends a leave by itself.
    lobby->SetLobbyState(kLobbyIdle, kLobbyIdle);
    kit.RunFrames(1, 33);
    EXPECT_EQ(message.GetStringId(), mponline::kTextLobbyClosed);
    EXPECT_EQ(lobby->calls.back(), "leave");
}

TEST_F(MpOnlineTest, AJoinedPlayerGetsReadyAndEscapeNeedsHalfTheTime) {
    OnlineRecordingLobby* lobby = NewLobby();
    lobby->Joined(MemberRecord("u1", "Host", 3, "2|0") + MemberRecord("me", "Me", 2, "1|0"), 2);
    Open(20);
    EXPECT_TRUE(start.IsVisible());
    // A joined player gets the text 0x50031 on the same button that reads 0x50032 for the host,
    // and a click sends "ready" instead of launching.
    EXPECT_EQ(start.GetStringId(), 0x50031);
    Click(start);
    EXPECT_EQ(lobby->calls.back(), "ready");
    lobby->Push(41, LobbyStr("me") + LobbyStr("Me") + LobbyU8(3));
    lobby->SetOnlineSubState(kLobbyReady);
    kit.RunFrames(1, 33);
    // Once the server confirms the status, the ready button goes and so does the garage, so the
    // car can no longer be changed there.
    EXPECT_FALSE(start.IsVisible());
    EXPECT_FALSE(garage.IsVisible());

    // Escape leaves once 250 ms of frames passed since the last reset.
    app().ResetElapsedCounter();
    Escape();
    EXPECT_EQ(Requested(), 20);
    app().ResetElapsedCounter();
    // Six frames and the two inside Escape() make 8 * 33 = 264 ms, just past the limit of 250. The
    // Escape before, with its 66 ms alone, was too early.
    kit.RunFrames(6, 33);
    Escape();
    EXPECT_EQ(Requested(), 19);
    EXPECT_EQ(lobby->calls.back(), "leave");
}

TEST_F(MpOnlineTest, TheLaunchedGameGoesToTheServerConnection) {
    OnlineRecordingLobby* lobby = NewLobby();
    lobby->Joined(MemberRecord("u1", "Host", 3, "2|0") + MemberRecord("me", "Me", 3, "1|0"), 2);
    Open(20);
    lobby->Push(44, LobbyU8(0));
    // The address is empty and both ports are 0, apart from the first one given as 1. The launch
    // is still accepted and the screen changes; it is the connection screen that finds nothing to
    // connect to.
    lobby->Push(50, LobbyStr("") + LobbyU16(1) + LobbyU16(0) + LobbyU32(7));
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyGameServerKnown);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Page(), 35);
    EXPECT_EQ(Requested(), 22);
    // No address or port: the connection fails at once.
    kit.RunFrames(1, 33);
    EXPECT_EQ(message.GetStringId(), mponline::kTextConnectionLost);
    EXPECT_EQ(Requested(), 24);
}

// ---- the friends list --------------------------------------------------------------------------

TEST_F(MpOnlineTest, FriendsAreNumberedFromOneAndInvitedOnSelection) {
    std::string list = "x|3|y|";
    // Each friend is one record with its fields parted by ^ and a bar at its end; the second field
    // is the name and the last one the status. The count in the head has to match the number of
    // records.
    for (const char* f : {"1^ann^^0,0,0^0^2^", "2^bob^^0,0,0^0^3^", "3^cid^^0,0,0^0^1^"}) list += std::string(f) + "|";
    account.GetUserFriend()->parseFriendList(list.data(), static_cast<int>(list.size()));
    Open(21);
    ASSERT_EQ(friendList.GetRowCount(), 3);
    EXPECT_EQ(friendList.GetCellText(0, 0), "1");
    EXPECT_EQ(friendList.GetCellText(1, 1), "bob");
    EXPECT_EQ(friendList.GetCellText(0, 2), GetTextManager()->GetString(0x500A6));
    EXPECT_EQ(friendList.GetCellText(1, 2), GetTextManager()->GetString(0x500A7));
    EXPECT_EQ(friendList.GetCellText(2, 2), GetTextManager()->GetString(0x500A5));
    EXPECT_FALSE(invite.IsVisible());
    friendList.SetSelected(1);
    Click(friendList);
    EXPECT_FALSE(invite.IsVisible()) << "one frame late";
    kit.RunFrames(1, 33);
    EXPECT_TRUE(invite.IsVisible());
    auto& state = *static_cast<GS_MPOnlineFriendsList*>(Top());
    EXPECT_EQ(state.GetSelectedFriend(), "bob");

    // Without a message component the send is refused: said so, not confirmed.
    Click(invite);
    EXPECT_EQ(Page(), 38);
    EXPECT_EQ(message.GetStringId(), mponline::kTextConnectionLost);

    // Back to the room; on re-entry the invite shows at once.
    Stack({33});
    app().AddElapsed(600);
    Escape();
    EXPECT_EQ(Requested(), 20);
    // The screen was left and opened anew, but the choice of bob was kept, so one frame is enough
    // to show the invite button without another click.
    GoTo(21);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(invite.IsVisible());
}

// A friend chosen on an earlier visit of the list is still chosen on the
// next: the rows are filled again, the pick and the list's row stay.
TEST_F(MpOnlineTest, AFriendChosenOnAnEarlierVisitIsStillChosenOnTheNext) {
    std::string list = "x|2|y|";
    for (const char* f : {"1^ann^^0,0,0^0^2^", "2^bob^^0,0,0^0^3^"}) list += std::string(f) + "|";
    account.GetUserFriend()->parseFriendList(list.data(), static_cast<int>(list.size()));
    Open(21);
    friendList.SetSelected(1);
    Click(friendList);
    kit.RunFrames(1, 33);
    ASSERT_TRUE(invite.IsVisible());
    Open(20);
    Open(21);
    // The rows were built anew by the second Open(21). The name and the selected row have to agree
    // afterwards, otherwise the invitation could go to a friend other than the one marked.
    EXPECT_EQ(static_cast<GS_MPOnlineFriendsList*>(Top())->GetSelectedFriend(), "bob");
    EXPECT_EQ(friendList.GetSelected(), 1);
    EXPECT_EQ(friendList.GetRowCount(), 2);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(invite.IsVisible());
}

// What the friends list hands the message component, and its answer.
struct SentInvitation {
    // The texts are copied into strings, because the pointers given to the sender need not stay
    // valid after the call.
    std::string recipient;
    int type;
    std::string title, text;
    int level;
    bool byNumber;
};
// The sender is set as a plain function pointer, which cannot carry data of its own, so the record
// and the wanted answer are kept outside the fixture. They outlive a test and must be reset by
// whoever uses them.
std::vector<SentInvitation> g_invitations;
bool g_invitationGoesOut = true;
bool RecordInvitation(const char* recipient, int type, const char* title, const char* text, int level,
                      bool byNumber) {
    // A null pointer is written as "(null)": it could not be turned into a string, and this way it
    // also differs from an empty text.
    g_invitations.push_back({recipient ? recipient : "(null)", type, title ? title : "(null)", text ? text : "(null)",
                             level, byNumber});
    return g_invitationGoesOut;
}

// The message component sends type 8 without title and text, so the
// invitation is read where it is handed over.
TEST_F(MpOnlineTest, AnInvitationNamesTheLoggedInPlayerInSmallLettersToTheSelectedFriend) {
    // The name is typed on the account page and not set directly, so the invitation is checked
    // with what a real login stores: typed as capitals, kept as "racer".
    LogInOnTheAccountPage("racer", "secret");
    ASSERT_EQ(Requested(), 14);
    std::string list = "x|2|y|";
    for (const char* f : {"1^ann^^0,0,0^0^2^", "2^bob^^0,0,0^0^3^"}) list += std::string(f) + "|";
    account.GetUserFriend()->parseFriendList(list.data(), static_cast<int>(list.size()));
    mponline::SetInvitationSender(&RecordInvitation);
    struct Case {
        bool goesOut;
        int page;
        int errorText;
    };
    // The page follows from the sender's answer. Page 34 confirms an invitation that went out, and
    // a refused one shows the error page 38 with its text.
    for (const Case c : {Case{true, 34, 0}, Case{false, 38, mponline::kTextConnectionLost}}) {
        SCOPED_TRACE(c.goesOut);
        g_invitations.clear();
        g_invitationGoesOut = c.goesOut;
        message.SetStringId(0);
        Open(21);
        friendList.SetSelected(1);
        Click(friendList);
        kit.RunFrames(1, 33);
        Click(invite);
        ASSERT_EQ(g_invitations.size(), 1u);
        const SentInvitation& sent = g_invitations[0];
        EXPECT_EQ(sent.recipient, "bob");
        EXPECT_EQ(sent.type, 8);
        EXPECT_EQ(sent.title, "Invite to play game");
        EXPECT_EQ(sent.text, "racer invite you to play game.");
        EXPECT_EQ(sent.level, -1);
        EXPECT_FALSE(sent.byNumber);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(message.GetStringId(), c.errorText);
    }
    g_invitations.clear();
    // The state keeps its pick from one visit to the next: leave none.
    friendList.SetSelected(-1);
    // A click with no row selected clears the choice, so a later test that expects the invite
    // button hidden at first is not disturbed by bob.
    Click(friendList);
    EXPECT_EQ(static_cast<GS_MPOnlineFriendsList*>(Top())->GetSelectedFriend(), "");
}

// ---- the waiting room ---------------------------------------------------------------------------

std::vector<std::uint8_t> GameMessage(int type, const std::vector<std::uint8_t>& body = {}) {
    // The body may be shorter than the message; the full size for the type is passed along, as the
    // protocol gives each type a size.
    return testsupport::MpMessage(static_cast<std::uint8_t>(type), body, static_cast<std::size_t>(mp::MessageSize(type)));
}

// Start loading for player 1 of two, the server's record and this one.
std::vector<std::uint8_t> StartLoadingMessage(std::uint8_t playerId = 1) {
    // The head has 11 bytes and starts with the receiving player's number. Two records of 29 bytes
    // follow, which makes a body of 69 bytes.
    std::vector<std::uint8_t> body = {playerId, 0, 0, 0, 42, 0, 0, 0, 2, 3, 0};
    for (int player = 0; player < 2; ++player) {
        std::vector<std::uint8_t> record(29, 0);
        record[0] = 1;
        record[1] = static_cast<std::uint8_t>(player);
        record[2] = static_cast<std::uint8_t>(player);
        // Player 0 gets car 2 and player 1 car 3. The cars differ from the player numbers, so the
        // later check for 3 cannot pass by reading the wrong byte.
        record[3] = static_cast<std::uint8_t>(player + 2);  // the car
        body.insert(body.end(), record.begin(), record.end());
    }
    return GameMessage(mp::MP_MESSAGE_STARTLOADING, body);
}

TEST_F(MpOnlineTest, TheWaitingRoomReadsTheServersMessages) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> messages;
        int screen;
        int playerQuitLogs;
    };
    // A quit message placed second shows through its log line whether reading went on after the
    // first message. After a full server it is still read, but after the server's own quit the
    // rest of the frame is dropped. Player number 12 has no slot, so that start ends as a lost
    // connection.
    const Case cases[] = {
        {"a player quit is only logged", {GameMessage(mp::MP_MESSAGE_PLAYER_QUIT, {1})}, 23, 1},
        {"a full server, and reading goes on",
         {GameMessage(mp::MP_MESSAGE_SERVER_FULL), GameMessage(mp::MP_MESSAGE_PLAYER_QUIT, {1})}, 24, 1},
        {"the server quit ends the frame",
         {GameMessage(mp::MP_MESSAGE_QUIT), GameMessage(mp::MP_MESSAGE_PLAYER_QUIT, {1})}, 24, 0},
        {"start loading", {StartLoadingMessage()}, 46, 0},
        {"a start loading for no player slot is an error", {StartLoadingMessage(12)}, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        OnlineRecordingLobby* lobby = NewLobby();
        lobby->Joined(MemberRecord("me", "Me", 3, "1|0"), 1);
        testsupport::CommsLogCapture log;
        auto* comms = new testsupport::RecordingComms(mp);
        // The multiplayer object owns its transport through a plain pointer, so the old one has to
        // be deleted before the recording one takes its place.
        delete mp->m_pComms;
        mp->m_pComms = comms;
        comms->BecomeClient(Comms::kOnline);
        const int server = comms->AddPeer(40001, true, "server");
        // The server must be the first peer: its index is passed with every datagram below as the
        // sender.
        ASSERT_EQ(server, 0);
        comms->m_state = Comms::kConnecting;
        Open(23);
        EXPECT_EQ(lobby->calls.back(), "not ready") << "for a later return to the lobby";
        EXPECT_EQ(lobby->GetLobbyState(), kLobbySetStatus);
        message.SetStringId(0);
        for (const auto& m : c.messages) {
            // Each message travels in a datagram of its own, but all of them arrive before the
            // frame runs. The waiting room therefore finds them together, which the cases with two
            // messages need.
            const std::vector<std::uint8_t> datagram = testsupport::MpDatagram({}, {m});
            ASSERT_EQ(comms->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), server, nullptr), 1);
        }
        kit.RunFrames(1, 33);
        EXPECT_EQ(Requested(), c.screen);
        EXPECT_EQ(log.Count("OnlineClientWaitingStart: Received MP_MESSAGE_PLAYER_QUIT"), c.playerQuitLogs);
        EXPECT_EQ(message.GetStringId(), c.screen == 24 ? mponline::kTextConnectionLost : 0);
        if (c.screen == 46) {
            EXPECT_EQ(GetRaceManager()->m_nPlayerIdx, 1);
            EXPECT_EQ(game().GetRaceSetupValue(1), 3) << "the records' cars";
            EXPECT_EQ(comms->m_state, Comms::kInGame);
        }
        // The session is ended inside the loop, so that the next case does not meet a transport
        // that is still in the game.
        mp->MP_Disconnect();
    }
}

TEST_F(MpOnlineTest, TheLaunchedGamesServerReachesTheTransportWhichWaitsForItWithoutEnd) {
    const int port = testsupport::FreeUdpPort();
    OnlineRecordingLobby* lobby = NewLobby();
    lobby->Joined(MemberRecord("u1", "Host", 3, "2|0") + MemberRecord("me", "Me", 3, "1|0"), 2);
    lobby->Push(44, LobbyU8(0));
    // The message carries two ports. The second one is the one used: the log and the stored port
    // below show it and not the 1.
    lobby->Push(50, LobbyStr("127.0.0.1") + LobbyU16(1) + LobbyU16(port) + LobbyU32(7));
    ASSERT_EQ(lobby->GetLobbyState(), kLobbyGameServerKnown);
    testsupport::CommsLogCapture log;
    Open(22);
    EXPECT_STREQ(online->gameServerHost, "127.0.0.1");
    EXPECT_EQ(online->gameServerPort, port);
    ASSERT_NE(mp->GetComms(), nullptr);
    EXPECT_EQ(log.Count("Dedicated server ip 127.0.0.1, port " + std::to_string(port)), 1);
    // Nobody answers: the state waits, whatever time passes or Escape says.
    kit.RunFrames(10, 100);
    Escape();
    EXPECT_EQ(Requested(), 22);
    // Another 31 s pass in the game's time. Together with the first second this shows that the
    // wait has no time limit within that span, and Escape does not end it either.
    kit.RunFrames(310, 100);
    Escape();
    EXPECT_EQ(Requested(), 22);
    EXPECT_EQ(Screen(), 22);
}

// ---- the automatic test login ---------------------------------------------------------------

TEST_F(MpOnlineTest, TheAutomaticLoginGoesFromTheLevelToTheMainMenuAtOnce) {
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        Fresh();
        SetAccount("racer", "secret");
        if (automatic) StartAutoLogin(false, "room");
        Open(14);
        // As in the login test above, two successes are needed, one for the login and one for the
        // lobby server. The lobby is then replaced by a recording one that is already connected.
        account.SetRequestStatus(kQVLiveSucceeded);
        kit.RunFrames(1, 33);
        account.SetRequestStatus(kQVLiveSucceeded);
        kit.RunFrames(1, 33);
        NewLobby()->SetOnlineSubState(kLobbyDone);
        kit.RunFrames(1, 33);
        GameStatsComponent* stats = online->m_statsObserver->GetStats();
        stats->SetState(kStatsRecordAccepted);
        kit.RunFrames(1, 33);
        stats->ParseScoreListWithOwnRank("y|4|x|racer|7|z|4|racer|US|7|");
        stats->SetState(kStatsOwnRankReceived);
        kit.RunFrames(1, 33);
        ASSERT_EQ(Requested(), 16);
        // Under the automatic login the page is in place before the menu's
        // own moves run; otherwise the move waits in the queue.
        EXPECT_EQ(TopPage() == 28, automatic);
        EXPECT_EQ(Page(), 28);
        // Reaching the main menu does not use up the automatic login; it stays in state 2, because
        // the menu itself has to take the next step.
        EXPECT_EQ(g_nAutoLoginState, automatic ? 2 : 0);
        EndAutoLogin();
    }
}

TEST_F(MpOnlineTest, TheAutomaticLoginCreatesOrJoinsFromTheMainMenu) {
    struct Case {
        bool create;
        int page, screen;
        bool pageAtOnce;
    };
    // Creating leads to page 41 and screen 9, joining to page 30 and screen 19. Of the two, only
    // the page for joining is in place at once; the one for creating still waits in the queue, and
    // Page() finds it later.
    for (const Case c : {Case{true, 41, 9, false}, Case{false, 30, 19, true}}) {
        SCOPED_TRACE(c.create);
        Fresh();
        NewLobby();
        Open(16);
        Stack({28});
        EXPECT_EQ(Requested(), 16) << "nothing pressed without the automatic login";
        StartAutoLogin(c.create, "room");
        kit.RunFrames(1, 33);
        EXPECT_EQ(Requested(), c.screen);
        EXPECT_EQ(TopPage() == c.page, c.pageAtOnce);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(g_nAutoLoginState, 2) << "the login goes on in the next screen";
        EndAutoLogin();
        GoTo(6, true);
    }
}

TEST_F(MpOnlineTest, TheAutomaticLoginJoinsTheLobbyOfItsNameOrShowsThatThereIsNone) {
    struct Case {
        const char* what;
        std::vector<std::string> found;
    };
    // Both lobbies are named room and differ only in the part after the bar, so the automatic
    // login has to compare the name without that part and settle for one of them.
    const Case cases[] = {
        {"found", {RoomRecord(7, "room|x", 4, 0, 1, "2|4|1|0|1|0"), RoomRecord(8, "room|y", 4, 0, 1, "2|4|1|0|1|0")}},
        {"none", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        OnlineRecordingLobby* lobby = NewLobby();
        Open(19);
        // Opening the browser has already sent a search of its own. It is removed from the record,
        // so the comparison below sees just the lookup by name.
        lobby->calls.clear();
        StartAutoLogin(false, "room");
        kit.RunFrames(1, 33);
        EXPECT_EQ(lobby->calls, (std::vector<std::string>{"find room"}));
        kit.RunFrames(3, 33);
        EXPECT_EQ(Requested(), 19) << "waits for the answer";
        lobby->Found(c.found);
        message.SetStringId(0);
        kit.RunFrames(1, 33);
        if (!c.found.empty()) {
            ASSERT_FALSE(lobby->calls.empty());
            EXPECT_EQ(lobby->calls.back().rfind("join 0 2 ", 0), 0u) << lobby->calls.back();
            EXPECT_EQ(Requested(), 20);
            EXPECT_EQ(Page(), 32);
            // Joining is the last step of the automatic login, so its state returns to 0. In the
            // case without a lobby this happens when the message is closed.
            EXPECT_EQ(g_nAutoLoginState, 0);
            continue;
        }
        EXPECT_EQ(message.GetStringId(), mponline::kTextNoLobbyForAutoLogin);
        EXPECT_EQ(Page(), 38);
        EXPECT_EQ(Requested(), 19);
        EXPECT_EQ(Count(lobby->calls, "find room"), 1) << "looked up once";
        Click(messageBack);
        EXPECT_EQ(Requested(), 16);
        EXPECT_EQ(g_nAutoLoginState, 0);
    }
}

TEST_F(MpOnlineTest, EveryWayBackEndsTheAutomaticLogin) {
    struct Case {
        const char* what;
        int screen;
        ClickSprite* back;
        int target;
        bool emptyAccount, lobbyClosed;
    };
    // Each row names the screen, the sprite that leads back from it and the screen it leads to.
    // The two flags bring up an error page first, because closing that page is a way back as well.
    const Case cases[] = {
        {"account page", 15, &loginBack, 7, false, false},
        {"login steps", 14, &panelBack, 15, false, false},
        {"login error", 14, &messageBack, 15, true, false},
        {"main menu", 16, &mainBack, 15, false, false},
        {"browser", 19, &browserBack, 16, false, false},
        {"room", 20, &roomBack, 19, false, false},
        {"room closed", 20, &messageBack, 19, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // With an empty account the login steps stop at once with an error, so the message page is
        // open without any answer from the service.
        SetAccount(c.emptyAccount ? "" : "racer", c.emptyAccount ? "" : "secret");
        OnlineRecordingLobby* lobby = NewLobby();
        lobby->Joined(MemberRecord("u1", "Host", 3, "2|0") + MemberRecord("me", "Me", 2, "1|0"), 2);
        Open(c.screen);
        if (c.lobbyClosed) {
            lobby->SetLobbyState(kLobbyIdle, kLobbyIdle);
            kit.RunFrames(1, 33);
        }
        if (c.emptyAccount || c.lobbyClosed) ASSERT_EQ(Page(), 38);
        // The automatic login is started after the screen has opened. Started earlier, it would
        // act on the screen by itself before the back sprite is clicked.
        StartAutoLogin(true, "room");
        Click(*c.back);
        EXPECT_EQ(Requested(), c.target);
        EXPECT_EQ(g_nAutoLoginState, 0);
        EndAutoLogin();
        GoTo(6, true);
    }
}

} // namespace

namespace {

// ---- the whole road on a lobby server ----------------------------------------------------------

// The game server is the multiplayer peer program hosting an online race on
// the sample track of row 2, on a port of this test's own.
TEST_F(MpOnlineTest, FromTheLoginThroughALobbyOnTheLobbyServerToTheGameServer) {
    using testsupport::LobbyFrame;
    testsupport::FakeLobbyServer lobbyServer;
    const int gamePort = testsupport::FreeUdpPort();
    testsupport::PeerProcess gameServer(DRIVON_MP_PEER, {std::to_string(gamePort), "online", "2"});
    // The other program is ready once it reports that it listens. Going on earlier could have the
    // client look for a server that is not there yet.
    ASSERT_EQ(gameServer.Await("LISTENING", testsupport::kPeerStartMs, [] {}), "LISTENING");
    SetAccount("bob", "pw");
    Open(14);
    auto& panel = *static_cast<GS_MPOnlineLoginPanel*>(Top());
    account.SetRequestStatus(kQVLiveSucceeded);  // logged in
    kit.RunFrames(1, 33);
    ASSERT_EQ(account.calls.back(), "lobby server");
    const std::string address = "127.0.0.1:" + std::to_string(lobbyServer.port()) + "|";
    // The answer to request 107 is the lobby server's address, closed with a bar, and the account
    // then asks for the friends by itself. Answering that with 61 completes the account's part,
    // and the next frame creates the real lobby client.
    account.OnRequestSuccess(107, address.c_str(), static_cast<int>(address.size()));
    ASSERT_EQ(account.calls.back(), "friends");
    const std::string friends = "x|1|y|1^ann^^0,0,0^0^2^|";
    account.GetUserFriend()->parseFriendList(friends.data(), static_cast<int>(friends.size()));
    account.OnRequestSuccess(61, "", 0);
    // The answers are laid down before the client connects, each under the number of the request
    // it belongs to: 1 is answered with frame 2, and the login 134 with frame 6. A reply set up
    // after the request had arrived could come too late.
    lobbyServer.Answer(1, LobbyFrame(2));
    lobbyServer.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("me") + LobbyStr("Me")));
    kit.RunFrames(1, 33);
    ASSERT_NE(online->m_lobbySkin, nullptr);
    EXPECT_STREQ(online->m_lobbySkin->GetLobbyClient() ? "client" : "", "client");
    ASSERT_TRUE(FramesUntil([&] { return panel.GetStep() == 4; })) << "the lobby logs in";
    GameStatsComponent* stats = online->m_statsObserver->GetStats();
    stats->SetState(kStatsRecordAccepted);
    kit.RunFrames(1, 33);
    stats->ParseScoreListWithOwnRank("y|3|x|bob|12|z|3|bob|US|12|");
    stats->SetState(kStatsOwnRankReceived);
    // Two frames are needed here because the test goes on with the menu itself: one to finish the
    // login steps and one to carry out the change of screen.
    kit.RunFrames(2, 33);
    ASSERT_EQ(Screen(), 16);
    EXPECT_EQ(ProgressionUnlocks::GetRecord().levelCount, 12);

    // The quick race finds a lobby and joins it.
    const std::string room = LobbyU32(100) + LobbyStr("m") + LobbyStr("race|1") + LobbyU8(6) + LobbyU8(0) +
                             LobbyU8(1) + LobbyU8(0) + LobbyU32(1) + LobbyU32(0) + LobbyStr("1|6|0|0|3|0") +
                             LobbyU32(0);
    lobbyServer.Answer(128, LobbyFrame(129, LobbyU32(0) + LobbyU32(1) + room));
    // The reply starts with 0 and the number of members. The own record has status 2, so the ready
    // button is there for the player to click.
    lobbyServer.Answer(15, LobbyFrame(16, LobbyU32(0) + LobbyU32(2) + MemberRecord("m", "Host", 3, "2|0") +
                                              MemberRecord("me", "Me", 2, "1|0")));
    Click(quickRace);
    ASSERT_TRUE(FramesUntil([&] { return Screen() == 20; })) << Screen();
    CLobbySkin& lobby = *online->m_lobbySkin;
    ASSERT_TRUE(FramesUntil([&] { return lobby.GetLobbyState() == kLobbyInRoom; }));
    kit.RunFrames(1, 33);
    EXPECT_EQ(players.GetRowCount(), 2);
    EXPECT_TRUE(start.IsVisible());

    // Ready, then the host's launch: the game server's address goes to the transport.
    Click(start);
    // The launch is pushed before the address, the order the room tests use too. The first port in
    // the address message is one lower than the real one, so a client that took the wrong field
    // would not reach the game server.
    lobbyServer.Push(LobbyFrame(44));
    lobbyServer.Push(LobbyFrame(50, LobbyStr("127.0.0.1") + LobbyU16(gamePort - 1) + LobbyU16(gamePort) +
                                        LobbyU32(100)));
    testsupport::CommsLogCapture log;
    // The log capture was set up before these frames run, so it does not miss the line with the
    // address that is counted below.
    ASSERT_TRUE(FramesUntil([&] { return Screen() == 22; })) << Screen();
    EXPECT_EQ(Page(), 35);
    EXPECT_EQ(online->gameServerPort, gamePort);
    EXPECT_EQ(log.Count("Dedicated server ip 127.0.0.1, port " + std::to_string(gamePort)), 1);

    // The client finds the server, connects and waits; the server starts the
    // race loading at once: the game is its second player, on its track.
    ASSERT_TRUE(FramesUntil([&] { return Screen() == 23; })) << Screen() << " " << Requested();
    EXPECT_EQ(Page(), 36);
    ASSERT_TRUE(FramesUntil([&] { return Requested() == 46; })) << Requested();
    // The peer program reports the name of the device that connected. Comparing it with the own
    // one shows that it was this game which reached the server.
    EXPECT_EQ(gameServer.Await("CONNECTED", 5000, [] {}),
              std::string("CONNECTED ") + mp->GetComms()->GetLocalDeviceName());
    EXPECT_EQ(gameServer.Await("LOADING", 5000, [] {}), "LOADING");
    EXPECT_EQ(GetRaceManager()->m_nPlayerIdx, 1);
    EXPECT_EQ(GetRaceManager()->m_raceSettings[MpRaceManager::kSettingPlayers], 2);
    // The lobby's parameter text names track 1, but the peer was started with 2. The race is thus
    // set up from the game server's message and not from the lobby.
    EXPECT_EQ(game().GetSelectedTrack(), 2);
    mp->MP_Disconnect();
}

} // namespace
