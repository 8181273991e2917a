/*
 * Builds, updates and draws the display shown during a race. Load makes the elements for the race
 * type and calls CreateControls for those of the control scheme; Update then moves charges,
 * messages and gear from the racer and the game into them, and Render writes the remaining texts
 * just before drawing. Elements are owned through raw pointers that stay null when the mode or
 * scheme has no use for them, so users test before touching one. Positions are in the virtual
 * screen's units, and race type and scheme are asked for afresh on each call.
 */
#include "ui/hud/Hud.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "application/Application.h"
#include "application/RaceType.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "data/TrackList.h"
#include "profile/Settings.h"
#include "sound/SoundManager.h"
#include "states/GameState.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::rect;
using zorvex::video::SColor;

namespace {

constexpr const char* kMediumFont = "Sprites/menu_font_medium.bsprite";
constexpr const char* kSmallFont = "Sprites/menu_font_sm.bsprite";
const SColor kWhite(255, 255, 255, 255);
const SColor kRed(255, 255, 0, 0);

// Both a missing manager and the null that the lookup gives for id -1 become an empty string, so
// the result can go straight into a %s format.
const char* Text(int id) {
    TextManager* texts = GetTextManager();
    const char* s = texts ? texts->GetString(id) : nullptr;
    return s ? s : "";
}

// Setting 0 holds the scheme. Without a game or settings the answer is 0, the scheme with two
// steering zones and a brake zone between them.
int ControlScheme() {
    Game* game = Game::GetInstance();
    Settings* settings = game ? game->GetSettings() : nullptr;
    return settings ? settings->GetInt(0) : 0;
}

Settings* GameSettings() {
    Game* game = Game::GetInstance();
    return game ? game->GetSettings() : nullptr;
}

// A type outside the known range counts as a normal race, so the later switches and comparisons
// never see a stray value.
int RaceType() {
    Game* game = Game::GetInstance();
    const int type = game ? game->GetRaceType() : 0;
    return type >= ERACETYPE_NORMAL && type <= ERACETYPE_RABBIT ? type : ERACETYPE_NORMAL;
}

// True only when the manager exists, so code that runs after a true answer may use the manager
// without another null test.
bool IsMultiplayer() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

float UiScale() { return uihost::UiScale(); }

// A pressedFrame of -1 leaves the sprite without a pressed picture, as for the charge counters and
// lights.
HudSprite* MakeSprite(int frame, int pressedFrame, bool usePressed) {
    auto* sprite = new HudSprite();
    sprite->SetSprite(kHudSheet, kHudSheetImage);
    sprite->SetFrame(frame);
    if (pressedFrame >= 0) sprite->SetPressedFrame(pressedFrame);
    sprite->SetUsePressedFrame(usePressed);
    return sprite;
}

// Texts start hidden; the code that needs one from the start has to call Show.
HudText* MakeText(const char* font, int x, int y, int anchor) {
    auto* text = new HudText();
    text->SetFont(font);
    text->SetPosition(zorvex::core::position2d<std::int32_t>(x, y));
    text->SetAnchor(anchor);
    text->Hide();
    return text;
}

HudElement* MakeZone(const char* label, const rect<std::int32_t>& area) {
    auto* zone = new HudElement(label);
    zone->SetRect(area);
    zone->SetVisible(false);
    return zone;
}

// Takes the pointer by reference so that the member itself becomes null. Deleting null does
// nothing, so releasing twice is harmless.
template <class T>
void Delete(T*& element) {
    delete element;
    element = nullptr;
}

// The time as minutes and seconds.
std::string FormatTime(int ms) {
    char buffer[64];
    // The switches leave out hours and the fraction and keep minutes and seconds with their
    // separators.
    TextManager::FormatTime(ms, buffer, sizeof buffer, false, true, true, false, 0, true);
    return buffer;
}

std::string Thousands(std::uint32_t value) {
    char buffer[64];
    TextManager::FormatThousands(static_cast<int>(value), buffer, sizeof buffer, false);
    return buffer;
}

// The attribute lets the compiler check the arguments against the format, which it could not do
// for a plain variadic function.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    // Longer results are cut to 511 characters, since vsnprintf keeps one byte for the terminator.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The racer's place in a field of `field` ("place/field", after the label
// when there is one). A car put back on its grid has no place until the
// race ranks the field again (the world's next update), and the HUD's update
// runs before the world's in a frame: until then the line shows nothing.
std::string PlaceText(const char* label, int place, int field) {
    if (place < 1) return std::string();
    // Place 3 in a field of 8 gives "3/8", or "Pos 3/8" with the label "Pos".
    return label ? Printf("%s %d/%d", label, place, field) : Printf("%d/%d", place, field);
}

} // namespace

// Pointers to members, so one static table serves any Hud object. Release, Update and Render loop
// over it: a text missing here would be neither freed, advanced nor drawn by them. The order is
// also the drawing order, which puts centreMessage on top of the others. gearText is not in the
// table and is handled by name.
HudText* Hud::*const Hud::kTexts[10] = {&Hud::messageLine1, &Hud::messageLine2, &Hud::messageLine3,
                                        &Hud::leftInfo,     &Hud::leftInfoSmall, &Hud::rightInfo,
                                        &Hud::rightInfoSmall, &Hud::topRightText, &Hud::topLeftText,
                                        &Hud::centreMessage};

// The virtual size is read here and not again in Load or CreateControls, which compute their
// layout from these two members.
Hud::Hud() {
    if (SpriteManager* sprites = SpriteManager::Peek()) sprites->LoadSprite(kHudSheet, kHudSheetImage, false);
    Application* app = Application::GetInstance();
    virtualWidth = app ? app->GetVirtualWidth() : 960;
    virtualHeight = app ? app->GetVirtualHeight() : 640;
    templateString.reserve(128);
}

// The order matters: the elements go before the sheet they draw from, and the driver is asked
// last, when the unloading has already left its resources unused.
Hud::~Hud() {
    ReleaseElements();
    if (SpriteManager* sprites = SpriteManager::Peek()) sprites->UnloadSprite(kHudSheet);
    if (zorvex::video::IVideoDriver* driver = uihost::VideoDriver()) driver->releaseUnusedResources();
}

// The driving controls CreateControls makes for the control scheme.
void Hud::DeleteControls() {
    // The nitro and rewind sprites are not in this list, because CreateControls only moves them.
    // They keep their state when the controls are rebuilt for another scheme.
    Delete(brakeZone);
    Delete(accelerationZone);
    Delete(steerLeftZone);
    Delete(steerRightZone);
    Delete(wheelZone);
    Delete(wheel);
    Delete(touchMarker);
    Delete(revMeter);
}

// Leaves every element pointer null, which lets both Load and the destructor call it whatever was
// created before.
void Hud::ReleaseElements() {
    Delete(pauseButton);
    Delete(cameraButton);
    Delete(topTouchZone);
    for (HudText* Hud::*text : kTexts) Delete(this->*text);
    Delete(nitroButton);
    Delete(nitroCharges);
    Delete(rewindButton);
    Delete(rewindCharges);
    DeleteControls();
    Delete(holdButton);
    Delete(latencyIcon);
    Delete(alarmLight);
    Delete(shiftLight);
    Delete(gearText);
    Delete(rewindBackButton);
    Delete(rewindForwardButton);
    Delete(rewindResumeButton);
    Delete(tapZone);
}

// Can run again for a new race, since the old elements are freed first. The nitro and rewind
// sprites must exist before CreateControls, which places them, and the rev meter exists only after
// it.
void Hud::Load() {
    ReleaseElements();
    const int W = virtualWidth, H = virtualHeight;
    const int type = RaceType();
    // Forgets the multiplier of the previous race, so that RenderCombo compares the first drift
    // chain with that chain's own base.
    m_lastMultiplierSet = false;
    m_lastMultiplier = 0;

    pauseButton = MakeSprite(4, 5, true);
    pauseButton->SetRect(rect<std::int32_t>(-5, 0, 50, 35));
    pauseButton->SetVisible(false);
    cameraButton = MakeSprite(6, 7, true);
    cameraButton->SetRect(rect<std::int32_t>(W - 47, 0, W + 5, 35));
    cameraButton->SetVisible(false);
    topTouchZone = new HudElement("");
    // The zone fills the gap between the pause and camera buttons in the top quarter of the
    // screen: on 960 by 640 it spans 55 to 905 across and 0 to 160 down.
    topTouchZone->SetRect(rect<std::int32_t>(55, 0, W - 55, static_cast<int>(0.25 * H)));
    topTouchZone->SetTouchEnabled(true);
    topTouchZone->SetVisible(false);

    // The anchor goes with the x position: 16 for texts placed from the left side, 17 for those at
    // the middle and 18 for those placed from the right side.
    messageLine1 = MakeText(kMediumFont, W / 2, 105, 17);
    messageLine2 = MakeText(kMediumFont, W / 2, 80, 17);
    messageLine3 = MakeText(kSmallFont, W / 2, 50, 17);
    leftInfo = MakeText(kMediumFont, 0, 60, 16);
    leftInfoSmall = MakeText(kSmallFont, 0, 45, 16);
    rightInfo = MakeText(kMediumFont, W - 10, 60, 18);
    rightInfoSmall = MakeText(kSmallFont, W - 10, 45, 18);
    topRightText = MakeText(kMediumFont, W - 55, 25, 18);
    topLeftText = MakeText(kMediumFont, 50, 25, 16);
    centreMessage = MakeText(kMediumFont, W / 2, H / 2, 17);

    nitroButton = MakeSprite(17, 18, true);
    holdButton = MakeSprite(17, 18, true);
    holdButton->SetTouchEnabled(true);
    // Frame 10 is the base of the counter pictures; Update adds the number of charges to it.
    nitroCharges = MakeSprite(10, -1, false);

    MpManager* mp = MpManager::GetInstance();
    // Rewinding exists only outside multiplayer. In a multiplayer race these five pointers stay
    // null, and the latency icon is made for clients but not for the server.
    if (!IsMultiplayer()) {
        rewindButton = MakeSprite(8, 9, true);
        rewindCharges = MakeSprite(10, -1, false);
        rewindBackButton = MakeSprite(8, 9, true);
        rewindForwardButton = MakeSprite(15, 16, true);
        rewindResumeButton = MakeSprite(19, 20, true);
    } else if (!mp->IsServer()) {
        latencyIcon = MakeSprite(36, -1, false);
        latencyIcon->SetPosition(W / 2, 0);
    }

    topLeftText->Show();
    // Time attack and drag races start without the top right text, which Render still fills with
    // the lap for any type.
    if (type == ERACETYPE_TIMEATTACK || type == ERACETYPE_DRAG) {
        topRightText->Hide();
    } else {
        topRightText->Show();
        if (type == ERACETYPE_BEATEMALL || type == ERACETYPE_DRIFT) {
            leftInfoSmall->Hide();
            leftInfo->Hide();
            rightInfoSmall->Hide();
            rightInfo->Hide();
        }
    }

    alarmLight = MakeSprite(27, -1, false);
    alarmLight->SetPosition(W / 2, 75);
    alarmLight->SetVisible(false);
    // The two flags are always opposites. Starting as off means that SetAlarm(false) does nothing
    // until an alarm has really been raised.
    alarmOn = 0;
    alarmOff = 1;

    // Must come before the drag branch below, which adjusts the rev meter made in this call.
    CreateControls();

    shiftLight = MakeSprite(29, -1, false);
    // With a height of 640, H / 2.8 is cut to 228, so the light sits at 208, twenty units above
    // the gear text of a drag race.
    shiftLight->SetPosition(W / 2, static_cast<int>(H / 2.8) - 20);
    shiftLight->SetVisible(false);
    if (type == ERACETYPE_DRAG) {
        // CreateControls makes the meter transparent and fading. A drag race needs it all the
        // time, so it becomes solid and moves to the middle.
        if (revMeter) {
            revMeter->SetFading(false);
            revMeter->SetAlpha(255);
            revMeter->SetPosition(zorvex::core::vector2d<float>(static_cast<float>(W / 2),
                                                                static_cast<float>(static_cast<int>(H / 2.8))));
        }
        gearText = MakeText(kMediumFont, W / 2, static_cast<int>(H / 2.8), 17);
        gearText->Show();
    } else {
        // Outside drag races the light serves as a drift signal and blinks; in a drag race it
        // stays steady and shows the shift state by colour.
        shiftLight->Blink(100);
    }

    tapZone = new HudElement(Text(0x40004));
    // On 960 by 640 the zone covers 288 to 672 across and runs from 285 to the bottom.
    tapZone->SetRect(rect<std::int32_t>(static_cast<int>(0.3 * W), 285, static_cast<int>(0.7 * W), H));
}

// Deletes the previous scheme's controls before making new ones, so it can be repeated without
// leaking. The nitro and rewind sprites are only moved, and are skipped if Load has not made them.
void Hud::CreateControls() {
    DeleteControls();
    const int W = virtualWidth, H = virtualHeight;
    const float S = UiScale();
    const int scheme = ControlScheme();
    const int type = RaceType();

    if (nitroButton) nitroButton->SetRect(rect<std::int32_t>(static_cast<int>(W - 100 * S), 270, W + 3, 220));
    if (nitroCharges) nitroCharges->SetRect(rect<std::int32_t>(static_cast<int>(W - 50 * S), 270, W, 220));

    // The marker starts fully transparent, so nothing shows until something raises its alpha.
    // Schemes 0 to 2 each create one.
    auto makeMarker = [&] {
        touchMarker = MakeSprite(2, -1, false);
        touchMarker->SetAlpha(0);
        touchMarker->SetFading(true);
    };
    switch (scheme) {
    case 0:
        makeMarker();
        // The three zones share their borders without a gap: on a width of 960, left steering
        // takes 0 to 316, the brake 316 to 643 and right steering 643 to 960.
        steerLeftZone = MakeZone(Text(0xC0001), rect<std::int32_t>(0, 270, static_cast<int>(0.66 * W / 2), H));
        brakeZone = MakeZone("Brake",
                             rect<std::int32_t>(static_cast<int>(0.66 * W / 2), 270, static_cast<int>(0.67 * W), H));
        steerRightZone = MakeZone(Text(0xC0002), rect<std::int32_t>(static_cast<int>(0.67 * W), 270, W, H));
        break;
    case 1:
        brakeZone = MakeZone("Brake", rect<std::int32_t>(0, 320, W / 2, H));
        brakeZone->SetTouchEnabled(true);
        makeMarker();
        // A drag race gets no acceleration zone, so accelerationZone stays null there.
        if (type != ERACETYPE_DRAG) {
            accelerationZone = MakeZone("acceleration", rect<std::int32_t>(W / 2, 320, W, H));
            accelerationZone->SetTouchEnabled(true);
            Settings* settings = GameSettings();
            // With setting 1 at 2 the zone still exists but takes no touches.
            if (settings && settings->GetInt(1) == 2) accelerationZone->SetTouchEnabled(false);
        }
        break;
    case 2:
        wheelZone = MakeZone("wheel", rect<std::int32_t>(0, 320, W / 2, H));
        wheel = new HudWheel();
        // OnWheelTouch measures from the same point, 130 by 300, written there as plain numbers.
        // Moving the wheel means changing both places, or the touch angle no longer matches the
        // picture.
        wheel->SetCentre(130.0f, 300.0f);
        wheel->SetRadius(100.0f);
        brakeZone = MakeZone("Brake", rect<std::int32_t>(W / 2, 320, W, H));
        makeMarker();
        break;
    default:
        break;
    }
    if (type == ERACETYPE_DRAG || scheme == 0 || scheme == 1) {
        revMeter = new HudRevMeter();
        revMeter->SetAlpha(0);
        revMeter->SetFading(true);
    }
    // Nothing below applies in multiplayer, where the rewind elements do not exist, or to a scheme
    // without a layout of its own.
    if (IsMultiplayer() || scheme < 0 || scheme > 2) return;
    if (rewindButton) rewindButton->SetRect(rect<std::int32_t>(3, 270, 49, static_cast<int>(220 * S)));
    if (rewindCharges) rewindCharges->SetRect(rect<std::int32_t>(0, 270, 50, static_cast<int>(220 * S)));
    // The back and forward buttons sit above the touch zones: in scheme 0 they span 220 to 270,
    // where the zones begin, and otherwise 260 to 310, above zones that begin at 320.
    const int top = scheme == 0 ? 220 : 260;
    const int resumeTop = scheme == 0 ? 330 : 370;
    if (rewindBackButton) rewindBackButton->SetRect(rect<std::int32_t>(3, top, 49, top + 50));
    if (rewindForwardButton) rewindForwardButton->SetRect(rect<std::int32_t>(W - 100, top, W + 3, top + 50));
    if (rewindResumeButton)
        rewindResumeButton->SetRect(rect<std::int32_t>(W - 100, resumeTop, W + 3, resumeTop + 50));
}

// dtMs is in milliseconds. Without a racer the parts that depend on one mostly keep their last
// state, while timers, fades and messages go on.
void Hud::Update(int dtMs) {
    Game* game = Game::GetInstance();
    const int type = RaceType();
    const int scheme = ControlScheme();
    RaceCar* racer = GetRacer(-1);
    if (nitroButton) nitroButton->Update(dtMs);
    if (nitroCharges) nitroCharges->Update(dtMs);

    // Language 6 uses the small font for the two top lines. Choosing on every update lets a
    // language change take effect without a new Load.
    const char* textFont = uihost::Language() == 6 ? kSmallFont : kMediumFont;
    if (topLeftText) topLeftText->SetFont(textFont);
    if (topRightText) topRightText->SetFont(textFont);

    if (racer && nitroButton && nitroCharges) {
        const int count = *racer->GetNitroChargesPtr();
        // A rabbit has no use of nitro, so its button is hidden and made deaf to touches even when
        // charges remain.
        if ((type == ERACETYPE_RABBIT && racer->m_isRabbit) || count < 1) {
            if (nitroButton->IsTouchEnabled()) nitroButton->SetTouchEnabled(false);
            nitroButton->SetVisible(false);
            nitroCharges->SetVisible(false);
        } else if (count <= 4) {
            if (!nitroButton->IsTouchEnabled()) nitroButton->SetTouchEnabled(true);
            nitroButton->SetVisible(true);
            nitroCharges->SetVisible(true);
            // Charges 1 to 4 select frames 11 to 14; three charges show frame 13.
            nitroCharges->SetFrame(10 + count);
        }
    }

    if (!IsMultiplayer() && rewindButton && rewindCharges) {
        RewindManager* rewind = RewindManager::Peek();
        if (rewind && rewind->IsRecordingAvailable()) {
            if (!rewindButton->IsTouchEnabled()) rewindButton->SetTouchEnabled(true);
            rewindButton->SetVisible(true);
            rewindCharges->SetVisible(true);
        } else {
            if (rewindButton->IsTouchEnabled()) rewindButton->SetTouchEnabled(false);
            rewindButton->SetVisible(false);
            rewindCharges->SetVisible(false);
        }
        const int left = rewind ? rewind->GetRewindsLeft() : 0;
        // Only 1 to 4 rewinds have a picture. For any other number the counter keeps the frame it
        // had.
        if (left >= 1 && left <= 4) rewindCharges->SetFrame(10 + left);
    }

    // This is the line a normal race keeps. For types with a line of their own,
    // RenderRaceTypeTexts overwrites it before it is drawn.
    if (topLeftText && racer)
        topLeftText->SetText(PlaceText(Text(0x10076), racer->GetRacePosition(), GetRacerCount()).c_str());

    if (scheme == 2 && wheel && racer) {
        // A steering angle of 1.5707964, a quarter turn in radians, is straight ahead and gives 0.
        // Full lock gives 90 degrees either way: with a maximum of 0.5, an angle 0.25 above
        // straight gives -45. The test for zero avoids a division by zero.
        const float maxAngle = racer->GetMaxSteeringAngle();
        const float angle =
            maxAngle != 0.0f ? (racer->GetSteeringAngle() - 1.5707964f) * -90.0f / maxAngle : 0.0f;
        wheel->SetAngle(angle);
    }
    if (touchMarker && scheme >= 0 && scheme <= 2) touchMarker->Update(dtMs);

    if (revMeter && (type == ERACETYPE_DRAG || scheme == 1)) revMeter->Update(dtMs);

    if (game && messageLine1 && messageLine2 && messageLine3) {
        // The list is emptied from its back. record refers into the vector, so its texts must be
        // pushed before pop_back destroys it.
        std::vector<GameMessage>& messages = game->GetMessages();
        while (!messages.empty()) {
            const GameMessage& record = messages.back();
            // The data pointer carries a packed colour in its low 32 bits and is never followed as
            // an address.
            const SColor colour(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.data)));
            messageLine1->Push(record.text3.c_str(), record.time, record.kind, colour);
            messageLine2->Push(record.text2.c_str(), record.time, record.kind, colour);
            messageLine3->Push(record.text1.c_str(), record.time, record.kind, colour);
            messages.pop_back();
            messageLine1->Pop();
            messageLine2->Pop();
            messageLine3->Pop();
        }
    }

    // One sprite has two jobs. In a drag race it is always visible and its colour follows the
    // shift state; elsewhere it blinks red while the player drifts with a counter of at least 1.
    if (shiftLight) {
        if (type == ERACETYPE_DRAG) {
            shiftLight->SetVisible(true);
            if (racer) {
                // Gear 0 is reverse and shown as "R"; other gears are shown as numbers.
                gearString = racer->GetGear() == 0 ? std::string("R") : Printf("%d", racer->GetGear());
                if (gearText) gearText->SetText(gearString.c_str());
                switch (racer->m_shiftState) {
                case 1: shiftLight->SetCornerColors(SColor(255, 255, 255, 0)); break;
                case 2: shiftLight->SetCornerColors(SColor(255, 0, 255, 0)); break;
                case 3: shiftLight->SetCornerColors(kRed); break;
                default: shiftLight->SetCornerColors(kWhite); break;
                }
            }
        } else {
            shiftLight->Update(dtMs);
            if (racer && racer->IsPlayerDrifting() && racer->m_driftCounter >= 1) {
                shiftLight->SetVisible(true);
                shiftLight->SetCornerColors(kRed);
            } else {
                shiftLight->SetVisible(false);
            }
        }
    }

    for (HudText* Hud::*text : kTexts)
        if (this->*text) (this->*text)->Update(static_cast<float>(dtMs) / 1000.0f);
    if (alarmLight) alarmLight->Update(dtMs);

    if (latencyIcon) {
        MpRaceManager* race = GetRaceManager();
        const int v = race ? race->GetLagAverage() : 0;
        // The colour runs from green up to 50, through white at 150, to red from 250 on. A lag of
        // 100 gives k = 127 and a pale green (127, 255, 127); a lag of 200 gives a pale red (255,
        // 128, 128).
        SColor colour(255, 0, 255, 0);
        if (v > 249) {
            colour = SColor(255, 255, 0, 0);
        } else if (v > 150) {
            const auto k = static_cast<std::uint8_t>(static_cast<int>((v - 150) / 100.0f * 255.0f));
            colour = SColor(255, 255, 255 - k, 255 - k);
        } else if (v > 50) {
            const auto k = static_cast<std::uint8_t>(static_cast<int>((v - 50) / 100.0f * 255.0f));
            colour = SColor(255, k, 255, k);
        }
        latencyIcon->SetCornerColors(colour);
        MpManager* mp = MpManager::GetInstance();
        latencyIcon->SetVisible(!(mp && !mp->IsLocalConnection() && v <= 248));
    }

    // warningTime is -1 while there is no warning and otherwise counts the seconds since it began.
    // Restarting at 0 makes each warning begin its pulse at the same point.
    if (racer && racer->m_warningTimer > 0.0f) {
        if (warningTime <= 0.0f) warningTime = 0.0f;
        warningTime += static_cast<float>(dtMs) / 1000.0f;
    } else {
        warningTime = -1.0f;
    }
}

// The order of calls is the drawing order, later elements covering earlier ones. The two helpers
// that write texts run before the loop over kTexts, so that their changes appear in the same
// frame.
void Hud::Render() {
    Game* game = Game::GetInstance();
    const int type = RaceType();
    const int scheme = ControlScheme();
    RaceCar* racer = GetRacer(-1);
    Sprite::ResetDrawSettings();

    if (nitroButton) nitroButton->Draw();
    if (nitroCharges) nitroCharges->Draw();
    if (!IsMultiplayer()) {
        if (rewindButton) rewindButton->Draw();
        if (rewindCharges) rewindCharges->Draw();
    } else if (latencyIcon) {
        latencyIcon->Draw();
    }

    if (topRightText && racer && game) {
        // A lap below 1 is shown as 1. A track whose value 29 is 0 also stays at lap 1, whatever
        // the racer has counted.
        int lap = racer->GetLap();
        if (lap < 1) lap = 1;
        TrackList* tracks = game->GetTrackList();
        if (tracks && tracks->GetValue(game->GetSelectedTrack(), 29) == 0) lap = 1;
        topRightText->SetText(Printf("%s %d/%d", Text(0x10077), lap, game->GetLapCount()).c_str());
    }

    // Each scheme made only its own controls; the zones are hidden, so only
    // the marker and the wheel show.
    if (scheme >= 0 && scheme <= 2) {
        if (wheel) wheel->Draw();
        for (HudElement* control : {static_cast<HudElement*>(touchMarker), brakeZone, accelerationZone, wheelZone,
                                    steerLeftZone, steerRightZone})
            if (control) control->Draw();
    }
    // The same condition guards the meter's Update, so it is never drawn without having been
    // advanced.
    if (revMeter && (type == ERACETYPE_DRAG || scheme == 1)) revMeter->Draw();

    if (racer) RenderCombo(racer);

    if (warningTime > 0.0f) {
        SpriteManager* sprites = SpriteManager::Peek();
        // The cast gives null when the sprite is missing or is not a font, and the warning is then
        // left out for this frame.
        if (auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(kSmallFont)) : nullptr) {
            font->SetColor(kWhite);
            font->DrawString(Text(0x10075), 55, 50, 16,
                             static_cast<int>(128.0f + 128.0f * std::sin(6.0f * warningTime)), 0, 65536, nullptr);
        }
    }

    if (racer) RenderRaceTypeTexts(racer);

    if (shiftLight) shiftLight->Draw();
    for (HudText* Hud::*text : kTexts)
        if (this->*text) (this->*text)->Draw();
    if (alarmLight) alarmLight->Draw();
    if (IsMultiplayer()) DrawMultiplayerNotices();
}

void Hud::RenderCombo(RaceCar* racer) {
    if (!messageLine1 || !messageLine2 || !messageLine3) return;
    if (racer->m_driftChainPoints != 0) {
        messageLine2->SetText(Thousands(static_cast<std::uint32_t>(racer->m_driftChainPoints)).c_str());
        messageLine2->SetColor(kWhite);
        messageLine2->Show();
        messageLine3->SetText(Text(0x10044));
        messageLine3->SetColor(kWhite);
        messageLine3->Show();
        messageLine1->SetColor(kWhite);
        if (!m_lastMultiplierSet) {
            // The first chain after Load has no earlier frame to compare with, so the base stands
            // in for it. A multiplier already above the base then counts as a rise.
            m_lastMultiplier = static_cast<std::uint32_t>(racer->m_driftMultiplierBase);
            m_lastMultiplierSet = true;
        }
        if (racer->m_driftMultiplier > racer->m_driftMultiplierBase) {
            messageLine1->SetText(Printf("x%d", racer->m_driftMultiplier).c_str());
            // Pops only on the frame where the multiplier grows: going from 2 to 3 pops once, and
            // the next frame, still at 3, does not.
            if (static_cast<std::uint32_t>(racer->m_driftMultiplier) > m_lastMultiplier) messageLine1->Pop();
        }
        // Stored on every frame with points, also when the multiplier falls, so that the next rise
        // is noticed again.
        m_lastMultiplier = static_cast<std::uint32_t>(racer->m_driftMultiplier);
    }
    if (racer->m_driftChainBroken) {
        messageLine1->SetColor(kRed);
        messageLine2->SetColor(kRed);
        messageLine3->SetColor(kRed);
        // Clearing the racer's flag here makes the red colour a single event. If a chain is
        // running on the next frame, the lines turn white again.
        racer->m_driftChainBroken = 0;
    }
}

// Writes the lines that depend on the race type, after Update and Render have set their general
// ones. The race timer counts milliseconds, while the goals of the timed types are in seconds.
void Hud::RenderRaceTypeTexts(RaceCar* racer) {
    Game* game = Game::GetInstance();
    if (!game || !topLeftText || !topRightText) return;
    const int type = RaceType();
    const RaceParameters& race = game->GetRaceParameters();
    const int elapsed = racer->m_raceTimer.elapsed;
    const int targets[3] = {race.goalA, race.goalB, race.goalC};
    // The names stand in the same order as the goals, so one index picks both.
    const int targetNames[3] = {0x10047, 0x10048, 0x10049};
    auto hideSides = [&] {
        for (HudText* side : {leftInfoSmall, leftInfo, rightInfoSmall, rightInfo})
            if (side) side->Hide();
    };
    switch (type) {
    case ERACETYPE_LAST_MAN:
        // The field here is the racers still active, so the total shrinks as others are
        // eliminated.
        topLeftText->SetText(PlaceText(nullptr, racer->GetRacePosition(), GetActiveRacerCount()).c_str());
        topRightText->SetText(
            Printf("%s %s", Text(0x10052), FormatTime(static_cast<int>(1000.0f * eliminationTime)).c_str()).c_str());
        break;
    case ERACETYPE_TIMEATTACK: {
        int chosen = -1, remaining = 0;
        // The goals are tried in order and the first with time left is shown. With goals of 60, 70
        // and 80 seconds and 65 seconds gone, the first is missed and the second shows 5 seconds.
        // The value is cut to whole seconds, so a goal is dropped once less than one second
        // remains.
        for (int k = 0; k < 3 && chosen < 0; ++k) {
            const int left = static_cast<int>(static_cast<float>(targets[k]) - static_cast<float>(elapsed) / 1000.0f);
            if (left > 0) chosen = k, remaining = left;
        }
        hideSides();
        topLeftText->SetText(chosen < 0 ? ""
                                        : Printf("%s %s %s", FormatTime(remaining * 1000).c_str(), Text(0x10060),
                                                 Text(targetNames[chosen]))
                                              .c_str());
        break;
    }
    case ERACETYPE_BEATEMALL: {
        int chosen = -1, remaining = 0;
        for (int k = 0; k < 3 && chosen < 0; ++k) {
            // Computed in 64 bits, so that a large goal cannot overflow when turned into
            // milliseconds. Here a goal counts until its last millisecond.
            const long long left = static_cast<long long>(targets[k]) * 1000 - elapsed;
            if (left > 0) chosen = k, remaining = static_cast<int>(left);
        }
        // With every goal missed, both lines are emptied, which also removes the lap text Render
        // put there.
        if (chosen < 0) {
            topRightText->SetText("");
            topLeftText->SetText("");
            break;
        }
        topRightText->SetText(Printf("%s %s", Text(0x10052), FormatTime(remaining).c_str()).c_str());
        templateString = Text(0x10053);
        // The closing bracket is part of the search text, so replacing "[td]" cannot damage
        // "[tdcount]". The order of these replacements does not matter for the tags themselves.
        ReplaceAll(templateString, "[td]", Printf("%u", racer->m_takedowns).c_str());
        ReplaceAll(templateString, "[tdcount]", Printf("%u", static_cast<unsigned>(race.count)).c_str());
        ReplaceAll(templateString, "[place]", Text(targetNames[chosen]));
        topLeftText->SetText(templateString.c_str());
        break;
    }
    case ERACETYPE_DRIFT: {
        const auto score = static_cast<std::uint32_t>(racer->m_driftTotal);
        if (rightInfoSmall) rightInfoSmall->SetText(Text(0x10051));
        if (rightInfo) rightInfo->SetText(Printf("%s %s", Text(0x10051), Thousands(score).c_str()).c_str());
        const long long left = static_cast<long long>(race.timeValue) * 1000 - elapsed;
        topRightText->SetText(
            Printf("%s %s", Text(0x10052), FormatTime(left > 0 ? static_cast<int>(left) : 0).c_str()).c_str());
        // Shows the next goal to beat, starting from the lowest. With goals of 300, 200 and 100, a
        // score of 80 shows 100, 150 shows 200, and 250 shows 300. A goal must be exceeded, not
        // just reached, and above the top goal the top one stays.
        int shown = 2;
        if (static_cast<std::uint32_t>(targets[1]) < score)
            shown = 0;
        else if (static_cast<std::uint32_t>(targets[2]) < score)
            shown = 1;
        topLeftText->SetText(Printf("%s %s/%s %s %s", Text(0x10051), Thousands(score).c_str(),
                                    Thousands(static_cast<std::uint32_t>(targets[shown])).c_str(), Text(0x10060),
                                    Text(targetNames[shown]))
                                 .c_str());
        break;
    }
    case ERACETYPE_DRAG:
        hideSides();
        // gearText is outside kTexts, so the loop in Render does not draw it and it has to be
        // drawn here.
        if (gearText) gearText->Draw();
        break;
    case ERACETYPE_RABBIT: {
        topLeftText->SetText(PlaceText(Text(0x10076), racer->GetRacePosition(), GetRacerCount()).c_str());
        MpRaceManager* mp = GetRaceManager();
        // Past the four minutes the clock runs on below zero.
        const long long left = 240000LL - (static_cast<long long>(GetTimeMs()) - (mp ? mp->raceStartTime : 0));
        // FormatTime takes an int, so the 64-bit result is held inside that range before the cast.
        // One minute after the start it is 180000, three minutes.
        const long long shown = std::clamp<long long>(left, INT_MIN, INT_MAX);
        topRightText->SetText(Printf("%s %s", Text(0x10052), FormatTime(static_cast<int>(shown)).c_str()).c_str());
        if (rightInfo) {
            rightInfo->SetText(Printf("%s %i", Text(0x10051), racer->m_rabbitTime).c_str());
            rightInfo->Show();
        }
        break;
    }
    default:
        hideSides();
        break;
    }
}

// Lists the notices below each other, and only in the race state. It also ages and removes them,
// so a notice grows older only when it is drawn.
void Hud::DrawMultiplayerNotices() {
    Game* game = Game::GetInstance();
    GameState* state = game ? game->GetCurrentState() : nullptr;
    MpManager* mp = MpManager::GetInstance();
    if (!state || !state->IsNamed("GS_Race") || !mp) return;
    SpriteManager* sprites = SpriteManager::Peek();
    auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(kSmallFont)) : nullptr;
    if (!font) return;
    font->SetColor(kWhite);
    const char* format = Text(0x5004C);
    int y = 0;
    for (int i = 0; i < 32; ++i) {
        MpNotice& notice = mp->m_notices[i];
        // An id of -1 marks a free slot. Skipped slots do not move y, so the visible notices close
        // up without gaps.
        if (notice.id == -1) continue;
        if (notice.timeLeft <= 0) {
            mp->MP_ClearNotice(i);
            continue;
        }
        font->DrawString(FormatNotice(format, notice.name).c_str(), 10, 130 + y, 0, 255, 0, 65536, nullptr);
        y += font->GetLineHeight() + 5;
        // The time is taken per draw, not from a clock: a notice that starts with 1000 is drawn 20
        // times and cleared on the pass after that.
        notice.timeLeft -= 50;
    }
}

// Puts the name into the text by search and replace, so the translated text is never used as a
// printf format. Only the first "%s" is filled, and a text without one comes back unchanged: "%s
// left" with "Racer" gives "Racer left".
std::string Hud::FormatNotice(const char* format, const char* name) {
    std::string line = format ? format : "";
    const std::size_t slot = line.find("%s");
    // strnlen reads at most 19 characters, so a longer name is cut and one without a terminator in
    // that span is not read further. A null name just removes the mark.
    if (slot != std::string::npos) line.replace(slot, 2, name ? std::string(name, strnlen(name, 19)) : std::string());
    return line;
}

void Hud::ShowMessage(int textId, int durationMs) {
    if (!centreMessage) return;
    // Static, so the wrapped text outlives this call until the next ShowMessage overwrites it. The
    // function must not run on two threads at once.
    static char wrapped[1024];
    const char* text = Text(textId);
    // Wrapping needs the font to break the text at a width of 350; without a font the text is
    // copied unwrapped and cut to fit.
    if (SpriteFont* font = centreMessage->GetFont())
        font->WrapText(text, wrapped, sizeof wrapped, 350, ' ');
    else
        std::snprintf(wrapped, sizeof wrapped, "%s", text);
    // A negative duration asks for the default of five seconds; zero is passed on as it is.
    if (durationMs < 0) durationMs = 5000;
    centreMessage->Push(wrapped, static_cast<float>(durationMs) / 1000.0f, 4, kWhite);
    centreMessage->Show();
}

// Acts only on a change, so it can be called every frame. Without the early returns, each call
// would start another alarm sound.
void Hud::SetAlarm(bool on) {
    SoundManager* sound = SoundManager::Peek();
    if (on) {
        if (alarmOn == 1) return;
        alarmOn = 1;
        alarmOff = 0;
        if (alarmLight) {
            alarmLight->SetVisible(true);
            alarmLight->Blink(250);
        }
        const zorvex::core::vector3df origin(0.0f, 0.0f, 0.0f);
        if (sound) alarmSound = sound->PlaySound(360, &origin, 0.0f, 1.0f, 10.0f);
        return;
    }
    if (alarmOff == 1) return;
    alarmOff = 1;
    alarmOn = 0;
    if (alarmLight) alarmLight->SetVisible(false);
    // Stops the sound by the handle kept when it was started.
    if (sound) sound->StopSound(alarmSound, 0.1f);
}

// Both sprites start and stop together, and the button alone tells whether they blink. Returning
// early when already blinking avoids restarting the effect on repeated calls.
void Hud::SetNitroBlink(bool on) {
    if (!nitroButton || !nitroCharges) return;
    if (on) {
        if (nitroButton->IsBlinking()) return;
        nitroButton->Blink(200);
        nitroCharges->Blink(200);
    } else if (nitroButton->IsBlinking()) {
        for (HudSprite* sprite : {nitroButton, nitroCharges}) {
            sprite->SetFading(true);
            sprite->SetAlpha(255);
        }
    }
}

bool Hud::IsNitroBlinking() const { return nitroButton && nitroButton->IsBlinking(); }

// Turns a drag around the wheel's centre into a steering value. The change of direction between
// two touch events is added to wheelAngle, so what counts is how far the finger has turned since
// the grab, not where it took hold.
void Hud::OnWheelTouch(int type, int x, int y, int id) {
    if (!wheelZone || !wheelZone->AcceptsTouch(type, x, y, id)) return;
    Settings* settings = GameSettings();
    // Steering is zeroed for each accepted event and written again below only while the wheel is
    // held, so letting go leaves it at 0.
    if (settings) settings->SetDouble(10, 0.0);
    if (wheelZone->OnTouchHold(type, x, y, id)) {
        float vx = static_cast<float>(x) - 130.0f, vy = static_cast<float>(y) - 300.0f;
        const float len = std::sqrt(vx * vx + vy * vy);
        if (len > 0.0f) vx /= len, vy /= len;
        // Screen y grows downwards, hence the minus: straight up is 0, right is 90, left is -90
        // and down is 180 either way. A touch at 230 by 300 gives 90.
        const float a = std::atan2(vx, -vy) * 180.0f / 3.1415927f;
        // The first touch only sets the reference. Within 10 units of the centre a tiny move would
        // swing the angle widely, so there the reference is set anew and the steering returns to
        // 0.
        if (wheelSteering == 1 && len > 10.0f) {
            const float h = wheelLastAngle;
            if ((a >= 0.0f) == (h >= 0.0f)) {
                wheelAngle += a - h;
            } else if (std::fabs(h) >= 90.0f && std::fabs(a) >= 90.0f) {
                // The finger crossed the bottom, where the angle jumps between 180 and -180. Going
                // from 170 to -170 adds 10 + 10 = 20, not -340.
                wheelAngle += ((180.0f - std::fabs(h)) + (180.0f - std::fabs(a))) * (h >= 0.0f ? 1.0f : -1.0f);
            } else if (std::fabs(h) <= 90.0f && std::fabs(a) <= 90.0f) {
                // The finger crossed the top, where the sign changes: from -10 to 10 adds 20. A
                // jump that fits none of the three cases adds nothing and only moves the
                // reference.
                wheelAngle += (std::fabs(h) + std::fabs(a)) * (a >= 0.0f ? 1.0f : -1.0f);
            }
            wheelLastAngle = a;
        } else {
            wheelSteering = 1;
            if (wheel) wheel->SetPressed(true);
            wheelLastAngle = a;
            wheelAngle = 0.0f;
        }
        // Limited on every event, so turning back takes effect at once, with no surplus beyond
        // full lock to undo first.
        if (wheelAngle < -90.0f) wheelAngle = -90.0f;
        if (wheelAngle > 90.0f) wheelAngle = 90.0f;
        // The setting takes percent of full lock: 45 degrees is stored as 50, and a turn to the
        // left is negative.
        if (settings) settings->SetDouble(10, wheelAngle / 90.0f * 100.0f);
    } else if (wheelSteering) {
        wheelAngle = 0.0f;
        wheelLastAngle = 0.0f;
        wheelSteering = 0;
        if (wheel) wheel->SetPressed(false);
    }
}

// Ends a hold without a touch event; the next touch then starts a new grab from 0.
void Hud::ResetWheelSteering() {
    wheelSteering = 0;
    if (wheel) wheel->SetPressed(false);
    wheelAngle = 0.0f;
    wheelLastAngle = 0.0f;
}

// Covers just the four texts that receive timed messages through Push. The others are status
// lines.
void Hud::ResetMessages() {
    for (HudText* text : {messageLine1, messageLine2, messageLine3, centreMessage})
        if (text) text->Reset();
}

void Hud::ClearTexts() {
    for (HudText* text : {messageLine1, messageLine2, messageLine3, centreMessage})
        if (text) text->Clear();
}

// Clears the touch state of the elements that can be pressed; a new touchable element has to be
// added here too. The casts give the list a single element type, and elements the current mode
// lacks are skipped.
void Hud::ResetTouches() {
    for (HudElement* element :
         {static_cast<HudElement*>(pauseButton), static_cast<HudElement*>(cameraButton), topTouchZone,
          static_cast<HudElement*>(nitroButton), static_cast<HudElement*>(rewindButton), brakeZone, accelerationZone,
          steerLeftZone, steerRightZone, wheelZone, static_cast<HudElement*>(holdButton),
          static_cast<HudElement*>(rewindBackButton), static_cast<HudElement*>(rewindForwardButton),
          static_cast<HudElement*>(rewindResumeButton), tapZone})
        if (element) element->ResetTouch();
}

void Hud::ReplaceAll(std::string& text, const char* needle, const char* replacement) {
    // An empty search text would match at every position, so it is refused along with null.
    if (!needle || !*needle) return;
    const std::string with = replacement ? replacement : "";
    const std::size_t length = std::strlen(needle);
    // The search goes on behind the inserted text. A replacement that contains the search text is
    // therefore not replaced again, which would never end.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + with.size()))
        text.replace(at, length, with);
}
