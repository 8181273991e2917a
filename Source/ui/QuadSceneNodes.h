#pragma once
// Flat, textured, coloured quads in the 3D scene. A MenuQuadSceneNode holds
// one quad (a front-end menu page shown from its render target); a
// QuadBatchSceneNode holds up to a fixed number of quads filled at run time
// (a car's name tag and marker). Both draw with an "Unlit Textured Blend"
// material from one vertex buffer (position, texture coordinate, colour;
// 24 bytes a vertex) and 16-bit indices, two triangles a quad.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

class Sprite;

struct QuadVertex {
    float x, y, z;
    float u, v;
    zorvex::video::SColor colour;
};
static_assert(sizeof(QuadVertex) == 24, "a quad vertex is 24 bytes");

constexpr zorvex::u32 ESNT_MENU_QUAD = zorvex::scene::makeSceneNodeTypeCode('n', 'v', 'g', 'y');
constexpr zorvex::u32 ESNT_QUAD_BATCH = zorvex::scene::makeSceneNodeTypeCode('n', 'v', 'q', 'b');

// The vertex buffer, index buffer, streams and material both kinds share.
struct QuadGeometry {
    QuadGeometry(int quadCount, bool createMaterial);
    ~QuadGeometry();
    QuadGeometry(const QuadGeometry&) = delete;
    QuadGeometry& operator=(const QuadGeometry&) = delete;

    // Writes quad `quad`'s four positions and texture coordinates.
    void WriteQuad(int quad, const zorvex::core::rect<float>& position, const zorvex::core::rect<float>& texCoords,
                   const zorvex::core::vector3df& offset);
    // Sets the material's texture parameter.
    void SetTexture(const boost::intrusive_ptr<zorvex::video::ITexture>& texture);
    // Draws `indexCount` indices over `vertexCount` vertices with the node's
    // transformation, depth test as given, restoring the driver's setting.
    void Draw(zorvex::scene::ISceneNode& node, zorvex::video::IVideoDriver* driver, int vertexCount, int indexCount,
              bool depthTest);

    QuadVertex* vertices = nullptr;
    zorvex::u16* indices = nullptr;
    boost::intrusive_ptr<zorvex::video::CMaterial> material;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> streams;
    boost::intrusive_ptr<zorvex::video::IBuffer> vertexBuffer;
    boost::intrusive_ptr<zorvex::video::IBuffer> indexBuffer;
};

class MenuQuadSceneNode : public zorvex::scene::ISceneNode {
public:
    explicit MenuQuadSceneNode(zorvex::scene::ISceneNode* parent);
    ~MenuQuadSceneNode() override;

    bool onRegisterSceneNode() override;
    void onAnimate(zorvex::u32 timeMs) override;
    void render(void* renderData) override;
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    boost::intrusive_ptr<zorvex::video::CMaterial> getMaterial(zorvex::u32 index) override;
    zorvex::u32 getMaterialCount() const override { return 1; }
    zorvex::u32 getType() const override { return ESNT_MENU_QUAD; }

    virtual void SetBoundingBox(const zorvex::core::aabbox3d<float>& box) { m_box = box; }
    virtual void SetQuad(const boost::intrusive_ptr<zorvex::video::ITexture>& texture,
                         const zorvex::core::rect<float>& position, const zorvex::core::rect<float>& texCoords,
                         const zorvex::core::vector3df& offset);
    virtual void SetColor(zorvex::video::SColor colour);
    virtual zorvex::video::SColor GetColor() const { return m_colour; }
    virtual const zorvex::core::vector3df& GetOffset() const { return m_offset; }
    virtual const QuadVertex* GetVertices() const { return m_geometry.vertices; }
    virtual const zorvex::u16* GetIndices() const { return m_geometry.indices; }
    virtual void SetDepthTest(bool on) { m_depthTest = on; }

private:
    zorvex::core::aabbox3d<float> m_box{zorvex::core::vector3df(0.0f, 0.0f, 0.0f)};
    QuadGeometry m_geometry{1, true};
    zorvex::core::vector3df m_offset{0.0f, 0.0f, 0.0f};
    bool m_depthTest = true;
    zorvex::video::SColor m_colour{0, 0, 0, 0};
};

class QuadBatchSceneNode : public zorvex::scene::ISceneNode {
public:
    QuadBatchSceneNode(zorvex::scene::ISceneNode* parent, int quadCount, bool createMaterial);
    ~QuadBatchSceneNode() override;

    bool onRegisterSceneNode() override;
    void onAnimate(zorvex::u32 timeMs) override;
    void render(void* renderData) override;
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    boost::intrusive_ptr<zorvex::video::CMaterial> getMaterial(zorvex::u32 index) override;
    zorvex::u32 getMaterialCount() const override { return 1; }
    zorvex::u32 getType() const override { return ESNT_QUAD_BATCH; }

    virtual void SetBoundingBox(const zorvex::core::aabbox3d<float>& box) { m_box = box; }
    virtual bool HasTexture() const { return m_hasTexture; }
    virtual void SetTexture(const boost::intrusive_ptr<zorvex::video::ITexture>& texture);
    // Adds one quad; ignored once the batch holds its quad count.
    virtual void AddQuad(const zorvex::core::rect<float>& position, const zorvex::core::rect<float>& texCoords,
                         const zorvex::core::vector3df& offset);
    virtual void Clear();
    virtual int GetVertexCount() const { return m_vertexCount; }
    virtual void SetDepthTest(bool on) { m_depthTest = on; }

    // The colour of every vertex the batch can hold, used or not.
    void SetColor(zorvex::video::SColor colour);
    zorvex::video::SColor GetColor() const { return m_geometry.vertices[0].colour; }
    const QuadVertex* GetVertices() const { return m_geometry.vertices; }
    const zorvex::u16* GetIndices() const { return m_geometry.indices; }
    // The font or sprite the batch is drawn from (kept for its owner; the
    // batch itself draws whatever quads it is given).
    void SetSprite(Sprite* sprite) { m_sprite = sprite; }
    Sprite* GetSprite() const { return m_sprite; }

private:
    int m_capacity;
    int m_indexCapacity;
    zorvex::core::aabbox3d<float> m_box{zorvex::core::vector3df(0.0f, 0.0f, 0.0f)};
    QuadGeometry m_geometry;
    int m_vertexCount = 0;
    bool m_hasTexture = false;
    bool m_depthTest = true;
    Sprite* m_sprite = nullptr;
};
