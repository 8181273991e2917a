// The race car's particle effects and wheel trails: the nine effect slots
// (wheel smoke, sparks, engine smoke), the nitro flames and muzzles, the
// flying car parts, their per-frame intensities and placements, the one-shot
// starts and stops with their rewind events, and the four tyre-mark trails.
#include "cars/RaceCar.h"

#include <algorithm>
#include <cmath>

#include "application/Game.h"
#include "application/GameUtils.h"
#include "render/CustomEffectsBatch.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "world/TrackScene.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/scene/CSceneManager.h"

using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

constexpr float kPi = 3.14159265f;
// Wheel parts are consecutive from here: offsets 0 and 1 are the front pair, 2 and 3 the rear
// pair, the same order as m_wheelTrails.
constexpr int kPartWheelFL = 9;
constexpr int kPartParticleHeight = 13;
constexpr int kPartJumpDamage = 15;
constexpr int kPartFireL = 16;
constexpr int kPartFireR = 19;

// Yields null when there is no game or its scene manager is of another type; the callers pass that
// null on as the group's parent.
ISceneNode* SceneRoot() {
    Game* game = Game::GetInstance();
    auto* scenes = dynamic_cast<zorvex::scene::CSceneManager*>(game ? game->GetSceneManager() : nullptr);
    return scenes ? scenes->getRootSceneNode() : nullptr;
}

// The caller owns the returned group and releases it with DeleteGroup.
EffectGroup* NewGroup(ISceneNode* parent, const char* name, bool show) {
    auto* group = new EffectGroup();
    group->SetParent(parent);
    group->Load(name, show);
    return group;
}

// Takes the pointer by reference so the member is cleared along with the group; an empty slot or a
// second DestroyEffects is then harmless.
void DeleteGroup(EffectGroup*& group) {
    delete group;
    group = nullptr;
}

// The car's top speed in km/h: the speed limit of its top gear.
float TopSpeedKmh(const CarPhysics& car) {
    // The clamp keeps the index within 0 to 7 whatever gear count the car reports. The limits are
    // in metres per second: 50 gives 180 km/h.
    const int top = std::clamp(car.GetGearCount(), 0, 7);
    return car.m_gearSpeedLimit[top] * 3.6f;
}

} // namespace

// ---- creation and destruction -----------------------------------------------------------

bool RaceCar::CreateEffects() {
    const bool local = m_setup[kIsLocalPlayer] != 0;
    // Only the rear wheels get smoke here. Slots 0 and 1 receive intensities each frame too, but
    // without a group ScaleEffectRates skips them.
    m_effects[2] = NewGroup(m_parts[kPartWheelFL + 2], "wheel_smoke", true);
    m_effects[3] = NewGroup(m_parts[kPartWheelFL + 3], "wheel_smoke", true);
    if (local) {
        m_effects[8] = NewGroup(m_sceneNode, "engine_smoke", true);
        if (m_parts[kPartFireL]) m_nitroMuzzleL = NewGroup(m_parts[kPartFireL], "NOS_Muzzle3", false);
        if (m_parts[kPartFireR]) m_nitroMuzzleR = NewGroup(m_parts[kPartFireR], "NOS_Muzzle3", false);
    }
    // Slots 4 to 6 hang from the scene root because UpdateContactSparks places them in world
    // coordinates. Slot 7 follows its car part instead and is only switched through its intensity.
    m_effects[4] = NewGroup(SceneRoot(), "sparks_bike", true);
    if (local) {
        m_effects[5] = NewGroup(SceneRoot(), "sparks_bike", true);
        m_effects[6] = NewGroup(SceneRoot(), "sparks_bike", true);
        m_effects[7] = NewGroup(m_parts[kPartJumpDamage], "sparks_bike", true);
        zorvex::core::quaternion turn;
        // A quarter turn (1.5707964 radians is 90 degrees) about the vertical axis, set once
        // because no later step in these methods places slot 7.
        turn.fromAngleAxis(1.5707964f, vector3df(0.0f, 1.0f, 0.0f));
        for (ParticleEffectSceneNode* node : m_effects[7]->GetNodes()) {
            node->setRotation(turn);
            node->updateAbsolutePosition(false);
        }
    }
    m_carPartsEffect = NewGroup(m_bodyNode, "damage_part", false);
    m_carPartsEffect->SetNodeColor("car_parts", zorvex::video::SColor(255, m_colour1[0], m_colour1[1], m_colour1[2]));
    // Keeps the loaded emission rates before anything scales them. ScaleEffectRates starts from
    // these copies, so a frame at intensity 0 does not lose the original rate. This must run after
    // all slots are loaded, and it covers the first eight nodes of a group.
    for (int slot = 0; slot < kEffectSlots; ++slot) {
        if (!m_effects[slot]) continue;
        const auto& nodes = m_effects[slot]->GetNodes();
        for (std::size_t i = 0; i < nodes.size() && i < 8; ++i) {
            m_effectMinRate[slot][i] = nodes[i]->GetMinParticlesPerSecond();
            m_effectMaxRate[slot][i] = nodes[i]->GetMaxParticlesPerSecond();
        }
    }
    // Flames are made for every car that has the fire parts, while the muzzles above exist only
    // for the local player. The one-shot methods accept the null pointers left on other cars.
    if (m_parts[kPartFireL]) m_nitroFlameL = NewGroup(m_parts[kPartFireL], "NOS", false);
    if (m_parts[kPartFireR]) m_nitroFlameR = NewGroup(m_parts[kPartFireR], "NOS", false);
    return true;
}

void RaceCar::CreateWheelTrails() {
    // The old pointers are overwritten, not released, so trails from an earlier call must go
    // through DestroyEffects first.
    for (auto*& trail : m_wheelTrails) trail = nullptr;
    auto* track = dynamic_cast<TrackScene*>(m_scene);
    if (!track) return;
    CustomEffectsBatch* trails = track->GetTrailManager(0);
    for (int wheel = 0; wheel < 4; ++wheel) {
        auto* node = new CustomEffectsBatchSceneNode();
        if (ISceneNode* dummy = m_parts[kPartWheelFL + wheel]) dummy->addChild(node);
        node->setVisible(true);
        if (trails) trails->AddNode(node);
        // The car keeps the reference it got from new, and DestroyEffects gives it back with drop.
        m_wheelTrails[wheel] = node;
    }
}

void RaceCar::DestroyEffects() {
    CustomEffectsBatch* trails = m_scene ? m_scene->GetTrailManager(0) : nullptr;
    for (auto*& trail : m_wheelTrails) {
        if (!trail) continue;
        // The batch has to let go of the node before the node is released. The check skips a node
        // that was not added or now belongs to another batch.
        if (trails && trail->GetBatch() == trails) trails->RemoveNode(trail);
        // remove detaches the node from its wheel, then drop releases the car's own reference;
        // after that the pointer must not be used.
        trail->remove();
        trail->drop();
        trail = nullptr;
    }
    DeleteGroup(m_nitroFlameL);
    DeleteGroup(m_nitroFlameR);
    DeleteGroup(m_nitroMuzzleL);
    DeleteGroup(m_nitroMuzzleR);
    DeleteGroup(m_carPartsEffect);
    for (EffectGroup*& group : m_effects) DeleteGroup(group);
}

// ---- groups by stable id ----------------------------------------------------------------

EffectGroup* RaceCar::GetEffectGroup(int id) const {
    // Ids below kEffectSlots are slot indices and the named ids cover the other five groups. The
    // same ids index m_effectPlaying and are written into rewind events, so both uses depend on
    // this mapping.
    if (id >= 0 && id < kEffectSlots) return m_effects[id];
    switch (id) {
    case kEffectNitroFlameL: return m_nitroFlameL;
    case kEffectNitroFlameR: return m_nitroFlameR;
    case kEffectNitroMuzzleL: return m_nitroMuzzleL;
    case kEffectNitroMuzzleR: return m_nitroMuzzleR;
    case kEffectCarParts: return m_carPartsEffect;
    default: return nullptr;
    }
}

int RaceCar::GetEffectId(const EffectGroup* group) const {
    // Null must be refused before the search: an empty slot also yields null, so a missing group
    // would otherwise be taken for the first empty slot.
    if (!group) return -1;
    for (int id = 0; id < kEffectIdCount; ++id)
        if (GetEffectGroup(id) == group) return id;
    return -1;
}

bool RaceCar::IsEffectPlaying(const EffectGroup* group) const {
    const int id = GetEffectId(group);
    return id >= 0 && m_effectPlaying[id];
}

// ---- per frame --------------------------------------------------------------------------

void RaceCar::UpdateEffects(int dtMs) {
    if (m_controllerType == kNobody) {
        // A car handed to nobody (a finished network racer) falls silent: its
        // emitters would otherwise keep the rates of its last driven frame.
        std::fill(std::begin(m_effectIntensity), std::end(m_effectIntensity), 0.0f);
        for (int slot = 0; slot < kEffectSlots; ++slot) ScaleEffectRates(slot, 0.0f);
        return;
    }
    // At this detail level the emitters are silenced, but the code goes on to the car parts and
    // the rate update below, so the zeros do reach the particle nodes.
    if (m_lodLevel <= 0) {
        std::fill(std::begin(m_effectIntensity), std::end(m_effectIntensity), 0.0f);
    } else {
        const float speed = std::fabs(m_speedKmh);
        float rear = InterpolateInRange(10.0f, 100.0f, 0.0f, speed, 400.0f);
        const bool sliding = (m_stateFlags & 0x2) || IsPlayerDrifting() || m_forcedDriftSmoke > 0.0f ||
                             (!IsLocalPlayer() && HasPendingYawCorrection()) || m_remoteDrifting;
        // Speed alone makes no smoke; one of the sliding conditions must hold as well.
        if (!sliding) rear = 0.0f;
        float front = 0.0f;
        // The order matters: the drift bonus forces full smoke even without a slide, and the crash
        // test after it overrides the bonus.
        if (m_driftBonus) front = rear = 100.0f;
        if (IsCrashed()) front = rear = 0.0f;
        m_effectIntensity[0] = m_effectIntensity[1] = front;
        m_effectIntensity[2] = m_effectIntensity[3] = rear;

        UpdateContactSparks();

        Game* game = Game::GetInstance();
        // In a drag race the local car's engine smoke runs at full intensity once it is out of the
        // race and at 0 before that. The offset puts it half a unit up and 1.5 units along the
        // car's own Z axis.
        if (IsLocalPlayer() && game && game->GetRaceType() == ERACETYPE_DRAG)
            PlaceEffectAtOffset(m_outOfRace ? 100.0f : 0.0f, 8, vector3df(0.0f, 0.5f, 1.5f));

        // Both calls do nothing on cars without muzzles, since a null group has no id.
        if (m_shiftDone) {
            StartEffect(m_nitroMuzzleL);
            StartEffect(m_nitroMuzzleR);
        }
        // A finished muzzle has to be stopped explicitly: StartEffect refuses a group still marked
        // as playing, so the next gear shift would show no flash.
        for (EffectGroup* muzzle : {m_nitroMuzzleL, m_nitroMuzzleR})
            if (muzzle && muzzle->IsFinished()) StopEffect(muzzle);

        // A landing fires sparks in proportion to the air time: 200 gives intensity 60, and
        // anything from about 334 up is capped at 100. They last 400 ms, and a new landing within
        // that time does not restart them.
        if ((m_stateFlags & 0x100000) && m_landingSparkTime <= 0) {
            m_effectIntensity[7] = std::clamp(0.3f * static_cast<float>(m_lastAirTime), 0.0f, 100.0f);
            m_landingSparkTime = 400;
        } else {
            // With 40 ms frames the tenth frame after the landing brings the timer to 0, and the
            // same frame clears the intensity.
            if (m_landingSparkTime > 0) m_landingSparkTime -= dtMs;
            if (m_landingSparkTime <= 0) m_effectIntensity[7] = 0.0f;
        }
    }
    // State 0 asks for the burst, 1 means it is running and 2 that it is over. This sits outside
    // the detail test so that a burst already begun can still be closed when the car drops to the
    // lowest level.
    if (m_carPartsState == 0 && m_carPartsEffect) {
        m_carPartsState = 1;
        StartEffect(m_carPartsEffect);
    } else if (m_carPartsState == 1 && m_carPartsEffect && m_carPartsEffect->IsFinished()) {
        m_carPartsState = 2;
        StopEffect(m_carPartsEffect);
    }
    // The code above only records intensities; this single pass turns them into emission rates, so
    // it must stay last.
    for (int slot = 0; slot < kEffectSlots; ++slot) ScaleEffectRates(slot, m_effectIntensity[slot]);
}

void RaceCar::UpdateContactSparks() {
    if (Car* other = m_lastContactCar) {
        const std::uint32_t hit = GetDamageFlags();
        const bool front = hit & 0x10, rear = hit & 0x20, left = hit & 0x40, right = hit & 0x80;
        const float top = TopSpeedKmh(*this);
        // The difference between the two speeds as a percentage of this car's top speed: 150
        // against 100 km/h with a top speed of 200 gives 25. A zero top speed gives no sparks
        // instead of a division by zero.
        const float intensity = top > 0.0f ? std::fabs(other->GetSpeedKmh() - m_speedKmh) / top * 100.0f : 0.0f;
        const OrientedBox& box = GetBox();
        const PhysVec3* const corners[4] = {&box.GetCorner0(), &box.GetCorner1(), &box.GetCorner2(),
                                            &box.GetCorner3()};
        const auto corner = [&corners](int i) { return vector3df(corners[i]->X, corners[i]->Y, corners[i]->Z); };
        struct Choice {
            vector3df at;
            int slot;
            float yaw;
        };
        bool placed = true;
        Choice choice{};
        // Corners are tested before whole sides, because a corner hit may also arrive as two side
        // bits: right and front together must choose corner 1, not the middle of the right side.
        // Corners 0 and 1 are front left and right, 2 and 3 rear left and right.
        if ((hit & 0x1) || (right && front))
            choice = {corner(1), 6, 135.0f};
        else if ((hit & 0x2) || (left && front))
            choice = {corner(0), 5, -135.0f};
        else if ((hit & 0x8) || (right && rear))
            choice = {corner(3), 6, 45.0f};
        else if ((hit & 0x4) || (left && rear))
            choice = {corner(2), 5, -45.0f};
        else if (right)
            choice = {(corner(1) + corner(3)) * 0.5f, 6, 90.0f};
        else if (left)
            choice = {(corner(0) + corner(2)) * 0.5f, 5, -90.0f};
        else if (front)
            choice = {(corner(0) + corner(1)) * 0.5f, 6, 180.0f};
        else if (rear)
            choice = {(corner(2) + corner(3)) * 0.5f, 5, 0.0f};
        else
            placed = false;
        if (placed) {
            PlaceEffect(intensity, choice.slot, choice.at, choice.yaw);
        } else {
            m_effectIntensity[5] = m_effectIntensity[6] = 0.0f;
        }
    } else {
        // A forced crash forgets the car touched: the sparks of that contact end.
        m_effectIntensity[5] = m_effectIntensity[6] = 0.0f;
    }
    const float speed = std::fabs(m_speedKmh);
    // The minimum speed keeps a car resting against a wall from sparking.
    if ((GetDamageFlags() & 0x1000) && speed > 0.5f) {
        const float top = TopSpeedKmh(*this);
        vector3df at(m_wallContact.point.X, m_wallContact.point.Y, m_wallContact.point.Z);
        // The height comes from the car's own marker part where there is one, and its absolute
        // position is refreshed first so that the value read is current.
        if (ISceneNode* height = m_parts[kPartParticleHeight]) {
            height->updateAbsolutePosition(false);
            at.Y = height->getAbsolutePosition().Y;
        }
        // The walls' push-out lies in the record's normal: its push vector is
        // the corner probes' and is not refreshed by the box resolution.
        const float yaw = GetAngleDegrees2D(m_wallContact.normal.X, m_wallContact.normal.Z);
        PlaceEffect(top > 0.0f ? speed / top * 100.0f : 0.0f, 4, at, yaw);
    } else {
        m_effectIntensity[4] = 0.0f;
    }
}

void RaceCar::PlaceEffect(float intensity, int slot, const vector3df& worldPos, float yawOffsetDeg) {
    // A slot without a group is left wholly untouched, its stored intensity included.
    if (slot < 0 || slot >= kEffectSlots || !m_effects[slot]) return;
    // A fixed pitch of 10 degrees (0.17453293 radians), with the yaw measured from the car's
    // heading: an offset of 90 adds about 1.571 radians. The offset is in degrees, the heading in
    // radians.
    const vector3df rotation(0.17453293f, GetRotation().Y + yawOffsetDeg * kPi / 180.0f, 0.0f);
    m_effectRotation[slot] = rotation;
    zorvex::core::CMatrix4<float> transform;
    transform.setRotationRadians(rotation);
    transform.setTranslation(worldPos);
    for (ParticleEffectSceneNode* node : m_effects[slot]->GetNodes()) node->setAbsoluteTransformation(transform);
    // Only stored here; the emitters change when UpdateEffects reaches ScaleEffectRates. The clamp
    // matters because a speed above the top gear's limit would give more than 100.
    m_effectIntensity[slot] = std::clamp(intensity, 0.0f, 100.0f);
    m_effectPosition[slot] = worldPos;
}

void RaceCar::PlaceEffectAtOffset(float intensity, int slot, const vector3df& localOffset) {
    if (slot < 0 || slot >= kEffectSlots || !m_effects[slot]) return;
    // Only the heading is used, so pitch and roll of the car do not swing the offset around.
    const vector3df rotation(0.0f, GetRotation().Y, 0.0f);
    m_effectRotation[slot] = rotation;
    zorvex::core::CMatrix4<float> turn;
    turn.setRotationRadians(rotation);
    vector3df offset = localOffset;
    turn.transformVect(offset);
    const vector3df at = GetPosition() + offset;
    zorvex::core::CMatrix4<float> transform = turn;
    transform.setTranslation(at);
    for (ParticleEffectSceneNode* node : m_effects[slot]->GetNodes()) node->setAbsoluteTransformation(transform);
    m_effectIntensity[slot] = std::clamp(intensity, 0.0f, 100.0f);
    m_effectPosition[slot] = at;
}

void RaceCar::ScaleEffectRates(int slot, float intensity) {
    if (slot < 0 || slot >= kEffectSlots || !m_effects[slot]) return;
    const auto& nodes = m_effects[slot]->GetNodes();
    const auto scaled = [intensity](std::uint32_t rate) {
        // Rounding up keeps a slow emitter alive at low intensity: a rate of 3 at intensity 10 is
        // 0.3 and becomes 1, while intensity 0 still gives exactly 0.
        const float value = std::ceil(intensity / 100.0f * static_cast<float>(rate));
        // Negative values are cut off first, since converting a negative float to an unsigned
        // integer is undefined.
        return static_cast<std::uint32_t>(std::max(value, 0.0f));
    };
    for (std::size_t i = 0; i < nodes.size() && i < 8; ++i) {
        nodes[i]->SetMinParticlesPerSecond(scaled(m_effectMinRate[slot][i]));
        nodes[i]->SetMaxParticlesPerSecond(scaled(m_effectMaxRate[slot][i]));
    }
}

// ---- one-shot groups and their rewind events --------------------------------------------

void RaceCar::MakeEffectEvent(RewindEvent& record, EffectGroup* group, bool playingBefore, bool playingAfter) const {
    record = RewindEvent();
    record.Code() = kEffectKind;
    // The event stores the group's id instead of its pointer, so it can be resolved again after
    // the groups have been rebuilt.
    record.words[2] = GetEffectId(group);
    // Both the earlier and the later state are kept, so a reader can apply the change in either
    // direction.
    record.words[3] = playingBefore ? 1 : 0;
    record.words[4] = playingAfter ? 1 : 0;
    record.EntityId() = GetRewindId();
}

bool RaceCar::ReadEffectEvent(const RewindEvent& record, int& kind, EffectGroup*& group, bool& playingBefore,
                              bool& playingAfter) const {
    // The kind is handed back even when the method returns false; for another kind the remaining
    // outputs are not written.
    kind = record.words[1];
    if (kind != kEffectKind) return false;
    group = GetEffectGroup(record.words[2]);
    playingBefore = record.words[3] != 0;
    playingAfter = record.words[4] != 0;
    return group != nullptr;
}

void RaceCar::StartEffect(EffectGroup* group) {
    const int id = GetEffectId(group);
    // Callers may ask every frame: a group already playing is neither reset nor recorded again, so
    // each real change leaves one event. An unknown or null group is ignored.
    if (id < 0 || m_effectPlaying[id]) return;
    group->SetVisible(true);
    group->ResetEmitters(false);
    m_effectPlaying[id] = true;
    if (RewindManager* rewind = RewindManager::Peek()) {
        RewindEvent event;
        MakeEffectEvent(event, group, false, true);
        rewind->RecordEvent(&event, RewindEntity::kEventReplay);
    }
}

void RaceCar::StopEffect(EffectGroup* group) {
    const int id = GetEffectId(group);
    // The mirror of StartEffect: only a group marked as playing is stopped, which keeps repeated
    // calls from filling the rewind record.
    if (id < 0 || !m_effectPlaying[id]) return;
    group->SetVisible(false);
    group->StopEmitters(true);
    m_effectPlaying[id] = false;
    if (RewindManager* rewind = RewindManager::Peek()) {
        RewindEvent event;
        MakeEffectEvent(event, group, true, false);
        rewind->RecordEvent(&event, RewindEntity::kEventReplay);
    }
}

void RaceCar::AdvanceEffects(int dtMs) {
    const float seconds = static_cast<float>(dtMs) / 1000.0f;
    // Only the five one-shot groups are stepped here, in seconds (16 ms becomes 0.016); the nine
    // slots are not.
    for (EffectGroup* group : {m_nitroFlameL, m_nitroFlameR, m_nitroMuzzleL, m_nitroMuzzleR, m_carPartsEffect})
        if (group) group->Update(seconds);
}

// ---- trails and flames ------------------------------------------------------------------

void RaceCar::UpdateWheelTrails(int /*dtMs*/) {
    const bool shown = m_lodLevel > 0;
    const float speed = std::fabs(m_speedKmh);
    const bool drifting = IsPlayerDrifting() || (!IsLocalPlayer() && HasPendingYawCorrection());
    for (int wheel = 0; wheel < 4; ++wheel) {
        CustomEffectsBatchSceneNode* trail = m_wheelTrails[wheel];
        if (!trail) continue;
        trail->setVisible(shown);
        const bool frontWheel = wheel < 2;
        int alpha = 0;
        const int surface = m_wheels[wheel].surface;
        // On these surfaces a fixed mark replaces the skid calculation: the wheel draws it whether
        // or not it slides.
        if (surface == 3 || surface == 9) {
            alpha = 50;
        } else if (surface == 4 || surface == 8) {
            alpha = 25;
        } else if (surface == 11) {
            alpha = 0;
        } else {
            // Opacity is 660 times the skid, capped at 220: 0.1 gives 66, 0.2 gives 132, and the
            // cap is reached at about 0.33.
            if ((((m_stateFlags & 0x1) && frontWheel) || drifting) && m_frontSkid >= 0.1f)
                alpha = std::min(220, static_cast<int>(220.0f * 3.0f * m_frontSkid));
            // While drifting this runs for the front wheels too and overwrites the value above, so
            // all four marks then follow the rear skid, down to 0 when it is below 0.1.
            if (((m_stateFlags & 0x2) && !frontWheel) || drifting)
                alpha = m_rearSkid < 0.1f ? 0 : std::min(220, static_cast<int>(220.0f * 3.0f * m_rearSkid));
        }
        // Replaces the skid value instead of adding to it, so a mark at 220 also falls to 100.
        if (IsLocalPlayer() && (m_inputFlags & 0x2) && speed > 80.0f) alpha = 100;
        // The per-axle flags and the crash come last because they must win over every opacity
        // chosen above.
        if ((frontWheel && (m_stateFlags & 0x10000)) || (!frontWheel && (m_stateFlags & 0x20000))) alpha = 0;
        if (IsCrashed()) alpha = 0;
        // Only the opacity changes; the trail keeps its own tint.
        const zorvex::video::SColor colour = trail->GetColor();
        trail->SetColor(zorvex::video::SColor(static_cast<zorvex::u32>(alpha), colour.getRed(), colour.getGreen(),
                                              colour.getBlue()));
    }
}

void RaceCar::UpdateNitroFlames(int dtMs) {
    m_nitroElapsed += dtMs;
    const bool burst = IsNitroBurstRunning();
    // Other cars show flames only during a burst, the local player's car whenever nitro pushes. A
    // car that pushes but may not show them skips both branches, so a flame already lit stays
    // until the push ends.
    const bool mayShow = burst || IsLocalPlayer();
    // A car handed to nobody no longer steps its nitro nor reads its pedals:
    // the ones it kept from its last driven frame light nothing.
    if (m_controllerType != kNobody && IsNitroPushing(burst)) {
        if (mayShow) {
            StartEffect(m_nitroFlameL);
            StartEffect(m_nitroFlameR);
        }
    } else {
        StopEffect(m_nitroFlameL);
        StopEffect(m_nitroFlameR);
    }
}
