// The game's sound manager on the real sound engine (manual driver, files in
// memory): counted pauses, music and ambience, lookups, volumes and dimming,
// global pitch, the listener and the file hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "SoundTestSupport.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "profile/ProfileSeams.h"
#include "sound/SoundManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "support/SoundFileWriters.h"
#include "support/SoundPackWriter.h"

using soundtest::MemoryFiles;
using zorvex::core::vector3df;

namespace {

constexpr int kLoop = 0;   // a looping world sound in group 5
constexpr int kMusic = 1;  // a 2D loop in group 2
constexpr int kHorn = 2;   // a one-shot in group 3
// All four sounds name the same tone.wav, and a lookup by file name answers with this one, the
// last uid added.
constexpr int kHornMono = 3;
// Both values are compared with the low four bits of an emitter's status, which is what Status()
// returns. Higher bits, such as the one set during a fade, are masked away there.
constexpr int kStatusPlaying = 1;
constexpr int kStatusPaused = 2;

// Builds a pack of 19 groups, four sounds and one event. In a group mask, bit g stands for group
// g: 2 is group 1, 131080 is 131072 + 8 and so groups 17 and 3, and 393204 (0x5FFF4) is groups 2,
// 4 to 16 and 18. Group 0 has the effects slider but its bit is in none of the masks. The tests
// below repeat these masks in hex, so a change here must be carried over to them.
std::string GamePack() {
    testsupport::SoundPackWriter w;
    for (int g = 0; g <= 18; ++g) {
        const char* slider = g == 1 ? "voice" : (g == 3 || g == 17) ? "music" : "effects";
        w.group({{"uid", std::to_string(g)}, {"pos3d", g == 5 ? "yes" : g == 6 ? "rel" : "no"},
                 {"bus", "bus"}, {"name", "group" + std::to_string(g)}, {"volumeslider", slider}});
    }
    w.groupMask({{"label", "voice"}, {"mask", "2"}})
        .groupMask({{"label", "music"}, {"mask", "131080"}})
        .groupMask({{"label", "effects"}, {"mask", "393204"}});
    const auto sound = [&](int uid, const char* label, int group, const char* loop) {
        w.sound({{"uid", std::to_string(uid)}, {"label", label}, {"group", std::to_string(group)}, {"loop", loop},
                 {"format", "pcm"}, {"loadingflags", "load to ram"}, {"filename", "tone.wav"}});
    };
    sound(kLoop, "loop", 5, "yes");
    sound(kMusic, "music", 2, "yes");
    sound(kHorn, "horn", 3, "no");
    sound(kHornMono, "horn_mono", 3, "no");
    w.event({{"uid", "0"}, {"label", "beep"}, {"type", "random"}, {"value", "2"}});
    return w.text();
}

// A camera node at (1, 2, 3) looking along +z, up +y.
class FakeCamera : public zorvex::scene::CCameraSceneNode {
public:
    // The target lies one unit ahead in z, which gives the +z view. The absolute position is
    // refreshed by hand because no scene pass runs in these tests to do it.
    FakeCamera() : CCameraSceneNode(-1, vector3df(1.0f, 2.0f, 3.0f), vector3df(1.0f, 2.0f, 4.0f)) {
        setUpVector(vector3df(0.0f, 1.0f, 0.0f));
        updateAbsolutePosition(false);
    }
    // Moves the node but leaves the target where it was, so a caller that wants to keep the view
    // direction must set a new target too. After a move to z = 13 the old target at z = 4 would
    // lie behind the camera.
    void MoveTo(const vector3df& position) {
        setPosition(position);
        updateAbsolutePosition(false);
    }
};

class TestSoundManager : public SoundManager {
public:
    // Not owned. The test that sets it keeps the node alive through its own holder for as long as
    // it calls the manager. Null stands for a game without a camera.
    const zorvex::scene::ICameraSceneNode* camera = nullptr;

protected:
    const zorvex::scene::ICameraSceneNode* GetCameraNode() const override { return camera; }
};

class SoundManagerTest : public ::testing::Test {
protected:
    // The order matters. The driver factory is set before the manager is made, so that the engine
    // gets the manual driver. The threads are stopped so that only Pass() advances the engine. The
    // open hook points at the memory files before Init(), which needs sounds.xml.
    void SetUp() override {
        QanEngineInternal::SetDriverFactory(soundtest::MakeManualDriver);
        const std::string pack = GamePack();
        MemoryFiles()["sounds.xml"].assign(pack.begin(), pack.end());
        MemoryFiles()["tone.wav"] =
            testsupport::PcmWav(1, 22050, testsupport::TestSignal(1, 22050, 22050));
        sound = std::make_unique<TestSoundManager>();
        QanEngine::GetInstance()->StopThreads();
        QanFileCallbacks.open = soundtest::OpenMemoryFile;
        sound->Init();
    }
    // The manager goes before the files are cleared, because the read files handed out by
    // OpenMemoryFile point straight into the map's bytes and do not own them.
    void TearDown() override {
        sound.reset();
        QanEngineInternal::SetDriverFactory(nullptr);
        MemoryFiles().clear();
    }
    // Runs one engine update by hand, standing in for the stopped threads.
    static void Pass() { QanEngine::GetInstance()->Update(); }
    // Not a plain read: it runs a pass first, so that a pause or resume just asked for has taken
    // effect, and then drops all but the low four bits.
    static int Status(const QanEmitterHandle& e) {
        Pass();
        return QanEngine::GetEmitterStatus(e) & 0xF;
    }

    std::unique_ptr<TestSoundManager> sound;
};

// The process-wide sound engine as the tests begin, before any of them has
// made one: taken by a global environment, which runs before the first test
// whatever order the tests run in.
const void* g_engineAtStart = nullptr;

class EngineAtStart : public ::testing::Environment {
public:
    // Loads the pointer from the cell, which cannot create an engine by itself, so a null here
    // would really mean that none existed yet.
    void SetUp() override { g_engineAtStart = QanEngineInternal::InstanceCell()->load(); }
};

// Registration happens while the program's statics are set up, before the tests are run.
// GoogleTest takes ownership of the environment and deletes it, so the pointer is kept only to
// have something to initialise.
[[maybe_unused]] ::testing::Environment* const kEngineAtStart =
    ::testing::AddGlobalTestEnvironment(new EngineAtStart);

} // namespace

// Nothing here has made the sound engine before the tests begin, so it is
// there because the engine sounds made it as the program started.
TEST(SoundEngineAtStart, TheProcessWideEngineExistsBeforeAnyTest) { EXPECT_NE(g_engineAtStart, nullptr); }

TEST_F(SoundManagerTest, PausesAreCountedAndOnlyTheLastResumeResumes) {
    const QanEmitterHandle loop = sound->PlaySound2D(kLoop, 0.0f);
    ASSERT_TRUE(QanEngine::IsEmitterValid(loop));
    Pass();
    // The count goes 1, 2 and back to 1, so the loop has to stay paused until the second resume
    // brings it to 0.
    sound->PauseAllSounds(0.0f);
    sound->PauseAllSounds(0.0f);
    sound->ResumeAllSounds(0.0f);
    EXPECT_EQ(sound->GetPauseCount(), 1);
    EXPECT_EQ(Status(loop), kStatusPaused);
    sound->ResumeAllSounds(0.0f);
    EXPECT_EQ(sound->GetPauseCount(), 0);
    EXPECT_EQ(Status(loop), kStatusPlaying);
    // With the count at 0 a resume still resumes emitters paused one by one.
    sound->PauseEmitter(loop, 0.0f);
    EXPECT_EQ(Status(loop), kStatusPaused);
    sound->ResumeAllSounds(0.0f);
    // The extra resume does not take the count to -1. If it did, the next PauseAllSounds would
    // only bring it back to 0.
    EXPECT_EQ(sound->GetPauseCount(), 0);
    EXPECT_EQ(Status(loop), kStatusPlaying);
}

TEST_F(SoundManagerTest, MusicFollowsMusicOnAndTheTrackId) {
    // The music is off after Init(), so this creates the emitter and stores the track but holds it
    // paused until SetMusicPlaying(true).
    sound->PlayMusic(kMusic, 0.0f);
    const QanEmitterHandle first = sound->GetMusic();
    Pass();
    EXPECT_FALSE(QanEngine::IsEmitterPlaying(first)) << "music off starts a new track paused";
    EXPECT_TRUE(sound->SetMusicPlaying(true, 0.0f));
    EXPECT_EQ(Status(first), kStatusPlaying);
    sound->PlayMusic(kMusic, 0.0f);
    EXPECT_TRUE(sound->GetMusic() == first) << "the same track again does nothing";

    sound->SetMusicPlaying(false, 0.0f);
    EXPECT_EQ(Status(first), kStatusPaused);
    // The music flag and the emitter's state are separate: a global resume sets the paused track
    // going while IsMusicOn() still says false.
    sound->PauseAllSounds(0.0f);
    sound->ResumeAllSounds(0.0f);
    EXPECT_EQ(Status(first), kStatusPlaying) << "resuming everything resumes the paused music";
    EXPECT_FALSE(sound->IsMusicOn());

    sound->SetMusicPlaying(true, 0.0f);
    // A track id of -1 also turns the music flag off, which is why the PlayMusic that follows
    // starts paused although the music had been on just before.
    sound->PlayMusic(-1, 0.0f);
    EXPECT_FALSE(sound->IsMusicOn());
    EXPECT_EQ(sound->GetMusicId(), -1);
    sound->PlayMusic(kMusic, 0.0f);
    Pass();
    EXPECT_FALSE(QanEngine::IsEmitterPlaying(sound->GetMusic())) << "the next track needs the music on again";
}

TEST_F(SoundManagerTest, AmbienceStartsOnceAndStops) {
    sound->SetAmbientSound(kLoop);
    const QanEmitterHandle ambience = sound->GetAmbience();
    Pass();
    sound->SetAmbientSound(kLoop);
    EXPECT_TRUE(sound->GetAmbience() == ambience);
    sound->SetAmbientSound(-1);
    EXPECT_EQ(sound->GetAmbientId(), -1);
    // The whole status is compared here, without a pass in between. Status() would be no use: 33 &
    // 0xF is 1, the same as a playing emitter.
    EXPECT_EQ(QanEngine::GetEmitterStatus(ambience), 33) << "fading out";
}

TEST_F(SoundManagerTest, LookupsRespectTheUidAndEventRanges) {
    // The pack's label is "horn", so this also shows that case is ignored.
    EXPECT_EQ(sound->GetSoundIdByName("HORN"), kHorn) << "outside multiplayer the label itself";
    EXPECT_EQ(sound->GetSoundIdByName("nothing"), -1);
    EXPECT_EQ(sound->GetSoundIdByFileName("tone.wav"), kHornMono);
    // No label reads "tone.wav", so the general lookup ends up with the file name's answer.
    EXPECT_EQ(sound->GetSoundId("tone.wav"), kHornMono);
    EXPECT_EQ(sound->GetEventIdByName("Beep"), 0);
    EXPECT_EQ(sound->GetEventIdByName("none"), -1);
    EXPECT_TRUE(sound->PlaySound(-1, nullptr, 0.0f, 1.0f, 10.0f).IsEmpty());
    EXPECT_TRUE(sound->PlaySound(500, nullptr, 0.0f, 1.0f, 10.0f).IsEmpty());
    // The count itself is the first uid past the end, the edge where a comparison off by one would
    // let the index through. An id out of range gives an empty handle.
    EXPECT_TRUE(sound->PlaySound(SoundManager::kSoundCount, nullptr, 0.0f, 1.0f, 10.0f).IsEmpty());
    EXPECT_TRUE(sound->GetSoundData(-5).IsEmpty());
}

TEST_F(SoundManagerTest, MonoVariantsAreChosenOnlyInMultiplayer) {
    // The manager is not handed this object, so it learns of multiplayer through shared state.
    // Merely having the race manager changes nothing: the first lookup still gives the plain horn,
    // and only MP_CreateComms() switches to the label with "_mono" added.
    MpRaceManager mp;
    EXPECT_EQ(sound->GetSoundIdByName("horn"), kHorn);
    mp.MP_CreateComms();
    ASSERT_TRUE(mp.IsMultiplayer());
    EXPECT_EQ(sound->GetSoundIdByName("horn"), kHornMono);
    EXPECT_EQ(sound->GetSoundIdByName("loop"), kLoop) << "no mono variant: the label itself";
    EXPECT_EQ(sound->FindSoundId("HORN"), kHorn) << "the exact label, never its mono variant";
    EXPECT_EQ(sound->FindSoundId("nothing"), -1);
}

TEST_F(SoundManagerTest, PlayingPlacesTheEmitterByTheGroupsMode) {
    const QanEmitterHandle plain = sound->PlaySound2D(kHorn, 0.0f);
    // Starts at -1, which is neither answer, so a read that fails to fill it cannot pass. At the
    // second read it still holds 1 from the horn, so the 0 expected there must be fresh.
    std::int32_t relative = -1;
    float rolloff = 0.0f, reference = 0.0f;
    QanEngine::GetEmitterParameterInt(plain, 0, relative);
    QanEngine::GetEmitterParameterFloat(plain, 3, rolloff);
    QanEngine::GetEmitterParameterFloat(plain, 2, reference);
    EXPECT_EQ(relative, 1);
    EXPECT_EQ(rolloff, 1.0f);
    EXPECT_EQ(reference, 10.0f);
    EXPECT_EQ(QanEngine::GetEmitterGroup(plain), 3);

    const vector3df at(7.0f, 8.0f, 9.0f);
    // Group 5 has pos3d "yes", so the emitter takes the given point in world space. The horn's
    // group 3 has "no" and is placed relative to the listener.
    const QanEmitterHandle world = sound->PlaySound(kLoop, &at, 0.0f, 2.0f, 5.0f);
    vector3df p;
    sound->GetSoundPosition(world, &p);
    QanEngine::GetEmitterParameterInt(world, 0, relative);
    EXPECT_EQ(relative, 0);
    EXPECT_EQ(p.X, 7.0f);
    EXPECT_EQ(p.Z, 9.0f);
    EXPECT_TRUE(sound->IsSoundEmitterPlaying(kLoop, world));
    EXPECT_FALSE(sound->IsSoundEmitterPlaying(kHorn, world)) << "another sound's emitter";
    EXPECT_TRUE(sound->PlaySoundEvent2D(0, 0.0f).GetId() >= 0);
}

TEST_F(SoundManagerTest, DimSilencesTheWorldGroupsAndUndimRestoresThem) {
    // Different starting gains tell the cases apart. Dimming halves group 1 from 0.8 to 0.4, takes
    // groups 3 to 13 and 17 to 0, and leaves 2, 14, 15, 16 and 18 at 0.6. No pass is run, so the
    // gains read back are the ones the manager has set.
    sound->FadeGroupGain(1, 0.8f, 0.0f);
    for (int g = 2; g <= 18; ++g) sound->FadeGroupGain(g, 0.6f, 0.0f);
    sound->Dim(0.5f);
    EXPECT_FLOAT_EQ(sound->GetGroupGain(1), 0.4f);
    for (int g = 2; g <= 18; ++g) {
        const bool dimmed = (g >= 3 && g <= 13) || g == 17;
        EXPECT_FLOAT_EQ(sound->GetGroupGain(g), dimmed ? 0.0f : 0.6f) << "group " << g;
    }
    // A gain set on a dimmed group is remembered rather than applied. Undim then restores this
    // newer 0.3, not the 0.6 from before the dim, while the untouched group 4 returns to 0.6.
    sound->SetGroupGain(5, 0.3f);
    EXPECT_EQ(sound->GetGroupGain(5), 0.0f) << "a dimmed group stays silent";
    EXPECT_FLOAT_EQ(sound->GetGroupGainUndimmed(5), 0.3f);
    sound->SetGroupGain(2, 0.3f);
    EXPECT_FLOAT_EQ(sound->GetGroupGain(2), 0.3f) << "an undimmed group changes at once";
    sound->Undim(0.5f);
    EXPECT_FLOAT_EQ(sound->GetGroupGain(1), 0.8f);
    EXPECT_FLOAT_EQ(sound->GetGroupGain(5), 0.3f);
    EXPECT_FLOAT_EQ(sound->GetGroupGain(4), 0.6f);
    EXPECT_FALSE(sound->IsDimmed());
}

TEST_F(SoundManagerTest, TimedDimEndsAfterItsFramesAndSurvivesASuspension) {
    sound->StartDimFor(3000, 0.1f);
    int frames = 0;
    // Both frame lengths count as 33 ms. After 90 frames 2970 ms are gone and the dim still holds;
    // the 91st makes 3003 and ends it. The limit of 200 keeps a dim that never ends from hanging
    // the test.
    while (sound->IsDimmed() && frames < 200) {
        sound->UpdateListener(frames % 2 ? 33 : 0);  // 0 counts as 33 ms
        ++frames;
    }
    EXPECT_EQ(frames, 91);

    sound->StartDimFor(3000, 0.1f);
    for (int i = 0; i < 54; ++i) sound->UpdateListener(33);  // 1782 ms counted
    sound->UpdateListener(18);                              // 1200 left
    EXPECT_EQ(sound->GetDimTimeLeft(), 1200);
    // Suspending lifts the dim but keeps the 1200 ms that were left, and reapplying goes on from
    // there instead of starting again at 3000.
    sound->SuspendDim(0.1f);
    EXPECT_FALSE(sound->IsDimmed());
    EXPECT_TRUE(sound->IsDimSuspended());
    EXPECT_EQ(sound->GetGroupGain(4), 1.0f);
    sound->ReapplyDim(0.1f);
    EXPECT_TRUE(sound->IsDimTimed());
    EXPECT_EQ(sound->GetDimTimeLeft(), 1200);
    EXPECT_FALSE(sound->IsDimSuspended());
    EXPECT_EQ(sound->GetGroupGain(4), 0.0f);
}

TEST_F(SoundManagerTest, GlobalPitchReachesOnlyTheMusicWhileDimmed) {
    sound->PlayMusic(kMusic, 0.0f);
    const QanEmitterHandle loop = sound->PlaySound2D(kLoop, 0.0f);
    sound->Dim(0.0f);
    // While dimmed the new pitch is stored but passed on to the music alone. Setting 0.5 again
    // after the dim is no change, so the loop stays at 1 until a different value, 0.75, arrives.
    sound->SetGlobalPitch(0.5f);
    EXPECT_EQ(QanEngine::GetEmitterPitch(sound->GetMusic()), 0.5f);
    EXPECT_EQ(QanEngine::GetEmitterPitch(loop), 1.0f);
    sound->CancelDim(0.0f);
    sound->SetGlobalPitch(0.5f);
    EXPECT_EQ(QanEngine::GetEmitterPitch(loop), 1.0f) << "an unchanged pitch is skipped";
    sound->SetGlobalPitch(0.75f);
    EXPECT_EQ(QanEngine::GetEmitterPitch(loop), 0.75f);
    const QanEmitterHandle fresh = sound->PlaySound2D(kHorn, 0.0f);
    EXPECT_EQ(QanEngine::GetEmitterPitch(fresh), 1.0f) << "a new sound starts at pitch 1";
}

TEST_F(SoundManagerTest, ListenerSpaceFollowsTheCamera) {
    const vector3df ahead(1.0f, 2.0f, 8.0f);
    vector3df p = sound->ToListenerSpace(&ahead);
    EXPECT_EQ(p.Z, 8.0f) << "without a camera the point itself";

    // A new node already holds one reference. Passing false makes the pointer take that one over
    // instead of adding a second, which would keep the node from being freed.
    boost::intrusive_ptr<FakeCamera> holder(new FakeCamera(), false);
    FakeCamera& camera = *holder;
    sound->camera = &camera;
    p = sound->ToListenerSpace(&ahead);
    // The point (1, 2, 8) minus the camera's (1, 2, 3) is (0, 0, 5), and a view along +z with +y
    // up leaves it unturned.
    EXPECT_NEAR(p.X, 0.0f, 1e-6);
    EXPECT_NEAR(p.Y, 0.0f, 1e-6);
    EXPECT_NEAR(p.Z, 5.0f, 1e-6);

    // A zero view direction, and below it one parallel to the up vector, give no usable set of
    // axes. Normalising a zero vector could bring in NaN, so both cases are expected to give the
    // plain offset, z = 5.
    camera.setTarget(camera.getAbsolutePosition());  // no view direction
    p = sound->ToListenerSpace(&ahead);
    EXPECT_EQ(p.Z, 5.0f);
    EXPECT_FALSE(std::isnan(p.X));
    camera.setTarget(vector3df(1.0f, 3.0f, 3.0f));  // looking along the up vector
    p = sound->ToListenerSpace(&ahead);
    EXPECT_EQ(p.Z, 5.0f);
    EXPECT_FALSE(std::isnan(p.X));
}

TEST_F(SoundManagerTest, ListenerUpdateMovesToTheCameraWithPreviousMinusCurrentVelocity) {
    sound->UpdateListener(20);
    EXPECT_EQ(sound->GetListenerPosition().Z, 0.0f) << "no camera leaves the listener";
    boost::intrusive_ptr<FakeCamera> holder(new FakeCamera(), false);
    FakeCamera& camera = *holder;
    sound->camera = &camera;
    // Gives the velocity its starting point at z = 3. Without this update the listener would still
    // be at the origin, and the next one would measure a move from 0.
    sound->UpdateListener(20);
    camera.MoveTo(vector3df(1.0f, 2.0f, 13.0f));
    camera.setTarget(vector3df(1.0f, 2.0f, 14.0f));
    sound->UpdateListener(20);
    EXPECT_EQ(sound->GetListenerPosition().Z, 13.0f);
    float vx, vy, vz, fx, fy, fz, ux, uy, uz;
    QanEngine::GetListenerVelocity(vx, vy, vz);
    // (3 - 13) / 20 ms = -0.5 units per millisecond: moving forward gives a negative value.
    EXPECT_FLOAT_EQ(vz, -0.5f);
    QanEngine::GetListenerOrientation(fx, fy, fz, ux, uy, uz);
    EXPECT_EQ(fz, 1.0f);
    EXPECT_EQ(uy, 1.0f);
}

TEST_F(SoundManagerTest, VolumesPassThroughTheProfileSeam) {
    EXPECT_EQ(&GetSoundSeam(), sound.get());
    EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.7f);
    // 0x20008 is the pack's music mask, groups 3 and 17, which is why group 17's gain on the next
    // line shows the same 0.85.
    EXPECT_FLOAT_EQ(sound->GetGroupBaseVolume(0x20008), 0.85f);
    EXPECT_FLOAT_EQ(sound->GetGroupGain(17), 0.85f);
    // A negative volume is clamped to 0 before it reaches the engine.
    GetSoundSeam().SetMasterVolume(-1.0f);
    EXPECT_EQ(QanEngine::GetMasterGain(), 0.0f);
    GetSoundSeam().SetMasterVolume(0.4f);
    GetSoundSeam().SetGroupVolume(0x5FFF4, 0.5f);
    GetSoundSeam().SetGroupBaseVolume(0x5FFF4, 0.5f);
    EXPECT_FLOAT_EQ(GetSoundSeam().GetMasterVolume(), 0.4f);
    EXPECT_FLOAT_EQ(sound->GetGroupGain(9), 0.5f);
    EXPECT_FLOAT_EQ(GetSoundSeam().GetGroupBaseVolume(0x5FFF4), 0.5f);
    // 0x40 is group 6 alone. That group lies inside the effects mask, but the mask as a whole
    // matches none in the pack, so the answer is 1 and not the 0.5 just set.
    EXPECT_EQ(GetSoundSeam().GetGroupBaseVolume(0x40), 1.0f);
    EXPECT_FLOAT_EQ(sound->GetGroupSliderVolume(9), 0.5f);
    // The pack's groups end at 18, and a group beyond them reads as 0.
    EXPECT_EQ(sound->GetGroupSliderVolume(25), 0.0f);
}

TEST_F(SoundManagerTest, OutputSuspensionIsCounted) {
    sound->SuspendOutput();
    EXPECT_TRUE(QanEngine::IsDriverSuspended());
    sound->ResumeOutput();
    EXPECT_FALSE(QanEngine::IsDriverSuspended());
}

TEST(SoundFileHooks, SeekReadAndTellOverAGameFile) {
    std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The false leaves the memory with the vector, which must therefore outlive the file.
    zorvex::io::IReadFile* file = new zorvex::io::CMemoryReadFile(bytes.data(), 10, "f", false);
    // Converted from the interface pointer, not from the concrete class, because a void* can only
    // be cast back to the exact type it came from.
    void* handle = file;
    // Origin 2 counts from the end: 10 - 4 = 6.
    EXPECT_EQ(SoundFileSeek(handle, -4, 2), 0);
    EXPECT_EQ(SoundFileTell(handle), 6);
    EXPECT_EQ(SoundFileSeek(handle, 3, 7), 0);
    EXPECT_EQ(SoundFileTell(handle), 6) << "an unknown origin does not move";
    std::uint8_t buffer[16] = {};
    // Six bytes are asked for and four are left, which makes two whole elements of two bytes. The
    // first byte read is the 7 at offset 6.
    EXPECT_EQ(SoundFileRead(buffer, 2, 3, handle), 2u) << "whole elements";
    EXPECT_EQ(buffer[0], 7);
    // An element size of 0 must return before any division by it.
    EXPECT_EQ(SoundFileRead(buffer, 0, 3, handle), 0u);
    EXPECT_EQ(SoundFileSeek(handle, 0, 0), 0);
    // size × count beyond 32 and 64 bits reads what there is.
    EXPECT_EQ(SoundFileRead(buffer, 2, (std::size_t{1} << 63) + 1, handle), 5u);
    EXPECT_EQ(SoundFileSeek(handle, 50, 0), 1) << "a refused seek";
    EXPECT_EQ(SoundFileWrite(buffer, 1, 1, handle), 0u);
    EXPECT_EQ(SoundFileOpen("missing.wav", 0), nullptr);
    EXPECT_EQ(SoundFileClose(handle), 0);
}

TEST_F(SoundManagerTest, SampleMusicReachesTheDriver) {
    // The old manager is dropped before its files are replaced, and then the steps of SetUp are
    // repeated for the new one. The manual driver's factory is still in place.
    sound.reset();
    MemoryFiles().clear();
    const std::string pack = testsupport::GameSoundPack();
    MemoryFiles()["sounds.xml"].assign(pack.begin(), pack.end());
    for (const auto& [name, bytes] : testsupport::GameSoundFiles()) MemoryFiles()[name] = bytes;
    sound = std::make_unique<TestSoundManager>();
    QanEngine::GetInstance()->StopThreads();
    QanFileCallbacks.open = soundtest::OpenMemoryFile;
    sound->Init();
    EXPECT_EQ(sound->GetPack().GetSoundCount(), SoundManager::kSoundCount);
    EXPECT_EQ(sound->GetEventIdByName("event47"), 47);

    sound->PlayMusic(testsupport::kGameMusicUid, 0.1f);
    sound->SetMusicPlaying(true, 0.1f);
    int loudest = 0;
    // Stops at the first block with any sound in it. Several are allowed because the music starts
    // with a fade of 0.1, so the first samples may round to silence.
    for (int block = 0; block < 40 && loudest == 0; ++block) {
        Pass();
        std::vector<std::int16_t> out(1024, 0);
        soundtest::ManualDriver()->FillBuffer(out.data(), 512);
        // The absolute value is taken as an int, where -32768 has a positive counterpart; in 16
        // bits it has none.
        for (std::int16_t v : out) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(loudest, 0);
}
