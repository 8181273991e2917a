/*
 * Loads a shadow model under a car, then picks the part of it to draw and the pose to draw it in.
 * UpdateShadow stores the height and level of detail and moves the clip; onRegisterSceneNode reads
 * the two stored values, so a race car's shadow stays undrawn until an update has passed a level
 * of 0 or more. Traffic shadows take no animator and register without any update.
 */
#include "render/CarShadowSceneNode.h"

#include "render/RaceSceneManager.h"
#include "world/GameScene.h"
#include "world/SceneUtils.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/scene/ITimelineController.h"

using namespace zorvex;

namespace {

constexpr const char* kDynamicShadowFile = "Objects/Car_dynamic_shadow.bdae";
constexpr const char* kTrafficShadowFile = "Objects/shadow_traffic.bdae";
constexpr const char* kClip = "AUTO_SceneAnims_Range";

} // namespace

CarShadowSceneNode::CarShadowSceneNode(f32, f32, bool isTraffic) : m_isTraffic(isTraffic) {
    setAutomaticCulling(scene::EAC_OFF);
    setVisible(true);
    RaceSceneManager* race = GetRaceSceneManager();
    m_scene = race ? race->AddColladaScene(this, isTraffic ? kTrafficShadowFile : kDynamicShadowFile, !isTraffic,
                                           nullptr, nullptr, nullptr)
                   : nullptr;
    if (m_scene) m_scene->drop();  // the child list keeps it
    if (m_scene && !isTraffic) {
        m_scene->setScale(core::vector3df(0.03f, 0.03f, 0.03f));
        if (!m_scene->getAnimators().empty()) m_animator = *m_scene->getAnimators().begin();
        if (m_animator) {
            m_animator->setCurrentClip(kClip);
            // Spreads the clip over 360 degrees: a clip length of 7200 gives 20 per degree.
            // Without a timeline the factor stays 0.
            if (scene::ITimelineController* timeline = m_animator->getTimeController())
                m_msPerDegree = f32(timeline->getClipLength(0)) / 360.f;
        }
    }
    if (scene::ISceneNode* mesh = scene::FindMeshChildNode(m_scene); mesh && mesh->getMaterialCount() > 0)
        m_material = mesh->getMaterial(0);
    m_lod = -1;
    m_height = 0.f;
}

CarShadowSceneNode::~CarShadowSceneNode() { m_material = nullptr; }

bool CarShadowSceneNode::onRegisterSceneNode() {
    if (!isVisible()) return false;
    setPosition(core::vector3df(0.f, m_height, 0.f));
    // A level below 0, which the constructor sets, gives a race car no name and so nothing to
    // draw; traffic ignores the level.
    const char* name = m_isTraffic ? "shadow" : m_lod > 0 ? "shadow_plane" : m_lod == 0 ? "simple_diffuse_shadow" : nullptr;
    scene::ISceneNode* source = name && m_scene ? m_scene->getSceneNodeFromName(name) : nullptr;
    // A file without the named node or its child registers nothing.
    if (source && !source->getChildren().empty())
        if (scene::CSceneManager* manager = getSceneManager())
            manager->registerNodeForRendering(*source->getChildren().begin(), nullptr, reinterpret_cast<void*>(1),
                                              RaceSceneManager::PASS_ROAD_TRANSPARENT, nullptr, 0x7fffffff);
    return false;
}

void CarShadowSceneNode::UpdateShadow(f32 shadowHeight, s32 lod, scene::ISceneNode* carNode,
                                      const GameScene* carScene) {
    m_height = shadowHeight;
    m_lod = lod;
    // Height and level are stored before this return because registration needs them for the
    // simple shadow too, for which the clip is not moved.
    if (m_lod <= 0) return;
    // A car outside a track (the garage's) is lit from a fixed point.
    core::vector3df light(80000.f, 5000.f, 80000.f);
    if (carScene && carScene->IsTrackScene()) light = carScene->GetSunPosition();
    core::CMatrix4<f32> m = carNode ? carNode->getAbsoluteTransformation() : core::CMatrix4<f32>();
    m.makeInverse();  // left as it is when it cannot be inverted
    m.transformVect(light);
    // Drops the light's height, so just its bearing around the car picks the pose.
    core::vector2df d(light.X, light.Z);
    d.normalize();
    // An angle of 30 becomes -60 and wraps to 300; at 20 per degree the clip jumps to 6000.
    f32 a = f32(d.getAngle()) - 90.f;
    if (a < 0.f) a += 360.f;
    if (m_animator)
        if (scene::ITimelineController* timeline = m_animator->getTimeController())
            timeline->jumpTo(s32(m_msPerDegree * a));
}

void CarShadowSceneNode::SetNeonColor(const video::SColorf& colour) {
    m_neonColor = colour;
    if (!m_material) return;
    // An id of 0xFFFF means the material has no such parameter; the colour is then kept only in
    // m_neonColor.
    const u16 id = m_material->getParameterID("neonColor", 0);
    const f32 values[4] = {colour.r, colour.g, colour.b, colour.a};
    if (id != 0xFFFF) m_material->setParameterFromVector4(id, 0, values);
}
