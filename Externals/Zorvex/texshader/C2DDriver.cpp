// 2D drawing through the driver's 2D primitives with the three 2D materials.
#include "zorvex/video/C2DDriver.h"

#include <cmath>
#include <cstdlib>

#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

const SColor WHITE(255, 255, 255, 255);

} // namespace

C2DDriver::C2DDriver(IVideoDriver* driver) : IReferenceCounted(true), m_driver(driver) {}

C2DDriver::~C2DDriver()
{
    m_alphaTexture.reset();
    m_opaqueTexture.reset();
    m_plainMaterial.reset();
    m_alphaMaterial.reset();
    m_opaqueMaterial.reset();
}

void C2DDriver::initialise()
{
    if (m_initialised)
        return;
    m_plainMaterial = CMaterial::allocate(m_driver, PLAIN_RENDERER, 0);
    m_alphaMaterial = CMaterial::allocate(m_driver, ALPHA_RENDERER, 0);
    m_opaqueMaterial = CMaterial::allocate(m_driver, OPAQUE_RENDERER, 0);
    // The first parameter of semantic "Texture" of each textured renderer.
    m_alphaTextureParameter = 0;
    m_opaqueTextureParameter = 0;
    m_initialised = true;
    ++m_initialisations;
}

boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(const boost::intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha)
{
    initialise();
    if (!texture)
        return m_plainMaterial;
    boost::intrusive_ptr<ITexture>& slot = useAlpha ? m_alphaTexture : m_opaqueTexture;
    // Quads already in the driver's pending batch use the texture the slot
    // holds: they are drawn before it changes.
    if (slot != texture && m_driver)
        m_driver->flushPendingBatch();
    slot = texture;
    return useAlpha ? m_alphaMaterial : m_opaqueMaterial;
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DMaterial(const boost::intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha)
{
    boost::intrusive_ptr<CMaterial> material = get2DMaterial(texture, useAlpha);
    if (m_driver)
        m_driver->setMaterial(material, material ? material->getTechnique() : u8(255));
    return material;
}

void C2DDriver::draw2DRectangle(const core::rect<s32>& rect, SColor c0, SColor c1, SColor c2, SColor c3,
                                const core::rect<s32>* clipRect)
{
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
    const SColor white[4] = {WHITE, WHITE, WHITE, WHITE};
    if (m_driver)
        m_driver->draw2DRectangle(destRect, sourceRect, colors ? colors : white, clipRect);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                            const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect, SColor color,
                            bool useAlpha)
{
    const core::rect<s32> destRect(position.X, position.Y, position.X + std::abs(sourceRect.getWidth()),
                                   position.Y + std::abs(sourceRect.getHeight()));
    const SColor colors[4] = {color, color, color, color};
    draw2DImage(texture, destRect, sourceRect, clipRect, colors, useAlpha);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position)
{
    if (!texture)
        return;
    const core::rect<s32> source(0, 0, s32(texture->getSize().Width), s32(texture->getSize().Height));
    draw2DImage(texture, position, source, nullptr, WHITE, false);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                            const std::vector<core::rect<s32>>& sourceRects, const std::vector<s32>& indices,
                            s32 kerningWidth, const core::rect<s32>* clipRect, SColor color, bool useAlpha)
{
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

void C2DDriver::draw2DPolygon(const core::position2d<s32>& center, f32 radius, SColor color, s32 vertexCount)
{
    core::position2d<s32> first(0, 0);
    core::position2d<s32> previous(0, 0);
    for (s32 i = 0; i < vertexCount; ++i) {
        const f32 a = (f32(i) / f32(vertexCount)) * 6.2831855f;
        // Rounded, not truncated: sin and cos of the single-precision angle
        // fall just short of 1 at the quarter turns, which truncation would
        // turn into a vertex one pixel inside the circle.
        const core::position2d<s32> vertex(center.X + s32(std::lround(std::sin(double(a)) * radius)),
                                           center.Y + s32(std::lround(std::cos(double(a)) * radius)));
        if (i == 0)
            first = vertex;
        else
            draw2DLine(vertex, previous, color);
        previous = vertex;
    }
    draw2DLine(previous, first, color);
}

void C2DDriver::draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end, SColor color)
{
    if (m_driver)
        m_driver->draw2DLine(start, end, color);
}

void C2DDriver::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                const SColor* cornerColors, const core::rect<s32>* clip)
{
    if (m_driver)
        m_driver->draw2DRectangle(destination, source, cornerColors, clip);
}

void C2DDriver::unbindTextures()
{
    if (m_driver)
        m_driver->flushPendingBatch();
    m_alphaTexture.reset();
    m_opaqueTexture.reset();
}

} // namespace zorvex::video
