/*
 * Tests the player manager by letting one process take the server's and the client's part in turn.
 * The fake session decides who the machine is, and WriteBlock turns the current manager's state
 * into bytes that outlive it, so a manager made later for the other side can read them. Records
 * changed through GetPlayer(i, true) or AddLocalPlayer are followed by Update before a test looks
 * at active players, the leader or events. Role, manager and packet counter are shared through the
 * fixture, so a test sets the role before the calls that depend on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "online/NetBitStream.h"
#include "online/NetPlayer.h"
#include "support/online/OnlineFakes.h"

namespace {

// A session as the players see it: every member is connected and named
// "Ann" unless named otherwise.
class SessionMatching : public testsupport::FakeMatching {
public:
    std::string GetMemberName(int) override { return name; }
    bool IsInRoom() override { return inRoom; }
    bool IsMemberConnected(int) override { return true; }
    std::string name = "Ann";
    bool inRoom = true;
};

// Empties the queue of one event type and returns the payloads in the order they were raised.
// Tests also call it just to discard events of the setup, so that a later call sees new ones only.
// The value starts at -1, which is no slot index, and the 4 is the size of the int payload.
std::vector<int> Drain(CNetPlayerManager& manager, int type) {
    std::vector<int> values;
    auto& events = manager.GetEvents();
    while (events.Find(type)) {
        int value = -1;
        events.GetData(type, &value, 4);
        events.Pop(type);
        values.push_back(value);
    }
    return values;
}

class NetPlayerTest : public ::testing::Test {
protected:
    // The manager is made in the constructor body, when matching already exists and the null
    // initializer of manager has run; the destructor body likewise destroys it while matching is
    // still alive.
    NetPlayerTest() { MakeManager(4); }
    ~NetPlayerTest() override { CNetPlayerManager::Destroy(); }
    // Replaces the single instance, so pointers to records of the former manager must not be used
    // afterwards. It is a void function because ASSERT_EQ leaves by a plain return, which a
    // constructor or a function with a result does not allow.
    void MakeManager(int slots) {
        CNetPlayerManager::Destroy();
        ASSERT_EQ(CNetPlayerManager::Create(slots), 0);
        manager = CNetPlayerManager::GetInstance();
    }
    void BeServer() { matching.memberId = matching.serverMemberId = 1; }
    // Member 17 gives the name suffix 'A' in later tests, since 48 + 17 = 65.
    void BeClient() {
        matching.serverMemberId = 1;
        matching.memberId = 17;
    }
    // Returns what the current manager would send to the peer. The counter is shared with
    // ReadBlock and survives MakeManager, so no packet number comes twice within a test. The write
    // position counts bits: 13 bits give 13 / 8 + 1 = 2 bytes, and 16 bits give 3, one of them
    // spare.
    std::vector<std::uint8_t> WriteBlock(int peer) {
        NetBitStream stream(1388);
        CNetPlayerManager::WriteBlock(peer, ++m_packet, stream);
        std::vector<std::uint8_t> bytes(stream.GetWritePos() / 8 + 1);
        stream.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    void ReadBlock(int sender, const std::vector<std::uint8_t>& bytes) {
        NetBitStream stream(1388);
        stream.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        CNetPlayerManager::ReadBlock(sender, ++m_packet, stream);
    }

    // A fresh server (member 1) with its own player in slot 0 reads the
    // block from `sender`: the record of slot 1, or null when the server's
    // player could not be added.
    CNetPlayerInfo* ServerWithOwnPlayerReads(int sender, const std::vector<std::uint8_t>& bytes) {
        BeServer();
        MakeManager(4);
        // Slot 0 must be taken first, so that a player placed from the block lands in slot 1. A
        // failure is reported as null because an ASSERT cannot be used in a function that returns
        // a pointer.
        if (manager->AddLocalPlayer(1, 0) != 0) return nullptr;
        manager->Update();
        ReadBlock(sender, bytes);
        return manager->GetPlayer(1, true);
    }

    SessionMatching matching;
    CNetPlayerManager* manager = nullptr;
    std::uint32_t m_packet = 0;
};

// Each refusal is tried before and after Update where that matters: a player or a full table must
// be noticed while the new record is still waiting for Update, not only once it is active.
TEST_F(NetPlayerTest, AddLocalPlayerRefusesWhatItCannotPlace) {
    BeServer();
    matching.inRoom = false;
    EXPECT_EQ(manager->AddLocalPlayer(1, 0), CNetPlayerManager::ADD_NO_SESSION);
    matching.inRoom = true;
    EXPECT_EQ(manager->AddLocalPlayer(-1, 0), CNetPlayerManager::ADD_NO_SESSION);
    EXPECT_EQ(manager->AddLocalPlayer(1, -1), CNetPlayerManager::ADD_NO_SESSION);
    ASSERT_EQ(manager->AddLocalPlayer(1, 0), 0);
    EXPECT_EQ(manager->AddLocalPlayer(1, 0), CNetPlayerManager::ADD_PRESENT);
    manager->Update();
    EXPECT_EQ(manager->AddLocalPlayer(1, 0), CNetPlayerManager::ADD_PRESENT);

    MakeManager(1);
    ASSERT_EQ(manager->AddLocalPlayer(1, 0), 0);
    // Local number 1 makes this a different player from the one in the slot, so the answer is
    // about space and not ADD_PRESENT.
    EXPECT_EQ(manager->AddLocalPlayer(1, 1), CNetPlayerManager::ADD_FULL) << "no free slot";
    manager->Update();
    EXPECT_EQ(manager->AddLocalPlayer(1, 1), CNetPlayerManager::ADD_FULL) << "every slot active";
}

TEST_F(NetPlayerTest, ServerPlayersBecomeActiveAndLocal) {
    BeServer();
    ASSERT_EQ(manager->AddLocalPlayer(1, 0), 0);
    manager->Update();
    EXPECT_TRUE(manager->GetPlayer(0)->IsActive());
    EXPECT_EQ(manager->GetLeader(), 0);
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::PLAYER_ACTIVE), std::vector<int>{0});
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::LOCAL_PLAYER_ACTIVE), std::vector<int>{0});
    EXPECT_EQ(manager->GetLocalPlayers(), std::vector<int>{0});
    // Slot 3 exists but holds no active player, and the lookup without the second argument then
    // gives a placeholder record instead of null.
    EXPECT_EQ(manager->GetPlayer(3)->GetIndex(), CNetPlayerInfo::kPlaceholderIndex);
}

TEST_F(NetPlayerTest, ASecondPlayerOfTheSameNameGetsTheCharacterOfItsMemberId) {
    BeServer();
    // Five players are added below, one more than the fixture's four slots would hold.
    MakeManager(5);
    ASSERT_EQ(manager->AddLocalPlayer(1, 0), 0);
    manager->Update();
    ASSERT_EQ(manager->AddLocalPlayer(2, 0), 0);
    // Read with true because no Update has run since the player was added. The suffix is the
    // character with the code 48 + 2 = 50, which is '2'.
    EXPECT_EQ(manager->GetPlayer(1, true)->GetName(), "Ann (2)");
    ASSERT_EQ(manager->AddLocalPlayer(12, 0), 0);
    EXPECT_EQ(manager->GetPlayer(2, true)->GetName(), "Ann (<)") << "the character 48 + 12";
    ASSERT_EQ(manager->AddLocalPlayer(300, 0), 0);
    EXPECT_EQ(manager->GetPlayer(3, true)->GetName(), "Ann (300)") << "no single character has the code 348";
    // The name is free now, so member 13 gets no suffix at all.
    matching.name = "Bob";
    ASSERT_EQ(manager->AddLocalPlayer(13, 0), 0);
    EXPECT_EQ(manager->GetPlayer(4, true)->GetName(), "Bob");
}

TEST_F(NetPlayerTest, ThirtyTwoSlotsAreThirtyTwoPlayers) {
    MakeManager(32);
    EXPECT_NE(manager->GetPlayer(31, true)->GetIndex(), CNetPlayerInfo::kPlaceholderIndex);
    EXPECT_EQ(manager->GetPlayer(31, true)->GetIndex(), 31);
    // Creation still succeeds with 40 slots, but index 32 answers with the placeholder even when
    // asked with true.
    MakeManager(40);
    EXPECT_EQ(manager->GetPlayer(32, true)->GetIndex(), CNetPlayerInfo::kPlaceholderIndex)
        << "a leader index beyond 31 does not travel";
}

TEST_F(NetPlayerTest, NamesAreCutToThirtyTwoBytesOnTheWire) {
    CNetPlayerInfo sent;
    sent.SetName(std::string(40, 'n'));
    NetBitStream stream(512);
    sent.Serialize(stream, -1, 0);
    CNetPlayerInfo received;
    received.Load(stream, -1, 0);
    // Only the received name is compared, so the test does not settle on which side the 8 surplus
    // bytes are dropped.
    EXPECT_EQ(received.GetName(), std::string(32, 'n'));
}

// Slots 0 to 3 belong to members 1, 2, 2 and 3, and this machine is member 1. The leader starts in
// slot 1, so each departure leaves exactly one rule to pick the next: slot 2 by member, slot 0 by
// machine, slot 3 as the last one left.
TEST_F(NetPlayerTest, TheLeaderMovesToTheSameMemberThenTheLocalOneThenAny) {
    BeServer();
    ASSERT_EQ(manager->AddLocalPlayer(1, 0), 0);
    ASSERT_EQ(manager->AddLocalPlayer(2, 0), 0);
    ASSERT_EQ(manager->AddLocalPlayer(2, 1), 0);
    ASSERT_EQ(manager->AddLocalPlayer(3, 0), 0);
    // Slot 0 is left out because the server's own player becomes active through Update alone.
    for (int i = 1; i < 4; ++i) manager->GetPlayer(i, true)->SetState(CNetPlayerInfo::ACTIVE);
    manager->Update();
    manager->SetLeader(1);
    manager->Update();
    Drain(*manager, CNetPlayerManager::LEADER_CHANGED);

    manager->LeavePlayer(1);
    manager->Update();
    EXPECT_EQ(manager->GetLeader(), 2) << "another player of member 2";
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::LEADER_CHANGED), std::vector<int>{2});
    manager->LeavePlayer(2);
    manager->Update();
    EXPECT_EQ(manager->GetLeader(), 0) << "a player of this machine";
    manager->LeavePlayer(0);
    manager->Update();
    EXPECT_EQ(manager->GetLeader(), 3) << "any active player";
    // The change to slot 2 was drained above, so only the two later ones remain.
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::LEADER_CHANGED), (std::vector<int>{0, 3}));
}

TEST_F(NetPlayerTest, AJoinRequestTravelsUntilTheServersRecordIsActive) {
    // The server's answer, made first: its record for member 17's player 0.
    BeServer();
    ASSERT_EQ(manager->AddLocalPlayer(1, 0), 0);
    manager->Update();
    BeClient();
    MakeManager(4);
    ASSERT_EQ(manager->AddLocalPlayer(17, 0), 0);
    // The packet number differs between the two writes, yet the bytes are equal. They are kept in
    // a vector because the client's manager is destroyed before the server reads them.
    const std::vector<std::uint8_t> request = WriteBlock(1);
    EXPECT_EQ(WriteBlock(1), request) << "the request stays in every packet";
    EXPECT_EQ(manager->CountJoinRequests(), 1u);
    EXPECT_EQ(manager->AddLocalPlayer(17, 0), 0) << "already waiting";
    EXPECT_EQ(manager->CountJoinRequests(), 1u);

    CNetPlayerInfo* placed = ServerWithOwnPlayerReads(17, request);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetMemberId(), 17);
    EXPECT_EQ(placed->GetLocalNumber(), 0);
    EXPECT_EQ(placed->GetState(), CNetPlayerInfo::JOIN_REQUESTED);
    // Every member is named "Ann" and the server's own player already has that name, so the new
    // one gets the character 48 + 17 = 65.
    EXPECT_EQ(placed->GetName(), "Ann (A)");
    ReadBlock(17, request);
    EXPECT_EQ(manager->GetPlayer(2, true)->GetState(), CNetPlayerInfo::FREE) << "placed once";
    manager->Update();
    const std::vector<std::uint8_t> answer = WriteBlock(17);

    BeClient();
    MakeManager(4);
    // The new client manager knows nothing of the earlier request, so it has to be made again
    // before the answer can settle it.
    ASSERT_EQ(manager->AddLocalPlayer(17, 0), 0);
    ReadBlock(1, answer);
    manager->Update();
    EXPECT_TRUE(manager->GetPlayer(1)->IsActive());
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::LOCAL_PLAYER_ACTIVE), std::vector<int>{1});
    EXPECT_EQ(manager->CountJoinRequests(), 0u) << "answered";
}

TEST_F(NetPlayerTest, AJoinRequestSpeaksForItsSenderWhateverIdItCarries) {
    // Member 33 writes a request for its player 0 ...
    BeClient();
    // Must follow BeClient, which sets the id to 17.
    matching.memberId = 33;
    ASSERT_EQ(manager->AddLocalPlayer(33, 0), 0);
    const std::vector<std::uint8_t> request = WriteBlock(1);

    // ... and member 17 sends it as its own.
    CNetPlayerInfo* placed = ServerWithOwnPlayerReads(17, request);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetState(), CNetPlayerInfo::JOIN_REQUESTED);
    EXPECT_EQ(placed->GetMemberId(), 17) << "not the id the request claims";
    // The suffix also comes from the sender: member 33 would have given the code 81, a 'Q'.
    EXPECT_EQ(placed->GetName(), "Ann (A)");
    EXPECT_EQ(manager->FindPlayer(33, 0), nullptr);
}

TEST_F(NetPlayerTest, RemovalOnAClientIsARequestThatTheServerCarriesOut) {
    BeClient();
    manager->GetPlayer(0, true)->SetMemberId(17);
    manager->GetPlayer(0, true)->SetLocalNumber(0);
    manager->GetPlayer(0, true)->SetState(CNetPlayerInfo::ACTIVE);
    manager->Update();
    // A client may not free the slot itself; after Update the record is only marked and no removal
    // is reported.
    manager->RemovePlayer(0);
    manager->Update();
    EXPECT_EQ(manager->GetPlayer(0, true)->GetState(), CNetPlayerInfo::REMOVE_REQUESTED);
    EXPECT_TRUE(Drain(*manager, CNetPlayerManager::PLAYER_REMOVED).empty());

    // The server frees the slot that the request reaches ...
    BeServer();
    MakeManager(4);
    manager->GetPlayer(0, true)->SetMemberId(17);
    manager->GetPlayer(0, true)->SetLocalNumber(0);
    manager->GetPlayer(0, true)->SetState(CNetPlayerInfo::ACTIVE);
    manager->Update();
    // Set by hand in place of a block from the client. The Update before it has taken in the
    // occupied slot, so the next one has a player to remove.
    manager->GetPlayer(0, true)->SetState(CNetPlayerInfo::REMOVE_REQUESTED);
    manager->Update();
    EXPECT_EQ(manager->GetPlayer(0, true)->GetState(), CNetPlayerInfo::FREE);
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::PLAYER_LEAVING), std::vector<int>{0});
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::PLAYER_REMOVED), std::vector<int>{0});

    // ... and a client that sees the free slot reports the same.
    BeClient();
    MakeManager(4);
    manager->GetPlayer(0, true)->SetMemberId(17);
    manager->GetPlayer(0, true)->SetLocalNumber(0);
    manager->GetPlayer(0, true)->SetState(CNetPlayerInfo::REMOVE_REQUESTED);
    manager->Update();
    manager->GetPlayer(0, true)->SetState(CNetPlayerInfo::FREE);
    manager->Update();
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::PLAYER_LEAVING), std::vector<int>{0});
    EXPECT_EQ(Drain(*manager, CNetPlayerManager::PLAYER_REMOVED), std::vector<int>{0});
}

} // namespace
