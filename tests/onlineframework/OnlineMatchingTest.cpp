// The online matching against the loopback fakes of the web services and the
// lobby server: member and server ids before and after sign-in, searches and
// the room list, in-room messages, the automatic-match states, the profile
// file, the lobby observer's lists and notifications, the sign-in's steps and
// failures, and a whole run from the configuration to the launch that
// connects to a peer process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLogin.h"
#include "Online/QVTovrinMPLobby.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVX.h"
#include "online/ConnectionManager.h"
#include "online/MatchingQVLive.h"
#include "online/NetBitStream.h"
#include "online/Online.h"
#include "online/PacketManager.h"
#include "online/SignInQVLive.h"
#include "qvtovrin/OnlineTestEnv.h"
#include "support/NetworkFakes.h"
#include "support/TestSupport.h"
#include "support/online/FakeHttpServer.h"
#include "support/online/FakeLobbyServer.h"
#include "support/online/OnlineFakes.h"

namespace {

using testsupport::FakeHttpServer;
using testsupport::FakeLobbyServer;
using testsupport::LobbyEntry;
using testsupport::LobbyEntryFields;
using testsupport::LobbyFrame;
using testsupport::LobbyMember;
using testsupport::LobbyStr;
using testsupport::LobbyU16;
using testsupport::LobbyU32;
using testsupport::LobbyU8;
using testsupport::ReplyWithLength;

// A reply body as the lobby client hands it to its observer.
struct Body {
    explicit Body(const std::string& bytes) { packet.setData(bytes.data(), static_cast<int>(bytes.size())); }
    // Overloaded so that &body yields the packet pointer the observer's callbacks take. The
    // pointer is good only as long as the Body lives.
    DataPacket* operator&() { return &packet; }
    DataPacketLobby packet;
};

// The game parameter of a lobby: the attributes as the online matching writes them.
std::string GameParameter(const CRoomAttributes& attributes) {
    // The stream can contain zero bytes, so the string is built from a range and not as C text. At
    // most the first 128 bytes are kept.
    std::vector<std::uint8_t> buffer(CRoomAttributes::kStreamSize);
    const std::uint32_t length = attributes.SerializeToBuffer(buffer.data(), CRoomAttributes::kAllParts);
    return std::string(buffer.begin(), buffer.begin() + std::min<std::uint32_t>(length, 128));
}

CRoomAttributes WithInt(int index, int value) {
    CRoomAttributes attributes;
    attributes.SetInt(index, value);
    return attributes;
}

// A lobby of a list of kind 2: entry, game parameter, extra value.
std::string ListedLobby(int id, const std::string& name, const CRoomAttributes& attributes, int players = 1) {
    // The player count travels as valueA and comes back as the count of a room in GetRoomList.
    LobbyEntryFields fields;
    fields.id = id;
    fields.master = name;
    fields.nickname = name + "-nick";
    fields.valueA = players;
    return LobbyEntry(fields) + LobbyStr(GameParameter(attributes)) + LobbyU32(0);
}

// The decoded request text of a web request ("b=" packed).
std::string RequestText(const std::string& request) {
    // The value runs from behind "b=" to the next '&', blank or line end, or to the end of the
    // request. Without "b=" the result is empty.
    const std::size_t start = request.find("b=");
    if (start == std::string::npos) return std::string();
    const std::size_t end = request.find_first_of("& \r\n", start + 2);
    const std::string packed = request.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
    int length = 0;
    // The decoder allocates the text and the caller has to free it; a null result is treated as
    // empty text.
    char* text = BlobToString(packed.c_str(), &length);
    std::string result(text ? text : "");
    delete[] text;
    return result;
}

int EventValue(CEventQueueBase& queue, int type) {
    // The -1 is what a caller sees when the queue writes nothing. The 4 below is the size of the
    // value in bytes.
    int value = -1;
    queue.GetData(type, &value, 4);
    return value;
}

class OnlineMatchingTest : public onlinetest::OnlineTest {
protected:
    // Matching, sign-in, observers and event queues belong to the process, not to the fixture, so
    // SetUp and TearDown must bracket each run. Some tests call both by hand to start again in
    // another state; the fakes and folders are members and live on through that.
    void SetUp() override {
        OnlineTest::SetUp();
        SetNow(1000);
        m_previousMode = GetMatchingMode();
        CMatchingQVLive::SetProfileFolder(m_profiles.path());
        // The number 1234 turns up again in the lobby-server request that the automatic match
        // sends.
        ASSERT_TRUE(testsupport::WriteFile(m_resources.file("oconf.bar"), std::string("QGI: 1234\r\n")));
        QVTovrinSettings settings;
        settings.configUrl = "http://cfg.test:" + std::to_string(m_web.port()) + kQVTovrinConfigPath;
        settings.resourceFolder = m_resources.path();
        settings.saveFolder = m_saves.path();
        QVTovrinSetSettings(settings);
        // The game's version, as the application sets it before anything online.
        QVTovrinSereverConfig version("1.0.0", 0);
        // Web requests nobody scripted get an empty reply.
        m_web.SetDefault(ReplyWithLength(""));
    }
    void TearDown() override {
        DestroyMatchingInstance();
        // Peek, because a test without a sign-in should not create one only to release it.
        if (CSignIn* signIn = CSignIn::PeekInstance()) signIn->Release();
        CMatchingQVLive::DestroyProcessObjects();
        COnline::Destroy();
        SetMatchingMode(m_previousMode);
        CMatchingQVLive::SetProfileFolder(std::string());
        // The request and the three queues are reached through static functions and outlive the
        // matching. Left filled, they would hand names and events to the next test.
        GetAutoMatchRequest() = tAutoMatchRequest();
        CMatchingQVLive::GetQVLiveEvents().Clear();
        CMatching::GetEvents().Clear();
        CMatching::GetInternalEvents().Clear();
        OnlineTest::TearDown();
    }

    // The configuration reply naming the fake web server as the services' address.
    std::string ConfigReply() {
        // Behind the "f|1|r|s|" prefix, keys and values alternate. The address, type 1 and version
        // 7 are the same settings that Configure applies in their saved form.
        return "f|1|r|s|TovrinURL|http://web.test:" + std::to_string(m_web.port()) + "/s.php|type|1|TVPHPVerNo|7|";
    }
    // As when an earlier run configured the process.
    void Configure() {
        // The object is local, yet what it applies must reach the matching started later, so the
        // settings are kept for the process.
        QVTovrinSereverConfig config("1.0.0", 0);
        const std::string saved =
            "TovrinURL: http://web.test:" + std::to_string(m_web.port()) + "/s.php\r\ntype: 1\r\nTVPHPVerNo: 7\r\n";
        ASSERT_TRUE(config.applySavedConfig(saved.data(), saved.size()));
    }
    CMatchingQVLive* Start(int mode) {
        // The mode has to be set before the instance is asked for. The cast gives null if another
        // kind of matching comes back, which is why tests assert on the result before using it.
        SetMatchingMode(mode);
        auto* matching = dynamic_cast<CMatchingQVLive*>(GetMatchingInstance());
        if (matching) matching->Init(8);
        return matching;
    }
    bool Pump(const std::function<bool()>& done, int limitMs = 5000) {
        // Needs m_matching, so Start must have succeeded. The matching's Update drives the sign-in
        // too, so one step is enough for either wait.
        return RunUntil([&] { m_matching->Update(); }, done, limitMs);
    }
    // An event already in the queue ends the wait at once. Clear the queue before waiting for the
    // same event a second time.
    bool PumpForEvent(int event) { return Pump([&] { return CMatching::GetEvents().Find(event); }); }
    CSignInQVLive* SignIn() { return CSignInQVLive::Peek(); }
    // Configured, started in the mode, signed in as Bob through both fakes.
    void StartSignedIn(int mode = 3) {
        Configure();
        m_matching = Start(mode);
        // A failed ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_NE(m_matching, nullptr);
        ASSERT_TRUE(Pump([&] { return m_matching->IsConnected(); }));
        // Web replies are served in the order pushed: first the login, request 15, then the lobby
        // server's address, request 107. The user number 42 given here is what the list request
        // later sends as its category.
        m_web.Push(ReplyWithLength("f|15|r|s|u|Bob|t|7|n|Bob|un|42|"));
        m_web.Push(ReplyWithLength("f|107|r|s|lobby.test:" + std::to_string(m_lobby.port())));
        // Lobby answers are chosen by request type and not by order: type 1 is answered with frame
        // 2, type 134 with frame 6.
        m_lobby.Answer(1, LobbyFrame(2));
        m_lobby.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("Bob") + LobbyStr("Bob")));
        ASSERT_TRUE(SignIn()->SignIn(m_credentials));
        ASSERT_TRUE(Pump([&] { return SignIn()->IsSignedIn(); })) << Log();
    }
    // The lobby server answers the join with these members; the room becomes ready.
    void Join(const std::string& members, int count) {
        // The count is sent as given, so it must agree with the number of member records in the
        // text.
        m_lobby.Answer(15, LobbyFrame(16, LobbyU32(0) + LobbyU32(static_cast<std::uint32_t>(count)) + members));
        // 0 only says that the request went out. The outcome comes later as an event, hence the
        // wait.
        ASSERT_EQ(m_matching->JoinRoomFresh(5), 0);
        ASSERT_TRUE(PumpForEvent(CMatching::MATCHING_EVENT_ROOM_READY));
    }
    bool LobbyRequestSeen(int type) {
        return Pump([&] {
            // Looks through the whole record and not just at its end, since other requests may
            // follow the one sought.
            for (const auto& request : m_lobby.Requests())
                if (request.type == type) return true;
            return false;
        });
    }

    // Transports only on loopback, on free ports.
    testsupport::LoopbackTransportSettings m_transports;
    testsupport::TempDir m_profiles;
    testsupport::TempDir m_resources;
    testsupport::TempDir m_saves;
    FakeHttpServer m_web;
    FakeLobbyServer m_lobby;
    CSignInCredentials m_credentials{"Bob", "pw", nullptr};
    CMatchingQVLive* m_matching = nullptr;
    int m_previousMode = 1;
};

// ---- the service -------------------------------------------------------------------------------

TEST_F(OnlineMatchingTest, MemberAndServerIdsBeforeAndAfterSignIn) {
    Configure();
    m_matching = Start(3);
    ASSERT_NE(m_matching, nullptr);
    EXPECT_EQ(m_matching->GetMemberId(), -1);
    EXPECT_EQ(m_matching->GetServerMemberId(), -1);
    EXPECT_EQ(m_matching->CreateRoom(true, nullptr), -1) << "not signed in";
    // A second start within one test repeats the fixture's cycle by hand. The framework runs
    // TearDown once more at the end, so the two calls must stay paired.
    TearDown();
    SetUp();

    StartSignedIn();
    // Signed in but still in no room, the server id is already 0 and no longer -1. Launching a
    // game later changes it to 1.
    EXPECT_EQ(m_matching->GetServerMemberId(), 0);
    // The own index among the lobby members, the names compared without case.
    Join(LobbyMember("alice", "Alice", 0) + LobbyMember("BOB", "Bob", 0, "up"), 2);
    EXPECT_EQ(m_matching->GetMemberCount(), 2);
    EXPECT_EQ(m_matching->GetMemberId(), 1);
    EXPECT_EQ(m_matching->GetMemberName(0), "alice");
    EXPECT_TRUE(m_matching->IsInRoom());
    const std::vector<tMemberInfo>& members = CMatchingQVLive::GetLobbyObserver()->members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1].userParameter, "up");
    // The join named the lobby's low 32 bits and the join kind 3.
    const auto requests = m_lobby.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().type, 15);
    // Four bytes of lobby id and one of join kind make the 5 compared here; the rest of the
    // request is left open.
    EXPECT_EQ(requests.back().fields.substr(0, 5), LobbyU32(5) + LobbyU8(3));
}

TEST_F(OnlineMatchingTest, SearchesReplaceTheFilterAndListOnlyMatchingLobbies) {
    StartSignedIn();
    CRoomSearchFilter first;
    first.AddIntCondition(1, CRoomSearchFilter::EQUAL, 1);
    CRoomSearchFilter second;
    second.AddIntCondition(1, CRoomSearchFilter::EQUAL, 2);
    // One reply serves both searches, because the filter is applied on this side. Of the four
    // lobbies the first search keeps 7; the second accepts 8 and 9, which then compete for the
    // name "two".
    const std::string reply = LobbyFrame(129, LobbyU32(0) + LobbyU32(4) + ListedLobby(7, "one", WithInt(1, 1)) +
                                                  ListedLobby(8, "two", WithInt(1, 2), 3) +
                                                  ListedLobby(9, "two", WithInt(1, 2), 4) +
                                                  ListedLobby(10, "three", WithInt(1, 3)));
    m_lobby.Answer(128, reply);
    ASSERT_EQ(m_matching->SearchRooms(&first), 0);
    ASSERT_TRUE(PumpForEvent(CMatching::MATCHING_EVENT_ROOM_LIST_UPDATED));
    CMatching::GetEvents().Clear();
    std::vector<tRoomInfo> rooms = m_matching->GetRoomList();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].roomId, 7u);

    m_lobby.Answer(128, reply);
    ASSERT_EQ(m_matching->SearchRooms(&second), 0);
    // The new condition takes the place of the old one. Were they added up, a lobby would need its
    // value to be 1 and 2 at once and the list would stay empty.
    EXPECT_EQ(m_matching->GetSearchFilter().GetIntConditions()[0].value, 2);
    // The last result stays the list until the second reply replaces it.
    const auto& lobbies = CMatchingQVLive::GetLobbyObserver()->lobbies;
    // The reference looks at the observer's own list, so lobby 7 leaving the front shows that the
    // second reply has been handled.
    ASSERT_TRUE(Pump([&] { return !lobbies.empty() && lobbies[0]->lobbyId != 7; }));
    rooms = m_matching->GetRoomList();
    // The second list replaced the first; of two lobbies of one name the later stays.
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].roomId, 9u);
    EXPECT_EQ(rooms[0].name, "two");
    EXPECT_EQ(rooms[0].count, 4);
    EXPECT_EQ(rooms[0].attributes.GetInt(1), 2);
    EXPECT_EQ(m_matching->GetRoomAttributesById(9).GetInt(1), 2);
    // The list request: category 42 (the user number), kind 2.
    const auto requests = m_lobby.Requests();
    EXPECT_EQ(requests.back().type, 128);
    EXPECT_EQ(requests.back().fields.substr(0, 4), LobbyU32(42));
}

TEST_F(OnlineMatchingTest, CreatedRoomBecomesReadyAndUnknownRoomAttributesAreMadeEmpty) {
    StartSignedIn();
    // Without a room the current room id is 0. Asking for its attributes makes an empty entry
    // under that id and returns a pointer to the stored entry, so the SetInt below is visible
    // through a look-up by id.
    CRoomAttributes* unknown = m_matching->GetRoomAttributes();
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(unknown->HasInt(1));
    unknown->SetInt(1, 5);
    EXPECT_EQ(m_matching->GetRoomAttributesById(0).GetInt(1), 5) << "the entry was created";

    // The reply to the creation holds a leading 0 and the new lobby's id, 33.
    m_lobby.Answer(135, LobbyFrame(12, LobbyU32(0) + LobbyU32(33)));
    ASSERT_EQ(m_matching->CreateRoomFresh(true, WithInt(2, 6)), 0);
    ASSERT_TRUE(PumpForEvent(CMatching::MATCHING_EVENT_ROOM_READY));
    // The id is waited for separately instead of being taken as set once the ready event shows.
    ASSERT_TRUE(Pump([&] { return m_matching->GetCurrentRoomId() == 33; }));
    // The reply carried no attributes, so these are the ones handed to CreateRoomFresh.
    EXPECT_EQ(m_matching->GetRoomAttributes()->GetInt(2), 6);
    EXPECT_EQ(m_matching->GetMemberName(0), "Bob");
    EXPECT_TRUE(LobbyRequestSeen(39)) << "the player status follows the creation";
}

TEST_F(OnlineMatchingTest, RoomMessagesAreReadWithCheckedLengths) {
    m_matching = Start(3);
    ASSERT_NE(m_matching, nullptr);
    // Lets the table give bytes as plain integers, which a braced vector of bytes would refuse for
    // int variables.
    auto bytes = [](std::initializer_list<int> values) {
        std::vector<std::uint8_t> out;
        for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
        int event; // 0: none
    };
    // The first byte is the kind. Kind 3 has a count and four bytes per id, so a count of 2 with
    // one id is dropped whole. Kind 5 has flag A, flag B, two further bytes and two four-byte
    // values, 13 bytes with the kind; kind 4 has one four-byte id. Numbers come lowest byte first.
    const Case cases[] = {
        {"members, count 0", bytes({3, 0}), 0},
        {"members, one id short", bytes({3, 2, 9, 0, 0, 0}), 0},
        {"members, one id", bytes({3, 1, 9, 0, 0, 0}), CMatching::MATCHING_INT_MEMBER_JOINED},
        {"room state, 11 bytes", bytes({5, 0, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0}), 0},
        {"room state", bytes({5, 0, 1, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}), CMatching::MATCHING_INT_ROOM_STATE},
        {"server id, short", bytes({4, 3, 0, 0}), 0},
        {"server id", bytes({4, 3, 0, 0, 0}), CMatching::MATCHING_INT_SERVER_ID},
        {"unknown kind", bytes({9, 1, 2, 3, 4, 5}), 0},
        {"empty", bytes({}), 0},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that an event can only come from the message under test.
        CMatching::GetInternalEvents().Clear();
        m_matching->OnRoomMessage(17, c.message.data(), static_cast<int>(c.message.size()));
        // Checks that dropped messages raise no event of any type, which looking for one
        // particular type would not show.
        EXPECT_EQ(CMatching::GetInternalEvents().HasEvents(), c.event != 0) << c.what;
        if (c.event) { EXPECT_TRUE(CMatching::GetInternalEvents().Find(c.event)) << c.what; }
        if (c.event == CMatching::MATCHING_INT_SERVER_ID) {
            EXPECT_EQ(EventValue(CMatching::GetInternalEvents(), c.event), 3);
        }
    }
    // These come from the complete room state, 0 and 1 for the flags, then 7 and 8. The server id,
    // unknown and empty messages after it must leave them alone.
    EXPECT_FALSE(m_matching->GetRoomFlagA());
    EXPECT_TRUE(m_matching->GetRoomFlagB());
    EXPECT_EQ(m_matching->GetRoomValueA(), 7);
    EXPECT_EQ(m_matching->GetRoomValueB(), 8);
    m_matching->Reset();
    // Flag A goes back to true, unlike the value, which returns to 0.
    EXPECT_TRUE(m_matching->GetRoomFlagA());
    EXPECT_EQ(m_matching->GetRoomValueA(), 0);

    // Announcements: a peer is recorded once; a short one is dropped.
    CNetworkId peer;
    peer.SetUdp(testsupport::LoopbackAddressValue(), 9100);
    // The peer's address and the attributes stay the same throughout, so repeated announcements
    // describe a single peer.
    const std::vector<std::uint8_t> announcement = testsupport::MakeRoomAnnouncement(peer, 1, 2, false, WithInt(0, 1));
    m_matching->OnRoomAnnouncement(peer, announcement.data(), static_cast<int>(announcement.size()));
    m_matching->OnRoomAnnouncement(peer, announcement.data(), static_cast<int>(announcement.size()));
    m_matching->OnRoomAnnouncement(peer, announcement.data(), 30);
    EXPECT_EQ(m_matching->CountPeers(), 1u);
}

TEST_F(OnlineMatchingTest, AnnouncedPeersAreBoundedAndNamedOutsideTheLock) {
    m_matching = Start(3);
    ASSERT_NE(m_matching, nullptr);
    testsupport::FakeOnlineClock clock;
    clock.timeMs = 5000;
    testsupport::FakeTransportManager transports;
    // Each look-up checks from another thread that the peer list is free.
    std::vector<std::thread> probes;
    std::atomic<int> lookups{0}, blocked{0};
    // Runs in place of a host-name look-up, on the thread that handles the announcement, and so
    // can test whether that thread holds the lock at this moment.
    transports.hostNames = [&](const CNetworkId&) {
        ++lookups;
        if (blocked > 0) return std::string("peer.test");  // shown once is enough
        // Shared with the probe thread, because a blocked probe is still running after this
        // function has given up and returned.
        auto counted = std::make_shared<std::atomic<bool>>(false);
        // CountPeers needs the peer list's lock. It has to be called from a second thread to show
        // whether the first one holds it.
        probes.emplace_back([this, counted] {
            m_matching->CountPeers();
            *counted = true;
        });
        // A probe that has not come back within 500 ms counts as blocked by the lock.
        const bool free = RunUntil([] {}, [&] { return counted->load(); }, 500);
        if (!free) ++blocked;
        return std::string("peer.test");
    };
    auto announce = [&](int port) {
        CNetworkId peer;
        peer.SetUdp(testsupport::LoopbackAddressValue(), static_cast<std::uint16_t>(port));
        const auto announcement = testsupport::MakeRoomAnnouncement(peer, 1, 2, false, WithInt(0, 1));
        m_matching->OnRoomAnnouncement(peer, announcement.data(), static_cast<int>(announcement.size()));
    };
    // Each port makes a different peer, three times as many as the list takes. With equal counts
    // of look-ups and places, the two thirds turned away cost no look-up.
    for (int port = 9000; port < 9000 + 3 * static_cast<int>(CMatchingQVLive::kMaxPeers); ++port) announce(port);
    // Destroying a thread that was never joined ends the program, so all probes are collected
    // before the checks.
    for (std::thread& probe : probes) probe.join();
    EXPECT_EQ(m_matching->CountPeers(), CMatchingQVLive::kMaxPeers);
    EXPECT_EQ(lookups.load(), static_cast<int>(CMatchingQVLive::kMaxPeers)) << "only admitted peers are named";
    EXPECT_EQ(blocked.load(), 0) << "a look-up ran while the peer list was locked";

    // A peer stays recorded however long it is silent: a full list takes no
    // newcomer, and a listed peer's announcement only refreshes it.
    clock.timeMs += 10 * CMatchingLocal::kRoomExpiryMs;
    // Port 9000 was admitted first and is still listed; 9999 is a newcomer and meets a full list.
    announce(9000);
    announce(9999);
    EXPECT_EQ(m_matching->CountPeers(), CMatchingQVLive::kMaxPeers);
    // The number of look-ups has not moved: refreshing a listed peer does not ask for its name
    // again.
    EXPECT_EQ(lookups.load(), static_cast<int>(CMatchingQVLive::kMaxPeers));
    // The threads joined earlier are still in the vector, and joining one twice throws, hence the
    // test.
    for (std::thread& probe : probes)
        if (probe.joinable()) probe.join();
}

TEST_F(OnlineMatchingTest, AutomaticMatchStatesMoveOnlyInModeFour) {
    m_matching = Start(3);
    ASSERT_NE(m_matching, nullptr);
    // The call returns the state asked for even when it does not enter it. Only GetAutoState tells
    // what happened.
    EXPECT_EQ(m_matching->SetAutoState(4), 4);
    EXPECT_EQ(m_matching->GetAutoState(), 0) << "mode 3 has no automatic match";
    TearDown();
    SetUp();

    // Filled after SetUp, since TearDown empties the request, and before Start, which creates the
    // matching.
    GetAutoMatchRequest().playerName = "Ann";
    GetAutoMatchRequest().lobbyName = "AnnRoom";
    m_matching = Start(4);
    ASSERT_NE(m_matching, nullptr);
    EXPECT_EQ(m_matching->SetAutoState(4), 4);
    EXPECT_EQ(m_matching->GetAutoState(), 4);
    // The current state again does nothing (no second lobby-server step).
    SignIn()->GetInternalEvents().Clear();
    // This call really changes the state, from 4 to 1, and whatever it queues is thrown away. The
    // next one asks for the state already reached and has to leave the queue empty.
    m_matching->SetAutoState(1);
    SignIn()->GetInternalEvents().Clear();
    m_matching->SetAutoState(1);
    EXPECT_FALSE(SignIn()->GetInternalEvents().HasEvents());
    EXPECT_EQ(m_matching->GetMemberId(), -1) << "the automatic flow has no lobby index";
}

// ---- the profile -------------------------------------------------------------------------------

std::string Profile(const std::string& header, int keep, const std::string& a, const std::string& b) {
    // The file is a header padded to 31 bytes, one flag byte and two fields of 16 bytes: 31 + 1 +
    // 16 + 16 = 64. Shorter texts are filled with zeros, and a text of exactly 16 characters ends
    // up without a terminator.
    std::string bytes = header;
    bytes.resize(31, '\0');
    bytes += static_cast<char>(keep);
    std::string textA = a, textB = b;
    textA.resize(16, '\0');
    textB.resize(16, '\0');
    return bytes + textA + textB;
}

TEST_F(OnlineMatchingTest, ProfileIsReadOnlyWithItsHeaderAndAfterIt) {
    struct Case {
        const char* what;
        std::string file;
        bool loaded;
        const char* a;
        const char* b;
    };
    const std::string header = CMatchingQVLive::kProfileHeader;
    // A file that ends after its header has no flag or texts and is refused, as is one with
    // another version in the header. Sixteen letters without a final zero are read as 15, since
    // the last place is needed for the terminator.
    const Case cases[] = {
        {"kept second text", Profile(header, 1, "alpha", "beta"), true, "alpha", "beta"},
        {"second text read whatever the flag", Profile(header, 0, "alpha", "beta"), true, "alpha", "beta"},
        {"header alone", std::string(CMatchingQVLive::kProfileHeader, 31), false, "", ""},
        {"other header", Profile("_QVLive_Profile_Head_V_0.0.0.2", 1, "alpha", "beta"), false, "", ""},
        {"unterminated texts", Profile(header, 1, std::string(16, 'x'), std::string(16, 'y')), true,
         "xxxxxxxxxxxxxxx", "yyyyyyyyyyyyyyy"},
    };
    for (const Case& c : cases) {
        // The file has to be written before the matching is built, because the constructor already
        // reads the profile.
        ASSERT_TRUE(testsupport::WriteFile(m_profiles.file("profile.sav"), c.file));
        // A new object for each case, so that texts loaded earlier cannot stand in for those of a
        // refused file.
        CMatchingQVLive matching(false);
        EXPECT_EQ(matching.LoadProfile(), c.loaded) << c.what;
        EXPECT_STREQ(matching.GetProfileTextA(), c.a) << c.what;
        EXPECT_STREQ(matching.GetProfileTextB(), c.b) << c.what;
    }
}

TEST_F(OnlineMatchingTest, SavedProfileHasItsLayoutAndDropsTheUnkeptText) {
    CMatchingQVLive matching(false);
    matching.SetProfileTextA("alpha");
    matching.SetProfileTextB("beta");
    // Exactly 16 characters, one more than fits beside the terminator. The text is refused as a
    // whole and not cut, so "alpha" stays.
    matching.SetProfileTextA("sixteen chars!!!");
    EXPECT_STREQ(matching.GetProfileTextA(), "alpha") << "more than 15 characters are refused";
    matching.SetKeepTextB(0);
    ASSERT_TRUE(matching.SaveProfile());
    // Saving with the flag at 0 drops the second text from memory as well as from the file.
    EXPECT_STREQ(matching.GetProfileTextB(), "");
    const std::vector<std::uint8_t> saved = testsupport::ReadFile(m_profiles.file("profile.sav"));
    const std::string expected = Profile(CMatchingQVLive::kProfileHeader, 0, "alpha", "");
    // Compares the whole file, so the zeros that fill up the header and the fields are checked
    // too.
    EXPECT_EQ(std::string(saved.begin(), saved.end()), expected);

    matching.SetKeepTextB(1);
    matching.SetProfileTextB("beta");
    ASSERT_TRUE(matching.SaveProfile());
    // LoadProfile is not called here: the constructor alone brings back the second text and its
    // flag.
    CMatchingQVLive reader(false);
    EXPECT_STREQ(reader.GetProfileTextB(), "beta");
    EXPECT_EQ(reader.GetKeepTextB(), 1);
}

// ---- the lobby observer ------------------------------------------------------------------------

class LobbyObserverTest : public OnlineMatchingTest {
protected:
    void SetUp() override {
        OnlineMatchingTest::SetUp();
        // These tests hand bodies straight to the observer, so a started matching is enough and
        // nobody signs in.
        m_matching = Start(3);
        ASSERT_NE(m_matching, nullptr);
        m_observer = CMatchingQVLive::GetLobbyObserver();
    }
    void List(const std::string& lobbies, int count) {
        // The count is separate from the entries, so a test can make the two disagree. The leading
        // 0 of the server's frames is missing here: the observer gets a reply's body without it.
        Body reply(LobbyU32(static_cast<std::uint32_t>(count)) + lobbies);
        m_observer->OnMPGetLobbyList(&reply, 2);
    }
    void Push(int type, const std::string& body) {
        // A pushed message has no such leading number, so its body is the same as in the server's
        // frame.
        Body packet(body);
        m_observer->OnMPProcessPushMessages(&packet, type);
    }
    CMatchingQVLiveLobbyObserver* m_observer = nullptr;
};

TEST_F(LobbyObserverTest, ListsReplaceEmptyAndFilter) {
    List(ListedLobby(1, "a", CRoomAttributes()) + ListedLobby(2, "b", CRoomAttributes()) +
             ListedLobby(3, "a", CRoomAttributes()),
         3);
    // Three lobbies but two names. Lobby 3 takes over the place of lobby 1 at the front, ahead of
    // "b".
    ASSERT_EQ(m_observer->lobbies.size(), 2u);
    EXPECT_EQ(m_observer->lobbies[0]->lobbyId, 3) << "the later lobby of a name";
    // Listing leaves 7 as the last operation, while joining, in the next test, leaves 5.
    EXPECT_EQ(m_observer->lastOperation, 7);
    List("", 0);
    EXPECT_TRUE(m_observer->lobbies.empty());
    // A count beyond the body reads what is there.
    List(ListedLobby(4, "c", CRoomAttributes()), 1000000);
    EXPECT_EQ(m_observer->lobbies.size(), 1u);

    CRoomSearchFilter filter;
    filter.AddIntCondition(3, CRoomSearchFilter::GREATER, 10);
    // Called only for the filter it stores; the list itself is handed over by List.
    m_matching->SearchRooms(&filter);
    // The condition is strictly greater than 10, so 11 stays and 5 goes.
    List(ListedLobby(5, "low", WithInt(3, 5)) + ListedLobby(6, "high", WithInt(3, 11)), 2);
    ASSERT_EQ(m_observer->lobbies.size(), 1u);
    EXPECT_EQ(m_observer->lobbies[0]->name, "high");
}

TEST_F(LobbyObserverTest, MemberNotificationsAddUpdateAndStopAtSixteen) {
    // A name of 40 characters, longer than the record keeps.
    Body joined(LobbyU32(1) + LobbyMember(std::string(40, 'n'), "N", 2));
    m_observer->OnMPJoinLobby(&joined);
    ASSERT_EQ(m_observer->members.size(), 1u);
    EXPECT_EQ(std::string(m_observer->members[0].name), std::string(31, 'n')) << "names are cut to 31";
    EXPECT_EQ(m_observer->lastOperation, 5);
    EXPECT_TRUE(m_observer->inLobby);

    // Fifteen notifications on top of the member from the join fill the list to 16, with ids 0 to
    // 15 in order of arrival.
    for (int i = 1; i < 16; ++i) Push(17, LobbyMember("m" + std::to_string(i), "M", 0));
    ASSERT_EQ(m_observer->members.size(), 16u);
    EXPECT_EQ(m_observer->members[15].memberId, 15);
    EXPECT_TRUE(CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_MEMBER_JOINED));
    CMatching::GetEvents().Clear();
    // Neither kind may add a seventeenth member, and the refusal raises no event. Kind 47 still
    // changes members already listed, as the next step shows.
    Push(17, LobbyMember("late", "L", 0));
    Push(47, LobbyMember("later", "L", 0));
    EXPECT_EQ(m_observer->members.size(), 16u);
    EXPECT_FALSE(CMatching::GetEvents().HasEvents());

    // Members are found by name. Kind 47 rewrites the second text, the status and the user
    // parameter; kind 41 sets the status; kind 38 sets the user parameter and its length.
    Push(47, LobbyMember("m3", "second", 4, "param"));
    Push(41, LobbyStr("m4") + LobbyStr("x") + LobbyU8(9));
    Push(38, LobbyStr("m5") + LobbyStr("x") + LobbyStr("blob"));
    EXPECT_EQ(m_observer->members[3].text2, "second");
    EXPECT_EQ(m_observer->members[3].status, 4);
    EXPECT_EQ(m_observer->members[3].userParameter, "param");
    EXPECT_EQ(m_observer->members[4].status, 9);
    EXPECT_EQ(m_observer->members[5].userParameter, "blob");
    EXPECT_EQ(m_observer->members[5].userParameterLength, 4);

    // A member leaves: the rest are numbered from 0 again.
    Push(32, LobbyStr("x") + LobbyStr("m1"));
    EXPECT_TRUE(CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_MEMBER_REMOVED));
    ASSERT_EQ(m_observer->members.size(), 15u);
    // m2 moves up from index 2 to 1 and takes the id 1 with it. An id from the lobby is therefore
    // a position and not a lasting name for a member.
    EXPECT_STREQ(m_observer->members[1].name, "m2");
    EXPECT_EQ(m_observer->members[1].memberId, 1);
    // Kind 21 removes a member too, and here again the second text is the one that counts.
    Push(21, LobbyStr("someone") + LobbyStr("m2"));
    EXPECT_EQ(m_observer->members.size(), 14u);
    EXPECT_EQ(m_observer->members[13].memberId, 13);
}

TEST_F(LobbyObserverTest, FailuresBecomeMatchingAndSignInEvents) {
    struct Case {
        int code;
        int qvlive;  // internal event of the online matching, or 0
        int matching; // public matching event, or 0
        int signIn;  // sign-in event, or 0
    };
    // Each row names the single queue that a code may reach; the last code is unknown and reaches
    // none.
    const Case cases[] = {
        {16398, CMatchingQVLive::QVLIVE_INT_LOBBY_ERROR_B, 0, 0},
        {16399, CMatchingQVLive::QVLIVE_INT_LOBBY_ERROR_A, 0, 0},
        {16430, 0, CMatching::MATCHING_EVENT_LOBBY_ERROR_A, 0},
        {16464, 0, 0, SIGNIN_LOBBY_ERROR},
        {-2, CMatchingQVLive::QVLIVE_INT_NETWORK_LOST, 0, 0},
        {12345, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // All three queues are emptied, because the checks below also demand that the two queues
        // not meant stay empty.
        CMatchingQVLive::GetQVLiveEvents().Clear();
        CMatching::GetEvents().Clear();
        SignIn()->GetEvents().Clear();
        // The text is the same for every row, so the code alone decides which event is raised.
        m_observer->OnMPRequestFailure("failed", c.code);
        EXPECT_EQ(CMatchingQVLive::GetQVLiveEvents().HasEvents(), c.qvlive != 0) << c.code;
        EXPECT_EQ(CMatching::GetEvents().HasEvents(), c.matching != 0) << c.code;
        EXPECT_EQ(SignIn()->GetEvents().HasEvents(), c.signIn != 0) << c.code;
        if (c.qvlive) { EXPECT_TRUE(CMatchingQVLive::GetQVLiveEvents().Find(c.qvlive)) << c.code; }
        if (c.matching) { EXPECT_TRUE(CMatching::GetEvents().Find(c.matching)) << c.code; }
        if (c.signIn) { EXPECT_TRUE(SignIn()->GetEvents().Find(c.signIn)) << c.code; }
    }
    SignIn()->GetEvents().Clear();
    // A pushed message of kind 80 ends in the same sign-in event as the failure code 16464.
    Push(80, LobbyStr("elsewhere"));
    EXPECT_TRUE(SignIn()->GetEvents().Find(SIGNIN_LOBBY_ERROR));
}

TEST_F(LobbyObserverTest, LaunchConnectsTheServerAtTheAnnouncedAddress) {
    // A launch connects through the connection manager, which must exist beforehand.
    ASSERT_TRUE(CConnectionManager::IsInitialised());
    // A text that is no address connects nobody and fails the launch.
    Push(50, LobbyStr("not an address") + LobbyU16(5000) + LobbyU16(5001) + LobbyU32(1));
    EXPECT_FALSE(CMatchingQVLive::IsInGame());
    // The server has connection number 1, and a bad address must not even create it.
    EXPECT_EQ(CConnectionManager::GetInstance()->GetConnection(1), nullptr);
    EXPECT_TRUE(CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_LOBBY_ERROR_A));
    // Without an address text the server is tried at address 0, ports 0.
    Push(50, std::string());
    EXPECT_TRUE(CMatchingQVLive::IsInGame());
    ASSERT_NE(CConnectionManager::GetInstance()->GetConnection(1), nullptr);
    EXPECT_EQ(CConnectionManager::GetInstance()->GetConnection(1)->GetExpectedId().GetTcpAddress(), 0u);
    EXPECT_EQ(CConnectionManager::GetInstance()->GetConnection(1)->GetExpectedId().GetUdpPort(), 0);
    // Connection 1 is dropped and the in-game flag taken back by hand, so that what is seen after
    // the next launch is that launch's own work.
    CConnectionManager::GetInstance()->Disconnect(1);
    CConnectionManager::GetInstance()->Update();
    CMatchingQVLive::SetInGame(false);

    // The TCP port comes before the UDP port. The last number is not the server's member id: the
    // whole run below sends 5 there and still finds the server at 1.
    Push(50, LobbyStr("127.0.0.1") + LobbyU16(5000) + LobbyU16(5001) + LobbyU32(1));
    EXPECT_TRUE(CMatchingQVLive::IsInGame());
    CConnection* server = CConnectionManager::GetInstance()->GetConnection(1);
    ASSERT_NE(server, nullptr);
    const CNetworkId& id = server->GetExpectedId();
    EXPECT_EQ(id.GetFlags(), CNetworkId::FLAG_UDP | CNetworkId::FLAG_TCP);
    EXPECT_EQ(id.GetTcpAddress(), testsupport::LoopbackAddressValue());
    EXPECT_EQ(id.GetUdpAddress(), testsupport::LoopbackAddressValue());
    EXPECT_EQ(id.GetTcpPort(), 5000);
    EXPECT_EQ(id.GetUdpPort(), 5001);
    EXPECT_EQ(m_matching->GetServerMemberId(), 1);
    // Leaving the matching also has to take back the in-game flag, which is static and would
    // outlast the object.
    m_matching->Exit();
    EXPECT_FALSE(CMatchingQVLive::IsInGame());
}

TEST_F(OnlineMatchingTest, OwnNameInALeaveNotificationLeavesTheLobby) {
    StartSignedIn();
    Join(LobbyMember("alice", "Alice", 0) + LobbyMember("Bob", "Bob", 0), 2);
    // Emptied so that the lost-room event can only stem from the notification pushed below.
    CMatching::GetEvents().Clear();
    m_lobby.Answer(19, LobbyFrame(20, LobbyU32(0)));
    // For any other name this message just shortens the member list. With the own name the client
    // asks the server to let it leave, request 19, reports the room as lost and forgets all
    // members.
    ASSERT_TRUE(m_lobby.Push(LobbyFrame(32, LobbyStr("x") + LobbyStr("Bob"))));
    EXPECT_TRUE(LobbyRequestSeen(19));
    EXPECT_TRUE(CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_ROOM_LOST));
    EXPECT_TRUE(CMatchingQVLive::GetLobbyObserver()->members.empty());
}

// ---- the sign-in -------------------------------------------------------------------------------

TEST_F(OnlineMatchingTest, SignInNeedsInitAndAUserAndPassword) {
    CSignIn* generic = CSignIn::GetInstance();
    auto* signIn = dynamic_cast<CSignInQVLive*>(generic);
    ASSERT_NE(signIn, nullptr) << "the process signs in through the online services";
    // Before Init the attempt fails without a trace: it returns false and queues no event.
    EXPECT_FALSE(signIn->SignIn(m_credentials));
    EXPECT_FALSE(signIn->GetEvents().HasEvents());
    EXPECT_FALSE(signIn->SignIn());

    signIn->Init();
    // An empty password is turned down before anything is sent. This failure does leave an event
    // and the error id 47.
    CSignInCredentials noPassword{"Bob", "", nullptr};
    EXPECT_FALSE(signIn->SignIn(noPassword));
    // Pop takes the event out, so an empty queue afterwards proves that no start was announced.
    EXPECT_TRUE(signIn->GetEvents().Pop(SIGNIN_FAILED));
    EXPECT_FALSE(signIn->GetEvents().HasEvents()) << "nothing started";
    EXPECT_FALSE(signIn->GetInternalEvents().HasEvents());
    EXPECT_EQ(CMatchingQVLive::GetSignInObserver()->GetErrorId(), 47);

    // Signing out while not signed in sends nothing.
    signIn->SignOut();
    // The sign-out is still reported as done, so a caller waiting for the event is not left
    // hanging.
    EXPECT_TRUE(signIn->GetEvents().Pop(SIGNOUT_DONE));
    EXPECT_TRUE(m_web.Requests().empty());
    signIn->Release();
}

TEST_F(OnlineMatchingTest, LoginFailuresAbortAndClearTheQueuesFirst) {
    Configure();
    struct Case {
        int error;
        _tSignInEvent event;
    };
    // The errors 67 and 1 on the login request count as a refusal, 40 as a plain failure.
    for (const Case c : {Case{67, SIGNIN_REFUSED}, Case{1, SIGNIN_REFUSED}, Case{40, SIGNIN_FAILED}}) {
        // The round before released its sign-in and the process objects, so each error meets a new
        // instance.
        CSignIn::GetInstance()->Init();
        CSignInQVLive* signIn = SignIn();
        ASSERT_TRUE(signIn->SignIn(m_credentials));
        EXPECT_TRUE(signIn->GetEvents().Find(SIGNIN_STARTED));
        CMatchingQVLive::GetSignInObserver()->OnRequestFailure(15, c.error);
        EXPECT_TRUE(signIn->GetEvents().Pop(c.event)) << c.error;
        // SIGNIN_STARTED was still queued when the failure came. One Pop empties the queue only
        // because the failure cleared it before adding its own event.
        EXPECT_FALSE(signIn->GetEvents().HasEvents()) << c.error;
        EXPECT_FALSE(signIn->GetInternalEvents().HasEvents()) << c.error;
        signIn->Release();
        CMatchingQVLive::DestroyProcessObjects();
    }
    CSignIn::GetInstance()->Init();
    // Request 1 is the configuration, so its failure has an event of its own. No sign-in needs to
    // be running for it.
    CMatchingQVLive::GetSignInObserver()->OnRequestFailure(1, 101);
    EXPECT_TRUE(SignIn()->GetEvents().Pop(SIGNIN_CONFIG_ERROR));
    // A timeout gets its own event as well and leaves 41 as the error id.
    CMatchingQVLive::GetSignInObserver()->OnRequestTimeout(61);
    EXPECT_TRUE(SignIn()->GetEvents().Pop(SIGNIN_TIMEOUT));
    EXPECT_EQ(CMatchingQVLive::GetSignInObserver()->GetErrorId(), 41);
    SignIn()->Release();
    CMatchingQVLive::DestroyProcessObjects();
}

TEST_F(OnlineMatchingTest, LoginReplyAndLobbyServerStepsInOneUpdate) {
    Configure();
    CSignIn::GetInstance()->Init();
    CSignInQVLive* signIn = SignIn();
    CSignInQVLiveObserver* observer = CMatchingQVLive::GetSignInObserver();
    // No matching is started in this test, so the configuration is marked as ready by hand.
    observer->SetConfigReady(true);
    m_web.Push(ReplyWithLength("f|15|r|s|u|Bob|t|7|n|Bob|"));
    // An empty lobby-server reply.
    m_web.Push(ReplyWithLength("f|107|r|s|"));
    ASSERT_TRUE(signIn->SignIn(m_credentials));
    // Only the sign-in is updated, which shows that it gets through these steps without the
    // matching.
    ASSERT_TRUE(RunUntil([&] { signIn->Update(); }, [&] { return observer->IsLoggedIn(); }));
    // The call that handled the login reply also asked for the lobby server.
    EXPECT_FALSE(signIn->GetInternalEvents().Find(SIGNIN_GET_LOBBY_SERVER));
    EXPECT_TRUE(signIn->GetInternalEvents().Find(SIGNIN_CONNECT_LOBBY));
    // The component stays busy until the reply to the second request has been handled, and the
    // checks below need that outcome.
    ASSERT_TRUE(RunUntil([&] { signIn->Update(); }, [&] { return !CMatchingQVLive::GetLoginComponent()->IsBusy(); }));
    ASSERT_TRUE(m_web.WaitForRequests(2, 5000));
    EXPECT_EQ(RequestText(m_web.Requests()[1]).substr(0, 7), "f|107|i");
    EXPECT_EQ(observer->GetErrorId(), 0);
    // Without an address in the reply the connecting step stays queued, no error id is set and the
    // lobby remains inactive.
    EXPECT_TRUE(signIn->GetInternalEvents().Find(SIGNIN_CONNECT_LOBBY));
    EXPECT_FALSE(signIn->IsLobbyActive());
    signIn->Release();
    CMatchingQVLive::DestroyProcessObjects();
}

TEST_F(OnlineMatchingTest, AutomaticMatchAsksForTheLobbyServerWithoutALogin) {
    Configure();
    GetAutoMatchRequest().playerName = "Ann";
    // The only scripted web reply is the lobby server's address; there is none for a login.
    m_web.Push(ReplyWithLength("f|107|r|s|lobby.test:" + std::to_string(m_lobby.port())));
    m_lobby.Answer(1, LobbyFrame(2));
    m_lobby.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("Ann") + LobbyStr("Ann")));
    m_matching = Start(4);
    ASSERT_NE(m_matching, nullptr);
    // With the saved configuration at hand, Init moves from state 0 to 1 at once and waits for no
    // request.
    EXPECT_EQ(m_matching->GetAutoState(), 1) << "the configuration was ready";
    ASSERT_TRUE(Pump([&] { return SignIn()->IsSignedIn(); }));
    const auto requests = m_web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The 1234 comes from the resource file written in SetUp, and the player name takes the place
    // of a signed-in user.
    EXPECT_NE(RequestText(requests[0]).find("f|107|i|1234|u|Ann|"), std::string::npos) << RequestText(requests[0]);
    // Signed in as a guest: the named lobby is asked for.
    EXPECT_EQ(m_matching->GetAutoState(), 4);
    EXPECT_TRUE(SignIn()->GetEvents().Find(SIGNIN_DONE));
}

// ---- a whole run -------------------------------------------------------------------------------

TEST_F(OnlineMatchingTest, ConfiguresSignsInJoinsAndConnectsToTheLaunchedGame) {
    // The game server is a separate program, started on a free UDP port. Once up, it prints a line
    // with its UDP and TCP ports.
    testsupport::PeerProcess server(ONLINE_FRAMEWORK_PEER, {std::to_string(testsupport::FreeUdpPort())});
    // Nothing on this side has to run yet, so the step is empty. Later waits pass the frame
    // function, since a connection needs both ends to work.
    const std::string ready = server.Await("READY", 5000, [] {});
    int udpPort = 0, tcpPort = 0;
    ASSERT_EQ(std::sscanf(ready.c_str(), "READY %d %d", &udpPort, &tcpPort), 2) << ready;

    // The configuration comes from the service this time.
    m_web.Push(ReplyWithLength(ConfigReply()));
    SetMatchingMode(3);
    m_matching = dynamic_cast<CMatchingQVLive*>(GetMatchingInstance());
    ASSERT_NE(m_matching, nullptr);
    COnline* online = COnline::GetInstance();
    // Set before Start, so that the online object includes the matching from its first update.
    online->SetMatchingInUse(true);
    online->Start();
    EXPECT_EQ(m_matching->Init(8), 0) << "the request is under way";
    // One turn of the program's loop. The packet manager may not exist yet, so it is asked for
    // afresh each time.
    auto frame = [&] {
        online->Tick();
        online->Update(); // runs the matching's update too
        if (CPacketManager* packets = CPacketManager::GetInstance()) packets->Update();
    };
    ASSERT_TRUE(RunUntil(frame, [&] { return CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_CONNECTED); }));
    EXPECT_TRUE(CMatchingQVLive::GetSignInObserver()->IsConfigReady());

    m_web.Push(ReplyWithLength("f|15|r|s|u|Bob|t|7|n|Bob|un|42|"));
    m_web.Push(ReplyWithLength("f|107|r|s|lobby.test:" + std::to_string(m_lobby.port())));
    m_lobby.Answer(1, LobbyFrame(2));
    m_lobby.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("Bob") + LobbyStr("Bob")));
    ASSERT_TRUE(SignIn()->SignIn(m_credentials));
    ASSERT_TRUE(RunUntil(frame, [&] { return SignIn()->GetEvents().Find(SIGNIN_DONE); }));

    m_lobby.Answer(128, LobbyFrame(129, LobbyU32(0) + LobbyU32(1) + ListedLobby(5, "alice", WithInt(1, 7), 1)));
    // A filter without conditions lets every lobby through.
    CRoomSearchFilter filter;
    ASSERT_EQ(m_matching->SearchRooms(&filter), 0);
    ASSERT_TRUE(RunUntil(frame, [&] { return CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_ROOM_LIST_UPDATED); }));
    const std::vector<tRoomInfo> rooms = m_matching->GetRoomList();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].attributes.GetInt(1), 7);

    // The server spells the name "bob" while the user is "Bob". The own member is found all the
    // same, at index 1.
    m_lobby.Answer(15, LobbyFrame(16, LobbyU32(0) + LobbyU32(2) + LobbyMember("alice", "Alice", 0) +
                                          LobbyMember("bob", "Bob", 0)));
    ASSERT_EQ(m_matching->JoinRoomFresh(rooms[0].roomId), 0);
    ASSERT_TRUE(RunUntil(frame, [&] { return CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_ROOM_READY); }));
    EXPECT_EQ(m_matching->GetMemberId(), 1);

    // The lobby launches the game at the peer's address.
    ASSERT_TRUE(m_lobby.Push(LobbyFrame(44)));
    // The TCP port goes first here, the other way round from the READY line.
    ASSERT_TRUE(m_lobby.Push(LobbyFrame(50, LobbyStr("127.0.0.1") + LobbyU16(tcpPort) + LobbyU16(udpPort) + LobbyU32(5))));
    // The server hands out 17 as this machine's member id. It replaces the lobby index 1 that
    // GetMemberId gave until now.
    EXPECT_EQ(server.Await("ESTABLISHED", 10000, frame), "ESTABLISHED 17");
    ASSERT_TRUE(RunUntil(frame, [&] { return m_matching->GetMemberId() == 17 && m_matching->IsInRoom(); }, 5000));
    EXPECT_TRUE(CMatchingQVLive::IsInGame());
    EXPECT_EQ(m_matching->GetServerMemberId(), 1);
    // The slot follows the position in the lobby, 1, and not the new member id 17.
    ASSERT_TRUE(RunUntil(frame, [&] { return *m_matching->GetNameRecord(1).name.GetValue() == "Bob"; }))
        << "the own name in the own slot";

    // The server's member table and names arrive: the lobby members learn their ids.
    class Host : public testsupport::RoomlessMatching {
    public:
        // The host plays the server's end: its member id and server id are both 1, and what it
        // serialises is loaded into the matching under test.
        int GetMemberId() override { return 1; }
        void SetMemberId(int) override {}
        int GetServerMemberId() override { return 1; }
        int GetTransportType(int) override { return 1; }
        bool IsRoomClosed() override { return false; }
        int GenerateNewMemberId() override { return -1; }
        CRoomAttributes* GetRoomAttributes() override { return &attributes; }
        CRoomAttributes attributes;
    } host;
    // The slots keep the lobby's order: slot 0 is alice, the server with id 1, and slot 1 is Bob
    // with id 17.
    host.GetMemberRecord(0).memberId.SetValue(1);
    host.GetMemberRecord(1).memberId.SetValue(17);
    host.GetMemberRecord(0).SetAuthority(true);
    host.GetMemberRecord(1).SetAuthority(true);
    CMatchingQVLive::MemberInfoNetStruct names[2];
    // Both names differ from the known ones in case alone. They still match the lobby members, and
    // the spelling found afterwards tells which record was overwritten.
    names[0].name.SetValue("ALICE");
    names[1].name.SetValue("bob");
    // One member record travels per packet.
    for (int packet = 1; packet <= 2; ++packet) {
        // Two member records need two packets, each with a stream of its own.
        NetBitStream stream(CPacketManager::kStreamSize);
        // Kept as sent to the server's own slot: this machine's slot counts as
        // not connected in the host's stand-in.
        host.CMatching::Serialize(1, packet, stream);
        // The names follow the member table in the same stream. Load reads them back in this
        // order, so the two parts must not change places.
        for (auto& record : names) {
            record.SetAuthority(true);
            record.Serialize(stream, 17, packet);
        }
        m_matching->Load(1, packet, stream);
    }
    EXPECT_EQ(m_matching->GetMemberIds(), (std::vector<int>{1, 17}));
    EXPECT_EQ(*m_matching->GetNameRecord(0).name.GetValue(), "ALICE");
    EXPECT_EQ(*m_matching->GetNameRecord(1).name.GetValue(), "Bob") << "the own record is not overwritten";
    const std::vector<tMemberInfo>& members = CMatchingQVLive::GetLobbyObserver()->members;
    ASSERT_EQ(members.size(), 2u);
    // The ids were the lobby positions 0 and 1 until the server's table arrived; now they are the
    // ids used in the game.
    EXPECT_EQ(members[0].memberId, 1);
    EXPECT_EQ(members[1].memberId, 17);

    // Nothing is updated on this side after this call, so destroying the matching must itself
    // close the connection for the server to report it.
    DestroyMatchingInstance();
    EXPECT_EQ(server.Await("CLOSED", 5000, [] {}), "CLOSED 17");
}

} // namespace
