// Messages through the messaging's packet slot: blocks written for a peer are
// read back here, and blocks a peer would send are built here, with a fake
// matching naming this machine and the server (member 1; members 17 and 33
// are in slots 1 and 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/Messaging.h"
#include "online/NetBitStream.h"
#include "online/PacketManager.h"
#include "support/online/OnlineFakes.h"

namespace {

// The smallest useful message: its data are the 4 bytes of value, so GetDataSize has to agree with
// the type of that field.
class Note : public CMessage {
public:
    Note() : CMessage("note", true) {}
    void Initialise() override {}
    void* GetDataPtr() override { return &value; }
    int GetDataSize() override { return 4; }
    static CMessage* Make(int) { return new Note(); }
    std::uint32_t value = 0;
};

// Holds copies of a message's fields, because the message they come from is deleted as soon as it
// has been read.
struct Seen {
    std::uint32_t value;
    std::uint32_t sequence;
    int sender;
    bool operator==(const Seen&) const = default;
};

class MessagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each case registers the type again; a name already in the table gives back its old
        // index. The type has to be known before MakeNote can create a note by name.
        ASSERT_GE(CMessage::RegisterType("note", &Note::Make), 0);
        ASSERT_EQ(CMessaging::Create(), 0);
        messaging = CMessaging::GetInstance();
        messaging->Clear(true);
        ASSERT_TRUE(CPacketManager::IsSlotRegistered(CMessaging::kSlot));
    }
    void TearDown() override { CMessaging::Destroy(); }

    // Creates the note through the type table, so the cast relies on "note" being registered with
    // Note::Make. A note passed to the messaging is not deleted by the tests, while one that is
    // only written into a block is.
    static Note* MakeNote(std::uint32_t value, int priority = CMessage::kDefaultPriority) {
        auto* note = static_cast<Note*>(CMessage::CreateByName("note", 0));
        note->value = value;
        note->m_nPriority = priority;
        return note;
    }
    // A note sent directly to `members`.
    void SendDirect(std::uint32_t value, std::uint32_t members, int priority = CMessage::kDefaultPriority) {
        Note* note = MakeNote(value, priority);
        // Without this flag the message would be addressed to the server instead of to the given
        // members.
        note->m_bDirect = 1;
        note->SetDestination(members);
        messaging->Send(note);
    }
    // The messages of the block written for `peer` in packet `packet`.
    std::vector<Seen> WriteFor(int peer, std::uint32_t packet) {
        NetBitStream stream(1388);
        std::vector<Seen> seen;
        // The first bit says whether the slot has a block at all. After it, a 1 precedes each
        // message and a 0 ends the list. Calling this is not a mere look: the messages count as
        // sent to this peer in this packet, which Acknowledged and Lost refer to later.
        if (!CMessaging::WriteBlock(peer, packet, stream) || stream.ReadByteBits(1) != 1) return seen;
        while (stream.ReadByteBits(1) == 1) {
            CMessage* message = CMessage::Read(stream);
            if (!message) break;
            seen.push_back({static_cast<Note*>(message)->value, message->m_nSequence, message->m_nSender});
            delete message;
        }
        return seen;
    }
    // A block from a peer holding these messages (ownership stays here).
    static NetBitStream Block(const std::vector<CMessage*>& messages) {
        NetBitStream stream(1388);
        // Same layout as WriteFor reads: presence bit, a 1 before each message, and a closing 0.
        stream.WriteByteBits(1, 1);
        for (CMessage* message : messages) {
            stream.WriteByteBits(1, 1);
            message->Write(stream);
        }
        stream.WriteByteBits(0, 1);
        return stream;
    }
    // A note from member 17 with a given sequence, for the server.
    Note* FromMember17(std::uint32_t sequence) {
        Note* note = MakeNote(sequence * 10);
        note->m_nSender = 17;
        note->m_nSequence = sequence;
        note->m_nDestMask = matching.GetMemberMask(1);
        return note;
    }

    testsupport::FakeMatching matching;
    CMessaging* messaging = nullptr;
};

TEST_F(MessagingTest, LowerPriorityValuesGoFirstAndEqualOnesKeepTheirOrder) {
    matching.connectedMask = matching.GetMemberMask(17);
    SendDirect(1, matching.GetMemberMask(17));
    SendDirect(2, matching.GetMemberMask(17));
    SendDirect(3, matching.GetMemberMask(17), 50);
    // Value 3 was queued last but has priority 50, below the default, so it leads; 1 and 2 follow
    // in the order in which they were sent.
    const auto seen = WriteFor(17, 1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].value, 3u);
    EXPECT_EQ(seen[1].value, 1u);
    EXPECT_EQ(seen[2].value, 2u);
    EXPECT_TRUE(WriteFor(17, 2).empty()) << "sent already";

    // The server's own messages to itself are delivered once by its update.
    messaging->Update();
    messaging->Update();
    EXPECT_EQ(messaging->CountReceived(), 3u);
}

TEST_F(MessagingTest, GapsBecomeMissingAndRepeatsAreDuplicates) {
    std::vector<CMessage*> made;
    // Reading a block creates messages of its own, so the notes made here remain the test's and
    // are deleted at the end.
    auto receive = [&](std::uint32_t sequence) {
        made.push_back(FromMember17(sequence));
        NetBitStream block = Block({made.back()});
        CMessaging::ReadBlock(17, 1, block);
    };
    auto key = [&](std::uint32_t sequence) {
        // The key keeps the low 12 bits of the sequence above the low 4 bits of the sender's mask.
        // For member 17, whose mask is 2, sequence 6 gives 0x60 | 2 = 0x62. Sequences 4096 apart
        // share a key, so one sender has at most 4096 of them, however wide a gap is.
        return static_cast<std::uint16_t>(((sequence << 4) & 0xFFFF) | (matching.GetMemberMask(17) & 0xF));
    };
    receive(5);
    // The jump from 5 to 9 marks 6, 7 and 8 as missing. That mark is what lets the late 7 in,
    // although it is older than 9, and its arrival removes the mark.
    receive(9);
    EXPECT_EQ(messaging->CountReceived(), 2u);
    for (std::uint32_t missing : {6u, 7u, 8u}) EXPECT_TRUE(messaging->IsMissing(key(missing))) << missing;
    EXPECT_FALSE(messaging->IsMissing(key(9)));
    receive(7);
    EXPECT_EQ(messaging->CountReceived(), 3u) << "a missing one is delivered";
    EXPECT_FALSE(messaging->IsMissing(key(7)));
    receive(9);
    EXPECT_EQ(messaging->CountReceived(), 3u) << "a second 9 is a duplicate";
    EXPECT_EQ(messaging->CountSendQueue(), 0u) << "for the server alone: nothing to relay";

    // A peer's far-off numbers add only the keys there are.
    receive(0x7FFFFFF0u);
    EXPECT_EQ(messaging->CountReceived(), 4u);
    for (CMessage* message : made) delete message;
}

TEST_F(MessagingTest, ReliableBroadcastFromAClientIsDeliveredOnceByTheServerAndRelayed) {
    // From here on this machine plays a client, and member 1 is the remote server.
    matching.memberId = 17;
    Note* note = MakeNote(42);
    messaging->Broadcast(note);
    EXPECT_EQ(note->m_nDestMask, matching.GetMemberMask(1) | matching.GetMemberMask(17));
    messaging->Update();
    ASSERT_EQ(messaging->CountSendQueue(), 1u) << "until the server holds it";
    const auto toServer = WriteFor(1, 5);
    ASSERT_EQ(toServer.size(), 1u);
    // The acknowledgement has to name the same peer and packet number as the write above. The
    // update after it then takes the note out of the send queue.
    CMessaging::Acknowledged(1, 5);
    messaging->Update();
    EXPECT_EQ(messaging->CountSendQueue(), 0u);

    // The same message arriving at the server, twice.
    matching.memberId = 1;
    matching.connectedMask = matching.GetMemberMask(17);
    // The same object now plays the server, so what it recorded as a client has to go first.
    messaging->Clear(true);
    Note* copy = MakeNote(42);
    copy->m_nSender = 17;
    // With the sender and sequence of the client's note, this counts as the same message, and its
    // second arrival is a duplicate.
    copy->m_nSequence = toServer[0].sequence;
    copy->m_nDestMask = matching.GetMemberMask(1) | matching.GetMemberMask(17);
    for (int i = 0; i < 2; ++i) {
        // The block is built anew for each pass, because reading it uses up the stream.
        NetBitStream block = Block({copy});
        CMessaging::ReadBlock(17, 1, block);
    }
    delete copy;
    EXPECT_EQ(messaging->CountReceived(), 1u);
    ASSERT_TRUE(messaging->HasReceived("note"));
    EXPECT_EQ(static_cast<Note*>(messaging->FindReceived("note"))->value, 42u);
    EXPECT_GE(messaging->CountSendQueue(), 1u) << "relayed";
    const auto relayed = WriteFor(17, 1);
    ASSERT_FALSE(relayed.empty());
    // The relay keeps the original sender, 17, and does not put the server's own id in its place.
    // Member 17 gets it too, as its bit is in the destination mask.
    EXPECT_EQ(relayed[0].sender, 17);
}

TEST_F(MessagingTest, ServersMessageThroughItselfIsHandledAtOnce) {
    // No update runs in this case: the note is among the received messages by the time SendTo
    // returns.
    messaging->SendTo(MakeNote(5), 17);
    EXPECT_EQ(messaging->CountSendQueue(), 0u) << "not direct: the server is its only destination";
    EXPECT_EQ(messaging->CountReceived(), 1u);
    messaging->SendTo(MakeNote(6), 1);
    EXPECT_EQ(messaging->CountReceived(), 2u) << "to this machine: delivered";
}

TEST_F(MessagingTest, UnreliableMessageLeavesAtTheFirstUpdate) {
    Note* note = MakeNote(1);
    note->m_bReliable = 0;
    note->m_bDirect = 1;
    messaging->SendTo(note, 17);
    // With a name, the check is true when no message of that type is waiting: false now, true
    // after the update. Without a name it is true even while this unreliable note is queued.
    EXPECT_FALSE(messaging->CheckSendQueue("note"));
    EXPECT_TRUE(messaging->CheckSendQueue());
    messaging->Update();
    EXPECT_EQ(messaging->CountSendQueue(), 0u);
    EXPECT_TRUE(messaging->CheckSendQueue("note"));
}

TEST_F(MessagingTest, LostPacketResendsOnlyToItsPeer) {
    const std::uint32_t members = matching.GetMemberMask(17) | matching.GetMemberMask(33);
    matching.connectedMask = members;
    SendDirect(7, members);
    EXPECT_EQ(WriteFor(17, 1).size(), 1u);
    EXPECT_EQ(WriteFor(33, 1).size(), 1u);
    EXPECT_TRUE(WriteFor(17, 2).empty());
    CMessaging::Acknowledged(33, 1);
    // Both peers got the note in their packet 1, so a loss is looked up by peer and packet
    // together and does not touch member 33.
    CMessaging::Lost(17, 1);
    EXPECT_EQ(WriteFor(17, 3).size(), 1u) << "resent to the peer that lost it";
    EXPECT_TRUE(WriteFor(33, 2).empty()) << "not to the one that holds it";
    messaging->Update();
    EXPECT_EQ(messaging->CountSendQueue(), 1u);
    CMessaging::Acknowledged(17, 3);
    // A repeated acknowledgement of the same packet changes nothing.
    CMessaging::Acknowledged(17, 3);
    messaging->Update();
    EXPECT_EQ(messaging->CountSendQueue(), 0u);
}

TEST_F(MessagingTest, MessageOfAnUnknownTypeEndsItsBlock) {
    Note* good = FromMember17(1);
    NetBitStream stream(1388);
    stream.WriteByteBits(1, 1);
    stream.WriteByteBits(1, 1);
    stream.WriteByteBits(200, 8); // no factory
    // The size of a message is known only through its type, so behind an unknown one the reader
    // cannot tell where the next begins. It gives up the rest of the stream, including the good
    // note that follows.
    stream.WriteBytes("sixteen bytes...", 16);
    stream.WriteByteBits(1, 1);
    good->Write(stream);
    stream.WriteByteBits(0, 1);
    stream.WriteByteBits(1, 1); // what a later slot's presence bit would be
    CMessaging::ReadBlock(17, 1, stream);
    EXPECT_EQ(messaging->CountReceived(), 0u);
    EXPECT_EQ(stream.GetAvailableBits(), 0u) << "nothing behind it is read as another slot's block";
    delete good;
}

// A message with a data size of its own, for the type-word case.
class Tally : public CMessage {
public:
    Tally() : CMessage("tally", true) {}
    void Initialise() override {}
    void* GetDataPtr() override { return bytes; }
    int GetDataSize() override { return sizeof bytes; }
    static CMessage* Make(int) { return new Tally(); }
    // A tally has 64 bytes of data where a note has 4, so a note handed out as a tally would be
    // read past its end.
    std::uint8_t bytes[64] = {};
};

TEST_F(MessagingTest, ReceivedMessageKeepsTheTypeItWasMadeAs) {
    const int tally = CMessage::RegisterType("tally", &Tally::Make);
    ASSERT_GE(tally, 0);
    Note* note = FromMember17(1);
    note->value = 1234;
    note->m_nType = tally; // the type word says otherwise; the type byte is the note's
    NetBitStream block(1388);
    block.WriteByteBits(1, 1);
    block.WriteByteBits(1, 1);
    // The block is put together by hand so that this byte and the type word in the header can
    // disagree. The byte selects the factory, and with it the 4 bytes of data to be read.
    block.WriteByteBits(static_cast<std::uint32_t>(CMessage::FindType("note")), 8);
    // Four 32-bit fields with the lowest byte first. Each value here is below 256, so setting the
    // first byte of a field is enough.
    std::uint8_t words[16] = {};
    words[0] = 1;                                              // sequence
    words[4] = static_cast<std::uint8_t>(matching.GetMemberMask(1)); // for the server
    words[8] = 17;                                             // sender
    words[12] = static_cast<std::uint8_t>(tally);              // type word
    block.WriteBytes(words, 16);
    block.WriteBytes(&note->value, 4);
    block.WriteByteBits(0, 1);
    CMessaging::ReadBlock(17, 1, block);
    EXPECT_EQ(messaging->FindReceived("tally"), nullptr) << "a note is never handed out as a tally";
    CMessage* received = messaging->FindReceived("note");
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(static_cast<Note*>(received)->value, 1234u);
    delete note;
}

TEST_F(MessagingTest, BlockWithoutAMessageForThePeerLeavesThePacket) {
    const std::uint32_t members = matching.GetMemberMask(17) | matching.GetMemberMask(33);
    matching.connectedMask = members;
    SendDirect(7, matching.GetMemberMask(33));
    NetBitStream stream(1388);
    // The note's mask is 4, the bit of member 33, and the bit of member 17 is 2. They share no
    // bit, so member 17 gets no block although it is connected.
    EXPECT_FALSE(CMessaging::WriteBlock(17, 1, stream)) << "queued, but not for member 17";
    EXPECT_TRUE(CMessaging::WriteBlock(33, 1, stream));
    NetBitStream again(1388);
    EXPECT_FALSE(CMessaging::WriteBlock(33, 2, again)) << "already sent to member 33";
}

TEST_F(MessagingTest, TypeTableAndUrgentMessages) {
    const int index = CMessage::FindType("note");
    EXPECT_EQ(CMessage::RegisterType("note", &Note::Make), index);
    EXPECT_EQ(CMessage::FindType("nothing"), -1);
    EXPECT_EQ(CMessage::CreateByName("nothing", 0), nullptr);
    // Names count up to 64 bytes: a 64-byte name is found again, and a longer
    // one names the same entry as its first 64 bytes.
    const std::string full(CMessage::kNameSize, 'n');
    const int fullIndex = CMessage::RegisterType(full.c_str(), &Note::Make);
    ASSERT_GE(fullIndex, 0);
    EXPECT_EQ(CMessage::FindType(full.c_str()), fullIndex);
    EXPECT_EQ(CMessage::RegisterType(full.c_str(), &Note::Make), fullIndex);
    EXPECT_EQ(CMessage::FindType((full + "tail").c_str()), fullIndex);
    CMessage::SetRegistrationLocked(true);
    EXPECT_EQ(CMessage::RegisterType("other", &Note::Make), -1);
    // The lock belongs to the class and not to this fixture, so it would still hold for the cases
    // that run afterwards.
    CMessage::SetRegistrationLocked(false);

    ASSERT_EQ(CPacketManager::Create(), 0);
    // Any value other than 0 would do: it makes the reset by the urgent message visible.
    CPacketManager::GetInstance()->SetLastSendTime(500);
    Note* note = MakeNote(1);
    note->m_bUrgent = 1;
    note->m_bDirect = 1;
    messaging->SendTo(note, 17);
    EXPECT_EQ(CPacketManager::GetInstance()->GetLastSendTime(), 0u) << "the next round sends";
    CPacketManager::Destroy();
    EXPECT_TRUE(CPacketManager::IsSlotRegistered(CMessaging::kSlot)) << "the slot table outlives the manager";
}

} // namespace
