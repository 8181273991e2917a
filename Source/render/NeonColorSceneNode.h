#pragma once
// Mesh nodes tinted through their material's "neonColor" parameter. The
// no-depth kind draws without depth testing (it switches the test off in
// pass 0 of its materials' techniques, for every material sharing them)
// and registers in the post-effect exempt lists: opaque materials in pass
// 12, blended ones in pass 13.
#include "zorvex/scene/CMeshSceneNode.h"

class NeonColorSceneNode : public zorvex::scene::CMeshSceneNode {
public:
    NeonColorSceneNode(const boost::intrusive_ptr<zorvex::scene::IMesh>& mesh, zorvex::s32 id = -1,
                       const zorvex::core::vector3df& position = zorvex::core::vector3df(0.f, 0.f, 0.f),
                       const zorvex::core::quaternion& rotation = zorvex::core::quaternion(),
                       const zorvex::core::vector3df& scale = zorvex::core::vector3df(1.f, 1.f, 1.f));
    // Components 0 to 255; written to material 0 as four floats (the first
    // "Diffuse Color" parameter when it has no "neonColor").
    virtual void SetNeonColor(int red, int green, int blue, int alpha);
    const int* GetNeonColor() const { return m_neonColor; }

protected:
    int m_neonColor[4] = {255, 255, 255, 255};
};

class NeonColorNoDepthSceneNode : public NeonColorSceneNode {
public:
    NeonColorNoDepthSceneNode(const boost::intrusive_ptr<zorvex::scene::IMesh>& mesh, zorvex::s32 id = -1,
                              const zorvex::core::vector3df& position = zorvex::core::vector3df(0.f, 0.f, 0.f),
                              const zorvex::core::quaternion& rotation = zorvex::core::quaternion(),
                              const zorvex::core::vector3df& scale = zorvex::core::vector3df(1.f, 1.f, 1.f));
    bool onRegisterSceneNode() override;
};
