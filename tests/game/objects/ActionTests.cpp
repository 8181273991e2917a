// The level-script actions: one command at a time against the race, the
// camera, the splines and the level objects, and the tables behind them.
#include <climits>
#include <functional>
#include <tuple>

#include "Network/Comms.h"
#include "ObjectsTestSupport.h"
#include "ai/SplineManager.h"
#include "cars/CarCounterSet.h"
#include "objects/CinematicActions.h"
#include "objects/CinematicObject.h"
#include "sound/SoundManager.h"
#include "support/LevelScriptXmlWriter.h"
#include "support/RenderSampleData.h"
#include "support/SoundPackWriter.h"
#include "world/CarCrashingObjectSlot.h"
#include "world/SlowMotion.h"
#include "zorvex/io/CAttributes.h"

namespace {

using namespace objectstest;
using zorvex::core::vector3df;

// Checks script commands by two routes: Run builds a command in memory and executes it at once,
// while RunScripted writes it to an XML file, loads that as a level object and lets one update
// fire it, so its values pass through the script's own reading. Both act on the scene the fixture
// prepares: two racers, one target object and one idle cinematic. The tests then read the effect
// from the racers, camera, lane requests, sound or slow-motion state. Part of that state sits
// behind singletons and global functions, so it is cleared between steps and tests. The tests
// after the divider call lookup functions directly, with no fixture.
constexpr int kTargetType = 12;
// Three different non-zero coordinates, so a camera look-at point or a respawn left at the origin,
// or one with swapped axes, cannot pass for the target's place.
const vector3df kTargetPosition(10.0f, 2.0f, -3.0f);

// Writes the racer's speed directly, so a test can put it on or beside a speed bound without
// driving there.
class ActionRacer : public TestRacer {
public:
    explicit ActionRacer(bool local) : TestRacer(local) {}
    void SetSpeed(float kmh) { m_speedKmh = kmh; }
};

// A parameter of a command: kind ("int", "float", "bool", "text"), name, value.
struct Param {
    const char* kind;
    const char* name;
    // Always text, even for numbers. Run converts it with atoi or atof, so numbers past the int
    // range go through RunScripted instead, where the script's own reading handles them.
    const char* value;
};

// Racer 0 is the local player and racer 1 is not. Run fires for racer 1 unless told otherwise, so
// an effect on the local player can be told from one on the racer the command ran for.
class ActionTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        worldtest::LoadTrackScene(kit, 0);
        auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
        track.AddRacer(new ActionRacer(true));
        track.AddRacer(new ActionRacer(false));
        testsupport::LevelScriptXmlWriter script;
        // The thread's single time entry lies far ahead and holds no action, so a test can start
        // this cinematic and look at its flags without anything else happening. The file must
        // exist before the Load below, whose record names it.
        script.thread(0, 0).time(1000000).endTime().endThread();
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "wait.xml", script.bytes()));
        // The target becomes instance 0 of its type, which is what Run passes to Execute. The
        // cinematic's id 40 is the number the speed-limit test asks for.
        ASSERT_TRUE(Load({Record(kTargetType, 5, {}, {kTargetPosition.X, kTargetPosition.Y, kTargetPosition.Z}),
                          Record(23, 40, {LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Text("wait.xml")})}));
        // The spline manager is a singleton, so its request list could still hold entries from an
        // earlier test, and the lane tests count the entries exactly.
        splines = SplineManager::GetInstance();
        splines->GetLaneRequests().clear();
    }
    void TearDown() override {
        // The manager holds a plain pointer to the Comms this fixture owns. It is cleared here
        // because the fixture's members are destroyed after TearDown, which would leave the
        // pointer dangling.
        MpManager::GetInstance()->m_pComms = nullptr;
        ObjectsTest::TearDown();
    }
    // Runs one command for racer 1 against the target (or none).
    void Run(const char* name, const std::vector<Param>& params, bool withTarget = true, int racer = 1) {
        CinematicCommand command;
        command.m_sName.assign(name, name + std::strlen(name));
        // An empty list leaves SetParams uncalled, so such a test runs a command that was given no
        // parameter set at all, not one with an empty set.
        if (!params.empty()) {
            auto* set = new zorvex::io::CAttributes();
            for (const Param& p : params) {
                // A kind other than these four adds nothing and raises no error. The "string" kind
                // some RunScripted calls use belongs to the script file; given to Run, it would
                // silently drop the parameter.
                const std::string kind = p.kind;
                if (kind == "int") set->addInt(p.name, std::atoi(p.value));
                if (kind == "float") set->addFloat(p.name, static_cast<float>(std::atof(p.value)));
                if (kind == "bool") set->addBool(p.name, std::string(p.value) == "true");
                if (kind == "text") set->addString(p.name, p.value);
            }
            command.SetParams(set);
        }
        // Execute is expected to return true even for an unknown action, an unresolved target or a
        // racer that does not exist. The result therefore does not tell whether anything was done,
        // and a test has to look at the state the command should have changed. The pair -1, -1
        // stands for no target.
        EXPECT_TRUE(command.Execute(withTarget ? kTargetType : -1, withTarget ? 0 : -1, racer));
    }
    // Runs one command as a level does: written to a script file, read with
    // the level's objects, fired by its thread for racer 1 in a frame.
    void RunScripted(const char* name, const std::vector<std::tuple<std::string, std::string, std::string>>& params) {
        testsupport::LevelScriptXmlWriter script;
        // The entry is due at time 0, so the single 16 ms update further down is enough to fire
        // it.
        script.thread(0, 5).time(0).action(name, params).endTime().endThread();
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "scripted.xml", script.bytes()));
        // Removes the idle cinematic from SetUp, or the script of an earlier call, so that thread
        // 0 below is the one just written. The target goes too and is loaded again, so instance
        // pointers taken before this call must not be used after it.
        objects()->DeleteAllInstances();
        ASSERT_TRUE(Load({Record(kTargetType, 5, {}, {kTargetPosition.X, kTargetPosition.Y, kTargetPosition.Z}),
                          Record(23, 41, {LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Text("scripted.xml")})}));
        auto* cinematics = dynamic_cast<CinematicObject*>(type(23));
        ASSERT_EQ(cinematics->GetThreads().size(), 1u);
        cinematics->ActivateById(41, 1);
        objects()->Update(16);
        // The thread ends once its last entry has run. One that is still active would mean the
        // command never fired, and the caller's checks would then be looking at old state.
        EXPECT_FALSE(cinematics->GetThreads()[0]->IsActive()) << "the command fired";
    }
    void Multiplayer() {
        // Giving the manager a Comms is all these tests do to make the game multiplayer. It lasts
        // until TearDown, so a test that covers both modes runs its single-player part first.
        comms = std::make_unique<Comms>(MpManager::GetInstance());
        MpManager::GetInstance()->m_pComms = comms.get();
    }
    // A multiplayer game over the game's pack with sounds 8 and 10
    // relabelled as the mono variants of sounds 7 and 9.
    void UseMonoVariants() {
        std::string pack = testsupport::GameSoundPack();
        for (const auto& [from, to] : {std::pair{"sound8", "sound7_mono"}, std::pair{"sound10", "sound9_mono"}}) {
            // The search text includes both quotes, so "sound8" cannot match inside a longer
            // label. Only the label changes, not the id: sound 8 is now called sound7_mono, and a
            // label lookup of sound7 in multiplayer gives 8. Were a label absent from the pack,
            // find would return npos and replace would throw, ending the test.
            const std::string label = std::string("label=\"") + from + "\"";
            pack.replace(pack.find(label), label.size(), std::string("label=\"") + to + "\"");
        }
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "mono_sounds.xml", pack));
        ASSERT_TRUE(kit.game().GetSoundManager()->GetPack().LoadXml("mono_sounds.xml"));
        Multiplayer();
    }
    // The cast holds because SetUp adds nothing but ActionRacers; a racer of another class added
    // to this scene would break it.
    ActionRacer* Racer(int i) { return static_cast<ActionRacer*>(GetRacer(i)); }
    CameraManager* Camera() { return kit.game().GetCameraManager(); }
    SplineManager* splines = nullptr;
    std::unique_ptr<Comms> comms;
};

// The steps build on one another. The flag starts at 1, so the two refused commands would show as
// 0; the command without parameters then really switches it off; and it is switched on again
// before the unknown action, whose request for false could not be seen otherwise.
TEST_F(ActionTest, ObjectActionsNeedTheExactNameAndAResolvedTarget) {
    Run("object_setenabled", {{"bool", "Enabled", "false"}});
    EXPECT_EQ(instance(kTargetType, 0)->m_bEnabled, 1) << "lower case is no action";
    Run("Object_SetEnabled", {{"bool", "Enabled", "false"}}, false);
    EXPECT_EQ(instance(kTargetType, 0)->m_bEnabled, 1) << "unresolved target";
    Run("Object_SetEnabled", {});
    EXPECT_EQ(instance(kTargetType, 0)->m_bEnabled, 0) << "a missing flag reads false";
    Run("Object_SetEnabled", {{"bool", "Enabled", "true"}});
    EXPECT_EQ(instance(kTargetType, 0)->m_bEnabled, 1);
    Run("Unknown_Action", {{"bool", "Enabled", "false"}});
    EXPECT_EQ(instance(kTargetType, 0)->m_bEnabled, 1);
}

TEST_F(ActionTest, FinishOnlyWhenFinishedAndTheRaceTypeMatches) {
    const struct {
        const char* finished;
        const char* raceType;
        int currentType;
        int lap;
    } cases[] = {{"false", "ANY", 0, 1},
                 {"true", "ANY", 0, 4},
                 {"true", "ERACETYPE_DRIFT", 4, 4},
                 {"true", "ERACETYPE_DRIFT", 0, 1},
                 {"true", "", 0, 1}};
    for (const auto& c : cases) {
        kit.game().SetRaceType(c.currentType);
        // A finish shows as lap 4, so the lap goes back to 1 before each row; otherwise a row that
        // must not finish would still see the 4 of the row before it.
        Racer(1)->SetLap(1);
        Run("Game_SetFinish", {{"bool", "IsFinished", c.finished}, {"text", "$RaceType", c.raceType}});
        EXPECT_EQ(Racer(1)->GetLap(), c.lap) << c.finished << " " << c.raceType << " in type " << c.currentType;
        EXPECT_EQ(Racer(0)->GetLap(), 0) << "only the racer the entry runs for";
    }
    // A racer index the race does not have finds no car.
    for (const char* action : {"Game_SetFinish", "Game_ForceReposition", "Game_RecordCheckpoint",
                               "Game_StartCinematicWithSpeedLimit"})
        Run(action, {{"bool", "IsFinished", "true"}, {"text", "$RaceType", "ANY"}, {"bool", "Force", "true"}}, true, 7);
}

TEST_F(ActionTest, CameraActionsRunInSinglePlayerOnlyButTheReturnFromCamera17) {
    Run("Camera_Shake", {{"float", "Time", "1.9"}, {"float", "Intensity", "0.5"}});
    // The time is cut to whole milliseconds, so 1.9 becomes 1. The multiplayer half expects this
    // same 1 again, which shows that its shake of 700 was ignored.
    EXPECT_EQ(Camera()->GetShakeMs(), 1);
    EXPECT_FLOAT_EQ(Camera()->GetShakeIntensity(), 0.5f);
    Run("Object_CameraLookAtMe", {});
    EXPECT_EQ(Camera()->m_vLookAtPoint, kTargetPosition);
    Run("Camera_OverrideFov", {{"float", "TargetFov", "70"}, {"bool", "IsInstant", "true"}});
    EXPECT_GT(Camera()->GetFovOverride(), 0.0f);
    // No camera update runs in between, so the current field of view can match the override only
    // if the command set it itself.
    EXPECT_FLOAT_EQ(Camera()->m_fFovCurrent, Camera()->GetFovOverride()) << "instant";

    Multiplayer();
    // Back to the origin first, since the look-at point still holds the target's position from the
    // single-player half and an action that wrongly ran would leave it looking unchanged.
    Camera()->m_vLookAtPoint = vector3df();
    Run("Camera_Shake", {{"float", "Time", "700"}, {"float", "Intensity", "2"}});
    EXPECT_EQ(Camera()->GetShakeMs(), 1);
    Run("Object_CameraLookAtMe", {});
    EXPECT_EQ(Camera()->m_vLookAtPoint, vector3df());
    // From camera 17 the command returns to camera 3 even in multiplayer, while from camera 5 it
    // changes nothing.
    Camera()->SetCamera(17, false);
    Run("Camera_StopLookingAtObject", {});
    EXPECT_EQ(Camera()->GetCameraIndex(), 3);
    Camera()->SetCamera(5, false);
    Run("Camera_StopLookingAtObject", {});
    EXPECT_EQ(Camera()->GetCameraIndex(), 5);
}

TEST_F(ActionTest, AScriptedShakeTimeOfAnySizeBecomesAnIntAndEnds) {
    // "1.0e99" reads as infinity and "0.0e99" as not a number.
    const struct {
        const char* time;
        int ms;
        // What one 16 ms frame leaves. A positive time drops by 16 but not below 0, so 1 becomes
        // 0. A negative time goes straight to 0, so INT_MIN never has 16 taken from it, which
        // would overflow.
        int afterFrame;
    } cases[] = {{"1.9", 1, 0},
                 {"-2.5", -2, 0},
                 {"3000000000", INT_MAX, INT_MAX - 16},
                 {"1.0e99", INT_MAX, INT_MAX - 16},
                 {"-1.0e99", INT_MIN, 0},
                 {"0.0e99", 0, 0}};
    for (const auto& c : cases) {
        RunScripted("Camera_Shake", {{"float", "Time", c.time}, {"float", "Intensity", "0.5"}});
        EXPECT_EQ(Camera()->GetShakeMs(), c.ms) << c.time;
        Camera()->UpdateShake(16);
        EXPECT_EQ(Camera()->GetShakeMs(), c.afterFrame) << c.time << " after a frame";
    }
}

// A charge is worth 1000 on counter 0, which is held between 0 and 2000: from 500, one charge
// gives 1500, and taking one gives 0, not -500. The 3000000 rows matter because 3000000 times 1000
// no longer fits an int. The charge count has only the int range as its bounds, so 5 plus INT_MAX
// stays INT_MAX.
TEST_F(ActionTest, ScriptedNitroChargesOfAnySizeStopAtTheBounds) {
    const struct {
        const char* charges;
        int countBefore;
        int count;
        int amount;  // race counter 0, from 500
    } cases[] = {{"1", -2, 1, 1500},
                 {"-1", 3, 2, 0},
                 {"3000000", 0, 3000000, 2000},
                 {"-3000000", 0, -3000000, 0},
                 {"2147483647", 5, INT_MAX, 2000},
                 {"-2147483648", 0, INT_MIN, 0}};
    for (const auto& c : cases) {
        // The script fires for racer 1, yet the count and the counter are set and read on racer 0,
        // because the charges go to the local player.
        Racer(0)->m_nitroCharges = c.countBefore;
        Racer(0)->GetCounters()->SetValue(0, 500);
        RunScripted("Game_GiveNitroCharges", {{"int", "Charges", c.charges}});
        EXPECT_EQ(Racer(0)->m_nitroCharges, c.count) << c.charges;
        EXPECT_EQ(Racer(0)->GetCounters()->GetValue(0), c.amount) << c.charges;
    }
}

TEST_F(ActionTest, AWowMomentDucksTheSoundForItsWholeDuration) {
    SoundManager* sound = kit.game().GetSoundManager();
    // Past 2^24 a float no longer holds every whole ms; 2^31 - 1 has no int
    // as a float at all.
    for (const char* total : {"3000", "16777217", "2147483647"}) {
        RunScripted("Game_WowMomentInit", {{"int", "TotalDuration(ms)", total},
                                           {"float", "SlowdownFactor(0.1 - 1)", "0.5"},
                                           {"int", "SlowdownTime(ms)", "100"},
                                           {"int", "SpeedupTime(ms)", "100"}});
        EXPECT_TRUE(sound->IsDimTimed()) << total;
        // An exact comparison, because a duration that passed through a float would be slightly
        // off: 16777217 is 2^24 + 1 and would come back as 16777216.
        EXPECT_EQ(sound->GetDimTimeLeft(), std::atoi(total)) << total;
        EXPECT_GT(GetSlowMotionState().total, 0) << "the slow motion starts with it";
    }
    // The last duration is about 24 days, so both effects would still be running when the test
    // ends.
    sound->CancelDim(0.0f);
    StopSlowMotion();
}

TEST_F(ActionTest, MessagesShowTheirTextForTheirTime) {
    Run("Message_Show", {{"text", "$MessageType", "MESSAGETYPE_TWO"}, {"text", "MessageText", "GO"}, {"int", "Time", "3000"}});
    EXPECT_EQ(objects()->GetText(4), "GO");
    EXPECT_EQ(objects()->GetMessageTimer(4), 3000);
    // A fourth message type has no text of its own. Had it fallen back to text 4, the timer
    // checked below would read 5 instead of 3000, and the command without parameters must not
    // touch that timer either.
    Run("Message_Show", {{"text", "$MessageType", "MESSAGETYPE_FOUR"}, {"text", "MessageText", "X"}, {"int", "Time", "5"}});
    Run("Message_Show", {});
    for (int t = 3; t <= 5; ++t) EXPECT_NE(objects()->GetText(t), "X");
    EXPECT_EQ(objects()->GetMessageTimer(4), 3000);
    EXPECT_EQ(MessageTextFor("MESSAGETYPE_ONE"), 3);
    EXPECT_EQ(MessageTextFor("MESSAGETYPE_THREE"), 5);
}

TEST_F(ActionTest, LaneRequestsNameTheirLaneAndCar) {
    Run("Game_ForceLaneBhv",
        {{"text", "$LaneBhv", "LANEBHV_LEFT"}, {"text", "$CarTrackIndex", "3"}, {"float", "Time", "1500"}, {"bool", "Force", "true"}});
    // An unknown lane name still queues a request, with lane 13, one past the highest lane in the
    // table below. Names match by exact case, so the lower-case one counts as unknown, and a car
    // index that is not a number reads as 0.
    Run("Game_ForceLaneBhv", {{"text", "$LaneBhv", "lanebhv_left"}, {"text", "$CarTrackIndex", "x"}});
    Run("Game_ForceLaneBhv", {{"text", "$LaneBhv", "LEFT"}});
    const std::vector<LaneRequest>& requests = splines->GetLaneRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].lane, 4);
    EXPECT_EQ(requests[0].carId, 3);
    EXPECT_FLOAT_EQ(requests[0].time, 1500.0f);
    EXPECT_TRUE(requests[0].force);
    EXPECT_EQ(requests[1].lane, 13);
    EXPECT_EQ(requests[1].carId, 0);
    EXPECT_EQ(requests[2].lane, 13);
    const std::pair<const char*, int> lanes[] = {{"LANEBHV_LEFT_MAX", 0}, {"LANEBHV_LEFT_2", 3},   {"LANEBHV_LEFT_MIN", 5},
                                                 {"LANEBHV_CENTER", 6},   {"LANEBHV_RIGHT", 8},    {"LANEBHV_RIGHT_MAX", 12}};
    for (auto [name, lane] : lanes) EXPECT_EQ(LaneFromName(name), lane) << name;
}

// A level's car index is text: one past the int range is held at the
// range's bound, which no racer has, instead of wrapping round onto racer 1.
TEST_F(ActionTest, AScriptedCarIndexPastTheIntRangeNamesNoRacer) {
    // The last two indices are 2^32 + 1 and -2^32 + 1. Cut to 32 bits, both would become 1 and
    // pick a real racer. Leading blanks are skipped, and text without a number gives 0.
    const struct {
        const char* index;
        int carId;
    } cases[] = {{"1", 1}, {" 2", 2}, {"car", 0}, {"4294967297", INT_MAX}, {"-4294967295", INT_MIN}};
    for (const auto& c : cases) {
        splines->GetLaneRequests().clear();
        RunScripted("Game_ForceLaneBhv", {{"string", "$LaneBhv", "LANEBHV_LEFT"},
                                          {"string", "$CarTrackIndex", c.index},
                                          {"bool", "Force", "true"}});
        const std::vector<LaneRequest>& requests = splines->GetLaneRequests();
        ASSERT_EQ(requests.size(), 1u) << c.index;
        EXPECT_EQ(requests[0].carId, c.carId) << c.index;
        EXPECT_EQ(requests[0].lane, 4) << c.index;
    }
}

TEST_F(ActionTest, ForcedRepositionSendsTheNextRespawnToTheTarget) {
    Run("Game_ForceReposition", {{"bool", "Force", "true"}}, false);
    EXPECT_FALSE(Racer(1)->IsForceReposition()) << "unresolved target";
    Run("Game_ForceReposition", {{"bool", "Force", "true"}});
    EXPECT_TRUE(Racer(1)->IsForceReposition());
    // The command itself only marks the racer; the move happens at its next reposition, which then
    // goes to the target's position.
    Racer(1)->RepositionOnTrack(0.0f, true, false);
    EXPECT_EQ(Racer(1)->GetPosition(), kTargetPosition);
    EXPECT_FALSE(Racer(0)->IsForceReposition());
}

TEST_F(ActionTest, NitroChargesGoToTheLocalPlayer) {
    Racer(0)->m_nitroCharges = -2;
    Run("Game_GiveNitroCharges", {{"int", "Charges", "1"}});
    EXPECT_EQ(Racer(0)->m_nitroCharges, 1) << "raised to 0 first";
    EXPECT_EQ(Racer(1)->m_nitroCharges, 0);
}

TEST_F(ActionTest, TheSpeedLimitedStartNeedsASpeedStrictlyBetweenItsBounds) {
    auto* cinematics = dynamic_cast<CinematicObject*>(type(23));
    const std::vector<Param> limits = {{"float", "minSpeed", "100"}, {"float", "maxSpeed", "200"}, {"int", "cinematic_number", "40"}};
    // The bounds themselves are refused as well as a speed below them, so 100 and 200 must not
    // start the thread.
    for (float speed : {100.0f, 200.0f, 50.0f}) {
        Racer(1)->SetSpeed(speed);
        Run("Game_StartCinematicWithSpeedLimit", limits);
        EXPECT_FALSE(cinematics->GetThreads()[0]->IsActive()) << speed;
    }
    Racer(1)->SetSpeed(150.0f);
    // The speed of 150 would be accepted here, so it is the cinematic number of -1 that keeps the
    // thread from starting.
    Run("Game_StartCinematicWithSpeedLimit", {{"float", "minSpeed", "100"}, {"float", "maxSpeed", "200"}, {"int", "cinematic_number", "-1"}});
    EXPECT_FALSE(cinematics->GetThreads()[0]->IsActive());
    Run("Game_StartCinematicWithSpeedLimit", limits);
    EXPECT_TRUE(cinematics->GetThreads()[0]->IsRacerFlagged(1));
}

TEST_F(ActionTest, CrashSlotsTakeADummyOfAGroupSceneryObject) {
    auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
    // The load's fog step creates the five slots.
    int step = 30;
    track.Load(step);
    CarCrashingObjectSlot* slot = track.GetCrashSlot(1);
    ASSERT_NE(slot, nullptr);
    slot->active = true;
    // There are five slots, numbered from 0, so 5 is the first index past the end and the command
    // must leave slot 1 as it is.
    Run("Game_CarCrashingObjectSetParentAndActive", {{"int", "ObjectSlot", "5"}, {"bool", "Enable", "false"}});
    EXPECT_TRUE(slot->active);
    Run("Game_CarCrashingObjectSetParentAndActive", {{"int", "ObjectSlot", "1"}, {"bool", "Enable", "false"}});
    EXPECT_FALSE(slot->active);
    Run("Game_CarCrashingObjectSetParentAndActive",
        {{"int", "ObjectSlot", "1"}, {"bool", "Enable", "true"}, {"int", "animatedObjectIndex", "77"}, {"text", "DummyName", "x"}});
    EXPECT_FALSE(slot->active) << "no such object";

    // A group scenery object holding a node of that name, looked up by its
    // whole id.
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "group.bdae",
                                       testsupport::BdaeBytes(testsupport::PropBoxFile("crash_dummy", 0.3f))));
    objects()->DeleteAllInstances();
    ASSERT_TRUE(Load({Record(11, 6,
                             {LevelObjectParamRecord::Flag(false), LevelObjectParamRecord::Text("group.bdae"),
                              LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Int(1)})}));
    ASSERT_NE(instance(11, 0)->m_pNode, nullptr);
    // 65542 is 65536 + 6 and -65530 is -65536 + 6, so a lookup that kept just the low 16 bits
    // would take both for object 6. The matching id has to stay last, because the node check after
    // the loop reads what that row left in the slot.
    for (const auto& [id, found] : {std::pair{"65542", false}, std::pair{"-65530", false}, std::pair{"6", true}}) {
        slot->active = false;
        slot->node = nullptr;
        // The node is found although the name is given in upper case, and no target is passed,
        // since the object comes from the index parameter.
        Run("Game_CarCrashingObjectSetParentAndActive", {{"int", "ObjectSlot", "1"},
                                                         {"bool", "Enable", "true"},
                                                         {"int", "animatedObjectIndex", id},
                                                         {"text", "DummyName", "CRASH_DUMMY"}},
            false);
        EXPECT_EQ(slot->active, found) << id;
        EXPECT_EQ(slot->node != nullptr, found) << id;
    }
    EXPECT_EQ(slot->node, instance(11, 0)->m_pNode->getSceneNodeFromName("crash_dummy"));
}

TEST_F(ActionTest, SpawnRequestsNeedAKnownSpline) {
    TrafficManager* traffic = TrafficManager::GetInstance();
    // The traffic manager is a singleton, so a request left by something earlier would make the
    // check below fail for the wrong reason.
    traffic->m_bSpawnRequest = false;
    Run("Game_SpawnTrafficCar", {{"text", "SplineName", "nowhere"}});
    EXPECT_FALSE(traffic->m_bSpawnRequest);
}

TEST_F(ActionTest, ScriptSoundsPlayAndStopTheNamedSoundNeverItsMonoVariant) {
    SoundManager* sound = kit.game().GetSoundManager();
    UseMonoVariants();
    // Shows that the relabelling worked. Without it, the checks that sounds 8 and 10 stay silent
    // would pass even if the script actions used the label lookup.
    ASSERT_EQ(sound->GetSoundIdByName("sound7"), 8) << "label lookups prefer the mono variant in multiplayer";
    Run("Game_PlaySound", {{"text", "$SoundName", "sound7"}});
    Run("Game_PlaySound3D", {{"text", "$SoundName", "sound9"}});
    EXPECT_TRUE(sound->IsPlayingForSound(7));
    EXPECT_TRUE(sound->IsPlayingForSound(9));
    EXPECT_FALSE(sound->IsPlayingForSound(8));
    EXPECT_FALSE(sound->IsPlayingForSound(10));
    // The variant is started by its id, so both sounds are playing when the stop command comes and
    // it becomes visible which of them it ends.
    sound->PlaySound2D(8, 0.0f);
    Run("Game_StopSound3D", {{"text", "$SoundName", "sound7"}});
    EXPECT_FALSE(sound->IsPlayingForSound(7));
    EXPECT_TRUE(sound->IsPlayingForSound(8)) << "the mono variant is not the named sound";
}

// The label actions look the label up as labels are: the mono variant first
// in multiplayer.
TEST_F(ActionTest, LabelledSoundsAndTheAmbienceTakeTheMonoVariant) {
    SoundManager* sound = kit.game().GetSoundManager();
    UseMonoVariants();
    Run("Game_PlaySoundByLabel", {{"text", "Label", "sound9"}, {"float", "ReferenceDistance", "50"}});
    EXPECT_TRUE(sound->IsPlayingForSound(10));
    EXPECT_FALSE(sound->IsPlayingForSound(9));
    const struct {
        const char* action;
        const char* param;
        const char* label;
        int ambience;
    } cases[] = {{"Game_SetAmbientalSound", "$AmbianceType", "sound7", 8},
                 {"Game_SetAmbientalSoundByLabel", "Label", "sound9", 10},
                 {"Game_SetAmbientalSoundByLabel", "Label", "sound4", 4},
                 {"Game_SetAmbientalSound", "$AmbianceType", "", -1},
                 {"Game_SetAmbientalSoundByLabel", "Label", "nothing", -1}};
    for (const auto& c : cases) {
        // Starts from a known ambience, so the -1 of an unknown label is the action's doing and
        // not simply the value from before. sound4 has no mono variant and resolves to its own id.
        sound->SetAmbientSound(3);
        Run(c.action, {{"text", c.param, c.label}});
        EXPECT_EQ(sound->GetAmbientId(), c.ambience) << c.action << " " << c.label;
    }
}

TEST_F(ActionTest, SlowMotionStartsInSinglePlayerOnly) {
    const std::vector<Param> params = {{"int", "SlowdownTime(ms)", "200"},
                                       {"int", "SpeedupTime(ms)", "300"},
                                       {"int", "TotalDuration(ms)", "3000"},
                                       {"float", "SlowdownFactor(0.1 - 1)", "0.25"}};
    Run("Game_SlowMotionInit", params);
    const SlowMotionState state = GetSlowMotionState();
    EXPECT_EQ(state.total, 3000);
    EXPECT_EQ(state.slowdownTime, 200);
    EXPECT_EQ(state.speedupTime, 300);
    EXPECT_FLOAT_EQ(state.target, 0.25f);
    // Clears the running effect so that the total reads -1, meaning none, when the multiplayer
    // half begins.
    StopSlowMotion();
    Multiplayer();
    for (const char* action : {"Game_SlowMotionInit", "Game_WowMomentInit"}) {
        Run(action, params);
        EXPECT_EQ(GetSlowMotionState().total, -1) << action;
    }
    // The wow moment ducks the sound as well as slowing time, and neither part may start in
    // multiplayer.
    EXPECT_FALSE(kit.game().GetSoundManager()->IsDimmed());
}

// A level's factor is read as the script writes it: "1.0e99" reads as
// infinite and "0.0e99" as no number (0 times infinity). Either effect still
// ends, by its own window or when a race moment ends it, and the race clock
// runs again.
TEST_F(ActionTest, ASlowMotionWhoseFactorReadsAsNoNumberOrInfiniteStillEnds) {
    const struct {
        const char* factor;
        const char* total;
        const char* slowdown;
        const char* speedup;
        bool ended;  // EndSlowMotion after the effect has set in
    } cases[] = {
        {"1.0e99", "1000", "0", "1000", false},
        {"0.0e99", "9999", "200", "200", true},
        {"0.0e99", "1000", "0", "300", true},
    };
    for (const auto& c : cases) {
        // The factor is passed as text so that the command does the reading. As a float it would
        // go through atof, where "0.0e99" is a plain 0 and the case with no number would be lost.
        Run("Game_SlowMotionInit", {{"int", "SlowdownTime(ms)", c.slowdown},
                                    {"int", "SpeedupTime(ms)", c.speedup},
                                    {"int", "TotalDuration(ms)", c.total},
                                    {"text", "SlowdownFactor(0.1 - 1)", c.factor}});
        // Three frames are 99 ms, enough for the effect to set in, and the sixty that follow add
        // 1980 ms. That outlasts the first row's window of 1000 ms, but not the 9999 ms of the
        // second, which therefore ends only through EndSlowMotion.
        kit.RunFrames(3, 33);
        if (c.ended) EndSlowMotion();
        kit.RunFrames(60, 33);
        const int clock = g_raceClockMs;
        kit.RunFrames(1, 33);
        EXPECT_EQ(GetSlowMotionFactor(), 1.0f) << c.factor << " over " << c.total << " ms";
        // At normal speed a 33 ms frame moves the race clock by exactly 33. A factor left infinite
        // or without a value would show here as a wrong step.
        EXPECT_EQ(g_raceClockMs - clock, 33) << c.factor << " over " << c.total << " ms";
        StopSlowMotion();
    }
}

// ---- the tables ------------------------------------------------------------------------

TEST(ActionTables, PassBySoundsFollowTheLocalSpeed) {
    // The speed limits are inclusive: entering a tunnel is silent at 119.9, gives sound 373 at 120
    // and 377 at 180. Type names must match in case, as the last row shows.
    const struct {
        const char* type;
        float speed;
        int id;
        bool event;
    } cases[] = {{"Passby_EnterTunnel", 119.9f, -1, false}, {"Passby_EnterTunnel", 120.0f, 373, false},
                 {"Passby_EnterTunnel", 180.0f, 377, false}, {"Passby_ExitTunnel", 150.0f, 373, false},
                 {"Passby_ExitTunnel", 200.0f, 378, false},  {"Passby_Underpass", 179.9f, -1, false},
                 {"Passby_Underpass", 180.0f, 17, true},     {"Passby_LargeColumns", 300.0f, 18, true},
                 {"passby_entertunnel", 300.0f, -1, false}};
    for (const auto& c : cases) {
        const PassbySound sound = PassbySoundFor(c.type, c.speed);
        EXPECT_EQ(sound.id, c.id) << c.type << " at " << c.speed;
        // With an id of -1 there is no sound, so the event flag of those rows has no meaning and
        // is not compared.
        if (sound.id >= 0) EXPECT_EQ(sound.event, c.event) << c.type;
    }
}

TEST(ActionTables, LabelSoundsDefaultTheirDistances) {
    const struct {
        // Each value is replaced on its own when it is 0 or less, the rolloff by 1 and the
        // reference distance by 10. The second row shows this: a rolloff of -1 becomes 1 while the
        // distance of 50 is kept.
        float rolloff, reference, outRolloff, outReference;
    } cases[] = {{0.0f, 0.0f, 1.0f, 10.0f}, {-1.0f, 50.0f, 1.0f, 50.0f}, {2.0f, -3.0f, 2.0f, 10.0f}};
    for (const auto& c : cases) {
        float rolloff = 0.0f;
        float reference = 0.0f;
        SoundDistances(c.rolloff, c.reference, &rolloff, &reference);
        EXPECT_FLOAT_EQ(rolloff, c.outRolloff);
        EXPECT_FLOAT_EQ(reference, c.outReference);
    }
}

TEST(ActionTables, CheckpointsCountOnlyForCarsHeadingAlongTheSegment) {
    // One degree past a right angle, the nearest case that must not count; the row at exactly 90
    // degrees still does. A segment without length, or a motion that is purely vertical, gives no
    // direction to compare and counts as well.
    const float c91 = std::cos(91.0f * 3.1415927f / 180.0f);
    const float s91 = std::sin(91.0f * 3.1415927f / 180.0f);
    const struct {
        vector3df segment, motion;
        bool counts;
    } cases[] = {{{1, 0, 0}, {3, 40, 0}, true},  {{1, 0, 0}, {0, 0, 2}, true},  {{1, 0, 0}, {c91, 0, s91}, false},
                 {{1, 0, 0}, {-1, 0, 0}, false}, {{1, 0, 0}, {0, 5, 0}, true},  {{0, 0, 0}, {1, 0, 0}, true},
                 {{2, 0, 2}, {1, 0, 1}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsHeadingAlong(c.segment, c.motion), c.counts)
            << c.motion.X << " " << c.motion.Y << " " << c.motion.Z;
}

} // namespace
