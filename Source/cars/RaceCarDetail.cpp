// The race car's level of detail, which of its parts show, its damage morph
// weights, the wheel records of its rims and tyres and its body-kit choices.
#include <cmath>

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GraphicsQuality.h"
#include "application/StateManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/RaceCar.h"
#include "states/GameState.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

// Squared distances beyond which a car drops to level -1, 0 and 1.
struct LodBands {
    float none, box, low;
};

// The bands are squares, so preset 11 switches at 200, 100 and 50 units and every other preset at
// 150, 50 and 30.
LodBands BandsForPreset(int preset) {
    if (preset == 11) return {40000.0f, 10000.0f, 2500.0f};
    return {22500.0f, 2500.0f, 900.0f};
}

const float kTan55 = std::tan(55.0f * 3.14159265f / 180.0f);

CameraManager* Cameras() {
    Game* game = Game::GetInstance();
    return game ? game->GetCameraManager() : nullptr;
}

int CurrentScreenId() {
    StateManager* states = StateManager::Peek();
    return states ? states->GetCurrentScreenId() : -1;
}

} // namespace

// Works on squared distances throughout, which spares a square root. Without a camera the preset's
// bands apply unscaled.
int RaceCar::LodForDistance(float squaredDistance) {
    LodBands bands = BandsForPreset(GetGraphicsQualityLevel());
    CameraManager* cameras = Cameras();
    if (zorvex::scene::ICameraSceneNode* camera = cameras ? cameras->GetCameraNode() : nullptr) {
        // A narrower view than 55 degrees widens the bands.
        const float t = std::tan(camera->getFovy());
        // The ratio of tangents is squared because the bands are squared distances. At a 45 degree
        // view t is 1 and k about 2.04, so a band of 900 grows to about 1836, or from 30 to
        // roughly 43 units.
        float k = (kTan55 * kTan55) / (t * t);
        // A wider view gives k below 1; the clamp keeps it from shrinking the bands.
        if (k < 1.0f) k = 1.0f;
        bands.none *= k;
        bands.box *= k;
        bands.low *= k;
    }
    // The farthest band has to be tested first, since a distance beyond it also exceeds the nearer
    // ones. A distance exactly on a band keeps the finer level.
    if (squaredDistance > bands.none) return -1;
    if (squaredDistance > bands.box) return 0;
    if (squaredDistance > bands.low) return 1;
    return 2;
}

// In a scene the local player's level comes from the graphics preset and other cars' from camera
// distance. With no camera to measure from, or outside a scene in a state other than GS_MenuMain,
// the previous level stays.
void RaceCar::SelectLod() {
    if (m_scene) {
        CameraManager* cameras = Cameras();
        if (!cameras) return;
        if (IsLocalPlayer()) {
            m_lodLevel = static_cast<int>(GetGraphicsPresetValue(1));
            return;
        }
        zorvex::scene::ICameraSceneNode* camera = cameras->GetCameraNode();
        if (!camera) return;
        m_lodLevel = LodForDistance(camera->getAbsolutePosition().getDistanceFromSQ(GetPosition()));
        return;
    }
    Game* game = Game::GetInstance();
    GameState* state = game ? game->GetCurrentState() : nullptr;
    if (state && state->IsNamed("GS_MenuMain")) m_lodLevel = static_cast<int>(GetGraphicsPresetValue(0));
}

// Turns m_lodLevel, the light bits and the kit choices into node visibility. A car that is off
// screen keeps whatever its nodes had last.
void RaceCar::UpdatePartVisibility() {
    if (!m_onScreen) return;
    const bool full = m_lodLevel > 1;
    const int screen = CurrentScreenId();
    const bool raceScreen =
        (screen >= screenid::kCountdown && screen <= screenid::kDebrief) || screen == screenid::kConnectionLost;
    GameScene* scene = Game::GetInstance() ? Game::GetInstance()->GetScene() : nullptr;
    // On race screens the scene flag lights the headlights even when the car's own bit is clear.
    const bool headlights = (m_lightBits & 0x1) != 0 || (raceScreen && scene && scene->GetSceneFlag());
    const bool backlights = (m_lightBits & 0x6) != 0;
    const bool interior = (m_lightBits & 0x8) != 0;
    const int kits[4] = {m_setup[kFrontKit], m_setup[kRightKit], m_setup[kBackKit], m_setup[kLeftKit]};
    for (int i = 0; i < kCarPartCount; ++i) {
        ISceneNode* node = m_parts[i];
        if (!node) continue;
        bool visible = false;
        // Order matters in this chain: the range 13 to 33 hides whatever is left in it, so 14, 15,
        // 16 and 19 must be matched earlier.
        if (i == 0)
            visible = full;
        else if (i == 1)
            visible = m_lodLevel == 1;
        else if (i == 2)
            visible = m_lodLevel == 0;
        else if (i == 3)
            visible = full && interior;
        else if (i >= 4 && i <= 7)
            visible = true;
        else if (i == 8)
            visible = false;
        else if ((i >= 9 && i <= 12) || i == 14 || i == 16 || i == 19)
            visible = full;
        else if (i == 15)
            visible = true;
        else if (i == kPartHeadlightL || i == kPartHeadlightR)
            visible = full && headlights;
        else if (i == kPartBacklightL || i == kPartBacklightR)
            visible = full && backlights;
        else if (i >= 13 && i <= 33)
            visible = false;
        else if (i >= 34 && i <= 42)
            visible = full;
        else if (i >= 43 && i <= 54) {
            // Parts 43 to 54 are three variants for each of four sides. Part 50 gives 7 / 3 = side
            // 2 and 7 % 3 + 1 = variant 2.
            const int side = (i - 43) / 3;
            const int variant = (i - 43) % 3 + 1;
            // On race screens variant 1 follows the detail level whatever the choice; elsewhere it
            // needs to be chosen. Variants 2 and 3 depend on the choice alone.
            visible = variant == 1 ? (full && raceScreen) || (!raceScreen && kits[side] == 1) : kits[side] == variant;
        }
        node->setVisible(visible);
    }
}

void RaceCar::UpdateMorphWeights() {
    if (!m_setup[kIsLocalPlayer] && m_setup[kDamageModel] != 1) return;
    for (int side = 0; side < 4; ++side) {
        zorvex::collada::CMorphingMesh* morpher = m_morphers[side];
        if (morpher && morpher->getTargetWeight(1) != m_damageLevels[side])
            morpher->setTargetWeight(1, m_damageLevels[side]);
    }
}

void RaceCar::SetupWheelRecords() {
    // The other wheel of the same axle.
    const int partner[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
        WheelState& wheel = m_wheels[i];
        wheel.rimNode = m_parts[kPartRims + i];
        wheel.tyreNode = m_parts[kPartWheels + i];
        // ResetWheelNodeHeights returns to this height, so the rims must be in their rest position
        // when the records are set up.
        wheel.restHeight = wheel.rimNode ? wheel.rimNode->getPosition().Y : 0.0f;
        WheelSpring& spring = wheel.spring;
        spring.heave = spring.heaveVelocity = spring.position = spring.velocity = 0.0f;
        spring.stiffness = Param(carparam::BumpStiffness);
        spring.damping = Param(carparam::BumpDamping);
        spring.upperLimit = Param(carparam::BumpUpperLimit);
        spring.lowerLimit = Param(carparam::LandingBump);
        // The load is read from the other side of the axle: wheel 2 takes m_wheelLoad[3].
        spring.restLoad = m_wheelLoad[partner[i]];
    }
}

// Only the height is restored; X and Z stay as the rim has them, and the tyre is put at the rim's
// position.
void RaceCar::ResetWheelNodeHeights() {
    for (WheelState& wheel : m_wheels) {
        if (!wheel.rimNode) continue;
        const vector3df at = wheel.rimNode->getPosition();
        const vector3df rest(at.X, wheel.restHeight, at.Z);
        wheel.rimNode->setPosition(rest);
        if (wheel.tyreNode) wheel.tyreNode->setPosition(rest);
    }
}

// The index reverses the split in UpdatePartVisibility: side 0, variant 1 is part 43 and side 3,
// variant 3 is part 54. The range check keeps it inside that block.
bool RaceCar::HasBodyKitNode(int side, int variant) const {
    if (side < 0 || side > 3 || variant < 1 || variant > 3) return false;
    return m_parts[42 + 3 * side + variant] != nullptr;
}

// Stores a choice only if its node exists, so 0 is refused too. The nodes change at the next
// UpdatePartVisibility.
bool RaceCar::SetBodyKitChoice(int side, int variant) {
    if (!HasBodyKitNode(side, variant)) return false;
    const int bytes[4] = {kFrontKit, kRightKit, kBackKit, kLeftKit};
    m_setup[bytes[side]] = static_cast<std::uint8_t>(variant);
    return true;
}

void RaceCar::SetDriverVisible(bool visible) {
    // The flag is kept even while there is no driver node.
    m_driverVisibleFlag = visible ? 1 : 0;
    if (m_driver) m_driver->setVisible(visible);
}

void RaceCar::UpdateWheelCentre() {
    vector3df sum;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        if (ISceneNode* rim = m_parts[kPartRims + i]) {
            sum += rim->getAbsolutePosition();
            ++count;
        }
    }
    // Averages just the rims that exist; with none, the car's position stands in and a division by
    // zero is avoided.
    m_wheelCentre = count > 0 ? sum / static_cast<float>(count) : GetPosition();
}
