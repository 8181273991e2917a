// The online lobby logic: its callbacks and push messages fed with reply
// bodies written by the lobby test encoder, and one whole road against the
// loopback lobby server.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Network/LobbySkin.h"
#include "Online/QVTovrinDataPacket.h"
#include "qvtovrin/OnlineTestEnv.h"
#include "support/online/FakeLobbyServer.h"

using testsupport::LobbyFrame;
using testsupport::LobbyStr;
using testsupport::LobbyU16;
using testsupport::LobbyU32;
using testsupport::LobbyU8;

namespace {

// A reply body as the lobby client hands it over (the cursor at its fields).
struct Body {
    // The constructor hands the packet the raw bytes and their length, so embedded zero bytes
    // count as data. Reading moves the packet's cursor, so one Body serves one callback; a second
    // call with it would start where the first stopped reading.
    explicit Body(const std::string& bytes) { packet.setData(bytes.data(), static_cast<int>(bytes.size())); }
    // Writing &body gives the DataPacket pointer the callbacks take, not the address of the Body
    // itself. Code that needs the wrapper's own address would have to use std::addressof.
    DataPacket* operator&() { return &packet; }
    DataPacketLobby packet;
};

// The field order is the one the readers consume: id, nickname, one status byte, parameter. The
// tests use status 2 for not ready, 3 for ready and 4 for a spectator. A record holds three
// strings, which is where the factor 3 in the read limits of the count test comes from.
std::string Member(const std::string& id, int status, const std::string& nick = "n", const std::string& param = "p") {
    return LobbyStr(id) + LobbyStr(nick) + LobbyU8(status) + LobbyStr(param);
}

// A room record of a kind-2 list.
std::string Room(int id, const std::string& master = "m", const std::string& parameter = "g") {
    // The fixed numbers differ from one another where a test looks at them: the closing 9 must
    // come back as extraValue, which it does only if the fields before it were read at their right
    // widths. A record holds three strings: master, second name and parameter.
    return LobbyU32(id) + LobbyStr(master) + LobbyStr("second") + LobbyU8(4) + LobbyU8(0) + LobbyU8(1) +
           LobbyU8(0) + LobbyU32(7) + LobbyU32(8) + LobbyStr(parameter) + LobbyU32(9);
}

// Drives the callbacks directly, without a connection: a test sets the state a request would have
// set, then passes the reply body in. LogIn comes first wherever the player must be recognised
// among members, because GetMe is matched by the id "me" that the login reply brings.
class LobbySkinTest : public onlinetest::OnlineTest {
protected:
    void SetUp() override {
        // The base environment is set up before the clock is set and the skin is built in it;
        // TearDown runs the other way round and destroys the skin while that environment still
        // stands.
        OnlineTest::SetUp();
        SetNow(1000);
        lobby = std::make_unique<CLobbySkin>(friends, "tcp://lobby.test:1/lobby", "account", 5, 6);
    }
    void TearDown() override {
        lobby.reset();
        OnlineTest::TearDown();
    }
    // Logs in as "me"/"Me".
    void LogIn() {
        // The login callback acts only in the logging-in state, and no request was sent that would
        // have put the skin there, so the state is set by hand.
        lobby->SetLobbyState(kLobbyLoggingIn, kLobbyNotConnected);
        Body reply(LobbyStr("me") + LobbyStr("Me"));
        lobby->OnMPLobbyLogin(&reply);
        ASSERT_EQ(lobby->GetOnlineSubState(), kLobbyDone);
    }
    // A list of rooms 100, 101, ... and a join of the first with the given members.
    void JoinRoom(const std::string& members, int memberCount, int maxPlayers = 4) {
        // The list has to come before the join because JoinLobby takes an index into it, and the
        // join reply carries members but no room data. memberCount is the number of records in
        // members, spectators included: three players and one spectator make 4.
        LogIn();
        lobby->SetLobbyState(kLobbyListA, kLobbyIdle);
        std::string rooms = LobbyU32(2) + Room(100) + Room(101);
        Body list(rooms);
        lobby->OnMPGetLobbyList(&list, 2);
        ASSERT_EQ(lobby->GetRoomCount(), 2);
        // Room() writes fixed values, so a test that needs a smaller room changes the stored
        // record. It does so before the join, and JoinLobby(0) then makes this same record the
        // current room.
        lobby->GetRoom(0)->maxPlayers = static_cast<std::uint8_t>(maxPlayers);
        lobby->SetLobbyState(kLobbyJoining, kLobbyIdle);
        lobby->JoinLobby(0, 0, nullptr);
        Body join(LobbyU32(memberCount) + members);
        lobby->OnMPJoinLobby(&join);
        ASSERT_EQ(lobby->GetLobbyState(), kLobbyInRoom);
    }

    // The skin is given this list at construction, and the list is declared first so that it
    // outlives the skin even if TearDown does not run its reset.
    FriendNameList friends;
    std::unique_ptr<CLobbySkin> lobby;
};

// ---- callbacks by state ---------------------------------------------------------------------

struct CallbackCase {
    const char* name;
    // The one state in which the callback may act; the list row is the exception, since its
    // callback is accepted from kLobbyListA to kLobbyListC.
    int ownState;
    int endState;    // state after the callback in its own state
    int endSubState; // sub-state after it
    // A plain function that builds a fresh reply on each call, so the same row can be run once per
    // state without a used-up cursor.
    void (*call)(CLobbySkin&);
};

// The create reply is nothing but the new room's id. CreateMakesThePlayerMasterAndMember uses this
// call too and expects the 42.
void CallCreate(CLobbySkin& l) {
    Body b(LobbyU32(42));
    l.OnMPCreateLobby(&b);
}
void CallList(CLobbySkin& l) {
    Body b(LobbyU32(1) + Room(3));
    l.OnMPGetLobbyList(&b, 2);
}
void CallJoin(CLobbySkin& l) {
    Body b(LobbyU32(1) + Member("x", 2));
    l.OnMPJoinLobby(&b);
}
void CallLeave(CLobbySkin& l) { l.OnMPLeaveLobby(); }
void CallKick(CLobbySkin& l) { l.OnMPKickOut(); }
void CallLaunch(CLobbySkin& l) { l.OnMPLaunchLobbyGame(nullptr); }
void CallInfo(CLobbySkin& l) {
    Body b(LobbyStr("m"));
    l.OnMPGetLobbyInfo(&b);
}
void CallAutoMatch(CLobbySkin& l) { l.OnMPAutoMatchResult(0); }
void CallCancel(CLobbySkin& l) { l.OnMPCancelAutoMatch(); }
void CallCounter(CLobbySkin& l) {
    Body b(LobbyU32(1) + LobbyU32(2) + LobbyU32(3) + LobbyU32(4));
    l.OnMPGetPlayerCounter(&b);
}
void CallPredefined(CLobbySkin& l) {
    Body b(LobbyU32(9));
    l.OnMPJoinPredefinedLobby(&b);
}
void CallRanked(CLobbySkin& l) {
    Body b(Room(5) + LobbyU32(0));
    l.OnMPJoinRankedGame(&b);
}
// The number tells which request succeeded: 37 completes the user parameter here, while the ready
// test passes 40 to complete a status change.
void CallRequestSuccess(CLobbySkin& l) { l.OnMPRequestSuccess(37); }
void CallClose(CLobbySkin& l) { l.OnMPCloseConnection(); }
void CallJoinTeam(CLobbySkin& l) {
    // The last number is the member count, 0 here, so no member records follow it.
    Body b(LobbyU32(0) + LobbyStr("t") + LobbyStr("u") + LobbyU32(0) + LobbyU32(0));
    l.OnMPJoinTeam(&b);
}
void CallRejoin(CLobbySkin& l) {
    // The byte after "g" is 0 and the address and ports are empty, and the skin ends in the room.
    // RejoinWithTheRaceRunningGoesStraightToTheServer sends 1 there with an address, and the skin
    // goes to the game server instead. The closing 0 is the member count.
    Body b(LobbyStr("m") + LobbyU8(1) + LobbyU8(0) + LobbyU8(4) + LobbyStr("g") + LobbyU8(0) + LobbyStr("") +
           LobbyU16(0) + LobbyU16(0) + LobbyU32(0));
    l.OnMPRejoinLobby(&b, false);
}

const CallbackCase kCallbacks[] = {
    {"create", kLobbyCreating, kLobbyInRoom, kLobbyReady, CallCreate},
    {"list", kLobbyListB, kLobbyListReceived, kLobbyReady, CallList},
    {"join", kLobbyJoining, kLobbyInRoom, kLobbyReady, CallJoin},
    {"leave", kLobbyLeaving, kLobbyLeaving, kLobbyDone, CallLeave},
    {"kick", kLobbyKicking, kLobbyInRoom, kLobbyReady, CallKick},
    {"launch", kLobbyLaunching, kLobbyLaunching, kLobbyDone, CallLaunch},
    {"info", kLobbyRoomInfo, kLobbyRoomInfo, kLobbyDone, CallInfo},
    {"automatch", kLobbyAutoMatching, kLobbyAutoMatching, kLobbyDone, CallAutoMatch},
    {"cancel", kLobbyCancelAutoMatch, kLobbyCancelAutoMatch, kLobbyDone, CallCancel},
    {"counter", kLobbyPlayerCounter, kLobbyPlayerCounter, kLobbyDone, CallCounter},
    {"predefined", kLobbyJoining, kLobbyLaunching, kLobbyDone, CallPredefined},
    {"ranked", kLobbyJoining, kLobbyLaunching, kLobbyDone, CallRanked},
    {"user parameter", kLobbySetUserParameter, kLobbySetUserParameter, kLobbyDone, CallRequestSuccess},
    {"close", kLobbyClosing, kLobbyNotConnected, kLobbyReady, CallClose},
    {"join team", kLobbyJoiningTeam, kLobbyInTeam, kLobbyReady, CallJoinTeam},
    {"rejoin", kLobbyRejoining, kLobbyInRoom, kLobbyReady, CallRejoin},
};

// Runs 16 callbacks in 27 states each, 432 pairs. State 22 is not among them. A late or repeated
// reply must not move a skin that has gone on to something else, so outside its own state a
// callback has to leave both state and sub-state alone.
TEST_F(LobbySkinTest, EachCallbackActsOnlyInItsOwnState) {
    const int states[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27};
    for (const CallbackCase& c : kCallbacks) {
        for (int state : states) {
            // A new skin for each pair keeps room, team or error data left by one callback from
            // influencing the next.
            CLobbySkin skin(friends, "a", "u", 1, 1);
            skin.SetLobbyState(state, kLobbyIdle);
            // Waiting is not the end sub-state of any row, which are all ready or done, so a
            // callback that acted shows up even where it leaves the state itself unchanged, as
            // "leave" does.
            skin.SetOnlineSubState(kLobbyWaiting);
            c.call(skin);
            // The "list" row names only kLobbyListB, but the same reply is taken in the whole
            // range from kLobbyListA to kLobbyListC, so the condition widens that one row.
            if (state == c.ownState || (c.ownState == kLobbyListB && state >= kLobbyListA && state <= kLobbyListC)) {
                EXPECT_EQ(skin.GetLobbyState(), c.endState) << c.name;
                EXPECT_EQ(skin.GetOnlineSubState(), c.endSubState) << c.name;
            } else if (!(c.ownState == kLobbySetUserParameter && (state == 14 || state == 16))) {
                // Request success in states 14 and 16 is left out of this branch, so for those two
                // pairs nothing is asserted either way.
                EXPECT_EQ(skin.GetLobbyState(), state) << c.name << " in state " << state;
                EXPECT_EQ(skin.GetOnlineSubState(), kLobbyWaiting) << c.name << " in state " << state;
            }
        }
    }
}

// Both strings must have 1 to 15 characters. The cases sit on each side of both limits: 0 and 16
// fail, 1 and 15 pass, while the other string keeps a valid length of 4.
TEST_F(LobbySkinTest, LoginUserIdAndNicknameLengths) {
    const struct {
        std::size_t idLength;
        std::size_t nickLength;
        int subState;
    } cases[] = {{0, 4, kLobbyFailed},  {1, 4, kLobbyDone},    {15, 4, kLobbyDone},   {16, 4, kLobbyFailed},
                 {4, 0, kLobbyFailed},  {4, 1, kLobbyDone},    {4, 15, kLobbyDone},   {4, 16, kLobbyFailed},
                 {15, 15, kLobbyDone}, {16, 16, kLobbyFailed}};
    for (const auto& c : cases) {
        CLobbySkin skin(friends, "a", "u", 1, 1);
        skin.SetLobbyState(kLobbyLoggingIn, kLobbyNotConnected);
        Body reply(LobbyStr(std::string(c.idLength, 'u')) + LobbyStr(std::string(c.nickLength, 'n')));
        skin.OnMPLobbyLogin(&reply);
        EXPECT_EQ(skin.GetOnlineSubState(), c.subState) << c.idLength << "/" << c.nickLength;
        const bool done = c.subState == kLobbyDone;
        EXPECT_EQ(std::string(skin.GetNickname()), done ? std::string(c.nickLength, 'n') : "")
            << c.idLength << "/" << c.nickLength;
        // The id is judged on its own: with lengths 4/16 the login fails and the nickname stays
        // empty, yet the id "uuuu" is stored. The id is therefore kept before the nickname is
        // checked, and a filled user id does not prove a successful login.
        if (c.idLength >= 1 && c.idLength <= 15)
            EXPECT_EQ(std::string(skin.GetUserId()), std::string(c.idLength, 'u'));
        else
            EXPECT_EQ(std::string(skin.GetUserId()), "");
    }
    CLobbySkin skin(friends, "a", "u", 1, 1);
    skin.SetLobbyState(kLobbyLoggingIn, kLobbyNotConnected);
    // A login reply without a body counts as a failed login, the same as one with an unusable id.
    skin.OnMPLobbyLogin(nullptr);
    EXPECT_EQ(skin.GetOnlineSubState(), kLobbyFailed);
}

TEST_F(LobbySkinTest, CreateMakesThePlayerMasterAndMember) {
    LogIn();
    lobby->ClearLobbyData(true);
    lobby->SetLobbyState(kLobbyCreating, kLobbyIdle);
    // The reply brings only the room id, so the skin has to remember what it was asked for: "game"
    // becomes the room's parameter and "mine" the parameter of the player's own member record. The
    // id "me" comes from the login.
    lobby->CreateLobby(nullptr, "game", "mine");
    CallCreate(*lobby);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyInRoom);
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyReady);
    EXPECT_EQ(lobby->GetRoomMode(), kRoomCreated);
    ASSERT_EQ(lobby->GetMemberCount(), 1);
    ASSERT_EQ(lobby->GetMe(), lobby->GetMember(0));
    EXPECT_EQ(lobby->GetMe()->userId, "me");
    EXPECT_EQ(lobby->GetMe()->parameter, "mine");
    EXPECT_EQ(lobby->GetCurrentRoom()->id, 42);
    EXPECT_EQ(lobby->GetCurrentRoom()->gameParameter, "game");
}

TEST_F(LobbySkinTest, SixtyRoomsKeepFifty) {
    LogIn();
    lobby->SetLobbyState(kLobbyListC, kLobbyIdle);
    std::string rooms = LobbyU32(60);
    for (int i = 0; i < 60; ++i) rooms += Room(i);
    Body list(rooms);
    lobby->OnMPGetLobbyList(&list, 2);
    ASSERT_EQ(lobby->GetRoomCount(), 50);
    // Room i has id i, so id 49 at index 49 shows that the first fifty were kept in their order
    // and the last ten dropped.
    EXPECT_EQ(lobby->GetRoom(49)->id, 49);
    EXPECT_EQ(lobby->GetRoom(49)->extraValue, 9);
    EXPECT_EQ(lobby->GetRoom(0)->gameParameter, "g");
    // The dropped records must still be consumed: the reader decodes all 60 and stores 50, leaving
    // the cursor at the end of the packet.
    EXPECT_EQ(list.packet.getCursor(), list.packet.getDataLen()) << "the dropped rooms are read";
    // An index outside the list is ignored.
    lobby->SetOnlineSubState(kLobbyReady);
    lobby->JoinLobby(50, 0, nullptr);
    lobby->GetLobbyInfo(-1);
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyReady);
}

// A reply body that counts the strings read from it; past 1000 it gives up
// its remaining bytes, so that a reader trusting a count still ends.
class CountingBody : public DataPacketLobby {
public:
    explicit CountingBody(const std::string& bytes) { setData(bytes.data(), static_cast<int>(bytes.size())); }
    // Counts attempts, failed ones included, which is why most limits below allow one read more
    // than there are strings. At attempt 1001 the cursor jumps to the end, so a loop that believes
    // a huge count fails the test's limit instead of running on.
    bool getShortLenString(char*& out, short& length) override {
        if (++reads > 1000) m_cursor = getDataLen();
        return DataPacketLobby::getShortLenString(out, length);
    }
    int reads = 0;
};

TEST_F(LobbySkinTest, CountsFromTheServerStopAtWhatThePacketHolds) {
    // The largest positive 32-bit number, so a check for negative counts alone would not stop the
    // loop; only the end of the packet can.
    const std::string huge = LobbyU32(0x7fffffff);
    const std::string teamHead = LobbyU32(0) + LobbyStr("") + LobbyStr("") + LobbyU32(0);
    // The join-team reply of a member count 0x7fffffff and one stray byte.
    {
        LogIn();
        lobby->SetLobbyState(kLobbyJoiningTeam, kLobbyIdle);
        CountingBody reply(teamHead + huge + LobbyU8(0));
        // Strings carry a two-byte length, so the head is 4 + 2 + 2 + 4 = 12 bytes; the count adds
        // 4 and the stray byte 1, which makes 17.
        ASSERT_EQ(reply.getDataLen(), 17);
        lobby->OnMPJoinTeam(&reply);
        // Two strings of the team head and one failed attempt at a first member.
        EXPECT_LE(reply.reads, 3);
        EXPECT_EQ(lobby->GetTeamMemberCount(), 0);
        EXPECT_EQ(lobby->GetLobbyState(), kLobbyInTeam);
    }
    {
        lobby->SetLobbyState(kLobbyJoiningTeam, kLobbyIdle);
        // The two stray zero bytes have the form of an empty string, so they could pass for the id
        // of a third member. The limit is 2 head strings, 2 members of 3 strings and one more
        // attempt, 9 in all, and the incomplete member must not be added.
        CountingBody reply(teamHead + huge + Member("a", 2) + Member("b", 2) + LobbyU8(0) + LobbyU8(0));
        lobby->OnMPJoinTeam(&reply);
        EXPECT_LE(reply.reads, 2 + 2 * 3 + 1);
        EXPECT_EQ(lobby->GetTeamMemberCount(), 2);
    }
    // A room list of as many rooms: the one room there, no half room from the stray bytes.
    {
        lobby->SetLobbyState(kLobbyListA, kLobbyIdle);
        // The five stray bytes would fill a room id and leave one byte, too few for the length of
        // a name. The complete room already has three strings, so the limit of 2 + 1 leaves no
        // string read for the half room.
        CountingBody list(huge + Room(7) + LobbyU32(1) + LobbyU8(0));
        lobby->OnMPGetLobbyList(&list, 2);
        EXPECT_EQ(lobby->GetRoomCount(), 1);
        EXPECT_LE(list.reads, 2 + 1);
    }
    // Room members: as many as there are.
    {
        lobby->SetLobbyState(kLobbyJoining, kLobbyIdle);
        // Both records are read, 2 * 3 strings and one spare attempt, but "s" has status 4 and
        // goes to the spectators, so one member is counted.
        CountingBody join(huge + Member("x", 2) + Member("s", 4) + LobbyU8(0));
        lobby->OnMPJoinLobby(&join);
        EXPECT_LE(join.reads, 2 * 3 + 1);
        EXPECT_EQ(lobby->GetMemberCount(), 1);
    }
}

TEST_F(LobbySkinTest, ReadyOnlyFromTwoNotReadyOnlyFromThree) {
    // The player starts with status 2, not ready. SetNotReady then has nothing to do and the
    // sub-state stays ready; waiting is the sign that a request was made.
    JoinRoom(Member("me", 2) + Member("x", 2), 2);
    ASSERT_NE(lobby->GetMe(), nullptr);
    lobby->SetLobbyState(kLobbySetStatus, kLobbyInRoom);
    lobby->SetNotReady();
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyReady) << "not ready already";
    lobby->SetReady();
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyWaiting);
    // The success reply does not say which status was set. The skin has to remember its request
    // and applies it only now: 3 after SetReady, 2 after SetNotReady further down.
    lobby->OnMPRequestSuccess(40);
    EXPECT_EQ(lobby->GetMe()->status, 3);
    lobby->SetLobbyState(kLobbySetStatus, kLobbyInRoom);
    lobby->SetReady();
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyReady) << "ready already";
    lobby->SetNotReady();
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyWaiting);
    lobby->OnMPRequestSuccess(40);
    EXPECT_EQ(lobby->GetMe()->status, 2) << "the status asked for";
}

// ---- errors ---------------------------------------------------------------------------

TEST_F(LobbySkinTest, NetworkErrorsAndTheOtherLogin) {
    JoinRoom(Member("me", 2), 1);
    lobby->OnMPNetworkError(-2);
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyFailed);
    EXPECT_EQ(lobby->GetLastError(), -2);
    EXPECT_NE(Log().find("CLobbySkin::OnMPNetworkError m_errorID = -2"), std::string::npos);

    // Push 80 reports a login of the same account elsewhere. Its error sticks: the connection
    // errors -2 and 41 that follow must not replace it, or the player would be told of a lost
    // connection or a time-out instead of the real reason.
    Body other(LobbyStr("elsewhere"));
    lobby->OnMPProcessPushMessages(&other, 80);
    EXPECT_EQ(lobby->GetLastError(), kLobbyErrorOtherLogin);
    lobby->OnMPNetworkError(-2);
    lobby->OnMPNetworkError(41);
    EXPECT_EQ(lobby->GetLastError(), kLobbyErrorOtherLogin);
    EXPECT_STREQ(lobby->GetErrorText(), "The same account is logined, occupied by other");

    // Once the race has taken over, errors change nothing.
    for (int state : {kLobbyLaunching, kLobbyGameServerKnown}) {
        CLobbySkin skin(friends, "a", "u", 1, 1);
        skin.SetLobbyState(state, kLobbyIdle);
        skin.SetOnlineSubState(kLobbyDone);
        skin.OnMPNetworkError(-2);
        EXPECT_EQ(skin.GetOnlineSubState(), kLobbyDone);
        EXPECT_EQ(skin.GetLastError(), 0);
    }
}

// The category decides what AcknowledgeError does: 1 goes to not connected, 2 leaves the room, 3
// returns to the earlier state, and 0 means no error to show. A code not known to the skin, such
// as 12345, falls into category 1 with the default text, while 0x4031 is treated like 0.
TEST_F(LobbySkinTest, ErrorCategoriesAndTexts) {
    const struct {
        int code;
        int category;
        const char* text;
    } cases[] = {
        {0, 0, "unknow error message."},
        {0x4031, 0, "unknow error message."},
        {0x400F, 2, "This room has been destroyed"},
        {0x4021, 2, "Failed when launch game"},
        {0x4029, 2, "Failed when create room "},
        {0x4080, 2, "Failed when launch game"},
        {0x400E, 3, "This room is full or locked"},
        {0x4020, 3, "Wait a moment, not all player ready"},
        {0x4055, 3, "This team is offline."},
        {0x4013, 1, "Lost the connect, please login again"},
        {-2, 1, "Lost the connect, please login again"},
        {41, 1, "Request Time Out"},
        {0x4001, 1, "Undefined parameter value in respone"},
        {0x4019, 1, "This function is provide for master"},
        {0x4025, 1, "First you must join into a room"},
        {0x4026, 1, "This function is provide for player"},
        {0x4050, 1, "The same account is logined, occupied by other"},
        {0x4052, 3, "This team not exist"},
        {0x4053, 3, "This team is full"},
        {0x4054, 3, "You are not team lead"},
        {12345, 1, "unknow error message."},
    };
    for (const auto& c : cases) {
        CLobbySkin skin(friends, "a", "u", 1, 1);
        // The message passed with the failure, "x", does not appear in the error text; text and
        // category both follow from the code.
        skin.OnMPRequestFailure("x", c.code);
        EXPECT_EQ(skin.GetErrorCategory(), c.category) << c.code;
        EXPECT_STREQ(skin.GetErrorText(), c.text) << c.code;
    }
}

TEST_F(LobbySkinTest, AcknowledgingErrors) {
    // Category 3 returns to the state the request came from.
    CLobbySkin stay(friends, "a", "u", 1, 1);
    // The second argument is the state to fall back to. Here a failed join leads back to the
    // received list, so the player can pick another room without asking for the list again.
    stay.SetLobbyState(kLobbyJoining, kLobbyListReceived);
    stay.OnMPRequestFailure("full", 0x400E);
    stay.AcknowledgeError(false);
    EXPECT_EQ(stay.GetLobbyState(), kLobbyListReceived);
    EXPECT_EQ(stay.GetLastError(), 0);
    // Category 1 falls back to not connected.
    CLobbySkin fatal(friends, "a", "u", 1, 1);
    fatal.SetLobbyState(kLobbyJoining, kLobbyListReceived);
    fatal.OnMPRequestFailure("lost", -2);
    fatal.AcknowledgeError(false);
    EXPECT_EQ(fatal.GetLobbyState(), kLobbyNotConnected);
    // Category 2 leaves the room.
    JoinRoom(Member("me", 2), 1);
    // The leave request is still waiting for its answer when members and current room are already
    // gone. Code running after the acknowledgement must therefore expect GetCurrentRoom to be null
    // in the leaving state.
    lobby->OnMPRequestFailure("gone", 0x400F);
    lobby->AcknowledgeError(false);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyLeaving);
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyWaiting);
    EXPECT_EQ(lobby->GetMemberCount(), 0);
    EXPECT_EQ(lobby->GetCurrentRoom(), nullptr);
}

// ---- push messages --------------------------------------------------------------------

TEST_F(LobbySkinTest, MembersLeavingAndANewMaster) {
    // The count of 4 covers all records. The reader splits them by status: m, me and x become
    // members 0 to 2, and s, with status 4, a spectator.
    JoinRoom(Member("m", 2) + Member("me", 2) + Member("x", 2) + Member("s", 4), 4);
    ASSERT_EQ(lobby->GetMemberCount(), 3);
    ASSERT_EQ(lobby->GetSpectators().size(), 1u);
    // The master leaves and the player takes over.
    Body masterLeft(LobbyStr("me") + LobbyStr("m"));
    // The body names the new master first and the one who left second. Removing "m" at index 0
    // moves "me" from 1 to 0 and "x" from 2 to 1, so the pointer to the player's own record has to
    // be set anew; the last check of this step covers that.
    lobby->OnMPProcessPushMessages(&masterLeft, 21);
    EXPECT_EQ(lobby->GetRoomMode(), kRoomCreated);
    EXPECT_EQ(lobby->GetCurrentRoom()->masterId, "me");
    // "Me" is the nickname from the login. The player's member record carries the nickname "n", so
    // the name shown for the new master is not taken from that record.
    EXPECT_EQ(lobby->GetCurrentRoom()->secondName, "Me");
    ASSERT_EQ(lobby->GetMemberCount(), 2);
    EXPECT_EQ(lobby->GetMember(0)->userId, "me");
    EXPECT_EQ(lobby->GetMember(1)->userId, "x");
    EXPECT_EQ(lobby->GetMe(), lobby->GetMember(0));
    // A spectator leaves; a stranger is only logged.
    Body spectatorLeft(LobbyStr("me") + LobbyStr("s"));
    lobby->OnMPProcessPushMessages(&spectatorLeft, 32);
    EXPECT_TRUE(lobby->GetSpectators().empty());
    Body strangerLeft(LobbyStr("me") + LobbyStr("nobody"));
    lobby->OnMPProcessPushMessages(&strangerLeft, 21);
    EXPECT_NE(Log().find("no find this player leave or kick out"), std::string::npos);
    EXPECT_EQ(lobby->GetMemberCount(), 2);
    // The player is removed: all room data goes, back to state 3.
    Body removed(LobbyStr("x") + LobbyStr("me"));
    // Here the second id is the player's own, so instead of removing one member the skin drops the
    // room altogether. The type of the push is kept past that clearing and can still be read
    // afterwards.
    lobby->OnMPProcessPushMessages(&removed, 32);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyIdle);
    EXPECT_EQ(lobby->GetMemberCount(), 0);
    EXPECT_EQ(lobby->GetMe(), nullptr);
    EXPECT_EQ(lobby->GetRoomMode(), 0);
    EXPECT_EQ(lobby->GetLastPushType(), 32);
}

TEST_F(LobbySkinTest, MemberEnteredInAFullRoom) {
    JoinRoom(Member("me", 2) + Member("x", 2), 2, /*maxPlayers=*/2);
    Body newcomer(Member("y", 2));
    // The room allows two and holds two, so "y" finds no place. The limit applies to new players
    // only: the next pushes show that a known id is updated and a spectator accepted in the same
    // full room.
    lobby->OnMPProcessPushMessages(&newcomer, 47);
    EXPECT_EQ(lobby->GetMemberCount(), 2) << "a full room drops a newcomer";
    Body known(Member("x", 3, "nx", "px"));
    // A push for an id already in the room replaces that member's data in place: still two
    // members, "x" still at index 1, now with status 3 and parameter "px".
    lobby->OnMPProcessPushMessages(&known, 47);
    ASSERT_EQ(lobby->GetMemberCount(), 2);
    EXPECT_EQ(lobby->GetMember(1)->status, 3);
    EXPECT_EQ(lobby->GetMember(1)->parameter, "px");
    Body spectator(Member("z", 4));
    lobby->OnMPProcessPushMessages(&spectator, 47);
    EXPECT_EQ(lobby->GetSpectators().size(), 1u) << "spectators are not counted";
    EXPECT_EQ(lobby->GetMemberCount(), 2);
    // The player's own record replaced: the pointer follows it (ASan checks the read).
    Body mine(Member("me", 3, "Me", "new"));
    lobby->OnMPProcessPushMessages(&mine, 47);
    ASSERT_NE(lobby->GetMe(), nullptr);
    EXPECT_EQ(lobby->GetMe(), lobby->GetMember(0));
    EXPECT_EQ(lobby->GetMe()->parameter, "new");
    lobby->SetLobbyState(kLobbySetStatus, kLobbyInRoom);
    // The player joined with status 2, for which SetNotReady does nothing. That it now sends a
    // request shows that the status is read from the replaced record, which has 3.
    lobby->SetNotReady();
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyWaiting);
}

TEST_F(LobbySkinTest, ParameterStatusAndArrivalPushes) {
    JoinRoom(Member("me", 2) + Member("x", 2), 2, 4);
    // The length is given because a string built from the literal alone would end at the first
    // zero byte. Parameters are binary data and must keep all five bytes.
    const std::string blob("a\0b\0c", 5);
    Body parameter(LobbyStr("x") + LobbyStr("drop") + LobbyStr(blob));
    // The string between the id and the parameter must be read to reach the parameter but is not
    // stored; push 41 has the same layout with a status byte at the end.
    lobby->OnMPProcessPushMessages(&parameter, 38);
    EXPECT_EQ(lobby->GetMember(1)->parameter.size(), 5u);
    EXPECT_EQ(lobby->GetMember(1)->parameter, blob);

    Body status(LobbyStr("x") + LobbyStr("drop") + LobbyU8(3));
    lobby->OnMPProcessPushMessages(&status, 41);
    EXPECT_EQ(lobby->GetMember(1)->status, 3);
    Body stranger(LobbyStr("q") + LobbyStr("drop") + LobbyU8(3));
    lobby->OnMPProcessPushMessages(&stranger, 41);
    EXPECT_NE(Log().find("OnMPProcessPushMessages: no find this player"), std::string::npos);

    Body game(LobbyStr("track=2"));
    lobby->OnMPProcessPushMessages(&game, 35);
    EXPECT_EQ(lobby->GetCurrentRoom()->gameParameter, "track=2");

    Body arrived(Member("y", 2));
    // The room allows four and has two members, so the newcomer is appended at index 2 and the
    // existing indexes stay as they are.
    lobby->OnMPProcessPushMessages(&arrived, 18);
    ASSERT_EQ(lobby->GetMemberCount(), 3);
    EXPECT_EQ(lobby->GetMember(2)->userId, "y");
}

TEST_F(LobbySkinTest, LaunchAndTheGameServer) {
    JoinRoom(Member("me", 2), 1);
    // Outside state 19 the message is not read.
    Body early(LobbyStr("127.0.0.1") + LobbyU16(1) + LobbyU16(2) + LobbyU32(100));
    // The message is complete and names the right room, 100, so the state alone is the reason for
    // ignoring it.
    lobby->OnMPProcessPushMessages(&early, 50);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyInRoom);
    EXPECT_STREQ(lobby->GetGameServerAddress(), "");

    // The braces matter: with std::string() this line would declare a function called launched
    // instead of an object.
    Body launched(std::string{});
    lobby->OnMPProcessPushMessages(&launched, 44);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyLaunching);
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyDone);
    Body server(LobbyStr(std::string(200, '7')) + LobbyU16(5000) + LobbyU16(5001) + LobbyU32(100));
    // The address is cut to 127 characters and a terminator, yet all 200 must be consumed from the
    // packet: the ports behind it come out right only if the cursor moved past the whole string.
    lobby->OnMPProcessPushMessages(&server, 50);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyGameServerKnown);
    EXPECT_EQ(std::string(lobby->GetGameServerAddress()), std::string(127, '7')) << "cut and terminated";
    EXPECT_EQ(lobby->GetGameServerPort1(), 5000);
    EXPECT_EQ(lobby->GetGameServerPort2(), 5001);
    EXPECT_EQ(lobby->GetLaunchTime(), 0);

    // For another room the launch fails.
    lobby->SetLobbyState(kLobbyLaunching, kLobbyInRoom);
    lobby->SetOnlineSubState(kLobbyDone);
    Body wrong(LobbyStr("h") + LobbyU16(1) + LobbyU16(2) + LobbyU32(555));
    // The message names room 555 while the player is in room 100. The address is refused, and the
    // skin ends in the joining state with a launch error rather than connecting to another room's
    // race.
    lobby->OnMPProcessPushMessages(&wrong, 50);
    EXPECT_EQ(lobby->GetLastError(), kLobbyErrorLaunchFailed);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyJoining);
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyFailed);
    EXPECT_NE(Log().find("Room ID Error."), std::string::npos);
}

TEST_F(LobbySkinTest, TeamPushesThatRemoveThePlayerForgetIt) {
    LogIn();
    // Creating a team makes the player its first member, and GetMe then points into the team list
    // rather than a room's member list. Removing that entry must clear the pointer, which is what
    // this test is about.
    lobby->CreateTeam(1, "team", 0, "up", 0);
    lobby->OnMPCreateTeam(nullptr);
    ASSERT_EQ(lobby->GetLobbyState(), kLobbyInTeam);
    ASSERT_EQ(lobby->GetMe(), lobby->GetTeamMember(0));
    Body joined(Member("t2", 2));
    lobby->OnMPTeamPush111(&joined);
    ASSERT_EQ(lobby->GetTeamMemberCount(), 2);
    Body left(LobbyStr("me") + LobbyStr("x") + LobbyU8(0) + LobbyStr("b"));
    // Unlike the room pushes 21 and 32, this body names the one who leaves first. With "me" gone,
    // GetMe must be null and "t2" moves up to index 0.
    lobby->OnMPTeamPush116(&left);
    EXPECT_EQ(lobby->GetMe(), nullptr);
    EXPECT_EQ(lobby->GetTeamMemberCount(), 1);
    EXPECT_EQ(lobby->GetTeamMember(0)->userId, "t2");
    // Push 117 needs no body: it empties the team and returns the skin to idle.
    lobby->OnMPTeamPush117(nullptr);
    EXPECT_EQ(lobby->GetTeamMemberCount(), 0);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyIdle);
}

TEST_F(LobbySkinTest, RejoinWithTheRaceRunningGoesStraightToTheServer) {
    JoinRoom(Member("me", 2), 1);
    lobby->ReturnToLobbyAfterGame();
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyRejoining);
    // After "g2" comes the byte 1, followed by the game server's address, its two ports, the
    // member count and the records. The members are stored although the skin skips the room, so
    // the race starts with a complete list and GetMe set.
    Body reply(LobbyStr("m") + LobbyU8(1) + LobbyU8(0) + LobbyU8(4) + LobbyStr("g2") + LobbyU8(1) +
               LobbyStr("10.0.0.1") + LobbyU16(7000) + LobbyU16(0) + LobbyU32(2) + Member("me", 2) + Member("x", 2));
    lobby->OnMPRejoinLobby(&reply, false);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyGameServerKnown);
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyReady);
    EXPECT_STREQ(lobby->GetGameServerAddress(), "10.0.0.1");
    EXPECT_EQ(lobby->GetMemberCount(), 2);
    EXPECT_EQ(lobby->GetMe(), lobby->GetMember(0));
    EXPECT_FALSE(lobby->IsReturningFromGame());
    EXPECT_EQ(lobby->GetCurrentRoom()->gameParameter, "g2");
}

// ---- friend names ---------------------------------------------------------------------

TEST(FriendNameListTest, PackedFormCarriesTheFirst220Names) {
    FriendNameList list;
    // Reset fixes the capacity, here one more than the packed form takes. Add returns null once
    // the 221 places are filled, and also for a null name.
    list.Reset(221);
    for (int i = 0; i < 221; ++i) ASSERT_NE(list.Add(("f" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(list.Add("full"), nullptr);
    EXPECT_EQ(list.Add(nullptr), nullptr);
    // Pack builds the byte form from the names added so far; the packed accessors are read only
    // after it. The list keeps all 221 names and only the packed form stops at 220.
    list.Pack();
    EXPECT_EQ(list.Count(), 221);
    ASSERT_EQ(list.PackedCount(), 220);
    std::string expected;
    for (int i = 0; i < 220; ++i) expected += LobbyStr("f" + std::to_string(i));
    // The ten names f0 to f9 have 2 characters, the next 90 have 3 and the last 120 have 4: 20 +
    // 270 + 480 = 770. With two length bytes for each of the 220 names the packed form is 1210
    // bytes long.
    ASSERT_EQ(list.PackedLength(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.Packed()), expected.size()), expected);

    FriendNameList copy;
    copy.CopyFrom(list);
    EXPECT_EQ(copy.Count(), 221);
    // Name 220 is the one the packed form leaves out, so finding it shows that the copy takes the
    // names themselves and does not rebuild them from the packed bytes.
    EXPECT_STREQ(copy.Name(220), "f220");
    EXPECT_EQ(copy.PackedLength(), list.PackedLength());

    FriendNameList empty;
    empty.Reset(10);
    empty.Pack();
    EXPECT_EQ(empty.Packed(), nullptr);
    EXPECT_EQ(empty.PackedLength(), 0);
    EXPECT_EQ(empty.PackedCount(), 0);
}

// ---- against the loopback lobby server ---------------------------------------------------

class LobbySkinServerTest : public onlinetest::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        SetNow(1000);
        // The server member already exists and has its port when SetUp runs, so the address can be
        // put together here. The clock stays at 1000 until a test moves it, which the launch time
        // checks rely on.
        address = "tcp://lobby.test:" + std::to_string(server.port()) + "/lobby";
        lobby = std::make_unique<CLobbySkin>(friends, address.c_str(), "account", 5, 6);
    }
    void TearDown() override {
        lobby.reset();
        OnlineTest::TearDown();
    }
    bool Pump(const std::function<bool()>& done) {
        // Update is what moves the connection forward and runs the callbacks, so a test that waits
        // for a reply has to keep calling it. Callers assert the result, so a wait that does not
        // succeed ends the test there.
        return RunUntil([&] { lobby->Update(); }, done);
    }
    void ConnectAndLogIn() {
        // The answers are set up before Connect, since the login request follows the connection
        // without another call from the test: the skin is found in the logging-in state although
        // the test only set the connecting one.
        server.Answer(1, LobbyFrame(2));
        server.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("me") + LobbyStr("Me")));
        lobby->SetLobbyState(kLobbyConnecting, kLobbyNotConnected);
        lobby->Connect();
        ASSERT_TRUE(Pump([&] { return lobby->GetOnlineSubState() == kLobbyDone; }));
        ASSERT_EQ(lobby->GetLobbyState(), kLobbyLoggingIn);
        ASSERT_STREQ(lobby->GetUserId(), "me");
    }
    void ListJoinLaunch() {
        // On the wire a zero comes before the room count. The bodies given straight to the
        // callbacks in the other fixture lack it, because they begin at the fields the callback
        // reads.
        server.Answer(128, LobbyFrame(129, LobbyU32(0) + LobbyU32(1) + Room(100)));
        lobby->SetLobbyState(kLobbyListA, kLobbyIdle);
        lobby->GetLobbyList();
        ASSERT_TRUE(Pump([&] { return lobby->GetLobbyState() == kLobbyListReceived; }));
        ASSERT_EQ(lobby->GetRoomCount(), 1);
        server.Answer(15, LobbyFrame(16, LobbyU32(0) + LobbyU32(2) + Member("m", 2) + Member("me", 2)));
        lobby->SetLobbyState(kLobbyJoining, kLobbyIdle);
        lobby->JoinLobby(0, 0, nullptr);
        ASSERT_TRUE(Pump([&] { return lobby->GetLobbyState() == kLobbyInRoom; }));
        ASSERT_NE(lobby->GetMe(), nullptr);
        server.Answer(42, LobbyFrame(43, LobbyU32(0)));
        // As with the list and the join before it, the state is set before the request is made:
        // the reply's callback checks it and would ignore the answer otherwise.
        lobby->SetLobbyState(kLobbyLaunching, kLobbyInRoom);
        lobby->LaunchLobbyGame();
        ASSERT_TRUE(Pump([&] { return lobby->GetOnlineSubState() == kLobbyDone; }));
        // The launch time is the clock's value at the launch, still 1000. The time-out is counted
        // from it.
        ASSERT_EQ(lobby->GetLaunchTime(), 1000);
    }

    testsupport::FakeLobbyServer server;
    FriendNameList friends;
    std::string address;
    std::unique_ptr<CLobbySkin> lobby;
};

TEST_F(LobbySkinServerTest, LoginListJoinLaunchAndTheGameServer) {
    ConnectAndLogIn();
    ListJoinLaunch();
    server.Push(LobbyFrame(50, LobbyStr("127.0.0.1") + LobbyU16(6000) + LobbyU16(6001) + LobbyU32(100)));
    ASSERT_TRUE(Pump([&] { return lobby->GetLobbyState() == kLobbyGameServerKnown; }));
    EXPECT_STREQ(lobby->GetGameServerAddress(), "127.0.0.1");
    EXPECT_EQ(lobby->GetGameServerPort1(), 6000);
}

TEST_F(LobbySkinServerTest, NoGameServerWithinThirtySecondsFailsTheLaunch) {
    ConnectAndLogIn();
    ListJoinLaunch();
    // At exactly the limit the launch still stands; one second later it fails. The limit itself
    // therefore belongs to the waiting time.
    SetNow(1000 + kLobbyLaunchTimeoutMs);
    lobby->Update();
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyDone);
    SetNow(1000 + kLobbyLaunchTimeoutMs + 1000);
    lobby->Update();
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyFailed);
    EXPECT_EQ(lobby->GetLastError(), kLobbyErrorLaunchFailed);
    EXPECT_STREQ(lobby->GetErrorText(), "Failed when launch game");
    // A failed launch is an error of category 2, so acknowledging it leaves the room. It also sets
    // the launch time back to 0, so the old launch is no longer being timed.
    lobby->AcknowledgeError(false);
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyLeaving);
    EXPECT_EQ(lobby->GetLastError(), 0);
    EXPECT_EQ(lobby->GetCurrentRoom(), nullptr);
    EXPECT_EQ(lobby->GetLaunchTime(), 0);
}

TEST_F(LobbySkinServerTest, AliasesSendWhatTheirNamesakesSend) {
    ConnectAndLogIn();
    server.Answer(97, LobbyFrame(98, LobbyU32(0) + LobbyU32(1) + Room(42)));
    lobby->SetLobbyState(kLobbyListB, kLobbyIdle);
    lobby->GetLobbyForNameAlias("room");
    ASSERT_TRUE(Pump([&] { return lobby->GetLobbyState() == kLobbyListReceived; }));
    // The index of the latest request, the one for the named list. The join sent next must be at
    // named + 1, so the test does not depend on how many requests the login took.
    const std::size_t named = server.Requests().size() - 1;
    EXPECT_EQ(server.Requests()[named].type, 97);
    EXPECT_NE(server.Requests()[named].fields.find(LobbyStr("room")), std::string::npos);
    ASSERT_EQ(lobby->GetRoomCount(), 1);
    lobby->SetLobbyState(kLobbyJoining, kLobbyIdle);
    lobby->JoinLobbyAlias(0, 1, "pw");
    ASSERT_TRUE(Pump([&] { return server.Requests().size() > named + 1; }));
    EXPECT_EQ(server.Requests()[named + 1].type, 15);
    // The request carries the room's id, 42, taken from the list, and not the index 0 the caller
    // gave.
    EXPECT_EQ(server.Requests()[named + 1].fields, LobbyU32(42) + LobbyU8(1) + LobbyStr("pw"));
    // No answer to the join was set up, so the current room is chosen when the request is made,
    // not when the reply comes.
    EXPECT_EQ(lobby->GetCurrentRoom(), lobby->GetRoom(0));
}

TEST_F(LobbySkinServerTest, TeamRequestsCarryTheLengthsTheScreensGive) {
    ConnectAndLogIn();
    // The length arguments cut the texts: "teamdata" with 4 goes out as "team" and "userparam"
    // with 3 as "use". A length past the end, 50 for "ab", sends just the text, and 0 sends an
    // empty string. In a join the data goes before the name, the reverse of the argument order.
    const struct {
        const char* name;
        std::function<void()> send;
        int type;
        std::string fieldsStart;
    } rows[] = {
        {"create", [&] { lobby->CreateTeam(7, "teamdata", 4, "userparam", 3); }, 107,
         LobbyStr("team") + LobbyStr("use") + LobbyU16(7)},
        {"create, lengths past the texts", [&] { lobby->CreateTeam(7, "ab", 50, "cd", 9); }, 107,
         LobbyStr("ab") + LobbyStr("cd") + LobbyU16(7)},
        {"create, no lengths", [&] { lobby->CreateTeam(7, "ab", 0, "cd", 0); }, 107, LobbyU16(0) + LobbyU16(0) + LobbyU16(7)},
        {"join", [&] { lobby->JoinTeam("name", "joindata", 4); }, 109, LobbyStr("join") + LobbyStr("name")},
        {"join, no length", [&] { lobby->JoinTeam("name", "joindata", 0); }, 109, LobbyU16(0) + LobbyStr("name")},
    };
    for (const auto& row : rows) {
        // The number of requests so far is the index the row's own request will get, so each row
        // looks at what it sent itself.
        const std::size_t before = server.Requests().size();
        lobby->SetLobbyState(kLobbyJoiningTeam, kLobbyIdle);
        row.send();
        ASSERT_TRUE(Pump([&] { return server.Requests().size() > before; })) << row.name;
        const testsupport::LobbyRequest sent = server.Requests()[before];
        EXPECT_EQ(sent.type, row.type) << row.name;
        // Only the beginning is compared, as many bytes as the row expects, so fields after it are
        // left open.
        EXPECT_EQ(sent.fields.substr(0, row.fieldsStart.size()), row.fieldsStart) << row.name;
    }
}

TEST_F(LobbySkinServerTest, ClosingInsideTheClientsUpdate) {
    ConnectAndLogIn();
    server.Answer(9, LobbyFrame(10, LobbyU32(0)));
    server.Answer(3, LobbyFrame(4));
    lobby->SetLobbyState(kLobbyClosing, kLobbyNotConnected);
    // The closing callback runs inside the Update of the client that is being closed, and the skin
    // gives that client up there. Nothing may use the client once the callback returns.
    lobby->RequestCloseConnection();
    ASSERT_TRUE(Pump([&] { return lobby->GetLobbyState() == kLobbyNotConnected; }));
    EXPECT_EQ(lobby->GetLobbyClient(), nullptr);
    // With no client left, a further Update must simply do nothing, since a screen may go on
    // calling it after the connection is closed.
    lobby->Update();
}

} // namespace

TEST_F(LobbySkinServerTest, GameAccountLoginAndCreateWithInvitedPlayers) {
    server.Answer(1, LobbyFrame(2));
    server.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("me") + LobbyStr("Me")));
    // The login kind is chosen before Connect, because the login goes out as part of connecting
    // and would otherwise already have been sent as the usual one.
    lobby->SetLoginKind(1);
    lobby->SetLobbyState(kLobbyConnecting, kLobbyNotConnected);
    lobby->Connect();
    ASSERT_TRUE(Pump([&] { return lobby->GetOnlineSubState() == kLobbyDone; }));
    // Request 0 opens the connection and request 1 is the login, which makes the create below
    // number 2.
    const testsupport::LobbyRequest login = server.Requests()[1];
    EXPECT_NE(Log().find("mpSendLobbyLoginWithGameCenter"), std::string::npos);
    EXPECT_NE(login.fields.find("account"), std::string::npos);

    const char* names[] = {"ann", "bob"};
    lobby->SetLobbyState(kLobbyCreating, kLobbyIdle);
    lobby->CreateLobbyWithGameCenter(nullptr, "game", "user", names, 2);
    ASSERT_TRUE(Pump([&] { return server.Requests().size() >= 3; }));
    const testsupport::LobbyRequest create = server.Requests()[2];
    for (const char* text : {"user", "ann", "bob"})
        EXPECT_NE(create.fields.find(text), std::string::npos) << text << " type " << create.type;
    // No answer to the create was set up, so the skin must still be waiting: sending the request
    // alone does not count as success.
    EXPECT_EQ(lobby->GetOnlineSubState(), kLobbyWaiting);
}
