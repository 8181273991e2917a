#pragma once
// A corona: a glow quad at the node's place that faces the camera, is drawn
// over everything else and turns about the line of sight by an angle that
// grows linearly with its distance from the camera.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/line3d.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::collada {

class CRootSceneNode;

constexpr u32 ESNT_CORONAS = scene::makeSceneNodeTypeCode('c', 'r', 'n', 's');

class CCoronasSceneNode : public scene::ISceneNode {
public:
    // Answers true when the line from the corona to the camera is blocked.
    using OcclusionTest = bool (*)(const core::line3d<f32>& line);

    struct SVertex {
        f32 position[3];
        f32 texCoord[2];
        f32 normal[3];
        video::SColor color;
    };

    CCoronasSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver, const RecordView<SCorona>& corona,
                      CRootSceneNode* root);
    CCoronasSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<video::CMaterial>& material,
                      const core::dimension2d<f32>& size, video::SColor color);

    // "Width", "Height" and "VColor" (the colour of vertex 0).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    // Recomputes the quad; part 0 draws nothing.
    void render(void* renderData) override;
    const core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }
    u32 getType() const override { return ESNT_CORONAS; }

    // A width or height of 0 becomes 1.
    void setSize(const core::dimension2d<f32>& size);
    const core::dimension2d<f32>& getSize() const { return m_size; }
    void setOcclusionTest(OcclusionTest test) { m_occlusionTest = test; }
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) { m_material = material; }
    const boost::intrusive_ptr<video::CMaterial>& getCoronaMaterial() const { return m_material; }
    f32 getRotationFactor() const { return m_rotationFactor; }
    f32 getRotationOffset() const { return m_rotationOffset; }
    const SVertex* getVertices() const { return m_vertices; }
    // The angle of the last render.
    f32 getLastAngle() const { return m_lastAngle; }

private:
    void setUp(video::IVideoDriver* driver, video::SColor color);

    CColladaDatabase m_database;
    OcclusionTest m_occlusionTest = nullptr;
    f32 m_rotationFactor = 0.f;
    f32 m_rotationOffset = 0.f;
    u32 m_word18 = 0;
    u32 m_word1c = 0;
    bool m_flag = false;
    core::dimension2d<f32> m_size;
    core::aabbox3d<f32> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    boost::intrusive_ptr<video::CMaterial> m_material;
    SVertex m_vertices[4];
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
    f32 m_lastAngle = 0.f;
};

} // namespace zorvex::collada
