// The rabbit race (race type 6): the car holding the rabbit collects rabbit
// time, a chaser close to it for a second takes it over and every other car
// brakes for three seconds; chasers earn nitro charges; the local player's
// arrow points to the rabbit.
#include <cmath>

#include "application/Game.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "objects/LevelObjectTypes.h"
#include "zorvex/core/vector3d.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCarRules.h"
#include "objects/RaceMarkers.h"
#include "world/RaceWorld.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/ISceneNode.h"

using zorvex::core::vector3df;

namespace {

constexpr int kRabbitRace = 6;
// Loaded into m_rabbitImmunity, which UpdateRabbitRace counts down. While it is above zero the
// car's controls are force-braked and its contact time cannot grow.
constexpr int kImmunityMs = 3000;
constexpr int kTakeOverMs = 1000;
// Squared distance, compared with getDistanceFromSQ so no square root is needed: 200 is a reach of
// about 14.1 units. A chaser at exactly 200 already counts as out of contact.
constexpr float kContactDistanceSq = 200.0f;
constexpr int kChargeMs = 15000;
constexpr int kMaxChargesBeforeStop = 3;
constexpr int kTakeOverTitle = 0x40147;

void QueueTakeOverMessage() {
    Game* game = Game::GetInstance();
    if (!game) return;
    using racerules::Text;
    game->QueueMessage(Text(kTakeOverTitle), Text(kTakeOverTitle + 1), Text(kTakeOverTitle + 2), 1.0f, 4,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(racerules::kWhite)));
}

// Moves the shared marker to the car's scene node rather than to its physics position. It does
// nothing unless both nodes exist, and it never hides the marker.
void PlaceMarkerAt(RaceCar& car) {
    Game* game = Game::GetInstance();
    zorvex::scene::ISceneNode* marker = game ? game->GetRabbitMarker() : nullptr;
    zorvex::scene::ISceneNode* node = car.GetSceneNode();
    if (!marker || !node) return;
    marker->setPosition(node->getAbsolutePosition());
    marker->setVisible(true);
}

// Points the local player's arrow from the target to the car.
void AimArrow(RaceCar& car) {
    Game* game = Game::GetInstance();
    zorvex::scene::ISceneNode* arrow = game ? game->GetArrowNode() : nullptr;
    if (!arrow) return;
    if (car.m_isRabbit) {
        arrow->setVisible(false);
        return;
    }
    // The first racer holding the rabbit is the target. While nobody holds it, the rabbit zone's
    // node stands in, and with neither the arrow keeps its last state.
    const vector3df* target = nullptr;
    vector3df holderPosition;
    for (int i = 0; i < GetRacerCount(); ++i) {
        RaceCar* racer = GetRacer(i);
        if (racer && racer->m_isRabbit) {
            holderPosition = racer->GetPosition();
            target = &holderPosition;
            break;
        }
    }
    // A non-null arrow was obtained through game, so game cannot be null here.
    RabbitRaceZone* zone = game->GetRabbitZone();
    if (!target && zone && zone->m_pNode) {
        holderPosition = zone->m_pNode->getAbsolutePosition();
        target = &holderPosition;
    }
    if (!target) return;
    vector3df d = car.GetPosition() - *target;
    // Height is dropped so the arrow only yaws. With the car straight along +X from the target,
    // atan2(0, 1) is 0 and the turn is a quarter circle; along +Z it is a half circle.
    d.Y = 0.0f;
    d.normalize();
    zorvex::core::quaternion turn;
    turn.fromAngleAxis(1.5707964f + std::atan2(d.Z, d.X), vector3df(0.0f, 1.0f, 0.0f));
    arrow->setVisible(true);
    arrow->setRotation(turn);
}

} // namespace

// Gives this car the rabbit outside the host's contact test. The sound is chosen before the loop
// clears the flags, because the local player's old flag tells whether it has just lost the rabbit.
void RaceCar::TakeRabbit() {
    m_isRabbit = 1;
    RaceCar* player = racerules::LocalPlayerCar();
    const bool mine = player == this;
    if (mine)
        racerules::PlayAtOrigin(racerules::kAheadSound);
    else if (player && player->m_isRabbit)
        racerules::PlayAtOrigin(racerules::kBehindSound);
    // A car whose id is not its racer index keeps the rabbit all the same.
    for (int i = 0; i < GetRacerCount(); ++i)
        if (RaceCar* racer = GetRacer(i); racer && racer != this && i != GetId()) racer->m_isRabbit = 0;
    if (mine)
        QueueTakeOverMessage();
    else if (player)
        player->m_rabbitImmunity = kImmunityMs;
}

void RaceCar::UpdateRabbitRace(int dtMs) {
    if (!racerules::IsMultiplayerGame() || racerules::RaceType() != kRabbitRace || m_finished) return;

    // Counted down before the test, then pinned to zero once it runs out, so it never drifts below
    // zero between take-overs.
    m_rabbitImmunity -= dtMs;
    PlayerCarControls* controls = GetControls();
    if (m_rabbitImmunity > 0) {
        if (controls) controls->SetForceBrake(true);
    } else {
        if (controls) controls->SetForceBrake(false);
        m_rabbitImmunity = 0;
    }

    // Holding the rabbit throws away a partly earned charge. The other cars gain time only while
    // GetNitroValue is nonzero, and any excess over 15000 ms is dropped when a charge is granted.
    if (m_isRabbit || m_nitroCharges > kMaxChargesBeforeStop) {
        m_nitroChargeTime = 0;
    } else if (GetNitroValue(false) != 0) {
        m_nitroChargeTime += dtMs;
        if (m_nitroChargeTime >= kChargeMs) {
            m_nitroChargeTime = 0;
            ++m_nitroCharges;
        }
    }

    if (IsLocalPlayer()) AimArrow(*this);

    // Rabbit time, places and take-overs are worked out on the host alone; elsewhere the update
    // ends after placing the marker.
    if (!racerules::IsHostDevice()) {
        if (m_isRabbit) PlaceMarkerAt(*this);
        return;
    }
    if (m_isRabbit) m_rabbitTime += dtMs;
    const int count = GetRacerCount();
    // A car with no rabbit time is placed last. Otherwise its place is one more than the number of
    // cars with more time, so ties share it: 5000, 5000, 2000 and 0 give 1, 1, 3 and 4.
    int place = count;
    if (m_rabbitTime != 0) {
        place = 1;
        for (int i = 0; i < count; ++i)
            if (RaceCar* racer = GetRacer(i); racer && racer->m_rabbitTime > m_rabbitTime) ++place;
    }
    SetRacePosition(place);
    if (!m_isRabbit) return;

    m_rabbitContactTime = 0;
    PlaceMarkerAt(*this);
    for (int g = 0; g < count; ++g) {
        RaceCar* chaser = GetRacer(g);
        if (!chaser || chaser == this) continue;
        if (GetPosition().getDistanceFromSQ(chaser->GetPosition()) >= kContactDistanceSq) {
            chaser->m_rabbitContactTime = 0;
            continue;
        }
        // Contact must be unbroken, since leaving the range resets it above. The limit must be
        // exceeded: at 20 ms a frame, 50 frames reach 1000 and the 51st takes the rabbit.
        if (chaser->m_rabbitImmunity <= 0) chaser->m_rabbitContactTime += static_cast<float>(dtMs);
        if (chaser->m_rabbitContactTime <= static_cast<float>(kTakeOverMs)) continue;
        chaser->m_rabbitContactTime = 0;
        chaser->m_isRabbit = 1;
        const bool chaserIsLocal = g == racerules::LocalRacerIndex();
        racerules::PlayAtOrigin(chaserIsLocal ? racerules::kAheadSound : racerules::kBehindSound);
        // This loop also covers the current holder, so it loses the rabbit and brakes like the
        // rest. Only the new holder is spared.
        for (int k = 0; k < count; ++k) {
            RaceCar* other = GetRacer(k);
            if (!other || k == g) continue;
            other->m_rabbitContactTime = 0;
            other->m_rabbitImmunity = kImmunityMs;
            other->m_isRabbit = 0;
        }
        if (chaserIsLocal) QueueTakeOverMessage();
        if (MpRaceManager* race = GetRaceManager()) race->MP_QueueRaceEvent(g);
        // This car is no longer the rabbit, so the remaining chasers must not be tested against
        // it.
        break;
    }
}
