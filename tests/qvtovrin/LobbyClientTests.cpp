// The lobby client against the scripted loopback lobby server with a clock
// the test moves, and the ping's steps with an injected socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Online/QVTovrinConnection.h"
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinMPLobby.h"
#include "Online/QVTovrinPing.h"
#include "Online/QVTovrinSocket.h"
#include "OnlineTestEnv.h"
#include "support/online/FakeLobbyServer.h"

using testsupport::FakeLobbyServer;
using testsupport::LobbyAnswer;
using testsupport::LobbyFrame;
using testsupport::LobbyStr;
using testsupport::LobbyU16;
using testsupport::LobbyU32;
using testsupport::LobbyU8;

namespace {

// Records every callback as a line; packet callbacks also record the next u32 of the body.
class RecordingObserver : public QVTovrinMPBaseObserver {
public:
    // Lines stay in the order of the callbacks and are not cleared between steps, so a test that
    // repeats an action has to look for a new text or count.
    std::vector<std::string> events;

    void Note(const std::string& e) { events.push_back(e); }
    // Reading moves the packet's cursor. A line ending in -1 means that no packet came, because a
    // lobby packet too short for an int sets the value to 0.
    void NoteBody(const std::string& e, DataPacket* p) {
        int value = -1;
        if (p) p->getInt(value);
        Note(e + ":" + std::to_string(value));
    }
    bool Has(const std::string& e) const {
        for (const auto& x : events)
            if (x == e) return true;
        return false;
    }
    // Matches the start of a line only, so "NetworkError" counts every code while
    // "NetworkError:-2" counts one. Has, in contrast, needs the whole line.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& x : events) n += x.rfind(prefix, 0) == 0;
        return n;
    }

    void OnMPNetworkError(int code) override { Note("NetworkError:" + std::to_string(code)); }
    void OnMPRequestFailure(const char* message, int code) override {
        // The message may be a binary copy of the reply, so it is reduced to one of two words that
        // can be compared as text.
        Note("Failure:" + std::string(message && std::strcmp(message, "Timeout") == 0 ? "Timeout" : "reply") + ":" +
             std::to_string(code));
    }
    void OnMPEstablishConnection() override { Note("Established"); }
    void OnMPCloseConnection() override { Note("Closed"); }
    void OnMPLobbyLogin(DataPacket* p) override {
        if (!p) {
            Note("Login:none");
            return;
        }
        // The reader allocates the text and hands it over, so it is released here. A failed read
        // leaves null, which is noted as an empty id.
        char* id = nullptr;
        short n = 0;
        p->getShortLenString(id, n);
        Note(std::string("Login:") + (id ? id : ""));
        delete[] id;
    }
    void OnMPCreateLobby(DataPacket* p) override { NoteBody("Created", p); }
    void OnMPGetLobbyList(DataPacket* p, int kind) override { NoteBody("List" + std::to_string(kind), p); }
    void OnMPJoinLobby(DataPacket* p) override { NoteBody("Joined", p); }
    void OnMPLeaveLobby() override { Note("Left"); }
    void OnMPKickOut() override { Note("Kicked"); }
    void OnMPLaunchLobbyGame(DataPacket*) override { Note("Launched"); }
    void OnMPRequestSuccess(int type) override { Note("Success:" + std::to_string(type)); }
    void OnMPProcessPushMessages(DataPacket*, int type) override { Note("Push:" + std::to_string(type)); }
    void OnMPAutoMatchResult(int code) override { Note("AutoMatch:" + std::to_string(code)); }
    void OnMPGetPlayerCounter(DataPacket* p) override { NoteBody("Counter", p); }
};

// The members are declared so that the client is destroyed before the observer and the server it
// uses. TearDown also drops it before the base fixture is taken down.
class LobbyClient : public onlinetest::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // The clock stands at 1000 until a test moves it, so the requests sent by Connect and
        // Login all carry that time. The time-out and keep-alive tests count from it.
        SetNow(1000);
        const std::string address = "tcp://lobby.test:" + std::to_string(server.port()) + "/lobby";
        lobby = std::make_unique<QVTovrinMPLobby>(&observer, address.c_str(), nullptr, 0);
    }
    void TearDown() override {
        lobby.reset();
        OnlineTest::TearDown();
    }
    // The client makes progress only inside mpUpdate, so waiting for a reply means calling it over
    // and over until the condition holds.
    bool Pump(const std::function<bool()>& done) {
        return RunUntil([&] { lobby->mpUpdate(); }, done);
    }
    // Pumps a little while for things that must not happen.
    void Settle() {
        // These are about 40 ms of real time. The test's clock stands still meanwhile, so this
        // wait brings neither a time-out nor a keep-alive nearer.
        for (int i = 0; i < 40; ++i) {
            lobby->mpUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Connect() {
        // The answer is set before the request goes out, or the server could receive the request
        // with nothing scripted for it. Type 1 is answered by type 2, which moves the state from 0
        // to 1.
        server.Answer(1, LobbyFrame(2));
        lobby->mpSendEstablishConnection();
        ASSERT_TRUE(Pump([&] { return lobby->getLobbyState() == 1; }));
    }
    void Login() {
        Connect();
        // The reply carries a result code first, with 0 for success, and then the user id and a
        // name. The client takes the code off before the callback reads the id.
        server.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("uid7") + LobbyStr("Bob")));
        lobby->mpSendLobbyLogin(9, "bob", 3, 1, "1.2.3");
        ASSERT_TRUE(Pump([&] { return lobby->getLobbyState() == 2; }));
    }
    FakeLobbyServer server;
    RecordingObserver observer;
    std::unique_ptr<QVTovrinMPLobby> lobby;
};

TEST_F(LobbyClient, ConnectsLogsInAndSendsTheVersionNumber) {
    Login();
    EXPECT_TRUE(observer.Has("Established"));
    EXPECT_TRUE(observer.Has("Login:uid7"));
    EXPECT_EQ(lobby->getStatus(), 0);
    // After Login the server has seen two requests, the opening and the login. Later tests build
    // on this when they wait for the third.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].type, 1);
    // The version text travels as a number: 1.2.3 becomes 1020300.
    EXPECT_EQ(requests[1].frame, LobbyFrame(134, LobbyU32(9) + LobbyStr("bob") + LobbyU8(1) + LobbyU32(1020300)));
    EXPECT_EQ(lobby->getLobbyStatus(), kLobbyStatusNone);
    EXPECT_FALSE(lobby->isWaiting());
}

TEST_F(LobbyClient, RepliesCountOnlyForThePendingRequest) {
    Login();
    lobby->mpSendGetLobbyList(3, 0, 10, nullptr, 0, 0); // never answered in time
    ASSERT_TRUE(server.WaitForRequests(3, 5000));
    server.Answer(101, LobbyFrame(102, LobbyU32(0) + LobbyU32(44)));
    // A new request takes the place of the pending list request. From here on a list reply no
    // longer matches and is dropped without a callback.
    lobby->mpSendGetPlayerCounter();
    ASSERT_TRUE(server.WaitForRequests(4, 5000));
    server.Push(LobbyFrame(14, LobbyU32(0) + LobbyU32(0))); // the late list
    server.Push(LobbyFrame(20, LobbyU32(0)));                // a leave nobody asked for
    // The answer to the counter request and the two pushes come in no order the test relies on, so
    // it settles afterwards to give the unwanted frames time to arrive.
    ASSERT_TRUE(Pump([&] { return observer.Has("Counter:44"); }));
    Settle();
    EXPECT_EQ(observer.Count("List"), 0);
    EXPECT_FALSE(observer.Has("Left"));
    EXPECT_EQ(lobby->getLobbyState(), 2);
}

TEST_F(LobbyClient, SplitMergedAndFailedReplies) {
    Login();
    // A reply split into single bytes with pauses, then one segment carrying a reply and a notification.
    const std::string joined = LobbyFrame(16, LobbyU32(0) + LobbyU32(2));
    LobbyAnswer split;
    // Each byte becomes its own chunk, so the client has to keep a half-read length and a
    // half-read body across many updates.
    for (char c : joined) split.chunks.push_back(std::string(1, c));
    split.pauseMs = 1;
    server.Answer(15, split);
    lobby->mpSendJoinLobby(5, 0, nullptr, 0);
    ASSERT_TRUE(Pump([&] { return observer.Has("Joined:2"); }));
    EXPECT_EQ(lobby->getLobbyState(), 3);
    EXPECT_FALSE(lobby->mpIsMaster());

    // Type 40 answers the pending 39 and ends the wait. Type 17 answers nothing, so it is passed
    // on as a push, although both arrive in one piece.
    server.Answer(39, LobbyFrame(40, LobbyU32(0)) + LobbyFrame(17, LobbyStr("m")));
    lobby->mpSendSetPlayerStatus(1);
    ASSERT_TRUE(Pump([&] { return observer.Has("Push:17"); }));
    EXPECT_TRUE(observer.Has("Success:40"));

    // A failure code: reported with the reply's copy; the state does not move.
    server.Answer(36, LobbyFrame(37, LobbyU32(77)));
    lobby->mpSendSetUserParameter(nullptr, 0);
    ASSERT_TRUE(Pump([&] { return observer.Has("Failure:reply:77"); }));
    // The status takes the code from the reply itself, unlike the short reply further down, where
    // the client sets a code of its own.
    EXPECT_EQ(lobby->getStatus(), 77);
    ASSERT_NE(lobby->getLastMessage(), nullptr);
    // The kept copy starts at the two header bytes 01 02, so the frame's length field is not part
    // of it.
    EXPECT_EQ(std::string(lobby->getLastMessage(), 2), "\x01\x02");

    // Too short for its result code.
    server.Answer(33, LobbyFrame(34, "ab"));
    lobby->mpSendSetGameParameter(nullptr, 0, nullptr);
    // Two bytes cannot hold the four-byte result code, so this is reported as a network error with
    // code 40 and not as a request failure.
    ASSERT_TRUE(Pump([&] { return observer.Has("NetworkError:40"); }));
    EXPECT_EQ(lobby->getStatus(), 40);
}

TEST_F(LobbyClient, RefusedLoginAndCreateStillMoveTheState) {
    Connect();
    // Before the login nothing that needs it is sent.
    lobby->mpSendLeaveLobby();
    // A leave needs state 2 or later. In state 1 it ends at once with code 50, before anything is
    // written.
    EXPECT_TRUE(observer.Has("NetworkError:50"));
    EXPECT_EQ(lobby->getStatus(), 50);

    // A refused login moves the state to 2 all the same.
    server.Answer(134, LobbyFrame(6, LobbyU32(5)));
    lobby->mpSendLobbyLogin(9, "bob", 3, 1, "1.2.3");
    ASSERT_TRUE(Pump([&] { return observer.Has("Failure:reply:5"); }));
    EXPECT_EQ(lobby->getLobbyState(), 2);
    EXPECT_FALSE(observer.Has("Login:"));

    server.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("u")));
    lobby->mpSendLobbyLogin(9, "bob", 3, 1, "1.2.3");
    ASSERT_TRUE(Pump([&] { return observer.Has("Login:u"); }));
    // A refused creation enters the lobby as its master all the same.
    server.Answer(135, LobbyFrame(12, LobbyU32(9)));
    // Creation is possible here because the login before it left the state at 2. The result code 9
    // is reported, and yet the state goes on to 3.
    lobby->mpSendCreateLobby("u", 0, 0, 4, nullptr, 0, nullptr, 0, nullptr, "");
    ASSERT_TRUE(Pump([&] { return observer.Has("Failure:reply:9"); }));
    EXPECT_EQ(lobby->getLobbyState(), 3);
    EXPECT_TRUE(lobby->mpIsMaster());
    EXPECT_EQ(observer.Count("Created"), 0);
    // An empty version text is sent as 1.
    const auto requests = server.Requests();
    // The version is the last field of the request, so its four bytes are cut from the end. The
    // conversion alone would give -1 for an empty text, so creation puts 1 in its place.
    EXPECT_EQ(requests.back().fields.substr(requests.back().fields.size() - 4), LobbyU32(1));

    // A join clears the master flag; a creation that is made sets it again.
    server.Answer(15, LobbyFrame(16, LobbyU32(0) + LobbyU32(0)));
    // A join is accepted in state 3 as well, so a client already in a lobby can send one without
    // leaving first.
    lobby->mpSendJoinLobby(4, 0, nullptr, 0);
    ASSERT_TRUE(Pump([&] { return observer.Has("Joined:0"); }));
    EXPECT_FALSE(lobby->mpIsMaster());
    server.Answer(135, LobbyFrame(12, LobbyU32(0) + LobbyU32(31)));
    lobby->mpSendCreateLobby("u", 0, 0, 4, nullptr, 0, nullptr, 0, nullptr, "2.0.1");
    ASSERT_TRUE(Pump([&] { return observer.Has("Created:31"); }));
    EXPECT_EQ(lobby->getLobbyState(), 3);
    EXPECT_TRUE(lobby->mpIsMaster());
}

TEST_F(LobbyClient, SilenceTimesOutOnceThenTheLinkIsGone) {
    Connect();
    lobby->mpSendLobbyLogin(9, "bob", 3, 1, "1.2.3"); // never answered
    // The request must have reached the server before the clock moves, so that what follows
    // measures silence and not a request still on its way.
    ASSERT_TRUE(server.WaitForRequests(2, 5000));
    // The login went out at 1000. After 18,000 ms the client still waits, and after 19,000 ms it
    // gives up, so the limit lies between the two.
    SetNow(1000 + 18000);
    Settle();
    EXPECT_EQ(observer.Count("Failure"), 0);
    SetNow(1000 + 19000);
    lobby->mpUpdate();
    EXPECT_TRUE(observer.Has("Failure:Timeout:41"));
    EXPECT_EQ(lobby->getLobbyState(), 0);
    // The time-out has already dropped the link and set the state to 0. Each further update
    // reports -2 for the missing link, so two updates give two errors, and the time-out is not
    // repeated.
    lobby->mpUpdate();
    lobby->mpUpdate();
    EXPECT_EQ(observer.Count("Failure"), 1);
    EXPECT_EQ(observer.Count("NetworkError:-2"), 2);
}

// The same 19,000 ms of silence gives 16434 in state 2, where the login before it gave 41 in state
// 1.
TEST_F(LobbyClient, TimeoutAfterLoginCarriesItsOwnCode) {
    Login();
    lobby->mpSendGetLobbyInfo(4, 0);
    SetNow(1000 + 19000);
    lobby->mpUpdate();
    EXPECT_TRUE(observer.Has("Failure:Timeout:16434"));
}

TEST_F(LobbyClient, VersionTexts) {
    // The number is major times 1,000,000 plus minor times 10,000 plus the third part times 100
    // plus the letter, with a as 1. So 12.34.56z is 12,000,000 + 340,000 + 5,600 + 26 = 12345626.
    // A part has one or two digits, and at most one small letter may follow. Anything else gives
    // -1.
    const struct {
        const char* text;
        int number;
    } cases[] = {{"1.2.3", 1020300}, {"1.0.0j", 1000010}, {"12.34.56z", 12345626}, {"1.2.", -1},
                 {"1.2.3.4", -1},    {"1.2.3A", -1},      {"123.4.5", -1},       {"1.2.3ab", -1},
                 {"", -1},           {nullptr, -1}};
    for (const auto& c : cases) EXPECT_EQ(QVTovrinLobbyVersion(c.text), c.number) << (c.text ? c.text : "null");

    Connect();
    lobby->mpSendLobbyLogin(9, "bob", 3, 1, "1.2.");
    lobby->mpSendLobbyLogin(9, "bob", 3, 1, "1.2.3.4");
    // A text that cannot be converted stops the login in the client: the failure is reported
    // inside the call, with no update needed, and no packet goes out.
    EXPECT_EQ(observer.Count("Failure:reply:16513"), 2);
    EXPECT_EQ(lobby->getStatus(), 16513);
    Settle();
    EXPECT_EQ(server.Requests().size(), 1u); // only the opening packet
}

TEST_F(LobbyClient, RankedModeAndAutomaticMatch) {
    Login();
    lobby->mpSendJoinRankedGameRequest(nullptr, 0, nullptr, 0, 4);
    EXPECT_TRUE(observer.Has("Failure:reply:54"));
    // The last argument of 4 is refused with code 54 before sending, and the status keeps the 0 of
    // the login. With 3 the request goes out.
    EXPECT_EQ(lobby->getStatus(), 0);
    lobby->mpSendJoinRankedGameRequest(nullptr, 0, nullptr, 0, 3);
    ASSERT_TRUE(server.WaitForRequests(3, 5000));
    // Null texts of length 0 still take their place in the request as zero lengths, so the fields
    // behind them do not shift.
    EXPECT_EQ(server.Requests().back().frame, LobbyFrame(105, LobbyU16(0) + LobbyU16(0) + LobbyU16(3)));

    server.Push(LobbyFrame(57, LobbyU32(0))); // no automatic match runs
    Settle();
    EXPECT_EQ(observer.Count("AutoMatch"), 0);
    lobby->mpSendAutoMatchRequest(nullptr, 0, nullptr, 0, 1, 2, 3);
    // A match request does not count as a pending request, because its result may come much later
    // as a push. The client remembers separately that a match is running, and type 57 is heeded
    // only then.
    EXPECT_FALSE(lobby->isWaiting());
    // A push of type 76 during the match is passed on and leaves the match running, so the result
    // after it still counts.
    server.Push(LobbyFrame(76, ""));
    server.Push(LobbyFrame(57, LobbyU32(kQVLobbyAutoMatchFound)));
    ASSERT_TRUE(Pump([&] { return observer.Has("AutoMatch:16433"); }));
    EXPECT_TRUE(observer.Has("Push:76"));
    EXPECT_EQ(lobby->getLobbyState(), 3);
}

TEST_F(LobbyClient, KeepAliveAfterTenQuietSecondsAndClose) {
    Login();
    // The last write was at 1000, so exactly 10,000 ms have passed and nothing is sent. At 12000
    // it is 11,000 ms, and the next update sends type 9.
    SetNow(1000 + 10000);
    Settle();
    EXPECT_EQ(server.Requests().size(), 2u);
    SetNow(1000 + 11000);
    server.Answer(9, LobbyFrame(10, LobbyU32(0)));
    lobby->mpUpdate();
    ASSERT_TRUE(server.WaitForRequests(3, 5000));
    EXPECT_EQ(server.Requests().back().frame, LobbyFrame(9));
    server.Answer(3, LobbyFrame(4));
    lobby->mpSendCloseConnection();
    ASSERT_TRUE(Pump([&] { return observer.Has("Closed"); }));
    EXPECT_EQ(lobby->getLobbyState(), 0);
    // The close was asked for and answered, so the end of the link is reported as Closed and not
    // as an error.
    EXPECT_EQ(observer.Count("NetworkError"), 0);
}

TEST_F(LobbyClient, WaitingBytesGoOutOnLaterUpdates) {
    Login();
    // Move the link onto a socket pair with a small send buffer the test drains.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CIPhoneSocket* socket = lobby->getConnection()->getSocket();
    ::close(socket->GetDescriptor());
    // The client's connection takes over this end and closes it when it goes. The other end stays
    // with the test, which closes it last.
    socket->SetDescriptor(fds[0]);
    const int small = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // The client runs in the test's own thread. A blocking write of 30,000 bytes would fill the
    // small buffer and wait for a reader that never gets its turn.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    std::string big(30000, 'p');
    lobby->mpSendSetUserParameter(big.data(), static_cast<int>(big.size()));
    ASSERT_TRUE(lobby->getConnection()->hasOutgoingPackets());
    std::string seen;
    char buffer[65536];
    // Each round drains the pair to make room and then lets an update write more of the rest. The
    // bound turns a stuck sender into a failed comparison and not an endless loop.
    for (int i = 0; i < 400 && lobby->getConnection() && lobby->getConnection()->hasOutgoingPackets(); ++i) {
        ssize_t n;
        while ((n = ::read(fds[1], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<std::size_t>(n));
        lobby->mpUpdate();
    }
    // The last update may have written bytes after the last read, so the pair is drained once more
    // before comparing.
    ssize_t n;
    while ((n = ::read(fds[1], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<std::size_t>(n));
    // Compared as a plain condition, so that a failure prints the number of bytes and not 30,000
    // characters.
    EXPECT_TRUE(seen == LobbyFrame(36, LobbyStr(big))) << seen.size();
    EXPECT_EQ(observer.Count("NetworkError"), 0);
    lobby.reset();
    ::close(fds[1]);
}

TEST_F(LobbyClient, ServerClosingIsANetworkError) {
    Login();
    // The server must have accepted the client first, or there would be no connection for it to
    // close.
    ASSERT_TRUE(server.WaitForClient(5000));
    server.CloseClient();
    ASSERT_TRUE(Pump([&] { return observer.Has("NetworkError:-2"); }));
    EXPECT_EQ(lobby->getLobbyState(), 0);
}

TEST_F(LobbyClient, AddressFromTheConfigurationFile) {
    // The file's lines are key, colon and value. When it has a full address, that one replaces the
    // constructor's.
    const std::string oconf = "QGI: 77\nTovrMPURL: tcp://other.test:4321/x\n";
    QVTovrinMPLobby configured(&observer, "tcp://lobby.test:99/", oconf.data(), oconf.size());
    EXPECT_STREQ(configured.getServerHost(), "other.test");
    EXPECT_EQ(configured.getServerPort(), 4321);
    EXPECT_EQ(configured.getGameId(), 77);
    // An address without a port is not used in part: host and port both come from the
    // constructor's address.
    const std::string hostOnly = "TovrMPURL: tcp://other.test/x\n";
    QVTovrinMPLobby fallback(&observer, "tcp://lobby.test:99/", hostOnly.data(), hostOnly.size());
    EXPECT_STREQ(fallback.getServerHost(), "lobby.test");
    EXPECT_EQ(fallback.getServerPort(), 99);
}

// ---- ping ----------------------------------------------------------------------------------

// ---- the base's room-protocol forms ----------------------------------------------------

// A client of the room protocol: the base's own open, close and login.
class RoomClient : public QVTovrinMPBase {
public:
    RoomClient(QVTovrinMPBaseObserver* observer, const char* host, int port, const char* user)
        : QVTovrinMPBase(observer) {
        m_serverHost = QVXStrDup(host);
        m_serverPort = port;
        // At most the array's size less one is copied, so the last byte stays as the base class
        // left it.
        std::strncpy(m_userName, user, sizeof m_userName - 1);
    }
    void mpUpdate() override {}
    // Counts its calls, so that the test can tell a close made by the base from one made on the
    // link. The link is closed but the object is kept.
    void mpDisconnect() override {
        ++disconnects;
        if (m_roomConnection) m_roomConnection->disconnect();
    }
    bool mpIsInSession() override { return false; }
    bool mpIsInRoom() override { return false; }
    bool mpIsInGame() override { return false; }
    bool mpIsMaster() override { return false; }
    bool mpProcessMessages() override { return false; }
    // Sets the base's state directly, because no server answers in this test and nothing else
    // would move it.
    void SetState(int state) { m_lobbyState = static_cast<std::uint8_t>(state); }
    int disconnects = 0;
};

class RoomProtocolClient : public onlinetest::OnlineTest {};

TEST_F(RoomProtocolClient, OpensClosesAndLogsInOverARoomConnection) {
    RecordingObserver observer;
    RoomClient client(&observer, "room.test", 4100, "bob");
    client.mpSendEstablishConnection();
    // The status stays at -1 while the opening waits for its answer, and turns to 0 once a request
    // has ended well.
    EXPECT_EQ(client.getStatus(), -1);
    EXPECT_EQ(client.getConnectPhase(), 1);
    Connection* link = client.getRoomConnection();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(dynamic_cast<ConnectionLobby*>(link), nullptr) << "a room connection";
    EXPECT_STREQ(link->getUserName(), "bob");

    // Over a socket pair: the room framing's close and login.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    link->getSocket()->SetDescriptor(fds[0]);
    // Packets given to a link that is not connected are dropped, so the flag is set by hand before
    // the first send.
    link->setConnected(true);
    const auto peerRead = [&] {
        std::string out;
        char chunk[256];
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        ssize_t n;
        while ((n = ::read(fds[1], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
        return out;
    };
    // The login is sent in state 1 only, the state that a finished opening would have left.
    client.SetState(1);
    client.mpSendLogin("Bobby");
    // The 9 counts three letters, the name's length byte and five characters. The literal is split
    // because B is a hex digit and would be read as part of the escape.
    EXPECT_EQ(peerRead(), std::string("\x09gri\x05") + "Bobby");
    EXPECT_NE(Log().find("QVTovrinMPbyP2P::mpLoginNickname Bobby"), std::string::npos);
    SetNow(7000);
    client.mpSendCloseConnection();
    EXPECT_EQ(peerRead(), "\x02sx");
    EXPECT_EQ(client.getStatus(), -1);
    // The close restarts the link's time at 7000, and the status goes back to -1, because the
    // client now waits for an answer and has reported nothing yet.
    EXPECT_EQ(link->getOpenTime(), 7000);
    EXPECT_TRUE(observer.events.empty());

    // Not connected: the close is at once; a login outside state 1 answers with no packet.
    link->disconnect();
    client.mpSendCloseConnection();
    EXPECT_EQ(client.disconnects, 1);
    EXPECT_EQ(client.getStatus(), 0);
    EXPECT_TRUE(observer.Has("Closed"));
    client.SetState(2);
    // The callback still comes, with a null packet, so a caller that waits for the login result is
    // not left waiting.
    client.mpSendLogin("Bobby");
    EXPECT_EQ(client.getStatus(), 0);
    EXPECT_TRUE(observer.Has("Login:none"));
    // Opened already: confirmed at once, the connection kept.
    client.mpSendEstablishConnection();
    EXPECT_TRUE(observer.Has("Established"));
    EXPECT_EQ(client.getRoomConnection(), link);
    // From state 0 again: the old connection goes, after the client's disconnect.
    client.SetState(0);
    client.mpSendEstablishConnection();
    // From here link points at the replaced connection and must not be used again.
    EXPECT_EQ(client.disconnects, 2);
    EXPECT_NE(client.getRoomConnection(), nullptr);
    ::close(fds[1]);
}

// Stands in for the network: requests are kept in sent, and replies come from a queue that the
// test fills. The identifier of 123 and the TTL of 55 are fixed, so the log lines can be compared
// exactly.
class FakePingSocket : public QVPingSocket {
public:
    bool opens = true;
    std::vector<std::string> sent;
    std::deque<std::string> replies;

    bool Open() override { return opens; }
    bool Resolve(const char*, char dotted[16]) override {
        std::strcpy(dotted, "127.0.0.1");
        return true;
    }
    int SendTo(const void* data, int length, const char*, int) override {
        sent.emplace_back(static_cast<const char*>(data), length);
        return length;
    }
    // RecvFrom takes the front of the queue without checking, so it may be called only after this
    // has returned 1.
    int Poll() override { return replies.empty() ? 0 : 1; }
    int RecvFrom(void* buffer, int size, char from[16]) override {
        std::strcpy(from, "127.0.0.1");
        const std::string r = replies.front();
        replies.pop_front();
        const int n = std::min<int>(size, static_cast<int>(r.size()));
        std::memcpy(buffer, r.data(), n);
        return n;
    }
    // A reply counts as the ping's own only if it carries this identifier. The steps test sends
    // 999 as a foreign one.
    std::uint16_t ReplyIdentifier() override { return 123; }
    int ReplyTtl() override { return 55; }
};

// Turns a request into its echo: type 0 for a reply, the identifier in bytes 4 and 5, and all else
// as sent. The sequence number and the send time thus come back, and the checksum stays that of
// the request.
std::string EchoReply(const std::string& request, int identifier) {
    std::string reply = request;
    reply[0] = 0;
    const auto id = static_cast<std::uint16_t>(identifier);
    std::memcpy(&reply[4], &id, 2);
    return reply;
}

TEST(LobbyPing, RequestChecksumVerifies) {
    std::uint8_t request[kPingRequestSize];
    QVBuildEchoRequest(request, 123, 1, 5000);
    EXPECT_EQ(request[0], 8);
    // The 32 bytes from offset 16 count up from 0x20, so the last one, at offset 47, is 0x3F. They
    // are the bytes=32 of the log lines.
    EXPECT_EQ(request[16], 0x20);
    EXPECT_EQ(request[47], 0x3F);
    // The Internet checksum taken over a message that already holds its own checksum comes out as
    // 0, which is how a receiver tests it.
    EXPECT_EQ(QVInternetChecksum(request, kPingRequestSize), 0);
}

class LobbyPingSteps : public onlinetest::OnlineTest {};

TEST_F(LobbyPingSteps, ForeignRepliesWaitForTheTimeOutThenResend) {
    SetNow(10000);
    auto socket = std::make_unique<FakePingSocket>();
    // The ping takes ownership of the socket, so this plain pointer is taken before the move and
    // is valid only while the ping lives.
    FakePingSocket* fake = socket.get();
    QVTovrinPing ping("lobby.test", 0, std::move(socket));
    ASSERT_EQ(ping.init(), 0);
    ping.step();
    ASSERT_EQ(fake->sent.size(), 1u);
    EXPECT_EQ(ping.getState(), QVTovrinPing::kWaiting);
    fake->replies.push_back(EchoReply(fake->sent[0], 999));
    // The foreign reply is read and dropped. It ends neither the wait nor the time-out, which
    // still counts from the send at 10000.
    ping.step();
    EXPECT_EQ(ping.getState(), QVTovrinPing::kWaiting);
    EXPECT_EQ(ping.getResult(), -1);
    // After 4,000 ms the ping still waits. After 5,000 ms the result is -2 and the state goes
    // straight back to sending, without the pause that follows a reply.
    SetNow(14000);
    ping.step();
    EXPECT_EQ(ping.getState(), QVTovrinPing::kWaiting);
    SetNow(15000);
    ping.step();
    EXPECT_EQ(ping.getResult(), -2);
    EXPECT_EQ(ping.getState(), QVTovrinPing::kSending);
    ping.step(); // sends again at once
    ASSERT_EQ(fake->sent.size(), 2u);
    SetNow(17000);
    fake->replies.push_back(EchoReply(fake->sent[1], 123));
    ping.step();
    // The second request went out at 15000 and its reply is read at 17000, which gives 2,000 ms.
    EXPECT_EQ(ping.getResult(), 2000);
    EXPECT_EQ(ping.getState(), QVTovrinPing::kPausing);
    EXPECT_NE(Log().find("\nReply from: 127.0.0.1: bytes=32 seq:2 TTL=55 time=2000ms\n"), std::string::npos) << Log();
    // The pause is 5,000 ms from the reply at 17000. At 21000 nothing is sent; at 22000 one step
    // ends the pause and the next one sends.
    SetNow(21000);
    ping.step();
    EXPECT_EQ(fake->sent.size(), 2u);
    SetNow(22000);
    ping.step();
    ping.step();
    EXPECT_EQ(fake->sent.size(), 3u);
}

TEST_F(LobbyPingSteps, ALateReplyToAnEarlierRequestCountsWithItsOwnSendTime) {
    SetNow(10000);
    auto socket = std::make_unique<FakePingSocket>();
    FakePingSocket* fake = socket.get();
    QVTovrinPing ping("lobby.test", 0, std::move(socket));
    ASSERT_EQ(ping.init(), 0);
    ping.step();
    SetNow(15000);
    ping.step(); // time-out
    ping.step(); // the second request
    ASSERT_EQ(fake->sent.size(), 2u);
    SetNow(16000);
    // The reply echoes the first request, sent at 10000, so the time is 16000 less 10000. Had the
    // second send at 15000 been used, it would be 1,000 ms.
    fake->replies.push_back(EchoReply(fake->sent[0], 123));
    ping.step();
    EXPECT_EQ(ping.getResult(), 6000);
    EXPECT_EQ(ping.getState(), QVTovrinPing::kPausing);
    EXPECT_NE(Log().find("\nReply from: 127.0.0.1: bytes=32 seq:1 TTL=55 time=6000ms\n"), std::string::npos) << Log();
}

TEST_F(LobbyPingSteps, ThreadStartAndStop) {
    auto closed = std::make_unique<FakePingSocket>();
    closed->opens = false;
    QVTovrinPing refused("lobby.test", 0, std::move(closed));
    // Stopping a ping that was never started is allowed and returns 0, and so is a second stop, as
    // the end of this test shows.
    EXPECT_EQ(refused.stop(), 0);
    // The socket is opened within start, so a failure there returns -1 and leaves no thread
    // behind.
    EXPECT_EQ(refused.start(), -1);
    EXPECT_FALSE(refused.isRunning());
    EXPECT_EQ(refused.getResult(), -1);

    QVTovrinPing running("lobby.test", 0, std::make_unique<FakePingSocket>());
    ASSERT_EQ(running.start(), 0);
    EXPECT_TRUE(running.isRunning());
    EXPECT_EQ(running.stop(), 0);
    EXPECT_FALSE(running.isRunning());
    EXPECT_EQ(running.getState(), QVTovrinPing::kIdle);
    EXPECT_EQ(running.stop(), 0);
}

} // namespace
