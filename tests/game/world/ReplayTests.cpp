// The development race replay: rows every 250 ms, the ten-minute ring, the
// row arithmetic, the player's row pointers, its end and its roaming camera.
#include <gtest/gtest.h>

#include <vector>

#include "WorldTestSupport.h"
#include "application/DebugText.h"
#include "application/StateManager.h"
#include "cars/TrafficCar.h"
#include "states/ScreenTable.h"
#include "world/RaceWorld.h"
#include "world/Replay.h"

namespace {

// Records a two-racer race with one traffic car into a ring of rows and plays it back. A recorder
// attached to a buffer writes the cars' state into rows as time passes; a player started on the
// same buffer points the cars at a pair of rows and blends between them. The fixture loads the
// track and adds the traffic car before a test attaches a recorder, since attaching takes the
// racer count from the world. Drive moves racer 0 and the recorder together, so the x stored in a
// row tells when it was written.
class ReplayTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        worldtest::LoadTrackScene(kit, 2);
        traffic = new TrafficCar(-1, nullptr, 0, Car::kAI);
        traffic->SetVisible(true);
        kit.game().GetTrafficManager()->AddCar(traffic);
    }
    void TearDown() override {
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // Records ms of race in 50 ms frames; racer 0's x is the time in ms.
    void Drive(ReplayRecorder& recorder, int ms) {
        for (int t = 0; t < ms; t += 50) {
            elapsed += 50;
            // The position is set before the update, so a row written in that update holds this
            // frame's time: the row at 250 ms has x = 250.
            GetRacer(0)->SetPosition({static_cast<float>(elapsed), 0, 0});
            recorder.Update(50);
        }
    }
    TrafficCar* traffic = nullptr;
    // Kept across Drive calls, so that a second call carries on from the time the first one
    // reached.
    int elapsed = 0;
};

TEST_F(ReplayTest, RowsEveryQuarterSecondFromTheFirstUpdate) {
    ReplayBuffer buffer;
    ReplayRecorder recorder;
    recorder.Attach(&buffer);
    ASSERT_EQ(buffer.m_racerCount, 2);
    EXPECT_NE(buffer.GetRow(0).racers[0].player, nullptr) << "the local player's car has a player record";
    EXPECT_EQ(buffer.GetRow(0).racers[1].player, nullptr);
    // A row has ten traffic slots although there is one traffic car.
    EXPECT_EQ(buffer.GetRow(0).traffic.size(), 10u);
    // The first update writes row 0 without waiting for 250 ms; x = -1 marks that row.
    GetRacer(0)->SetPosition({-1, 0, 0});
    recorder.Update(50);
    EXPECT_EQ(recorder.GetRowCounter(), 0);
    EXPECT_FLOAT_EQ(buffer.GetRow(0).racers[0].position[0], -1.0f);
    // The update above used 50 ms without going through Drive. Adding 950 gives 1,000 ms, with
    // rows 1 to 4 written at 250, 500, 750 and 1,000.
    elapsed = 50;
    Drive(recorder, 950);  // to 1,000 ms
    EXPECT_EQ(recorder.GetRowCounter(), 4);
    EXPECT_FLOAT_EQ(buffer.GetRow(1).racers[0].position[0], 250.0f);
    EXPECT_FLOAT_EQ(buffer.GetRow(4).racers[0].position[0], 1000.0f);
    EXPECT_EQ(buffer.RowAt(750), 3);
    EXPECT_EQ(buffer.m_recordedMs, 1000);

    ReplayRecorder delayed;
    // Taking over the used buffer starts its recorded time again: it reads 50 at the end, not
    // 1,050.
    delayed.AttachDelayed(&buffer);
    delayed.Update(50);
    EXPECT_EQ(delayed.GetRowCounter(), -1) << "the first row waits 250 ms";
    // The 500 ms passed while paused count neither towards the first row nor towards the recorded
    // time.
    delayed.SetPaused(true);
    delayed.Update(500);
    EXPECT_EQ(delayed.GetRowCounter(), -1);
    EXPECT_EQ(buffer.m_recordedMs, 50);
}

TEST_F(ReplayTest, ARowKeepsTheBodyAttitudeAndThePlayersGauges) {
    ReplayBuffer buffer;
    ReplayRecorder recorder;
    recorder.Attach(&buffer);
    RaceCar* car = GetRacer(0);
    car->m_pitch = 0.25f;
    car->m_roll = -0.5f;
    // The values have fractions that tell cutting from rounding: 41.9 is stored as 41, and the
    // drift angle 12.3456 times 1,000 as 12345, where rounding would give 12346.
    car->m_localVelocity = {3.0f, 0.0f, 41.9f};
    car->m_driftAngle = 12.3456f;
    car->m_rpm = 6543;
    car->SetGear(4);
    // 1e9 is far past 32767, the largest signed 16-bit value; it must be clamped there and not
    // wrap round.
    GetRacer(1)->m_localVelocity = {0.0f, 0.0f, 1e9f};
    // The stored heading must equal the car's own rotation, without the drift angle, which has its
    // own field. Pitch and roll, in contrast, are added to X and Z.
    const float heading = car->GetRotation().Y;
    recorder.Update(50);
    const ReplayRacerRecord& r = buffer.GetRow(0).racers[0];
    EXPECT_FLOAT_EQ(r.rotation[0], car->GetRotation().X + 0.25f);
    EXPECT_FLOAT_EQ(r.rotation[1], heading);
    EXPECT_FLOAT_EQ(r.rotation[2], car->GetRotation().Z - 0.5f);
    EXPECT_EQ(r.motion[2], 41);
    ASSERT_NE(r.player, nullptr);
    EXPECT_EQ(r.player->yawCorrection, 12345);
    EXPECT_EQ(r.player->gauge, 6543);
    EXPECT_EQ(r.player->gear, 4);
    EXPECT_EQ(buffer.GetRow(0).racers[1].motion[2], 32767) << "a value past the field's range is held at its edge";
}

TEST_F(ReplayTest, TheRingKeepsTheLastTenMinutes) {
    ReplayBuffer buffer;
    ReplayRecorder recorder;
    recorder.Attach(&buffer);
    // The ring holds 600,000 / 250 = 2,400 rows. Of 2,402 rows written, the last two replace rows
    // 0 and 1, so the oldest one left is row 2, and its x is 2.
    for (int i = 0; i < 2402; ++i) {
        GetRacer(0)->SetPosition({static_cast<float>(i), 0, 0});
        recorder.Update(250);
    }
    EXPECT_EQ(buffer.m_recordedMs, 600000);
    EXPECT_EQ(buffer.m_startRow, 2);
    EXPECT_EQ(buffer.RowAt(0), 2);
    EXPECT_FLOAT_EQ(buffer.GetRow(buffer.RowAt(0)).racers[0].position[0], 2.0f) << "the oldest kept row";
    // Stepping a row wraps at both ends of the ring, so callers need no bounds check of their own.
    EXPECT_EQ(ReplayBuffer::StepRow(2399, +1), 0);
    EXPECT_EQ(ReplayBuffer::StepRow(0, -1), 2399);
}

TEST_F(ReplayTest, ThePlayerPointsTheCarsAtTheRowsAndParksAtTheEnd) {
    ReplayBuffer buffer;
    ReplayRecorder recorder;
    recorder.Attach(&buffer);
    // The car is hidden while recording, so the rows mark it inactive. It is shown again after
    // Start, so that it can only be the update that hides it.
    traffic->SetVisible(false);
    Drive(recorder, 2000);
    ReplayPlayer player;
    player.Start(&buffer);
    ASSERT_TRUE(player.IsPlaying());
    EXPECT_EQ(GetRacer(0)->GetControllerType(), 5);
    EXPECT_EQ(traffic->GetControllerType(), 5);
    traffic->SetVisible(true);
    EXPECT_FALSE(player.Update(100));
    EXPECT_EQ(GetRacer(0)->GetReplayFrameA(), &buffer.GetRow(0).racers[0]);
    EXPECT_EQ(GetRacer(0)->GetReplayFrameB(), &buffer.GetRow(1).racers[0]);
    EXPECT_FALSE(traffic->IsVisible()) << "the active flag follows the current row";
    // An update shows the time reached so far and then adds its own step. This one shows 100 ms,
    // 100 / 250 = 0.4; the next shows 300 ms, which is 50 ms into row 1, or 0.2.
    EXPECT_FALSE(player.Update(200));
    EXPECT_FLOAT_EQ(player.GetBlend(), 0.4f) << "100 ms into row 0";
    EXPECT_FALSE(player.Update(50));  // at 300 ms
    EXPECT_EQ(GetRacer(0)->GetReplayFrameA(), &buffer.GetRow(1).racers[0]);
    EXPECT_FLOAT_EQ(player.GetBlend(), 0.2f);
    // The count is taken before Render, so the difference is what that one call added.
    std::size_t texts = GetDebugTextCount();
    player.Render();
    EXPECT_EQ(GetDebugTextCount() - texts, 2u) << "the title and the progress line";
    bool atEnd = false;
    // The bound allows 100 * 50 = 5,000 ms for a 2,000 ms recording, so a player that does not
    // report its end fails the test instead of hanging it.
    for (int i = 0; i < 100 && !atEnd; ++i) atEnd = player.Update(50);
    ASSERT_TRUE(atEnd);
    texts = GetDebugTextCount();
    player.Render();
    EXPECT_EQ(GetDebugTextCount() - texts, 1u) << "the completion line";
    EXPECT_EQ(player.GetPlayTime(), 2000);
    EXPECT_FLOAT_EQ(player.GetBlend(), 1.0f);
    EXPECT_EQ(GetRacer(0)->GetReplayFrameA(), &buffer.GetRow(7).racers[0]);
    EXPECT_EQ(GetRacer(0)->GetReplayFrameB(), &buffer.GetRow(6).racers[0]);
    // A further update at the end reports the end again and adds no play time.
    EXPECT_TRUE(player.Update(50));
    EXPECT_EQ(player.GetPlayTime(), 2000) << "parked";
    // Stopping also sets camera index 3, in the player and in the scene's camera manager alike.
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetCameraIndex(), 3);
    EXPECT_EQ(kit.game().GetScene()->GetCameraManager()->m_nCameraIndex, 3);
}

TEST_F(ReplayTest, TheCameraNeverRepeatsAnIndex) {
    ReplayBuffer buffer;
    ReplayRecorder recorder;
    recorder.Attach(&buffer);
    // 4,800 updates of 125 ms fill the full ten minutes. The playback below uses 2,000 * 250 =
    // 500,000 ms, so it stays within the recording.
    for (int i = 0; i < 2400 * 2; ++i) recorder.Update(125);
    ReplayPlayer player;
    player.Start(&buffer);
    CameraManager* camera = kit.game().GetScene()->GetCameraManager();
    int changes = 0;
    int last = camera->m_nCameraIndex;
    EXPECT_EQ(last, player.GetCameraIndex());
    // The index "none" marks that no camera was chosen since the last look.
    camera->m_nCameraIndex = kNoCameraIndex;
    for (int i = 0; i < 2000; ++i) {
        player.Update(250);
        // Anything but the marker means that the player chose a camera in this update. The real
        // index goes to last for the next comparison before the marker is put back.
        if (camera->m_nCameraIndex != kNoCameraIndex) {
            EXPECT_NE(camera->m_nCameraIndex, last);
            EXPECT_GE(camera->m_nCameraIndex, 0);
            EXPECT_LE(camera->m_nCameraIndex, 20);
            last = camera->m_nCameraIndex;
            ++changes;
            camera->m_nCameraIndex = kNoCameraIndex;
        }
    }
    // Guards against a loop that hardly checked anything: the index tests above run only when a
    // camera was chosen.
    EXPECT_GT(changes, 50);
}

TEST_F(ReplayTest, NothingWithoutABuffer) {
    ReplayRecorder recorder;
    recorder.Attach(nullptr);
    recorder.Update(500);
    EXPECT_EQ(recorder.GetRowCounter(), -1);
    ReplayPlayer player;
    // Without a buffer the player does not start: its update reports the end at once, and the
    // racer keeps controller type 0 instead of the 5 used in playback.
    player.Start(nullptr);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.Update(50));
    EXPECT_EQ(GetRacer(0)->GetControllerType(), 0);
}

} // namespace
