/*
 * Keeps a car's visual state moving: wheel angles are integrated from the spin rates and the tint
 * steps towards its target. Destruction takes the scene node out of the scene.
 */
#include "cars/CarBase.h"

#include <algorithm>
#include <cmath>

#include "application/Game.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

void KeepWithinTurn(float& angle) {
    // fmod keeps the sign and the remainder, so the wheel does not visibly jump: 6.5 becomes about
    // 0.217.
    if (angle > kTwoPi || angle < -kTwoPi) angle = std::fmod(angle, kTwoPi);
}

} // namespace

CarBase::CarBase(int id) : m_id(id) {}

CarBase::~CarBase() {
    if (m_sceneNode) {
        m_sceneNode->remove();
        m_sceneNode = nullptr;
    }
    // Runs after the node's removal, so that resources only the node used can be released.
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
}

void CarBase::SetTintTarget(float r, float g, float b, bool smooth) {
    m_tintTarget[0] = r;
    m_tintTarget[1] = g;
    m_tintTarget[2] = b;
    if (!smooth) std::copy(m_tintTarget, m_tintTarget + 3, m_tint);
}

void CarBase::UpdateTint(float speedKmh) {
    // Grows with speed: 50 km/h gives 45 a call.
    const float step = 90.0f * std::min(std::max(std::fabs(speedKmh), 10.0f) / 100.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        // Clamping to the target stops a large step from swinging past it.
        if (m_tint[i] < m_tintTarget[i])
            m_tint[i] = std::min(m_tint[i] + step, m_tintTarget[i]);
        else
            m_tint[i] = std::max(m_tint[i] - step, m_tintTarget[i]);
    }
}

void CarBase::UpdateWheelSpin(int dtMs) {
    Game* game = Game::GetInstance();
    if (game && game->IsRaceHalted()) return;
    m_rearWheelAngle += 0.001f * static_cast<float>(dtMs) * m_rearWheelSpinRate;
    m_frontWheelAngle += 0.001f * static_cast<float>(dtMs) * m_frontWheelSpinRate;
    KeepWithinTurn(m_rearWheelAngle);
    KeepWithinTurn(m_frontWheelAngle);
}
