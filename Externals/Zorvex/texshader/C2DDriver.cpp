// 2D drawing through the driver's 2D primitives with the three 2D materials.
#include "zorvex/video/C2DDriver.h"

#include <cmath>
#include <cstdlib>

#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

const SColor WHITE(255, 255, 255, 255);

} // namespace

// Construction touches no renderer: the materials are created by initialise, which get2DMaterial
// runs on demand. A null driver is accepted, and the drawing calls then do nothing.
C2DDriver::C2DDriver(IVideoDriver* driver) : IReferenceCounted(true), m_driver(driver) {}

C2DDriver::~C2DDriver()
{
    m_plainMaterial.reset();
    m_alphaMaterial.reset();
    m_opaqueMaterial.reset();
}

// The body runs once. m_initialised is set even when there is no driver or renderer manager; the
// materials then stay null, later calls do not try again, and setMaterialTexture and set2DMaterial
// cope with the null handles.
void C2DDriver::initialise()
{
    if (m_initialised)
        return;
    // Instances of the built-in renderers; without the effects file every
    // slot holds the fallback renderer, which draws on without a texture.
    if (CMaterialRendererManager* renderers = m_driver ? m_driver->getMaterialRendererManager() : nullptr) {
        m_plainMaterial = renderers->createMaterialInstance(PLAIN_RENDERER);
        m_alphaMaterial = renderers->createMaterialInstance(ALPHA_RENDERER);
        m_opaqueMaterial = renderers->createMaterialInstance(OPAQUE_RENDERER);
    }
    // The first parameter of semantic "Texture" of each textured material.
    m_alphaTextureParameter = m_alphaMaterial ? m_alphaMaterial->getParameterIDByKey(ESPT_TEXTURE, 0) : u16(0xFFFF);
    // 0xFFFF marks a missing material; setMaterialTexture checks for it before it touches
    // anything.
    m_opaqueTextureParameter = m_opaqueMaterial ? m_opaqueMaterial->getParameterIDByKey(ESPT_TEXTURE, 0) : u16(0xFFFF);
    m_initialised = true;
    ++m_initialisations;
}

// The returned material is shared by the calls with the same useAlpha value, so a later call with
// another texture also changes it for whoever kept the earlier handle. Without a texture the plain
// material comes back and useAlpha has no effect.
boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(const boost::intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha)
{
    initialise();
    if (!texture)
        return m_plainMaterial;
    const boost::intrusive_ptr<CMaterial>& material = useAlpha ? m_alphaMaterial : m_opaqueMaterial;
    setMaterialTexture(material.get(), useAlpha ? m_alphaTextureParameter : m_opaqueTextureParameter, texture);
    return material;
}

// Does not call initialise, so it returns null until that has run.
boost::intrusive_ptr<ITexture> C2DDriver::getMaterialTexture(bool useAlpha) const
{
    const CMaterial* material = (useAlpha ? m_alphaMaterial : m_opaqueMaterial).get();
    boost::intrusive_ptr<ITexture> texture;
    if (material)
        material->getParameter(useAlpha ? m_alphaTextureParameter : m_opaqueTextureParameter, 0, texture);
    return texture;
}

void C2DDriver::setMaterialTexture(CMaterial* material, u16 parameter, const boost::intrusive_ptr<ITexture>& texture)
{
    if (!material || parameter == 0xFFFF)
        return;
    boost::intrusive_ptr<ITexture> current;
    // An unchanged texture returns early, which keeps consecutive quads with one texture in the
    // same batch instead of flushing before each of them.
    if (!material->getParameter(parameter, 0, current) || current == texture)
        return;
    // Quads already in the driver's pending batch use the texture the
    // material holds: they are drawn before it changes.
    if (m_driver)
        m_driver->flushPendingBatch();
    material->setParameter(parameter, 0, texture);
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DMaterial(const boost::intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha)
{
    boost::intrusive_ptr<CMaterial> material = get2DMaterial(texture, useAlpha);
    // Any flush of pending quads has already happened in get2DMaterial, before the driver receives
    // the new material. With no material the driver gets a null handle and 255 in place of a
    // technique.
    if (m_driver)
        m_driver->setMaterial(material, material ? material->getTechnique() : u8(255));
    return material;
}

void C2DDriver::draw2DRectangle(const core::rect<s32>& rect, SColor c0, SColor c1, SColor c2, SColor c3,
                                const core::rect<s32>* clipRect)
{
    // The null texture selects the plain material, so the false has no influence here.
    set2DMaterial(nullptr, false);
    const SColor colors[4] = {c0, c1, c2, c3};
    if (m_driver)
        m_driver->draw2DRectangle(rect, core::rect<s32>(0, 0, 0, 0), colors, clipRect);
}

void C2DDriver::draw2DRectangle(SColor color, const core::rect<s32>& rect, const core::rect<s32>* clipRect)
{
    draw2DRectangle(rect, color, color, color, color, clipRect);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<s32>& destRect,
                            const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                            const SColor* colors, bool useAlpha)
{
    set2DMaterial(texture, useAlpha);
    // Null colors means four white corners; an array that is passed needs four entries as well,
    // since only the bare pointer reaches the driver.
    const SColor white[4] = {WHITE, WHITE, WHITE, WHITE};
    if (m_driver)
        m_driver->draw2DRectangle(destRect, sourceRect, colors ? colors : white, clipRect);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                            const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect, SColor color,
                            bool useAlpha)
{
    // The destination takes the absolute size of the source, so the image is drawn unscaled and a
    // mirrored source still gives an upright destination: a source from X 32 to 0 at position 10
    // covers 10 to 42. sourceRect itself is passed on with its direction intact.
    const core::rect<s32> destRect(position.X, position.Y, position.X + std::abs(sourceRect.getWidth()),
                                   position.Y + std::abs(sourceRect.getHeight()));
    const SColor colors[4] = {color, color, color, color};
    draw2DImage(texture, destRect, sourceRect, clipRect, colors, useAlpha);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position)
{
    // The size is read from the texture, so null draws nothing here, whereas the other overloads
    // fall back to the plain material.
    if (!texture)
        return;
    const core::rect<s32> source(0, 0, s32(texture->getSize().Width), s32(texture->getSize().Height));
    draw2DImage(texture, position, source, nullptr, WHITE, false);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                            const std::vector<core::rect<s32>>& sourceRects, const std::vector<s32>& indices,
                            s32 kerningWidth, const core::rect<s32>* clipRect, SColor color, bool useAlpha)
{
    // Pieces are laid out in a row: with X 10, widths 8 and 6 and a kerningWidth of 1, they start
    // at 10 and 19. A skipped index does not move the position and so leaves no gap.
    core::position2d<s32> at = position;
    for (s32 index : indices) {
        // An index outside the rectangle list draws nothing.
        if (index < 0 || std::size_t(index) >= sourceRects.size())
            continue;
        const core::rect<s32>& source = sourceRects[std::size_t(index)];
        draw2DImage(texture, at, source, clipRect, color, useAlpha);
        at.X += source.getWidth() + kerningWidth;
    }
}

// Sine feeds X and cosine feeds Y, so the first vertex lies at +Y from the center. With center
// (0,0), radius 10 and 4 vertices the points are (0,10), (10,0), (0,-10) and (-10,0).
void C2DDriver::draw2DPolygon(const core::position2d<s32>& center, f32 radius, SColor color, s32 vertexCount)
{
    core::position2d<s32> first(0, 0);
    core::position2d<s32> previous(0, 0);
    for (s32 i = 0; i < vertexCount; ++i) {
        const f32 a = (f32(i) / f32(vertexCount)) * 6.2831855f;
        // The offsets are scaled in single precision and truncated; the
        // sine that falls just short of 1 at a quarter turn becomes 1 as a
        // float, so the axis vertices lie on the circle.
        const core::position2d<s32> vertex(center.X + s32(f32(std::sin(double(a))) * radius),
                                           center.Y + s32(f32(std::cos(double(a))) * radius));
        if (i == 0)
            first = vertex;
        else
            draw2DLine(vertex, previous, color);
        previous = vertex;
    }
    // Closes the outline, since the loop joins only neighbours: four vertices give three lines
    // there and the fourth here.
    draw2DLine(previous, first, color);
}

void C2DDriver::draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end, SColor color)
{
    if (m_driver)
        m_driver->draw2DLine(start, end, color);
}

// Chooses no material, so the quad is drawn with the one the driver already has; set2DMaterial has
// to come first when another is wanted.
void C2DDriver::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                const SColor* cornerColors, const core::rect<s32>* clip)
{
    if (m_driver)
        m_driver->draw2DRectangle(destination, source, cornerColors, clip);
}

void C2DDriver::unbindTextures()
{
    // Pending quads still need the textures that are cleared below. Flushing here, and not through
    // setMaterialTexture, covers both materials with one flush.
    if (m_driver)
        m_driver->flushPendingBatch();
    if (m_alphaMaterial)
        m_alphaMaterial->setParameter(m_alphaTextureParameter, 0, boost::intrusive_ptr<ITexture>());
    if (m_opaqueMaterial)
        m_opaqueMaterial->setParameter(m_opaqueTextureParameter, 0, boost::intrusive_ptr<ITexture>());
}

} // namespace zorvex::video
