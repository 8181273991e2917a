// Race-type trigger zones: their filters, shapes, per-car states, the crash
// box and the multiplayer start of their cinematics.
#include "Network/Comms.h"
#include "ObjectsTestSupport.h"
#include "objects/CinematicObject.h"
#include "objects/TriggerZone.h"
#include "support/LevelScriptXmlWriter.h"
#include "support/network/QueuedMessages.h"

namespace {

using namespace objectstest;
using zorvex::core::vector3df;

// Ids of the two cinematics that LoadZone loads beside each zone; the zone's record names them as
// what to start on entering and on leaving.
constexpr int kEnter = 50;
constexpr int kLeave = 51;

// A racer with an id of its own.
class ZoneRacer : public TestRacer {
public:
    // The id can differ from the car's index in the race, which lets a test tell whether a state
    // is kept by id or by index.
    ZoneRacer(bool local, int id) : TestRacer(local) { m_id = id; }
};

// The defaults describe a sphere of radius 4 round the origin that reacts to any car in any race
// type: a stage of -1 and an empty car name filter nothing. Tests change just the fields they are
// about.
struct Zone {
    int type = 19;
    std::string raceType = "ANY";
    bool playersOnly = false;
    int stage = -1;
    std::string car;
    int enter = kEnter;
    std::array<float, 3> position{};
    std::array<float, 3> rotation{};
    std::array<float, 3> scale{4.0f, 4.0f, 4.0f};
};

class ZoneTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // Each cinematic's thread waits long after the test: its racer flags
        // show for whom it was started.
        testsupport::LevelScriptXmlWriter script;
        // An entry without commands is enough to keep the thread running. At 16 ms a frame its
        // stamp would take more than 62500 frames to pass.
        script.thread(0, 0).time(1000000).endTime().endThread();
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "wait.xml", script.bytes()));
    }
    // The manager outlives the test, while the multiplayer fixture owns the Comms object, so the
    // pointer is taken back before that object is destroyed with the fixture.
    void TearDown() override {
        MpManager::GetInstance()->m_pComms = nullptr;
        ObjectsTest::TearDown();
    }
    TrackScene& Racers(int count, int local = 0) {
        TrackScene& track = worldtest::LoadTrackScene(kit, 0);
        for (int i = 0; i < count; ++i) track.AddRacer(new ZoneRacer(i == local, i));
        return track;
    }
    static LevelObjectRecord Cinematic(int id, bool fireLocally = false) {
        return Record(23, id,
                      {LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Text("wait.xml"),
                       LevelObjectParamRecord::Flag(fireLocally)});
    }
    // Deleting first gives each call fresh car states and threads, so one test can try several
    // zones without Started reporting a start from the previous one. The zone is instance 0 of its
    // type. Both cinematics keep their ids even when zone.enter names another.
    bool LoadZone(const Zone& zone, bool fireLocally = false) {
        objects()->DeleteAllInstances();
        LevelObjectRecord record =
            Record(zone.type, 5,
                   {LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Int(0), LevelObjectParamRecord::Int(zone.enter),
                    LevelObjectParamRecord::Int(kLeave), LevelObjectParamRecord::Flag(zone.playersOnly),
                    LevelObjectParamRecord::Int(zone.stage), LevelObjectParamRecord::Text(zone.raceType),
                    LevelObjectParamRecord::Text(zone.car)},
                   zone.position);
        record.rotation = zone.rotation;
        record.scale = zone.scale;
        return Load({record, Cinematic(kEnter, fireLocally), Cinematic(kLeave, fireLocally)});
    }
    CinematicObject* cinematics() { return dynamic_cast<CinematicObject*>(type(23)); }
    const CinematicThread* Thread(int id) {
        for (const CinematicThread* t : cinematics()->GetThreads())
            if (t->m_nOwnerId == id) return t;
        return nullptr;
    }
    // Takes the ids that LoadZone loads, kEnter and kLeave; for others Thread returns null. The
    // flag stays set after the car has left, as the thread keeps running, so it tells that a start
    // happened, not that the car is inside.
    bool Started(int id, int racer) { return Thread(id)->IsRacerFlagged(racer); }
    void Place(int racer, vector3df position) { GetRacer(racer)->SetPosition(position); }
    // One frame of the objects, with no cinematic firing.
    void Frame() { objects()->Update(16); }
};

TEST_F(ZoneTest, TheRaceTypeNameMustMatchExactlyOrBeAny) {
    Racers(1);
    // ANY fits both race types tried, while an empty name is no substitute for it. The lower-case
    // spelling fails even in race type 4, so the comparison heeds case.
    const struct {
        const char* name;
        int raceType;
        bool starts;
    } cases[] = {{"ANY", 0, true},
                 {"ANY", 9, true},
                 {"ERACETYPE_DRIFT", 4, true},
                 {"ERACETYPE_DRIFT", 0, false},
                 {"eracetype_drift", 4, false},
                 {"ERACETYPE_NORMAL", 9, false},
                 {"", 0, false}};
    for (const auto& c : cases) {
        kit.game().SetRaceType(c.raceType);
        Zone zone;
        zone.raceType = c.name;
        ASSERT_TRUE(LoadZone(zone));
        Place(0, vector3df(1.0f, 0.0f, 0.0f));
        Frame();
        EXPECT_EQ(Started(kEnter, 0), c.starts) << c.name << " in race type " << c.raceType;
    }
}

TEST_F(ZoneTest, SpheresTakeTheLargestScaleAndBoxesTurnWithTheInstance) {
    Racers(1);
    // A sphere takes the largest scale as its radius, here 8, while a box takes half of each
    // scale: 10, 4, 2 reaches 5, 2 and 1. The edge itself is outside, as offsets 8 and 2 show.
    // Turned by 90 degrees about Y, the long side lies along Z, so 4 on Z is inside and 4 on X,
    // where the box now reaches only 1, is not.
    const struct {
        int type;
        std::array<float, 3> rotation;
        std::array<float, 3> scale;
        vector3df offset;
        bool inside;
    } cases[] = {
        {19, {}, {2, 8, 3}, {7.9f, 0, 0}, true},      {19, {}, {2, 8, 3}, {8, 0, 0}, false},
        {19, {}, {2, 8, 3}, {0, 0, -7.9f}, true},     {20, {0, 90, 0}, {10, 4, 2}, {0, 0, 4}, true},
        {20, {0, 90, 0}, {10, 4, 2}, {4, 0, 0}, false}, {20, {}, {10, 4, 2}, {4, 0, 0}, true},
        {20, {}, {10, 4, 2}, {0, 2, 0}, false},       {20, {}, {10, 4, 2}, {0, 1.9f, 0.9f}, true},
    };
    for (const auto& c : cases) {
        Zone zone;
        zone.type = c.type;
        zone.position = {100.0f, 5.0f, -20.0f};
        zone.rotation = c.rotation;
        zone.scale = c.scale;
        ASSERT_TRUE(LoadZone(zone));
        Place(0, vector3df(100.0f, 5.0f, -20.0f) + c.offset);
        Frame();
        EXPECT_EQ(Started(kEnter, 0), c.inside)
            << "type " << c.type << " offset " << c.offset.X << " " << c.offset.Y << " " << c.offset.Z;
    }
}

TEST_F(ZoneTest, EnterFiresOnTheFirstFrameInsideAndLeaveAfterAFrameInside) {
    Racers(2);
    ASSERT_TRUE(LoadZone(Zone{}));
    auto* zones = dynamic_cast<TriggerZone*>(type(19));
    const TriggerZoneRecord* record = zones->GetRecords().at(0);
    Place(0, vector3df(50.0f, 0.0f, 0.0f));
    Place(1, vector3df(1.0f, 0.0f, 0.0f));
    // Car 1 goes through all the states: 1 on the first frame inside, 2 on the second, 3 on the
    // first frame outside, when the leave cinematic starts, and 0 on the frame after that.
    Frame();
    EXPECT_TRUE(Started(kEnter, 1));
    EXPECT_FALSE(Started(kLeave, 1));
    EXPECT_FALSE(Started(kEnter, 0));
    EXPECT_EQ(record->carStates[1], 1);
    Frame();
    EXPECT_EQ(record->carStates[1], 2);
    Place(1, vector3df(50.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_TRUE(Started(kLeave, 1));
    EXPECT_EQ(record->carStates[1], 3);
    Frame();
    EXPECT_EQ(record->carStates[1], 0);

    // A car leaving right after entering waits in state 1 for its return.
    Place(0, vector3df(1.0f, 0.0f, 0.0f));
    Frame();
    Place(0, vector3df(50.0f, 0.0f, 0.0f));
    // Leave needs state 2, and this car had one frame inside, so nothing starts and its state
    // stays at 1 instead of going on to 3.
    Frame();
    EXPECT_EQ(record->carStates[0], 1);
    EXPECT_FALSE(Started(kLeave, 0));

    // A rewind end clears the states: a car standing inside enters again.
    Place(1, vector3df(1.0f, 0.0f, 0.0f));
    Frame();
    Frame();
    ASSERT_EQ(record->carStates[1], 2);
    // Without the clearing, car 1 would stay in state 2 and no new entry would be seen; with it
    // the next frame starts from 0 and goes to 1.
    zones->OnRewindEnd();
    Frame();
    EXPECT_EQ(record->carStates[1], 1);
}

TEST_F(ZoneTest, FiltersOfCarStageAndPlayer) {
    Racers(4, 2);
    for (int i = 0; i < 4; ++i) Place(i, vector3df(1.0f, 0.0f, 0.0f));
    Zone one;
    one.type = 21;
    one.car = "3";
    ASSERT_TRUE(LoadZone(one));
    Frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Started(kEnter, i), i == 3) << "car " << i;

    Zone staged;
    staged.stage = 2;
    ASSERT_TRUE(LoadZone(staged));
    // Car 0 is one lap short of stage 2. It stands in the zone the whole time, and the filter
    // holds it back before its state changes, so raising its lap later still counts as an entry.
    GetRacer(0)->SetLap(1);
    GetRacer(1)->SetLap(2);
    Frame();
    EXPECT_FALSE(Started(kEnter, 0));
    EXPECT_TRUE(Started(kEnter, 1));
    GetRacer(0)->SetLap(2);
    Frame();
    EXPECT_TRUE(Started(kEnter, 0)) << "reacts once the car reaches the stage";

    Zone players;
    players.playersOnly = true;
    ASSERT_TRUE(LoadZone(players));
    Frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Started(kEnter, i), i == 2) << "only the local player, car " << i;

    // A car whose id has no slot of the record (30) is ignored; one whose id
    // is past the racer count (7 of six racers) keeps its state in its slot.
    auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
    track.AddRacer(new ZoneRacer(false, 30));
    track.AddRacer(new ZoneRacer(false, 7));
    // Place goes by index, and the new cars are 4 and 5 there, with ids 30 and 7. Of the slots
    // from 4 up only slot 7 may change: the state is stored under the id, not under index 5.
    Place(4, vector3df(1.0f, 0.0f, 0.0f));
    Place(5, vector3df(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(LoadZone(Zone{}));
    Frame();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Started(kEnter, i));
    for (int slot = 4; slot < TriggerZoneRecord::kCarSlots; ++slot)
        EXPECT_EQ(dynamic_cast<TriggerZone*>(type(19))->GetRecords()[0]->carStates[slot], slot == 7 ? 1 : 0) << slot;

    ASSERT_TRUE(LoadZone(Zone{}));
    type(19)->SetEnabled(0, false);
    Frame();
    EXPECT_FALSE(Started(kEnter, 0)) << "a disabled zone";
}

TEST_F(ZoneTest, CrashBoxesWreckEveryFrameInsideAndStartNoLeave) {
    Racers(1);
    Zone crash;
    crash.type = 22;
    ASSERT_TRUE(LoadZone(crash));
    RaceCar* car = GetRacer(0);
    Place(0, vector3df(1.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_EQ(car->GetDamageState(), 8);
    EXPECT_TRUE(Started(kEnter, 0));
    // Clearing the damage by hand shows that the box acts on the next frame inside too, not just
    // on entry. After two frames inside, an ordinary zone would start its leave cinematic, so the
    // last check tells the two kinds apart.
    car->SetDamageState(0, true);
    Frame();
    EXPECT_EQ(car->GetDamageState(), 8) << "wrecked again";
    Place(0, vector3df(50.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_FALSE(Started(kLeave, 0));
}

// A halted race moves no zone; a restart enables every zone again and
// clears the car states, so a car standing inside enters once more.
TEST_F(ZoneTest, AHaltedRaceMovesNoZoneAndARestartEnablesEveryZoneAgain) {
    Racers(1);
    ASSERT_TRUE(LoadZone(Zone{}));
    const TriggerZoneRecord* record = dynamic_cast<TriggerZone*>(type(19))->GetRecords().at(0);
    Place(0, vector3df(1.0f, 0.0f, 0.0f));
    kit.game().SetRaceHalted(true);
    Frame();
    EXPECT_FALSE(Started(kEnter, 0));
    EXPECT_EQ(record->carStates[0], 0);
    kit.game().SetRaceHalted(false);
    Frame();
    Frame();
    EXPECT_TRUE(Started(kEnter, 0));
    EXPECT_EQ(record->carStates[0], 2);

    // The car is in state 2 here. Disabling freezes that value rather than clearing it; the
    // restart sets it to 0 and also enables the zone, so the next frame counts as a new entry.
    type(19)->SetEnabled(0, false);
    Frame();
    EXPECT_EQ(record->carStates[0], 2) << "a disabled zone keeps its states";
    objects()->ResetForRestart();
    EXPECT_TRUE(instance(19, 0)->m_bEnabled);
    EXPECT_EQ(record->carStates[0], 0);
    Frame();
    EXPECT_EQ(record->carStates[0], 1) << "entered again";
}

class ZoneMultiplayerTest : public ZoneTest {
protected:
    void SetUp() override {
        ZoneTest::SetUp();
        Racers(2, 0);
        Place(0, vector3df(50.0f, 0.0f, 0.0f));
        comms = std::make_unique<Comms>(MpManager::GetInstance());
        MpManager::GetInstance()->m_pComms = comms.get();
    }
    std::unique_ptr<Comms> comms;
};

TEST_F(ZoneMultiplayerTest, FireLocallyStartsAtOnceAndOnlyForTheLocalPlayerWhenPlayersOnly) {
    comms->m_isServer = false;
    // With the fire-locally flag even a client starts the cinematic itself, in the same frame and
    // without a pending event. Lacking the flag, a client would start nothing.
    ASSERT_TRUE(LoadZone(Zone{}, true));
    Place(1, vector3df(1.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_TRUE(Started(kEnter, 1));
    EXPECT_TRUE(objects()->GetPendingEvents().empty());

    Zone players;
    players.playersOnly = true;
    ASSERT_TRUE(LoadZone(players, true));
    MpManager::GetInstance()->m_players[0].status = 1;
    MpManager::GetInstance()->m_players[0].playerId = 0;
    MpManager::GetInstance()->m_players[1].status = 1;
    MpManager::GetInstance()->m_players[1].playerId = 1;
    Place(0, vector3df(1.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_TRUE(Started(kEnter, 0));
    EXPECT_FALSE(Started(kEnter, 1)) << "an active remote player's car, but not the local one";
}

// On the server a players-only zone starts its cinematic only for the cars
// of active players: car 1, whose player slot is free, starts nothing.
TEST_F(ZoneMultiplayerTest, APlayersOnlyZoneCountsOnlyTheCarsOfActivePlayers) {
    comms->m_isServer = true;
    MpManager* mp = MpManager::GetInstance();
    mp->m_players[0].status = 1;
    mp->m_players[0].playerId = 0;
    mp->m_players[1].status = 0;
    mp->m_players[1].playerId = 1;
    Zone players;
    players.playersOnly = true;
    ASSERT_TRUE(LoadZone(players));
    Place(0, vector3df(1.0f, 0.0f, 0.0f));
    Place(1, vector3df(-1.0f, 0.0f, 0.0f));
    // Car 1 is inside the zone but is filtered out before its state is touched, so its slot stays
    // 0 and just car 0 is queued.
    Frame();
    ASSERT_EQ(objects()->GetPendingEvents().size(), 1u);
    EXPECT_EQ(objects()->GetPendingEvents()[0].value, 0);
    EXPECT_EQ(dynamic_cast<TriggerZone*>(type(19))->GetRecords().at(0)->carStates[1], 0);
}

TEST_F(ZoneMultiplayerTest, TheServerQueuesTheStartAndClientsIgnoreTheirOwnDecision) {
    comms->m_isServer = false;
    ASSERT_TRUE(LoadZone(Zone{}));
    Place(1, vector3df(1.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_FALSE(Started(kEnter, 1));
    EXPECT_TRUE(objects()->GetPendingEvents().empty());

    comms->m_isServer = true;
    // Loading the zone again clears the car's state, so car 1, which has not moved, enters once
    // more, now on the server.
    ASSERT_TRUE(LoadZone(Zone{}));
    Frame();
    ASSERT_EQ(objects()->GetPendingEvents().size(), 1u);
    const LevelObjectContainer::PendingEvent queued = objects()->GetPendingEvents()[0];
    EXPECT_EQ(queued.key, kEnter);
    EXPECT_EQ(queued.value, 1);
    EXPECT_FALSE(Started(kEnter, 1)) << "not before 300 ms";
    // Moving the base back by 301 makes the synchronised time read 301 ms later, just past the
    // delay of 300, without waiting in the test.
    MpManager::GetInstance()->m_syncBaseTime -= 301;
    Frame();
    EXPECT_TRUE(Started(kEnter, 1));
    EXPECT_TRUE(objects()->GetPendingEvents().empty());
}

// The server queues and sends a start only for an id a cinematic carries,
// whole: ids that agree with one in their low 16 bits name nothing.
TEST_F(ZoneMultiplayerTest, TheServerSendsNoStartForAnIdNoCinematicCarries) {
    comms->m_isServer = true;
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(race, nullptr);
    // 50 + 65536 = 65586 and 50 - 65536 = -65486 both have 50 in their low 16 bits, so a
    // comparison cut to 16 bits would accept them. 57 is a plain unknown id.
    const struct {
        int enter;
        std::size_t sent;
    } cases[] = {{kEnter, 1}, {kEnter + 65536, 0}, {kEnter - 65536, 0}, {kEnter + 7, 0}};
    for (const auto& c : cases) {
        Zone zone;
        zone.enter = c.enter;
        ASSERT_TRUE(LoadZone(zone));
        Place(1, vector3df(50.0f, 0.0f, 0.0f));
        Frame();
        race->ResetCommandBuffers();
        Place(1, vector3df(1.0f, 0.0f, 0.0f));
        Frame();
        EXPECT_EQ(objects()->GetPendingEvents().size(), c.sent) << c.enter;
        // A start goes out when it is raised and again from the pending list.
        EXPECT_EQ(testsupport::QueuedMessages(*race, mp::MP_MESSAGE_OBJECTEVENT, false).size(), 2 * c.sent)
            << c.enter;
        race->ResetCommandBuffers();
    }
}

// Two cars enter one after the other: the server sends the new start when
// it is raised, then the starts again in the order the cars entered, the
// older one first.
TEST_F(ZoneMultiplayerTest, TheServerSendsANewStartAtOnceAndResendsStartsInTheOrderTheCarsEntered) {
    comms->m_isServer = true;
    ASSERT_TRUE(LoadZone(Zone{}));
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(race, nullptr);
    Place(1, vector3df(1.0f, 0.0f, 0.0f));
    Frame();
    Place(0, vector3df(-1.0f, 0.0f, 0.0f));
    // The messages of car 1's own entry are dropped here. What is read below is one frame's
    // output: car 0's start at once, then the pending list from back to front, since new starts
    // are put at its front.
    race->ResetCommandBuffers();
    Frame();
    const auto events = testsupport::QueuedMessages(*race, mp::MP_MESSAGE_OBJECTEVENT, false);
    race->ResetCommandBuffers();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) ASSERT_EQ(event.size(), 9u);
    EXPECT_EQ(events[0][8], 0) << "car 0's start, sent as it is raised";
    EXPECT_EQ(events[1][8], 1) << "car 1 entered first";
    EXPECT_EQ(events[2][8], 0);
    ASSERT_EQ(objects()->GetPendingEvents().size(), 2u);
    EXPECT_EQ(objects()->GetPendingEvents().front().value, 0) << "the newest start at the front";
}

} // namespace
