// The race car's crash frame (crash screen, take-downs, respawn countdown),
// its nitro burst clock and rewind records, timed pickups and the reaction
// when cars touch.
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "cars/RaceCarRules.h"
#include "profile/PlayerProfile.h"
#include "ui/TextManager.h"
#include "world/RewindManager.h"

namespace {

// Adds the race car's rules on top of CarPhysics for nitro, crashes, contacts and timed boosts.
// Contact handlers put a damage state on the other car, and UpdateCrashState later decides whether
// a damaged car respawns, opens the crash screen or counts as the player's take-down. m_boostState
// links the parts: SetBoost and UpdateBoost maintain it, while its lowest bit turns crash mode off
// and changes what a contact does.
constexpr int kNitroCooldownMs = 3000;
constexpr int kRespawnedBit = 0x4000;
constexpr int kCrashAchievement = 18;
// The comparison is strict: a result of 50 from AddCrash does not unlock the achievement, 51 does.
constexpr int kCrashAchievementCount = 50;
constexpr int kTakedownReward = 500;
constexpr int kTakedownTitle = 0x10054;
constexpr int kBoostMs = 9000;
constexpr int kNitroEvent = 2;

void ChangeScreen(int screen) {
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screen);
}

void RecordNitroEvent(RaceCar& car, bool started, int timeLeftMs) {
    RewindManager* rewind = RewindManager::Peek();
    // Without a rewind manager the event is simply not recorded.
    if (!rewind) return;
    RewindEvent event;
    event.Code() = kNitroEvent;
    event.words[2] = started ? 1 : 0;
    event.words[3] = timeLeftMs;
    event.EntityId() = car.GetRewindId();
    rewind->RecordEvent(&event, RewindEntity::kEventReplay);
}

} // namespace

// ---- nitro ---------------------------------------------------------------------------

void RaceCar::SetNitro(int level) {
    // A negative level only clears the cooldown. Level 0 and above restart the burst clock, and
    // exactly 0 also starts the 3000 ms cooldown. The base class receives the level in each case.
    if (level < 0) {
        m_nitroCooldown = 0;
    } else {
        if (IsLocalPlayer()) StartNitroRecord(kNitroBurstMs);
        m_nitroElapsed = 0;
        if (level == 0) m_nitroCooldown = kNitroCooldownMs;
    }
    CarPhysics::SetNitro(level);
}

int RaceCar::GetNitroValue(bool forBurst) {
    // The override counts only for a burst query during a running burst; otherwise the base value
    // applies.
    if (forBurst && IsNitroBurstRunning()) return m_nitroValueOverride;
    return CarPhysics::GetNitroValue(forBurst);
}

bool RaceCar::IsNitroPushing(bool forBurst) {
    // The limit is inclusive, so a clock standing exactly at kNitroBurstMs still counts as
    // pushing.
    if (forBurst) return m_nitroElapsed <= kNitroBurstMs;
    return CarPhysics::IsNitroPushing(false);
}

bool RaceCar::IsNitroRamming(Car* other) {
    // The null test comes first because the last condition reads the other car's speed, which must
    // be zero or below.
    return other && IsNitroPushing(false) && m_nitroCooldown > 0 && other->GetSpeedKmh() <= 0.0f;
}

void RaceCar::StartNitroRecord(int timeLeftMs) {
    m_nitroTimeLeft = timeLeftMs;
    RecordNitroEvent(*this, true, timeLeftMs);
}

// A time of -1 means no record is open, so a second call records nothing. A spent burst is
// recorded as -1, while one cut short with 700 ms left is recorded as 700.
void RaceCar::EndNitroRecord() {
    if (m_nitroTimeLeft != -1) {
        if (m_nitroTimeLeft <= 0) m_nitroTimeLeft = -1;
        RecordNitroEvent(*this, false, m_nitroTimeLeft);
    }
    m_nitroTimeLeft = -1;
}

// ---- crashes ---------------------------------------------------------------------------

void RaceCar::UpdateCrashState(int dtMs) {
    if ((m_boostState & 0x1) || IsCrashSuppressed()) SetCrashMode(false);
    // The bit is a one-time request: the car is put back on the track with its old contacts
    // forgotten, then the bit is cleared so this does not repeat each update.
    if (m_damageFlags & kRespawnedBit) {
        m_recentContacts.clear();
        RepositionOnTrack(-1.0f, true, false);
        m_damageFlags &= ~static_cast<std::uint32_t>(kRespawnedBit);
    }
    // Runs for a car that has damage but is not yet crashed. While IsCrashed is true the block is
    // skipped, which keeps crash counts and rewards from repeating.
    if (m_damageState != 0 && !IsCrashed()) {
        m_carHitScore = 0.0f;
        Game* game = Game::GetInstance();
        const bool multiplayer = racerules::IsMultiplayerGame();
        const int respawnMs = multiplayer ? 2500 : 3000;
        RaceCar* player = racerules::LocalPlayerCar();
        if (IsLocalPlayer()) {
            if (!racerules::CurrentStateNamed("GS_Tutorial")) {
                ResetDriftState(true);
                m_cleanDrift = false;
                // With the in-game menu open in multiplayer the car respawns after a fixed 3000
                // ms, not the 2500 in respawnMs, and no crash screen replaces the menu.
                if (multiplayer && GetCurrentStateId() == screenid::kInGameMenu) {
                    SetRespawn(3000, GetPosition());
                } else {
                    EndNitroRecord();
                    ChangeScreen(screenid::kCrash);
                }
            } else {
                ChangeScreen(screenid::kTutorialCrash);
            }
            // Stands after the branches, so tutorial crashes count too.
            if (PlayerProfile* profile = racerules::Profile())
                if (profile->AddCrash() > kCrashAchievementCount) profile->UnlockAchievement(kCrashAchievement);
        } else if (!multiplayer && game && !game->IsRaceHalted() && player && HasRecentContactWithPlayer()) {
            // The take-down and its money count on whichever screen is showing; only the message,
            // the bonus and the screen change need the race screen.
            ++player->m_takedowns;
            game->m_raceEarnings += kTakedownReward;
            if (GetCurrentStateId() == screenid::kRaceDrive) {
                char money[64];
                TextManager::FormatMoney(kTakedownReward, money, sizeof money, 2);
                racerules::QueueTitledMessage(kTakedownTitle, money, 0.5f, 3, racerules::kWhite);
                // The victim is stored before the screen changes, so it is already known when the
                // take-down screen opens.
                player->m_lastTakedownVictim = this;
                player->SetLastTakedownVictim(GetId());
                ChangeScreen(screenid::kTakedown);
                if (m_damageState == 1 || m_damageState == 2) AwardRaceBonus(3, true);
            } else {
                SetRespawn(respawnMs, GetPosition());
            }
        } else {
            SetRespawn(respawnMs, GetPosition());
        }
    }
    CarPhysics::UpdateCrashState(dtMs);
}

// ---- contacts and timed pickups ----------------------------------------------------

void RaceCar::OnCarContact(Car* other) {
    bool touched = false;
    // The boost is tested first, so a boosted car that is also ramming gives damage state 5, not
    // 6.
    if (other && (m_boostState & 0x1)) {
        other->SetDamageState(5, false);
        touched = true;
    } else if (IsNitroRamming(other)) {
        other->SetDamageState(6, false);
        touched = true;
    }
    if (IsLocalPlayer()) {
        AwardRaceBonus(2, touched);
        return;
    }
    if (other && other->IsLocalPlayer()) m_touchedByPlayer = true;
    // A contact flag that is already set is left as it is.
    if (HasPendingYawCorrection() && !GetContactFlag()) SetContactFlag(1);
}

void RaceCar::OnTrafficCarContact(Car* /*other*/) {
    if (IsLocalPlayer()) return;
    if (HasPendingYawCorrection() && !GetContactFlag()) SetContactFlag(1);
}

bool RaceCar::IgnoresTrafficContact(CarPhysics* other) {
    return IsLocalPlayer() && GetNitroValue(false) == 0 && other && other->IsTrafficCar();
}

// Kinds 1 and 2 run for 9000 ms. Another kind sets the state without a timer, so UpdateBoost
// leaves it alone until the next SetBoost.
void RaceCar::SetBoost(int kind) {
    m_boostTimeLeft = 0;
    m_boostState = kind;
    if (kind == 1 || kind == 2) {
        m_boostTimeLeft = kBoostMs;
        m_boostFlag = kind == 1 ? 1 : 0;
    }
}

void RaceCar::UpdateBoost(int dtMs) {
    if (m_boostTimeLeft <= 0) return;
    m_boostTimeLeft -= dtMs;
    // A step may overshoot: 10 ms left minus a 16 ms step gives -6, which is set to 0 as the boost
    // ends.
    if (m_boostTimeLeft <= 0) {
        m_boostTimeLeft = 0;
        m_boostState = 0;
    }
}
