// The rewind history over the real game: the race clock, recording and
// availability, the event log and its hand-over to the entities, snapshots,
// the stepping rules at both limits, the end of a rewind and the body-state
// recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/RaceWorld.h"
#include "Network/MpManager.h"
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysBroadphase.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysWorld.h"
#include "WorldTestSupport.h"
#include "application/StateManager.h"
#include "cars/TrafficCar.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "states/ScreenTable.h"
#include "sound/SoundManager.h"
#include "world/RaceInterpolator.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "zorvex/core/quaternion.h"

namespace {

// A rewind entity that logs what the manager hands it.
class LogEntity : public RewindEntity {
public:
    // The kind decides which calls the manager makes. Event-replay entities get OnRewindStep,
    // while bracketed ones get OnRewindStartBracketed ahead of the common start.
    explicit LogEntity(int kind) { m_kind = kind; }
    ~LogEntity() override {
        // The manager calls its entities through pointers, so a registered one has to leave before
        // its memory goes. The id is -1 once unregistered, which keeps a test's own Unregister
        // from being repeated here.
        if (GetRewindId() >= 0) Unregister(false);
    }
    void OnRewindStart() override { log.push_back("start"); }
    void OnRewindEnd() override { log.push_back("end"); }
    void OnRewindStartBracketed() override { log.push_back("startBracketed"); }
    // A null list is a normal call that means no events for this step; it still counts in steps.
    // The codes pile up in received over several steps until a test clears it.
    void OnRewindStep(const RewindEventList* events, int stepMs) override {
        ++steps;
        lastWasNull = events == nullptr;
        lastStep = stepMs;
        if (events)
            for (const RewindEvent* ev : *events) received.push_back(ev->words[1]);
    }
    // Records an event with this code at the current race clock.
    void Record(int code) {
        RewindEvent ev;
        // Word 1 carries the test's code, which OnRewindStep reads back, and word 8 the id that
        // ties the event to its entity. The number in word 0 and the time are filled in by the
        // manager.
        ev.words[1] = code;
        ev.words[8] = GetRewindId();
        RewindManager::GetInstance()->RecordEvent(&ev, m_kind);
    }
    std::vector<std::string> log;
    std::vector<int> received;
    int steps = 0;
    bool lastWasNull = false;
    int lastStep = 0;
};

// Common ground of the rewind tests: the shared manager, with the race clock set to 0. Calling the
// manager's Update adds recorded time but does not move the race clock. A test that needs both in
// step uses Record; the others set g_raceClockMs by hand, which lets them place events and
// snapshots at exact times.
class RewindTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        rm = RewindManager::GetInstance();
        g_raceClockMs = 0;
    }
    void TearDown() override {
        StopSlowMotion();
        // The interpolator is shared and keeps pointers to registered bodies, so it is emptied
        // before the next test.
        GetRaceInterpolator()->Clear();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    TrackScene& LoadTrack(int racers) { return worldtest::LoadTrackScene(kit, racers); }
    // Records ms of history in frames of frameMs, the race clock following.
    void Record(int ms, int frameMs = 100) {
        for (int t = 0; t < ms; t += frameMs) {
            // The clock moves first, so a snapshot taken inside Update is stamped with the time at
            // the end of the frame.
            g_raceClockMs += frameMs;
            rm->Update(frameMs);
        }
    }
    // The sound pitch shows the direction of a rewind: the tests expect 0.4 going back, 1.2
    // pressing forward and 1.0 once it has ended.
    float Pitch() const { return SoundManager::GetInstance()->GetGlobalPitch(); }

    RewindManager* rm = nullptr;
};

TEST_F(RewindTest, TheRaceClockFollowsTheGameFramesAndStandsWhileFrozen) {
    // One frame runs before the clock is read, and the checks compare differences: two frames of
    // 40 give 80, frozen frames add nothing, and one more gives 120, so the frozen time is not
    // caught up later.
    kit.RunFrames(1, 40);
    const int clock = GetRaceClock();
    kit.RunFrames(2, 40);
    EXPECT_EQ(GetRaceClock() - clock, 80);
    rm->SetFrozen(true);
    kit.RunFrames(2, 40);
    EXPECT_EQ(GetRaceClock() - clock, 80);
    rm->SetFrozen(false);
    kit.RunFrames(1, 40);
    EXPECT_EQ(GetRaceClock() - clock, 120);
}

TEST_F(RewindTest, AvailabilityNeedsRecordingRewindsAndNoFreeze) {
    LoadTrack(1);
    rm->Update(3000);
    // 3,000 + 98 = 3,098 ms is just too little; the one millisecond added below makes a rewind
    // available.
    rm->Update(98);
    EXPECT_EQ(rm->GetRecordedTime(), 3098);
    EXPECT_FALSE(rm->IsRecordingAvailable());
    rm->Update(1);
    EXPECT_TRUE(rm->IsRecordingAvailable());
    rm->SetRewindsPerRace(0);
    EXPECT_FALSE(rm->IsRecordingAvailable()) << "no rewinds left";
    rm->SetRewindsPerRace(3);
    rm->SetFrozen(true);
    EXPECT_FALSE(rm->IsRecordingAvailable());

    MpManager* mp = MpManager::GetInstance();
    mp->MP_CreateComms();
    // Unfreezing has no effect while the multiplayer connection exists, so the flag set above
    // stays. The same call works after the disconnect.
    rm->SetFrozen(false);
    EXPECT_TRUE(rm->IsFrozen()) << "a multiplayer game keeps the history frozen";
    mp->MP_Disconnect();
    rm->SetFrozen(false);
    EXPECT_FALSE(rm->IsFrozen());
}

TEST_F(RewindTest, NothingIsRecordedWithoutALoadedScene) {
    // LoadTrack was not called, so even 5,000 ms add neither recorded time nor a snapshot.
    rm->Update(5000);
    EXPECT_EQ(rm->GetRecordedTime(), 0);
    EXPECT_EQ(rm->GetNextSlot(), 0);
}

TEST_F(RewindTest, FrozenUpdateRecordsExpiresAndSnapshotsNothing) {
    LoadTrack(1);
    LogEntity entity(RewindEntity::kEventReplay);
    entity.Register();
    g_raceClockMs = 1000;
    entity.Record(7);
    rm->SetFrozen(true);
    // Refused because of the freeze; the count below stays at the one event recorded before it.
    entity.Record(8);
    // The first event is now 29 seconds old, well past the ten-second limit, yet it must survive
    // an update made while frozen.
    g_raceClockMs = 30000;
    rm->Update(2000);
    EXPECT_EQ(rm->GetEventCount(), 1);
    EXPECT_EQ(rm->GetRecordedTime(), 0);
    EXPECT_EQ(rm->GetNextSlot(), 0);
    rm->SetFrozen(false);
    // The first update after the freeze does the work that was held back: the old event expires
    // and one snapshot is taken.
    rm->Update(1001);
    EXPECT_EQ(rm->GetEventCount(), 0);
    EXPECT_EQ(rm->GetNextSlot(), 1);
}

TEST_F(RewindTest, OneSnapshotPerLongFrameAndNoneAtExactlyTheInterval) {
    LoadTrack(1);
    // 600 ms cover two intervals of 250, but one update takes one snapshot. The whole intervals
    // are dropped and 600 - 500 = 100 ms carry over.
    rm->Update(600);
    EXPECT_EQ(rm->GetNextSlot(), 1);
    EXPECT_EQ(rm->GetSnapshotAccumulator(), 100);
    rm->Reset();
    // After the reset the accumulator starts from 0, so this is exactly one interval. The
    // accumulated time has to exceed it, which the next millisecond does.
    rm->Update(250);
    EXPECT_EQ(rm->GetNextSlot(), 0);
    rm->Update(1);
    EXPECT_EQ(rm->GetNextSlot(), 1);
}

TEST_F(RewindTest, RegistrationGivesIdsOnceAndNewOnesAfterUnregistering) {
    LogEntity entity(RewindEntity::kEventReplay);
    // Register returns 0 on success and -1 if the entity is registered already. Ids are not handed
    // out again: after unregistering, the same object gets the next number.
    EXPECT_EQ(entity.Register(), 0);
    const int first = entity.GetRewindId();  // after the game's own entities (the level-object types)
    EXPECT_GE(first, 0);
    EXPECT_EQ(entity.Register(), -1);
    entity.Unregister(false);
    EXPECT_EQ(entity.GetRewindId(), -1);
    EXPECT_EQ(entity.Register(), 0);
    EXPECT_EQ(entity.GetRewindId(), first + 1);
}

TEST_F(RewindTest, EventsAreNumberedStampedAndExpireAfterTenSeconds) {
    LoadTrack(1);
    LogEntity entity(RewindEntity::kEventReplay);
    entity.Register();
    // Both events get the same time, so it is the running number that tells them apart.
    g_raceClockMs = 12000;
    entity.Record(5);
    entity.Record(6);
    ASSERT_EQ(rm->GetEventCount(), 2);
    EXPECT_EQ(rm->GetEvents().front().words[0], 0);
    EXPECT_EQ(rm->GetEvents().back().words[0], 1);
    EXPECT_EQ(rm->GetEvents().front().Time(), 12000);
    // An event from 12,000 is kept at an age of 9,999 ms and dropped at exactly 10,000, when the
    // clock reads 22,000.
    g_raceClockMs = 21999;
    rm->Update(1001);
    EXPECT_EQ(rm->GetEventCount(), 2);
    g_raceClockMs = 22000;
    rm->Update(1000);
    EXPECT_EQ(rm->GetEventCount(), 0);

    // The numbering runs on although the list is empty, so this event is number 2. RemoveEvent
    // needs both the entity and the number to match; 99 matches nothing and is ignored.
    entity.Record(9);
    rm->RemoveEvent(entity.GetRewindId(), 99);
    EXPECT_EQ(rm->GetEventCount(), 1);
    rm->RemoveEvent(entity.GetRewindId(), 2);
    EXPECT_EQ(rm->GetEventCount(), 0);
}

TEST_F(RewindTest, StepsHandOverHalfOpenIntervals) {
    LogEntity entity(RewindEntity::kEventReplay);
    entity.Register();
    g_raceClockMs = 4990;
    entity.Record(4990);
    g_raceClockMs = 5000;
    entity.Record(5000);
    const int id = entity.GetRewindId();
    RewindEventList out;
    // The time passed in is the one reached after the step. Going back takes in the new time but
    // not the old one, so the event at 4,990 is found and the one at 5,000 is not.
    ASSERT_TRUE(rm->CollectStepEvents(id, 4990, 10, &out)) << "back from 5,000 to 4,990";
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->Time(), 4990);
    // Going forward also includes the new time and leaves out the old one. Steps that follow each
    // other in one direction therefore hand over an event on their shared edge once.
    ASSERT_TRUE(rm->CollectStepEvents(id, 5000, -10, &out)) << "forward from 4,990 to 5,000";
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->Time(), 5000);
    // The null entry makes it visible whether the list was touched. A zero step returns before
    // clearing it, while a step that finds no events for the id empties it.
    out.push_back(nullptr);
    EXPECT_FALSE(rm->CollectStepEvents(id, 5000, 0, &out));
    EXPECT_EQ(out.size(), 2u) << "a zero step leaves the list alone";
    EXPECT_FALSE(rm->CollectStepEvents(id + 1, 4990, 10, &out));
    EXPECT_TRUE(out.empty());
}

TEST_F(RewindTest, BracketingEventsAroundATime) {
    LogEntity entity(RewindEntity::kBracketed);
    entity.Register();
    for (int t : {1000, 2000, 3000}) {
        g_raceClockMs = t;
        entity.Record(t);
    }
    RewindEvent before;
    RewindEvent after;
    rm->FindBracketingEvents(entity.GetRewindId(), 2000, &before, &after);
    EXPECT_EQ(before.Time(), 2000) << "an event exactly at t goes to before";
    EXPECT_EQ(after.Time(), 3000);
    // No event lies at or before 500, so the caller's event must be left as it was; the time of -5
    // shows that. The first event at 1,000 still goes to after.
    RewindEvent untouched;
    untouched.words[9] = -5;
    rm->FindBracketingEvents(entity.GetRewindId(), 500, &untouched, &after);
    EXPECT_EQ(untouched.Time(), -5);
    EXPECT_EQ(after.Time(), 1000);
}

TEST_F(RewindTest, UnregisteringDropsOrKeepsTheEntitysEvents) {
    LogEntity dropping(RewindEntity::kEventReplay);
    LogEntity keeping(RewindEntity::kEventReplay);
    dropping.Register();
    keeping.Register();
    // The events of the two entities alternate in the log, so dropping one entity's events has to
    // remove entries on both sides of the other's.
    dropping.Record(1);
    keeping.Record(2);
    dropping.Record(3);
    // The id is read before unregistering because it turns to -1 then, while a kept event goes on
    // carrying the old one.
    const int keptId = keeping.GetRewindId();
    dropping.Unregister(false);
    EXPECT_EQ(rm->GetEventCount(), 1);
    keeping.Unregister(true);
    ASSERT_EQ(rm->GetEventCount(), 1);
    EXPECT_EQ(rm->GetEvents().front().EntityId(), keptId);
}

// A history of 5,000 ms recorded with the race clock from 0 to 5,000 and
// one racer moving along x with the clock (x = clock / 100).
class RewindStepTest : public RewindTest {
protected:
    void SetUp() override {
        RewindTest::SetUp();
        LoadTrack(1);
        for (int t = 0; t < 5000; t += 50) {
            g_raceClockMs += 50;
            // The racer moves before the update, so a snapshot holds the position that belongs to
            // its clock. As x grows evenly, a blended position can be checked against clock / 100.
            GetRacer(0)->SetPosition({static_cast<float>(g_raceClockMs) / 100.0f, 0.0f, 0.0f});
            rm->Update(50);
        }
        // More than the 4,000 ms that one rewind may go back, so the stepping tests meet that
        // budget and not the start of the recording.
        ASSERT_EQ(rm->GetRecordedTime(), 5000);
    }
};

TEST_F(RewindStepTest, StartTakesARewindAndCallsEveryEntity) {
    LogEntity bracketed(RewindEntity::kBracketed);
    LogEntity replay(RewindEntity::kEventReplay);
    bracketed.Register();
    replay.Register();
    rm->StartRewind(-1);
    ASSERT_TRUE(rm->IsRewinding());
    EXPECT_EQ(rm->GetRewindsLeft(), 2);
    // The budget is 4,000 ms although 5,000 were recorded. The recorded time drops to 0 at the
    // start, so another rewind needs fresh recording.
    EXPECT_EQ(rm->GetBackBudget(), 4000);
    EXPECT_EQ(rm->GetRecordedTime(), 0);
    // A bracketed entity is called twice, with its own call first; a replay entity gets the plain
    // start alone.
    EXPECT_EQ(bracketed.log, (std::vector<std::string>{"startBracketed", "start"}));
    EXPECT_EQ(replay.log, (std::vector<std::string>{"start"}));
    rm->StepRewind(0);
    EXPECT_EQ(replay.steps, 1);
    EXPECT_TRUE(replay.lastWasNull) << "a zero step hands over nothing";
    EXPECT_EQ(bracketed.steps, 0) << "bracketed entities get their own call";
    rm->StartRewind(-1);
    EXPECT_EQ(rm->GetRewindsLeft(), 2) << "a running rewind took its rewind already";
}

TEST_F(RewindStepTest, TheOldestLimitCutsAndHoldsTheStep) {
    rm->StartRewind(-1);
    const int start = rm->GetRewindClock();
    // 400 steps of 10 use up the 4,000 ms exactly. None of them was cut, so the limit state is
    // still 0; it takes a further step to reach the limit.
    for (int i = 0; i < 400; ++i) rm->StepRewind(10);
    EXPECT_EQ(rm->GetRewindClock(), start - 4000);
    EXPECT_EQ(rm->GetLimitState(), 0);
    EXPECT_FLOAT_EQ(Pitch(), 0.4f);
    EXPECT_TRUE(g_bRewindBackwards);
    rm->StepRewind(10);
    EXPECT_EQ(rm->GetRewindClock(), start - 4000) << "the 401st step is cut to 0";
    EXPECT_EQ(rm->GetLimitState(), 1);
    EXPECT_EQ(rm->GetTimeScale(), 0.0f);
    EXPECT_EQ(rm->GetLimitCountdown(), 1000);

    // While held, a step towards the limit takes its length off the countdown, 1,000 - 10 = 990.
    rm->StepRewind(10);
    EXPECT_EQ(rm->GetRewindClock(), start - 4000) << "pressing against the limit moves nothing";
    EXPECT_EQ(rm->GetLimitCountdown(), 990);
    // Going forward by 10 frees the rewind at once and gives those 10 ms back to the budget.
    rm->StepRewind(-10);
    EXPECT_EQ(rm->GetRewindClock(), start - 3990) << "stepping away leaves the limit";
    EXPECT_EQ(rm->GetLimitState(), 0);
    EXPECT_FALSE(g_bRewindBackwards);
    EXPECT_EQ(rm->GetBackBudget(), 10);
    rm->StepRewind(25);
    EXPECT_EQ(rm->GetRewindClock(), start - 4000) << "+25 against a budget of 10 moves 10";
    EXPECT_EQ(rm->GetLimitState(), 1);
    // The net step is the distance from where the rewind started: 4,000 back, 10 forward and the
    // 10 that were left.
    EXPECT_EQ(rm->GetNetStep(), 4000);
}

TEST_F(RewindStepTest, ForwardPastTheStartStopsOnIt) {
    rm->StartRewind(-1);
    const int start = rm->GetRewindClock();
    rm->StepRewind(100);
    // Of the 250 ms asked for, 100 lead back to the start; the rest is cut off, the limit state is
    // set and the budget is full again.
    rm->StepRewind(-250);
    EXPECT_EQ(rm->GetRewindClock(), start);
    EXPECT_EQ(rm->GetNetStep(), 0);
    EXPECT_EQ(rm->GetLimitState(), 1);
    EXPECT_EQ(rm->GetBackBudget(), 4000);
}

TEST_F(RewindStepTest, AutoEndCountsDownWhilePressingAgainstALimit) {
    rm->StartRewind(-1);
    rm->StepRewind(-30);  // against the start: cut to 0, held
    ASSERT_EQ(rm->GetLimitState(), 1);
    // The step that first met the limit only set the countdown to 1,000. 33 steps of 30 take off
    // 990 and leave 10; the next one takes it below zero and ends the rewind.
    for (int i = 0; i < 33; ++i) rm->StepRewind(-30);
    EXPECT_EQ(rm->GetLimitCountdown(), 10);
    EXPECT_TRUE(rm->IsRewinding());
    rm->StepRewind(-30);
    EXPECT_FALSE(rm->IsRewinding());
    EXPECT_FLOAT_EQ(Pitch(), 1.0f);
    // Outside a rewind the budget reads -1, which sets it apart from a budget that is used up.
    EXPECT_EQ(rm->GetBackBudget(), -1);

    // The first rewind cleared the recorded time, so enough has to be recorded again before a
    // second one can start.
    Record(3100);
    rm->SetAutoEnd(false);
    rm->StartRewind(-1);
    // 100 steps of 30 press for about 3,000 ms, three times the countdown that would otherwise end
    // the rewind.
    for (int i = 0; i < 100; ++i) rm->StepRewind(-30);
    EXPECT_TRUE(rm->IsRewinding()) << "without auto end the hold lasts";
    EXPECT_FLOAT_EQ(Pitch(), 1.2f);
    rm->StopRewind();
    EXPECT_FALSE(rm->IsRewinding());
}

// A countdown that lands exactly on 0 is not below it: the rewind holds,
// and with the countdown spent, further steps against the limit leave it so.
TEST_F(RewindStepTest, AnAutoEndCountdownLandingOnZeroHolds) {
    rm->StartRewind(-1);
    rm->StepRewind(-25);  // against the start: cut to 0, held
    ASSERT_EQ(rm->GetLimitState(), 1);
    ASSERT_EQ(rm->GetLimitCountdown(), 1000);
    // 40 * 25 = 1,000 uses up the countdown without going below zero, unlike steps of 30, which
    // skip past 0.
    for (int i = 0; i < 40; ++i) rm->StepRewind(-25);
    EXPECT_EQ(rm->GetLimitCountdown(), 0);
    EXPECT_TRUE(rm->IsRewinding());
    for (int i = 0; i < 10; ++i) rm->StepRewind(-25);
    EXPECT_EQ(rm->GetLimitCountdown(), 0);
    EXPECT_TRUE(rm->IsRewinding()) << "a spent countdown no longer runs";
    rm->StopRewind();
}

TEST_F(RewindStepTest, StepsDeliverOnlyEachEntitysOwnEventsInTimeOrder) {
    LogEntity a(RewindEntity::kEventReplay);
    LogEntity b(RewindEntity::kEventReplay);
    a.Register();
    b.Register();
    // The clock is set back by hand to place events inside the recorded history and returned to
    // 5,000 before the rewind starts from it.
    g_raceClockMs = 4980;
    a.Record(1);
    b.Record(2);
    g_raceClockMs = 4990;
    a.Record(3);
    g_raceClockMs = 5000;
    rm->StartRewind(-1);
    // Steps to 4,985 and so passes the event at 4,990, which belongs to a; b is still called, with
    // a null list.
    rm->StepRewind(15);
    EXPECT_EQ(a.received, (std::vector<int>{3}));
    EXPECT_TRUE(b.received.empty());
    EXPECT_TRUE(b.lastWasNull);
    // Steps on to 4,975 and passes 4,980, where both entities have an event. The event at 4,990 is
    // not delivered again.
    rm->StepRewind(10);
    EXPECT_EQ(a.received, (std::vector<int>{3, 1}));
    EXPECT_EQ(b.received, (std::vector<int>{2}));
    a.received.clear();
    rm->StepRewind(-25);
    EXPECT_EQ(a.received, (std::vector<int>{1, 3})) << "forward again: ascending time";
}

TEST_F(RewindStepTest, AnEntityUnregisteringDuringARewindLeavesTheCursorUsable) {
    LogEntity a(RewindEntity::kEventReplay);
    LogEntity b(RewindEntity::kEventReplay);
    a.Register();
    b.Register();
    for (int t : {4900, 4950, 5000}) {
        g_raceClockMs = t;
        // b records first at each time, so a's event at 5,000 is the last in the log.
        b.Record(t);
        a.Record(t);
    }
    rm->StartRewind(-1);  // the cursor stands on a's event at 5,000
    // Removes a's three events, among them the one the cursor stands on. The cursor has to move to
    // an event that remains, or the steps below would follow a removed entry.
    a.Unregister(false);
    EXPECT_EQ(rm->GetEventCount(), 3);
    // The step covers 4,800 up to but not including 5,000, so the event at 5,000 is left out.
    // Inside one step the events come in ascending time even when going back.
    rm->StepRewind(200);
    EXPECT_EQ(b.received, (std::vector<int>{4900, 4950}));
    b.received.clear();
    // Forward over the same stretch the upper edge is included, so b's event at 5,000 arrives now.
    rm->StepRewind(-200);
    EXPECT_EQ(b.received, (std::vector<int>{4900, 4950, 5000}));
}

TEST_F(RewindStepTest, RacersFollowTheClockBetweenSnapshots) {
    rm->StartRewind(-1);
    // The expected x is worked out from the rewind clock, which holds between two snapshots as
    // well because the racer moved evenly.
    rm->StepRewind(1000);
    // The snapshots lie 300 ms apart; the racer moves with the clock.
    EXPECT_NEAR(GetRacer(0)->GetPosition().X, static_cast<float>(rm->GetRewindClock()) / 100.0f, 0.01f);
}

// Snapshots at 7,000 and 7,250 with the racers and a traffic car at x = 0
// and then x = 10.
class RewindEndTest : public RewindTest {
protected:
    void SetUp() override {
        RewindTest::SetUp();
        LoadTrack(2);
        traffic = new TrafficCar(-1, nullptr, 0, Car::kAI);
        traffic->SetVisible(true);
        kit.game().GetTrafficManager()->AddCar(traffic);
        // One update passes the recording time that a rewind needs, without having to run many
        // frames.
        rm->Update(4000);  // enough recording; one snapshot at clock 0
        TakeSnapshots();
    }
    // The two snapshots, racer 0 crashed and racer 1 on oil in the first.
    void TakeSnapshots() {
        // TakeSnapshot stores the world as it stands, so positions, flags and clock have to be set
        // before each of the two calls.
        Place(0.0f);
        g_raceClockMs = 7000;
        GetRacer(0)->m_damageFlags = RewindManager::kCrashedFlag;
        GetRacer(1)->m_stateFlags = 0x2000;
        rm->TakeSnapshot();
        Place(10.0f);
        // The flags are cleared for the second snapshot, so after a rewind they tell which of the
        // two was restored.
        GetRacer(0)->m_damageFlags = 0;
        GetRacer(1)->m_stateFlags = 0;
        g_raceClockMs = 7250;
        rm->TakeSnapshot();
    }
    void Place(float x) {
        GetRacer(0)->SetPosition({x, 0, 0});
        GetRacer(1)->SetPosition({x, 1, 0});
        traffic->SetPosition({x, 2, 0});
        // The model position is kept apart from the car's position and is blended on its own, so
        // both have to be set.
        traffic->m_nodePosition = {x, 2, 0};
        CameraManager* camera = kit.game().GetScene()->GetCameraManager();
        // The camera node is made on first use; later calls move the existing one.
        if (!camera->GetCameraNode()) camera->SetupCamera(CAMKIND_FREE, nullptr, nullptr, nullptr);
        ASSERT_NE(camera->GetCameraNode(), nullptr);
        camera->GetCameraNode()->setPosition({x, 3, 0});
        camera->GetCameraNode()->setFovy(1.0f);
    }
    TrafficCar* traffic = nullptr;
};

TEST_F(RewindEndTest, EndRestoresTheNearerSnapshot) {
    struct Case {
        int step;
        float x;
    };
    // From 7,250, a step of 150 leads to 7,100, nearer to 7,000, so x is 0. A step of 50 leads to
    // 7,200, nearer to 7,250, so x is 10. A step of 125 lands halfway, and the older snapshot
    // wins.
    for (const Case& c : {Case{150, 0.0f}, Case{50, 10.0f}, Case{125, 0.0f}}) {
        SCOPED_TRACE(c.step);
        // The rewind of the previous round used up the recorded time, so it is built up again
        // before the next start.
        rm->Update(4000);
        g_raceClockMs = 7250;
        const int left = rm->GetRewindsLeft();
        rm->StartRewind(-1);
        ASSERT_TRUE(rm->IsRewinding());
        rm->StepRewind(c.step);
        // 55 occurs in neither snapshot, so a correct x afterwards can only come from EndRewind
        // restoring one.
        Place(55.0f);
        rm->EndRewind();
        EXPECT_FLOAT_EQ(GetRacer(0)->GetPosition().X, c.x);
        EXPECT_FLOAT_EQ(traffic->GetPosition().X, c.x);
        EXPECT_FALSE(rm->IsRecordingAvailable());
        EXPECT_EQ(rm->GetRewindsLeft(), left - 1);
        // put the history back for the next case
        rm->RefillRewinds();
        TakeSnapshots();
    }
}

TEST_F(RewindEndTest, StepsBlendAndACrashedRacerIsPutBackOnTheTrack) {
    // A forced reposition point, which the snapshots keep, shows which
    // racers are put back.
    const zorvex::core::vector3df point(70, 0, 5);
    for (int i = 0; i < 2; ++i) {
        GetRacer(i)->SetRepositionPoint(point);
        GetRacer(i)->SetForceReposition(true);
    }
    // The snapshots from SetUp were taken before the reposition points were set, so they are taken
    // again.
    TakeSnapshots();
    rm->StartRewind(-1);
    // At 7,100 the blend is 100 / 250 = 0.4 of the way from x = 0 to x = 10, which gives 4.
    rm->StepRewind(150);
    EXPECT_FLOAT_EQ(GetRacer(0)->GetPosition().X, 4.0f);
    EXPECT_FLOAT_EQ(traffic->m_nodePosition.X, 4.0f) << "a traffic car's model moves between the snapshots";
    // The nearer snapshot is the one at 7,000, in which racer 0 is crashed and racer 1 on oil.
    // Racer 0 goes to its reposition point with a respawn timer, while racer 1 gets its stored
    // state back.
    rm->EndRewind();
    EXPECT_EQ(GetRacer(0)->GetPosition(), point);
    EXPECT_FLOAT_EQ(GetRacer(0)->GetRespawnTimer(), 2.0f);
    EXPECT_NE(GetRacer(1)->GetPosition(), point) << "on oil is not crashed";
    EXPECT_EQ(GetRacer(1)->m_stateFlags, 0x2000u);
    CameraManager* camera = kit.game().GetScene()->GetCameraManager();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->m_bSnap) << "the camera was reset";
    EXPECT_FLOAT_EQ(camera->m_fSmoothingOverride, 0.2f);
    EXPECT_EQ(camera->m_nSmoothingMs, 1500);
}

TEST_F(RewindEndTest, TheCameraBlendsAndIsRestored) {
    CameraManager* camera = kit.game().GetScene()->GetCameraManager();
    rm->StartRewind(-1);
    rm->StepRewind(150);
    zorvex::scene::ICameraSceneNode* node = camera->GetCameraNode();
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->getPosition().X, 4.0f);
    // Changed after the step, so a field of view of 1 at the end must come from the snapshot.
    node->setFovy(2.0f);
    rm->EndRewind();
    EXPECT_FLOAT_EQ(node->getPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(node->getFovy(), 1.0f);
}

TEST_F(RewindTest, OnlyTheFirstTenRacersAreStored) {
    LoadTrack(11);
    rm->Update(4000);
    // Index 9 is the tenth racer and the last one stored; index 10 is the eleventh.
    GetRacer(10)->SetPosition({3, 0, 0});
    GetRacer(9)->SetPosition({3, 0, 0});
    g_raceClockMs = 500;
    // Starting a rewind also records the present, here at clock 500 with x = 3. The step back to
    // 400 is nearer to that than to the snapshot at 0, so racer 9 returns to 3, while racer 10
    // keeps the 7 set below.
    rm->StartRewind(-1);
    GetRacer(10)->SetPosition({7, 0, 0});
    GetRacer(9)->SetPosition({7, 0, 0});
    rm->StepRewind(100);
    rm->EndRewind();
    EXPECT_FLOAT_EQ(GetRacer(9)->GetPosition().X, 3.0f);
    EXPECT_FLOAT_EQ(GetRacer(10)->GetPosition().X, 7.0f);
}

TEST_F(RewindTest, AClockPastTheOldestSnapshotUsesTheOldest) {
    LoadTrack(1);
    g_raceClockMs = 1000;
    rm->TakeSnapshot();
    g_raceClockMs = 1250;
    rm->TakeSnapshot();
    int older = 0;
    int newer = 0;
    // 900 lies before the oldest snapshot at 1,000, so both slots name that one and a blend
    // between them changes nothing. 1,100 lies between the two.
    rm->FindSnapshotSlots(900, &older, &newer);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 0);
    rm->FindSnapshotSlots(1100, &older, &newer);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 1);
    rm->Reset();
    // With no snapshots left the older slot is -1, which a caller has to check before using it as
    // an index.
    rm->FindSnapshotSlots(1100, &older, &newer);
    EXPECT_EQ(older, -1);
}

// ---- body-state recorder ----------------------------------------------------------

zorvex::core::CMatrix4<float> TurnY(float degrees) {
    zorvex::core::quaternion q;
    // The angle is given in degrees and turned into radians for a rotation about the Y axis.
    q.fromAngleAxis(degrees * 3.14159265f / 180.0f, {0, 1, 0});
    return q.getMatrix();
}

// Registers 251 bodies, one more than the recorder holds. The fixture owns the bodies and the
// recorder just points to them, so TearDown clears the recorder while they still exist.
class BodyRecorderTest : public RewindTest {
protected:
    void SetUp() override {
        RewindTest::SetUp();
        LoadTrack(1);
        ri = GetRaceInterpolator();
        // The recorder is shared; clearing it first makes bodies[0] the first entry and leaves
        // bodies[250] as the one without room.
        ri->Clear();
        for (int i = 0; i < 251; ++i) {
            bodies.push_back(std::make_unique<PhysBody>());
            ri->RegisterBody(bodies.back().get());
        }
    }
    void TearDown() override {
        ri->Clear();
        RewindTest::TearDown();
    }
    RaceInterpolator* ri = nullptr;
    std::vector<std::unique_ptr<PhysBody>> bodies;
};

TEST_F(BodyRecorderTest, BodiesBlendBetweenRecordsAndTheExtraOneIsLeftAlone) {
    EXPECT_EQ(ri->GetBodyCount(), 250);
    g_raceClockMs = 1000;
    for (auto& b : bodies) b->SetPositionAndRotation({0, 0, 0}, TurnY(0));
    bodies[0]->SetLinearVelocity({0, 0, 20});
    ri->Record();
    g_raceClockMs = 1250;
    for (auto& b : bodies) b->SetPositionAndRotation({10, 0, 0}, TurnY(90));
    bodies[0]->SetLinearVelocity({0, 0, 0});
    // The extra body gets a position of its own, so that a rewind touching it by mistake would
    // show.
    bodies[250]->SetPositionAndRotation({99, 0, 0}, TurnY(0));
    ri->StartRewind();
    // From 1,250 back to 1,100 is 0.4 of the way between the records: x = 4, and the velocity goes
    // from 20 towards 0, giving 12.
    ri->StepRewind(150);
    EXPECT_FLOAT_EQ(bodies[0]->GetPosition().X, 4.0f);
    EXPECT_FLOAT_EQ(bodies[0]->GetLinearVelocity().Z, 12.0f);
    EXPECT_FLOAT_EQ(bodies[249]->GetPosition().X, 4.0f);
    EXPECT_FLOAT_EQ(bodies[250]->GetPosition().X, 99.0f) << "the 251st body is not recorded";

    ri->StepRewind(-25);  // 1,125: halfway
    const auto& m = bodies[0]->GetRotation();
    const zorvex::core::CMatrix4<float> expected = TurnY(45);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], expected[k], 1e-4f) << k;
    // A blended matrix must still be a pure rotation, so its rows keep length 1. Averaging the
    // matrices for 0 and 90 degrees number by number would give rows with a squared length of 0.5.
    for (int r = 0; r < 3; ++r) {
        const float len = m[r * 4] * m[r * 4] + m[r * 4 + 1] * m[r * 4 + 1] + m[r * 4 + 2] * m[r * 4 + 2];
        EXPECT_NEAR(len, 1.0f, 1e-4f);
    }
    // Ending the rewind empties the recorder as well, so its records do not mix with those of the
    // time line that follows.
    ri->EndRewind();
    EXPECT_EQ(ri->GetRecordsWritten(), 0);
    for (int i = 0; i < RaceInterpolator::kRecordCount; ++i) EXPECT_EQ(ri->GetRecord(i).time, 0);
    EXPECT_FLOAT_EQ(bodies[0]->GetPosition().X, 0.0f) << "1,125 restores the older record on a tie";
}

TEST_F(BodyRecorderTest, TheBroadphaseFollowsTheBodiesThroughARewind) {
    // The world is shared. The test creates it if there is none and destroys it only in that case.
    const bool ownWorld = PhysWorld::GetInstance() == nullptr;
    if (ownWorld) PhysWorld::CreateInstance();
    PhysWorld* world = PhysWorld::GetInstance();
    ASSERT_NE(world, nullptr);
    // The fixture's bodies fill the recorder, so it must be emptied or the new body would find no
    // room and not be recorded.
    ri->Clear();
    auto* body = new PhysBody;
    body->AddShape(new PhysSphereShape(0.5f));
    body->SetInvMass(1.0f);
    body->SetPosition({0, 0, 0});
    const int index = world->AddBody(body);
    ASSERT_GE(index, 0);
    ri->RegisterBody(body);
    // Searches the leaves anew on each call, so no pointer to a box is kept across a step. Null
    // means that the body has no leaf.
    auto leafBox = [&]() -> const PhysBox* {
        PhysBroadphase* broadphase = world->GetBroadphase();
        for (s32 i = 0; i < broadphase->GetLeafCount(); ++i)
            if (broadphase->GetLeaf(i)->Entity() == body) return &broadphase->GetLeaf(i)->box;
        return nullptr;
    };
    // Builds a history with the body at x = 0, long enough for the rewind below to start.
    Record(4000);
    // The body moves after the last regular record, so x = 40 is known just from the record made
    // when the rewind starts.
    body->SetPositionAndRotation({40, 0, 0}, TurnY(0));
    rm->StartRewind(-1);
    rm->StepRewind(10);  // just before the present: blended short of x = 40
    ASSERT_NE(leafBox(), nullptr);
    EXPECT_LT(body->GetPosition().X, 39.0f);
    // A rewind sets the position outside a physics step, so the leaf has to be updated along with
    // it; otherwise collision queries would look for the body in its old place.
    EXPECT_TRUE(physmath::Contains(*leafBox(), body->GetAABB()));
    rm->StopRewind();  // the present is the nearer record: back to x = 40
    EXPECT_FLOAT_EQ(body->GetPosition().X, 40.0f);
    world->Step(0.001f);  // the next physics step refits the restored body's leaf
    EXPECT_TRUE(physmath::Contains(*leafBox(), body->GetAABB()))
        << "leaf max x " << leafBox()->MaxEdge.X << ", body max x " << body->GetAABB().MaxEdge.X;
    // The recorder lets go of the body before the world removes it, so no pointer to it stays
    // behind.
    ri->Clear();
    world->RemoveBody(index);
    if (ownWorld) PhysWorld::DestroyInstance();
}

TEST_F(BodyRecorderTest, RecordsFollowScaledTime) {
    ri->Update(251);
    EXPECT_EQ(ri->GetRecordsWritten(), 1);
    SetSlowMotionImmediate(100000.0f, 0.0f);
    ASSERT_EQ(GetSlowMotionFactor(), 0.0f);
    // Without the scaling, 300 ms would pass the 250 ms interval in each call; times a factor of 0
    // no time builds up.
    for (int i = 0; i < 10; ++i) ri->Update(300);
    EXPECT_EQ(ri->GetRecordsWritten(), 1) << "a factor of 0 writes no record";
}

TEST_F(BodyRecorderTest, TheManagerDrivesTheRecorder) {
    for (int t = 0; t < 4000; t += 100) {
        g_raceClockMs += 100;
        bodies[0]->SetPositionAndRotation({static_cast<float>(g_raceClockMs) / 100.0f, 0, 0}, TurnY(0));
        // The recorder is not called directly here: its records have to come through the manager's
        // Update, and the rewind calls below must reach it the same way.
        rm->Update(100);
    }
    EXPECT_GT(ri->GetRecordsWritten(), 10);
    rm->StartRewind(-1);
    rm->StepRewind(1000);
    EXPECT_NEAR(bodies[0]->GetPosition().X, static_cast<float>(rm->GetRewindClock()) / 100.0f, 0.01f);
    // Stopping through the manager also empties the recorder, as a direct EndRewind on it does.
    rm->StopRewind();
    EXPECT_EQ(ri->GetRecordsWritten(), 0);
}

} // namespace
