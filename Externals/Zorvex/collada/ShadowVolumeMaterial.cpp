// The material shared by the shadow-volume nodes.
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/scene/IShadowVolumeSceneNode.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::scene {

namespace {

boost::intrusive_ptr<video::CMaterial> g_material;
u32 g_users = 0;
// 255 means no technique. A new technique needs its own 255 here, as an element left out would
// start at 0.
u8 g_techniques[IShadowVolumeSceneNode::ESVT_COUNT] = {255, 255, 255, 255, 255};

} // namespace

// The order must follow the enumeration, since one index serves both names and IDs.
const char* const IShadowVolumeSceneNode::TechniqueNames[ESVT_COUNT] = {
    "DepthPassFirstPass", "DepthPassSecondPass", "DepthFailFirstPass", "DepthFailSecondPass", "DrawShadowZone"};

void IShadowVolumeSceneNode::acquireShadowVolumeMaterial(video::IVideoDriver* driver)
{
    // Only a call that finds no material builds it; others just add a user. The count rises even
    // when building fails, so each acquire needs its release.
    if (!g_material) {
        const collada::CColladaDatabase database("ShadowVolume.bdae", &collada::getDefaultFactory());
        // An unknown effect gives the pink fallback renderer.
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer = database.constructEffect(driver, "ShadowVolume");
        g_material = renderer ? video::CMaterial::allocate(renderer) : nullptr;
        for (u8 t = 0; t < ESVT_COUNT; ++t)
            g_techniques[t] = renderer ? renderer->getTechniqueID(TechniqueNames[t]) : u8(255);
    }
    ++g_users;
}

void IShadowVolumeSceneNode::releaseShadowVolumeMaterial()
{
    if (--g_users != 0)
        return;
    // The swap empties the global before the local frees its reference, so code run by the
    // destruction already sees no material.
    boost::intrusive_ptr<video::CMaterial> material;
    material.swap(g_material);
}

const boost::intrusive_ptr<video::CMaterial>& IShadowVolumeSceneNode::getShadowVolumeMaterial()
{
    return g_material;
}

u8 IShadowVolumeSceneNode::getShadowVolumeTechnique(E_SHADOW_VOLUME_TECHNIQUE technique)
{
    // A technique outside the table gives the same 255 as a missing one.
    return technique < ESVT_COUNT ? g_techniques[technique] : u8(255);
}

u32 IShadowVolumeSceneNode::getShadowVolumeMaterialUsers()
{
    return g_users;
}

} // namespace zorvex::scene
