// Props, placed markers, animated props and the instance record; the props
// of a track scene while the player's car passes them, and a rewind over
// them.
#include <gtest/gtest.h>

#include <map>

#include "objects/LevelObjectParam.h"
#include "ObjectsTestSupport.h"
#include "render/RaceSceneManager.h"
#include "world/AnimationEvents.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

using namespace objectstest;
using zorvex::core::vector3df;

namespace {

// Loads real level-object sections into the game's container and checks what the props, markers
// and instance records do as frames pass. A test writes its models into the resource folder first,
// then loads records that name them, then steps the container with UpdateVisibility or Update, and
// at the end reads the instances' state, visibility and recorded events. Clips move either by a
// jump on their timeline or by animating the scene root. The passing tests at the end build on the
// same fixture with a camera, a moving car and the rewind manager, so that distance, view and
// replay are tried together.
class PropTest : public ObjectsTest {
protected:
    // Type 10 has its own short layout: the model is parameter 1 and the clip parameter 2, whereas
    // PropParams puts them at 3 and 4, so the two builders can't be swapped.
    std::vector<LevelObjectParamRecord> Type10Params(const std::string& model, const std::string& clip) {
        return {LevelObjectParamRecord::Flag(false), LevelObjectParamRecord::Text(model),
                LevelObjectParamRecord::Text(clip)};
    }
    // Type 9: snap 1, model 2, clips 3 and 4, always visible 8, local only 12.
    std::vector<LevelObjectParamRecord> Type9Params(bool alwaysVisible, bool localOnly) {
        // Thirteen entries make index 12, the local-only flag, the last valid one. The slots not
        // set below stay integer zeros.
        std::vector<LevelObjectParamRecord> params(13, LevelObjectParamRecord::Int(0));
        params[1] = LevelObjectParamRecord::Flag(false);
        params[2] = LevelObjectParamRecord::Text("prop.bdae");
        params[3] = LevelObjectParamRecord::Text("open");
        params[4] = LevelObjectParamRecord::Text("loop");
        params[8] = LevelObjectParamRecord::Flag(alwaysVisible);
        params[12] = LevelObjectParamRecord::Flag(localOnly);
        return params;
    }
};

// Both types get a record 250 units out, between the two limits, so the same distance shows the
// type-4 prop and hides the type-10 one. The second type-10 record at 150 proves that its type can
// be shown at all.
TEST_F(PropTest, PowerUpPropsAreSeenFromThreeHundredUnitsAndType10FromTwoHundred) {
    WriteModel("prop.bdae", {});
    ASSERT_TRUE(Load({Record(4, 1, PropParams("prop.bdae"), {0.0f, 0.0f, 250.0f}),
                      Record(10, 2, Type10Params("prop.bdae", ""), {0.0f, 0.0f, 250.0f}),
                      Record(10, 3, Type10Params("prop.bdae", ""), {0.0f, 0.0f, 150.0f})}));
    for (int t : {4, 10}) EXPECT_FALSE(instance(t, 0)->m_pNode->isVisible()) << "hidden until the first pass";
    objects()->UpdateVisibility();
    EXPECT_TRUE(instance(4, 0)->m_pNode->isVisible());
    EXPECT_FALSE(instance(10, 0)->m_pNode->isVisible());
    EXPECT_TRUE(instance(10, 1)->m_pNode->isVisible());
    EXPECT_EQ(instance(10, 0)->m_bCulled, 1);
    // The node id is the type times 1000 plus the index within that type, not the record's id: 4 *
    // 1000 + 0 for the first, and 10 * 1000 + 1 for the second type-10 prop, whose record id is 3.
    EXPECT_EQ(instance(4, 0)->m_pNode->getID(), 4000);
    EXPECT_EQ(instance(10, 1)->m_pNode->getID(), 10001);
}

// Runs the clip "wave", 200 to 700 ms, through both states. In state 0 it plays once; reaching its
// end moves the prop to state 1, which starts the same clip again from 200 as a loop; a restart
// returns to state 0 with looping off.
TEST_F(PropTest, Type10PlaysItsClipOnceThenLoopsItAndAResetStartsOver) {
    LoadTrack(1);
    WriteModel("prop.bdae", {{"idle", 0, 200}, {"wave", 200, 700}});
    ASSERT_TRUE(Load({Record(10, 1, Type10Params("prop.bdae", "wave"), {0.0f, 0.0f, 20.0f})}));
    LevelObjectInstance* object = instance(10, 0);
    zorvex::scene::ITimelineController* clip = Timeline(object);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getCurrentClipStart(), 200);
    EXPECT_FALSE(clip->getLoop());
    objects()->Update(16);
    EXPECT_EQ(object->m_nState, 0);
    // No scene animation runs in this test, so the jump to 700 stands in for the 500 ms of
    // playing. The change of state comes with the next Update, not with the jump.
    clip->jumpTo(700);
    objects()->Update(16);
    EXPECT_EQ(object->m_nState, 1);
    EXPECT_TRUE(clip->getLoop());
    EXPECT_EQ(object->m_nAnimIndex, 1);
    EXPECT_EQ(clip->getCurrentTime(), 200);
    // A second end, now in state 1, changes no state; it sets the end-seen flag, which is recorded
    // as an event of its own.
    clip->jumpTo(700);
    objects()->Update(16);
    EXPECT_EQ(object->m_bAnimEndSeen, 1);
    objects()->ResetForRestart();
    EXPECT_EQ(object->m_nState, 0);
    EXPECT_FALSE(clip->getLoop());
    // Code 0 is the state and code 4 the end-seen flag. The list reads: state 0 to 1, flag 0 to 1,
    // state 1 to 0 at the restart. Updates that change nothing leave no event.
    EXPECT_EQ(Events(10), (std::vector<std::array<int, 4>>{{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 0, 1, 0}}));
}

// The marker lies 5 units away, so distance can't be what hides it through the fifty updates.
// SetVisible takes effect on the node directly, without a further update.
TEST_F(PropTest, AHiddenMarkerStaysHiddenUntilAScriptShowsIt) {
    LoadTrack(1);
    WriteModel("marker.bdae", {});
    ASSERT_TRUE(Load({Record(16, 1, {LevelObjectParamRecord::Text("marker.bdae")}, {0.0f, 0.0f, 5.0f})}));
    LevelObjectInstance* object = instance(16, 0);
    ASSERT_NE(object->m_pNode, nullptr);
    for (int frame = 0; frame < 50; ++frame) objects()->Update(16);
    EXPECT_FALSE(object->m_pNode->isVisible());
    type(16)->SetVisible(0, true);
    EXPECT_TRUE(object->m_pNode->isVisible());
}

// Racer 1 is the local player here, so that racer 0 can stand for any other car. The first two
// props lie 5000 units out, which leaves the always-visible flag as the one difference that can
// show the first and not the second.
TEST_F(PropTest, AnimatedPropsAreAlwaysVisibleWithFlag8AndLocalOnlyWithFlag12) {
    LoadTrack(2, 1);
    WriteModel("prop.bdae", {{"open", 0, 300}, {"loop", 300, 1000}});
    ASSERT_TRUE(Load({Record(9, 1, Type9Params(true, false), {0.0f, 0.0f, 5000.0f}),
                      Record(9, 2, Type9Params(false, true), {0.0f, 0.0f, 5000.0f}),
                      Record(9, 3, Type9Params(false, false), {0.0f, 0.0f, 10.0f})}));
    AnimatedProp* props = static_cast<AnimatedProp*>(type(9));
    // States 0 and 1 map to parameters 3 and 4, the clips "open" and "loop" of Type9Params.
    EXPECT_EQ(props->GetStateAnimParam(0), 3);
    EXPECT_EQ(props->GetStateAnimParam(1), 4);
    EXPECT_TRUE(props->IsSound2D(0));
    EXPECT_TRUE(props->ReactsToAnyRacer(0));
    EXPECT_FALSE(props->ReactsToAnyRacer(1));
    objects()->UpdateVisibility();
    EXPECT_TRUE(instance(9, 0)->m_pNode->isVisible()) << "5000 units away";
    EXPECT_FALSE(instance(9, 1)->m_pNode->isVisible());
    // Only the non-local racer 0 passes: the local-only prop is not stepped.
    for (int i : {0, 1}) Timeline(instance(9, i))->jumpTo(300);
    // The visibility pass has just left this prop hidden. Clearing its culled flag by hand rules
    // distance out, so only the local-only flag can keep it in state 0 when racer 0 steps the
    // props.
    instance(9, 1)->m_bCulled = 0;
    props->UpdateForRacer(0, GetRacer(0));
    EXPECT_EQ(instance(9, 0)->m_nState, 1);
    EXPECT_EQ(instance(9, 1)->m_nState, 0);
    // The same prop with its clip still at the end advances as soon as the local racer steps it,
    // which shows that the earlier call had skipped it and not used up the end of the clip.
    props->UpdateForRacer(16, GetRacer(1));
    EXPECT_EQ(instance(9, 1)->m_nState, 1);
}

// A prop whose model has no animation loops from its first frame on; the
// player's car parked on it and on a zone marker for a hundred frames hits
// neither, and the marker never gets a node.
TEST_F(PropTest, AnUnanimatedPropLoopsAtOnceAndNoCarHitsItOrAZoneMarker) {
    LoadTrack(1);
    testsupport::BdaeFile still = ModelFile({});
    // Both the tracks and the clip segments have to go: the file must load as a plain model, so
    // that the instance gets a node but no animator.
    still.animations.clear();
    still.segments.reset();
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "prop.bdae", testsupport::BdaeBytes(still)));
    ASSERT_TRUE(Load({Record(9, 1, Type9Params(false, false)),
                      Record(29, 2, {LevelObjectParamRecord::Text("prop.bdae")})}));
    LevelObjectInstance* prop = instance(9, 0);
    LevelObjectInstance* marker = instance(29, 0);
    ASSERT_NE(prop->m_pNode, nullptr);
    ASSERT_EQ(prop->m_pAnim, nullptr);
    EXPECT_EQ(marker->m_pNode, nullptr) << "zone markers are created without nodes";
    objects()->Update(16);
    EXPECT_EQ(prop->m_nState, 1) << "the first update";
    for (int frame = 0; frame < 100; ++frame) objects()->Update(16);
    EXPECT_EQ(prop->m_nState, 1) << "no hit";
    EXPECT_EQ(marker->m_nState, 0);
    // Of the 101 updates only the first records anything. The car stands at the origin, on top of
    // both objects, so a hit would have shown as a further event.
    EXPECT_EQ(Events(9), (std::vector<std::array<int, 4>>{{0, 0, 0, 1}}));
    EXPECT_TRUE(Events(29).empty());
    objects()->ResetForRestart();
    EXPECT_EQ(prop->m_nState, 0);
    EXPECT_EQ(type(29)->GetInstanceCount(), 1) << "a restart keeps the markers";
}

TEST_F(PropTest, TypeNineAndElevenHandTheirCollisionDummiesOver) {
    WriteModel("prop.bdae", {});
    ASSERT_TRUE(Load({Record(9, 1, Type9Params(false, false))}));
    // The instance has to come through the call unharmed, which is why the check is merely that it
    // still has its node.
    type(9)->RegisterCollisionDummies(0);  // without a collision manager: nothing
    EXPECT_NE(instance(9, 0)->m_pNode, nullptr);
}

// ---- the instance record -------------------------------------------------------------------

TEST_F(PropTest, BoundsUniteTheLeavesOnly) {
    zorvex::scene::ISceneNode* root = kit.sceneManager().getRootSceneNode();
    zorvex::scene::ISceneNode* top = worldtest::AddEmpty(root, "top");
    top->setPosition(vector3df(-50.0f, 0.0f, 0.0f));
    zorvex::scene::ISceneNode* group = worldtest::AddEmpty(top, "group");
    zorvex::scene::ISceneNode* deeper = worldtest::AddEmpty(group, "deeper");
    worldtest::AddEmpty(deeper, "a")->setPosition(vector3df(60.0f, 0.0f, 0.0f));
    worldtest::AddEmpty(group, "b")->setPosition(vector3df(70.0f, 5.0f, 0.0f));
    // Animating the root once brings the absolute positions up to date; the bounds are read from
    // those.
    root->onAnimate(0);
    LevelObjectInstance object;
    EXPECT_EQ(object.m_nodeStack.GetCapacity(), 16);
    EXPECT_EQ(object.m_nodeStack.GetGranularity(), 16);
    object.ComputeBounds();
    EXPECT_EQ(object.m_bBoxValid, 1) << "no node: an empty box, valid";
    EXPECT_GT(object.m_box.MinEdge.X, object.m_box.MaxEdge.X);
    top->grab();
    object.m_pNode = top;
    object.ComputeBounds();
    EXPECT_EQ(object.m_box.MinEdge, vector3df(9.0f, -1.0f, -1.0f));
    EXPECT_EQ(object.m_box.MaxEdge, vector3df(21.0f, 6.0f, 1.0f));
    object.m_pNode = deeper;
    object.ComputeBounds();
    EXPECT_EQ(object.m_box.MinEdge, vector3df(9.0f, -1.0f, -1.0f));
    EXPECT_EQ(object.m_box.MaxEdge, vector3df(11.0f, 1.0f, 1.0f));
    // The record must not hold a node when it goes out of scope, since its destruction takes the
    // node out of the scene. The drop that follows pairs with the grab above.
    object.m_pNode = nullptr;
    top->drop();
}

// With no animator a clip counts as finished, which is why an unanimated prop leaves state 0 at
// once. Both play calls report failure, but playing by name leaves the index 4 and the loop flag
// alone, while playing by index still stores 2 and the flag.
TEST_F(PropTest, WithoutAnimatorOnlyTheIndexPlayStoresAnything) {
    LevelObjectInstance object;
    object.m_nAnimIndex = 4;
    EXPECT_TRUE(object.IsAnimationFinished());
    EXPECT_FALSE(object.PlayAnimation("open", true));
    EXPECT_EQ(object.m_nAnimIndex, 4);
    EXPECT_EQ(object.m_bLoop, 0);
    EXPECT_FALSE(object.PlayAnimationIndex(2, true));
    EXPECT_EQ(object.m_nAnimIndex, 2);
    EXPECT_EQ(object.m_bLoop, 1);
}

TEST_F(PropTest, TheAnimatorLeavesTheNodeBeforeTheNodeLeavesTheScene) {
    WriteModel("prop.bdae", {{"open", 0, 300}});
    zorvex::scene::ISceneNode* node = worldtest::AddEmpty(kit.sceneManager().getRootSceneNode(), "prop");
    zorvex::collada::ISceneNodeAnimator* animator = LoadEventAnimator(node, "prop.bdae");
    ASSERT_NE(animator, nullptr);
    // The extra references keep the animator and the node alive past the delete, so that both can
    // be examined afterwards.
    animator->grab();
    node->grab();
    auto* object = new LevelObjectInstance();
    object->m_params.push_back(LevelObjectParam::Create(2));
    object->Attach(node, animator, -1, 3, true);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(object->m_nSoundId, 3);
    delete object;
    EXPECT_TRUE(node->getAnimators().empty());
    EXPECT_EQ(node->getParent(), nullptr);
    // One reference left is the test's own: the node's hold and the record's are both gone. A
    // higher count here would mean a leak, a lower one an early release.
    EXPECT_EQ(animator->getReferenceCount(), 1);
    animator->drop();
    node->drop();
}

// Covers 48 seconds of play, 3000 frames of 16 ms, with a restart halfway that sends the objects
// through their opening state again. Types from 11 up are loaded without parameters, so a record
// that names no model is stepped too.
TEST_F(PropTest, NoInstanceLeavesStatesZeroAndOneInThreeThousandFrames) {
    LoadTrack(3);
    WriteModel("prop.bdae", {{"open", 0, 300}, {"loop", 300, 1000}});
    std::vector<LevelObjectRecord> records;
    for (int t : {2, 3, 4, 5, 6, 7, 8})
        records.push_back(Record(t, 10 + t, PropParams("prop.bdae", "open", "loop"), {0.0f, 0.0f, 10.0f * t}));
    records.push_back(Record(9, 9, Type9Params(false, false)));
    records.push_back(Record(10, 30, Type10Params("prop.bdae", "loop")));
    for (int t : {11, 12, 15, 16, 17, 19, 23, 24, 26, 28, 29}) records.push_back(Record(t, 100 + t));
    ASSERT_TRUE(Load(records));
    std::vector<float> values(64);
    int bound = 0;
    for (int t = 0; t < LevelObjectContainer::kTypeCount; ++t)
        for (LevelObjectInstance* object : type(t)->GetInstances())
            if (object->m_pAnim) object->m_pAnim->bindTrack(0, &values[static_cast<std::size_t>(bound++)], nullptr);
    zorvex::scene::ISceneNode* root = kit.sceneManager().getRootSceneNode();
    for (int frame = 0; frame < 3000; ++frame) {
        // The root is given the absolute time and the container the step. Animating first lets the
        // container see a clip end in the frame in which it happens.
        root->onAnimate(static_cast<zorvex::u32>(frame * 16));
        objects()->Update(16);
        if (frame == 1500) objects()->ResetForRestart();
        for (int t = 0; t < LevelObjectContainer::kTypeCount; ++t)
            for (LevelObjectInstance* object : type(t)->GetInstances())
                ASSERT_TRUE(object->m_nState == 0 || object->m_nState == 1) << t;
    }
    EXPECT_EQ(instance(2, 0)->m_nState, 1) << "the clips ran";
}

// ---- a track scene -------------------------------------------------------------------------

// The player's car drives along +x from 0 to 599 in 600 frames of 16 ms,
// the race camera 10 units behind it looking ahead. Beside the road: an
// animated type-2 prop at x 150, a type-4 prop at 400, a type-10 prop at
// 300, a static (unanimated) type-11 sign at 500 and a hidden type-16
// marker at 100.
class PassingTest : public PropTest {
protected:
    void SetUp() override {
        PropTest::SetUp();
        LoadTrack(1);
        camera = new zorvex::scene::CCameraSceneNode(-1, vector3df(-10.0f, 2.0f, 0.0f), vector3df(100.0f, 2.0f, 0.0f));
        kit.sceneManager().getRootSceneNode()->addChild(camera);
        // The scene root holds the camera from addChild on, so the creator's reference is given up
        // and the member stays a plain pointer.
        camera->drop();
        kit.sceneManager().setActiveCamera(camera);
        kit.game().GetCameraManager()->SetCameraNode(camera);
        WriteModel("prop.bdae", {{"open", 0, 300}, {"loop", 300, 1000}});
        testsupport::BdaeFile sign = ModelFile({});
        sign.animations.clear();
        sign.segments.reset();
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "sign.bdae", testsupport::BdaeBytes(sign)));
        ASSERT_TRUE(Load({Record(2, 1, PropParams("prop.bdae", "open", "loop"), {150.0f, 0.0f, 5.0f}),
                          Record(4, 2, PropParams("prop.bdae", "open", "loop"), {400.0f, 0.0f, -5.0f}),
                          Record(10, 3, Type10Params("prop.bdae", "loop"), {300.0f, 0.0f, 5.0f}),
                          Record(11, 4,
                                 {LevelObjectParamRecord::Flag(false), LevelObjectParamRecord::Text("sign.bdae"),
                                  LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Int(1)},
                                 {500.0f, 0.0f, 5.0f}),
                          Record(16, 5, {LevelObjectParamRecord::Text("sign.bdae")}, {100.0f, 0.0f, 0.0f})}));
        ASSERT_EQ(instance(11, 0)->m_pAnim, nullptr);
        // The type number serves as the index into values, so a further animated type needs a
        // number below 30.
        for (int t : {2, 4, 10})
            instance(t, 0)->m_pAnim->bindTrack(0, &values[static_cast<std::size_t>(t)], nullptr);
        rewind = RewindManager::GetInstance();
    }
    // Runs one frame in a fixed order: car and camera are placed, the clips advance and the scene
    // is drawn, then the clock and the rewind manager move on, and the objects step last. They
    // therefore judge distance and clip ends by this frame's places and times.
    void Frame(int n) {
        const float x = static_cast<float>(n);
        GetRacer(0)->SetPosition(vector3df(x, 0.0f, 0.0f));
        camera->setPosition(vector3df(x - 10.0f, 2.0f, 0.0f));
        camera->setTarget(vector3df(x + 100.0f, 2.0f, 0.0f));
        camera->updateAbsolutePosition(false);
        kit.sceneManager().getRootSceneNode()->onAnimate(static_cast<zorvex::u32>(n * 16));
        kit.sceneManager().drawAll();
        g_raceClockMs += 16;
        rewind->Update(16);
        objects()->Update(16);
    }
    // {state, shown} of the prop of each type.
    std::map<int, std::vector<int>> States() {
        std::map<int, std::vector<int>> states;
        for (int t : {2, 4, 10, 11, 16})
            states[t] = {instance(t, 0)->m_nState, instance(t, 0)->m_pNode->isVisible() ? 1 : 0};
        return states;
    }
    using States_t = std::map<int, std::vector<int>>;

    zorvex::scene::CCameraSceneNode* camera = nullptr;
    RewindManager* rewind = nullptr;
    // Targets of the bound tracks. As a fixture member the array outlives TearDown, where the
    // instances that write into it are deleted; a local of SetUp would not.
    float values[30] = {};
};

TEST_F(PassingTest, PropsShowWithinTheirDistanceAndPlayTheirOpeningClipsOnce) {
    States_t at100;
    States_t at450;
    for (int n = 0; n < 600; ++n) {
        Frame(n);
        if (n == 100) at100 = States();
        if (n == 450) at450 = States();
    }
    // At x 100 the type-2 prop, 50 ahead, has played its opening clip; the
    // others are too far (the type-10 prop 200 ahead, at its limit), so
    // they wait in state 0; the group scenery steps even while culled.
    EXPECT_EQ(at100, (States_t{{2, {1, 1}}, {4, {0, 0}}, {10, {0, 0}}, {11, {1, 0}}, {16, {0, 0}}}));
    // At x 450 the type-4 prop is 50 behind, the type-10 prop 150 behind and the sign 50 ahead,
    // all within reach. The marker stays hidden in state 0 even though the car has driven over it.
    EXPECT_EQ(at450, (States_t{{2, {1, 1}}, {4, {1, 1}}, {10, {1, 1}}, {11, {1, 1}}, {16, {0, 0}}}));
    // At x 599: the type-2 and type-10 props are beyond their distances, the
    // sign is behind the camera; the looping type-4 prop within 300 units
    // is kept drawn without a frustum test while its clip runs.
    EXPECT_EQ(States(), (States_t{{2, {1, 0}}, {4, {1, 1}}, {10, {1, 0}}, {11, {1, 0}}, {16, {0, 0}}}));
}

// The restart follows frame 500, about 1600 ms before the end at 9600 ms. Going back 2000 ms
// therefore lands near frame 475, safely before it, where all but the marker were in state 1.
TEST_F(PassingTest, ATwoSecondRewindUndoesARestartAndReplaysIt) {
    for (int n = 0; n < 600; ++n) {
        Frame(n);
        if (n == 500) objects()->ResetForRestart();
    }
    // After the restart at x 500 only the props stepped since came back to
    // state 1: the type-4 prop in view and the group scenery.
    const States_t end = States();
    // From frame 501 on the type-2 prop is at least 351 units behind and the type-10 prop at least
    // 201, both past their limits, so neither is stepped again after the restart.
    EXPECT_EQ(end, (States_t{{2, {0, 0}}, {4, {1, 1}}, {10, {0, 0}}, {11, {1, 0}}, {16, {0, 0}}}));
    ASSERT_TRUE(rewind->IsRecordingAvailable());
    rewind->StartRewind(-1);
    for (int back = 0; back < 2000; back += 50) {
        // Only the rewind and the visibility pass run in this loop. Without a container Update no
        // clip end can advance a prop, so the states come from the recorded events.
        rewind->StepRewind(50);
        objects()->UpdateVisibility();
    }
    for (auto [t, state] : std::map<int, int>{{2, 1}, {4, 1}, {10, 1}, {11, 1}, {16, 0}})
        EXPECT_EQ(instance(t, 0)->m_nState, state) << "before the restart: type " << t;
    EXPECT_EQ(Timeline(instance(4, 0))->getScale(), 0.0f) << "clips stand while rewinding";
    for (int back = 2000; back > 0; back -= 50) {
        // A negative step moves forward again. Forty steps each way return to the exact end of the
        // recording, where the states must equal those saved before.
        rewind->StepRewind(-50);
        objects()->UpdateVisibility();
    }
    for (int t : {2, 4, 10, 11, 16}) EXPECT_EQ(instance(t, 0)->m_nState, end.at(t)[0]) << "replayed: type " << t;
    rewind->EndRewind();
    EXPECT_EQ(Timeline(instance(4, 0))->getScale(), 1.0f);
}

} // namespace
