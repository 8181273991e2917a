// The transport core without sockets: parsing, acknowledgements, resending,
// the game queue, the device table, pings and idle peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "Network/MpManager.h"
#include "Network/MpProtocol.h"
#include "application/GameUtils.h"
#include "Network/OnlineServices.h"
#include "profile/ProfileSeams.h"
#include "support/MpPacketWriter.h"
#include "support/TestSupport.h"
#include "support/NetworkFakes.h"
#include "support/network/NetworkTestSupport.h"

namespace {

using testsupport::MpDatagram;
using testsupport::MpMessage;

std::vector<std::uint8_t> Ack() { return MpMessage(15, {}, 1); }
// Type 23 with 21 bytes in all, type byte included; the queue tests read back the same length and
// first byte.
std::vector<std::uint8_t> CarState() { return MpMessage(23, {0, 0, 0, 9}, 21); }

// A manager that only records whom the transport asked it to drop.
class RecordingManager : public MpManager {
public:
    // The call is noted first and then passed on, so the base class still does its own work and
    // the tests see the transport as it is after a real removal.
    void RemovePlayer(int device, int idle) override {
        removed.push_back({device, idle});
        MpManager::RemovePlayer(device, idle);
    }
    std::vector<std::pair<int, int>> removed;
};

// Runs the transport on a clock the tests move by hand. Most tests pass datagrams straight to
// OnDataRecv and look at what the recording transport sent; those that call BindLoopback use real
// sockets on the local machine. The manager owns the transport, and comms is a second pointer to
// the same object.
class CommsTest : public ::testing::Test {
protected:
    CommsTest() { Fresh(); }

    // A new transport, owned by the manager.
    void Fresh() {
        // The old transport goes first, since the manager holds just one. Device numbers and
        // pointers obtained before this call mean nothing afterwards.
        delete manager.m_pComms;
        manager.m_pComms = comms = new testsupport::RecordingComms(&manager);
    }
    // A server with one connected client on device 1, its ping cycle just run.
    int ServerWithClient() {
        comms->BecomeServer(3);
        // Without this the first Update could send a ping and disturb the tests that list exactly
        // what went out. The next ping is due after more than 3000 ms.
        comms->m_lastPingTime = GetTimeMs();
        return comms->AddPeer(40001, true, "client");
    }
    // Stands in for the socket: device is the sender's slot, or -1 for an address not yet in the
    // table, in which case from has to name it.
    int Receive(const std::vector<std::uint8_t>& datagram, int device, const sockaddr_in* from = nullptr) {
        return comms->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), device, from);
    }
    // Counting empties the queue, so a second call reports just what arrived since the first.
    int Queued() {
        int count = 0;
        while (comms->QueueGet(nullptr, nullptr)) ++count;
        return count;
    }
    int SendReliable(int device) {
        // 13 header bytes, left zero for the transport to fill in, then the type byte 27. The
        // fourth argument asks for the packet to be kept until acknowledged; the fifth would
        // include known but unconnected devices in a broadcast.
        std::uint8_t packet[14] = {};
        packet[13] = 27;
        return comms->PutMessageInQueue(packet, 14, device, true, false);
    }

    // Declared ahead of the manager, so it is in place before the transport is made and outlives
    // it.
    testsupport::ManualClock clock;
    testsupport::CommsLogCapture log;
    RecordingManager manager;
    testsupport::RecordingComms* comms = nullptr;
};

TEST_F(CommsTest, DatagramsFromAConnectedPeer) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> datagram;
        int result;
        int queued;
        int error;
    };
    // Messages read before a bad one stay queued: the car state followed by a stray 0 returns -1
    // and still leaves one message. Type 21 carries its own length, so {21, 0, 5, ...} spans 3 + 5
    // = 8 bytes and the car state behind it is found at the right place.
    const Case cases[] = {
        {"an acknowledgement only queues nothing", MpDatagram({}, {Ack()}), 1, 0, 0},
        {"a car state then a byte 0", [] { auto d = MpDatagram({}, {CarState()}); d.push_back(0); return d; }(),
         -1, 1, 18},
        {"type 34", MpDatagram({}, {MpMessage(34, {}, 1)}), -1, 0, 18},
        {"a car state cut short", [] { auto d = MpDatagram({}, {CarState()}); d.pop_back(); return d; }(), -1, 0,
         19},
        {"type 21 of length 5 takes 8 bytes", MpDatagram({}, {{21, 0, 5, 1, 2, 3, 4, 5}, CarState()}), 1, 2, 0},
        {"shorter than a header", {1, 2, 3}, -1, 0, 19},
        {"a header alone", MpDatagram({}, {}), 1, 0, 0},
    };
    for (const Case& c : cases) {
        // A new transport for each case, because the last error and the queue would otherwise
        // carry over.
        Fresh();
        const int client = ServerWithClient();
        EXPECT_EQ(Receive(c.datagram, client), c.result) << c.what;
        EXPECT_EQ(Queued(), c.queued) << c.what;
        EXPECT_EQ(comms->m_lastError, c.error) << c.what;
    }
}

TEST_F(CommsTest, ReliableNumbersAreAcknowledgedAndDuplicatesDroppedWhole) {
    const int client = ServerWithClient();
    for (std::uint32_t sequence : {5u, 8u, 7u}) Receive(MpDatagram({true, sequence}, {CarState()}), client);
    EXPECT_EQ(Queued(), 3);
    SendReliable(client);
    const auto header = testsupport::ReadMpHeader(comms->TakeSent().back().bytes);
    EXPECT_EQ(header.ackBase, 8u);
    // Bit n of the mask stands for ackBase - n. With base 8, bit 0 is 8, bit 1 is 7 and bit 3 is
    // 5; bit 2 is clear because 6 never came. The numbers arrived out of order, and the base is
    // still the highest.
    EXPECT_EQ(header.ackMask, 0b1011u);

    // Our packet 0 is acknowledged only by a fresh packet, not by a copy of
    // one already received.
    ASSERT_EQ(comms->m_resendQueue[client].size(), 1u);
    // The header fields are reliable flag, number, acknowledgement base and mask. This copy of 7
    // would acknowledge our packet 0, but a duplicate is dropped before its acknowledgements
    // count. It still returns 1, as it is no error.
    EXPECT_EQ(Receive(MpDatagram({true, 7, 0, 1}, {CarState()}), client), 1);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(comms->m_resendQueue[client].size(), 1u) << "the duplicate acknowledged nothing";
    Receive(MpDatagram({false, 9, 0, 1}, {Ack()}), client);
    EXPECT_TRUE(comms->m_resendQueue[client].empty());
}

TEST_F(CommsTest, ReceivedNumbersKeepTheNewest256) {
    const int client = ServerWithClient();
    for (std::uint32_t sequence = 0; sequence < 300; ++sequence) Receive(MpDatagram({true, sequence}, {Ack()}), client);
    EXPECT_EQ(comms->m_receivedSequences[client].size(), 256u);
    // 300 numbers less the 256 kept leaves 44 dropped, 0 to 43, so the oldest one held is 44. The
    // acknowledgement base follows the newest number and not the list.
    EXPECT_EQ(comms->m_receivedSequences[client].front(), 44u);
    EXPECT_EQ(comms->m_ackBase[client], 299u);
}

TEST_F(CommsTest, AtMost30PacketsAboveTheOldestUnacknowledgedGoOut) {
    const int client = ServerWithClient();
    // These are numbers 0 to 30. The last is exactly 30 above the unacknowledged 0, which is still
    // allowed.
    for (int i = 0; i < 31; ++i) ASSERT_EQ(SendReliable(client), 1);
    EXPECT_EQ(comms->TakeSent().size(), 31u) << "the 31st is 30 above the first";
    // Number 31 would be 31 above the oldest. The call still returns 1, because the packet is
    // accepted and held back, not refused.
    EXPECT_EQ(SendReliable(client), 1);
    EXPECT_TRUE(comms->TakeSent().empty()) << "the 32nd waits";
    EXPECT_GT(log.Count("too may messages not acked"), 0);

    // Base 0 with mask 1 acknowledges packet 0 alone. The oldest open one is then 1, and 31 - 1 =
    // 30 lets the waiting packet out.
    Receive(MpDatagram({false, 0, 0, 1}, {Ack()}), client);  // packet 0 arrived
    comms->Update();
    const auto sent = comms->TakeSent();
    // Just the waiting packet: the clock has not moved, so none of the other 30 is due for
    // resending.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(testsupport::ReadMpHeader(sent[0].bytes).sequence, 31u);
}

TEST_F(CommsTest, UnacknowledgedPacketsAreResentAfterTheSmoothedRoundTripAnd132Ms) {
    const int client = ServerWithClient();
    SendReliable(client);
    comms->TakeSent();
    // A peer starts with a smoothed round trip of 1000 ms, so the limit is 1000 + 132 = 1132 ms
    // and must be exceeded.
    clock.Advance(1132);
    comms->Update();
    EXPECT_TRUE(comms->SentTypes(client).empty()) << "1000 + 132 ms is not yet more";
    clock.Advance(1);
    comms->Update();
    EXPECT_EQ(comms->SentTypes(client), std::vector<int>{27});
    comms->TakeSent();

    comms->InitRtt(client, 100);
    // The wait counts from the last resend, not from the first send: 100 + 132 = 232 ms, passed by
    // one. The total stays below 3000 ms, so no ping joins the list.
    clock.Advance(233);
    comms->Update();
    EXPECT_EQ(comms->SentTypes(client), std::vector<int>{27});
}

TEST_F(CommsTest, AnAcknowledgementGoesOutWhenTheLineWasQuiet) {
    const int client = ServerWithClient();
    Receive(MpDatagram({true, 0}, {CarState()}), client);
    // 991 ms of silence is one more than the 990 ms that the next step shows to be too short.
    comms->m_lastSendTime[client] = GetTimeMs() - 991;
    comms->Update();
    EXPECT_EQ(comms->SentTypes(client), std::vector<int>{15});
    comms->TakeSent();
    clock.Advance(990);
    comms->Update();
    EXPECT_TRUE(comms->sent.empty()) << "990 ms outside a game";
    comms->m_state = Comms::kInGame;
    // This makes 991 ms since the last acknowledgement. It is sent again although nothing new has
    // been received in between.
    clock.Advance(1);
    comms->Update();
    EXPECT_EQ(comms->SentTypes(client), std::vector<int>{15});
}

TEST_F(CommsTest, TheGameQueueHolds255Messages) {
    const int client = ServerWithClient();
    for (int i = 0; i < 255; ++i) ASSERT_EQ(Receive(MpDatagram({}, {CarState()}), client), 1) << i;
    // The 256th message finds no room. The refusal reaches the caller as -1 and leaves the stored
    // messages alone, as the first one read below shows.
    EXPECT_EQ(Receive(MpDatagram({}, {CarState()}), client), -1);
    EXPECT_EQ(log.Count("QUEUE is FULL"), 1);
    int length = 0, device = -1;
    const std::uint8_t* first = comms->QueueGet(&length, &device);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(length, 21);
    EXPECT_EQ(device, client);
    EXPECT_EQ(first[0], 23);
    // 254 messages are still waiting here, so the null that follows comes from the reset and not
    // from an emptied queue.
    comms->ResetGameQueue();
    EXPECT_EQ(comms->QueueGet(&length, &device), nullptr);
}

TEST_F(CommsTest, OverlongGameMessagesAreCut) {
    const int client = ServerWithClient();
    // Too long is not fatal: the message is queued with its first 1011 bytes, the datagram counts
    // as read, and error 26 is the trace left behind.
    EXPECT_EQ(Receive(MpDatagram({}, {MpMessage(33, {}, 1028)}), client), 1);
    int length = 0;
    ASSERT_NE(comms->QueueGet(&length, nullptr), nullptr);
    EXPECT_EQ(length, 1011);
    EXPECT_EQ(comms->m_lastError, 26);
}

TEST_F(CommsTest, UnknownSenders) {
    comms->BecomeClient();
    const sockaddr_in server = testsupport::LoopbackAddress(40002);
    const auto details = MpDatagram({}, {testsupport::MpDeviceDetails(mp::kGameIdentifier, {3, 1, 2}, "host.x")});
    EXPECT_EQ(Receive(details, -1), -1) << "no address";
    EXPECT_EQ(comms->m_lastError, 21);

    // Another game's details and game traffic from a stranger are passed over quietly: the result
    // is 1, but no device entry and no queued message come of it.
    EXPECT_EQ(Receive(MpDatagram({}, {testsupport::MpDeviceDetails(0x1234, {}, "other game")}), -1, &server), 1);
    EXPECT_EQ(Receive(MpDatagram({}, {CarState()}), -1, &server), 1);
    EXPECT_EQ(comms->CountKnownDevices(), 0);
    EXPECT_EQ(Queued(), 0);

    EXPECT_EQ(Receive(details, -1, &server), 1);
    ASSERT_EQ(comms->CountKnownDevices(), 1);
    const int index = comms->FindDeviceByAddress(server);
    // A client has no entry for itself, so the first host it hears of takes slot 0. On a server
    // slot 0 is its own entry.
    ASSERT_EQ(index, 0);
    EXPECT_STREQ(comms->GetDevice(index)->name, "host.x");
    EXPECT_EQ(comms->GetDevice(index)->info[0], 3);
    EXPECT_FALSE(comms->IsDeviceConnected(index)) << "known until chosen";

    // A server takes device details from known clients only.
    auto server2 = std::make_unique<testsupport::RecordingComms>(&manager);
    server2->BecomeServer(3);
    EXPECT_EQ(server2->OnDataRecv(details.data(), static_cast<int>(details.size()), -1, &server), 1);
    // The same datagram that made an entry on the client makes none here, since this server has
    // not heard from the address before.
    EXPECT_EQ(server2->CountKnownDevices(), 1) << "only its own entry";
}

TEST_F(CommsTest, TwentyByteNamesStayTerminated) {
    comms->BecomeClient();
    const sockaddr_in server = testsupport::LoopbackAddress(40002);
    Receive(MpDatagram({}, {testsupport::MpDeviceDetails(mp::kGameIdentifier, {}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")}),
            -1, &server);
    ASSERT_NE(comms->GetDevice(0), nullptr);
    // 26 letters are cut to the first 20, A to T, and the terminator must still follow them.
    EXPECT_STREQ(comms->GetDevice(0)->name, "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(CommsTest, ServerAcceptsDetailsUntilFull) {
    // Room for one client. Both peers are in the table as known but not connected, so whichever
    // sends its details first takes the place.
    comms->BecomeServer(1);
    const int first = comms->AddPeer(40010, false);
    const int second = comms->AddPeer(40011, false);
    const auto details = MpDatagram({}, {testsupport::MpDeviceDetails(mp::kGameIdentifier, {0, 0, 0, 0, 0, 7}, "one")});
    EXPECT_EQ(Receive(details, first), 1);
    EXPECT_TRUE(comms->IsDeviceConnected(first));
    EXPECT_EQ(comms->GetDevice(first)->info[5], 7);
    EXPECT_EQ(comms->m_deviceInfo[mp::deviceinfo::kPlayerCount], 2) << "one client and the host";
    EXPECT_EQ(Receive(details, second), -1);
    // The refused peer is told so by a message of type 2 and stays known without being connected.
    EXPECT_EQ(comms->SentTypes(second), std::vector<int>{2});
    EXPECT_FALSE(comms->IsDeviceConnected(second));
    // The full check must not count a client against itself, or a repeated details message would
    // be answered with a refusal.
    EXPECT_EQ(Receive(details, first), 1) << "a connected client may repeat itself";
}

TEST_F(CommsTest, GoodbyeFromAKnownPeerRemovesIt) {
    comms->BecomeClient();
    const int server = comms->AddPeer(40003, false);
    EXPECT_EQ(Receive(MpDatagram({}, {MpMessage(11, {}, 1), CarState()}), server), 1);
    EXPECT_EQ(comms->CountKnownDevices(), 0);
    EXPECT_EQ(Queued(), 0) << "the rest of its datagram is not read";
    // With its host gone, the client gets its full number of discovery attempts back and can
    // search again.
    EXPECT_EQ(comms->m_discoveryAttemptsLeft, Comms::kAttempts);

    // The same transport now changes role to server. Here the peer is connected, so message 11 is
    // handed to the game through the queue and the transport keeps the connection.
    const int client = ServerWithClient();
    Receive(MpDatagram({}, {MpMessage(11, {}, 1)}), client);
    EXPECT_TRUE(comms->IsDeviceConnected(client)) << "a connected peer's quit is the game's";
    EXPECT_EQ(Queued(), 1);
}

TEST_F(CommsTest, RemovedPeersRestartTheirNumbersButKeepTheirRoundTrip) {
    const int client = ServerWithClient();
    comms->InitRtt(client, 70);
    // This and the next line move all four values away from their starting state: next number 1,
    // one packet kept, base 4 and one received number. Otherwise the zeros below would prove
    // nothing.
    SendReliable(client);
    Receive(MpDatagram({true, 4}, {Ack()}), client);
    comms->RemoveDevice(client);
    EXPECT_EQ(comms->AddPeer(40099, true), client);
    EXPECT_EQ(comms->m_nextSequence[client], 0u);
    EXPECT_EQ(comms->m_ackBase[client], 0u);
    EXPECT_TRUE(comms->m_resendQueue[client].empty());
    EXPECT_TRUE(comms->m_receivedSequences[client].empty());
    // The round trip belongs to the slot: the new peer on another port takes it over from the one
    // before.
    EXPECT_EQ(comms->m_smoothedRtt[client], 70);
}

TEST_F(CommsTest, PlayerCountCountsTheHostOnLocalSessionsOnly) {
    comms->BecomeServer(3);
    comms->AddPeer(1, true);
    comms->AddPeer(2, true);
    // Two clients and the host make 3, and the call also stores its result in the device info. In
    // an online session the host is left out, which gives 2.
    EXPECT_EQ(comms->RefreshPlayerCount(), 3);
    EXPECT_EQ(comms->m_deviceInfo[2], 3);
    comms->m_connectionType = Comms::kOnline;
    EXPECT_EQ(comms->RefreshPlayerCount(), 2);
    comms->m_connectionType = Comms::kNone;
    EXPECT_FALSE(comms->IsLocalConnection());
    // Asking whether the connection is local while there is none counts as an error, number 17,
    // besides answering false.
    EXPECT_EQ(comms->m_lastError, 17);
}

TEST_F(CommsTest, DeviceTableQueries) {
    comms->BecomeClient();
    EXPECT_EQ(comms->GetKnownDeviceSlot(0), -1);
    const int a = comms->AddPeer(1, false);
    const int b = comms->AddPeer(2, true);
    comms->RemoveDevice(a);
    // The argument counts known devices and is not a slot number: with slot 0 free again, known
    // device 0 sits in slot 1.
    EXPECT_EQ(comms->GetKnownDeviceSlot(0), b);
    EXPECT_EQ(comms->FindFreeDeviceSlot(), a);
    // One peer is left after the removal, so 31 more fill the table of 32.
    for (int i = 0; i < 31; ++i) comms->AddPeer(100 + i, false);
    EXPECT_EQ(comms->FindFreeDeviceSlot(), -1);
    EXPECT_EQ(comms->AddPeer(500, false), -1);
    EXPECT_FALSE(comms->IsDeviceKnown(32));
    EXPECT_FALSE(comms->IsDeviceConnected(-1));
    // Device 40 is neither a slot nor the broadcast number 255, so the call fails although the
    // length is valid.
    EXPECT_EQ(comms->PutMessageInQueue(nullptr, 14, 40, false, false), -1);

    // Addresses match on family, port and address together.
    sockaddr_in address = comms->GetDevice(b)->address;
    EXPECT_EQ(comms->FindDeviceByAddress(address), b);
    address.sin_port = htons(3);
    EXPECT_EQ(comms->FindDeviceByAddress(address), -1);
    address = testsupport::LoopbackAddress(2, "127.0.0.2");
    EXPECT_EQ(comms->FindDeviceByAddress(address), -1);
}

TEST_F(CommsTest, BroadcastsReachConnectedDevicesAndKnownOnesWhenAsked) {
    comms->BecomeServer(3);
    const int known = comms->AddPeer(1, false);
    const int connected = comms->AddPeer(2, true);
    std::uint8_t packet[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11};
    // Device 255 addresses everyone. The last argument decides whether known but unconnected
    // devices are included.
    EXPECT_EQ(comms->PutMessageInQueue(packet, 14, 255, false, false), 1);
    EXPECT_EQ(comms->SentTypes(connected).size(), 1u);
    EXPECT_TRUE(comms->SentTypes(known).empty());
    EXPECT_EQ(comms->PutMessageInQueue(packet, 14, 255, false, true), 1);
    EXPECT_EQ(comms->SentTypes(known).size(), 1u);
    EXPECT_TRUE(comms->SentTypes(0).empty()) << "never the server's own entry";
    // Makes the recorded send fail. The code is passed back to the caller, and the packet is not
    // stored even though it was marked reliable.
    comms->sendResult = -2;
    EXPECT_EQ(comms->PutMessageInQueue(packet, 14, 255, true, false), -2);
    EXPECT_TRUE(comms->m_resendQueue[connected].empty()) << "a failed send is not kept";
}

TEST_F(CommsTest, ServerPingsEveryThreeSecondsAndMeasuresTheEcho) {
    const int client = ServerWithClient();
    // 3001 ms puts the last ping just past the interval of three seconds. A second Update at the
    // same moment sends nothing, since the first one restarted the interval.
    comms->m_lastPingTime = GetTimeMs() - 3001;
    comms->Update();
    EXPECT_EQ(comms->SentTypes(client), (std::vector<int>{13, 14})) << "the ping, then the players' pings";
    comms->TakeSent();
    comms->Update();
    EXPECT_TRUE(comms->SentTypes(client).empty());

    clock.Advance(25);
    // Bytes 1 to 4 of the message hold the ping's number, highest byte first. The ping sent above
    // has number 0, so an echo of 7 is logged and not measured.
    Receive(MpDatagram({}, {MpMessage(13, {0, 0, 0, 7, 0, 0, 0, 0}, 9)}), client);
    EXPECT_EQ(log.Count("incorrect ping ID"), 1);
    Receive(MpDatagram({}, {MpMessage(13, {0, 0, 0, 0, 0, 0, 0, 0}, 9)}), client);
    EXPECT_EQ(comms->m_lastRtt[client], 25);
    EXPECT_EQ(comms->m_smoothedRtt[client], 1000) << "not smoothed before the clock sync";
    comms->InitRtt(client, 50);
    clock.Advance(3001);
    comms->Update();
    clock.Advance(10);
    Receive(MpDatagram({}, {MpMessage(13, {0, 0, 0, 0, 0, 0, 0, 0}, 9)}), client);
    // Nine tenths of the old value and one tenth of the new: (4500 + 100) / 100 = 46.
    EXPECT_EQ(comms->m_smoothedRtt[client], (50 * 90 + 10 * 10) / 100);
}

TEST_F(CommsTest, ClientAnswersEveryPing) {
    comms->BecomeClient();
    comms->AddPeer(1, true);
    comms->InitRtt(0, 200);
    // The message holds ping number 42 and, in its last four bytes, the 30 ms the server measured.
    // The client takes that value as its own round trip instead of timing one.
    Receive(MpDatagram({}, {MpMessage(13, {0, 0, 0, 42, 0, 0, 0, 30}, 9)}), 0);
    ASSERT_EQ(comms->sent.size(), 1u);
    // Skips the 13 header bytes. The answer repeats the number 42 and sends zero in the place of
    // the round trip.
    EXPECT_EQ(std::vector<std::uint8_t>(comms->sent[0].bytes.begin() + 13, comms->sent[0].bytes.end()),
              (std::vector<std::uint8_t>{13, 0, 0, 0, 42, 0, 0, 0, 0}));
    EXPECT_EQ(comms->m_lastRtt[0], 30);
    // (18000 + 300) / 100 = 183.
    EXPECT_EQ(comms->m_smoothedRtt[0], (200 * 90 + 30 * 10) / 100);
}

TEST_F(CommsTest, SilentPeersAreDroppedAfter40Seconds) {
    const int client = ServerWithClient();
    // Sets the time the peer was last heard, from which the 40 seconds run. Exactly 40000 ms is
    // still allowed; one more drops it.
    Receive(MpDatagram({}, {Ack()}), client);
    clock.Advance(40000);
    comms->Update();
    EXPECT_TRUE(manager.removed.empty());
    clock.Advance(1);
    comms->Update();
    // The second value is the idle argument, which tells the manager that silence was the reason.
    EXPECT_EQ(manager.removed, (std::vector<std::pair<int, int>>{{client, 1}}));
    EXPECT_EQ(log.Count("before sync!"), 1);
}

TEST_F(CommsTest, ServerEntriesThatNeverJoinAgeOutLikeIdlePeers) {
    comms->BecomeServer(3);
    const sockaddr_in server = comms->BindLoopback();
    const auto discovery = testsupport::MpDiscovery(mp::kGameIdentifier);
    std::vector<std::unique_ptr<testsupport::UdpPeer>> strangers;
    // 31 strangers and the server's own entry fill the table. The limit of 3 clients does not
    // apply to them, as they have not joined.
    for (int i = 0; i < 31; ++i) {
        strangers.push_back(std::make_unique<testsupport::UdpPeer>());
        ASSERT_TRUE(strangers.back()->SendTo(server, discovery));
    }
    // PollUntil gives the sockets real time to deliver, while the test clock stands still. That is
    // why a receive time can be compared for equality with GetTimeMs.
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        comms->Update();
        return comms->CountKnownDevices() == mp::kMaxDevices;
    }));
    testsupport::UdpPeer late;
    const auto lateAddress = late.address();

    // One stranger repeats its discovery halfway: it keeps its entry.
    clock.Advance(20000);
    ASSERT_TRUE(strangers[0]->SendTo(server, discovery));
    const int repeating = comms->FindDeviceByAddress(strangers[0]->address());
    // Slot 0 is the server's own and -1 means not found, so a stranger's slot has to be above 0.
    ASSERT_GT(repeating, 0);
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        comms->Update();
        return comms->m_lastReceiveTime[repeating] == GetTimeMs();
    }));
    // The others have now been silent for 40001 ms and the repeating stranger for 20001 ms, so it
    // alone stays beside the server's entry.
    clock.Advance(20001);
    comms->Update();
    EXPECT_EQ(comms->CountKnownDevices(), 2) << "the server's own entry and the repeating stranger";
    EXPECT_EQ(comms->FindDeviceByAddress(strangers[0]->address()), repeating);
    EXPECT_EQ(comms->GetDevice(0)->address.sin_port, 0) << "the own entry stays";
    EXPECT_TRUE(manager.removed.empty()) << "nobody had joined the game";

    comms->TakeSent();
    ASSERT_TRUE(late.SendTo(server, discovery));
    int index = -1;
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        comms->Update();
        // The slot is assigned inside the condition, so that the value found by the last poll can
        // be used after it.
        return (index = comms->FindDeviceByAddress(lateAddress)) >= 0;
    }));
    EXPECT_EQ(comms->SentTypes(index), std::vector<int>{1}) << "the device details answer";
}

// Senders that repeat discovery keep their entries fresh, yet cannot keep a
// real client out of a full table: the entry silent longest that never
// joined gives way to the new sender. Joined clients never give way; with
// nothing to give, the sender is refused.
TEST_F(CommsTest, AFullTableGivesTheLongestSilentUnjoinedEntryToANewSender) {
    comms->BecomeServer(3);
    const sockaddr_in server = comms->BindLoopback();
    // Added first and not heard from again, so by silence alone this entry would be the one to go.
    // It has to survive because it has joined.
    const int joined = comms->AddPeer(40020, true, "joined");
    const auto discovery = testsupport::MpDiscovery(mp::kGameIdentifier);
    std::vector<std::unique_ptr<testsupport::UdpPeer>> strangers;
    // True once every stranger from this position on has an entry whose receive time is the
    // current clock reading, meaning that its latest datagram has been read.
    auto heardNow = [&](std::size_t first) {
        for (std::size_t i = first; i < strangers.size(); ++i) {
            const int device = comms->FindDeviceByAddress(strangers[i]->address());
            if (device < 0 || comms->m_lastReceiveTime[device] != GetTimeMs()) return false;
        }
        return true;
    };
    // 30 strangers, the joined client and the server's own entry make 32, a full table.
    for (int i = 0; i < 30; ++i) {
        strangers.push_back(std::make_unique<testsupport::UdpPeer>());
        ASSERT_TRUE(strangers.back()->SendTo(server, discovery));
    }
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        comms->Update();
        return comms->CountKnownDevices() == mp::kMaxDevices && heardNow(0);
    }));
    // All but the first stranger repeat their discovery 5 s later.
    clock.Advance(5000);
    // Starts at 1, which leaves stranger 0 as the one silent for 5 seconds.
    for (std::size_t i = 1; i < strangers.size(); ++i) ASSERT_TRUE(strangers[i]->SendTo(server, discovery));
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        comms->Update();
        return heardNow(1);
    }));
    const int silent = comms->FindDeviceByAddress(strangers[0]->address());
    ASSERT_GT(silent, 0);

    comms->TakeSent();
    testsupport::UdpPeer client;
    ASSERT_TRUE(client.SendTo(server, discovery));
    int index = -1;
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        comms->Update();
        return (index = comms->FindDeviceByAddress(client.address())) >= 0;
    }));
    EXPECT_EQ(index, silent) << "the longest-silent stranger's slot";
    EXPECT_EQ(comms->SentTypes(index), std::vector<int>{1}) << "the device details answer";
    EXPECT_EQ(comms->FindDeviceByAddress(strangers[0]->address()), -1);
    EXPECT_TRUE(comms->IsDeviceConnected(joined)) << "silent longest of all, but joined";
    EXPECT_EQ(comms->CountKnownDevices(), mp::kMaxDevices);
    // Giving a slot away is normal work and leaves no error, unlike the refusal below.
    EXPECT_EQ(comms->m_lastError, 0);

    // A table of joined clients has nothing to give.
    Fresh();
    // One place is the server's own, so 31 clients can join and the loop below fills the table
    // with connected peers.
    comms->BecomeServer(mp::kMaxDevices - 1);
    const sockaddr_in full = comms->BindLoopback();
    for (int port = 40030; comms->CountKnownDevices() < mp::kMaxDevices; ++port) ASSERT_GE(comms->AddPeer(port, true), 0);
    testsupport::UdpPeer refused;
    ASSERT_TRUE(refused.SendTo(full, discovery));
    // A refusal creates no entry to wait for, so the poll watches for error 16 instead.
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        comms->Update();
        return comms->m_lastError == 16;
    }));
    EXPECT_EQ(comms->FindDeviceByAddress(refused.address()), -1);
    EXPECT_EQ(comms->CountConnectedDevices(), mp::kMaxDevices - 1);
}

// What strangers send a hosting server while it accepts clients. Only a
// machine of this game, with its details as the game writes them, joins the
// room; nothing else makes a player or draws a "server full" answer.
TEST_F(CommsTest, AServerAdmitsOnlyWellFormedDetailsOfThisGame) {
    const auto details = [](std::uint32_t identifier, std::vector<std::uint8_t> info, const std::string& name) {
        return MpDatagram({}, {testsupport::MpDeviceDetails(identifier, info, name)});
    };
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(127);
    const auto randomBytes = [&](std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        return bytes;
    };
    // Random bytes of a details datagram's size with a details type byte:
    // they reach the details' own checks.
    const auto randomDetails = [&] {
        // Just the type byte is set; the header and the fields of the details stay random.
        auto bytes = randomBytes(mp::kHeaderSize + 37);
        bytes[mp::kHeaderSize] = mp::MP_MESSAGE_DEVICE_DETAILS;
        return bytes;
    };
    struct Case {
        const char* what;
        // With a discovery first, the details come from an address already in the table; without
        // one, from an unknown sender. Both ways in need the same checks.
        bool discoverFirst;
        std::vector<std::vector<std::uint8_t>> datagrams;  // each from an address of its own
        int joined;
    };
    // The order matters: the last three entries are filled by position, 8 to 10, in the loop
    // below, so a case added before them shifts those numbers. The name with a zero byte is built
    // with an explicit length of 5, because a plain literal would end at the zero.
    std::vector<Case> cases = {
        {"this game's details", true, {details(mp::kGameIdentifier, {}, "player")}, 1},
        {"this game's details without a discovery first", false, {details(mp::kGameIdentifier, {}, "player")}, 1},
        {"another game's identifier", true, {details(0xDEADBEEF, {}, "stranger")}, 0},
        {"another game's identifier, no discovery", false, {details(0xDEADBEEF, {}, "stranger")}, 0},
        {"a name with a control byte", true, {details(mp::kGameIdentifier, {}, "bad\x01name")}, 0},
        {"a name with a DEL byte", true, {details(mp::kGameIdentifier, {}, "bad\x7Fname")}, 0},
        {"bytes after the name's end", true, {details(mp::kGameIdentifier, {}, std::string("ab\0cd", 5))}, 0},
        {"a ready byte of 2", true, {details(mp::kGameIdentifier, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, "x")}, 0},
        {"random bytes after a discovery", true, {}, 0},
        {"random details after a discovery", true, {}, 0},
        {"random details, no discovery", false, {}, 0},
    };
    for (int i = 0; i < 8; ++i) {
        // Between 1 and 200 bytes, so some are shorter than a header and some long enough to be
        // read further.
        cases[8].datagrams.push_back(randomBytes(1 + random() % 200));
        cases[9].datagrams.push_back(randomDetails());
        cases[10].datagrams.push_back(randomDetails());
    }
    const auto discovery = testsupport::MpDiscovery(mp::kGameIdentifier);
    for (const Case& c : cases) {
        Fresh();
        comms->BecomeServer(3);
        const sockaddr_in server = comms->BindLoopback();
        std::vector<std::unique_ptr<testsupport::UdpPeer>> strangers;
        for (const auto& datagram : c.datagrams) {
            strangers.push_back(std::make_unique<testsupport::UdpPeer>());
            auto& stranger = *strangers.back();
            if (c.discoverFirst) {
                ASSERT_TRUE(stranger.SendTo(server, discovery));
                ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
                    comms->Update();
                    return comms->FindDeviceByAddress(stranger.address()) >= 0;
                })) << c.what;
            }
            ASSERT_TRUE(stranger.SendTo(server, datagram)) << c.what;
        }
        // A discovery sent behind them: once it is answered they were all read.
        testsupport::UdpPeer last;
        ASSERT_TRUE(last.SendTo(server, discovery));
        ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
            comms->Update();
            return comms->FindDeviceByAddress(last.address()) >= 0;
        })) << c.what;
        // By now the discovery sent last has its entry, so the datagrams sent ahead of it have had
        // their chance to add a player.
        EXPECT_EQ(comms->CountConnectedDevices(), c.joined) << c.what;
        for (const auto& stranger : strangers) {
            const int device = comms->FindDeviceByAddress(stranger->address());
            if (c.joined) {
                ASSERT_GE(device, 0) << c.what;
                EXPECT_TRUE(comms->IsDeviceConnected(device)) << c.what;
                EXPECT_STREQ(comms->GetDevice(device)->name, "player") << c.what;
            } else {
                // Refused details neither remove the entry a discovery made nor create one where
                // there was none.
                EXPECT_EQ(device >= 0, c.discoverFirst) << c.what << ": a discovering entry only";
                const auto types = comms->SentTypes(device);
                EXPECT_EQ(std::count(types.begin(), types.end(), mp::MP_MESSAGE_SERVER_FULL), 0) << c.what;
            }
        }
        if (c.joined) EXPECT_EQ(comms->m_deviceInfo[mp::deviceinfo::kPlayerCount], 2) << c.what;
    }
}

TEST_F(CommsTest, AMalformedDatagramFromAPeerIsDroppedAndTheFrameGoesOn) {
    // The same frame is tested while connecting and during a game, with a new transport and an
    // empty removal list each time.
    for (const int state : {Comms::kConnecting, Comms::kInGame}) {
        Fresh();
        manager.removed.clear();
        comms->BecomeServer(3);
        comms->m_state = state;
        const sockaddr_in server = comms->BindLoopback();
        testsupport::UdpPeer peer;
        // Uses the real socket's port, so that its datagrams are matched to this connected entry.
        const int client = comms->AddPeer(peer.port(), true, "client");
        const int silent = comms->AddPeer(40002, true, "silent");
        comms->m_lastPingTime = GetTimeMs();
        // Gives this peer a last receive time, so that it is over the idle limit after the clock
        // moves. It has no socket and stays silent.
        Receive(MpDatagram({}, {Ack()}), silent);
        SendReliable(client);
        comms->TakeSent();
        // One step makes three things due at once: the resend after 1132 ms, the ping after 3000
        // ms and the removal after 40000 ms.
        clock.Advance(40001);

        // The bad datagram goes first, so the good one behind it is queued only if reading goes on
        // after the failure.
        ASSERT_TRUE(peer.SendTo(server, MpDatagram({}, {MpMessage(34, {}, 1)})));
        ASSERT_TRUE(peer.SendTo(server, MpDatagram({}, {CarState()})));
        // A single Update has to do all the work checked below; its false result must not cut the
        // frame short. The client escapes the idle limit because its datagrams are read in this
        // frame.
        EXPECT_FALSE(comms->Update()) << "the poll reports the dropped datagram";
        const std::vector<int> sent = comms->SentTypes(client);
        EXPECT_NE(std::find(sent.begin(), sent.end(), 27), sent.end()) << "the resend, state " << state;
        EXPECT_NE(std::find(sent.begin(), sent.end(), 13), sent.end()) << "the ping, state " << state;
        EXPECT_EQ(manager.removed, (std::vector<std::pair<int, int>>{{silent, 1}})) << "state " << state;
        EXPECT_EQ(Queued(), 1) << "the datagram behind the bad one, state " << state;
        EXPECT_TRUE(comms->IsDeviceConnected(client));
    }
}

TEST_F(CommsTest, CleanupDropsEveryPeer) {
    ServerWithClient();
    comms->Cleanup();
    EXPECT_EQ(comms->m_state, Comms::kIdle);
    EXPECT_EQ(comms->CountKnownDevices(), 0);
    EXPECT_EQ(comms->m_udpSocket, -1);
}

TEST_F(CommsTest, ErrorsCountWithTheFirstKept) {
    comms->SetError(18);
    comms->SetError(19);
    EXPECT_EQ(comms->m_firstError, 18);
    EXPECT_EQ(comms->m_lastError, 19);
    EXPECT_EQ(comms->m_errorCount, 2);
    // The log line carries the newest code with the running count, so the second error shows 19
    // and 2.
    EXPECT_EQ(log.Count("ERROR code: 19, m_errorNb: 2"), 1);
}

// The online-services object started offline over a fresh save folder.
class OfflineServices {
public:
    // The seam is set before Init so that save files are looked up in the temporary folder. The
    // destructor goes the other way: Shutdown runs while the seam still works, and the pointer is
    // cleared before the seam is destroyed.
    OfflineServices() {
        SetShellSeam(&m_seam);
        online.Init();
    }
    ~OfflineServices() {
        online.Shutdown();
        SetShellSeam(nullptr);
    }
    OnlineServices online;

private:
    // Sends every save file name into a temporary folder of its own, so one test's files are not
    // seen by another.
    struct Seam : ShellSeam {
        std::string GetSaveFilePath(const char* name) const override { return dir.file(name); }
        testsupport::TempDir dir;
    } m_seam;
};

TEST_F(CommsTest, TheOnlineUserNameIsCutToTwentyBytes) {
    OfflineServices services;
    OnlineServices& online = services.online;
    std::strcpy(online.m_savedUserName, "a-rather-long-online-user-name");
    // The saved name has 30 characters, of which the first 20 remain.
    EXPECT_STREQ(comms->GetLocalDeviceName(), "a-rather-long-online");
    // Changing the source shows that the transport keeps its own copy: the old name is still
    // returned.
    std::strcpy(online.m_savedUserName, "other");
    EXPECT_STREQ(comms->GetLocalDeviceName(), "a-rather-long-online") << "kept once found";
}

TEST_F(CommsTest, AnOnlineClientWithoutAGameServerPortDoesNotDiscover) {
    OfflineServices services;
    // A plain transport without a manager, as nothing here needs recording.
    auto client = std::make_unique<Comms>(nullptr);
    // Starting succeeds even without a port; the failure shows in the first Update, as false and
    // error 5.
    EXPECT_TRUE(client->StartClient_WiFi(false));
    EXPECT_EQ(client->m_connectionType, Comms::kOnline);
    EXPECT_FALSE(client->Update());
    EXPECT_EQ(client->m_lastError, 5);
}

TEST_F(CommsTest, BluetoothSessionsNeverSend) {
    comms->StartServer_BT();
    // Starting the server fills two entries by itself, its own in slot 0 and a connected peer in
    // slot 1, and goes straight to the in-game state. The client likewise gets a connected slot 0.
    EXPECT_TRUE(comms->IsDeviceKnown(0));
    EXPECT_TRUE(comms->IsDeviceConnected(1));
    EXPECT_EQ(comms->m_state, Comms::kInGame);
    auto client = std::make_unique<Comms>(nullptr);
    client->StartClient_BT();
    EXPECT_TRUE(client->IsDeviceConnected(0));
    std::uint8_t packet[14] = {};
    packet[13] = 27;
    // The call reports success although the session has no socket peer, so callers need no special
    // case for this connection type.
    EXPECT_EQ(client->PutMessageInQueue(packet, 14, 0, true, false), 1);
    EXPECT_TRUE(client->Update());
    EXPECT_TRUE(Comms::BtUnavailable());
    EXPECT_FALSE(Comms::BtPairingFailed());
}

} // namespace
