// The computer driver in drag races: each car keeps to one of the four drag
// lanes, goes flat out, changes to a neighbouring lane when a slower car or
// traffic blocks its own (or slows when it cannot), and keeps the player's
// car out of its way when the two touch side by side.
#include <algorithm>
#include <cmath>

#include "ai/AIDriver.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "world/RaceWorld.h"

float AIDriver::GetDragTargetSpeed(float m) {
    switch (behaviour) {
    case AIBHV_CARSTART:
        // The start also settles the car's difficulty, which its nitro needs.
        AssignDifficulty();
        return m;
    case AIBHV_CAUTIOUS:
    case AIBHV_RANKSPEED:
        return m;
    default:
        return 100.0f;
    }
}

void AIDriver::DragStartStep() {
    if (!car) return;
    if (behaviour == AIBHV_CARSTART) car->m_dragLane = 3 - car->GetDragRank();
    car->SwitchSpline(car->GetDragLaneSplineIndex());
}

bool AIDriver::IsDragLaneBlocked(const std::vector<DragLaneEntry>& list, float speed, bool skipPlayer, bool& empty) {
    if (list.empty()) return false;
    empty = false;
    for (const DragLaneEntry& e : list)
        if (!(skipPlayer && e.isPlayer) && std::fabs(e.gap) <= 5.0f) return true;
    for (const DragLaneEntry& e : list) {
        if (e.gap >= 0.0f || (skipPlayer && e.isPlayer)) continue;
        return e.isTraffic || speed >= e.speed;
    }
    return false;
}

void AIDriver::DragLaneStep(float& target) {
    if (!car) return;
    car->SetPrevDragLane(car->m_dragLane);
    for (std::vector<DragLaneEntry>& list : dragLaneCars) list.clear();
    RaceCar* player = GetRacer(-1);
    bool playerSeen = false;
    DragLaneEntry playerEntry;

    const auto add = [&](Car& other, bool traffic) {
        const float g = car->GetGapTo(&other, false);
        if (!(g > -50.0f && g < 15.0f)) return;
        const int otherLane = traffic ? Car::GetDragLaneForSpline(other.FindNearestDragLaneSpline()) : other.GetDragLane();
        if (otherLane < 0 || otherLane >= DRAGBHV_COUNT) return;
        DragLaneEntry e;
        e.isTraffic = traffic;
        e.gap = g;
        e.lane = otherLane;
        e.position = other.GetPosition();
        e.speed = other.GetSpeedKmh();
        e.isPlayer = &other == player;
        dragLaneCars[otherLane].push_back(e);
        if (e.isPlayer) {
            playerSeen = true;
            playerEntry = e;
        }
    };
    ForEachOtherCar(car, add);
    for (std::vector<DragLaneEntry>& list : dragLaneCars)
        std::stable_sort(list.begin(), list.end(), [](const DragLaneEntry& a, const DragLaneEntry& b) { return a.gap > b.gap; });

    const int own = car->m_dragLane;
    if (own < 0 || own >= DRAGBHV_COUNT) return;
    const float v = car->GetSpeedKmh();
    const int playerLaneBefore = player ? player->m_dragLane : -1;
    bool empty = true;
    bool blocked = IsDragLaneBlocked(dragLaneCars[own], v, true, empty);
    bool beside = false;
    if (playerSeen && playerEntry.lane == own) {
        if (std::fabs(playerEntry.gap) <= 5.0f) {
            beside = true;
            player->SetLaneChangeCooldown(1000);
        } else if (playerEntry.gap < 0.0f && playerEntry.speed <= v) {
            blocked = true;
        }
    }

    const auto [left, right] = Car::GetNeighbourDragLanes(own);
    const auto isFree = [&](int l, bool& lEmpty) {
        lEmpty = true;
        return l >= 0 && !IsDragLaneBlocked(dragLaneCars[l], v, false, lEmpty);
    };
    bool leftEmpty = true, rightEmpty = true;
    if (blocked) {
        if (beside) {
            // The lanes count up away from the cars' right axes (local +X,
            // which lies on the driver's left): the lane below a car's own
            // lies on the side IsRightOf names. The car turns off to its own
            // side of the player, not across it.
            const int toward = IsRightOf(0) ? left : right;
            if (isFree(toward, leftEmpty))
                car->m_dragLane = toward;
            else
                target = 0.75f * v;
        } else if (left < 0 || right < 0) {
            const int only = left < 0 ? right : left;
            if (isFree(only, leftEmpty))
                car->m_dragLane = only;
            else
                target = 0.75f * v;
        } else {
            const bool leftFree = isFree(left, leftEmpty);
            const bool rightFree = isFree(right, rightEmpty);
            if (!leftFree && !rightFree)
                target = 0.75f * v;
            else if (!leftFree)
                car->m_dragLane = right;
            else if (!rightFree)
                car->m_dragLane = left;
            else if (leftEmpty != rightEmpty)
                car->m_dragLane = leftEmpty ? left : right;
            else
                car->m_dragLane = RandomInt(0, 1) == 0 ? left : right;
        }
    } else if (beside && car->m_touchedByPlayer) {
        // Side by side and touching: this car moves away, else it pushes the
        // player's car one lane the other way (never off the outer lanes).
        const bool onRight = IsRightOf(0);
        const int away = onRight ? left : right;
        const int push = onRight ? own + 1 : own - 1;
        if (isFree(away, leftEmpty))
            car->m_dragLane = away;
        else if (push >= 0 && push < DRAGBHV_COUNT)
            player->m_dragLane = push;
    }
    if (car->m_dragLane != own) car->SetLaneChangeCooldown(1000);
    if (player && player->m_dragLane != playerLaneBefore) {
        player->SetLaneChangeCooldown(1000);
        car->SetLaneChangeCooldown(1000);
    }
}
