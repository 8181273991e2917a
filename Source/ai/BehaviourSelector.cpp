/*
 * Decides on each update how a computer car behaves towards the local player. Update runs the
 * timers down, settles a halted race and the start phase itself, and otherwise calls RunTree,
 * which lets a car close to the player engage and gives the rest ranked speed. Behaviour changes
 * inside the tree go through Select, which keeps the shared counts and admits one engaged car at a
 * time. The counts belong to all selectors together, so a Reset of one has them zeroed at the next
 * update of any.
 */
#include <cmath>

#include "ai/AIDriver.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "world/RaceWorld.h"

int BehaviourSelector::behaviourCounts[AIBHV_COUNT] = {};
bool BehaviourSelector::countsValid = false;

namespace {

constexpr int kStartMs = 8000;
constexpr int kDragStartMs = 1000;
constexpr int kAttackMs = 2800;
constexpr int kAttackCooldownMs = 2800;
constexpr int kAlignMs = 300;
constexpr int kLongCooldownMs = 30000;
constexpr int kContactLimitMs = 300;

void CountDown(std::int32_t& timer, int dtMs) {
    timer -= dtMs;
    if (timer < 0) timer = 0;
}

} // namespace

BehaviourSelector::BehaviourSelector() { Reset(); }

void BehaviourSelector::Reset() {
    current = AIBHV_RANKSPEED;
    playerGap = 0.0f;
    inBehaviour = sinceStart = contactTime = 0;
    attackTimer = alignTimer = attackCooldown = longCooldown = 0;
    attackCount = 0;
    countsValid = false;
}

bool BehaviourSelector::IsEngagement(int behaviour) {
    return behaviour == AIBHV_ATTACK || behaviour == AIBHV_TEASE || behaviour == AIBHV_ALIGN ||
           behaviour == AIBHV_DEFENSIVE;
}

int BehaviourSelector::EngagedCount() {
    return behaviourCounts[AIBHV_ATTACK] + behaviourCounts[AIBHV_TEASE] + behaviourCounts[AIBHV_ALIGN] +
           behaviourCounts[AIBHV_DEFENSIVE];
}

// The car's own count comes off before the limit is tested. Otherwise a car going from attack to
// align would count itself as the one engaged car and be refused. A refused request becomes ranked
// speed, so callers must read current afterwards.
void BehaviourSelector::Select(int b) {
    if (b < 0 || b >= AIBHV_COUNT) return;
    if (current >= 0 && current < AIBHV_COUNT) --behaviourCounts[current];
    // Only the engagement group has a limit: one car over the whole group.
    if (IsEngagement(b) && EngagedCount() >= 1) b = AIBHV_RANKSPEED;
    current = b;
    ++behaviourCounts[b];
    inBehaviour = 0;
}

int BehaviourSelector::Update(int dtMs) {
    if (!countsValid) {
        for (int& count : behaviourCounts) count = 0;
        countsValid = true;
    }
    lastDt = dtMs;
    inBehaviour += dtMs;
    sinceStart += dtMs;
    CountDown(attackTimer, dtMs);
    CountDown(alignTimer, dtMs);
    CountDown(attackCooldown, dtMs);
    CountDown(longCooldown, dtMs);
    // Cleared on each update and raised again by ContinueAttack, so the mark has to be renewed
    // while an attack lasts.
    if (RaceCar* player = GetRacer(-1)) player->underAttack = false;

    Game* game = Game::GetInstance();
    const int raceType = game ? game->GetRaceType() : 0;
    const int computerCars = GetRacerCount() - 1;
    if (game && game->IsRaceHalted()) {
        current = AIBHV_CAUTIOUS;
        behaviourCounts[AIBHV_CAUTIOUS] = computerCars;
        // Holding the start clock at zero makes the start phase run in full once the halt ends.
        sinceStart = 0;
    } else if (sinceStart <= (raceType == ERACETYPE_DRAG ? kDragStartMs : kStartMs)) {
        current = AIBHV_CARSTART;
        // The total is assigned, not counted up, so it stays right however many cars write it.
        // Each car then takes one off through Select when it leaves the start phase.
        behaviourCounts[AIBHV_CARSTART] = computerCars;
    } else if (game && game->IsRacing()) {
        RunTree();
    }
    return current;
}

void BehaviourSelector::RunTree() {
    RaceCar* player = GetRacer(-1);
    Game* game = Game::GetInstance();
    if (!car || !player || !game) return;
    const int raceType = game->GetRaceType();
    playerGap = car->GetGapTo(player, false);
    if (raceType == ERACETYPE_NORMAL || raceType == ERACETYPE_BEATEMALL) {
        if (playerGap > -5.0f && playerGap <= 10.0f)
            Engage();
        else
            Select(AIBHV_RANKSPEED);
    } else if (raceType == ERACETYPE_DRAG) {
        Select(AIBHV_RANKSPEED);
    }
}

// Needs car and the player to exist, which RunTree has checked. It settles first whose turn it is
// by place, then whether this car is free to engage.
bool BehaviourSelector::MayEngage() const {
    RaceCar* player = GetRacer(-1);
    const int a = player->GetRacePosition();
    const int b = car->GetRacePosition();
    RaceCar* engaged = nullptr;
    for (int i = 1; i < GetRacerCount() && !engaged; ++i) {
        RaceCar* racer = GetRacer(i);
        if (racer && IsEngagement(racer->behaviour)) engaged = racer;
    }
    bool qualifies;
    // An engaged car keeps its turn until it is 15 m or more behind the player. With no such
    // holder, a player in third can be engaged by the second car, or by the fourth if the second
    // is more than 50 m ahead of the player.
    if (!engaged || engaged->GetGapTo(player, false) <= -15.0f) {
        bool leaderFarAhead = a == 1;
        if (!leaderFarAhead) {
            RaceCar* ahead = GetRacerByPosition(a - 1);
            leaderFarAhead = ahead && ahead->GetGapTo(player, false) > 50.0f;
        }
        qualifies = b == a - 1 || (b == a + 1 && leaderFarAhead);
    } else {
        qualifies = engaged == car;
    }
    if (!qualifies) return false;
    if (car->IsOnCustomSpline() || car->laneOverride || car->sidestep || longCooldown != 0) return false;
    return car->GetNitroValue(false) != 0 && !car->HasPendingYawCorrection() && !player->IsPlayerDrifting();
}

void BehaviourSelector::Engage() {
    if (!MayEngage()) {
        Select(AIBHV_RANKSPEED);
        return;
    }
    if (current == AIBHV_ATTACK) {
        ContinueAttack();
        return;
    }
    RaceCar* player = GetRacer(-1);
    const float own = car->GetSpeedKmh();
    const float theirs = player->GetSpeedKmh();
    if (car->IsAlongside(player) && std::fabs(own - theirs) <= 50.0f && own <= 230.0f && theirs >= 100.0f &&
        attackCooldown == 0) {
        Select(AIBHV_ATTACK);
        // Select may have given ranked speed instead, so the attack's timer and side are set only
        // if the attack was granted.
        if (current == AIBHV_ATTACK) {
            attackTimer = kAttackMs;
            savedSide = car->IsRightOf(0);
            contactTime = 0;
        }
        return;
    }
    Select(AIBHV_ALIGN);
}

void BehaviourSelector::ContinueAttack() {
    if (attackTimer > 0) {
        if (car->m_touchedByPlayer) contactTime += lastDt;
        // Touch time adds up over the whole attack, so several short contacts can reach the 300 ms
        // limit. Swapping sides or drifting more than 4 m apart along the track also ends it.
        if (contactTime >= kContactLimitMs || car->IsRightOf(0) != savedSide ||
            car->TestDamageFlags(0x1000 | 0x10000) || std::fabs(playerGap) > 4.0f)
            attackTimer = 0;
        if (RaceCar* player = GetRacer(-1)) player->underAttack = true;
    }
    if (attackTimer > 0) return;
    Select(AIBHV_ALIGN);
    attackCooldown = kAttackCooldownMs;
    alignTimer = kAlignMs;
    Game* game = Game::GetInstance();
    const int laps = game ? game->GetLapCount() : 0;
    // In a three-lap race the count reaches 5 after five attacks, so the end of the sixth starts
    // the 30 s pause and the count begins again.
    if (attackCount == laps + 2) {
        attackCount = 0;
        longCooldown = kLongCooldownMs;
    } else {
        ++attackCount;
    }
}
