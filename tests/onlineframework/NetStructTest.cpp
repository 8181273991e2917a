/*
 * Tests the members of a NetStruct one by one, then whole records that are serialized, loaded,
 * skipped, acknowledged and lost. A record writes its members only when it has authority or the
 * peer is negative; otherwise a single 0 bit stands for the whole block. Each packet sent to a
 * peer is remembered by its number, and a later acknowledgement or loss looks up that number to
 * update the per-member masks. The tests with the fixture share a fake session of one server and
 * one client, while the plain tests need none.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "online/NetStruct.h"
#include "support/online/OnlineFakes.h"

namespace {

// Keeps the last tag handed to PostLoad, so a test can tell whether the hook ran: with a nonzero
// tag, a 0 here means that it did not.
class TaggedBool : public NetStructBool {
public:
    void PostLoad(std::uint32_t tag) override { lastTag = tag; }
    std::uint32_t lastTag = 0;
};

// One member of every kind.
struct Record : NetStruct {
    NetStructInt<8> speed{0};
    NetStructUInt<5> lap{0};
    NetStructString<16> name;
    NetStructByteArray<4> blob;
    NetStructNetworkId address;
    TaggedBool ready;

    // The order of the calls fixes the member numbers, and with them the bits of the masks
    // returned for acknowledged and lost packets: speed is bit 0 and ready is bit 5, so all six
    // together are 0x3F.
    Record() {
        AddMember(&speed);
        AddMember(&lap);
        AddMember(&name);
        AddMember(&blob);
        AddMember(&address);
        AddMember(&ready);
    }
};

struct Small : NetStruct {
    NetStructInt<8> value{0};
    Small() { AddMember(&value); }
};

constexpr int kServer = 1;
constexpr int kClient = 17; // slot 1
constexpr std::uint32_t kServerMask = 1u;
// The bit of slot 1: 1 << 1 = 2.
constexpr std::uint32_t kClientMask = 2u;

class NetStructTest : public ::testing::Test {
protected:
    // The test acts as the server unless it changes memberId, which has to happen before
    // SetAuthority because the owner mask follows from it.
    NetStructTest() {
        matching.memberId = kServer;
        matching.serverMemberId = kServer;
        matching.connectedMask = kServerMask | kClientMask;
    }
    testsupport::FakeMatching matching;
};

// The width includes the sign, so 8 bits are 7 for the magnitude and 1 for the sign, with the
// highest magnitude bit first.
TEST(NetStructMembers, SignedValuesGoAsMagnitudeThenSign) {
    NetStructInt<8> member(-5);
    NetBitStream stream(4);
    member.Write(stream);
    EXPECT_EQ(stream.GetWritePos(), 8u);
    EXPECT_EQ(stream.GetBuffer()[0], 0x0B); // 0000101 then 1
    NetStructInt<8> back(0);
    back.Read(stream);
    EXPECT_EQ(*back.GetValue(), -5);

    // Magnitude 0 with the sign bit set can arrive on the wire and must read as plain 0. The
    // member starts at 3, so the 0 can only come from the read.
    NetBitStream negativeZero(4);
    negativeZero.WriteBits(0, 7);
    negativeZero.WriteByteBits(1, 1);
    NetStructInt<8> zero(3);
    zero.Read(negativeZero);
    EXPECT_EQ(*zero.GetValue(), 0);
}

// Seven magnitude bits reach 127 on either side, five unsigned bits reach 2^5 - 1 = 31, and a
// string of size 4 takes three characters.
TEST(NetStructMembers, TestValueBounds) {
    NetStructInt<8> small;
    EXPECT_TRUE(small.TestValue(127));
    EXPECT_TRUE(small.TestValue(-127));
    EXPECT_FALSE(small.TestValue(128));
    NetStructInt<32> wide;
    EXPECT_TRUE(wide.TestValue(INT_MIN));
    NetStructUInt<5> lap;
    EXPECT_TRUE(lap.TestValue(31));
    EXPECT_FALSE(lap.TestValue(32));
    NetStructString<4> text;
    EXPECT_TRUE(text.TestValue("abc"));
    EXPECT_FALSE(text.TestValue("abcd"));
}

TEST(NetStructMembers, SettingTheStoredValueIsNoChange) {
    NetStructUInt<8> member(7);
    // TakeChanged also clears the flag; without this call the IsChanged check below would still
    // see the change made by the constructor.
    EXPECT_TRUE(member.TakeChanged()) << "a non-default initial value is a change";
    const std::uint64_t version = member.GetVersion();
    // The counter is shared by all members in the process, so the test compares it with a value
    // taken here and not with a fixed number.
    const std::uint64_t counter = netstruct::GetVersionCounter();
    member.SetValue(7);
    EXPECT_FALSE(member.IsChanged());
    EXPECT_EQ(member.GetVersion(), version);
    EXPECT_EQ(netstruct::GetVersionCounter(), counter);
    member.SetValue(8);
    EXPECT_TRUE(member.IsChanged());
    // A change stores the counter's present value as the version and then moves the counter on by
    // one.
    EXPECT_EQ(member.GetVersion(), counter);
    EXPECT_EQ(netstruct::GetVersionCounter(), counter + 1);
}

TEST(NetStructMembers, OverlongByteArrayIsSkippedAndTheOldValueKept) {
    NetBitStream stream(32);
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    // Each array goes as a 16-bit length followed by its bytes. Five bytes do not fit the capacity
    // of 4, but all 16 + 40 bits must be consumed, or the next length would be read from the
    // middle of the data. The closing bit, after 56 + 48 = 104 bits, shows that both reads ended
    // in the right place.
    stream.WriteBits(5, 16);
    stream.WriteBytes(bytes, 5);
    stream.WriteBits(4, 16);
    stream.WriteBytes(bytes, 4);
    stream.WriteBit(true);

    NetStructByteArray<4> member;
    member.SetBuffer("ab", 2);
    member.Read(stream);
    EXPECT_EQ(member.GetBufferSize(), 2u);
    EXPECT_EQ(std::memcmp(member.GetBufferPtr(), "ab", 2), 0);
    member.Read(stream);
    std::uint8_t out[4] = {};
    EXPECT_EQ(member.GetBuffer(out), 4u);
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
    EXPECT_TRUE(stream.ReadBit()) << "the stream stayed in step";
    EXPECT_EQ(stream.GetFlags(), 0u);
}

TEST(NetStructMembers, EraseConsumesTheBitsAndKeepsTheValue) {
    NetBitStream stream(4);
    stream.WriteBits(9, 8);
    NetStructUInt<8> member(3);
    member.Erase(stream);
    EXPECT_EQ(*member.GetValue(), 3u);
    EXPECT_EQ(stream.GetReadPos(), 8u);
}

TEST_F(NetStructTest, WithoutAuthorityOnlyANegativePeerGetsData) {
    Record record;
    NetBitStream stream(256);
    // The results used throughout are 0 for an empty block, 1 for one cut off by the end of the
    // stream and 2 for a complete one. The empty block is one 0 bit, found in the top bit of the
    // first byte.
    EXPECT_EQ(record.Serialize(stream, kClient, 1), 0);
    EXPECT_EQ(stream.GetWritePos(), 1u);
    EXPECT_FALSE(stream.GetBuffer()[0] & 0x80);
    EXPECT_EQ(record.Serialize(stream, -1, 2), 2);
    EXPECT_GT(stream.GetWritePos(), 2u);
}

TEST_F(NetStructTest, EveryMemberKindTravels) {
    Record sent;
    sent.speed.SetValue(-100);
    sent.lap.SetValue(17);
    sent.name.SetValue("Driver");
    // The length is passed separately because the data contains a zero byte.
    sent.blob.SetBuffer("\x01\x00\x02", 3);
    CNetworkId id;
    id.SetUdp(htonl(INADDR_LOOPBACK), 7560);
    sent.address.SetValue(id);
    sent.ready.SetValue(true);
    sent.SetAuthority(true);

    NetBitStream stream(256);
    ASSERT_EQ(sent.Serialize(stream, kClient, 1), 2);

    Record received;
    ASSERT_EQ(received.Load(stream, kServer, 42), 2);
    EXPECT_EQ(*received.speed.GetValue(), -100);
    EXPECT_EQ(*received.lap.GetValue(), 17u);
    EXPECT_EQ(*received.name.GetValue(), "Driver");
    EXPECT_TRUE(*received.blob.GetValue() == *sent.blob.GetValue());
    EXPECT_TRUE(*received.address.GetValue() == id);
    EXPECT_TRUE(*received.ready.GetValue());
    EXPECT_TRUE(received.IsLoaded());
    EXPECT_EQ(received.ready.lastTag, 42u);
    // The sender evidently has the value it sent, so loading counts as its acknowledgement.
    EXPECT_TRUE(received.speed.IsAckedBy(kServerMask));
    EXPECT_EQ(stream.GetReadPos(), stream.GetWritePos());
    EXPECT_EQ(stream.GetFlags(), 0u);

    NetBitStream again(256);
    // An unchanged record is written in full again, since the sender has no acknowledgement yet.
    ASSERT_EQ(sent.Serialize(again, kClient, 2), 2);
    Record skipped;
    skipped.lap.SetValue(3);
    // Erase returns 0 although the block is full, so the equal read and write positions are the
    // proof that it was consumed.
    EXPECT_EQ(skipped.Erase(again), 0);
    EXPECT_EQ(again.GetReadPos(), again.GetWritePos());
    EXPECT_EQ(*skipped.lap.GetValue(), 3u);
}

TEST_F(NetStructTest, EmptyBlockRunsPostLoadOnlyOnceLoaded) {
    Record sent;
    sent.ready.SetValue(true);
    NetBitStream empty(16);
    ASSERT_EQ(sent.Serialize(empty, kClient, 1), 0);
    Record received;
    // The tag is stored even though no member is told of it.
    EXPECT_EQ(received.Load(empty, kServer, 5), 0);
    EXPECT_EQ(received.ready.lastTag, 0u) << "never loaded: no post-load";
    EXPECT_EQ(received.GetLoadTag(), 5u);

    sent.SetAuthority(true);
    NetBitStream full(256);
    ASSERT_EQ(sent.Serialize(full, kClient, 2), 2);
    ASSERT_EQ(received.Load(full, kServer, 6), 2);
    // Giving up authority is what makes the next block empty; the receiver keeps the value it
    // loaded before.
    sent.SetAuthority(false);
    NetBitStream emptyAgain(16);
    ASSERT_EQ(sent.Serialize(emptyAgain, kClient, 3), 0);
    EXPECT_EQ(received.Load(emptyAgain, kServer, 7), 0);
    EXPECT_EQ(received.ready.lastTag, 7u) << "loaded before: the members hear of every tag";
    EXPECT_TRUE(*received.ready.GetValue());
}

TEST_F(NetStructTest, AckOfAPacketBuiltBeforeAChangeLeavesTheMemberUnacknowledged) {
    Record record;
    record.SetAuthority(true);
    NetBitStream stream(256);
    ASSERT_EQ(record.Serialize(stream, kClient, 1), 2);
    // The packet carries the old speed, so its acknowledgement says nothing about 50. The other
    // five members are confirmed, which is 0x3F without bit 0, or 0x3E.
    record.speed.SetValue(50);
    const std::uint64_t acknowledged = record.ProcessAcknowledgedPacket(kClient, 1);
    EXPECT_EQ(acknowledged, 0x3Eu) << "all but member 0";
    EXPECT_FALSE(record.speed.IsAckedBy(kClientMask));
    EXPECT_TRUE(record.lap.IsAckedBy(kClientMask));
    EXPECT_FALSE(record.IsAcknowledgedBy(kClient));
    EXPECT_EQ(record.ProcessAcknowledgedPacket(kClient, 1), 0u) << "the record was used up";
}

TEST_F(NetStructTest, LostPacketMarksUnacknowledgedMembersForResending) {
    Record record;
    record.SetAuthority(true);
    NetBitStream stream(256);
    ASSERT_EQ(record.Serialize(stream, kClient, 5), 2);
    EXPECT_TRUE(record.lap.GetSentMask() & kClientMask);
    EXPECT_EQ(record.ProcessLostPacket(kClient, 5), 0x3Fu);
    // With the sent bit cleared, the member no longer counts as on its way to the client.
    EXPECT_FALSE(record.lap.GetSentMask() & kClientMask);
    // A number that was never sent matches no record and changes nothing.
    EXPECT_EQ(record.ProcessLostPacket(kClient, 99), 0u);
}

// Packets 0 to 31 fill the history of 32. The next one clears all of it, itself included, along
// with the sent bits, so an acknowledgement of packet 0 that comes later finds nothing and no
// member is wrongly taken as received.
TEST_F(NetStructTest, ThirtyThirdPacketInFlightDropsTheHistory) {
    Record record;
    record.SetAuthority(true);
    for (int packet = 0; packet < 32; ++packet) {
        NetBitStream stream(256);
        record.Serialize(stream, kClient, packet);
    }
    EXPECT_EQ(record.GetPacketsInFlight(kClient), 32u);
    EXPECT_TRUE(record.speed.GetSentMask() & kClientMask);
    NetBitStream stream(256);
    record.Serialize(stream, kClient, 32);
    EXPECT_EQ(record.GetPacketsInFlight(kClient), 0u);
    for (int i = 0; i < record.GetMemberCount(); ++i)
        EXPECT_EQ(record.GetMember(i)->GetSentMask() & (kServerMask | kClientMask), 0u) << i;
    EXPECT_EQ(record.ProcessAcknowledgedPacket(kClient, 0), 0u);
}

TEST_F(NetStructTest, PartlyWrittenBlockReportsOne) {
    Record record;
    record.name.SetValue("a long driver name");
    record.SetAuthority(true);
    // Three bytes are 24 bits. The leading bit, speed and lap take 1 + 8 + 5 = 14 of them, and the
    // remaining 10 are too few for the other members.
    NetBitStream stream(3);
    EXPECT_EQ(record.Serialize(stream, kClient, 1), 1);
    EXPECT_TRUE(stream.HasWriteOverflow());
    EXPECT_FALSE(record.speed.GetSentMask() & kClientMask) << "nothing counts as sent";
}

// On the server, the record waits for the connected client, and its own bit in the connected mask
// does not hold it back. On a client, it is enough that the server holds the data.
TEST_F(NetStructTest, AcknowledgedByAllFollowsTheServerRule) {
    Record record;
    record.SetAuthority(true);
    EXPECT_FALSE(record.IsAcknowledgedByAll());
    NetBitStream stream(256);
    record.Serialize(stream, kClient, 1);
    record.ProcessAcknowledgedPacket(kClient, 1);
    EXPECT_TRUE(record.IsAcknowledgedByAll());

    matching.memberId = kClient;
    Record clientRecord;
    clientRecord.SetAuthority(true);
    EXPECT_EQ(clientRecord.speed.GetOwnerMask(), kClientMask);
    EXPECT_FALSE(clientRecord.IsAcknowledgedByAll());
    // Marks the data as held by the server without any packet, which is all a client's record
    // waits for.
    clientRecord.SetHeldBy(kServer);
    EXPECT_TRUE(clientRecord.IsAcknowledgedByAll());
    clientRecord.SetAuthority(false);
    EXPECT_TRUE(clientRecord.IsAcknowledgedByAll()) << "without authority there is nothing to acknowledge";
}

TEST_F(NetStructTest, ArraySendsTheFirstElementWithData) {
    NetStructArray<Small, 5> array;
    array[3].value.SetValue(-7);
    array[3].SetAuthority(true);
    NetBitStream stream(64);
    ASSERT_TRUE(array.Serialize(stream, kClient, 1));
    // One bit says that the array has data, elements 0 to 2 give a 0 bit each, element 3 gives a 1
    // bit, and its value takes 8: 13 bits in all. The receiver finds the index by counting the
    // zeros.
    EXPECT_EQ(stream.GetWritePos(), 1u + 3u + 1u + 8u);
    // The checks read from copies, so the read position of the original is still at the start for
    // Load.
    NetBitStream bits(stream);
    EXPECT_TRUE(bits.ReadBit());
    EXPECT_FALSE(bits.ReadBit());
    EXPECT_FALSE(bits.ReadBit());
    EXPECT_FALSE(bits.ReadBit());
    EXPECT_TRUE(bits.ReadBit());

    NetBitStream erased(stream);
    NetStructArray<Small, 5> skipper;
    skipper.Erase(erased);
    EXPECT_EQ(erased.GetReadPos(), erased.GetWritePos());

    NetStructArray<Small, 5> received;
    received.Load(stream, kServer, 1);
    EXPECT_EQ(*received[3].value.GetValue(), -7);

    array[0].value.SetValue(4);
    array[0].SetAuthority(true);
    NetBitStream first(64);
    ASSERT_TRUE(array.Serialize(first, kClient, 2));
    // Element 3 still has data, but sending stops after the first element that has some: 1 + 1 + 8
    // = 10 bits.
    EXPECT_EQ(first.GetWritePos(), 1u + 1u + 8u);
    NetStructArray<Small, 5> nothing;
    NetBitStream empty(4);
    EXPECT_FALSE(nothing.Serialize(empty, kClient, 3));
    EXPECT_EQ(empty.GetWritePos(), 1u);
}

TEST(NetStructLimits, MembersBeyondThirtyTwoAreRefused) {
    NetStruct record;
    // The members are held by pointer because the record keeps their addresses, which must not
    // move when the vector grows.
    std::vector<std::unique_ptr<NetStructBool>> members;
    for (int i = 0; i < 33; ++i) {
        members.push_back(std::make_unique<NetStructBool>());
        EXPECT_EQ(record.AddMember(members.back().get()), i < 32) << i;
    }
    EXPECT_EQ(record.GetMemberCount(), 32);
    // The 32 accepted members take one bit each and the leading bit of the block makes 33, which
    // rounds up to 5 bytes.
    EXPECT_EQ(record.GetSizeBits(), 33u);
    EXPECT_EQ(record.GetSizeBytes(), 5u);
}

TEST(NetStructLimits, WorksWithoutAMatchingService) {
    // This is a plain TEST, so no fake session is created; the check makes sure that no other test
    // left one behind.
    ASSERT_EQ(PeekMatchingInstance(), nullptr);
    Record sent;
    sent.lap.SetValue(9);
    sent.SetAuthority(true);
    NetBitStream stream(256);
    EXPECT_EQ(sent.Serialize(stream, 3, 1), 2);
    Record received;
    EXPECT_EQ(received.Load(stream, 3, 0), 2);
    EXPECT_EQ(*received.lap.GetValue(), 9u);
}

} // namespace
