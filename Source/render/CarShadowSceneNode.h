#pragma once
// The shadow under one car, parented to the car's scene node. A race car's
// shadow is the animated "Objects/Car_dynamic_shadow.bdae": its clip holds
// the shadow's shape for a full turn of the light around the car, and every
// frame the clip is moved to the time of the sun's direction in the car's
// frame. Near cars draw its node "shadow_plane", far cars
// "simple_diffuse_shadow". A traffic car's shadow is the still
// "Objects/shadow_traffic.bdae", drawn through its node "shadow". The shadow
// mesh is drawn in the road's transparent pass only through this node's
// registration.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/SColor.h"

namespace zorvex::scene {
class ISceneNodeAnimator;
}

class GameScene;

class CarShadowSceneNode : public zorvex::scene::ISceneNode {
public:
    // The two sizes are not used (race cars pass 1.4 and 3.3, traffic 0 and 0).
    CarShadowSceneNode(zorvex::f32 width, zorvex::f32 length, bool isTraffic);
    ~CarShadowSceneNode() override;

    // The race car's per-frame update while the shadow is shown: the car's
    // shadow height (CarPhysics::GetShadowHeight), level of detail, scene
    // node (CarBase::GetLodLevel, GetSceneNode) and the scene it races in,
    // whose sun casts the shadow when it is a track.
    template <class Car>
    void UpdateShadow(Car* car) {
        if (car) UpdateShadow(car->GetShadowHeight(), car->GetLodLevel(), car->GetSceneNode(), car->GetScene());
    }
    void UpdateShadow(zorvex::f32 shadowHeight, zorvex::s32 lod, zorvex::scene::ISceneNode* carNode,
                      const GameScene* carScene);
    // Stores the colour and writes it into the material's "neonColor" when it has one.
    void SetNeonColor(const zorvex::video::SColorf& colour);

    bool onRegisterSceneNode() override;
    void render(void*) override {}
    const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return m_box; }

    zorvex::scene::ISceneNode* GetShadowScene() const { return m_scene; }
    zorvex::scene::ISceneNodeAnimator* GetAnimator() const { return m_animator; }
    zorvex::f32 GetMsPerDegree() const { return m_msPerDegree; }
    const boost::intrusive_ptr<zorvex::video::CMaterial>& GetMaterial() const { return m_material; }
    const zorvex::video::SColorf& GetNeonColor() const { return m_neonColor; }
    zorvex::s32 GetLod() const { return m_lod; }
    bool IsTraffic() const { return m_isTraffic; }
    zorvex::f32 GetHeight() const { return m_height; }

private:
    zorvex::scene::ISceneNode* m_scene = nullptr;
    zorvex::scene::ISceneNodeAnimator* m_animator = nullptr;
    zorvex::f32 m_msPerDegree = 0.f;
    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    zorvex::video::SColorf m_neonColor;
    zorvex::s32 m_lod = -1;
    bool m_isTraffic = false;
    zorvex::f32 m_height = 0.f;
    zorvex::core::aabbox3d<zorvex::f32> m_box{0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
};
