// The race car's pose every rendered frame: the front wheels' visual steering,
// the wheel spin, the body's roll, pitch, shake and suspension height, the
// shadow, and the tint from the light of the ground under the wheels.
#include <cmath>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "Network/MpRaceManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/quaternion.h"
#include "cars/CarMath.h"
#include "cars/RaceCar.h"
#include "render/CarShadowSceneNode.h"
#include "world/GameScene.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/video/CMaterial.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float k35Degrees = 0.6108653f;
constexpr float k20Degrees = 0.34906587f;
// A car this far above or below the camera shows no shadow.
constexpr float kShadowHeightLimit = 7.5f;
// The body material parameter that takes the tint.
constexpr int kTintParameter = 6;

quaternion AxisAngle(float angle, const vector3df& axis) {
    quaternion q;
    q.fromAngleAxis(angle, axis);
    return q;
}

bool RemotePlayerActive(int id) {
    MpManager* mp = MpManager::GetInstance();
    if (!mp || !mp->IsMultiplayer()) return false;
    auto* race = dynamic_cast<MpRaceManager*>(mp);
    return race && race->MP_IsPlayerActive(id);
}

} // namespace

void RaceCar::UpdatePose(int dtMs) {
    if (m_shadow) m_shadow->setVisible(m_onScreen);
    if (m_lodLevel == -1 || !m_onScreen) {
        for (ISceneNode* part : m_parts)
            if (part && part->isVisible()) part->setVisible(false);
        return;
    }
    UpdateReflections();
    UpdatePartVisibility();

    Game* game = Game::GetInstance();
    StateManager* states = StateManager::Peek();
    const bool local = IsLocalPlayer();
    float s = GetSteeringInput();
    if (states && states->GetCurrentScreenId() == screenid::kBonusShot) s = 0.25f;
    const float yaw = GetDriftAngle();
    if (IsPlayerDrifting()) {
        s *= k35Degrees;
        const float limit = (yaw > -25.0f && yaw < 25.0f) ? std::fabs(yaw) : 25.0f;
        s += m_driftDirection * limit * kPi / 180.0f;
    } else if (!local && yaw != 0.0f) {
        s = s * k35Degrees + yaw * kPi / -180.0f;
    } else if (local) {
        s *= k20Degrees;
    } else if (RemotePlayerActive(GetId())) {
        s = k20Degrees * m_remoteSteer;
    } else {
        s = -5.0f * GetSteerAngle();
    }
    if (game && (game->IsRaceHalted() || game->IsPaused())) s = 0.0f;

    const quaternion steer = AxisAngle(s, vector3df(0.0f, 1.0f, 0.0f));
    quaternion rear = AxisAngle(m_rearWheelAngle, vector3df(-1.0f, 0.0f, 0.0f));
    quaternion front = AxisAngle(m_frontWheelAngle, vector3df(-1.0f, 0.0f, 0.0f));
    // The engine's product turns by its right-hand factor first and its
    // left-hand one outside it: the wheel spins about its own axle and that
    // axle turns with the steering, so the steering's turn goes on the
    // left. With the spin outside, the spin would carry the steered axle
    // round with it, and the drawn wheel would point the other way every
    // half turn.
    front = steer * front;

    quaternion spring;
    GetSpringRotation(spring, true, true);
    quaternion tiltA;
    quaternion tiltB;
    GetBodyTiltRotation(dtMs, tiltA, 0.5f);
    GetBodyTiltRotation(dtMs, tiltB, 1.5f);
    const quaternion body = spring * tiltA;
    m_nodeRotation = m_nodeRotation * body;

    const float h = m_bodyRestHeight + GetSpringAvgOffset();
    if (m_bodyNode) m_bodyNode->setPosition(vector3df(0.0f, h, 0.0f));
    m_nodePosition += vector3df(0.0f, h, 0.0f);
    if (m_bodyNode) m_bodyNode->setRotation(body);
    front = front * tiltB;
    rear = rear * tiltB;

    if (m_lodLevel == 3 || m_lodLevel == 2) {
        for (int i = 0; i < 4; ++i) {
            const quaternion& turn = i < 2 ? front : rear;
            if (ISceneNode* rim = m_parts[kPartRims + i]) rim->setRotation(turn);
            if (ISceneNode* tyre = m_parts[kPartWheels + i]) tyre->setRotation(turn);
        }
        ResetWheelNodeHeights();
    }

    m_shadowVisible = GetDamageState() == 0;
    if (!local && game) {
        CameraManager* cameras = game->GetCameraManager();
        zorvex::scene::ICameraSceneNode* camera = cameras ? cameras->GetCameraNode() : nullptr;
        if (camera) {
            const float d = GetPosition().Y - camera->getAbsolutePosition().Y;
            if (d < 0.0f ? d < -kShadowHeightLimit : d > kShadowHeightLimit) m_shadowVisible = false;
        }
    }
    if (m_shadow) {
        m_shadow->setVisible(m_shadowVisible);
        if (m_shadowVisible) m_shadow->UpdateShadow(this);
    }
}

void RaceCar::UpdateBodyTint() {
    float target[3] = {};
    for (const auto& light : m_wheelLight)
        for (int c = 0; c < 3; ++c) target[c] += light[c];
    for (int c = 0; c < 3; ++c) m_tintTarget[c] = target[c] / 4.0f;
    UpdateTint(m_speedKmh);
    // The body's mesh: the body node's own or that of its first mesh child.
    zorvex::scene::IMesh* mesh = NodeMesh(m_parts[kPartBody]);
    if (!mesh) return;
    const float value[4] = {1.0f, m_tint[0], m_tint[1], m_tint[2]};
    for (zorvex::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        if (boost::intrusive_ptr<zorvex::video::CMaterial> material = mesh->getMaterial(i))
            material->setParameterFromVector4(kTintParameter, 0, value);
    }
}
