// Connections against a scripted peer: a plain UDP socket on loopback that
// speaks the control messages itself, while the test steps the network (the
// polled mode, no thread) and drives the online clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/MatchingLocal.h"
#include "online/Online.h"
#include "online/OnlineClock.h"
#include "online/TransportManager.h"
#include "support/NetworkFakes.h"
#include "support/online/OnlineFakes.h"
#include "support/online/ScriptedPeer.h"

namespace {

using testsupport::LoopbackAddressValue;
using testsupport::MakeTransportPacket;

using testsupport::Bytes;
using testsupport::ConnectionTest;
using testsupport::Control;
using testsupport::CountEvents;
using testsupport::EventMember;
using testsupport::kKey;
using testsupport::Received;
using testsupport::ScriptedPeer;

// Both requests are in before the one Step and carry the same key, so the second must find the
// first one's connection instead of generating another id. Each request still gets its own accept.
TEST_F(ConnectionTest, ServerAcceptsARepeatingNewcomerUnderOneGeneratedId) {
    ASSERT_TRUE(peer->Send(5, Control(0, -1, 1, kKey)));
    ASSERT_TRUE(peer->Send(5, Control(0, -1, 1, kKey)));
    Step();
    EXPECT_EQ(matching.generated, 1);
    EXPECT_EQ(connections->CountConnections(false), 1);
    const auto accepts = peer->Controls(1, 30);
    ASSERT_EQ(accepts.size(), 2u);
    for (const Received& accept : accepts) {
        EXPECT_EQ(accept.Field(0), 1) << "the server's member id";
        EXPECT_EQ(accept.Field(1), 17) << "the newcomer's new id";
        EXPECT_EQ(accept.Key(), kKey);
    }
    CConnection* connection = connections->GetConnection(17);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetState(), CConnection::STATE_ACCEPTING);

    // The accept is repeated while the acknowledge is missing.
    Advance(63);
    EXPECT_EQ(peer->Controls(1, 30).size(), 1u);

    // The acknowledge carries the new id 17 as sender and 1 as receiver. The state is read after a
    // further Advance, once an update has followed the packet.
    ASSERT_TRUE(peer->Send(5, Control(2, 17, 1, kKey)));
    Step();
    Advance(1);
    EXPECT_EQ(connection->GetState(), CConnection::STATE_CONNECTED);
    EXPECT_EQ(EventMember(events(), CConnectionManager::CONNECTION_ESTABLISHED), 17);
    EXPECT_EQ(connections->FindMemberByNetworkId(peer->Id()), 17);
    EXPECT_EQ(connections->GetMemberIds(false), (std::vector<int>{17}));
}

// The request is dropped without an answer, so a newcomer sees no difference between a closed room
// and a lost packet.
TEST_F(ConnectionTest, ClosedRoomCreatesNoConnection) {
    matching.roomClosed = true;
    ASSERT_TRUE(peer->Send(5, Control(0, -1, 1, kKey)));
    Step();
    EXPECT_EQ(connections->CountConnections(false), 0);
    EXPECT_TRUE(peer->Controls(1, 20).empty());
}

// The client side of the handshake: request, accept, acknowledge. Until the accept arrives this
// machine has no id and sends -1 in its place.
TEST_F(ConnectionTest, NewcomerAdoptsTheIdOfTheAccept) {
    matching.memberId = -1;
    matching.serverMemberId = 1;
    ASSERT_EQ(connections->Connect(1, peer->Id()), 0);
    Advance(62);
    EXPECT_TRUE(peer->Controls(0, 20).empty()) << "requests go more than 62 ms apart";
    Advance(1);
    const auto requests = peer->Controls(0, 30);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Field(0), -1);
    EXPECT_EQ(requests[0].Field(1), 1);
    // The request is keyed with the hash of this machine's own network id.
    EXPECT_EQ(requests[0].Key(), transports->GetLocalId().GetHash());

    // An accept from somebody who is not the expected peer changes nothing.
    ScriptedPeer stranger(transports->GetLocalId(TRANSPORT_UDP).GetUdpPort());
    // Offers id 33 from another socket. Had the content alone been judged, memberId would now be
    // 33 instead of -1.
    ASSERT_TRUE(stranger.Send(5, Control(1, 1, 33, kKey)));
    Step();
    EXPECT_EQ(matching.memberId, -1);

    ASSERT_TRUE(peer->Send(5, Control(1, 1, 17, kKey)));
    Step();
    EXPECT_EQ(matching.memberId, 17);
    // The acknowledge already carries the adopted id, so the id must be stored before the answer
    // is built.
    const auto acknowledges = peer->Controls(2, 30);
    ASSERT_EQ(acknowledges.size(), 1u);
    EXPECT_EQ(acknowledges[0].Field(0), 17);
    Advance(1);
    EXPECT_TRUE(connections->IsConnected(1));
    EXPECT_EQ(EventMember(events(), CConnectionManager::CONNECTION_ESTABLISHED), 1);
}

// A peer whose id has a UDP and a TCP part counts as connected once both are confirmed. The
// listener lets the stream open, but the accept comes over UDP alone, so the confirmed id holds
// just that flag and the state stays at connecting.
TEST_F(ConnectionTest, AnswerOverUdpAloneLeavesATwoPartPeerInTheHandshake) {
    testsupport::TcpListener tcp;
    CNetworkId id = peer->Id();
    id.SetTcp(LoopbackAddressValue(), static_cast<std::uint16_t>(tcp.port()));
    ASSERT_EQ(connections->Connect(1, id), 0);
    EXPECT_EQ(transports->CountTransports(), 4) << "a stream for the TCP part";
    ASSERT_TRUE(peer->Send(5, Control(1, 1, 1, kKey)));
    Step();
    Advance(1);
    Advance(1);
    CConnection* connection = connections->GetConnection(1);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetState(), CConnection::STATE_CONNECTING);
    EXPECT_EQ(connection->GetConfirmedId().GetFlags(), CNetworkId::FLAG_UDP);
}

// An update judges silence by what the previous one saw, so the long jump of 2500 ms reports
// nothing and the short one after it does. The third update shows that continuing silence is not
// reported again.
TEST_F(ConnectionTest, SilenceIsReportedOnceUntilThePeerIsHeardAgain) {
    EstablishAsServer();
    Advance(2500);
    EXPECT_EQ(CountEvents(events(), CConnectionManager::CONNECTION_SILENT), 0) << "judged at the previous update";
    Advance(100);
    EXPECT_EQ(CountEvents(events(), CConnectionManager::CONNECTION_SILENT), 1);
    Advance(100);
    EXPECT_EQ(CountEvents(events(), CConnectionManager::CONNECTION_SILENT), 0);

    // Hearing the peer does not end the silent state at once. It lasts through the next 1100 ms
    // and falls at the following update, after which a new quiet spell is reported as a new event.
    ASSERT_TRUE(peer->Send(7, {}));
    Step();
    Advance(300);
    Advance(800);
    EXPECT_TRUE(connections->GetConnection(17)->IsSilent()) << "not yet 1 s after the last silent update";
    Advance(1);
    EXPECT_FALSE(connections->GetConnection(17)->IsSilent());
    Advance(1200);
    Advance(100);
    EXPECT_EQ(CountEvents(events(), CConnectionManager::CONNECTION_SILENT), 1) << "silent again";
}

// The limit is exclusive: after exactly 30000 ms the connection still stands, and one more
// millisecond closes it. Because the lost peer is the server, the online object gets a
// session-lost event with code 5 besides the connection's own closed event.
TEST_F(ConnectionTest, LosingTheServerForThirtySecondsEndsTheSession) {
    EstablishAsClient();
    // Puts the default limit in force on this connection before the clock moves, since the exact
    // boundary below depends on it.
    connections->GetConnection(1)->SetTimeOut(CConnection::kDefaultTimeOut);
    Advance(30000);
    EXPECT_TRUE(connections->IsConnected(1));
    Advance(1);
    int code = 0;
    EXPECT_EQ(COnline::GetInstance()->GetEvents().GetData(COnline::ONLINE_SESSION_LOST, &code, 4), 4);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(EventMember(events(), CConnectionManager::CONNECTION_CLOSED), 1);
    EXPECT_EQ(connections->CountConnections(false), 0) << "removed by the update that saw it close";
    // A disconnect with this machine's own id still goes out, although the peer is taken for lost.
    const auto disconnects = peer->Controls(4, 30);
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_EQ(disconnects[0].Field(0), 17);
}

// Forty seconds pass, longer than the default time-out counted out in the server-loss case. The
// peer sends a ping (7) and an answer (8) in turn, so each type must count as a sign of life.
TEST_F(ConnectionTest, PingsAndAnswersKeepAPeerAlive) {
    EstablishAsServer();
    for (int second = 0; second < 40; ++second) {
        ASSERT_TRUE(peer->Send(second % 2 ? 7 : 8, {}));
        Step();
        Advance(1000);
    }
    EXPECT_TRUE(connections->IsConnected(17));
    EXPECT_EQ(CountEvents(events(), CConnectionManager::CONNECTION_SILENT), 0);
    // The manager pings the peer when it has sent nothing for 2 s.
    int pings = 0;
    for (const Received& packet : peer->Drain(30)) pings += packet.type == 7;
    // A lower bound, not an exact count, because whatever else the manager sends puts its next
    // ping off.
    EXPECT_GE(pings, 10);
}

// Authority comes from who sent a message, not from the ids written in it. The same removal bytes
// are ignored from the stranger and obeyed from the server.
TEST_F(ConnectionTest, OnlyTheServerRemovesMembersAndOnlyAMemberDisconnectsItself) {
    EstablishAsClient();
    // This machine (17) removed, kicked, by a host that is not the server,
    // which also claims to be the server disconnecting.
    const Bytes removed = testsupport::Removed(17, true);
    ScriptedPeer stranger(transports->GetLocalId(TRANSPORT_UDP).GetUdpPort());
    ASSERT_TRUE(stranger.Send(5, removed));
    ASSERT_TRUE(stranger.Send(5, testsupport::Disconnect(1)));
    Step();
    EXPECT_TRUE(connections->IsConnected(1));
    EXPECT_FALSE(events().HasEvents());

    ASSERT_TRUE(peer->Send(5, removed));
    Step();
    // Two events with different ids: the kick names the removed member, this machine (17), while
    // the closing names the other end of the connection, the server (1).
    EXPECT_EQ(EventMember(events(), CConnectionManager::CONNECTION_KICKED), 17);
    EXPECT_EQ(EventMember(events(), CConnectionManager::CONNECTION_CLOSED), 1);
    // The connection object outlives the message that closed it and leaves the list at the next
    // update, so code must not take a listed connection for an open one.
    connections->Update();
    EXPECT_EQ(connections->CountConnections(false), 0);
}

// Here this machine is the server and member 17 sends a removal, which even names itself. Removal
// is an order from the server, so it is neither obeyed nor passed on. A member leaves with the
// disconnect message of the next case.
TEST_F(ConnectionTest, AConnectedMemberThatIsNotTheServerRemovesNobody) {
    EstablishAsServer();
    ASSERT_TRUE(peer->Send(5, testsupport::Removed(17, true)));
    Step();
    EXPECT_TRUE(connections->IsConnected(17));
    EXPECT_FALSE(events().HasEvents());
    EXPECT_TRUE(peer->Controls(3, 30).empty()) << "no removal went out";
}

// The server acts on the disconnect because the id in it belongs to the sender. It then sends a
// removal naming 17, which the leaving peer receives as well.
TEST_F(ConnectionTest, MemberDisconnectingItselfIsRemovedByTheServer) {
    EstablishAsServer();
    ASSERT_TRUE(peer->Send(5, testsupport::Disconnect(17)));
    Step();
    EXPECT_EQ(EventMember(events(), CConnectionManager::CONNECTION_CLOSED), 17);
    const auto removals = peer->Controls(3, 30);
    ASSERT_EQ(removals.size(), 1u) << "the server tells the members";
    EXPECT_EQ(removals[0].Field(0), 17);
}

namespace handlers {
// The handlers are plain functions without state of their own, so what they see goes into these
// vectors. They outlive a test and must be cleared before use.
std::vector<int> memberCalls;
std::vector<int> rawCalls;
// Packs sender and length into one number: member 17 with 3 bytes gives 17 * 100 + 3 = 1703. This
// stays unambiguous for lengths below 100.
void Member(int memberId, const std::uint8_t*, int length) { memberCalls.push_back(memberId * 100 + length); }
void Raw(const CNetworkId&, const std::uint8_t*, int length) { rawCalls.push_back(length); }
} // namespace handlers

// Both handlers are registered for type 4, and the sender decides between them. Before the
// handshake the peer is unknown and its two bytes go to the raw handler; afterwards it is member
// 17 and its three bytes go to the member handler alone.
TEST_F(ConnectionTest, DispatchPrefersTheMemberHandlerOfAKnownSender) {
    ASSERT_EQ(CConnectionManager::RegisterMemberHandler(4, 1, &handlers::Member), 0);
    ASSERT_EQ(CConnectionManager::RegisterRawHandler(4, 1, &handlers::Raw), 0);
    EXPECT_EQ(connections->GetTransportTypeOf(4), TRANSPORT_TCP);
    EXPECT_EQ(connections->GetTransportTypeOf(3), TRANSPORT_NONE);
    handlers::memberCalls.clear();
    handlers::rawCalls.clear();
    ASSERT_TRUE(peer->Send(4, {1, 2}));
    Step();
    EstablishAsServer();
    ASSERT_TRUE(peer->Send(4, {1, 2, 3}));
    ASSERT_TRUE(peer->Send(3, {1}));
    Step();
    EXPECT_EQ(handlers::rawCalls, (std::vector<int>{2})) << "unknown sender: raw; type 3 unregistered";
    EXPECT_EQ(handlers::memberCalls, (std::vector<int>{1703}));
    // Handlers are registered with the class rather than with one manager object, so the type is
    // taken out here before other tests run. The result is -1 even though the type was registered;
    // IsRegistered shows that it is gone.
    EXPECT_EQ(CConnectionManager::UnregisterMessage(4), -1);
    EXPECT_FALSE(CConnectionManager::IsRegistered(4));
}

// No handshake comes first, so a probe is answered without a connection. Byte 12 holds the request
// flag and is the one difference allowed: sequence, member id and send time come back as sent.
TEST_F(ConnectionTest, ProbeRequestsAreAnsweredWithTheFlagCleared) {
    CConnectionManager::tProbe probe{};
    probe.sequence = 9;
    probe.memberId = 17;
    probe.sendTime = 1234;
    probe.request = 1;
    Bytes bytes(sizeof probe);
    std::memcpy(bytes.data(), &probe, sizeof probe);
    ASSERT_TRUE(peer->Send(0, bytes));
    Step();
    const auto answers = peer->Drain(30);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, 0);
    bytes[12] = 0;
    EXPECT_EQ(answers[0].payload, bytes);
}

// ---- the online time base -------------------------------------------------------------------

TEST(OnlineClock, WrapsEvery2To32MsAndIsSignExtended) {
    // Each row gives a time of day and the expected millisecond clock.
    struct Case {
        std::int64_t seconds, microseconds, clock;
    };
    // Microseconds are cut, not rounded, so 999 gives 0. The clock is the low 32 bits read as
    // signed: 2147483.648 s is 2^31 ms and turns into -2^31, and 4294967.296 s is 2^32 ms and
    // turns into 0.
    const Case cases[] = {
        {0, 999, 0},
        {12, 345678, 12345},
        {2147483, 647999, 2147483647},
        {2147483, 648000, -2147483648LL},
        {4294967, 295000, -1},
        {4294967, 296000, 0},
        {4294967, 297000, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COnlineClock::FromTimeOfDay(c.seconds, c.microseconds), c.clock) << c.seconds << "." << c.microseconds;
}

// Each time is cut to milliseconds before subtracting. From 5.999500 to 6.000400 s that is 6000 -
// 5999 = 1 although 900 microseconds passed, and from 5.001000 to 5.001999 s it is 0 although 999
// passed.
TEST(OnlineClock, ElapsedCountsWholeMillisecondsOfEachTime) {
    const struct {
        timeval mark;
        timeval now;
        std::int64_t ms;
    } cases[] = {
        {{5, 999}, {5, 1000}, 1},       // the millisecond turned over
        {{5, 1000}, {5, 1999}, 0},
        {{5, 999500}, {6, 400}, 1},
        {{5, 0}, {7, 250000}, 2250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COnlineImpl::MsBetween(c.mark, c.now), c.ms) << c.mark.tv_usec << " to " << c.now.tv_usec;
    COnlineImpl online;
    EXPECT_TRUE(online.Elapsed(0));
}

// Counts the updates the online object's frame gives the matching.
class CountingMatching : public testsupport::FakeMatching {
public:
    // Replaces the fake's update entirely, so the count is the sole effect.
    int Update() override {
        ++updates;
        return 0;
    }
    int updates = 0;
};

// Destroying first gives a new online object that has not been started, whatever earlier tests
// left behind.
TEST(OnlineSession, FrameUpdateRunsTheMatchingOnceStarted) {
    COnline::Destroy();
    CountingMatching matching;
    COnline* online = COnline::GetInstance();
    online->Update();
    EXPECT_EQ(matching.updates, 0) << "not started";
    online->Start();
    online->Update();
    online->Update();
    EXPECT_EQ(matching.updates, 2);
    online->Stop();
    online->Update();
    EXPECT_EQ(matching.updates, 2) << "stopped";
    // Destroying the online object deletes the installed matching, and this one lives on the
    // stack, so it must be withdrawn first.
    matching.Withdraw();
    COnline::Destroy();
}

// Counts its exits and deletion, through flags that outlive it.
class WatchedMatching : public CMatchingLocal {
public:
    // Holds references, because the flags are read after this object has been deleted. The
    // caller's variables must therefore live longer than it does.
    WatchedMatching(bool& exited, bool& deleted) : m_exited(exited), m_deleted(deleted) {}
    ~WatchedMatching() override { m_deleted = true; }
    // Notes the call and then runs the real exit, so the shutdown under test is the full one.
    int Exit() override {
        m_exited = true;
        return CMatchingLocal::Exit();
    }

private:
    bool& m_exited;
    bool& m_deleted;
};

// Ownership of the matching in three situations: with an online object, with an online object but
// no matching installed, and with a matching but no online object.
TEST(OnlineSession, DestroyTakesTheMatchingWithIt) {
    COnline::Destroy();
    bool exited = false;
    bool deleted = false;
    // The installed object is handed over: the test keeps no pointer and must not delete it.
    InstallMatchingInstance(new WatchedMatching(exited, deleted));
    COnline::GetInstance();
    COnline::Destroy();
    EXPECT_TRUE(exited);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(PeekMatchingInstance(), nullptr);

    // None yet: one is made for the mode and goes at once.
    COnline::GetInstance();
    COnline::Destroy();
    EXPECT_EQ(PeekMatchingInstance(), nullptr);

    // Without the online object the matching stays.
    exited = deleted = false;
    InstallMatchingInstance(new WatchedMatching(exited, deleted));
    COnline::Destroy();
    EXPECT_FALSE(deleted);
    EXPECT_NE(PeekMatchingInstance(), nullptr);
    // With no online object to take it along, the matching has to be destroyed explicitly, which
    // runs the same exit and deletion.
    DestroyMatchingInstance();
    EXPECT_TRUE(exited && deleted);
}

TEST(OnlineSession, EventsCarryTheirCodes) {
    // A fresh instance: the one earlier cases used may still hold their
    // events (a kicked member's session-lost, say).
    COnline::Destroy();
    COnline* online = COnline::GetInstance();
    // A first argument of 5 becomes a session-lost event with code 5. The two other calls become
    // session errors, and the first of those carries its second argument, 7, as the code.
    online->PostSessionEvent(5, 0);
    online->PostSessionEvent(0, 7);
    online->PostSessionEvent(6, 8);
    online->PostReady();
    int code = 0;
    // GetData copies the code and leaves the event in place, so the Pop after it still succeeds
    // once. The second Pop fails, which shows that a single loss was posted.
    EXPECT_EQ(online->GetEvents().GetData(COnline::ONLINE_SESSION_LOST, &code, 4), 4);
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(online->GetEvents().Pop(COnline::ONLINE_SESSION_LOST));
    EXPECT_FALSE(online->GetEvents().Pop(COnline::ONLINE_SESSION_LOST));
    EXPECT_EQ(online->GetEvents().GetData(COnline::ONLINE_SESSION_ERROR, &code, 4), 4);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(CountEvents(online->GetEvents(), COnline::ONLINE_SESSION_ERROR), 2);
    EXPECT_TRUE(online->GetEvents().Pop(COnline::ONLINE_READY));
    EXPECT_EQ(online->GetMemberId(), 1) << "without the matching";
    EXPECT_EQ(online->GetRoundTripToServer(), 0u);
    COnline::Destroy();
}

// Copies the struct as it lies in memory, the layout in which the peer's packets are exchanged
// here.
Bytes TimeSync(std::uint32_t send, std::uint32_t server, std::uint32_t receive) {
    const COnline::tTimeSyncMsg message{send, server, receive};
    Bytes bytes(sizeof message);
    std::memcpy(bytes.data(), &message, sizeof message);
    return bytes;
}

// A payload of the wrong size gives an all-zero message, so the comparisons after it fail instead
// of reading beyond the bytes.
COnline::tTimeSyncMsg ReadTimeSync(const Bytes& bytes) {
    COnline::tTimeSyncMsg message{};
    if (bytes.size() == sizeof message) std::memcpy(&message, bytes.data(), sizeof message);
    return message;
}

class TimeSyncTest : public ConnectionTest {
protected:
    // The base set-up comes first, and the online object is then fetched and started, since the
    // time cases drive it directly.
    void SetUp() override {
        ConnectionTest::SetUp();
        online = COnline::GetInstance();
        online->Start();
    }
    // The matching must be out of use again before the base class takes the connection down,
    // because most cases here switch it on.
    void TearDown() override {
        online->SetMatchingInUse(false);
        ConnectionTest::TearDown();
    }
    // Drains the peer and drops other packet types, so each call sees what arrived since the last
    // one. Requests and the server's answers share one message type, so the server case reads its
    // answers through this too.
    std::vector<Received> Requests() {
        std::vector<Received> found;
        for (Received& packet : peer->Drain(20))
            if (packet.type == COnline::kTimeSyncMessage) found.push_back(packet);
        return found;
    }

    COnline* online = nullptr;
};

// SetMatchingInUse is not called here. The machine then counts as its own time source:
// StartTimeSync finishes at once and sends nothing.
TEST_F(TimeSyncTest, WithoutTheMatchingEveryMachineIsTheTimeMaster) {
    EstablishAsClient();
    online->StartTimeSync();
    EXPECT_TRUE(online->IsSynchronised());
    Step();
    EXPECT_TRUE(Requests().empty());
}

TEST_F(TimeSyncTest, ServerAnswersWithItsOnlineTime) {
    EstablishAsServer();
    online->SetMatchingInUse(true);
    clock.timeMs += 777;
    // Tick takes the moved clock over into the online time, so it must run before the request is
    // handled for the answer to show the 777 ms.
    online->Tick();
    ASSERT_TRUE(peer->Send(1, TimeSync(123, 0, 0)));
    // Eleven bytes are not a whole message, so this packet must bring no second answer.
    ASSERT_TRUE(peer->Send(1, Bytes(11)));
    Step();
    const auto answers = Requests();
    ASSERT_EQ(answers.size(), 1u) << "a wrong size is ignored";
    const COnline::tTimeSyncMsg answer = ReadTimeSync(answers[0].payload);
    EXPECT_EQ(answer.clientSendTime, 123u);
    EXPECT_EQ(answer.serverTime, online->GetOnlineTime());
    EXPECT_GE(answer.serverTime, 777u);
}

// Twenty answers of a server whose clock is `offset` ms ahead, each after its
// round trip; the server answers halfway.
struct SyncCase {
    const char* name;
    // Milliseconds from each request to its answer, one entry per sample; twenty are needed to
    // finish.
    std::vector<std::uint32_t> roundTrips;
    std::int32_t offset;
    // Expected jump of the online time at the first Tick after the twentieth answer.
    std::int32_t shift;
};

class TimeSyncSamples : public TimeSyncTest, public ::testing::WithParamInterface<SyncCase> {};

// Each round takes one request, lets the round trip pass, and answers with the server's time at
// the halfway point. Handling that answer sends the next request, so the loop must find exactly
// one each time.
TEST_P(TimeSyncSamples, TwentiethAnswerCorrectsTheTimeBase) {
    const SyncCase& c = GetParam();
    EstablishAsClient();
    online->SetMatchingInUse(true);
    online->Tick();
    online->StartTimeSync();
    EXPECT_FALSE(online->IsSynchronised());
    for (std::size_t i = 0; i < c.roundTrips.size(); ++i) {
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name << ": request " << i;
        const std::uint32_t sent = ReadTimeSync(requests[0].payload).clientSendTime;
        EXPECT_EQ(sent, online->GetOnlineTime());
        clock.timeMs += c.roundTrips[i];
        online->Tick();
        EXPECT_FALSE(online->IsSynchronised());
        // The signed offset is added in unsigned arithmetic, so a server that is behind gives a
        // wrapped 32-bit time, which the client has to handle as such.
        ASSERT_TRUE(peer->Send(1, TimeSync(sent, sent + c.offset + c.roundTrips[i] / 2, 0)));
        Step();
    }
    EXPECT_TRUE(online->IsSynchronised()) << c.name;
    EXPECT_TRUE(Requests().empty()) << c.name << ": the twentieth answer asks no more";
    EXPECT_EQ(online->CountSamples(), 0u);
    // The clock stands still between the two readings, so their difference is the correction
    // alone. It takes effect at the Tick, not when the answer arrives, and the cast turns a
    // wrapped difference back into a negative number.
    const std::uint32_t before = online->GetOnlineTime();
    online->Tick();
    EXPECT_EQ(static_cast<std::int32_t>(online->GetOnlineTime() - before), c.shift) << c.name;
}

// For the steady line the last answer says sent + 505 and arrives at sent + 10. Adding half the
// average trip gives a server time of sent + 510, so the shift is 500. In the alternating case it
// is sent - 290 + 5 against sent + 20, so -305.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeSyncSamples,
    ::testing::Values(SyncCase{"steady line, server ahead", std::vector<std::uint32_t>(20, 10), 500, 500},
                      // Average 10, the newest trip 20: its half overshoots by 5.
                      SyncCase{"alternating trips, server behind",
                               {0, 20, 0, 20, 0, 20, 0, 20, 0, 20, 0, 20, 0, 20, 0, 20, 0, 20, 0, 20}, -300, -305},
                      SyncCase{"instant line, far behind", std::vector<std::uint32_t>(20, 0), -100000, -100000}));

// The wait is exclusive: at 1000 ms nothing is sent, at 1001 ms the request goes out again. Tick
// moves the time and Update does the asking, so both are needed.
TEST_F(TimeSyncTest, OverdueAnswerIsAskedForAgain) {
    EstablishAsClient();
    online->SetMatchingInUse(true);
    online->Tick();
    online->StartTimeSync();
    EXPECT_EQ(Requests().size(), 1u);
    clock.timeMs += 1000;
    online->Tick();
    online->Update();
    EXPECT_TRUE(Requests().empty());
    clock.timeMs += 1;
    online->Tick();
    online->Update();
    EXPECT_EQ(Requests().size(), 1u);
}

// ---- two machines: this process and the peer program, both with their network thread ---------

TEST(ConnectionTwoProcesses, HandshakeCompletesOnBothSidesAndTheClientSynchronises) {
    // The peer program plays the server and this process the newcomer, so the real handshake runs
    // on both sides instead of a scripted one.
    ASSERT_EQ(GetMatchingMode(), 1);
    testsupport::LoopbackTransportSettings settings;
    testsupport::PeerProcess server(ONLINE_FRAMEWORK_PEER, {std::to_string(testsupport::FreeUdpPort())});
    const std::string ready = server.Await("READY", 5000, [] {});
    int udpPort = 0, tcpPort = 0;
    // The peer reports the ports it listens on. They are needed to build its network id, so
    // nothing can connect before this line has arrived.
    ASSERT_EQ(std::sscanf(ready.c_str(), "READY %d %d", &udpPort, &tcpPort), 2) << ready;

    testsupport::FakeMatching matching;
    matching.memberId = -1;
    matching.serverMemberId = 1;
    ASSERT_EQ(CConnectionManager::Create(), 0);
    CConnectionManager* connections = CConnectionManager::GetInstance();
    COnline* online = COnline::GetInstance();
    online->SetMatchingInUse(true);
    online->Start();
    // One frame of the game loop. Tick comes first so that the updates after it work with the
    // current time.
    auto frame = [&] {
        online->Tick();
        online->Update();
        connections->Update();
    };

    CNetworkId id;
    id.SetUdp(LoopbackAddressValue(), static_cast<std::uint16_t>(udpPort));
    id.SetTcp(LoopbackAddressValue(), static_cast<std::uint16_t>(tcpPort));
    ASSERT_EQ(connections->Connect(1, id), 0);
    // The frame runs while waiting, because the server cannot finish until this side has sent its
    // requests and its acknowledge.
    EXPECT_EQ(server.Await("ESTABLISHED", 10000, frame), "ESTABLISHED 17");
    // This side may finish later than the server, so it keeps running frames until its own event
    // is there.
    EXPECT_TRUE(testsupport::PollUntil(20000, [&] {
        frame();
        return connections->GetEvents().Find(CConnectionManager::CONNECTION_ESTABLISHED);
    }));
    EXPECT_EQ(EventMember(connections->GetEvents(), CConnectionManager::CONNECTION_ESTABLISHED), 1);
    EXPECT_EQ(matching.memberId, 17) << "the id of the server's accept";
    // Both parts must be confirmed here, in contrast to the case above where an answer over UDP
    // alone leaves the handshake open.
    EXPECT_EQ(connections->GetConnection(1)->GetConfirmedId().GetFlags(), CNetworkId::FLAG_UDP | CNetworkId::FLAG_TCP);

    online->StartTimeSync();
    EXPECT_TRUE(testsupport::PollUntil(10000, [&] {
        frame();
        return online->IsSynchronised();
    }));

    ASSERT_EQ(connections->Disconnect(1), 0);
    connections->Update();
    // No frames are needed for this wait: the disconnect is already on its way, and the server
    // closes member 17 by itself.
    EXPECT_EQ(server.Await("CLOSED", 5000, [] {}), "CLOSED 17");
    EXPECT_EQ(server.Wait(), 0);
    CConnectionManager::Destroy();
    // The matching is a local object, so it is withdrawn before the online object is destroyed and
    // would delete it.
    matching.Withdraw();
    COnline::Destroy();
}

} // namespace
