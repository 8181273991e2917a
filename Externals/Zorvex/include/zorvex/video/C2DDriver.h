#pragma once
// 2D drawing on top of a video driver: images, rectangles, regular polygons
// and lines, turned into the driver's two 2D primitives (draw2DRectangle and
// draw2DLine) with the right one of three 2D materials made current first.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {

class IVideoDriver;

class C2DDriver : public IReferenceCounted
{
public:
    // The built-in renderers (indices of the renderer manager's built-in
    // table) the three 2D materials are instances of.
    static constexpr u16 PLAIN_RENDERER = 4;  // "Unlit Non Textured Blend No Depth"
    static constexpr u16 ALPHA_RENDERER = 10; // "Unlit Textured Blend Texture Alpha No Culling No Depth"
    static constexpr u16 OPAQUE_RENDERER = 7; // "Unlit Textured Blend No Depth"

    // Holds one reference for its creator.
    explicit C2DDriver(IVideoDriver* driver);
    ~C2DDriver() override;

    boost::intrusive_ptr<CMaterial> get2DMaterial(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    boost::intrusive_ptr<CMaterial> set2DMaterial(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);

    void draw2DRectangle(const core::rect<s32>& rect, SColor c0, SColor c1, SColor c2, SColor c3,
                         const core::rect<s32>* clipRect = nullptr);
    void draw2DRectangle(SColor color, const core::rect<s32>& rect, const core::rect<s32>* clipRect = nullptr);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<s32>& destRect,
                     const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = nullptr,
                     const SColor* colors = nullptr, bool useAlpha = false);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                     const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                     SColor color = SColor(255, 255, 255, 255), bool useAlpha = false);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                     const std::vector<core::rect<s32>>& sourceRects, const std::vector<s32>& indices,
                     s32 kerningWidth = 0, const core::rect<s32>* clipRect = nullptr,
                     SColor color = SColor(255, 255, 255, 255), bool useAlpha = false);
    void draw2DPolygon(const core::position2d<s32>& center, f32 radius, SColor color = SColor(100, 255, 255, 255),
                       s32 vertexCount = 10);
    // Forwarded unchanged to the driver.
    void draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end, SColor color);
    void draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                         const SColor* cornerColors, const core::rect<s32>* clip);
    // Flushes the driver's pending batch and empties the texture slots.
    void unbindTextures();

    bool isInitialised() const { return m_initialised; }
    const boost::intrusive_ptr<CMaterial>& getPlainMaterial() const { return m_plainMaterial; }
    const boost::intrusive_ptr<CMaterial>& getAlphaMaterial() const { return m_alphaMaterial; }
    const boost::intrusive_ptr<CMaterial>& getOpaqueMaterial() const { return m_opaqueMaterial; }
    // The texture parameter (semantic "Texture", element 0) of the alpha or
    // the opaque material; 0xFFFF when its renderer has none.
    u16 getAlphaTextureParameter() const { return m_alphaTextureParameter; }
    u16 getOpaqueTextureParameter() const { return m_opaqueTextureParameter; }
    // The texture the alpha or the opaque material holds (null: none, or no
    // texture parameter).
    boost::intrusive_ptr<ITexture> getMaterialTexture(bool useAlpha) const;
    // Number of times the materials were created.
    u32 getInitialisationCount() const { return m_initialisations; }

private:
    void initialise();
    // Puts the texture in the material's texture parameter, drawing what the
    // driver holds in its pending batch first when it changes.
    void setMaterialTexture(CMaterial* material, u16 parameter, const boost::intrusive_ptr<ITexture>& texture);

    IVideoDriver* m_driver; // not counted
    boost::intrusive_ptr<CMaterial> m_plainMaterial;
    boost::intrusive_ptr<CMaterial> m_alphaMaterial;
    u16 m_alphaTextureParameter = 0xFFFF;
    boost::intrusive_ptr<CMaterial> m_opaqueMaterial;
    u16 m_opaqueTextureParameter = 0xFFFF;
    bool m_initialised = false;
    u32 m_initialisations = 0;
};

} // namespace zorvex::video
