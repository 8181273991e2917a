#pragma once
// The sky of a track: the sky scene loaded as this node's child, scaled
// uniformly so that its first child's box fits a cube of 10 units, centred
// on the camera every frame (translation only) and drawn by this node in
// the sky pass with depth testing and writing off for its materials.
// Those depth switches live in the materials' renderers, which other
// materials may share; the node hands them back when it goes, so that what
// outlives the race (the in-game menus' models, and through them the front
// end's garage built from the same renderers) draws with depth again.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::scene {
class ISceneNodeAnimator;
}
namespace zorvex::video {
class CMaterial;
class CMaterialRenderer;
}

class SkyboxSceneNode : public zorvex::scene::ISceneNode {
public:
    static constexpr zorvex::u32 kType = zorvex::scene::makeSceneNodeTypeCode('s', 'k', 'y', '_');

    explicit SkyboxSceneNode(const char* path);
    ~SkyboxSceneNode() override;

    // Makes every child of the sky scene visible again.
    void ShowAll();

    bool onRegisterSceneNode() override;
    void render(void* data) override;
    const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return m_box; }
    zorvex::u32 getType() const override { return kType; }

    zorvex::scene::ISceneNode* GetSkyScene() const { return m_skyScene; }
    const zorvex::core::vector3df& GetSkyScale() const { return m_scale; }

private:
    // A renderer pass whose depth testing and/or writing this node switched off.
    struct DepthTaken {
        boost::intrusive_ptr<zorvex::video::CMaterialRenderer> renderer;
        zorvex::u8 technique = 0;
        bool test = false;
        bool write = false;
    };

    void SwitchDepthOff(zorvex::video::CMaterial* material);

    zorvex::core::aabbox3d<zorvex::f32> m_box{0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    zorvex::core::vector3df m_scale{0.f, 0.f, 0.f};
    zorvex::scene::ISceneNode* m_skyScene = nullptr;
    zorvex::scene::ISceneNodeAnimator* m_animator = nullptr;
    std::vector<DepthTaken> m_depthTaken;
};
