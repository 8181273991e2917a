/*
 * Captures drawing in a texture and copies that texture back over the view. The constructor makes
 * the texture, target and copy material and clears the target once; after that Bind pushes the
 * target on the driver and Unbind pops it, so the calls must come in pairs. Draw builds its quad
 * anew on each call, so it follows the current view size. A step that fails leaves its member
 * null, and the later methods test those members instead of a state flag.
 */
#include "render/MrtPostEffect.h"

#include <cstdio>
#include <string>

#include "application/Application.h"
#include "application/GraphicsQuality.h"
#include "application/Game.h"
#include "render/FullScreenQuad.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

int MrtPostEffect::s_nameCounter = 0;
int MrtPostEffect::s_nameLimit = 0;

namespace {

std::string TargetName(int number) {
    char name[40];
    std::snprintf(name, sizeof name, "MRTColorTargetRTT%d", number);
    return name;
}

} // namespace

MrtPostEffect::MrtPostEffect(int width, int height, bool /*powerOfTwo*/) {
    Application* app = Application::GetInstance();
    // One side below 1 replaces both: a request of 0 by 600 does not keep its 600. Without an
    // application the size stays as it is, and the check further down ends the setup.
    if ((width < 1 || height < 1) && app) {
        width = app->GetVirtualWidth();
        height = app->GetVirtualHeight();
    }
    const int w = width, h = height;
    m_viewport = core::rect<s32>(0, 0, w, h);
    // Integer division: a width of 800 gives 800 / 15 = 53, so the rectangle runs from -53 to 800
    // while the viewport still starts at 0.
    m_displayRect = core::rect<f32>(f32(-(w / 15)), 0.f, f32(w), f32(h));
    m_texCoordRect = core::rect<f32>(0.f, 0.f, 1.f, 1.f);

    video::IVideoDriver* driver = Driver();
    video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures || w < 1 || h < 1) return;
    // The driver's mipmap switch is turned off while the texture is made and put back at the end.
    // The early return above comes before the change, so it cannot leave the switch off.
    const bool mipmaps = driver->getFeatureFlag(video::EVFF_MIPMAPS);
    driver->setFeatureFlag(video::EVFF_MIPMAPS, false);

    // The running number goes back to 0 once it reaches the limit.
    const std::string name = TargetName(s_nameCounter);
    // The counter is shared by all instances. With a limit of 3 the numbers run 0, 1, 2, 0; with a
    // limit of 0 or 1 each target gets number 0.
    if (++s_nameCounter >= s_nameLimit) s_nameCounter = 0;
    m_texture = textures->addTexture(core::dimension2d<u32>(u32(w), u32(h)), name.c_str(), video::EPF_R8G8B8A8, true);
    if (m_texture) {
        m_texture->setMinFilter(u32(m_filter));
        m_texture->setMagFilter(u32(m_filter));
        m_texture->setWrapU(2);
        m_texture->setWrapV(2);
        m_texture->setWrapW(2);
        m_target = driver->createMultipleRenderTarget();
        if (m_target) m_target->addAttachment(0, m_texture, 0, 0);
    }

    collada::CColladaDatabase effects("PostEffect.bdae", nullptr);
    if (effects) {
        boost::intrusive_ptr<video::CMaterialRenderer> renderer = effects.constructEffect(driver, "Null");
        if (renderer) m_material = video::CMaterial::allocate(renderer);
        BindSourceTexture(m_material.get(), m_texture);
    }
    driver->setFeatureFlag(video::EVFF_MIPMAPS, mipmaps);
    // A new texture has no defined content, so it is cleared before anyone can draw it. Clear is
    // virtual, but during construction this class's own version runs.
    Clear();
}

MrtPostEffect::~MrtPostEffect() {
    // The texture comes off the target, and the material's parameters are reset, before the
    // texture manager is asked to remove it.
    if (m_target) m_target->removeAttachment(0, 0);
    if (m_material) m_material->resetParameters();
    video::IVideoDriver* driver = Driver();
    if (m_texture && driver && driver->getTextureManager()) driver->getTextureManager()->removeTexture(m_texture);
    m_quad = nullptr;
    m_quadBuffer = nullptr;
    m_material = nullptr;
    m_texture = nullptr;
    m_target = nullptr;
}

video::IVideoDriver* MrtPostEffect::Driver() const { return GetVideoDriver(); }

void MrtPostEffect::Bind(bool clear) {
    video::IVideoDriver* driver = Driver();
    // Unbind makes the same test, so without a target nothing is pushed and nothing is popped.
    if (!driver || !m_target) return;
    driver->pushRenderTarget(m_target);
    m_texture->setMinFilter(u32(m_filter));
    m_texture->setMagFilter(u32(m_filter));
    // Must follow the push, since the viewport is set on whichever target is current.
    driver->getCurrentRenderTarget()->setViewport(m_viewport);
    if (clear) {
        driver->setClearColor(video::SColor(0, 0, 0, 0));
        driver->clearBuffers(3);
    }
}

void MrtPostEffect::Unbind() {
    video::IVideoDriver* driver = Driver();
    if (!driver || !m_target) return;
    driver->popRenderTarget();
}

void MrtPostEffect::Clear() {
    Bind(true);
    Unbind();
}

void MrtPostEffect::BuildQuad() {
    video::IVideoDriver* driver = Driver();
    Application* app = Application::GetInstance();
    if (!driver || !app) return;
    // Draw checks the same GPU flag and marks this buffer dirty before drawing.
    m_quadBuffer = CreateQuadBuffer(driver, g_isIntelGpu ? video::EBU_DYNAMIC : video::EBU_STATIC);
    m_quad = CreateQuadStreams(m_quadBuffer);
    const f32 scale = app->GetScale();
    // The quad covers the scaled view whatever the target's size: a virtual 800 by 480 at scale 2
    // gives 1600 by 960, and the texture is stretched to fit.
    const core::rect<f32> position(0.f, 0.f, f32(app->GetVirtualWidth()) * scale, f32(app->GetVirtualHeight()) * scale);
    WriteQuadVertices(m_quadBuffer, position, m_texCoordRect);
    // The four corners' average.
    m_texCoordCentre = core::vector2d<f32>(0.f, 0.f);
    const f32 us[4] = {m_texCoordRect.LowerRightCorner.X, m_texCoordRect.LowerRightCorner.X,
                       m_texCoordRect.UpperLeftCorner.X, m_texCoordRect.UpperLeftCorner.X};
    const f32 vs[4] = {m_texCoordRect.LowerRightCorner.Y, m_texCoordRect.UpperLeftCorner.Y,
                       m_texCoordRect.LowerRightCorner.Y, m_texCoordRect.UpperLeftCorner.Y};
    // Each corner counts a quarter: for the rectangle 0, 0, 1, 1 both sums are 2 * 0.25, giving
    // (0.5, 0.5).
    for (int i = 0; i < 4; ++i) m_texCoordCentre += core::vector2d<f32>(us[i], vs[i]) * 0.25f;
}

void MrtPostEffect::Draw() {
    video::IVideoDriver* driver = Driver();
    if (!driver || !m_material) return;
    BuildQuad();
    if (!m_quad) return;
    driver->beginScene2D();
    driver->setMaterial(m_material, m_material->getTechnique());
    // The quad must not write depth over what is already there; the caller's setting is saved and
    // put back after the draw.
    const bool depthMask = driver->getDepthMask();
    driver->setDepthMask(false);
    if (g_isIntelGpu) m_quadBuffer->markDirty();
    driver->draw(m_quad, video::CPrimitiveStream(video::EPT_TRIANGLE_STRIP, 0, 4));
    driver->setDepthMask(depthMask);
    driver->endScene2D();
}
