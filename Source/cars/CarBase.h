#pragma once
// CarBase: what a car's presentation needs apart from its dynamics: ids, the
// level of detail, the pose handed to the car's scene node, a colour tint
// that follows the light under the wheels, and the visual wheel spin and
// steering angles.
#include <cstdint>

#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::scene {
class ISceneNode;
}

class CarBase {
public:
    explicit CarBase(int id);
    virtual ~CarBase();
    CarBase(const CarBase&) = delete;
    CarBase& operator=(const CarBase&) = delete;

    virtual int SetModelId(int modelId) { return m_modelId = modelId; }
    virtual void Update(int dtMs) { UpdateWheelSpin(dtMs); }
    // Answers whether the car is the local player's.
    virtual bool ApplyReplayFrames(int) { return false; }
    // Unless smooth, the tint takes the target at once.
    virtual void SetTintTarget(float r, float g, float b, bool smooth);
    // Moves the tint towards its target by 9 (10 km/h or less) to 90 (100
    // km/h or more) per call.
    virtual void UpdateTint(float speedKmh);
    virtual void SetDamageLevel(int zone, float level) = 0;
    virtual float GetDamageLevel(int zone) = 0;
    virtual bool IsVisible() { return true; }
    virtual bool IsRaceOver() { return false; }

    // Turns the wheels by their spin rates (not while the race is halted);
    // each angle stays within (-2*pi, 2*pi).
    void UpdateWheelSpin(int dtMs);

    int GetId() const { return m_id; }
    int GetModelId() const { return m_modelId; }
    int GetLodLevel() const { return m_lodLevel; }
    zorvex::scene::ISceneNode* GetSceneNode() const { return m_sceneNode; }
    void SetWheelSpinRates(float front, float rear) {
        m_frontWheelSpinRate = front;
        m_rearWheelSpinRate = rear;
    }
    void SetDisplayedSteerAngle(float angle) { m_displayedSteerAngle = angle; }

    zorvex::core::vector3df m_nodePosition;
    zorvex::core::quaternion m_nodeRotation;
    float m_tint[3] = {1.0f, 1.0f, 1.0f};
    float m_tintTarget[3] = {1.0f, 1.0f, 1.0f};
    zorvex::scene::ISceneNode* m_sceneNode = nullptr;
    float m_displayedSteerAngle = 0.0f;
    float m_frontWheelSpinRate = 0.0f;
    float m_rearWheelSpinRate = 0.0f;
    float m_rearWheelAngle = 0.0f;
    float m_frontWheelAngle = 0.0f;
    std::int32_t m_id = 0;
    std::int32_t m_modelId = 0;
    std::int32_t m_lodLevel = 3;
    bool m_onScreen = true;
    // 0x1 headlights, 0x2 brake lights, 0x4 reverse lights, 0x8 interior light.
    std::uint32_t m_lightBits = 0;
    void SetLightBits(std::uint32_t bits) { m_lightBits = bits; }
    std::uint32_t GetLightBits() const { return m_lightBits; }
};
