#pragma once
// The track's sun dressing. Each frame one additive draw puts camera-facing
// quads from the "rainbow_01.tga" atlas at and around the sun: a glow, a
// horizontal streak and, while the sun is near the middle of the view, three
// lens-flare ghosts along the line from the sun through the view's centre.
// The node also owns the rainbow model, kept far ahead of the camera in the
// sun's direction, brightened as the camera looks at the sun, and shrunk in
// or grown out for a few frames when it enters or leaves the view.
#include <boost/intrusive_ptr.hpp>

#include "render/CustomEffectsBatch.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"

namespace zorvex::video {
class IVideoDriver;
}
namespace zorvex::scene {
class ICameraSceneNode;
}

class RainbowSceneNode : public zorvex::scene::ISceneNode {
public:
    static constexpr zorvex::u32 kType = zorvex::scene::makeSceneNodeTypeCode('b', 'i', 'l', 'l');
    static constexpr int kQuadCount = 6;

    enum RainbowStates { RAINBOW_SHOWN = 0, RAINBOW_HIDDEN = 1, RAINBOW_ENTERING = 2, RAINBOW_LEAVING = 3 };

    RainbowSceneNode(zorvex::video::IVideoDriver* driver, const zorvex::core::vector3df& sunPosition);
    ~RainbowSceneNode() override;

    bool onRegisterSceneNode() override;
    void render(void* data) override;
    const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return m_box; }
    zorvex::u32 getType() const override { return kType; }

    // Writes quad `quad` of size (width, height) × 0.05, kept at that size on
    // screen, facing the camera around `centre`, in `colour`.
    void BuildFacingQuad(int quad, const zorvex::core::vector3df& centre, zorvex::f32 width, zorvex::f32 height,
                         zorvex::video::SColor colour, zorvex::scene::ICameraSceneNode* camera);

    const CustomEffectsVertex* GetVertices() const { return m_vertices; }
    const zorvex::u16* GetIndices() const { return m_indices; }
    // The index count of the last drawn frame (12 or 36).
    zorvex::u32 GetIndexCount() const { return m_indexCount; }
    zorvex::scene::ISceneNode* GetRainbowNode() const { return m_rainbowNode; }
    zorvex::s32 GetRainbowState() const { return m_rainbowState; }
    zorvex::s32 GetRainbowCounter() const { return m_rainbowCounter; }
    // The last "VtxColorMultiplier" given to the rainbow.
    zorvex::f32 GetColorMultiplier() const { return m_colorMultiplier; }
    const boost::intrusive_ptr<zorvex::video::CMaterial>& GetMaterial() const { return m_material; }
    const boost::intrusive_ptr<zorvex::video::CMaterial>& GetRainbowMaterial() const { return m_rainbowMaterial; }

private:
    void updateRainbow(zorvex::scene::ICameraSceneNode* camera, const zorvex::core::vector3df& c,
                       const zorvex::core::vector3df& s, bool nearCentre);
    void setColorMultiplier(zorvex::f32 value);

    zorvex::core::aabbox3d<zorvex::f32> m_box{0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    CustomEffectsVertex m_vertices[4 * kQuadCount] = {};
    zorvex::u16 m_indices[6 * kQuadCount] = {};
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_indexBuffer;
    zorvex::core::vector3df m_sunPosition;
    zorvex::scene::ISceneNode* m_rainbowNode = nullptr;
    zorvex::s32 m_rainbowState = RAINBOW_HIDDEN;
    zorvex::s32 m_rainbowCounter = 0;
    boost::intrusive_ptr<zorvex::video::CMaterial> m_rainbowMaterial;
    zorvex::u16 m_colorMultiplierId = 0xFFFF;
    zorvex::f32 m_colorMultiplier = 0.f;
    zorvex::u32 m_indexCount = 0;
};
