// Camera sequence entries (type 18), and the level objects that set the
// splines: route switches (type 13) and traffic-spline settings (type 14).
#include "ObjectsTestSupport.h"
#include "ai/SplineManager.h"
#include "ai/SplineTestScene.h"
#include "objects/CameraSequenceObject.h"
#include "objects/RouteSwitchObject.h"
#include "zorvex/scene/CEmptySceneNode.h"

namespace {

using namespace objectstest;
using P = LevelObjectParamRecord;

// ---- camera sequences ------------------------------------------------------------------

// Parameters 1 to 7 of a sequence entry (parameter 5 has no effect).
LevelObjectRecord Entry(int id, int order, const std::string& text, bool follow, bool preset, int duration = 0,
                        int blend = 0) {
    // The two flags choose the kind: both set gives 0, preset alone 1, neither 2. The text is read
    // as a preset number when preset is set, and blend counts in hundredths.
    return Record(18, id,
                  {P::Text(""), P::Int(order), P::Text(text), P::Flag(follow), P::Flag(preset), P::Flag(true),
                   P::Int(duration), P::Int(blend)});
}

using SequenceTest = ObjectsTest;

TEST_F(SequenceTest, EntriesSortByOrderAndTakeTheirKindPresetAndBlend) {
    // The entries are loaded in the order 30, 10, 20, so the sort has to move each of them. Entry
    // 3 carries the text 12 but no preset flag and so falls back to preset 3; a blend of 150
    // becomes 1.5.
    ASSERT_TRUE(Load({Entry(1, 30, "12", true, true, 500, 0), Entry(2, 10, "12", false, true, 2000, 150),
                      Entry(3, 20, "12", false, false, 800, 50)}));
    auto* sequence = dynamic_cast<CameraSequenceObject*>(type(18));
    ASSERT_NE(sequence, nullptr);
    const struct {
        int order, kind, preset, duration;
        float blend;
    } expected[] = {{10, 1, 12, 2000, 1.5f}, {20, 2, 3, 800, 0.5f}, {30, 0, 12, 500, 0.0f}};
    for (int i = 0; i < 3; ++i) {
        const CameraSequenceEntry* entry = sequence->GetEntry(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_nOrder, expected[i].order);
        EXPECT_EQ(entry->m_nKind, expected[i].kind) << "order " << entry->m_nOrder;
        EXPECT_EQ(entry->m_nPreset, expected[i].preset) << "order " << entry->m_nOrder;
        EXPECT_EQ(entry->m_nDurationMs, expected[i].duration);
        EXPECT_FLOAT_EQ(entry->m_fBlend, expected[i].blend);
        EXPECT_EQ(entry->m_sText, "12");
    }
    EXPECT_EQ(sequence->GetEntry(3), nullptr);
    EXPECT_EQ(sequence->GetEntry(-1), nullptr);
    objects()->DeleteAllInstances();
    EXPECT_EQ(sequence->GetEntry(0), nullptr) << "no instances, no entries";
}

TEST_F(SequenceTest, APresetTextWithoutDigitsReadsZeroAndMissingParametersReadAsAbsent) {
    // The second record has no parameters at all. Its flags read as unset, which gives kind 2 and
    // preset 3, and its key of -1 puts it before the entry of order 0 that was loaded first.
    ASSERT_TRUE(Load({Entry(1, 0, "cam", false, true), Record(18, 2)}));
    auto* sequence = dynamic_cast<CameraSequenceObject*>(type(18));
    // An absent order key reads -1 and sorts first.
    const CameraSequenceEntry* bare = sequence->GetEntry(0);
    const CameraSequenceEntry* named = sequence->GetEntry(1);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(bare->m_nOrder, -1);
    EXPECT_EQ(named->m_nPreset, 0);
    EXPECT_EQ(bare->m_nKind, 2);
    EXPECT_EQ(bare->m_sText, "");
    EXPECT_EQ(bare->m_nPreset, 3);
}

// ---- route switches and traffic splines -------------------------------------------------

class RouteTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        splines = SplineManager::GetInstance();
        zorvex::scene::ISceneNode* extra = new zorvex::scene::CEmptySceneNode;
        splinetest::AddSpline(extra, "CENTER_ROUTE", {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}});
        splinetest::AddSpline(extra, "north_customspline", {{50, 0, 0}, {50, 0, 50}, {100, 0, 100}});
        splinetest::AddSpline(extra, "south_customspline", {{50, 0, 100}, {50, 0, 50}, {0, 0, 0}});
        splinetest::AddSpline(extra, "traffic_a", {{0, 0, 10}, {100, 0, 10}});
        splines->LoadSplines(extra, false);
        // The fixture gives up its own reference from new here. The manager's splines are still
        // used afterwards, so they must not depend on this reference.
        extra->drop();
        rewind = RewindManager::GetInstance();
    }
    // The spline manager is shared between tests, so its splines are cleared here, or the next
    // test could find the names of this one.
    void TearDown() override {
        splines->Clear();
        ObjectsTest::TearDown();
    }
    Spline* Named(const char* name) { return splines->GetSpline(splines->FindSplineIndex(name)); }
    static LevelObjectRecord Switch(int id, const std::string& spline, int chance, const std::string& tag) {
        return Record(13, id, {P::Text(spline), P::Int(chance), P::Text(tag)});
    }
    SplineManager* splines = nullptr;
    RewindManager* rewind = nullptr;
};

TEST_F(RouteTest, SwitchesSetTheBranchAndOpenItsTagOnce) {
    ASSERT_TRUE(Load({Switch(1, "north_customspline", 70, "north"), Switch(2, "south_customspline", 20, "north"),
                      Switch(3, "missing", 90, "gone")}));
    EXPECT_EQ(Named("north_customspline")->branchChance, 70);
    EXPECT_EQ(Named("north_customspline")->branchCondition, "north");
    EXPECT_EQ(Named("south_customspline")->branchChance, 20);
    // Loading writes the chance and condition to the splines but opens nothing; the tag is listed
    // only once SetEnabled runs.
    EXPECT_FALSE(objects()->IsRouteOpen("north"));
    type(13)->SetEnabled(0, true);
    type(13)->SetEnabled(0, true);
    EXPECT_TRUE(objects()->IsRouteOpen("north"));
    // Both calls are recorded, differing only in the third number: 0 while the tag was not yet
    // listed, 1 when the second call found it open.
    EXPECT_EQ(Events(13), (std::vector<std::array<int, 4>>{{1, 0, 0, 1}, {1, 0, 1, 1}}));
    objects()->RemoveRouteTag("north");
    EXPECT_FALSE(objects()->HasRouteTag("north")) << "listed once";
    // Switch 0 opens the tag again, and switch 1, which uses the same tag, closes it for both
    // splines. The tag is the shared state here, and closing it through switch 1 does not clear
    // that instance's m_bEnabled.
    type(13)->SetEnabled(0, true);
    type(13)->SetEnabled(1, false);
    EXPECT_FALSE(objects()->IsRouteOpen("north")) << "a shared tag closes both branches";
    EXPECT_EQ(instance(13, 1)->m_bEnabled, 1) << "the instance's own flag stays";
    const std::size_t events = Events(13).size();
    type(13)->SetEnabled(2, true);
    EXPECT_FALSE(objects()->HasRouteTag("gone")) << "an unknown spline changes nothing";
    EXPECT_EQ(Events(13).size(), events);
}

TEST_F(RouteTest, ARewindClosesAnOpenedTagAndMovingForwardReopensIt) {
    worldtest::LoadTrackScene(kit, 0);
    ASSERT_TRUE(Load({Switch(1, "north_customspline", 70, "north")}));
    // The objects are not updated here: a switch records its change inside SetEnabled, so the
    // clock and the history are enough.
    auto step = [&](int ms) {
        g_raceClockMs += ms;
        rewind->Update(ms);
    };
    for (int ms = 0; ms < 3000; ms += 20) step(20);
    type(13)->SetEnabled(0, true);
    for (int ms = 0; ms < 1000; ms += 20) step(20);
    ASSERT_TRUE(rewind->IsRecordingAvailable());
    rewind->StartRewind(-1);
    // Going 1500 ms back from a point 1000 ms after the switch ends 500 ms before it, so the
    // opening has to be undone.
    for (int ms = 0; ms < 1500; ms += 20) rewind->StepRewind(20);
    EXPECT_FALSE(objects()->HasRouteTag("north"));
    for (int ms = 0; ms < 1500; ms += 20) rewind->StepRewind(-20);
    EXPECT_TRUE(objects()->HasRouteTag("north"));
    rewind->EndRewind();
    EXPECT_TRUE(objects()->HasRouteTag("north"));
}

TEST_F(RouteTest, ARewindBackOverTwoSwitchesOfOneTagInOneFrameEndsOnTheTagBeforeBoth) {
    worldtest::LoadTrackScene(kit, 0);
    ASSERT_TRUE(Load({Switch(1, "north_customspline", 70, "north"), Switch(2, "south_customspline", 20, "north")}));
    auto step = [&](int ms) {
        g_raceClockMs += ms;
        rewind->Update(ms);
    };
    for (int ms = 0; ms < 3000; ms += 20) step(20);
    type(13)->SetEnabled(0, true);
    type(13)->SetEnabled(1, false);
    for (int ms = 0; ms < 1000; ms += 20) step(20);
    ASSERT_FALSE(objects()->HasRouteTag("north"));
    ASSERT_TRUE(rewind->IsRecordingAvailable());
    rewind->StartRewind(-1);
    // The two changes share one time and have to be undone newest first. Undoing the close brings
    // back open, then undoing the open brings back closed. In the other order the tag would end up
    // open.
    for (int ms = 0; ms < 1500; ms += 20) rewind->StepRewind(20);
    EXPECT_FALSE(objects()->HasRouteTag("north")) << "closed before both switches";
    // Going forward the order turns round: open first, then close, or the tag would be left open.
    for (int ms = 0; ms < 1500; ms += 20) rewind->StepRewind(-20);
    EXPECT_FALSE(objects()->HasRouteTag("north")) << "closed after both";
    rewind->EndRewind();
}

TEST_F(RouteTest, TrafficSettingsReplaceTheSplinesAndTheLastInstanceWins) {
    // The second record overrides all four settings of the first and nothing is merged: limit 4
    // becomes -1 and kind 2 becomes 1. The third is loaded last but names no known spline, so its
    // values do not reach traffic_a.
    ASSERT_TRUE(Load({Record(14, 1, {P::Text("traffic_a"), P::Int(4), P::Int(2), P::Flag(false), P::Flag(true)}),
                      Record(14, 2, {P::Text("traffic_a"), P::Int(-1), P::Int(1), P::Flag(true), P::Flag(false)}),
                      Record(14, 3, {P::Text("nowhere"), P::Int(9), P::Int(9), P::Flag(true), P::Flag(true)})}));
    const Spline* traffic = Named("traffic_a");
    EXPECT_EQ(traffic->trafficLimit, -1);
    EXPECT_EQ(traffic->trafficKind, 1);
    EXPECT_TRUE(traffic->open);
    EXPECT_FALSE(traffic->spawnAtFirstNode);
}

} // namespace
