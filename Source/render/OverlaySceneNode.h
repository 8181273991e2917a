#pragma once
// The parent of the models drawn in the overlay pass (the direction arrow).
// Every frame it registers the mesh of each child with pass code 16 and
// keeps the walk out of its subtree, so those models reach only the overlay
// list, which the race scene manager draws with a projection of its own.
#include "zorvex/core/aabbox3d.h"
#include "zorvex/scene/ISceneNode.h"

class OverlaySceneNode : public zorvex::scene::ISceneNode {
public:
    OverlaySceneNode();

    // One mesh per child, registered whether the child is visible or not;
    // false.
    bool onRegisterSceneNode() override;
    void render(void*) override {}
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    zorvex::u32 getType() const override { return zorvex::scene::ESNT_ANY; }

private:
    zorvex::core::aabbox3d<float> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};
