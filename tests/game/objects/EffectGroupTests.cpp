// Placed effect groups (type 24): one group per instance at its place,
// hidden and inactive until switched, the run-out of a one-shot effect, and
// the rewind's replay of the switches.
#include <gtest/gtest.h>

#include <list>

#include "ObjectsTestSupport.h"
#include "objects/PlacedEffectGroups.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/EffectManager.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "support/EffectsBinWriter.h"

using namespace objectstest;
using testsupport::EffectsBinNode;
using zorvex::core::vector3df;

namespace {

// Holds two effects that differ in how they end: burst has two nodes that emit for a limited time,
// while smoke has one node that keeps emitting. The tests use burst where an effect has to run out
// and smoke where it has to stay on until it is switched.
class PlacedEffectTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        LoadTrack(1);
        EffectsBinNode burst;
        burst.name = "burst";
        // Equal minimum and maximum values take the chance out of the effect, so the frame in
        // which it runs out doesn't vary between runs.
        burst.minEmitDuration = burst.maxEmitDuration = 100;
        burst.minLife = burst.maxLife = 100;
        burst.minParticlesPerSecond = burst.maxParticlesPerSecond = 100;
        EffectsBinNode smoke;
        smoke.name = "smoke";
        const auto bytes =
            testsupport::EffectsBinWriter().effect("burst", {burst, burst}).effect("smoke", {smoke}).bytes();
        ASSERT_EQ(EffectManager::GetInstance()->LoadFromMemory(bytes.data(), bytes.size()), 0);
    }
    void TearDown() override {
        // The groups are deleted before the effect manager is dropped, so no group is left when
        // the manager goes.
        objects()->DeleteAllInstances();
        EffectManager::Instance(true);
        ObjectsTest::TearDown();
    }
    static LevelObjectRecord Effect(int id, const std::string& name, std::array<float, 3> position = {}) {
        return Record(24, id, {LevelObjectParamRecord::Text(name)}, position);
    }
    PlacedEffectGroups* effects() { return static_cast<PlacedEffectGroups*>(type(24)); }
    EffectGroup* Group(int i) { return effects()->GetGroup(i); }
    // True only if no node is still emitting. A group without nodes also counts as stopped, and
    // the index must name an existing group.
    bool Stopped(int i) {
        for (ParticleEffectSceneNode* node : Group(i)->GetNodes())
            if (!node->IsStopped()) return false;
        return true;
    }
};

// Six records give six groups, whatever their parameter holds, so a group index always equals its
// instance index. Being loaded only means that a name was given: the record without parameters
// stays unloaded, while an unknown or empty name counts as loaded without having nodes.
TEST_F(PlacedEffectTest, EveryInstanceGetsAHiddenInactiveGroupAtItsPlace) {
    ASSERT_TRUE(Load({Effect(1, "smoke", {10.0f, 2.0f, -5.0f}), Record(24, 2), Effect(3, "burst"),
                      Effect(4, "no such effect"), Effect(5, std::string(70, 'e')), Effect(6, "")}));
    EXPECT_EQ(effects()->GetInstanceCount(), 6);
    EXPECT_EQ(effects()->GetType(), 24);
    ASSERT_EQ(Group(0)->GetNodes().size(), 1u);
    EXPECT_EQ(Group(0)->GetNodes()[0]->getPosition(), vector3df(10.0f, 2.0f, -5.0f));
    EXPECT_TRUE(Group(1)->GetNodes().empty()) << "no name: an empty group";
    EXPECT_EQ(Group(2)->GetNodes().size(), 2u);
    EXPECT_TRUE(Group(3)->GetNodes().empty());
    EXPECT_FALSE(Group(1)->IsLoaded());
    EXPECT_TRUE(Group(3)->IsLoaded()) << "an unknown name is still loaded";
    EXPECT_TRUE(Group(5)->IsLoaded()) << "so is an empty one";
    EXPECT_EQ(Group(3)->GetName(), "no such effect");
    // The record's name has 70 characters; the group keeps the first 63.
    EXPECT_EQ(Group(4)->GetName(), std::string(63, 'e')) << "names keep 63 characters";
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(Group(i)->IsAnyVisible()) << i;
        EXPECT_FALSE(effects()->IsActive(i)) << i;
        EXPECT_EQ(instance(24, i)->m_pNode, nullptr) << "no model nodes";
    }
    EXPECT_EQ(Group(6), nullptr);
    objects()->DeleteAllInstances();
    EXPECT_EQ(effects()->GetInstanceCount(), 0);
}

// The call returns the state the group has afterwards, and false when the index names no group.
// Those calls with a bad index record nothing.
TEST_F(PlacedEffectTest, SwitchingRecordsTheOldVisibilityEvenWhenNothingChanges) {
    ASSERT_TRUE(Load({Effect(1, "smoke"), Effect(2, "smoke")}));
    EXPECT_FALSE(effects()->SetEnabled(1, false));
    EXPECT_TRUE(effects()->SetEnabled(0, true));
    EXPECT_TRUE(Group(0)->IsAnyVisible());
    EXPECT_FALSE(Stopped(0));
    EXPECT_TRUE(effects()->IsActive(0));
    EXPECT_EQ(Group(0)->m_bActive, 1) << "the group's own flag";
    EXPECT_FALSE(effects()->SetEnabled(0, false));
    EXPECT_EQ(Group(0)->m_bActive, 0);
    EXPECT_FALSE(Group(0)->IsAnyVisible());
    EXPECT_TRUE(Stopped(0));
    EXPECT_FALSE(effects()->SetEnabled(2, true)) << "no group there";
    EXPECT_FALSE(effects()->SetEnabled(-1, true));
    // Each row is event code, group, old visibility and new visibility. The first one, 0 to 0,
    // comes from switching off a group that was already off.
    EXPECT_EQ(Events(24), (std::vector<std::array<int, 4>>{{1, 1, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}}));
}

TEST_F(PlacedEffectTest, AOneShotEffectTurnsInactiveInTheFrameItRunsOutAndStaysVisible) {
    ASSERT_TRUE(Load({Effect(1, "burst"), Effect(2, "smoke")}));
    effects()->SetEnabled(0, true);
    effects()->SetEnabled(1, true);
    int frame = 0;
    // The limit of 100 frames keeps a burst that never finishes from hanging the test.
    for (; frame < 100 && !Group(0)->IsFinished(); ++frame) {
        // The type object is updated before the groups in each turn. When a group finishes in its
        // own update, the type object only notices in the next one, so the group must still be
        // active at the check below.
        objects()->Update(16);
        ASSERT_TRUE(effects()->IsActive(0)) << "frame " << frame;
        Group(0)->Update(0.05f);
        Group(1)->Update(0.05f);
    }
    ASSERT_TRUE(Group(0)->IsFinished());
    EXPECT_GT(frame, 1);
    objects()->Update(16);
    EXPECT_FALSE(effects()->IsActive(0));
    EXPECT_EQ(Group(0)->m_bActive, 0);
    EXPECT_TRUE(Group(0)->IsAnyVisible());
    EXPECT_TRUE(effects()->IsActive(1)) << "an endless effect stays on";
    // A further update must not record the run-out again: the list below holds a single 1 to 0
    // event for group 0.
    objects()->Update(16);
    EXPECT_EQ(Events(24), (std::vector<std::array<int, 4>>{{1, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 1, 0}}));
}

TEST_F(PlacedEffectTest, ARewindUndoesASwitchOnAndReplayingRedoesIt) {
    ASSERT_TRUE(Load({Effect(1, "smoke"), Effect(2, "smoke")}));
    effects()->SetEnabled(1, true);
    // The list is copied because the replay works with pointers to its events, which have to stay
    // valid while the steps run.
    const std::list<RewindEvent> recorded = RewindManager::GetInstance()->GetEvents();
    RewindEventList events;
    for (const RewindEvent& ev : recorded)
        if (ev.EntityId() == effects()->GetRewindId()) events.push_back(&ev);
    ASSERT_EQ(events.size(), 1u);
    // A copy with another event code, aimed at group 0. It goes through the same steps as the real
    // event and must leave that group alone.
    RewindEvent other = *events[0];
    other.Code() = LevelObject::kStateEvent;
    other.words[2] = 0;
    events.push_back(&other);

    effects()->OnRewindStep(&events, 0);
    EXPECT_TRUE(Group(1)->IsAnyVisible()) << "a step of 0 replays nothing";
    // A positive step goes back in time and applies the old value of the event, here 0. The
    // negative step further down goes forward and applies the new value, 1.
    effects()->OnRewindStep(&events, 50);
    EXPECT_FALSE(Group(1)->IsAnyVisible());
    EXPECT_TRUE(Stopped(1));
    EXPECT_FALSE(effects()->IsActive(1));
    EXPECT_FALSE(Group(0)->IsAnyVisible()) << "other codes are ignored";
    effects()->OnRewindStep(&events, -50);
    EXPECT_TRUE(Group(1)->IsAnyVisible());
    EXPECT_FALSE(Stopped(1));
    EXPECT_TRUE(effects()->IsActive(1));
}

// Going back, the events have to be undone from the newest to the oldest. Undoing the switch on
// gives 0, and undoing the switch off then gives 1, the state before the step. In the other order
// the group would end hidden.
TEST_F(PlacedEffectTest, ARewindOverTwoSwitchesInOneStepEndsOnTheStateBeforeBoth) {
    ASSERT_TRUE(Load({Effect(1, "smoke")}));
    effects()->SetEnabled(0, true);
    effects()->SetEnabled(0, false);
    effects()->SetEnabled(0, true);
    const std::list<RewindEvent> recorded = RewindManager::GetInstance()->GetEvents();
    RewindEventList events;
    for (const RewindEvent& ev : recorded)
        if (ev.EntityId() == effects()->GetRewindId()) events.push_back(&ev);
    ASSERT_EQ(events.size(), 3u);
    events.erase(events.begin()); // the step holds the last two: off, then on again
    effects()->OnRewindStep(&events, 50);
    EXPECT_TRUE(Group(0)->IsAnyVisible()) << "on before the step";
    EXPECT_TRUE(effects()->IsActive(0));
    // Going forward, the order is oldest first: off, then on, which again ends visible.
    effects()->OnRewindStep(&events, -50);
    EXPECT_TRUE(Group(0)->IsAnyVisible());
}

} // namespace
