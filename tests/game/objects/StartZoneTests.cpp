// The sample track's start zone: its level objects and level script as the
// sample data writes them, driven by the player's car over the start line.
#include "ObjectsTestSupport.h"
#include "objects/CinematicObject.h"

namespace {

using namespace objectstest;
using zorvex::core::vector3df;

class StartZoneTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        LoadTrack(2, 0);
        for (const auto& [name, bytes] : testsupport::SampleTrackScripts(1))
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
        ASSERT_TRUE(Load(testsupport::SampleTrackLevelObjects(1)));
        rewind = RewindManager::GetInstance();
        prop = type(4)->FindInstanceById(30);
        ASSERT_GE(prop, 0);
    }
    // One race frame with the player's car at x (on the racing line), the
    // opponent waiting on the grid.
    void Frame(float x) {
        GetRacer(0)->SetPosition(vector3df(x, 0.0f, -100.0f));
        GetRacer(1)->SetPosition(vector3df(-8.0f, 0.0f, -96.0f));
        g_raceClockMs += 20;
        rewind->Update(20);
        objects()->Update(20);
    }
    RewindManager* rewind = nullptr;
    int prop = -1;
};

TEST_F(StartZoneTest, CrossingTheStartLineShowsTheMessageHidesThePropAndGivesACharge) {
    // Waiting on the grid long enough for a rewind.
    for (int ms = 0; ms < 4000; ms += 20) Frame(-8.0f);
    ASSERT_EQ(objects()->GetText(3), "");
    int messageAt = -1, hiddenAt = -1, chargeAt = -1;
    float x = -8.0f;
    for (int ms = 20; ms <= 2000; ms += 20) {
        x += 1.0f;  // 50 m/s
        Frame(x);
        if (messageAt < 0 && objects()->GetText(3) == "GO!") messageAt = ms;
        if (hiddenAt < 0 && instance(4, prop)->m_bEnabled == 0) hiddenAt = ms;
        if (chargeAt < 0 && GetRacer(0)->m_nitroCharges == 1) chargeAt = ms;
    }
    // The zone's edge lies 16 m before its centre at x 20: the first frame
    // inside is at x 5 (260 ms), and the entry of stamp 0 fires in it.
    EXPECT_EQ(messageAt, 260);
    EXPECT_GT(objects()->GetMessageTimer(3), 0) << "shown for 3000 ms";
    EXPECT_EQ(hiddenAt, messageAt + 500);
    EXPECT_EQ(chargeAt, messageAt + 1000);
    EXPECT_EQ(GetRacer(1)->m_nitroCharges, 0);

    ASSERT_TRUE(rewind->IsRecordingAvailable());
    rewind->StartRewind(-1);
    for (int back = 0; back < 2000; back += 20) rewind->StepRewind(20);
    EXPECT_EQ(instance(4, prop)->m_bEnabled, 1) << "back before the crossing the prop shows again";
    rewind->EndRewind();
}

} // namespace
