/*
 * Keeps debug shapes between frames and draws them with one shared material. The Add functions
 * only store heap records; onRegisterSceneNode queues the node for the solid pass, and render then
 * sets the material once and walks the three lists.
 */
#include "render/DebugPrimitivesSceneNode.h"

#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

// The bounding box stays a point at the origin whatever is added, so culling by it would not
// follow the shapes.
DebugPrimitivesSceneNode::DebugPrimitivesSceneNode() : ISceneNode(-1) { setAutomaticCulling(0); }

// The lists go with the node; their records only with Clear.
DebugPrimitivesSceneNode::~DebugPrimitivesSceneNode() = default;

void DebugPrimitivesSceneNode::AddTriangle(const core::triangle3d<f32>& triangle, video::SColor colour) {
    m_triangles.emplace_back(new Triangle{triangle, colour});
}

void DebugPrimitivesSceneNode::AddLine(const core::vector3df& start, const core::vector3df& end,
                                       video::SColor colour) {
    m_lines.emplace_back(new Line{start, end, colour});
}

void DebugPrimitivesSceneNode::AddBox(const core::aabbox3d<f32>& box, video::SColor colour) {
    m_boxes.emplace_back(new BoxRecord{box, colour});
}

// The records are freed before the vectors are emptied, so no list keeps a dangling pointer into
// the next render.
void DebugPrimitivesSceneNode::Clear() {
    for (Triangle* triangle : m_triangles) delete triangle;
    for (Line* line : m_lines) delete line;
    for (BoxRecord* box : m_boxes) delete box;
    m_triangles.clear();
    m_lines.clear();
    m_boxes.clear();
}

bool DebugPrimitivesSceneNode::onRegisterSceneNode() {
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, scene::ESNRP_SOLID, nullptr, 0x7FFFFFFF);
    return true;
}

void DebugPrimitivesSceneNode::render(void*) {
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver) return;
    // The shared material of built-in renderer 0, "Unlit Non Textured",
    // reset to its defaults (the manager's own ids follow creation order).
    video::CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    const boost::intrusive_ptr<video::CMaterial> material =
        manager ? manager->getMaterialInstance(manager->getBuiltInMaterialRendererID(0), true) : nullptr;
    if (material) {
        // The lookup is done once even when it fails: the id then stays 0xFFFF and the colour step
        // is skipped on later draws.
        if (!m_colourLookedUp) {
            m_colourId = material->getParameterIDByKey(6);
            m_colourLookedUp = true;
        }
        if (m_colourId != 0xFFFF) {
            // The parameter may be declared as four floats or as a colour, so its type picks the
            // setter. It is written on each draw because the material has just been reset.
            const video::SShaderParameterDef* def = material->getRenderer()->getParameterDef(m_colourId);
            if (def && def->ValueType == video::ESPVT_FLOAT4)
                material->setParameter(m_colourId, 0, core::vector4d<f32>(1.f, 0.f, 0.f, 0.8f));
            else
                material->setParameterColor(m_colourId, 0, video::SColor(180, 255, 0, 0));
        }
        driver->setMaterial(material, material->getTechnique());
    }
    // The shapes are not relative to this node: the identity overwrites whatever placement it had.
    setAbsoluteTransformation(core::CMatrix4<f32>());
    for (const auto& t : m_triangles) driver->draw3DTriangle(t->Shape, t->Colour);
    for (const auto& l : m_lines) driver->draw3DLine(l->Start, l->End, l->Colour);
    for (const auto& b : m_boxes) driver->draw3DBox(b->Shape, b->Colour);
}
