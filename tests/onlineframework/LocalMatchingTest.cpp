/*
 * Tests the local matching service in two settings: inside one process, with announcements handed
 * straight to it under a fake clock, and against a room server in a second process over loopback.
 * Announcements are held against the filter of the search before them, those that pass enter the
 * room list, and a join names a room by its id from that list, so the cases search, then announce,
 * then join. Outcomes arrive as events in two static queues of CMatching, which both fixtures
 * clear at the end so that no event reaches the next case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "online/ConnectionManager.h"
#include "online/MatchingLocal.h"
#include "online/Online.h"
#include "online/PacketManager.h"
#include "online/TransportManager.h"
#include "support/NetworkFakes.h"
#include "support/online/OnlineFakes.h"

namespace {

// The TCP port is the one above the UDP port: 9000 gives UDP 9000 and TCP 9001. Another base port
// makes another room server.
CNetworkId RoomServerId(std::uint16_t port) {
    CNetworkId id;
    id.SetUdp(testsupport::LoopbackAddressValue(), port);
    id.SetTcp(testsupport::LoopbackAddressValue(), static_cast<std::uint16_t>(port + 1));
    return id;
}

// Value 0 holds the tag that SearchRoomsOfThisGame asks for. Value 1 is free for a case to
// recognise which announcement the listed attributes came from.
CRoomAttributes GameRoom(int level) {
    CRoomAttributes room;
    room.SetInt(0, CMatching::kGameTag);
    room.SetInt(1, level);
    return room;
}

// A connected local service in the mode without a network thread; room
// traffic is handed to it directly, time comes from a fake clock.
class LocalMatchingTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so the transport settings and the clock
    // exist before the service, and the service exists before its address is installed. The call
    // gives back the instance that was there before, for the destructor to restore.
    LocalMatchingTest() : m_previous(InstallMatchingInstance(&matching)) {
        clock.timeMs = 1000000;
        matching.Init(4);
        matching.Update();
    }
    ~LocalMatchingTest() override {
        // The service exits while it is still the installed instance. The queues are cleared last,
        // so that events posted during the exit go as well.
        matching.Exit();
        InstallMatchingInstance(m_previous);
        CMatching::GetEvents().Clear();
        CMatching::GetInternalEvents().Clear();
    }
    void Announce(std::uint16_t port, int member, int count, const CRoomAttributes& room, bool closing = false) {
        const auto bytes = testsupport::MakeRoomAnnouncement(RoomServerId(port), member, count, closing, room);
        matching.OnRoomMessage(RoomServerId(port), bytes.data(), static_cast<int>(bytes.size()));
    }
    void Search() {
        CRoomSearchFilter filter;
        ASSERT_EQ(matching.SearchRoomsOfThisGame(&filter), 0);
    }

    testsupport::LoopbackTransportSettings settings{2};
    testsupport::FakeOnlineClock clock;
    CMatchingLocal matching;
    CMatching* m_previous;
};

TEST_F(LocalMatchingTest, ARepeatedAnnouncementRefreshesTheRoomOnly) {
    Search();
    auto& internal = CMatching::GetInternalEvents();
    // Cleared after the search, so that the list event popped below can only come from the
    // announcement.
    internal.Clear();
    Announce(9000, 1, 1, GameRoom(42));
    ASSERT_EQ(matching.GetRoomList().size(), 1u);
    EXPECT_TRUE(internal.Pop(CMatching::MATCHING_INT_ROOM_LIST));

    // The same server announces 3 members and level 7. The count is taken over, but level 42 stays
    // and no new list event is posted, as the list has neither gained nor lost a room.
    Announce(9000, 1, 3, GameRoom(7));
    const std::vector<tRoomInfo> rooms = matching.GetRoomList();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].count, 3);
    EXPECT_EQ(rooms[0].attributes.GetInt(1), 42) << "attributes stay";
    EXPECT_FALSE(internal.Find(CMatching::MATCHING_INT_ROOM_LIST));

    Announce(9100, 1, 1, CRoomAttributes());
    EXPECT_EQ(matching.GetRoomList().size(), 1u) << "another game's room fails the filter";
    Announce(9000, 1, 3, GameRoom(42), true);
    EXPECT_TRUE(matching.GetRoomList().empty()) << "a closing room is dropped";
}

TEST_F(LocalMatchingTest, AFoundRoomIsNamedWhenItsAnnouncementArrives) {
    testsupport::FakeTransportManager transports;
    int lookups = 0;
    transports.hostNames = [&](const CNetworkId&) {
        ++lookups;
        return std::string("room.host");
    };
    Search();
    Announce(9000, 1, 1, GameRoom(1));
    // No update runs between the announcement and this check, so the lookup happens inside
    // OnRoomMessage itself.
    EXPECT_EQ(lookups, 1) << "looked up by the room handler";
    Announce(9000, 1, 2, GameRoom(1));
    ASSERT_EQ(matching.GetRoomList().size(), 1u);
    EXPECT_EQ(matching.GetRoomList()[0].name, "room.host");
    EXPECT_EQ(lookups, 1) << "a listed room keeps its name";
}

TEST_F(LocalMatchingTest, AnnouncementsAreReadAsFarAsTheyGo) {
    Search();
    auto bytes = testsupport::MakeRoomAnnouncement(RoomServerId(9000), 1, 1, false, GameRoom(1));
    // The buffer stays whole and only the length passed in shrinks. A room whose game tag did not
    // arrive cannot pass the filter, so the list stays empty for each of the three lengths.
    matching.OnRoomMessage(RoomServerId(9000), bytes.data(), 37);
    EXPECT_TRUE(matching.GetRoomList().empty()) << "no whole head";
    matching.OnRoomMessage(RoomServerId(9000), bytes.data(), 40);
    matching.OnRoomMessage(RoomServerId(9000), bytes.data(), static_cast<int>(bytes.size()) - 3);
    EXPECT_TRUE(matching.GetRoomList().empty()) << "attributes cut short lose their presence masks: the filter fails";

    auto negative = testsupport::MakeRoomAnnouncement(RoomServerId(9000), 1, -1, false, GameRoom(1));
    matching.OnRoomMessage(RoomServerId(9000), negative.data(), static_cast<int>(negative.size()));
    ASSERT_EQ(matching.GetRoomList().size(), 1u) << "the member count is taken as sent";
    EXPECT_EQ(matching.GetRoomList()[0].count, -1);
    // The complete announcement from the same server replaces the count, -1 becoming 1, and adds
    // no second entry.
    matching.OnRoomMessage(RoomServerId(9000), bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(matching.GetRoomList().size(), 1u);
    EXPECT_EQ(matching.GetRoomList()[0].count, 1);
}

TEST_F(LocalMatchingTest, JoinFailsForAnUnknownOrFullRoom) {
    Search();
    // The room reports 4 members, as many as Init(4) allows, which makes it full for the join
    // below.
    Announce(9000, 1, 4, GameRoom(1));
    auto& internal = CMatching::GetInternalEvents();
    internal.Clear();
    // JoinRoom returns 0 even for a room that is not listed. The failure comes as an internal
    // event: error A for the unknown id 99, error B for the full room.
    ASSERT_EQ(matching.JoinRoom(99), 0);
    EXPECT_TRUE(internal.Pop(CMatching::MATCHING_INT_LOBBY_ERROR_A));
    const std::uint64_t key = matching.GetRoomList().at(0).roomId;
    ASSERT_EQ(matching.JoinRoom(key), 0);
    // Find leaves the event queued, where Pop would take it out before the update that brings
    // error B to the public queue.
    EXPECT_TRUE(internal.Find(CMatching::MATCHING_INT_LOBBY_ERROR_B));
    EXPECT_EQ(matching.GetServerMemberId(), -2) << "no connection was made";
    matching.Update();
    EXPECT_TRUE(CMatching::GetEvents().Find(CMatching::MATCHING_EVENT_LOBBY_ERROR_B));
}

TEST_F(LocalMatchingTest, SearchesRepeatAfterTheIntervalAndSilentRoomsExpire) {
    Search();
    auto& events = CMatching::GetEvents();
    matching.Update(); // the first search goes out now
    // The search interval counts whole seconds: 4999 ms are 4, and one more millisecond makes 5,
    // which is more than 4. Two updates follow each clock step, so the missing event at 4999 ms is
    // not just a matter of one update too few.
    clock.timeMs += 4999;
    matching.Update();
    matching.Update();
    EXPECT_FALSE(events.Find(CMatching::MATCHING_EVENT_SEARCH_TIMEOUT)) << "4 whole seconds are not more than 4";
    clock.timeMs += 1;
    matching.Update();
    matching.Update();
    EXPECT_TRUE(events.Pop(CMatching::MATCHING_EVENT_SEARCH_TIMEOUT)) << "the next search found the first unanswered";

    Announce(9000, 1, 1, GameRoom(1));
    // Expiry is measured in milliseconds, unlike the search interval: a room silent for exactly
    // 20000 ms stays, and at 20001 ms it goes, although that is still 20 whole seconds.
    clock.timeMs += 20000;
    matching.Update();
    EXPECT_EQ(matching.CountRooms(), 1u);
    clock.timeMs += 1;
    matching.Update();
    EXPECT_EQ(matching.CountRooms(), 0u) << "silent for more than 20 s";
}

TEST_F(LocalMatchingTest, TheServerRefusesNewcomersBeyondItsCapacityAndWhileClosed) {
    // The exit has to come first, because Init on a connected service keeps the old maximum of
    // members.
    matching.Exit();
    matching.Init(2);
    matching.Update();
    ASSERT_EQ(matching.CreateRoomFresh(true, CRoomAttributes()), 0);
    CConnectionManager* connections = CConnectionManager::GetInstance();
    // The server itself is the first of the 2 members, so member 17 takes the last place and
    // member 33 gets -1.
    EXPECT_GE(connections->Accept(17, RoomServerId(9000), 5), 0) << "the second member fits";
    EXPECT_EQ(matching.GetMemberCount(), 2);
    EXPECT_EQ(connections->Accept(33, RoomServerId(9002), 6), -1) << "a third does not";
    connections->DisconnectAll();
    connections->Update();

    matching.CloseRoom();
    EXPECT_TRUE(matching.IsRoomClosed());
    EXPECT_TRUE(matching.IsRoomHidden()) << "a closed room answers no search";
}

// Asking for a free port does not reserve it, so a second request may return the same one. The
// loop asks again until the two sides have different ports.
int OtherFreePort(int taken) {
    int port = testsupport::FreeUdpPort();
    while (port == taken) port = testsupport::FreeUdpPort();
    return port;
}

// The room server runs in a process of its own; this process searches, lists
// and joins over loopback.
class TwoProcessLocalMatching : public ::testing::Test {
protected:
    // A room of capacity 4 in the server process; each side listens for
    // broadcasts on its own port and sends them to the other's.
    testsupport::PeerProcess& StartRoomServer(bool visible) {
        server = std::make_unique<testsupport::PeerProcess>(
            ONLINE_FRAMEWORK_PEER, std::vector<std::string>{"room", std::to_string(m_nServerPort),
                                                            std::to_string(m_nPort), "4", visible ? "1" : "0"});
        return *server;
    }
    void StartClient() {
        // Own port first, then the other side's, just as the peer process receives them: each side
        // then broadcasts to the port on which the other listens.
        settings = std::make_unique<testsupport::LoopbackTransportSettings>(1, m_nPort, m_nServerPort);
        matching = dynamic_cast<CMatchingLocal*>(GetMatchingInstance());
        ASSERT_NE(matching, nullptr);
        online = COnline::GetInstance();
        online->SetMatchingInUse(true);
        online->Start();
        matching->Init(4);
        matching->Update();
    }
    void TearDown() override {
        // The settings were made before the service and are released only after the service and
        // COnline are gone, so both run under them for their whole life.
        DestroyMatchingInstance();
        COnline::Destroy();
        settings.reset();
        CMatching::GetEvents().Clear();
        CMatching::GetInternalEvents().Clear();
    }
    // Once the client is started, each wait in these tests runs this as its step, so the client
    // keeps working while the test waits for the peer. The packet manager may not exist yet, hence
    // the null check.
    void Frame() {
        online->Tick();
        online->Update(); // runs the matching's update too
        if (CPacketManager* packets = CPacketManager::GetInstance()) packets->Update();
    }

    // The order of these two matters: m_nPort is initialised from m_nServerPort, which must be set
    // by then.
    const int m_nServerPort = testsupport::FreeUdpPort();
    const int m_nPort = OtherFreePort(m_nServerPort);
    std::unique_ptr<testsupport::PeerProcess> server;
    std::unique_ptr<testsupport::LoopbackTransportSettings> settings;
    CMatchingLocal* matching = nullptr;
    COnline* online = nullptr;
};

TEST_F(TwoProcessLocalMatching, AClientFindsJoinsAndLeavesARoom) {
    testsupport::PeerProcess& server = StartRoomServer(true);
    // The callback is empty because the client does not exist yet; it starts only after the server
    // has reported.
    ASSERT_FALSE(server.Await("READY", 5000, [] {}).empty());
    StartClient();
    CRoomSearchFilter filter;
    ASSERT_EQ(matching->SearchRoomsOfThisGame(&filter), 0);
    std::vector<tRoomInfo> rooms;
    ASSERT_TRUE(testsupport::PollUntil(8000, [&] {
        Frame();
        rooms = matching->GetRoomList();
        return !rooms.empty();
    }));
    const CRoomAttributes& room = rooms[0].attributes;
    EXPECT_EQ(room.GetInt(1), 42);
    EXPECT_EQ(rooms[0].count, 1);
    for (int binary : {0, 3, 4}) EXPECT_TRUE(room.HasBinary(binary)) << binary;
    for (int binary : {1, 2}) EXPECT_FALSE(room.HasBinary(binary)) << "never sent to searchers: " << binary;

    ASSERT_EQ(matching->JoinRoomFresh(rooms[0].roomId), 0);
    EXPECT_EQ(server.Await("JOINED", 10000, [&] { Frame(); }), "JOINED 17");
    // The server's report of the join says nothing about what the client has received, so the
    // member table is waited for separately.
    ASSERT_TRUE(testsupport::PollUntil(8000, [&] {
        Frame();
        const std::vector<int> ids = matching->GetMemberIds();
        return ids.size() == 2;
    })) << "the member table arrives";
    EXPECT_EQ(matching->GetMemberId(), 17) << "adopted from the server";
    EXPECT_EQ(matching->GetServerMemberId(), 1);
    EXPECT_EQ(matching->GetMemberIds(), (std::vector<int>{1, 17}));
    EXPECT_TRUE(matching->IsInRoom());

    matching->LeaveRoom();
    // The line comes from the server process, which shows that the departure reached the other
    // side and not only the client's own state.
    EXPECT_EQ(server.Await("LEFT", 10000, [&] { Frame(); }), "LEFT 17");
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(TwoProcessLocalMatching, AHiddenRoomAnswersNoSearch) {
    testsupport::PeerProcess& server = StartRoomServer(false);
    ASSERT_FALSE(server.Await("READY", 5000, [] {}).empty());
    StartClient();
    CRoomSearchFilter filter;
    // The plain search does not ask for the game tag, so an empty list cannot be blamed on that
    // tag. The poll is expected to run out, which makes this case take the full 1.5 seconds.
    ASSERT_EQ(matching->SearchRooms(&filter), 0);
    EXPECT_FALSE(testsupport::PollUntil(1500, [&] {
        Frame();
        return !matching->GetRoomList().empty();
    }));
}

} // namespace
