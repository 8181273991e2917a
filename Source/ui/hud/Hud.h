#pragma once
// The in-race head-up display: one process-wide object owning every on-screen
// race element (corner buttons, nitro and rewind indicators, the on-screen
// driving controls, the steering wheel, the rev meter, the race texts, the
// centre message, the alarm light and the multiplayer indicators). It lays
// them out for the race type, control scheme and multiplayer role, advances
// their fades every frame, fills the race texts from the race and draws them.
// The race states show, hide and feed touches to the members directly.
#include <cstdint>
#include <string>

#include "application/services/Singleton.h"
#include "qan/QanHandle.h"
#include "ui/hud/HudElements.h"
#include "ui/hud/HudWheel.h"

class Hud : public ManagerSingleton<Hud> {
public:
    Hud();
    ~Hud() override;
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // Releases every element and builds them again for the current race type,
    // multiplayer role and control scheme.
    void Load();
    // Releases and rebuilds the control elements.
    void CreateControls();
    void ReleaseElements();
    void Update(int dtMs);
    void Render();

    // A localised text in the centre of the screen; a negative duration is 5 s.
    void ShowMessage(int textId, int durationMs);
    void SetAlarm(bool on);
    bool IsAlarmOn() const { return alarmOn != 0; }
    void SetNitroBlink(bool on);
    bool IsNitroBlinking() const;
    // Steering by a touch on the wheel zone (type 0 down, 1 move, 2 up).
    void OnWheelTouch(int type, int x, int y, int id);
    void ResetWheelSteering();
    void ResetMessages();
    // Empties the three message lines and the centre message, leaving their
    // display state as it is.
    void ClearTexts();
    void ResetTouches();
    // Replaces every occurrence of needle, going on after each replacement.
    static void ReplaceAll(std::string& text, const char* needle, const char* replacement);
    // A notice line: the peer's name (at most 19 bytes) in place of the
    // format's first "%s", as plain text; nothing else is interpreted.
    static std::string FormatNotice(const char* format, const char* name);
    // The multiplayer notices, while the race state runs.
    void DrawMultiplayerNotices();

    HudSprite* pauseButton = nullptr;
    HudSprite* cameraButton = nullptr;
    HudSprite* nitroButton = nullptr;
    HudSprite* nitroCharges = nullptr;
    HudSprite* rewindButton = nullptr;
    HudSprite* rewindCharges = nullptr;
    HudElement* brakeZone = nullptr;
    HudElement* accelerationZone = nullptr;
    HudElement* topTouchZone = nullptr;
    HudElement* steerLeftZone = nullptr;
    HudElement* steerRightZone = nullptr;
    HudElement* wheelZone = nullptr;
    HudText* messageLine1 = nullptr;
    HudText* messageLine2 = nullptr;
    HudText* messageLine3 = nullptr;
    HudText* leftInfo = nullptr;
    HudText* leftInfoSmall = nullptr;
    HudText* rightInfo = nullptr;
    HudText* rightInfoSmall = nullptr;
    HudText* topRightText = nullptr;
    HudText* topLeftText = nullptr;
    HudText* centreMessage = nullptr;
    HudWheel* wheel = nullptr;
    HudSprite* touchMarker = nullptr;
    HudRevMeter* revMeter = nullptr;
    HudSprite* holdButton = nullptr;
    HudSprite* alarmLight = nullptr;
    QanEmitterHandle alarmSound;
    HudSprite* latencyIcon = nullptr;
    HudSprite* shiftLight = nullptr;
    HudText* gearText = nullptr;
    std::string gearString;
    std::uint8_t alarmOn = 0;
    std::uint8_t alarmOff = 1;
    float warningTime = -1.0f;
    float eliminationTime = 0.0f;
    HudSprite* rewindBackButton = nullptr;
    HudSprite* rewindForwardButton = nullptr;
    HudSprite* rewindResumeButton = nullptr;
    HudElement* tapZone = nullptr;
    std::int32_t virtualWidth = 0;
    std::int32_t virtualHeight = 0;
    std::uint8_t wheelSteering = 0;
    float wheelAngle = 0.0f;
    float wheelLastAngle = 0.0f;
    std::string templateString;

private:
    // Deletes the driving controls CreateControls makes.
    void DeleteControls();
    // The ten texts from messageLine1 to centreMessage, in that order.
    static HudText* Hud::*const kTexts[10];
    void RenderRaceTypeTexts(class RaceCar* racer);
    void RenderCombo(class RaceCar* racer);

    // The combo display's last multiplier; set at the first render after a load.
    std::uint32_t m_lastMultiplier = 0;
    bool m_lastMultiplierSet = false;
};
