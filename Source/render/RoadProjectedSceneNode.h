#pragma once
// The road surface: a grid node culled against the near band (solid batches
// pass 9, transparent segments one by one pass 10) that, every frame before
// it registers, places a projector just ahead of the local car looking down
// the road and writes the texture matrix ("ProjectiveTextureMatrix") and a
// sun-dependent specular offset ("specOffset") into the materials of every
// batch node of its subtree, so that the road shows the car's front-light
// pool.
#include <functional>

#include "render/RoadGridSceneNode.h"
#include "zorvex/core/quaternion.h"

class RoadProjectedSceneNode : public RoadGridSceneNode {
public:
    // What the projection follows.
    struct ProjectorInputs {
        bool HasCar = false;
        zorvex::core::vector3df CarPosition;
        zorvex::core::quaternion CarRotation;
        int StateId = 0;
        // The current scene's sun (the origin outside the track scene).
        zorvex::core::vector3df SunPosition;
    };
    using ProjectorSource = std::function<void(ProjectorInputs&)>;

    RoadProjectedSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                           const boost::intrusive_ptr<zorvex::scene::CBatchMesh>& mesh);
    // UpdateProjection, then the near-band registration.
    bool onRegisterSceneNode() override;

    // Computes and applies the texture matrix and the specular offset; the
    // materials keep their last values without a local car and on the
    // screens that stop the race view.
    void UpdateProjection();
    static void ApplyProjectionParameters(zorvex::scene::ISceneNode* node, const zorvex::core::CMatrix4<f32>& matrix,
                                          f32 offset);
    // The texture matrix and the offset of a car pose, a camera and a sun.
    zorvex::core::CMatrix4<f32> ComputeTextureMatrix(const zorvex::core::vector3df& carPosition,
                                                     const zorvex::core::quaternion& carRotation) const;
    static f32 ComputeSpecularOffset(const zorvex::core::vector3df& carPosition,
                                     const zorvex::core::vector3df& camera, const zorvex::core::vector3df& sun);
    const zorvex::core::CMatrix4<f32>& GetProjectionMatrix() const { return m_projectionMatrix; }
    // Replaces where the inputs come from (the game's local car, screen and
    // scene by default); an empty source restores the default.
    static void SetProjectorSource(ProjectorSource source);
    // Whether the projection follows the car on that screen.
    static bool IsProjectionScreen(int stateId);

private:
    zorvex::core::CMatrix4<f32> m_projectionMatrix;
};
