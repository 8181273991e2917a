// The packet manager between this machine, the room's server (member 1), and
// a scripted member 17 on loopback.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "online/NetBitStream.h"
#include "online/Online.h"
#include "online/PacketManager.h"
#include "support/online/OnlineFakes.h"
#include "support/online/ScriptedPeer.h"

namespace {

using testsupport::Bytes;
using testsupport::FrameworkPacketHeader;
using testsupport::MakeFrameworkPacket;

using Note = std::pair<int, std::uint32_t>;

// What the slot-1 callbacks saw, and how its writer behaves.
struct SlotLog {
    // Each note is (peer, sequence) in the order the callbacks ran, and the tests compare that
    // order too.
    std::vector<Note> acknowledged, lost;
    std::vector<std::pair<Note, int>> read; // (sender, sequence), the block's byte
    enum { kByte, kRefuse, kFill } writer = kByte;
};
// Global because the slot callbacks are plain functions that receive no context pointer. SetUp
// replaces it, so nothing carries over from one test to the next.
SlotLog g_log;

// In the refusing case eight bits go into the stream before false is returned, so a test can see
// from the packet's size whether they were taken back.
bool WriteBlock(int, std::uint32_t, NetBitStream& stream) {
    switch (g_log.writer) {
    case SlotLog::kByte: stream.WriteBits(0xA5, 8); return true;
    case SlotLog::kRefuse: stream.WriteBits(0xA5, 8); return false;
    case SlotLog::kFill:
        // As full as a block can leave it: the slots behind no longer fit.
        while (stream.GetFreeBits() > 9) stream.WriteByteBits(0, 1);
        return true;
    }
    return false;
}
// Eight bits are asked for without looking at how many are left. The test with a cut packet relies
// on this to run past the end.
void ReadBlock(int sender, std::uint32_t sequence, NetBitStream& stream) {
    g_log.read.push_back({{sender, sequence}, static_cast<int>(stream.ReadBits(8))});
}
void Acknowledged(int peer, std::uint32_t sequence) { g_log.acknowledged.push_back({peer, sequence}); }
void Lost(int peer, std::uint32_t sequence) { g_log.lost.push_back({peer, sequence}); }

// Connects this machine as server with member 17 and registers slot 1. FromPeer and ToPeer cover
// the two directions of traffic, while Round drives sending by time.
class PacketManagerTest : public testsupport::ConnectionTest {
protected:
    // The manager has to exist before the slot is registered, and the slot is registered before
    // member 17 connects. The final Drain throws away what connecting sent, so ToPeer later
    // returns only a test's own packets.
    void SetUp() override {
        ConnectionTest::SetUp();
        g_log = SlotLog();
        ASSERT_EQ(CPacketManager::Create(), 0);
        packets = CPacketManager::GetInstance();
        ASSERT_TRUE(CPacketManager::IsReady());
        CPacketManager::RegisterSlot(1, &WriteBlock, &ReadBlock, &Acknowledged, &Lost);
        online = COnline::GetInstance();
        EstablishAsServer();
        peer->Drain(20);
    }
    // Undoes SetUp in reverse: the slot goes while the manager still exists, and the connection
    // goes last.
    void TearDown() override {
        CPacketManager::UnregisterSlot(1);
        CPacketManager::Destroy();
        ConnectionTest::TearDown();
    }

    // Moves the clock and the online time on, then runs a round.
    void Round(std::int64_t ms) {
        clock.timeMs += ms;
        // The tick comes before Update so that the round sees the new time. Tests that check
        // losses move the clock and call Update without a tick.
        online->Tick();
        packets->Update();
    }
    // A packet from member 17 to this machine, processed.
    void FromPeer(FrameworkPacketHeader header, const std::vector<std::pair<int, std::uint8_t>>& blocks = {}) {
        header.sender = 17;
        // A destination of 0 counts as not given and becomes this machine, so only tests about
        // other members need to set one.
        if (header.destination == 0) header.destination = 1;
        ASSERT_TRUE(peer->Send(6, MakeFrameworkPacket(header, blocks)));
        // Step brings the packet into the queue and ProcessReceivedPackets takes it out. A failed
        // ASSERT above leaves only this helper, not the calling test.
        Step();
        packets->ProcessReceivedPackets();
    }
    // The packets that reached member 17: their headers and sizes.
    struct Sent {
        FrameworkPacketHeader header;
        std::size_t size;
    };
    std::vector<Sent> ToPeer() {
        std::vector<Sent> sent;
        for (const testsupport::Received& packet : peer->Drain(20)) {
            if (packet.type != 6) continue;
            NetBitStream stream(1388);
            stream.SetData(packet.payload.data(), static_cast<std::uint32_t>(packet.payload.size()));
            FrameworkPacketHeader header;
            // The reads must keep this order and these widths: 16 + 16 + 32 + 16 + 16 + 8 + 32 =
            // 136 bits, the 17 header bytes that the size checks count on.
            header.sequence = stream.ReadBits(16);
            header.ackSequence = stream.ReadBits(16);
            header.ackBits = stream.ReadBits(32);
            header.sender = static_cast<int>(stream.ReadBits(16));
            header.destination = static_cast<int>(stream.ReadBits(16));
            header.slotMask = static_cast<std::uint8_t>(stream.ReadBits(8));
            header.time = stream.ReadBits(32);
            sent.push_back({header, packet.payload.size()});
        }
        return sent;
    }

    CPacketManager* packets = nullptr;
    COnline* online = nullptr;
};

TEST_F(PacketManagerTest, ReceivedSequencesWrapAndAreTakenOnce) {
    // Up to 65530 in steps of less than half the sequence space.
    for (std::uint32_t sequence : {20000u, 40000u, 60000u, 65530u}) FromPeer({.sequence = sequence}, {{1, 1}});
    EXPECT_EQ(packets->FindPeer(17)->m_nRecvSequence, 65530u);
    g_log.read.clear();
    FromPeer({.sequence = 2}, {{1, 2}}); // d = -8
    ASSERT_EQ(g_log.read.size(), 1u);
    EXPECT_EQ(g_log.read[0], std::make_pair(Note{17, 2}, 2));
    CPacketManager::tPacketMemberInfo* info = packets->FindPeer(17);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_nRecvSequence, 2u);
    // Bit 0 stands for the newest sequence, 2, and bit n for the one n before it. 65530 lies 8
    // before 2 across the wrap, hence bit 8; 60000 is too far back to keep a bit.
    EXPECT_EQ(info->m_nRecvBits, (1u << 8) | 1u);

    FromPeer({.sequence = 65530}, {{1, 3}});
    EXPECT_EQ(g_log.read.size(), 1u) << "already received";
    // With 100 as the newest, 80 lies 20 back, outside the 16 remembered, so nothing marks it as
    // received and its block is read.
    FromPeer({.sequence = 100}, {{1, 4}});
    FromPeer({.sequence = 80}, {{1, 5}});
    EXPECT_EQ(g_log.read.size(), 3u) << "20 older and not yet received";
    FromPeer({.sequence = 95}, {{1, 6}});
    FromPeer({.sequence = 95}, {{1, 6}});
    EXPECT_EQ(g_log.read.size(), 4u) << "5 older and received: dropped";
    FromPeer({.sequence = 80}, {{1, 6}});
    EXPECT_EQ(g_log.read.size(), 5u) << "20 older and received: beyond the 16 packets remembered";
    EXPECT_EQ(info->m_nRecvBits & ~0xFFFFu, 0u) << "only 16 packets are remembered";

    FromPeer({.sequence = 101, .destination = 5, .slotMask = 0x06}, {{1, 7}});
    EXPECT_EQ(g_log.read.size(), 5u) << "for another member";
    EXPECT_EQ(info->m_nPeerSlots, 0x06) << "its slot mask is noted all the same";
}

// Slot 3 has no callbacks. Both packets are queued by one Step, but the first call uses up only
// packet 1 and returns, leaving packet 2 for the next call.
TEST_F(PacketManagerTest, BlockOfAnUnregisteredSlotEndsTheCallAndKeepsTheQueue) {
    ASSERT_TRUE(peer->Send(6, MakeFrameworkPacket({.sequence = 1, .sender = 17, .destination = 1}, {{3, 9}})));
    ASSERT_TRUE(peer->Send(6, MakeFrameworkPacket({.sequence = 2, .sender = 17, .destination = 1}, {{1, 7}})));
    Step();
    EXPECT_EQ(packets->CountQueued(), 2u);
    packets->ProcessReceivedPackets();
    EXPECT_TRUE(g_log.read.empty());
    EXPECT_EQ(packets->CountQueued(), 1u);
    packets->ProcessReceivedPackets();
    ASSERT_EQ(g_log.read.size(), 1u);
    EXPECT_EQ(g_log.read[0].second, 7);
    // Bit 0 is packet 2. Had packet 1 been recorded, bit 1 would be set as well and the value
    // would be 3.
    EXPECT_EQ(packets->FindPeer(17)->m_nRecvBits, 1u) << "the first packet was not recorded";
}

TEST_F(PacketManagerTest, PacketWhoseBlocksRunPastItsEndStaysUnacknowledged) {
    // A zero block, so that the bits left after the cut read as absent blocks.
    std::vector<std::uint8_t> whole = MakeFrameworkPacket({.sequence = 1, .sender = 17, .destination = 1}, {{1, 0}});
    // Header (17 bytes) and slot 1's presence bit, its block cut off.
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 18);
    // The whole packet is 17 header bytes, eight presence bits and eight block bits, 19 bytes. Cut
    // to 18, it has 8 bits behind the header, and slot 1's presence bit takes one of them, so the
    // block's 8-bit read runs out.
    ASSERT_TRUE(peer->Send(6, cut));
    Step();
    packets->ProcessReceivedPackets();
    ASSERT_EQ(g_log.read.size(), 1u) << "the slot read what there was";
    EXPECT_EQ(packets->FindPeer(17)->m_nRecvBits, 0u) << "not recorded as received";
    FromPeer({.sequence = 2}, {{1, 8}});
    EXPECT_EQ(packets->FindPeer(17)->m_nRecvBits, 1u);
    EXPECT_EQ(packets->FindPeer(17)->m_nRecvSequence, 2u);
}

// The first round sends at once. After it 62 ms are too few, and one more millisecond completes
// the 63.
TEST_F(PacketManagerTest, RoundsSendOnePacketPerPeerAtLeast63MsApart) {
    Round(0);
    auto sent = ToPeer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.sequence, 1u);
    EXPECT_EQ(sent[0].header.sender, 1);
    EXPECT_EQ(sent[0].header.destination, 17);
    EXPECT_EQ(sent[0].header.slotMask, 0x02);
    EXPECT_EQ(sent[0].size, 18u) << "the header and eight 0 bits: member 17 announced no slots";
    Round(62);
    EXPECT_TRUE(ToPeer().empty());
    Round(1);
    EXPECT_EQ(ToPeer().size(), 1u);

    // Once the peer announced slot 1, its block goes in unless the writer refuses.
    FromPeer({.sequence = 1, .slotMask = 0x02});
    Round(63);
    sent = ToPeer();
    ASSERT_EQ(sent.size(), 1u);
    // Header 136 bits, eight presence bits and the writer's 8 bits make 152 bits, or 19 bytes.
    EXPECT_EQ(sent[0].size, 19u);
    EXPECT_EQ(sent[0].header.ackSequence, 1u);
    EXPECT_EQ(sent[0].header.ackBits, 1u);
    g_log.writer = SlotLog::kRefuse;
    Round(63);
    sent = ToPeer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size, 18u) << "rolled back to a 0 bit";

    // Sets the last used sequence by hand, which spares 65535 rounds; the next packet takes the
    // number after it.
    packets->FindPeer(17)->m_nSendSequence = 65535;
    Round(63);
    sent = ToPeer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.sequence, 0u) << "65535 is followed by 0";
}

TEST_F(PacketManagerTest, AcknowledgementsReportPacketsInFlightOnce) {
    for (int i = 0; i < 5; ++i) Round(63);
    EXPECT_EQ(packets->CountInFlight(), 5u);
    FromPeer({.sequence = 1, .ackSequence = 5, .ackBits = 0b10101});
    packets->Update();
    // Bits 0, 2 and 4 of 0b10101 name 5, 5 - 2 = 3 and 5 - 4 = 1, reported from the newest down.
    // Packets 2 and 4 stay in flight.
    EXPECT_EQ(g_log.acknowledged, (std::vector<Note>{{17, 5}, {17, 3}, {17, 1}}));
    FromPeer({.sequence = 2, .ackSequence = 5, .ackBits = 0b10101});
    packets->Update();
    EXPECT_EQ(g_log.acknowledged.size(), 3u) << "no longer in flight";
    EXPECT_EQ(packets->CountInFlight(), 2u);

    // Packet 2 left three rounds (189 ms) before the last one.
    clock.timeMs += 1000 - 189;
    // Packet 2 is now 189 + 811 = 1000 ms old, which is not yet lost; the next millisecond makes
    // it so. Packet 4 left two rounds later, so it follows after 2 * 63 = 126 ms. No tick happens
    // here and no new packet joins those in flight, which is why the count can end at 0.
    packets->Update();
    EXPECT_TRUE(g_log.lost.empty());
    clock.timeMs += 1;
    packets->Update();
    EXPECT_EQ(g_log.lost, (std::vector<Note>{{17, 2}}));
    clock.timeMs += 126;
    packets->Update();
    EXPECT_EQ(g_log.lost, (std::vector<Note>{{17, 2}, {17, 4}}));
    EXPECT_EQ(packets->CountInFlight(), 0u);
}

// Packets in flight outlive the state of their peer. Once member 17 is gone, an overdue entry is
// erased without a call to the lost callback, and that Update looks at no further entries.
TEST_F(PacketManagerTest, PeerLeavingTheListEndsTheLossWalk) {
    for (int i = 0; i < 3; ++i) Round(63);
    EXPECT_EQ(packets->CountInFlight(), 3u);
    ASSERT_EQ(connections->Disconnect(17), 0);
    connections->Update();
    Round(63);
    EXPECT_EQ(packets->FindPeer(17), nullptr) << "its sequence state goes";
    clock.timeMs += 2000;
    packets->Update();
    EXPECT_EQ(packets->CountInFlight(), 2u) << "one entry erased, then the walk ends";
    EXPECT_TRUE(g_log.lost.empty());
}

// Member 17 must announce slot 1 first, or the writer would not be asked for a block. The packet
// that never left still uses up sequence 1 and is reported lost like any other after more than
// 1000 ms.
TEST_F(PacketManagerTest, PacketThatDoesNotFitIsRecordedNotSentAndLost) {
    FromPeer({.sequence = 1, .slotMask = 0x02});
    g_log.writer = SlotLog::kFill;
    Round(63);
    EXPECT_TRUE(ToPeer().empty());
    EXPECT_EQ(packets->CountInFlight(), 1u);
    clock.timeMs += 1001;
    packets->Update();
    EXPECT_EQ(g_log.lost, (std::vector<Note>{{17, 1}}));
}

} // namespace
