#pragma once
// The group whose subtree stays out of the full-screen post effect (the
// local player's car goes under it). While a post effect is active it keeps
// the frame's first walk out of its children; the frame walks it again after
// the effect has been applied, so its subtree is drawn over the processed
// image. Without a post effect it is a plain group.
#include "zorvex/core/aabbox3d.h"
#include "zorvex/scene/ISceneNode.h"

class PostEffectExemptSceneNode : public zorvex::scene::ISceneNode {
public:
    PostEffectExemptSceneNode();

    // Registers nothing; true lets the walk into the children.
    bool onRegisterSceneNode() override;
    void render(void*) override {}
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    zorvex::u32 getType() const override { return zorvex::scene::ESNT_ANY; }

private:
    zorvex::core::aabbox3d<float> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};
