// Driving on the real game over a loaded sample track: the nitro window and
// the car's nitro state, its carry-over across the race's other screens,
// the camera and look-back keys, the pause key's delay and the accelerate
// hint of the pedal layout.
#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "cars/RaceCar.h"
#include "application/GameUtils.h"
#include "ai/CameraManager.h"
#include "cars/CarCounterSet.h"
#include "cars/PlayerCarControls.h"
#include "profile/Settings.h"
#include "sound/SoundManager.h"
#include "states/RaceDriveHandler.h"
#include "states/RaceStates.h"
#include "ui/hud/Hud.h"
#include "render/RaceSceneManager.h"
#include "support/game/TestMaterials.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/ITexture.h"

using namespace statestest;

namespace {

// Fixture for driving: it loads the sample track, enters screen 52 and keeps that state's handler.
// Tests feed it keys through the game, touches through OnTouch and time through Update or whole
// frames, then read the handler, the car, the camera and the HUD. Shared settings and flags that
// tests change are reset in TearDown.
class RaceDriveTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        LoadSampleTrack();
        // The track has to be loaded before the race screen is entered, because the handler, the
        // player's car and the HUD checked below come with them.
        GoTo(52, true);
        drive = dynamic_cast<RaceDriveHandler*>(Top()->GetHandler());
        ASSERT_NE(drive, nullptr);
        ASSERT_NE(GetRacer(-1), nullptr);
        ASSERT_NE(Hud::Peek(), nullptr);
        // The tests write requests straight to the car's controls, so the controller is set first
        // and its presence checked.
        car().SetControllerType(0);
        ASSERT_NE(car().GetControls(), nullptr);
        Take();
    }
    void TearDown() override {
        // Setting 0 picks the pedal layout and setting 1 the hint mode. Both, like the hint flag
        // and the nitro byte, outlive a test and are put back while the game still exists.
        settings().SetInt(0, 0);
        settings().SetInt(1, 0);
        g_bAccelerateHintSeen = false;
        game().m_nitroByte = 0;
        StatesTest::TearDown();
    }
    RaceCar& car() { return *GetRacer(-1); }
    Settings& settings() { return *game().GetSettings(); }
    CameraManager& camera() { return *game().GetCameraManager(); }
    // The game is itself the key receiver. The base reference gives access to its Update, which
    // moves key states along without running a frame.
    KeyStateReceiver& keys() { return game(); }
    // A key held for one frame and let go in the next.
    void Tap(std::uint32_t key) {
        // The press and the release each get a frame of their own, so a tap lets 66 ms pass. Tests
        // that count time have to add that.
        game().SetKeyState(1, key, 0);
        kit.RunFrames(1, 33);
        game().SetKeyState(0, key, 0);
        kit.RunFrames(1, 33);
    }
    // Opens a nitro window with a charge of its own.
    void OpenWindow() {
        *car().GetNitroChargesPtr() = *car().GetNitroChargesPtr() + 1;
        // The added charge is the one this tap spends, so the car ends up with the number it had
        // before. The assertion leaves only this helper when it fails, not the calling test.
        Tap(keybits::kNitro);
        ASSERT_TRUE(drive->IsNitroWindowOpen());
    }
    // A tap of the HUD's camera button.
    void TapCameraButton() {
        const auto& rect = Hud::Peek()->cameraButton->GetRect();
        const int x = (rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2;
        const int y = (rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2;
        // The first argument is the kind of touch, 0 for down and 2 for up, and the last one the
        // finger, which has to be the same in both calls.
        drive->OnTouch(0, x, y, 7);
        drive->OnTouch(2, x, y, 7);
    }
    // Belongs to the race state, so the fixture must not delete it.
    RaceDriveHandler* drive = nullptr;
};

TEST_F(RaceDriveTest, EachChargeOpensOneWindowThatClosesAfterSixSeconds) {
    *car().GetNitroChargesPtr() = 0;
    Tap(keybits::kNitro);
    EXPECT_FALSE(drive->IsNitroWindowOpen()) << "no charge, no nitro";
    EXPECT_EQ(car().m_nitroFired, 0);

    *car().GetNitroChargesPtr() = 2;
    for (int window = 0; window < 2; ++window) {
        Tap(keybits::kNitro);
        ASSERT_TRUE(drive->IsNitroWindowOpen()) << window;
        // Of two charges, the first window leaves 1 and the second 0.
        EXPECT_EQ(*car().GetNitroChargesPtr(), 1 - window);
        EXPECT_EQ(car().m_nitroFired, 1);
        Tap(keybits::kNitro);
        EXPECT_EQ(*car().GetNitroChargesPtr(), 1 - window) << "an open window takes no second charge";
        // The taps have already used up some of the window, so the step is worked out from the
        // time elapsed. With 100 ms gone it would be 5899, which lands on 5999 in any case.
        drive->Update(RaceDriveHandler::kNitroWindowMs - 1 - drive->GetNitroElapsed());
        EXPECT_TRUE(drive->IsNitroWindowOpen()) << "5999 ms is still inside";
        EXPECT_EQ(game().m_nitroByte, 1) << "the controls accelerate";
        EXPECT_TRUE(Hud::Peek()->IsNitroBlinking());
        drive->Update(1);
        EXPECT_FALSE(drive->IsNitroWindowOpen());
        EXPECT_EQ(drive->GetNitroElapsed(), 0);
        EXPECT_FALSE(Hud::Peek()->IsNitroBlinking());
        // The nitro byte is checked after one more update, once the handler has run with the
        // window closed.
        drive->Update(1);
        EXPECT_EQ(game().m_nitroByte, 0);
    }
    Tap(keybits::kNitro);
    EXPECT_FALSE(drive->IsNitroWindowOpen()) << "both charges spent";
}

TEST_F(RaceDriveTest, BlockedOrReversingCarsOpenNoWindow) {
    *car().GetNitroChargesPtr() = 3;
    car().m_nitroBlocked = 1;
    Tap(keybits::kNitro);
    EXPECT_FALSE(drive->IsNitroWindowOpen());
    car().m_nitroBlocked = 0;
    // Without a frame the reverse request stays on the controls.
    car().GetControls()->SetRequests(INPUT_REVERSE);
    // Tap is not used here because its frames would rewrite the controls and lose the reverse
    // request. The key states are moved along by hand instead.
    for (int down : {1, 0}) {
        game().SetKeyState(down, keybits::kNitro, 0);
        keys().Update();
    }
    EXPECT_FALSE(drive->IsNitroWindowOpen());
    EXPECT_EQ(*car().GetNitroChargesPtr(), 3);
}

TEST_F(RaceDriveTest, BrakingEndsTheWindowAndKeepsTheChargeSpent) {
    OpenWindow();
    // Read after the window opened, so the charge it cost is already gone, and an equal count
    // below means that braking gives nothing back.
    const int left = *car().GetNitroChargesPtr();
    car().GetControls()->SetRequests(INPUT_BRAKE);
    drive->Update(33);
    EXPECT_FALSE(drive->IsNitroWindowOpen());
    EXPECT_EQ(drive->GetNitroElapsed(), 0);
    EXPECT_EQ(car().m_nitroTimeLeft, -1) << "the window's end is recorded for the rewind";
    EXPECT_EQ(car().GetNitroValue(false), -1);
    EXPECT_EQ(*car().GetNitroChargesPtr(), left);
    EXPECT_FALSE(Hud::Peek()->IsNitroBlinking());
}

TEST_F(RaceDriveTest, TheCarsNitroStateFollowsTheWindow) {
    // A state of 0 is a running burst, -1 no burst and -2 an emptied nitro. The burst time and the
    // gauge are what the handler finds when it decides on the next state.
    struct Case {
        bool open;
        int state, burstMs, gauge, expected;
    };
    const Case cases[] = {
        {true, -1, 500, 100, 0},    // a burst starts, its timer from zero
        {true, 0, 999, 100, 0},     // and runs
        {true, 0, 1000, 100, -1},   // up to a second
        {true, 0, 10, 0, -2},       // an empty gauge empties the nitro
        {true, -2, 0, 100, -2},     // and keeps it empty while the window is open
        {false, 0, 10, 100, -1},    // a closed window stops a burst
        {false, -2, 0, 100, -1},    // and ends the empty state
    };
    for (const Case& c : cases) {
        // The rows with an open window come first, so one window serves them in turn. The first
        // closed row ends it by letting a full window's time pass.
        if (c.open && !drive->IsNitroWindowOpen()) OpenWindow();
        if (!c.open && drive->IsNitroWindowOpen()) drive->Update(RaceDriveHandler::kNitroWindowMs);
        ASSERT_EQ(drive->IsNitroWindowOpen(), c.open);
        // The state is set after the window has been opened or closed, because the updates that do
        // so change the nitro as well.
        car().SetNitro(c.state);
        car().m_nitroElapsed = c.burstMs;
        car().GetCounters()->SetValue(0, c.gauge);
        car().GetControls()->SetRequests(0);
        // No time passes in this update, so the burst time is judged exactly as written: 999 ms
        // still runs and 1000 ends the burst.
        drive->Update(0);
        EXPECT_EQ(car().GetNitroValue(false), c.expected) << c.open << " " << c.state << " " << c.burstMs;
        if (c.state == -1 && c.expected == 0) {
            EXPECT_EQ(car().m_nitroElapsed, 0);
        }
    }
}

TEST_F(RaceDriveTest, TheWindowOutlivesTheRewindTakedownAndPauseMenuOnly) {
    // An elapsed value of -1 means that the time must be the same as before the restart.
    struct Case {
        int previous, timeLeft;
        bool open;
        int elapsed;
    };
    const Case cases[] = {
        {58, 2500, true, 3500},  // back from the rewind with 2.5 s left
        {58, 0, false, 0},
        {54, -1, true, -1},      // a takedown shot keeps the window as it was
        {53, 2500, false, 0},    // a crash ends it
    };
    for (const Case& c : cases) {
        OpenWindow();
        // Some time has to pass first, or a kept window could not be told from one whose timer was
        // set to zero.
        drive->Update(100);
        const int before = drive->GetNitroElapsed();
        // The time left is what the rewind hands back: 6000 - 2500 gives 3500 ms elapsed. The
        // crash row carries the same 2500 and must ignore it, since the previous screen decides.
        car().m_nitroTimeLeft = c.timeLeft;
        game().SetRaceSetupValue(Game::kPreviousScreenSlot, c.previous);
        drive->Start();
        EXPECT_EQ(drive->IsNitroWindowOpen(), c.open) << c.previous;
        EXPECT_EQ(drive->GetNitroElapsed(), c.elapsed < 0 ? before : c.elapsed) << c.previous;
        // A full window's time closes whatever the restart left open, so the next case can open a
        // new one.
        drive->Update(RaceDriveHandler::kNitroWindowMs);
    }
}

TEST_F(RaceDriveTest, TheCameraButtonSwitchesToTheNextSelectableModeOnceASecond) {
    const std::pair<int, int> next[] = {{3, 4}, {4, 6}, {6, 3}, {20, 3}, {0, 3}};
    for (const auto& [from, to] : next) EXPECT_EQ(RaceDriveHandler::NextSelectableCamera(from), to) << from;

    // The desktop HUD keeps its camera button off; a touch screen's is on.
    Hud::Peek()->cameraButton->SetTouchEnabled(true);
    camera().SetCamera(4, false);
    // The last switch is moved back by two gaps, so the first tap counts however recently the
    // program started.
    drive->m_nLastCameraSwitchMs = GetTimeMs() - 2 * RaceDriveHandler::kCameraSwitchGapMs;
    TapCameraButton();
    EXPECT_TRUE(drive->IsCameraRequested());
    EXPECT_TRUE(game().GetSoundManager()->IsPlayingForSound(335));
    // The touch merely files a request. The camera changes in the next update, which is also where
    // the one-second gap is applied.
    drive->Update(33);
    EXPECT_EQ(camera().GetCameraIndex(), 6);
    EXPECT_TRUE(game().GetSoundManager()->IsPlayingForSound(401));
    TapCameraButton();
    drive->Update(33);
    EXPECT_EQ(camera().GetCameraIndex(), 6) << "a second tap within the second is dropped";
    // The early tap is discarded and not put off, otherwise the camera would jump later without a
    // touch.
    EXPECT_FALSE(drive->IsCameraRequested());
}

TEST_F(RaceDriveTest, OnlyTheThreeChaseModesAreSelectableAndTheCycleWraps) {
    // From 6 the cycle runs through 7..20 and 0..2, none selectable, to 3.
    EXPECT_EQ(RaceDriveHandler::NextSelectableCamera(6), 3);
    EXPECT_EQ(RaceDriveHandler::NextSelectableCamera(3), 4);
    EXPECT_EQ(RaceDriveHandler::NextSelectableCamera(4), 6);
    EXPECT_EQ(RaceDriveHandler::NextSelectableCamera(10), 3);
}

TEST_F(RaceDriveTest, CameraAndLookBackKeys) {
    struct Case {
        int from, to;
    };
    // The key differs from the HUD button outside the chase modes: mode 9 stays as it is, and 25
    // goes to 0, whereas the button's cycle leads to 3 from any mode that cannot be selected.
    for (const Case& c : {Case{4, 6}, Case{6, 3}, Case{3, 4}, Case{9, 9}, Case{25, 0}}) {
        camera().SetCamera(c.from, false);
        Tap(keybits::kNextCamera);
        EXPECT_EQ(camera().GetCameraIndex(), c.to) << c.from;
    }
    for (int before : {4, 6}) {
        camera().SetCamera(before, false);
        // Looking back lasts as long as the key is down, so the press and the release are checked
        // in separate frames.
        game().SetKeyState(1, keybits::kLookBack, 0);
        kit.RunFrames(1, 33);
        EXPECT_EQ(camera().GetCameraIndex(), RaceDriveHandler::kLookBackMode);
        game().SetKeyState(0, keybits::kLookBack, 0);
        kit.RunFrames(1, 33);
        EXPECT_EQ(camera().GetCameraIndex(), 3) << "always mode 3 after looking back, from " << before;
    }
}

TEST_F(RaceDriveTest, ThePauseKeyNeedsHalfASecondOfDriving) {
    drive->Start();
    // 400 ms and the two frames of the tap make 466, short of the 500 needed. With the next 100
    // the count stands at 566, so the refused tap must not have restarted it.
    drive->Update(400);
    Tap(keybits::kPause);
    EXPECT_NE(states().GetPendingScreenId(), 73) << "466 ms of driving";
    drive->Update(100);
    Tap(keybits::kPause);
    EXPECT_EQ(states().GetPendingScreenId(), 73);
    EXPECT_LE(drive->GetRunTime(), 33) << "the pause key starts the wait again";
}

// A slow frame rate (a software renderer draws 10 to 13 frames a second):
// Escape pressed and let go between two frames still pauses the race, the
// release (which pauses) coming one frame after the press.
TEST_F(RaceDriveTest, AnEscapeTapBetweenTwoFramesPausesTheRace) {
    drive->Start();
    // 600 ms put the half second behind, so what is left to test is the order of press and
    // release.
    drive->Update(600);
    // Both changes arrive before a frame has seen either. The receiver must spread them over two
    // frames, because handling both at once would lose the press or the release.
    game().SetKeyState(1, keybits::kPause, 0);
    game().SetKeyState(0, keybits::kPause, 0);
    kit.RunFrames(1, 90);
    EXPECT_NE(states().GetPendingScreenId(), 73) << "the press alone does not pause";
    EXPECT_TRUE(keys().CheckKeyState(KeyStateReceiver::kPressed, keybits::kPause, 0));
    kit.RunFrames(1, 90);
    EXPECT_EQ(states().GetPendingScreenId(), 73);
    EXPECT_FALSE(keys().CheckKeyState(KeyStateReceiver::kHeld, keybits::kPause, 0)) << "nothing stays held";
}

TEST_F(RaceDriveTest, TheAccelerateHintShowsAfterFiveSecondsUntilThePadIsTouched) {
    settings().SetInt(0, 1);
    settings().SetInt(1, 0);
    // The HUD is loaded again after the layout is set, because the acceleration zone and its
    // marker are needed here and checked right below.
    Hud::Peek()->Load();
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud->accelerationZone, nullptr);
    ASSERT_NE(hud->revMeter, nullptr);
    for (int mode : {1, 2}) {
        settings().SetInt(1, mode);
        drive->Start();
        EXPECT_EQ(drive->GetHintDelay(), -1) << "hint mode " << mode;
    }
    settings().SetInt(1, 0);
    drive->Start();
    EXPECT_EQ(drive->GetHintDelay(), RaceDriveHandler::kHintDelayMs);
    // One millisecond short of the delay nothing may show; the next update of 1 ms reaches it.
    drive->Update(4999);
    EXPECT_EQ(drive->GetHintBlink(), -1);
    drive->Update(1);
    EXPECT_EQ(drive->GetHintDelay(), -1);
    EXPECT_EQ(drive->GetHintBlink(), RaceDriveHandler::kHintBlinkMs);
    EXPECT_EQ(hud->centreMessage->GetState(), HudText::kShowing);
    // The blink counter runs down and is refilled when it is used up, so a step of a whole period
    // finds it full again.
    drive->Update(500);
    EXPECT_EQ(drive->GetHintBlink(), RaceDriveHandler::kHintBlinkMs) << "the blink starts over every half second";

    const auto& pad = hud->accelerationZone->GetRect();
    const int x = (pad.UpperLeftCorner.X + pad.LowerRightCorner.X) / 2;
    const int y = (pad.UpperLeftCorner.Y + pad.LowerRightCorner.Y) / 2;
    drive->OnTouch(0, x, y, 3);
    EXPECT_TRUE(drive->IsPadHeld());
    EXPECT_TRUE(g_bAccelerateHintSeen);
    EXPECT_EQ(drive->GetHintBlink(), -1);
    // Two steps are needed: the handler's update passes the pad on as a key change, and the
    // receiver's update then turns it into a held key.
    drive->Update(33);
    keys().Update();
    EXPECT_TRUE(keys().CheckKeyState(KeyStateReceiver::kHeld, keybits::kAccelerate, 0))
        << "the pad's press goes out as the accelerate key";
    drive->OnTouch(2, x, y, 3);
    EXPECT_FALSE(drive->IsPadHeld());
    drive->Update(33);
    keys().Update();
    EXPECT_FALSE(keys().CheckKeyState(KeyStateReceiver::kHeld, keybits::kAccelerate, 0));
    drive->Start();
    EXPECT_EQ(drive->GetHintDelay(), -1) << "seen once, the hint stays off until the race state is entered again";
}

// When the hint comes up its marker stands on the pad's centre, half a unit
// in along each side of odd length.
TEST_F(RaceDriveTest, TheHintMarkerStandsOnTheCentreOfAnOddSizedPad) {
    settings().SetInt(0, 1);
    settings().SetInt(1, 0);
    Hud::Peek()->Load();
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud->accelerationZone, nullptr);
    ASSERT_NE(hud->revMeter, nullptr);
    // The pad is 479 by 319 units, both odd, so its centre is 718.5 by 479.5. Whole-number halving
    // would give 718 by 479. The rectangle is set before driving starts, ahead of the hint that
    // reads it.
    hud->accelerationZone->SetRect(zorvex::core::rect<std::int32_t>(479, 320, 958, 639));
    drive->Start();
    // Frames of 33 ms reach the five-second delay after 152 of them. The limit of 200 ends the
    // loop if the hint never comes up.
    for (int frame = 0; frame < 200 && drive->GetHintDelay() > 0; ++frame) kit.RunFrames(1, 33);
    ASSERT_EQ(drive->GetHintDelay(), -1) << "the hint came up";
    // The exact comparison works because halves have an exact float form.
    EXPECT_EQ(hud->revMeter->GetPosition(), zorvex::core::vector2d<float>(479.0f + 239.5f, 320.0f + 159.5f));
}

// A pad still held when driving starts again brings its marker back under
// the finger, fading in from nothing, even when something hid it meanwhile.
TEST_F(RaceDriveTest, APadHeldAtTheStartFadesItsMarkerBackIn) {
    settings().SetInt(0, 1);
    settings().SetInt(1, 1);  // no hint
    Hud::Peek()->Load();
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud->accelerationZone, nullptr);
    ASSERT_NE(hud->revMeter, nullptr);
    const auto& pad = hud->accelerationZone->GetRect();
    const int x = (pad.UpperLeftCorner.X + pad.LowerRightCorner.X) / 2;
    const int y = (pad.UpperLeftCorner.Y + pad.LowerRightCorner.Y) / 2;
    drive->OnTouch(0, x, y, 3);
    ASSERT_TRUE(drive->IsPadHeld());
    // This is a copy and not a reference, so moving the marker away below does not change the
    // expected place.
    const auto underFinger = hud->revMeter->GetPosition();
    // The marker is both hidden and moved, so the restart has to bring back its visibility and its
    // position from the touch that is still held.
    hud->revMeter->SetVisible(false);
    hud->revMeter->SetPosition(zorvex::core::vector2d<float>(0.0f, 0.0f));
    drive->Start();
    EXPECT_TRUE(drive->IsPadHeld());
    EXPECT_TRUE(hud->revMeter->IsVisible());
    EXPECT_EQ(hud->revMeter->GetPosition(), underFinger);
    EXPECT_EQ(hud->revMeter->GetAlpha(), 0.0f) << "it fades in";
    EXPECT_TRUE(hud->revMeter->IsFading());
    // The fade advances with the handler's update, so the marker gains its first opacity here.
    drive->Update(100);
    EXPECT_GT(hud->revMeter->GetAlpha(), 0.0f);
    drive->OnTouch(2, x, y, 3);
}

} // namespace

namespace {

// Reads the texture at index 0 of the named parameter. The pointer starts out null, so a read that
// yields nothing does not pass for one of the test's textures.
boost::intrusive_ptr<zorvex::video::ITexture> Sampler(zorvex::video::CMaterial& material, const char* name) {
    boost::intrusive_ptr<zorvex::video::ITexture> texture;
    material.getParameter(material.getParameterID(name), 0, texture);
    return texture;
}

// Leaving the race puts the track scene's own texture back as the first
// texture of every listed material, once, while the swap is on.
TEST_F(RaceDriveTest, TheSwappedMaterialsGetTheScenesOwnTextureBackOnceTheSwapEnds) {
    using namespace zorvex::video;
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    RaceSceneManager* scenes = GetRaceSceneManager();
    ASSERT_NE(track, nullptr);
    ASSERT_NE(scenes, nullptr);
    CTextureManager* textures = GetVideoDriver()->getTextureManager();
    const zorvex::core::dimension2d<zorvex::u32> size(4, 4);
    const boost::intrusive_ptr<ITexture> own = textures->addTexture(size, "scene own", EPF_A8R8G8B8, false);
    const boost::intrusive_ptr<ITexture> swapped = textures->addTexture(size, "swapped", EPF_A8R8G8B8, false);
    const boost::intrusive_ptr<ITexture> second = textures->addTexture(size, "second", EPF_A8R8G8B8, false);
    std::vector<boost::intrusive_ptr<CMaterial>> materials;
    // The first parameter of each material is a colour, so the first texture is not the first
    // parameter. The code under test has to look for the first sampler, Diffuse, and leave Detail
    // alone.
    for (int i = 0; i < 2; ++i) {
        materials.push_back(gametest::MaterialWithParameters(
            {{"Colour", ESPVT_FLOAT3}, {"Diffuse", ESPVT_SAMPLER2D}, {"Detail", ESPVT_SAMPLER2D}}, 903, "swap", 1));
        CMaterial& m = *materials.back();
        m.setParameter(m.getParameterID("Diffuse"), 0, swapped);
        m.setParameter(m.getParameterID("Detail"), 0, second);
    }
    // The null entry in the middle has to be stepped over, and the material behind it still gets
    // its texture back.
    scenes->GetMaterialList() = {materials[0], nullptr, materials[1]};
    // The scene gets a plain pointer here, while the local variable keeps the texture alive for
    // the whole test.
    track->SetFirstTexture(own.get());

    // No swap: nothing changes.
    PutBackSwappedTexture(track, scenes);
    EXPECT_EQ(Sampler(*materials[0], "Diffuse"), swapped);

    track->SetTextureSwap(true);
    PutBackSwappedTexture(track, scenes);
    for (const auto& material : materials) {
        EXPECT_EQ(Sampler(*material, "Diffuse"), own);
        EXPECT_EQ(Sampler(*material, "Detail"), second) << "only the first texture is the scene's";
    }
    // The call also ends the swap, so a second one would change nothing.
    EXPECT_FALSE(track->IsTextureSwapped());
    // The list belongs to the shared scene manager, so the test's materials are taken out before
    // they go away.
    scenes->GetMaterialList().clear();
}

} // namespace
