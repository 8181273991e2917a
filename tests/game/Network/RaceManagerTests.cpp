// The race manager over a recording transport with cars of its own: the
// car states on the wire and back, the command buffers and their sending,
// connection quality and lag kicks, the start countdown, players leaving,
// the checks on who may send what, the start of loading, and the positions
// shown for remote cars.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Network/MpMessageBuffer.h"
#include "Network/MpRaceManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "support/MpPacketWriter.h"
#include "support/game/BareRaceCar.h"
#include "support/network/NetworkTestSupport.h"
#include "support/network/QueuedMessages.h"

namespace {

using testsupport::ByteWriter;
using testsupport::MpDatagram;
using testsupport::MpMessage;
using zorvex::core::vector3df;

// One full turn in radians. A heading travels as a 10-bit step count, and the tests expect step /
// 1023 of this turn, so 512 gives about 3.145 and 1022 about 6.277.
constexpr float kTwoPi = 6.2831853f;

using TestRaceManager = testsupport::OwnCarsRaceManager;

// A car state body: time, flags, heading and steering bits, position.
std::vector<std::uint8_t> CarState(std::uint32_t time, std::uint16_t flags, std::uint16_t steer, vector3df at) {
    // Integers go big-endian and floats through f32. The 21 passed below is the length of the
    // whole message with its type byte: 1 + 4 + 2 + 2 + 3 * 4.
    ByteWriter body;
    body.u32be(time).u16be(flags).u16be(steer).f32(at.X).f32(at.Y).f32(at.Z);
    return MpMessage(mp::MP_MESSAGE_CARSTATE, body.data(), 21);
}

// Both roles run on one manager, and a test may switch roles by calling mp.Reset() and
// ClearDevicesList() before Server() or Client(). Reset keeps the transport and the cars, so
// neither is made again.
class RaceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mp.Reset();
        mp.m_pComms = comms = new testsupport::RecordingComms(&mp);
        // There are four cars whatever the number of players. A test with two players can
        // therefore still use Car(2), and finishing places are counted against four cars.
        for (int i = 0; i < 4; ++i) mp.cars.push_back(gametest::MakeBareRaceCar());
    }
    // A server with `clients` connected clients; player i on device i.
    void Server(int clients) {
        // The count passed includes the host, hence clients + 1. The peers added below become
        // devices 1 and up, because device 0 is the server itself; this keeps player, car and
        // device numbers equal.
        comms->BecomeServer(clients + 1);
        comms->m_lastPingTime = GetTimeMs();
        for (int i = 0; i < clients; ++i) comms->AddPeer(41000 + i, true);
        AddPlayers(clients + 1);
        mp.m_nPlayerIdx = 0;
    }
    // A client (player 1) of a server on device 0.
    void Client(int connectionType = Comms::kLocalWiFi) {
        // The server must be the first peer added, since the tests reach it as device 0. A further
        // peer, as in the wrong-sender test, then becomes device 1.
        comms->BecomeClient(connectionType);
        comms->AddPeer(41000, true, "server");
        AddPlayers(2);
        mp.m_nPlayerIdx = 1;
    }
    // Player i gets device i and index i, with all six parameter bytes zero. A test that needs the
    // two numbers to differ calls MP_AddPlayerDetails itself.
    void AddPlayers(int count) {
        const std::uint8_t params[6] = {};
        for (int i = 0; i < count; ++i) mp.MP_AddPlayerDetails(("p" + std::to_string(i)).c_str(), i, i, params);
    }
    // Packs the messages into one datagram, passes it to the transport as if it came from
    // `device`, then lets the manager handle it at once. Each call takes a new sequence number,
    // shared by all devices. The ASSERT leaves only this helper, so the calling test runs on after
    // a failure.
    void Deliver(int device, std::initializer_list<std::vector<std::uint8_t>> messages, bool reliable = false) {
        testsupport::MpHeader header;
        header.reliable = reliable;
        header.sequence = m_sequence++;
        const auto datagram = MpDatagram(header, messages);
        ASSERT_EQ(comms->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), device, nullptr), 1);
        mp.MP_HandleIncomingMessages();
    }
    RaceCar& Car(int i) { return *mp.cars[static_cast<std::size_t>(i)]; }
    // Byte 13 is the first one after the 13-byte header, so this gives the type of the first
    // message of each datagram. Further messages packed behind it do not show up here.
    std::vector<int> SentTypes() {
        std::vector<int> types;
        for (const auto& datagram : comms->sent) types.push_back(datagram.bytes[13]);
        return types;
    }

    // Members are built in this order and destroyed in reverse, so the clock and the log capture
    // exist before the manager and outlast it.
    testsupport::ManualClock clock;
    testsupport::CommsLogCapture log;
    TestRaceManager mp;
    testsupport::RecordingComms* comms = nullptr;
    std::uint32_t m_sequence = 0;
};

// ---- car states ------------------------------------------------------------------------------

TEST_F(RaceManagerTest, AServerSendsEveryCarsStateInOneDatagramAtMostEvery71Ms) {
    Server(1);
    mp.frameTime = 5000;
    Car(2).SetPosition(vector3df(1.5f, -2.0f, 300.25f));
    Car(2).SetLap(3);
    Car(2).SetRacePosition(4);
    // The limit is "more than 71 ms", so 72 ms ago is the smallest age that makes a sending due.
    // The sending then restarts the interval, which the second half of the test measures from the
    // current clock.
    mp.lastCarStateTime = GetTimeMs() - 72;
    mp.MP_BeginFrame();
    mp.MP_UpdateRace();
    ASSERT_EQ(comms->sent.size(), 1u) << "no reliable datagram without events";
    const auto& datagram = comms->sent[0].bytes;
    // The 13-byte header and four states of 21 bytes make 97 bytes. All four cars are sent
    // although only two players exist.
    ASSERT_EQ(datagram.size(), 13u + 4 * 21);
    EXPECT_EQ(datagram[0], 0) << "unreliable";
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* state = datagram.data() + 13 + 21 * i;
        EXPECT_EQ(state[0], mp::MP_MESSAGE_CARSTATE);
        EXPECT_EQ(state[1] << 24 | state[2] << 16 | state[3] << 8 | state[4], 5000);
        EXPECT_EQ(state[6] & 0xF, i) << "car index in the low bits";
    }
    // Car 2's flags: index 2, place 4, stage 3 - 1; its position as little-endian floats.
    const std::uint8_t* car2 = datagram.data() + 13 + 42;
    // The mask keeps the ten low bits: index in bits 0-3, place in bits 4-7, stage in bits 8-9.
    // Here 2 + 64 + 512 = 578. The stage goes out one lower than the value given to SetLap.
    EXPECT_EQ((car2[5] << 8 | car2[6]) & 0x3FF, 2 | 4 << 4 | 2 << 8);
    float z = 0;
    // Z starts at offset 17: type 1, time 4, flags 2, steering 2, then X and Y with 4 each. It is
    // copied out because a float at this offset need not be aligned.
    std::memcpy(&z, car2 + 17, 4);
    EXPECT_EQ(z, 300.25f);

    comms->sent.clear();
    clock.Advance(71);
    mp.MP_BeginFrame();
    mp.MP_UpdateRace();
    EXPECT_TRUE(comms->sent.empty()) << "71 ms is not more than 71: both buffers empty, nothing goes";
    clock.Advance(1);
    mp.MP_BeginFrame();
    mp.MP_UpdateRace();
    EXPECT_EQ(comms->sent.size(), 1u);
}

TEST_F(RaceManagerTest, AReceivedCarStateMovesTheCarAndIsStoredInTimeOrder) {
    Client();
    const struct {
        // The low 10 bits hold the heading and the top 6 the steering, which maps 0..63 onto -1..1
        // as n * 2 / 63 - 1. So 63 gives 1, 0 gives -1 and 31 gives about -0.016; no step gives
        // exactly 0.
        std::uint16_t steerBits;
        float heading, steering;
    } cases[] = {{512 | 63 << 10, 512 * kTwoPi / 1023, 1.0f}, {0, 0.0f, -1.0f}, {1022 | 31 << 10, 1022 * kTwoPi / 1023, 31 * 2.0f / 63 - 1}};
    std::uint32_t time = 1000;
    for (const auto& c : cases) {
        // The times run 1100, 1200, 1300, so each state is newer than the last and is applied. The
        // flags name car 2 and set bits 11 and 13, after which light bits 1 and 2 and
        // m_remoteFlag11 must be on.
        Deliver(0, {CarState(time += 100, 2 | 0x2000 | 0x800, c.steerBits, vector3df(1, 2, 3))});
        EXPECT_NEAR(Car(2).GetRotation().Y, c.heading, 1e-5f) << c.steerBits;
        EXPECT_NEAR(Car(2).m_remoteSteer, c.steering, 1e-6f) << c.steerBits;
        EXPECT_EQ(Car(2).GetLightBits() & 6u, 6u);
        EXPECT_EQ(Car(2).m_remoteFlag11, 1);
    }
    EXPECT_EQ(mp.receivedStates[2].time[0], 1300u);
    // An older state: heading and flags stay, the history takes it in order.
    Deliver(0, {CarState(1150, 2, 100, vector3df(7, 0, 0))});
    // The late state carries heading step 100, about 0.61 radians. Still finding step 1022 here
    // shows that the older heading was not applied, although its position went into the history.
    EXPECT_NEAR(Car(2).GetRotation().Y, 1022 * kTwoPi / 1023, 1e-5f);
    EXPECT_EQ(Car(2).GetLightBits() & 6u, 6u) << "flags of an older state are not applied";
    const std::uint32_t order[] = {1300, 1200, 1150, 1100, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(mp.receivedStates[2].time[i], order[i]) << i;
    EXPECT_EQ(mp.receivedStates[2].position[2].X, 7.0f);

    // Car 10 (no such history), car 4 (no such car), a position that is no number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Deliver(0, {CarState(2000, 10, 0, vector3df(1, 1, 1)), CarState(2000, 4, 0, vector3df(1, 1, 1)),
                CarState(2000, 3, 0, vector3df(nan, 0, 0))});
    // An empty history slot has time 0, so 0 here means the state with the NaN position was
    // dropped before it was stored.
    EXPECT_EQ(mp.receivedStates[3].time[0], 0u);
    for (const CarHistory& history : mp.receivedStates)
        EXPECT_NE(history.time[0], 2000u) << "nothing stored";
}

TEST_F(RaceManagerTest, AServerTakesAClientsStateOnlyForItsOwnCar) {
    Server(2);
    // The state for the foreign car comes first in the same datagram. Refusing it must not stop
    // the state behind it from being taken.
    Deliver(1, {CarState(500, 2, 0, vector3df(1, 0, 0)), CarState(500, 1, 0, vector3df(1, 0, 0))});
    EXPECT_EQ(mp.receivedStates[2].time[0], 0u) << "device 1 drives car 1 only";
    EXPECT_EQ(mp.receivedStates[1].time[0], 500u);
}

// ---- the command buffers -------------------------------------------------------------------------

TEST_F(RaceManagerTest, SendingTakesWhatTheFrameQueuedUntilTheBufferIsFull) {
    Server(1);
    mp.MP_BeginFrame();
    mp.MP_SendAllData();
    EXPECT_TRUE(comms->sent.empty()) << "both empty: nothing";
    mp.MP_BeginFrame();
    mp.MP_QueueCarState(1);
    mp.MP_SendAllData();
    EXPECT_EQ(SentTypes(), std::vector<int>{mp::MP_MESSAGE_CARSTATE}) << "empty reliable buffer: one datagram";
    comms->sent.clear();
    mp.MP_BeginFrame();
    mp.MP_QueueSwitchSpline(1, 2);
    mp.MP_QueueRaceEvent(3);
    mp.MP_SendAllData();
    // This finish comes after the frame's sending. It must neither enter the buffer nor reach the
    // datagram already sent, but it leaves the overflow mark that the next MP_SendAllData reports.
    mp.MP_QueuePlayerFinished(1, 70000, 2);
    ASSERT_EQ(comms->sent.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(comms->sent[0].bytes.begin() + 13, comms->sent[0].bytes.end()),
              (std::vector<std::uint8_t>{31, 1, 2, 27, 3}));
    EXPECT_EQ(comms->sent[0].bytes[0], 1) << "reliable";
    EXPECT_TRUE(testsupport::QueuedFinishes(mp).empty()) << "a sent buffer takes nothing more";
    EXPECT_EQ(log.Count("MP_SendAllData: m_reliableCmd memory overflow"), 0);
    // The overflow is logged at sending time and not when the message is queued, so the count is
    // still 0 before this call and 1 after it.
    mp.MP_SendAllData();
    EXPECT_EQ(log.Count("MP_SendAllData: m_reliableCmd memory overflow"), 1);
    ASSERT_EQ(comms->sent.size(), 2u) << "a second sending in one frame repeats the frame's datagram";
    comms->sent.clear();
    mp.MP_BeginFrame();
    mp.MP_SendAllData();
    EXPECT_TRUE(comms->sent.empty()) << "the next frame starts empty";

    // 60 car states and then a rabbit pass: 48 states fit whole, the 49th
    // takes the fields that still fit and ends cut short, the rest take no
    // bytes; the overflow is logged and the reliable buffer goes on its own.
    mp.MP_BeginFrame();
    // 48 states take 48 * 21 = 1008 of the 1011 bytes, leaving 3. The 49th writes its type byte,
    // its 4-byte time does not fit, and a 2-byte field fills the rest.
    for (int i = 0; i < 60; ++i) mp.MP_QueueCarState(i % 4);
    mp.MP_QueueRaceEvent(2);
    mp.MP_SendAllData();
    // The unreliable datagram goes first and the reliable one second, and the checks below index
    // `sent` in that order.
    ASSERT_EQ(comms->sent.size(), 2u);
    ASSERT_EQ(comms->sent[0].bytes.size(), 13u + 1011) << "the buffer full to its last byte";
    EXPECT_EQ(comms->sent[0].bytes[13 + 48 * 21], mp::MP_MESSAGE_CARSTATE) << "the cut state's type";
    EXPECT_EQ(log.Count("MP_SendAllData: m_unreliableCmd memory overflow"), 1);
    EXPECT_EQ(log.Count("MP_SendAllData: m_reliableCmd memory overflow"), 1) << "the one above";
    EXPECT_EQ(std::vector<std::uint8_t>(comms->sent[1].bytes.begin() + 13, comms->sent[1].bytes.end()),
              (std::vector<std::uint8_t>{27, 2}));

    // A full reliable buffer: the message that does not fit keeps its small
    // fields and loses its time; the later rabbit pass takes no bytes.
    comms->sent.clear();
    mp.MP_BeginFrame();
    for (int i = 0; i < 144; ++i) mp.MP_QueuePlayerFinished(1, i, 2);  // 1008 bytes of 1011
    // A finish takes 7 bytes: type, car, 4 for the time, place. With 3 bytes left the time is left
    // out while the place behind it still fits, so fields are dropped one by one and not from the
    // first misfit onwards.
    mp.MP_QueuePlayerFinished(1, 999, 2);
    mp.MP_QueueRaceEvent(3);
    mp.MP_SendAllData();
    // Only reliable messages were queued in this frame, so the empty unreliable buffer adds no
    // datagram of its own.
    ASSERT_EQ(comms->sent.size(), 1u);
    ASSERT_EQ(comms->sent[0].bytes.size(), 13u + 1011);
    EXPECT_EQ(std::vector<std::uint8_t>(comms->sent[0].bytes.begin() + 13 + 1008, comms->sent[0].bytes.end()),
              (std::vector<std::uint8_t>{mp::MP_MESSAGE_CARFINISHED, 1, 2}));
    EXPECT_EQ(log.Count("MP_SendAllData: m_reliableCmd memory overflow"), 2);
}

// ---- connection quality and lag --------------------------------------------------------------------

TEST_F(RaceManagerTest, ConnectionStatusFollowsTheAverageLagOfTwoSeconds) {
    Server(1);
    const struct {
        // The pairs sit on both sides of each limit: below 170 ms the status is 1, from 170 to 249
        // it is 2, and from 250 it is 3.
        int lag, status;
    } cases[] = {{169, 1}, {170, 2}, {249, 2}, {250, 3}};
    for (const auto& c : cases) {
        // Each case needs a window without samples from the case before. This update, a step of
        // 2001 ms and another update finish the old window, so that just the lag set below enters
        // the average.
        mp.MP_UpdateConnectionQuality();  // closes the window before
        clock.Advance(2001);
        mp.MP_UpdateConnectionQuality();  // opens a fresh one
        mp.receivedStates[1].time[0] = 10000;
        // Lag is the frame time minus the time of the newest received state. With the state at
        // 10000 and the frame at 10170 the sample is 170, and equal samples average to the same
        // number.
        mp.frameTime = 10000 + c.lag;
        mp.MP_UpdateConnectionQuality();
        mp.frameTime = 10000 + c.lag;
        mp.MP_UpdateConnectionQuality();
        clock.Advance(2001);
        mp.MP_UpdateConnectionQuality();
        EXPECT_EQ(mp.m_players[1].connectionStatus, c.status) << c.lag;
        EXPECT_EQ(mp.m_players[0].connectionStatus, 1) << "the host's own player counts 50 ms";
    }
    mp.MP_QueueConnectionStatus();
    // The last case left player 1 at status 3, packed as player in the low four bits and status
    // above them: 1 + 48 = 49. Player 0 kept status 1 and so sends nothing.
    EXPECT_EQ(testsupport::QueuedMessages(mp, mp::MP_MESSAGE_CONNSTATUS, true),
              std::vector<std::vector<std::uint8_t>>{{1 | 3 << 4}});
    mp.MP_QueueConnectionStatus();
    EXPECT_EQ(testsupport::QueuedMessages(mp, mp::MP_MESSAGE_CONNSTATUS, true).size(), 1u) << "only changes";
}

TEST_F(RaceManagerTest, APlayerLaggingBadlyForOverTenSecondsIsKicked) {
    Server(2);
    mp.m_players[2].connectionStatus = 3;
    // The first call with status 3 only starts the count. The limit must be exceeded, so exactly
    // 10,000 ms later the player is still connected.
    mp.MP_KickLaggingPlayers();
    clock.Advance(10000);
    mp.MP_KickLaggingPlayers();
    EXPECT_TRUE(comms->IsDeviceConnected(2)) << "10,000 ms is not over";
    mp.m_players[2].connectionStatus = 2;
    // This call has to run while the status is 2, because the count is cleared when the manager
    // sees the better status. Without it the old start would stay and the player would go too
    // early.
    mp.MP_KickLaggingPlayers();
    mp.m_players[2].connectionStatus = 3;
    mp.MP_KickLaggingPlayers();
    clock.Advance(10001);
    EXPECT_TRUE(comms->IsDeviceConnected(2)) << "a better status restarted the count";
    // Passing time alone disconnects nobody; the kick happens inside this call, once it finds the
    // count over the limit.
    mp.MP_KickLaggingPlayers();
    EXPECT_FALSE(comms->IsDeviceConnected(2));
    EXPECT_EQ(log.Count("Kick player p2 for lag"), 1);
    const auto types = SentTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), mp::MP_MESSAGE_KICKPLAYER), types.end());
    EXPECT_EQ(mp.m_players[2].status, 2) << "left";
}

TEST_F(RaceManagerTest, AClientLaggingFromItsServerLeavesAfterTenSeconds) {
    // The two values sit next to the limit: an average of 251 ms is still tolerated and 252 is
    // not.
    for (const int lag : {251, 252}) {
        SCOPED_TRACE(lag);
        mp.Reset();
        comms->ClearDevicesList();
        Client();
        // Its own car's echoed states lag by `lag` through one 500-ms window.
        mp.MP_MeasureOwnLag();
        mp.receivedStates[1].time[0] = 1000;
        mp.frameTime = 1000 + lag;
        mp.MP_MeasureOwnLag();
        clock.Advance(501);
        mp.MP_MeasureOwnLag();
        EXPECT_EQ(mp.GetLagAverage(), lag);
        // As with the server's kick, the first check only notes when the bad lag began. The
        // second, 10,001 ms later, makes the client leave.
        mp.MP_CheckLagDisconnect();
        clock.Advance(10001);
        mp.MP_CheckLagDisconnect();
        EXPECT_EQ(comms->IsDeviceConnected(0), lag < 252);
    }
}

// ---- start countdown ---------------------------------------------------------------------------------

std::vector<std::uint8_t> StartGame(std::uint32_t left, std::uint32_t serverTime) {
    ByteWriter body;
    body.u32be(left).u32be(serverTime);
    return MpMessage(mp::MP_MESSAGE_STARTGAME, body.data(), 9);
}

TEST_F(RaceManagerTest, AClientTakesTheStartFromTheFirstStartMessageItGets) {
    Client();
    // The expected starts fit left + server time + m_syncBaseTime - 2000, here 2000 + 5000 - 300 -
    // 2000 = 4700. The later message has 500 less left and 500 more server time, so its sum is the
    // same.
    mp.m_syncBaseTime = -300;
    Deliver(0, {StartGame(2000, 5000), StartGame(1500, 5500)});
    EXPECT_EQ(mp.m_startTime, 4700);
    // Setting the start back to 0 lets the next message be taken again. Without it the old 4700
    // would stand and the following check would prove nothing.
    mp.m_startTime = 0;
    Deliver(0, {StartGame(1500, 5500)});
    EXPECT_EQ(mp.m_startTime, 4700) << "the first lost: the next gives the same moment";
    mp.m_startTime = 0;
    // Twice 0x7FFFFFFF is 0xFFFFFFFE, which is -2 in 32 bits, and -2 - 300 - 2000 gives -2302.
    Deliver(0, {StartGame(0x7FFFFFFF, 0x7FFFFFFF)});
    EXPECT_EQ(mp.m_startTime, -2302) << "huge values wrap as the clocks do";
    ByteWriter sync;
    // The second field is the offset, and the client stores it negated. 0x80000000 has no positive
    // counterpart in 32 bits, so the negation wraps back to the same value.
    sync.u32be(40).u32be(0x80000000u);
    Deliver(0, {MpMessage(mp::MP_MESSAGE_TIMESYNC, sync.data(), 9)});
    EXPECT_EQ(mp.m_syncBaseTime, std::numeric_limits<std::int32_t>::min()) << "the lowest offset negates to itself";
    mp.m_syncBaseTime = -300;

    mp.m_startTime = 0;
    mp.m_syncBaseTime = 0;
    // With 150 ms left the message is skipped but the client stays, and with 99 ms it leaves. Had
    // this one been accepted, the start would be 150 + 5000 - 2000 = 3150 and not 0.
    Deliver(0, {StartGame(150, 5000)});
    EXPECT_EQ(mp.m_startTime, 0);
    EXPECT_EQ(log.Count("SKIPPED"), 1);
    EXPECT_TRUE(comms->IsDeviceConnected(0));
    Deliver(0, {StartGame(99, 5000)});
    EXPECT_FALSE(comms->IsDeviceConnected(0)) << "too late to start: leave";
}

TEST_F(RaceManagerTest, GoStartsTheRaceAndResetClearsTheFrameClock) {
    Server(1);
    clock.Advance(5000);
    // The base lies 1234 ms behind the clock, so race time, the clock minus the base, is 1234 at
    // the moment of the start. OnStartGo has to put that into prevFrameTime.
    mp.m_syncBaseTime = GetTimeMs() - 1234;
    mp.resultPending = true;
    mp.OnStartGo();
    EXPECT_TRUE(mp.raceStarted);
    EXPECT_FALSE(mp.resultPending);
    EXPECT_EQ(mp.prevFrameTime, 1234);
    mp.frameTime = 9999;
    mp.m_quitFlag = 2;
    mp.Reset();
    EXPECT_FALSE(mp.raceStarted);
    EXPECT_EQ(mp.frameTime, 0);
    EXPECT_EQ(mp.prevFrameTime, 0);
    EXPECT_EQ(mp.m_quitFlag, 0);
    // An index of -1 means no own player is set, so Server() and Client() have to assign it again
    // after a Reset.
    EXPECT_EQ(mp.m_nPlayerIdx, -1);
}

// ---- leaving --------------------------------------------------------------------------------------

TEST_F(RaceManagerTest, APlayerWhoLeavesIsPutOutOfTheRaceAndTheOthersAreTold) {
    Server(2);
    // The car leads when its player leaves, so a finish position of 4 shows that the place is
    // given from the back and not taken from the current one.
    Car(2).SetRacePosition(1);
    mp.RemovePlayer(2, 0);
    EXPECT_EQ(mp.m_players[2].status, 2);
    EXPECT_TRUE(Car(2).IsRaceOver());
    EXPECT_EQ(Car(2).m_finishPosition, 4) << "last of the four cars still racing";
    EXPECT_EQ(SentTypes(), (std::vector<int>{mp::MP_MESSAGE_PLAYER_QUIT, mp::MP_MESSAGE_PLAYERFINISHED}));
    EXPECT_STREQ(mp.m_notices[0].name, "p2");

    // Marked while loading: settled when the race starts.
    comms->sent.clear();
    // Status 3 marks a player who left during loading and 2 one who has left. Settling the mark
    // sends only the finish; unlike RemovePlayer it sends no quit message.
    mp.m_players[1].status = 3;
    mp.MP_DisconnectMarkedPlayers();
    EXPECT_EQ(mp.m_players[1].status, 2);
    EXPECT_TRUE(Car(1).IsRaceOver());
    EXPECT_EQ(SentTypes(), std::vector<int>{mp::MP_MESSAGE_PLAYERFINISHED});
}

TEST_F(RaceManagerTest, TheQuitFlagTellsWhoLeft) {
    Client();
    // A quit message is its type byte alone, so the body is empty and the length 1.
    Deliver(0, {MpMessage(mp::MP_MESSAGE_QUIT, {}, 1)});
    EXPECT_EQ(mp.m_quitFlag, 1) << "the server left";

    mp.Reset();
    comms->ClearDevicesList();
    Server(2);
    Deliver(1, {MpMessage(mp::MP_MESSAGE_QUIT, {}, 1)});
    EXPECT_EQ(mp.m_quitFlag, 0) << "a client is still there";
    Deliver(2, {MpMessage(mp::MP_MESSAGE_QUIT, {}, 1)});
    EXPECT_EQ(mp.m_quitFlag, 2) << "the last client left";
}

// Each race order from a sender that may not give it changes nothing.
TEST_F(RaceManagerTest, RaceOrdersFromTheWrongSenderAreIgnored) {
    // Apart from the kick, each order is aimed at car or player 2, which device 1 does not own.
    // The later block picks orders by index: 1 is the finish, 3 the connection status, 5 the
    // rabbit score, 7 out of race.
    const std::vector<std::vector<std::uint8_t>> orders = {
        MpMessage(mp::MP_MESSAGE_KICKPLAYER, {0, 0}, 3),
        MpMessage(mp::MP_MESSAGE_PLAYERFINISHED, {2, 7}, 3),
        MpMessage(mp::MP_MESSAGE_CARFINISHED, {2, 0, 0, 1, 0, 7}, 7),
        MpMessage(mp::MP_MESSAGE_CONNSTATUS, {2 | 3 << 4}, 2),
        MpMessage(mp::MP_MESSAGE_RABBIT, {2}, 2),
        MpMessage(mp::MP_MESSAGE_RABBITSCORE, {2, 0, 0, 9, 9}, 6),
        MpMessage(mp::MP_MESSAGE_SWITCHSPLINE, {2, 0}, 3),
        MpMessage(mp::MP_MESSAGE_OUTOFRACE, {2}, 2),
        CarState(900, 2, 0, vector3df(5, 5, 5)),
    };
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "server, from device 1" : "client, from device 1");
        mp.Reset();
        comms->ClearDevicesList();
        if (server) {
            Server(2);
        } else {
            Client();
            comms->AddPeer(41001, true, "another client");
        }
        // Each order goes in a datagram of its own, so one that is refused cannot keep the others
        // from being tried.
        for (const auto& order : orders) Deliver(1, {order});
        // Device 0 is a peer only for the client, where it is the server. On the server it is the
        // host itself, so the check is skipped there.
        EXPECT_TRUE(comms->IsDeviceConnected(0) || server) << "nobody kicked";
        EXPECT_FALSE(Car(2).HasFinished());
        EXPECT_FALSE(Car(2).IsOutOfRace());
        EXPECT_EQ(Car(2).m_finishPosition, 0);
        EXPECT_EQ(Car(2).m_isRabbit, 0);
        EXPECT_EQ(Car(2).m_rabbitTime, 0);
        EXPECT_EQ(mp.m_players[2].connectionStatus, 1);
        EXPECT_EQ(mp.receivedStates[2].time[0], 0u);
    }
    // From the server, a client takes them.
    mp.Reset();
    comms->ClearDevicesList();
    Client();
    // Client() adds players 0 and 1 only, so the orders about player 2 need this entry. Its device
    // is 5 and its index 2, which shows that orders address the index.
    mp.MP_AddPlayerDetails("p2", 5, 2, nullptr);
    Deliver(0, {orders[1], orders[3], orders[5], orders[7]});
    EXPECT_EQ(Car(2).m_finishPosition, 7);
    EXPECT_EQ(mp.m_players[2].connectionStatus, 3);
    // The score is four bytes, big-endian: 0, 0, 9, 9 make 0x0909, or 2313.
    EXPECT_EQ(Car(2).m_rabbitTime, 0x0909);
    EXPECT_TRUE(Car(2).IsOutOfRace());
}

// ---- start of loading ------------------------------------------------------------------------------

struct LoadRecord {
    std::uint8_t status, device, playerId, car;
};

// Builds the body without its type byte, as OnStartLoading reads it: 11 bytes of settings, then 29
// per record (3 + 6 parameters + 20 for the name). It is padded to 319 bytes, so the full message
// is 320 whatever the number of records.
std::vector<std::uint8_t> StartLoadingBody(int playerId, std::uint32_t seed, std::uint8_t players,
                                           const std::vector<LoadRecord>& records) {
    ByteWriter body;
    body.u8(static_cast<std::uint8_t>(playerId)).u32be(seed).u8(0).u8(1).u8(4).u8(players).u8(2).u8(1);
    for (const LoadRecord& r : records) {
        const std::uint8_t params[6] = {r.car, 0, 0, 0, 0, 0};
        body.u8(r.status).u8(r.device).u8(r.playerId).bytes(params, 6).str("racer").zeros(15);
    }
    body.zeros(319 - body.data().size());
    return body.data();
}

TEST_F(RaceManagerTest, AClientStartsLoadingFromTheServersRecords) {
    Client();
    DeviceRecord* server = comms->m_devices[0];
    // The track and the player limit are not in the message body; the client takes them from the
    // server's device info, bytes 0 and 3.
    server->info[0] = 3;
    server->info[3] = 6;
    const std::vector<LoadRecord> good = {{1, 0, 0, 5}, {1, 2, 1, 9}, {0, 7, 7, 7}};
    const auto body = StartLoadingBody(1, 0xABCDEF01u, 3, good);
    MpMessageReader reader(body.data(), static_cast<int>(body.size()));
    ASSERT_TRUE(mp.OnStartLoading(reader));
    EXPECT_EQ(mp.m_nPlayerIdx, 1);
    EXPECT_EQ(g_randomSeed2, 0xABCDEF01u);
    EXPECT_EQ(mp.m_raceSettings[MpRaceManager::kSettingRaceType], 1);
    EXPECT_EQ(mp.m_raceSettings[MpRaceManager::kSettingPlayers], 3);
    EXPECT_EQ(mp.m_nPlayerLimit, 6);
    EXPECT_EQ(comms->m_state, Comms::kInGame);
    EXPECT_EQ(mp.m_players[1].device, 2);
    EXPECT_EQ(mp.m_players[2].status, 0);
    EXPECT_EQ(mp.m_players[2].device, -1) << "a free record stays free";

    // Refused, and nothing changes.
    const struct {
        const char* what;
        int playerId;
        std::uint8_t players;
        std::vector<LoadRecord> records;
        std::uint8_t track;
    } refused[] = {
        {"player id 10", 10, 2, good, 3},
        {"no players", 1, 0, good, 3},
        {"eleven players", 1, 11, good, 3},
        {"device 32", 1, 2, {{1, 32, 0, 0}, {1, 1, 1, 0}}, 3},
        {"player 10 in a record", 1, 2, {{1, 0, 10, 0}, {1, 1, 1, 0}}, 3},
        {"track 10", 1, 2, good, 10},
    };
    for (const auto& r : refused) {
        // The index 4 and the seed 7 in the message differ from the values in place, so a refusal
        // that had already stored something would show.
        mp.m_nPlayerIdx = 4;
        server->info[0] = r.track;
        const auto bad = StartLoadingBody(r.playerId, 7, r.players, r.records);
        MpMessageReader badReader(bad.data(), static_cast<int>(bad.size()));
        EXPECT_FALSE(mp.OnStartLoading(badReader)) << r.what;
        EXPECT_EQ(mp.m_nPlayerIdx, 4) << r.what;
        EXPECT_EQ(g_randomSeed2, 0xABCDEF01u) << r.what;
    }
    // The good track is put back so that the cut body is the only reason left to refuse. Its 40
    // bytes are the 11 of settings and exactly one record of 29, while the message announces
    // three.
    server->info[0] = 3;
    const std::vector<std::uint8_t> cut(body.begin(), body.begin() + 40);
    MpMessageReader cutReader(cut.data(), static_cast<int>(cut.size()));
    EXPECT_FALSE(mp.OnStartLoading(cutReader)) << "records cut short";
}

TEST_F(RaceManagerTest, AServerSendsTheRaceSettingsAndAsManyRecordsAsPlayers) {
    Server(2);
    mp.m_raceSettings[MpRaceManager::kSettingRaceType] = 6;
    g_randomSeed2 = 0x01020304u;
    mp.MP_ServerSendStartLoading(2);
    ASSERT_EQ(comms->sent.size(), 1u);
    const auto& bytes = comms->sent[0].bytes;
    ASSERT_EQ(bytes.size(), 13u + 320);
    const std::vector<std::uint8_t> head(bytes.begin() + 13, bytes.begin() + 13 + 12);
    // In order: type 18, player id 2, the seed in four big-endian bytes, then the settings with
    // the race type 6 in the second and the 3 players in the fourth.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{18, 2, 1, 2, 3, 4, 0, 6, 0, 3, 0, 0}));
    // Records start 12 bytes into the message, after the type byte and the settings. The player id
    // is the third byte of a record, hence the + 2.
    EXPECT_EQ(bytes[13 + 12 + 2 * 29 + 2], 2) << "the third record is player 2";
    EXPECT_EQ(bytes[13 + 12 + 3 * 29], 0) << "no fourth record";
}

// ---- remote car positions ------------------------------------------------------------------------------

class PredictionTest : public RaceManagerTest {
protected:
    void Received(std::uint32_t time, float x, std::uint8_t respawn = 0) {
        mp.StoreCarSample(mp.receivedStates[1], 1, x, 0, 0, respawn, time);
    }
    // This is more than a query: GetNetworkPosition also records what it shows in
    // displayedPositions, and later calls build on it. The order and number of calls therefore
    // matter to the tests below.
    float ShownAt(std::uint32_t time, bool* snapped = nullptr) {
        mp.frameTime = static_cast<std::int32_t>(time);
        return mp.GetNetworkPosition(1, snapped).X;
    }
};

TEST_F(PredictionTest, StatesAreKeptNewestFirstWithoutRepeats) {
    Received(1000, 0);
    Received(1100, 10);
    // A time that is already stored is ignored, so the first position stays and the 99 is lost.
    // The same holds for 1050, which also arrives late and lands between its neighbours.
    Received(1100, 99);
    Received(1050, 5);
    Received(1050, 6);
    Received(900, -10);
    const std::uint32_t order[] = {1100, 1050, 1000, 900, 0};
    const float xs[] = {10, 5, 0, -10, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mp.receivedStates[1].time[i], order[i]) << i;
        EXPECT_EQ(mp.receivedStates[1].position[i].X, xs[i]) << i;
    }
    EXPECT_TRUE(mp.m_newData[1]);
}

TEST_F(PredictionTest, InsideTheReceivedStatesTheCarIsInterpolated) {
    Received(1000, 0);
    Received(1100, 10);
    // 1050 lies half-way between the states at x 0 and 10, giving 5; 1010 lies a tenth of the way,
    // giving 1.
    EXPECT_FLOAT_EQ(ShownAt(1050), 5.0f);
    EXPECT_FLOAT_EQ(ShownAt(1100), 10.0f);
    EXPECT_FLOAT_EQ(ShownAt(1010), 1.0f);
    // The positions were asked for at 1050, 1100 and 1010, yet the history of shown positions is
    // sorted newest first as well.
    const std::uint32_t shown[] = {1100, 1050, 1010, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mp.displayedPositions[1].time[i], shown[i]) << "what is shown is remembered";
    EXPECT_FLOAT_EQ(ShownAt(500), 0.0f) << "before every state: the oldest";
    // Without the respawn mark the car would be shown at 10.5, half-way to this state. With it
    // there is no path in between, so the state's own position is used early.
    Received(1200, 11, 1);
    bool snapped = false;
    EXPECT_FLOAT_EQ(ShownAt(1150, &snapped), 11.0f);
    EXPECT_TRUE(snapped) << "a respawn ahead is jumped to";
}

TEST_F(PredictionTest, VelocitiesAboveTheCarsLimitAreTakenForARespawn) {
    Received(1000, 0);
    Received(1100, 18);
    // 18 units in 100 ms are 0.18 per ms and still within the car's limit, while the 0.20 of the
    // next pair is over it and reads as no speed.
    EXPECT_FLOAT_EQ(mp.MP_GetVelocity(1).X, 0.18f);
    Received(1200, 38);
    EXPECT_EQ(mp.MP_GetVelocity(1), vector3df()) << "20 units in 100 ms";
    EXPECT_EQ(log.Count("detected possible respawn"), 1);
    EXPECT_FLOAT_EQ(mp.MP_GetPreviousVelocity(1).X, 0.18f);
    // The refused velocity counts as zero, which is less than the previous 0.18.
    EXPECT_FALSE(mp.MP_IsAccelerating(1));
    Received(1300, 48);
    Received(1400, 59);
    EXPECT_TRUE(mp.MP_IsAccelerating(1)) << "0.11 after 0.10";
    // Without the mark this pair would give 0.01 units per ms, well under the limit, so here the
    // zero comes from the respawn mark alone.
    Received(1500, 60, 1);
    EXPECT_EQ(mp.MP_GetVelocity(1), vector3df()) << "a respawned state has no speed";
}

TEST_F(PredictionTest, BeyondTheStatesTheCarIsExtrapolatedUntilTheLagIsTooLarge) {
    Received(1000, 0);
    Received(1100, 10);  // 0.1 units/ms
    // The car stands at 3 while its newest state says 10, so the results tell which one the
    // extrapolation starts from.
    Car(1).SetPosition(vector3df(3, 0, 0));
    ShownAt(1100);
    for (const auto& [lag, physics] : {std::pair{301u, false}, std::pair{302u, true}}) {
        const float x = ShownAt(1100 + lag);
        if (physics) {
            EXPECT_EQ(x, 3.0f) << lag;
            EXPECT_EQ(log.Count("Lag too large"), 1);
        } else {
            // The path starts at the car's own position: 3 + 0.1 * 301 = 33.1. Starting from the
            // newest state would give 40.1. One millisecond more of lag returns the plain physics
            // position.
            EXPECT_FLOAT_EQ(x, 3.0f + 0.1f * 301) << lag;
        }
    }
}

TEST_F(PredictionTest, ANewStateCorrectsTheShownCarOrSnapsItWhenFarOff) {
    // A correction of exactly 10 blends half-way; 10.01 snaps.
    for (const float off : {10.0f, 10.01f}) {
        SCOPED_TRACE(off);
        // Both histories must be emptied for each round, because the rounds reuse the same times
        // and a repeated time would be dropped.
        mp.receivedStates[1].Clear();
        mp.displayedPositions[1].Clear();
        Received(1000, 0);
        Received(1100, 0);
        ShownAt(1100);  // shown at x 0
        // The car stands still by the network; the physics has it `off` ahead.
        Car(1).SetPosition(vector3df(off, 0, 0));
        Received(1150, 0);
        bool snapped = false;
        // The frame is 50 ms past the newest state, but the states give no speed, so the network's
        // position stays 0. The blend for 10 is thus 5, and the snap for 10.01 lands on 0.
        const float x = ShownAt(1200, &snapped);
        EXPECT_EQ(snapped, off > 10.0f);
        EXPECT_FLOAT_EQ(x, off > 10.0f ? 0.0f : off / 2);
    }
    // A respawned newest state snaps whatever the distance.
    mp.receivedStates[1].Clear();
    mp.displayedPositions[1].Clear();
    Received(1000, 0);
    Received(1100, 0);
    ShownAt(1100);
    // One unit is far below the distance that snaps, so only the respawn mark on the next state
    // can cause the jump.
    Car(1).SetPosition(vector3df(1, 0, 0));
    Received(1150, 0, 1);
    bool snapped = false;
    ShownAt(1200, &snapped);
    EXPECT_TRUE(snapped);
    EXPECT_GE(log.Count("Respawn detected - snap"), 2);
}

} // namespace
