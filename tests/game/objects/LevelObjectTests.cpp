// The type object base: parameters, instance states and their rewind
// events, setters, visibility and groups, rewind steps, characters.
#include <gtest/gtest.h>

#include "ObjectsTestSupport.h"
#include "zorvex/core/timer.h"
#include "objects/LevelObjectParam.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/scene/ISceneNode.h"

using namespace objectstest;
using Event = std::array<int, 4>;

namespace {

// Adds nothing to ObjectsTest but a suite name of its own, and serves as the base of the rewind
// fixture below.
class LevelObjectTest : public ObjectsTest {};

// The stream holds a kind byte, a tag byte and then the value: four bytes with the lowest first
// for an integer, a length byte and the characters for text, one byte for a flag. Writing the
// parameters back must give the same bytes.
TEST_F(LevelObjectTest, ParametersWriteWhatTheyRead) {
    const std::vector<std::uint8_t> bytes = {0, 3, 0xfe, 0xff, 0xff, 0xff,  // int, tag 3, -2
                                             2, 4, 2, 'h', 'i',             // text, tag 4, "hi"
                                             3, 5, 1};                      // flag, tag 5, on
    zorvex::io::CMemoryReadFile in(const_cast<std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()),
                                   "p", false);
    zorvex::io::CMemoryWriteFile out;
    for (int expected : {0, 2, 3}) {
        // The kind is read and written here and not by the parameter, since Create needs it before
        // there is an object to read into. Read therefore starts at the tag.
        std::uint8_t kind = 0;
        ASSERT_EQ(in.read(&kind, 1), 1);
        ASSERT_EQ(kind, expected);
        std::unique_ptr<LevelObjectParam> param(LevelObjectParam::Create(kind));
        ASSERT_TRUE(param->Read(&in));
        out.write(&kind, 1);
        ASSERT_TRUE(param->Write(&out));
        if (kind == 0) EXPECT_EQ(param->AsInt(), -2);
        if (kind == 2) EXPECT_STREQ(param->AsText(), "hi");
        if (kind == 3) EXPECT_TRUE(param->AsFlag());
    }
    EXPECT_EQ(std::vector<std::uint8_t>(out.getData(), out.getData() + out.getSize()), bytes);
    // An unknown kind gives null, so a caller reading a file has to check the result before using
    // it.
    EXPECT_EQ(LevelObjectParam::Create(4), nullptr);
    std::unique_ptr<LevelObjectParam> text(LevelObjectParam::Create(2));
    // Tag 0 and a length of 5, but only one character follows. Read must report the short text as
    // a failure.
    const std::uint8_t shortText[] = {0, 5, 'a'};
    zorvex::io::CMemoryReadFile cut(const_cast<std::uint8_t*>(shortText), 3, "p", false);
    EXPECT_FALSE(text->Read(&cut));
}

// The length is a single byte, so 255 is the longest text. The empty text and the longest one are
// the two edges of that range.
TEST_F(LevelObjectTest, TextParametersReadEveryLengthOfTheirByte) {
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{255}}) {
        std::vector<std::uint8_t> bytes = {9, static_cast<std::uint8_t>(length)};
        bytes.insert(bytes.end(), length, 'x');
        zorvex::io::CMemoryReadFile in(bytes.data(), static_cast<std::int32_t>(bytes.size()), "p", false);
        std::unique_ptr<LevelObjectParam> text(LevelObjectParam::Create(LevelObjectParam::kStringKind));
        ASSERT_TRUE(text->Read(&in)) << length;
        EXPECT_EQ(text->GetTag(), 9) << length;
        EXPECT_EQ(std::string(text->AsText()), std::string(length, 'x')) << length;
    }
}

TEST_F(LevelObjectTest, StateClipNamesNeedAParameterAndInstances) {
    // Has to come before the load, while the type still has no instances; the answer is null and
    // not an empty name.
    EXPECT_EQ(type(2)->GetStateAnimName(0, 0), nullptr) << "no instances";
    ASSERT_TRUE(Load({Record(2, 1, PropParams("", "open", "loop")), Record(0, 2)}));
    EXPECT_STREQ(type(2)->GetStateAnimName(0, 0), "open");
    EXPECT_STREQ(type(2)->GetStateAnimName(0, 1), "loop");
    EXPECT_EQ(type(0)->GetStateAnimName(0, 0), nullptr) << "type 0 has no clip parameter";
}

// The first update takes the instance from state 0 to 1, and the second changes nothing more. The
// restart puts it back to 0 and records this as an event of its own, 1 to 0, so that a rewind can
// cross a restart.
TEST_F(LevelObjectTest, AnInstanceWithoutAnimatorPassesToStateOneAndResetRecordsTheWayBack) {
    LoadTrack(1);
    ASSERT_TRUE(Load({Record(2, 1)}));
    LevelObjectInstance* object = instance(2, 0);
    EXPECT_EQ(object->m_pNode, nullptr);
    objects()->Update(16);
    EXPECT_EQ(object->m_nState, 1);
    objects()->Update(16);
    objects()->ResetForRestart();
    EXPECT_EQ(object->m_nState, 0);
    EXPECT_EQ(Events(2), (std::vector<Event>{{0, 0, 0, 1}, {0, 0, 1, 0}})) << "no clip-end event without animator";
}

TEST_F(LevelObjectTest, SettersRecordRealChangesOnly) {
    ASSERT_TRUE(Load({Record(3, 1), Record(3, 2)}));
    LevelObject* props = type(3);
    props->SetVisible(1, true);
    EXPECT_TRUE(Events(3).empty()) << "visible on an enabled instance";
    props->SetVisible(1, false);
    // Hiding an instance changes two fields together: it is marked as culled and no longer as
    // shown.
    EXPECT_EQ(instance(3, 1)->m_bCulled, 1);
    EXPECT_EQ(instance(3, 1)->m_bShown, 0);
    props->SetEnabled(0, true);
    props->SetEnabled(0, false);
    props->PlayAnimation(0, 2, true);
    // Each row is event code, instance, old value and new value. Showing a visible instance and
    // enabling an enabled one leave no trace, so only hiding instance 1 and disabling instance 0
    // appear.
    EXPECT_EQ(Events(3), (std::vector<Event>{{5, 1, 1, 0}, {1, 0, 1, 0}})) << "no clip without animator";
    // The request for clip 2 is dropped, and the index keeps its value.
    EXPECT_EQ(instance(3, 0)->m_nAnimIndex, 0);
}

TEST_F(LevelObjectTest, ADisabledInstanceIsSkippedAndHiddenUntilReset) {
    LoadTrack(1);
    WriteModel("prop.bdae", {{"open", 0, 400}, {"loop", 400, 1000}});
    ASSERT_TRUE(Load({Record(4, 1, PropParams("prop.bdae", "open", "loop"), {0.0f, 0.0f, 20.0f})}));
    LevelObjectInstance* object = instance(4, 0);
    ASSERT_NE(object->m_pNode, nullptr);
    type(4)->SetEnabled(0, false);
    // The clip "open" ends at 400, so the clip is at its end when the update runs. State 0
    // afterwards shows that a disabled instance isn't stepped.
    Timeline(object)->jumpTo(400);
    objects()->Update(16);
    EXPECT_EQ(object->m_nState, 0) << "not stepped";
    EXPECT_FALSE(object->m_pNode->isVisible());
    EXPECT_EQ(object->m_bCulled, 1);
    // The restart enables the instance again; its node is checked after one more update.
    objects()->ResetForRestart();
    EXPECT_EQ(object->m_bEnabled, 1);
    objects()->Update(16);
    EXPECT_TRUE(object->m_pNode->isVisible());
}

TEST_F(LevelObjectTest, ACulledInstanceIsSteppedOnlyInTypeEleven) {
    LoadTrack(1);
    ASSERT_TRUE(Load({Record(2, 1), Record(11, 2)}));
    // The flag is set directly, with no visibility pass in between, so the two instances differ in
    // nothing but their type.
    for (int t : {2, 11}) instance(t, 0)->m_bCulled = 1;
    objects()->Update(16);
    EXPECT_EQ(instance(2, 0)->m_nState, 0);
    EXPECT_EQ(instance(11, 0)->m_nState, 1);
}

TEST_F(LevelObjectTest, StaticAnimatedSceneryAndPlacedMarkersNeverLeaveStateZero) {
    LoadTrack(2);
    ASSERT_TRUE(Load({Record(15, 1), Record(16, 2), Record(17, 3)}));
    for (int frame = 0; frame < 20; ++frame) objects()->Update(16);
    for (int t : {15, 16, 17}) EXPECT_EQ(instance(t, 0)->m_nState, 0) << t;
    for (int t : {15, 16, 17}) EXPECT_TRUE(Events(t).empty()) << t;
}

// Instances 0, 1 and 2 share group 7, and -1 stands for no group. One member that is enabled and
// near enough shows the whole group, including the far one and the disabled one.
TEST_F(LevelObjectTest, GroupVisibleSceneryKeepsItsOwnViewDistanceAndShowsWholeGroups) {
    WriteModel("house.bdae", {});
    const auto params = [](int group) {
        return std::vector<LevelObjectParamRecord>{LevelObjectParamRecord::Flag(false),
                                                   LevelObjectParamRecord::Text("house.bdae"),
                                                   LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Int(group)};
    };
    ASSERT_TRUE(Load({Record(11, 1, params(7), {0.0f, 0.0f, 10.0f}), Record(11, 2, params(7), {0.0f, 0.0f, 900.0f}),
                      Record(11, 3, params(7), {0.0f, 0.0f, 15.0f}), Record(11, 4, params(-1), {0.0f, 0.0f, 900.0f}),
                      Record(11, 5, params(8), {0.0f, 0.0f, 900.0f})}));
    LevelObject* scenery = type(11);
    // The objects at 900 have a squared distance of 810000 from the origin. That is beyond the
    // default of 40000, which is 200 squared, but within 1.0e7, so of the far objects outside
    // group 7 only instance 4 shows.
    scenery->SetViewDistanceSq(4, 1.0e7f);
    EXPECT_EQ(scenery->GetViewDistanceSq(0), 40000.0f);
    EXPECT_EQ(scenery->GetViewDistanceSq(4), 1.0e7f);
    scenery->SetEnabled(2, false);
    objects()->UpdateVisibility();
    EXPECT_TRUE(instance(11, 0)->m_pNode->isVisible());
    EXPECT_TRUE(instance(11, 1)->m_pNode->isVisible()) << "far, shown with its group";
    EXPECT_TRUE(instance(11, 2)->m_pNode->isVisible()) << "disabled, shown with its group";
    EXPECT_FALSE(instance(11, 3)->m_pNode->isVisible()) << "far and in no group";
    EXPECT_TRUE(instance(11, 4)->m_pNode->isVisible()) << "its own view distance";
    EXPECT_EQ(instance(11, 1)->m_bShown, 1);
    EXPECT_EQ(instance(11, 1)->m_bCulled, 0);
}

TEST_F(LevelObjectTest, CharactersAreNamedByTheLastBackslashPart) {
    EXPECT_STREQ(LevelObjectModelFileName("a\\b\\afro_dude_rio.bdae"), "afro_dude_rio.bdae");
    EXPECT_TRUE(IsCharacterModel(LevelObjectModelFileName("a\\b\\afro_dude_rio.bdae")));
    // A slash doesn't split the path here, so the whole text is compared and matches no character.
    EXPECT_FALSE(IsCharacterModel(LevelObjectModelFileName("a/afro_dude_rio.bdae")));
    EXPECT_TRUE(IsCharacterModel("rio_night_caucasian_female2.bdae"));
    EXPECT_TRUE(IsCharacterModel("start_chick_rio.bdae"));
    EXPECT_FALSE(IsCharacterModel("Rio_night_caucasian_female2.bdae")) << "case counts";
    EXPECT_FALSE(IsCharacterModel("rio_start_chick.bdae"));
    EXPECT_EQ(GetCharacterValue(0), 1.0f);
    EXPECT_EQ(GetCharacterValue(5), 0.5f);
    EXPECT_EQ(GetCharacterValue(12), 1.0f);
}

// A model name is cut after its last backslash before the path is checked. "..\prop.bdae" and
// "dir\prop.bdae" both become prop.bdae and load, while paths with only slashes stay whole and are
// refused if they are absolute or lead upwards.
TEST_F(LevelObjectTest, ModelPathsOutsideTheResourceTreeBuildNoNode) {
    WriteModel("prop.bdae", {});
    ASSERT_TRUE(Load({Record(2, 1, PropParams("..\\prop.bdae")), Record(2, 2, PropParams("x\\..\\..\\prop.bdae")),
                      Record(2, 3, PropParams("/etc/prop.bdae")), Record(2, 4, PropParams("dir\\prop.bdae")),
                      Record(2, 5, PropParams("../prop.bdae"))}));
    EXPECT_NE(instance(2, 0)->m_pNode, nullptr) << "only the part after the last backslash counts";
    EXPECT_EQ(instance(2, 2)->m_pNode, nullptr);
    EXPECT_NE(instance(2, 3)->m_pNode, nullptr);
    EXPECT_EQ(instance(2, 4)->m_pNode, nullptr);
    EXPECT_EQ(instance(2, 4)->m_bNodeBacked, 0) << "not bound";
}

// ---- rewind --------------------------------------------------------------------------------

class RewindStepTest : public LevelObjectTest {
protected:
    // One instance with a single clip running from 0 to 1000. The tests use its timeline without a
    // null check, so the setup stops if there is none.
    void SetUp() override {
        LevelObjectTest::SetUp();
        WriteModel("prop.bdae", {{"one", 0, 1000}});
        ASSERT_TRUE(Load({Record(10, 1, {LevelObjectParamRecord::Flag(false), LevelObjectParamRecord::Text("prop.bdae"),
                                         LevelObjectParamRecord::Text("one")})}));
        object = instance(10, 0);
        ASSERT_NE(Timeline(object), nullptr);
    }
    LevelObjectInstance* object = nullptr;
};

// A positive step moves the clip back and a negative one moves it on. With a loop, 10 - 30 = -20
// wraps to 980 and 990 + 30 = 1020 wraps to 20; without one, the same steps stop at 0 and 1000. A
// null event list is accepted.
TEST_F(RewindStepTest, BackwardStepsWrapALoopingClipAndHoldOneThatDoesNot) {
    struct Case {
        bool loop;
        int from;
        int step;
        int expected;
    };
    for (const Case& c : {Case{true, 10, 30, 980}, Case{false, 10, 30, 0}, Case{true, 990, -30, 20},
                          Case{false, 990, -30, 1000}, Case{false, 500, 30, 470}, Case{false, 0, 30, 0}}) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.step));
        Timeline(object)->setLoop(c.loop);
        Timeline(object)->jumpTo(c.from);
        type(10)->OnRewindStep(nullptr, c.step);
        EXPECT_EQ(Timeline(object)->getCurrentTime(), c.expected);
    }
}

TEST_F(RewindStepTest, AStepOfZeroMovesTheClocksOnly) {
    // The clock advances by this frame time and not by the rewind step, so it reaches 40 although
    // the step is 0.
    g_lastFrameDeltaMs = 40;
    type(10)->OnRewindStart();
    EXPECT_EQ(object->m_nClock, 0);
    Timeline(object)->jumpTo(300);
    RewindEvent ev;
    ev.words[1] = LevelObject::kEnabledEvent;
    // Word 1 is the event code, word 4 the old value and word 5 the new one. This event stands for
    // enabling the instance, so undoing it disables the instance.
    ev.words[4] = 0;
    ev.words[5] = 1;
    const RewindEventList events{&ev};
    type(10)->OnRewindStep(&events, 0);
    EXPECT_EQ(object->m_nClock, 40);
    EXPECT_EQ(object->m_bEnabled, 1) << "no event applied";
    EXPECT_EQ(Timeline(object)->getCurrentTime(), 300);
    type(10)->OnRewindStep(&events, 20);
    EXPECT_EQ(object->m_bEnabled, 0) << "a positive step undoes";
    type(10)->OnRewindStep(&events, -20);
    EXPECT_EQ(object->m_bEnabled, 1) << "a negative step redoes";
}

TEST_F(RewindStepTest, ReplayedStateChangesHoldTheClipAtItsEnd) {
    RewindEvent ev;
    ev.words[1] = LevelObject::kStateEvent;
    ev.words[4] = 0;
    ev.words[5] = 1;
    const RewindEventList events{&ev};
    object->m_nState = 1;
    // Read before and after the step to bracket the moment at which the clock is set.
    const zorvex::u32 before = zorvex::core::getRealTime();
    type(10)->OnRewindStep(&events, 25);
    const zorvex::u32 after = zorvex::core::getRealTime();
    EXPECT_EQ(object->m_nState, 0);
    EXPECT_EQ(Timeline(object)->getCurrentTime(), 1000) << "backwards: the last frame";
    // The unsigned subtraction survives a wrap of the timer. A clock set before the first reading
    // would turn into a huge number and fail.
    EXPECT_LE(static_cast<zorvex::u32>(object->m_nClock) - before, after - before) << "the clock restarts at the real time";
    // A scale of 0 stops the clip from running by itself during the rewind, which leaves its time
    // to the steps. Ending the rewind sets the scale back to 1.
    EXPECT_EQ(Timeline(object)->getScale(), 0.0f);
    EXPECT_FALSE(Timeline(object)->getLoop());
    type(10)->OnRewindStep(&events, -25);
    EXPECT_EQ(object->m_nState, 1);
    EXPECT_EQ(Timeline(object)->getCurrentTime(), 0) << "forwards: the first frame";
    // The loop setting follows the replayed state: off after going back to state 0, on after going
    // forward to state 1.
    EXPECT_TRUE(Timeline(object)->getLoop());
    type(10)->OnRewindEnd();
    EXPECT_EQ(Timeline(object)->getScale(), 1.0f);
}

TEST_F(RewindStepTest, TwoChangesInOneBackwardStepEndOnTheOlderState) {
    // Undone from the newest to the oldest, the state goes from 1 to 0 and then to 1 again.
    // Undoing the older event first would leave it at 0.
    RewindEvent reset;  // 1 -> 0, then the first step after it: 0 -> 1
    reset.words[1] = LevelObject::kStateEvent;
    reset.words[4] = 1;
    RewindEvent step = reset;
    step.words[4] = 0;
    step.words[5] = 1;
    const RewindEventList events{&reset, &step};
    object->m_nState = 1;
    // The instance is disabled as well: unlike an ordinary update, the replay must change its
    // state all the same.
    object->m_bEnabled = 0;
    type(10)->OnRewindStep(&events, 50);
    EXPECT_EQ(object->m_nState, 1) << "the state before the reset";
    object->m_nState = 0;
    type(10)->OnRewindStep(&events, -50);
    EXPECT_EQ(object->m_nState, 1);
}

TEST_F(LevelObjectTest, DeletingTheContainerDropsTheTypesAndTheirEvents) {
    ASSERT_TRUE(Load({Record(3, 1)}));
    type(3)->SetEnabled(0, false);
    ASSERT_EQ(RewindManager::GetInstance()->GetEventCount(), 1);
    // Deletes the container with its types, and the event recorded by the disabled instance must
    // go with them.
    LevelObjectContainer::Instance(true);
    EXPECT_EQ(RewindManager::GetInstance()->GetEventCount(), 0);
    // Creates a fresh container, so that one exists again when the fixture cleans up.
    LevelObjectContainer::GetInstance();
}

} // namespace
