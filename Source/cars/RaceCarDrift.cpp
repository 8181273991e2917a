// The race car's drift points (the chain, its multiplier and the event log a
// rewind rebuilds them from) and its race bonuses: the lead, near misses with
// traffic, the nitro jump and the awards other code hands out.
#include <algorithm>
#include <cmath>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/RaceType.h"
#include "cars/RaceCar.h"
#include "cars/RaceCarRules.h"
#include "cars/TrafficCar.h"
#include "objects/LevelObjectContainer.h"
#include "profile/PlayerProfile.h"
#include "ui/TextManager.h"
#include "world/RaceWorld.h"

namespace {

constexpr int kChainStarted = 1;
constexpr int kChainBanked = 2;
constexpr int kChainLost = 3;
constexpr int kMaxMultiplier = 10;
// A running chain rebuilt from the log counts at most at this multiplier.
constexpr int kRebuiltRunningMultiplier = 4;
constexpr int kMultiplierStepMs = 2000;
constexpr int kPointsPerSecond = 100;
constexpr int kBestDriftAchievement = 17;
constexpr int kBestDriftAchievementPoints = 10000;

constexpr int kLeadBonus = 9;
constexpr int kOncomingNearMiss = 13;
constexpr int kOvertakeNearMiss = 14;
constexpr int kNitroJumpEvent = 12;
constexpr int kNitroJumpAirMs = 1000;

struct RaceBonus {
    int amount;
    int titleId;
};

// By event code; amount 0 gives nothing.
RaceBonus BonusFor(int code) {
    switch (code) {
    case 4: return {150, 0x10057};
    case 9: return {100, 0x10056};
    case 11: return {200, 0x10058};
    case 12: return {100, 0x10059};
    case 13:
    case 14: return {100, 0x10055};
    case 23: return {100, 0x1005A};
    case 26: return {250, 0x1005B};
    default: return {0, 0};
    }
}

// Points of a chain that has lasted `ms` from the multiplier `j`; the
// multiplier grows every two seconds until it passes `lastGrowing`, then the
// rest counts at `cap`. `j` ends at the multiplier reached. The seconds are
// taken times the multiplier, then times the points a second, in that order.
int ChainPoints(int ms, int& j, int lastGrowing, int cap) {
    int sum = 0;
    int d = ms;
    while (d > 0) {
        if (j > lastGrowing) {
            sum += static_cast<int>(static_cast<float>(d) / 1000.0f * static_cast<float>(cap) * kPointsPerSecond);
            break;
        }
        if (d > kMultiplierStepMs) {
            sum += j * 2 * kPointsPerSecond;
            ++j;
            d -= kMultiplierStepMs;
            continue;
        }
        sum += static_cast<int>(static_cast<float>(d) / 1000.0f * static_cast<float>(j) * kPointsPerSecond);
        break;
    }
    return sum;
}

} // namespace

// ---- drift points ------------------------------------------------------------------

void RaceCar::UpdateDriftPoints(int dtMs, bool rewinding) {
    if (rewinding) {
        RecomputeDriftPoints();
        return;
    }
    const int clock = m_raceTimer.elapsed;
    // A frame that moves the clock on finds nothing of its own race logged at
    // the new time yet: an entry there was left, like those later than it, by
    // the race a rewind went back from (the chain it banked one frame on).
    const auto later = std::find_if(m_driftEvents.begin(), m_driftEvents.end(), [clock, dtMs](const DriftEvent& e) {
        return e.time > clock || (dtMs > 0 && e.time == clock);
    });
    m_driftEvents.erase(later, m_driftEvents.end());

    if (IsLocalPlayer() && IsPlayerInFailedDrift() && m_cleanDrift) m_cleanDrift = false;

    if (IsPlayerDrifting() && m_cleanDrift) {
        m_driftChainBroken = 0;
        if (m_driftEvents.empty() || m_driftEvents.back().kind != kChainStarted)
            m_driftEvents.push_back({clock, kChainStarted});
        m_driftChainTime += static_cast<float>(dtMs) / 1000.0f;
        const int grown = m_driftMultiplierBase + static_cast<int>(std::floor(m_driftChainTime / 2.0f));
        m_driftMultiplier = grown < kMaxMultiplier ? std::max(grown, 0) : kMaxMultiplier;
        const float gained =
            static_cast<float>(dtMs) * kPointsPerSecond / 1000.0f * static_cast<float>(m_driftMultiplier);
        m_driftChainPoints = std::max(0, m_driftChainPoints + static_cast<int>(std::max(gained, 0.0f)));
        return;
    }

    m_driftChainTime = 0.0f;
    m_driftMultiplier = m_driftMultiplierBase;
    if (m_cleanDrift) {
        m_driftTotal += m_driftChainPoints;
        if (PlayerProfile* profile = racerules::Profile()) {
            if (m_driftChainPoints > profile->GetBestDrift()) profile->SetBestDrift(m_driftChainPoints);
            if (m_driftChainPoints > kBestDriftAchievementPoints) profile->UnlockAchievement(kBestDriftAchievement);
        }
    }
    m_driftChainBroken = m_cleanDrift ? 0 : 1;
    if (m_driftChainPoints != 0) {
        if (!m_driftEvents.empty() && m_driftEvents.back().kind == kChainStarted)
            m_driftEvents.push_back({clock, m_cleanDrift ? kChainBanked : kChainLost});
        m_driftChainPoints = 0;
    } else if (!m_driftEvents.empty() && m_driftEvents.back().kind == kChainStarted) {
        // A chain that ends with no points (a rewind to the moment it began
        // gives it back empty) leaves no start behind: the next chain would
        // be counted from it.
        m_driftEvents.pop_back();
    }
    m_cleanDrift = true;
}

void RaceCar::RecomputeDriftPoints() {
    const int t = m_raceTimer.elapsed;
    m_driftTotal = 0;
    // No chain runs at t unless the log says so below: a chain left from a
    // later time would be banked when the race goes on. A chain running at t
    // goes on from its age then, which sets its multiplier in the next frame.
    m_driftMultiplier = m_driftMultiplierBase;
    m_driftChainPoints = 0;
    m_driftChainTime = 0.0f;
    for (std::size_t i = 1; i < m_driftEvents.size(); ++i) {
        const int kind = m_driftEvents[i].kind;
        if (kind != kChainBanked && kind != kChainLost) continue;
        const int start = m_driftEvents[i - 1].time;
        const int end = m_driftEvents[i].time;
        // A chain that had not begun at t is not counted, nor is anything
        // after it: the playback keeps the later entries until the rewind
        // ends, and the total it leaves behind must hold only what was banked
        // before t.
        if (start >= t) break;
        const bool running = end > t;
        // A chain lost later still ran at t (a rewind from the hit that lost
        // it gives it back); one lost before t banked nothing.
        if (kind == kChainLost && !running) continue;
        int j = m_driftMultiplierBase;
        const int sum = ChainPoints(running ? t - start : end - start, j, kMaxMultiplier - 1, kMaxMultiplier);
        if (running) {
            m_driftMultiplier = j;
            m_driftChainPoints = sum;
            m_driftChainTime = static_cast<float>(t - start) / 1000.0f;
            return;
        }
        m_driftTotal += sum;
        m_driftMultiplier = m_driftMultiplierBase;
        m_driftChainPoints = 0;
    }
    if (m_driftEvents.empty() || m_driftEvents.back().kind != kChainStarted || m_driftEvents.back().time >= t) return;
    int j = m_driftMultiplierBase;
    const int age = t - m_driftEvents.back().time;
    m_driftChainPoints = ChainPoints(age, j, kRebuiltRunningMultiplier - 1, kRebuiltRunningMultiplier);
    m_driftMultiplier = j;
    m_driftChainTime = static_cast<float>(age) / 1000.0f;
}

// ---- race bonuses ------------------------------------------------------------------

void RaceCar::AwardRaceBonus(int code, bool earned) {
    if (!earned || !IsLocalPlayer() || code < 0 || code >= kAwardCount) return;
    const RaceBonus bonus = BonusFor(code);
    if (bonus.amount == 0) return;
    if (code == kLeadBonus) {
        const int type = racerules::RaceType();
        if ((type >= ERACETYPE_TIMEATTACK && type <= ERACETYPE_DRAG) || m_awardGiven[kLeadBonus]) return;
        m_awardGiven[kLeadBonus] = 1;
    }
    char money[64];
    TextManager::FormatMoney(bonus.amount, money, sizeof money, 2);
    racerules::QueueTitledMessage(bonus.titleId, money, 1.0f, 4, racerules::kWhite);
    if (Game* game = Game::GetInstance()) game->m_raceEarnings += bonus.amount;
}

void RaceCar::UpdateRaceBonuses(int dtMs) {
    if (!IsLocalPlayer()) return;
    Game* game = Game::GetInstance();
    if (!game || IsCrashed() || !game->IsRacing()) return;
    m_lapAtLastSpeedCheck = GetLap();
    if (!racerules::IsMultiplayerGame()) AwardRaceBonus(kLeadBonus, m_racePosition == 1);
    UpdateNearMisses();
    UpdateNitroJump(dtMs);
}

void RaceCar::UpdateNearMisses() {
    if (m_lastContactTime <= 1000 || GetSpeedKmh() < 200.0f) {
        std::fill(&m_nearMiss[0][0], &m_nearMiss[0][0] + sizeof m_nearMiss, std::uint8_t{0});
        return;
    }
    const int count = std::min(GetTrafficCarCount(), static_cast<int>(kNearMissSlots));
    for (int i = 0; i < count; ++i) {
        TrafficCar* traffic = GetTrafficCar(i);
        if (!traffic || !traffic->IsVisible() || traffic->m_nearMissed || traffic->IsRaceOver()) continue;
        const float angle = GetHeadingAngleTo(*traffic);
        const float d2 = GetPosition().getDistanceFromSQ(traffic->GetPosition());
        std::uint8_t& oncoming = m_nearMiss[0][i];
        std::uint8_t& overtake = m_nearMiss[1][i];
        std::uint8_t& inRange = m_nearMiss[2][i];
        if (d2 < 5.0f) {
            if (angle > 1.5707964f)
                oncoming = 1;
            else if (GetSpeedKmh() >= 1.5f * traffic->GetSpeedKmh())
                overtake = 1;
            inRange = 1;
        }
        if (inRange && d2 > 10.0f) {
            AwardRaceBonus(kOncomingNearMiss, oncoming != 0);
            AwardRaceBonus(kOvertakeNearMiss, overtake != 0);
            traffic->m_nearMissed = 1;
            oncoming = overtake = inRange = 0;
        }
    }
}

void RaceCar::UpdateNitroJump(int dtMs) {
    const bool airborne = (m_stateFlags & 0x30000u) != 0;
    if (!airborne) {
        m_nitroAtTakeoff = IsNitroPushing(false) ? 1 : 0;
        m_nitroJumpAwarded = 0;
    }
    if (m_nitroJumpAwarded) return;
    int airTime = m_airTime;
    if (AwardAfterDelay(airTime, kNitroJumpAirMs, dtMs, kNitroJumpEvent, airborne && m_nitroAtTakeoff, 0))
        m_nitroJumpAwarded = 1;
}

bool RaceCar::AwardAfterDelay(int& timer, int delayMs, int stepMs, int eventCode, bool active, int arg) {
    if (!active) {
        timer = 0;
        return false;
    }
    const bool due = delayMs < timer;
    if (due) {
        timer -= delayMs;
        Game* game = Game::GetInstance();
        if (LevelObjectContainer* objects = game ? game->GetLevelObjectContainer() : nullptr)
            objects->AwardEventBonus(racerules::LocalPlayerCar(), eventCode, static_cast<float>(arg), 0);
    }
    timer += stepMs;
    return due;
}
