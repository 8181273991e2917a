// Animation-event commands: argument parsing, the command table over the real
// game (sound manager, camera stand-in, slow motion, racers, level objects),
// an event animator loaded from a written .bdae file, and the clip operations.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "WorldTestSupport.h"
#include "cars/RaceCar.h"
#include "application/services/ServiceLog.h"
#include "qan/QanEngine.h"
#include "support/BdaeWriter.h"
#include "support/SoundPackWriter.h"
#include "support/TestSupport.h"
#include "support/game/BareRaceCar.h"
#include "world/AnimationEvents.h"
#include "world/SlowMotion.h"
#include "zorvex/collada/CTimelineController.h"

using namespace worldtest;

namespace {

// Checks animation-event commands from the text of a line to its effect on the game. The first
// test calls the argument parser alone. The command tests pass whole lines to
// ExecuteAnimationEventCommand and read the result from the camera manager, sound manager,
// slow-motion state, racers or level objects. The animator tests write a .bdae file, load it onto
// a scene node and advance its time, so that event keys run such lines through the callback, and
// then drive its clips by name, index and time.
TEST(EventArgumentTest, ParsesNumberedArgumentsOfALine) {
    // Arguments count from 1. A missing argument reads -1, while one that is present but empty or
    // no number reads 0.
    const struct {
        const char* line;
        int n;
        float value;
    } cases[] = {
        {"set_shake(0.5,300)", 1, 0.5f},
        {"set_shake(0.5,300)", 2, 300.0f},
        {"set_shake(0.5)", 2, -1.0f},
        {"set_shake", 1, -1.0f},
        {"x(1234567890.5)", 1, 123456789.0f},
        {"x( 42 ,text)", 1, 42.0f},
        {"x(1,text)", 2, 0.0f},
        {"x(1,)", 2, 0.0f},
        {"x(7) tail, 9", 2, 9.0f},
        {"a,b(3,4)", 1, 3.0f},
        // Only decimal text is a number.
        {"x(-2.5e1)", 1, -25.0f},
        {"x(+3)", 1, 3.0f},
        {"x(.5e)", 1, 0.5f},
        {"x(nan)", 1, 0.0f},
        {"x(inf)", 1, 0.0f},
        {"x(-infinity)", 1, 0.0f},
        {"x(0x10)", 1, 0.0f},
        {"x(999999e99)", 1, 3.40282347e38f},
        {"x(-1e99)", 1, -3.40282347e38f},
    };
    // The parser reads at most nine characters of a number, so 1234567890.5 gives 123456789.
    // Commas before the parenthesis do not count ("a,b(3,4)" starts at 3), but the closing
    // parenthesis does not end the list: "x(7) tail, 9" has 9 as its second argument. Values
    // beyond the float range end at its bounds instead of at infinity.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ParseEventArgument(c.line, c.n), c.value) << c.line << " #" << c.n;
    EXPECT_EQ(ParseEventArgument(nullptr, 1), -1.0f);
}

// Fixture with a loaded track scene and a camera manager. The scene's Load steps are not run, so
// tests add the racers and level objects they need.
class EventCommandTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        // The name must stand in the current screen row before LoadScene, which picks the kind of
        // scene from it.
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        kit.game().LoadScene();
        // Nothing before this creates a camera manager, so the pointer below is fetched only
        // afterwards.
        kit.game().GetScene()->CreateCameraManager();
        cameras = kit.game().GetCameraManager();
        sound = kit.game().GetSoundManager();
        // Comes last, so that entries logged during the set-up do not show up in tests that
        // compare the whole record.
        services::ClearLog();
    }
    void TearDown() override {
        // Slow motion is reached through free functions and belongs to no fixture object, so a
        // test that started it would pass it on to the next one.
        StopSlowMotion();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // The cast is unchecked and relies on SetUp having loaded "TRACK_SCENE".
    TrackScene& track() { return static_cast<TrackScene&>(*kit.game().GetScene()); }
    // Racers take their indexes in the order they are added: after AddRacers(2) the valid ones are
    // 0 and 1.
    void AddRacers(int count) {
        for (int i = 0; i < count; ++i) track().AddRacer(gametest::NewBareRaceCar());
    }
    // The emitters playing a sound.
    std::vector<QanEmitterHandle> Emitters(int uid) {
        std::vector<QanEmitterHandle> out;
        QanEngine::GetEmitters(sound->GetSoundData(uid), out);
        return out;
    }

    // Both pointers are borrowed from the game and must not be used once the kit is torn down.
    CameraManager* cameras = nullptr;
    SoundManager* sound = nullptr;
};

TEST_F(EventCommandTest, CameraCommandsPassTheirArguments) {
    ASSERT_NE(cameras, nullptr);
    ExecuteAnimationEventCommand("set_shake(0.5,300)");
    EXPECT_EQ(cameras->GetShakeMs(), 300);
    EXPECT_FLOAT_EQ(cameras->GetShakeIntensity(), 0.5f);
    // The missing duration replaces the 300 of the command before; the earlier value is not kept.
    ExecuteAnimationEventCommand("set_shake(0.5)");
    EXPECT_EQ(cameras->GetShakeMs(), -1) << "a missing duration reads -1";

    ExecuteAnimationEventCommand("set_fov_override(90,0.9)");
    // The command takes degrees and the manager holds radians: 90 * pi / 180 = 1.5707964.
    EXPECT_NEAR(cameras->GetFovOverride(), 1.5707964f, 1e-6);
    EXPECT_NE(cameras->m_fFovCurrent, cameras->GetFovOverride()) << "0.9 truncates to 0: blended";
    // An angle of 0 ends the override, which then reads -1 rather than 0 radians. The second
    // argument 1 makes the change instant.
    ExecuteAnimationEventCommand("set_fov_override(0,1)");
    EXPECT_EQ(cameras->GetFovOverride(), -1.0f);
    EXPECT_FALSE(cameras->m_bFovRestore) << "an instant end restores nothing";
}

TEST_F(EventCommandTest, SlowMotionAndFadeCommands) {
    ExecuteAnimationEventCommand("set_slow_motion(200,200,3000,0.25)");
    // A copy taken before any update, so the factor is still 1, normal speed, although the target
    // is already 0.25.
    const SlowMotionState s = GetSlowMotionState();
    EXPECT_EQ(s.total, 3000);
    EXPECT_EQ(s.slowdownTime, 200);
    EXPECT_EQ(s.speedupTime, 200);
    EXPECT_EQ(s.target, 0.25f);
    EXPECT_EQ(s.factor, 1.0f);

    ExecuteAnimationEventCommand("set_slow_motion(0,0,1e30,nan)");
    // The bound lies a little below INT_MAX because a float cannot hold 2147483647; the nearest
    // float under it is 2147483520.
    EXPECT_GT(GetSlowMotionState().total, 2147483000) << "numbers out of range saturate";
    EXPECT_EQ(GetSlowMotionState().target, 0.0f) << "\"nan\" is no number: the factor reads 0";
    StopSlowMotion();

    ExecuteAnimationEventCommand("set_fade(300)");
    EXPECT_TRUE(kit.game().GetFade().IsActive());
}

TEST_F(EventCommandTest, DriftSmokeReachesOnlyAnExistingRacer) {
    AddRacers(2);
    ExecuteAnimationEventCommand("enable_driftingSmoke(1,2.5)");
    EXPECT_EQ(track().GetCar(1)->m_forcedDriftSmoke, 2.5f);
    // -1 is the value of a car whose smoke is not forced, so car 0 was left alone.
    EXPECT_EQ(track().GetCar(0)->m_forcedDriftSmoke, -1.0f);
    // Index 2 is one past the last of two racers. The bare command has no argument, which parses
    // as -1, so it must be refused just like the explicit -1.
    for (const char* line : {"enable_driftingSmoke(2,1)", "enable_driftingSmoke(-1,1)", "enable_driftingSmoke"}) {
        ExecuteAnimationEventCommand(line);
        EXPECT_EQ(track().GetCar(0)->m_forcedDriftSmoke, -1.0f) << line;
        EXPECT_EQ(track().GetCar(1)->m_forcedDriftSmoke, 2.5f) << line;
    }
}

// A level-object instance with that id, added to the type object.
LevelObjectInstance* AddObject(int type, int id) {
    auto* instance = new LevelObjectInstance();
    // Ids have 16 bits, so the cast keeps the low half: 0x10009 becomes 9.
    instance->m_nId = static_cast<std::uint16_t>(id);
    // The instance is handed to the container, and the tests never delete it themselves.
    LevelObjectContainer::GetInstance()->GetTypeObject(type)->AddInstance(instance);
    return instance;
}

TEST_F(EventCommandTest, LevelObjectCommandsFindTheInstanceById) {
    LevelObjectInstance* animated = AddObject(3, 7);
    LevelObjectInstance* later = AddObject(15, 9);
    // An instance with another id stands first in type 11, so the search has to look beyond the
    // first instance of a type.
    AddObject(11, 1);
    LevelObjectInstance* target = AddObject(11, 0x10009);  // the same 16-bit id in a lower type wins
    ExecuteAnimationEventCommand("Object_SetAnim(7,2,1)");
    // Flags are read as whole numbers: 0.5 truncates to 0 and disables the object.
    ExecuteAnimationEventCommand("Object_SetEnabled(9,0.5)");
    ExecuteAnimationEventCommand("Object_SetCullingDistance(9,30)");
    // No instance has id 4, so this line must change nothing.
    ExecuteAnimationEventCommand("Object_SetEnabled(4,1)");
    EXPECT_EQ(animated->m_nAnimIndex, 0) << "an instance without animator takes no clip";
    EXPECT_EQ(target->m_bEnabled, 0);
    // The distance is stored squared: 30 * 30 = 900. The instance of type 15 keeps its 40000, the
    // square of 200, because the search ended at type 11.
    EXPECT_EQ(target->m_fViewDistanceSq, 900.0f);
    EXPECT_EQ(later->m_bEnabled, 1);
    EXPECT_EQ(later->m_fViewDistanceSq, 40000.0f);
}

TEST_F(EventCommandTest, SoundCommandsPlayByLabelAndTheFirstNameDecides) {
    // The line holds two command names. The order of the command table decides between them and
    // only one command runs.
    ExecuteAnimationEventCommand("play_sound(sound4) enable_nitro");
    EXPECT_TRUE(sound->IsPlayingForSound(4)) << "play_sound is tried before enable_nitro";
    ExecuteAnimationEventCommand("enable_nitro(sound6)");
    EXPECT_FALSE(sound->IsPlayingForSound(6));
    ExecuteAnimationEventCommand("no command here");
    ExecuteAnimationEventCommand("play_sound sound9");
    EXPECT_FALSE(sound->IsPlayingForSound(9)) << "no \"(\": an empty label";
    ExecuteAnimationEventCommand("play_sound(sound9");
    EXPECT_TRUE(sound->IsPlayingForSound(9)) << "an open label runs to the end of the line";

    // The label is argument 1, so the position 1,2,3 comes from arguments 2 to 4 and the zeros
    // after it are the distances.
    ExecuteAnimationEventCommand("Game_PlaySound3D(sound7,1,2,3,0,0,0)");
    const std::vector<QanEmitterHandle> emitters = Emitters(7);
    // Must be an ASSERT, since the lines below index the first emitter.
    ASSERT_EQ(emitters.size(), 1u);
    float x = 0, y = 0, z = 0, rolloff = 0, reference = 0;
    QanEngine::GetEmitterPosition(emitters[0], x, y, z);
    QanEngine::GetEmitterParameterFloat(emitters[0], 3, rolloff);
    QanEngine::GetEmitterParameterFloat(emitters[0], 2, reference);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_EQ(rolloff, 1.0f) << "distances of 0 take their defaults";
    EXPECT_EQ(reference, 10.0f);

    ExecuteAnimationEventCommand("Game_SetAmbientalSound(sound8)");
    EXPECT_EQ(sound->GetAmbientId(), 8);
}

// A label is taken whole, however long: a sound whose label runs past 63
// characters plays, and one cut at its 63rd character names no sound.
TEST_F(EventCommandTest, ALongLabelIsTakenWhole) {
    // 7 + 70 = 77 characters, well past the 63 at which the shortened label below is cut.
    const std::string longLabel = "sound1_" + std::string(70, 'x');
    std::string pack = testsupport::GameSoundPack();
    const std::string label = "label=\"sound1\"";
    // Only the label changes in the pack's text. The sound keeps id 1, so the checks can still ask
    // for sound 1.
    pack.replace(pack.find(label), label.size(), "label=\"" + longLabel + "\"");
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "long_labels.xml", pack));
    ASSERT_TRUE(sound->GetPack().LoadXml("long_labels.xml"));
    // Makes sure the pack itself knows the whole label, so that a failure below points to the
    // command and not to the loading.
    ASSERT_EQ(sound->GetSoundIdByName(longLabel.c_str()), 1);

    // The cut label must fail before the whole one is played, as sound 1 would otherwise already
    // be playing.
    ExecuteAnimationEventCommand(("play_sound(" + longLabel.substr(0, 63) + ")").c_str());
    EXPECT_FALSE(sound->IsPlayingForSound(1)) << "the first 63 characters are another label";
    ExecuteAnimationEventCommand(("play_sound(" + longLabel + ")").c_str());
    EXPECT_TRUE(sound->IsPlayingForSound(1));
    ExecuteAnimationEventCommand(("Game_SetAmbientalSound(" + longLabel + ")").c_str());
    EXPECT_EQ(sound->GetAmbientId(), 1);
}

TEST_F(EventCommandTest, IntroRevvingPicksTheSoundByRacerCount) {
    // Without racers there is no sound to pick, and the command plays none of the three.
    ExecuteAnimationEventCommand("Game_StartIntroEngineReving");
    EXPECT_FALSE(sound->IsPlayingForSound(20) || sound->IsPlayingForSound(21) || sound->IsPlayingForSound(22));
    // Five racers select sound 22.
    AddRacers(5);
    ExecuteAnimationEventCommand("Game_StartIntroEngineReving");
    EXPECT_TRUE(sound->IsPlayingForSound(22));
    EXPECT_FALSE(sound->IsPlayingForSound(20));
}

// A file whose animator has one track, the given events and two clips.
testsupport::BdaeFile EventFile(const testsupport::BdaeEventTrack& events) {
    // The clips lie on one timeline in milliseconds: "open" is index 0 with a length of 400,
    // "close" is index 1 with 1000 - 400 = 600.
    testsupport::BdaeFile file = OneTrackAnimationFile({{"open", 0, 400}, {"close", 400, 1000}});
    file.events = events;
    return file;
}

// Adds an animator loaded from a written file. A test has to store the result of Load in the
// animator member, because TearDown releases only that one.
class EventAnimatorTest : public EventCommandTest {
protected:
    // Loads the written file for a fresh node and binds its track, so that
    // its time advances.
    zorvex::collada::ISceneNodeAnimator* Load(const testsupport::BdaeFile& file) {
        const std::vector<std::uint8_t> bytes = testsupport::BdaeBytes(file);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(testsupport::WriteFile(kit.resources() + "events.bdae", bytes));
        node = AddEmpty(kit.sceneManager().getRootSceneNode(), "holder");
        zorvex::collada::ISceneNodeAnimator* animator = LoadEventAnimator(node, "events.bdae");
        // The track writes into a fixture member, which outlives the animator; a local variable
        // would be gone by the time Play applies a value.
        if (animator) animator->bindTrack(0, &value, nullptr);
        return animator;
    }
    void Play(zorvex::collada::ISceneNodeAnimator* animator, std::initializer_list<unsigned> times) {
        // Times are applied in the order given, and an event fires when a step passes its key.
        for (unsigned t : times) animator->applyAnimationValues(t);
    }
    void TearDown() override {
        // Releases the test's own reference while the kit still exists, so it has to come before
        // the base TearDown.
        if (animator) animator->drop();
        EventCommandTest::TearDown();
    }

    zorvex::scene::ISceneNode* node = nullptr;
    zorvex::collada::ISceneNodeAnimator* animator = nullptr;
    float value = 0.0f;
};

TEST_F(EventAnimatorTest, EventKeysRunTheirLinesOnceWhenPassed) {
    // One key at time 100 carries two command lines, and both must run when it is passed.
    animator = Load(EventFile({4, {100}, {{"set_shake(0.5,300)", "Object_SetEnabled(5,1)"}}}));
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->getEventsCallback(), &OnAnimationEvent);
    // The animator is its own callback data.
    EXPECT_EQ(animator->getEventsCallbackData(), animator);
    ASSERT_EQ(node->getAnimators().size(), 1u);
    LevelObjectInstance* object = AddObject(0, 5);
    // Cleared first, so that the flag can only become 1 through the event's second line.
    object->m_bEnabled = 0;
    Play(animator, {0, 50});
    EXPECT_EQ(cameras->GetShakeMs(), 0);
    EXPECT_EQ(object->m_bEnabled, 0);
    // The step from 50 to 150 passes the key at 100 without landing on it.
    Play(animator, {150});
    EXPECT_EQ(cameras->GetShakeMs(), 300);
    EXPECT_EQ(object->m_bEnabled, 1);
    // Compares the whole record, so the shake ran once and nothing else was logged. Taking the log
    // also empties it for the check below.
    EXPECT_EQ(services::TakeLog(), (std::vector<std::string>{"Camera.Shake 300 0.500000"}));
    Play(animator, {200, 300});
    EXPECT_TRUE(services::TakeLog().empty()) << "fired once";
}

TEST_F(EventAnimatorTest, AFileWithoutAnimatorAttachesNothing) {
    // A file that cannot be found gives null and no failure, and so does a null node with a null
    // name.
    EXPECT_EQ(LoadEventAnimator(AddEmpty(kit.sceneManager().getRootSceneNode(), "n"), "missing.bdae"), nullptr);
    EXPECT_EQ(LoadEventAnimator(nullptr, static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(EventAnimatorTest, ClipsPlayByNameAndIndexAndUnknownNamesChangeNothing) {
    animator = Load(EventFile({4, {}, {}}));
    ASSERT_NE(animator, nullptr);
    zorvex::scene::ITimelineController* timeline = animator->getTimeController();
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(AnimatedObject::HasAnimation(animator, "close"));
    EXPECT_FALSE(AnimatedObject::HasAnimation(animator, "jump"));

    EXPECT_TRUE(AnimatedObject::PlayAnimation(animator, "close", true));
    EXPECT_EQ(timeline->getCurrentClipIndex(), 1);
    EXPECT_EQ(AnimationController::GetCurrentFrame(animator), 400);
    // The user value holds the length of the clip, 1000 - 400, while the current frame counts on
    // the file's timeline and so starts at 400.
    EXPECT_EQ(animator->getUserValue(), 600);
    EXPECT_TRUE(timeline->getLoop());

    EXPECT_FALSE(AnimatedObject::PlayAnimation(animator, "jump", false));
    EXPECT_EQ(timeline->getCurrentClipIndex(), 1) << "the current clip plays on";
    EXPECT_TRUE(timeline->getLoop());
    // A null name returns true like a played clip, so the result does not tell that a clip was
    // started.
    EXPECT_TRUE(AnimatedObject::PlayAnimation(animator, nullptr, false));
    EXPECT_TRUE(timeline->getLoop()) << "a null name does nothing";
    EXPECT_TRUE(AnimatedObject::PlayAnimation(animator, "", false));
    EXPECT_FALSE(timeline->getLoop()) << "an empty name only sets looping";

    EXPECT_FALSE(AnimatedObject::PlayAnimationByIndex(animator, -1, false));
    // Playing by index sets the same things as by name: the length 400 and the start frame 0.
    EXPECT_TRUE(AnimatedObject::PlayAnimationByIndex(animator, 0, false));
    EXPECT_EQ(animator->getUserValue(), 400);
    EXPECT_EQ(AnimationController::GetCurrentFrame(animator), 0);
    EXPECT_FALSE(AnimatedObject::IsAnimationFinished(animator));
    // A clip that does not loop is finished once its time stands at its end.
    timeline->jumpTo(timeline->getCurrentClipEnd());
    EXPECT_TRUE(AnimatedObject::IsAnimationFinished(animator));

    // The result tells whether the time had to be cut: 900 exceeds the length 400 and gives true,
    // while 100 fits and gives false.
    EXPECT_TRUE(AnimatedObject::SetAnimationTime(animator, 900)) << "beyond the range: to its length";
    EXPECT_EQ(AnimationController::GetCurrentFrame(animator), 400);
    EXPECT_FALSE(AnimatedObject::SetAnimationTime(animator, 100));
    EXPECT_EQ(AnimationController::GetCurrentFrame(animator), 100);

    // Takes the animator off the node only; the reference held by the test is released in
    // TearDown.
    AnimatedObject::DetachFrom(animator, node);
    EXPECT_TRUE(node->getAnimators().empty());
}

// A file's clip may span more milliseconds than an int holds: its length
// stays at the int's bound, so a time within the clip is a time within it.
TEST_F(EventAnimatorTest, AClipWiderThanTheIntRangeKeepsItsLengthAtTheBound) {
    // The wide clip spans 2000000000 + 2000000000 = 4000000000, more than INT_MAX (2147483647).
    // The reversed one spans the same amount below zero.
    animator = Load(OneTrackAnimationFile({{"wide", -2000000000, 2000000000}, {"reversed", 2000000000, -2000000000}}));
    ASSERT_NE(animator, nullptr);
    const struct {
        const char* clip;
        int length;
        bool beyond;  // SetAnimationTime(100) finds 100 past the length
    } cases[] = {{"wide", INT_MAX, false}, {"reversed", INT_MIN, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(AnimatedObject::PlayAnimation(animator, c.clip, false)) << c.clip;
        EXPECT_EQ(AnimationController::GetEndFrame(animator), c.length) << c.clip;
        // 100 lies under INT_MAX and is kept, but it is greater than INT_MIN, so the reversed clip
        // cuts it to its length.
        EXPECT_EQ(AnimatedObject::SetAnimationTime(animator, 100), c.beyond) << c.clip;
        // The time is not added to the clip's start: the frame reads 100 although the wide clip
        // starts at -2000000000.
        EXPECT_EQ(AnimationController::GetCurrentFrame(animator), c.beyond ? c.length : 100) << c.clip;
    }
}

} // namespace
