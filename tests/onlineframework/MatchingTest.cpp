/*
 * Checks the matching service from its factory up to its events: which class a mode yields, how
 * member ids map to slots, and what a connected service reports and creates. The factory keeps one
 * instance for the process; one fixture destroys it after each case, another installs its own
 * object and puts the former one back. Cases that need a connection run Init and an update first.
 * Changes to the member table or to the connection events show only after UpdateMembers or Update,
 * as events in the static internal and public queues.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/MatchingLocal.h"
#include "online/MatchingQVLive.h"
#include "online/TransportManager.h"
#include "support/TestSupport.h"
#include "support/online/OnlineFakes.h"

namespace {

// Returns the number carried by the oldest event of this type, or -1 when there is none. The event
// stays in the queue, so a case that expects the next one clears the queue in between.
int EventValue(CEventQueueBase& queue, int type) {
    int value = -1;
    queue.GetData(type, &value, 4);
    return value;
}

// The mode is restored and the instance destroyed after each case.
class MatchingFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { m_previousMode = GetMatchingMode(); }
    void TearDown() override {
        DestroyMatchingInstance();
        SetMatchingMode(m_previousMode);
    }
    int m_previousMode = 1;
};

TEST_F(MatchingFactoryTest, ModeOneMakesOneLocalServiceThatStaysDormant) {
    SetMatchingMode(1);
    CMatching* matching = GetMatchingInstance();
    ASSERT_NE(dynamic_cast<CMatchingLocal*>(matching), nullptr);
    EXPECT_EQ(GetMatchingInstance(), matching);
    SetMatchingMode(2);
    EXPECT_EQ(GetMatchingInstance(), matching) << "a later mode changes nothing once created";
    // Created but never started: no socket, no network thread.
    EXPECT_EQ(CTransportManager::GetInstance(), nullptr);
    EXPECT_FALSE(CConnectionManager::IsInitialised());
    EXPECT_FALSE(matching->IsConnected());
    EXPECT_TRUE(matching->GetMemberIds().empty());
    DestroyMatchingInstance();
    // Peek has to be used here, since GetMatchingInstance would create a new instance instead of
    // showing that none is left.
    EXPECT_EQ(PeekMatchingInstance(), nullptr);
}

TEST_F(MatchingFactoryTest, ModeZeroBecomesOneAndModesWithoutServiceGiveNull) {
    SetMatchingMode(0);
    EXPECT_NE(dynamic_cast<CMatchingLocal*>(GetMatchingInstance()), nullptr);
    // The stored mode itself has changed from 0 to 1 once the instance has been asked for.
    EXPECT_EQ(GetMatchingMode(), 1);
    DestroyMatchingInstance();
    for (int mode : {2, 7}) {
        SetMatchingMode(mode);
        EXPECT_EQ(GetMatchingInstance(), nullptr) << mode;
        // The second call shows that a creation without result leaves nothing behind for later
        // calls to hand out.
        EXPECT_EQ(GetMatchingInstance(), nullptr) << mode;
    }
    DestroyMatchingInstance();
}

TEST_F(MatchingFactoryTest, ModesThreeAndFourMakeTheOnlineService) {
    testsupport::TempDir profiles;
    // The folder is set before the service is created, so its profiles go to the temporary
    // directory.
    CMatchingQVLive::SetProfileFolder(profiles.path());
    for (int mode : {3, 4}) {
        SetMatchingMode(mode);
        auto* online = dynamic_cast<CMatchingQVLive*>(GetMatchingInstance());
        ASSERT_NE(online, nullptr) << mode;
        // Modes 3 and 4 make the same class and differ here in automatic matching alone.
        EXPECT_EQ(online->IsAutoMatch(), mode == 4);
        EXPECT_EQ(GetMatchingInstance(), online);
        DestroyMatchingInstance();
    }
    CMatchingQVLive::SetProfileFolder(std::string());
}

TEST(MatchingMembersTest, MasksAndSlotsOfMemberIds) {
    CMatchingLocal matching;
    struct Case {
        int id;
        std::uint32_t mask;
        int slot;
    };
    // Sixteen ids in a row share a slot, (id - 1) / 16 for positive ids: 5 and 16 give slot 0, 17
    // gives 1 and 33 gives 2. The mask is the bit of that slot, so slot 2 has mask 4. Id 0 lands
    // in the last slot, 31, while -1 has no slot and an empty mask.
    for (const Case c : {Case{5, 1u, 0}, Case{17, 2u, 1}, Case{0, 0x80000000u, 31}, Case{-1, 0u, -1},
                         Case{16, 1u, 0}, Case{33, 4u, 2}}) {
        EXPECT_EQ(matching.GetMemberMask(c.id), c.mask) << c.id;
        EXPECT_EQ(matching.GetMemberSlot(c.id), c.slot) << c.id;
    }
}

TEST(MatchingMembersTest, MemberValueAndDataGoToTheMembersSlot) {
    CMatchingLocal matching;
    matching.SetMemberValue(18, 7);
    EXPECT_EQ(matching.GetMemberValue(17), 7u) << "ids 17 to 32 share slot 1";
    EXPECT_EQ(matching.SetMemberData(3, "hello", 5), 0);
    char data[64] = {};
    EXPECT_EQ(matching.GetMemberData(3, data), 5);
    EXPECT_EQ(std::string(data, 5), "hello");

    const std::vector<std::uint8_t> tooLong(65, 1);
    EXPECT_EQ(matching.SetMemberData(3, tooLong.data(), 65), -1);
    EXPECT_EQ(matching.GetMemberData(3, data), 5) << "refused data leave the old";
    // Data for a negative id are accepted with 0 but kept nowhere: reading them back gives length
    // 0, and the value of such a member is 0.
    EXPECT_EQ(matching.SetMemberData(-1, "x", 1), 0);
    EXPECT_EQ(matching.GetMemberData(-1, data), 0);
    EXPECT_EQ(matching.GetMemberValue(-4), 0u);
}

// A client view of a local service that believes itself in a room.
class InRoomClient : public CMatchingLocal {
public:
    bool IsInRoom() override { return true; }
};

class MatchingServiceTest : public ::testing::Test {
protected:
    MatchingServiceTest() : m_previous(InstallMatchingInstance(&matching)) {}
    ~MatchingServiceTest() override {
        // The exit also runs for the case that never connects, so it has to work on a service that
        // was not started.
        matching.Exit();
        InstallMatchingInstance(m_previous);
        CMatching::GetEvents().Clear();
        CMatching::GetInternalEvents().Clear();
    }
    void Connect() {
        ASSERT_EQ(matching.Init(4), 0);
        matching.Update();
        ASSERT_TRUE(matching.IsConnected());
    }

    testsupport::LoopbackTransportSettings settings{2};
    testsupport::FakeOnlineClock clock;
    InRoomClient matching;
    CMatching* m_previous;
};

TEST_F(MatchingServiceTest, InitOnAConnectedServiceOnlyRepostsConnected) {
    Connect();
    EXPECT_TRUE(CMatching::GetEvents().Pop(CMatching::MATCHING_EVENT_CONNECTED));
    // This value is a marker: a second Init that set up the members afresh would lose it. Init(8)
    // also leaves the maximum at 4.
    matching.SetMemberValue(5, 9);
    ASSERT_EQ(matching.Init(8), 0);
    EXPECT_TRUE(CMatching::GetEvents().Pop(CMatching::MATCHING_EVENT_CONNECTED));
    EXPECT_FALSE(CMatching::GetInternalEvents().Find(CMatching::MATCHING_INT_CONNECTED));
    EXPECT_EQ(matching.GetMemberValue(5), 9u);
    EXPECT_EQ(matching.GetMaxMembers(), 4);
}

TEST_F(MatchingServiceTest, EveryMemberArrivalAndDepartureIsReportedOnce) {
    Connect();
    // This machine is member 20 in slot 1, so the changes to slot 0 below concern another member.
    matching.SetMemberId(20);
    auto& internal = CMatching::GetInternalEvents();
    internal.Clear();
    matching.GetMemberRecord(0).memberId.SetValue(3);
    matching.UpdateMembers();
    EXPECT_EQ(EventValue(internal, CMatching::MATCHING_INT_MEMBER_JOINED), 3);
    internal.Clear();
    matching.UpdateMembers();
    EXPECT_FALSE(internal.HasEvents()) << "reported once";

    // UpdateMembers compares each slot with the id it last saw there. Going from 3 to 4 posts
    // nothing but is remembered, so emptying the slot with -1 then reports 4 as gone, not 3.
    matching.GetMemberRecord(0).memberId.SetValue(4);
    matching.UpdateMembers();
    EXPECT_FALSE(internal.HasEvents()) << "an id changing straight to another posts nothing";

    matching.GetMemberRecord(0).memberId.SetValue(-1);
    matching.UpdateMembers();
    EXPECT_EQ(EventValue(internal, CMatching::MATCHING_INT_MEMBER_LEFT), 4);
    // The update carries the departure from the internal queue to the public one.
    matching.Update();
    EXPECT_EQ(EventValue(CMatching::GetEvents(), CMatching::MATCHING_EVENT_MEMBER_LEFT), 4)
        << "no connection to the member is left";
}

TEST_F(MatchingServiceTest, AMemberRemovedEventNamesTheRoomLostOrAnotherMember) {
    Connect();
    matching.SetMemberId(20);
    auto& connectionEvents = CConnectionManager::GetInstance()->GetEvents();
    auto& events = CMatching::GetEvents();
    events.Clear();
    const int other = 3;
    connectionEvents.Push(CConnectionManager::CONNECTION_KICKED, &other, 4);
    matching.Update();
    EXPECT_EQ(EventValue(events, CMatching::MATCHING_EVENT_MEMBER_REMOVED), 3);
    EXPECT_FALSE(events.Find(CMatching::MATCHING_EVENT_ROOM_LOST));
    // EventValue has left the removal of member 3 in the queue; without this the last check would
    // find it.
    events.Clear();
    const int own = 20;
    // The same connection event now names this machine's own id, 20, and so becomes the loss of
    // the room.
    connectionEvents.Push(CConnectionManager::CONNECTION_KICKED, &own, 4);
    matching.Update();
    EXPECT_EQ(EventValue(events, CMatching::MATCHING_EVENT_ROOM_LOST), 20);
    EXPECT_FALSE(events.Find(CMatching::MATCHING_EVENT_MEMBER_REMOVED));
}

TEST_F(MatchingServiceTest, CreatedRoomsCarryTheGameTagThatTheGamesSearchAsksFor) {
    Connect();
    CRoomAttributes attributes;
    attributes.SetInt(2, 8);
    ASSERT_EQ(matching.CreateRoomFresh(false, attributes), 0);
    EXPECT_TRUE(matching.IsServer());
    EXPECT_EQ(matching.GetMemberId(), 1) << "seed 0";
    // The tag has its top bit set and is negative as an int, so it is compared as unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(matching.GetRoomAttributes()->GetInt(0)), 0xF001BA11u);
    EXPECT_EQ(matching.GetRoomAttributes()->GetInt(2), 8);

    CRoomSearchFilter filter;
    ASSERT_EQ(matching.SearchRoomsOfThisGame(&filter), 0);
    EXPECT_TRUE(filter.Matches(*matching.GetRoomAttributes()));
    // The tag went into the room's own attributes. The object passed in stays without it and fails
    // the filter.
    EXPECT_FALSE(filter.Matches(attributes));
}

TEST_F(MatchingServiceTest, MemberIdsComeFromTheSeedAndSkipSlotsInUse) {
    Connect();
    struct Case {
        int seed;
        int id;
    };
    for (const Case c : {Case{0, 1}, Case{1, 17}, Case{17, 2}}) {
        // Seeds 0 and 1 give ids in slots 0 and 1, and seed 17 comes back to slot 0 with its next
        // id, 2. The seed is set before each call because generating an id moves it on.
        matching.SetMemberSeed(c.seed);
        EXPECT_EQ(matching.GenerateNewMemberId(), c.id) << c.seed;
    }
    // Member 1 of the room holds slot 0: seed 17 (id 2) is skipped.
    ASSERT_EQ(matching.CreateRoomFresh(true, CRoomAttributes()), 0);
    matching.Update();
    ASSERT_EQ(matching.GetMemberId(), 1);
    matching.SetMemberSeed(17);
    // Seed 18 gives id 18 in slot 1, which is free, and the seed is left at 19, one past the seed
    // used.
    EXPECT_EQ(matching.GenerateNewMemberId(), 18);
    EXPECT_EQ(matching.GetMemberSeed(), 19);
}

TEST_F(MatchingServiceTest, RoomOperationsNeedAConnectedService) {
    CRoomSearchFilter filter;
    // Connect was not called, so Init has never run on this service and each operation answers -1.
    EXPECT_EQ(matching.SearchRooms(&filter), -1);
    EXPECT_EQ(matching.CreateRoom(true, nullptr), -1);
    EXPECT_EQ(matching.Update(), -1);
}

} // namespace
