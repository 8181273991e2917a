/*
 * Renders the race into an off-screen texture and draws that texture back through the selected
 * kind's material. Construction builds the two targets and one object of each kind; after that a
 * frame calls BeginFrame, draws its scene and calls Apply, in that order, because BeginFrame may
 * leave a render target pushed that Apply has to pop. m_captured carries that fact from one to the
 * other. The capture area follows from m_screenSize, m_sizeFactor and m_scale, so a change of
 * window size or scale goes through BuildTargets or SetScale, which also rewrite the quad.
 */
#include "render/PostEffectManager.h"

#include "application/GraphicsQuality.h"
#include "render/FullScreenQuad.h"
#include "render/RaceSceneManager.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr const char* kEffectFile = "PostEffect.bdae";
constexpr const char* kTextureNames[2] = {"RTT_1", "RTT_2"};

// The factor counts tenths of the window's size and is divided by 10 wherever it is used: a 1280
// by 720 window gets 1152 by 648 targets at 9 and 1536 by 864 at 12.
int SizeFactorForQuality(int level) { return level == 2 || level == 8 || level == 11 || level == 12 ? 12 : 9; }

// The capture targets are made without mipmaps, whenever they are made; the
// driver's texture-creation flag is put back as it was.
class MipmapsOff {
public:
    explicit MipmapsOff(video::IVideoDriver& driver)
        : m_driver(driver), m_was(driver.getFeatureFlag(video::EVFF_MIPMAPS)) {
        m_driver.setFeatureFlag(video::EVFF_MIPMAPS, false);
    }
    // Runs on each way out of the scope, so the early returns in BuildTargets also put the flag
    // back.
    ~MipmapsOff() { m_driver.setFeatureFlag(video::EVFF_MIPMAPS, m_was); }
    MipmapsOff(const MipmapsOff&) = delete;
    MipmapsOff& operator=(const MipmapsOff&) = delete;

private:
    video::IVideoDriver& m_driver;
    bool m_was;
};

} // namespace

PostEffectManager::PostEffectManager(scene::ISceneManager* sceneManager) : m_sceneManager(sceneManager) {
    video::IVideoDriver* driver = Driver();
    m_sizeFactor = SizeFactorForQuality(GetGraphicsQualityLevel());
    if (driver) {
        // Held off for the whole block, effect loading included. BuildTargets has its own
        // MipmapsOff, which finds the flag already off here and leaves it off; the value read here
        // is put back at the end.
        const bool mipmaps = driver->getFeatureFlag(video::EVFF_MIPMAPS);
        driver->setFeatureFlag(video::EVFF_MIPMAPS, false);
        BuildTargets(BackBufferSize());
        // m_scale starts at 0, so BuildTargets left the scale alone and this first call is what
        // writes the quad.
        SetScale(1.f);

        collada::CColladaDatabase effects(kEffectFile, nullptr);
        for (int id = 0; id < kPostEffectKindCount; ++id) {
            m_effects[id] = CreatePostEffect(id);
            boost::intrusive_ptr<video::CMaterial> material;
            // A kind whose effect cannot be made is still created, with a null material;
            // BeginFrame then captures nothing while it is selected.
            if (effects) {
                boost::intrusive_ptr<video::CMaterialRenderer> renderer =
                    effects.constructEffect(driver, GetPostEffectMaterialName(id));
                if (renderer) material = video::CMaterial::allocate(renderer);
            }
            m_effects[id]->Init(material);
            BindSourceTexture(material.get(), m_textures[0]);
        }
        driver->setFeatureFlag(video::EVFF_MIPMAPS, mipmaps);
    } else {
        for (int id = 0; id < kPostEffectKindCount; ++id) {
            m_effects[id] = CreatePostEffect(id);
            m_effects[id]->Init(nullptr);
        }
    }
}

PostEffectManager::~PostEffectManager() {
    for (auto& effect : m_effects) effect.reset();
    ReleaseTargets();
}

video::IVideoDriver* PostEffectManager::Driver() const {
    auto* manager = dynamic_cast<scene::CSceneManager*>(m_sceneManager);
    return manager ? manager->getVideoDriver() : nullptr;
}

core::dimension2d<s32> PostEffectManager::BackBufferSize() const {
    video::IVideoDriver* driver = Driver();
    if (!driver) return {0, 0};
    // The window's own target is asked first because the current render target may be an
    // off-screen one.
    if (video::IVideoDriver::IFramebuffer* screen = driver->getScreenTarget()) return screen->getSize();
    return driver->getCurrentRenderTargetSize();
}

void PostEffectManager::ReleaseTargets() {
    m_quad = nullptr;
    m_quadBuffer = nullptr;
    m_depthBuffer = nullptr;
    for (int i = 0; i < 2; ++i) {
        m_textures[i] = nullptr;
        m_targets[i] = nullptr;
    }
}

void PostEffectManager::BuildTargets(const core::dimension2d<s32>& screen) {
    video::IVideoDriver* driver = Driver();
    video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    // Released before the checks below, so each early return leaves HasTargets false rather than
    // targets of the old size.
    ReleaseTargets();
    m_screenSize = screen;
    m_targetSize = core::dimension2d<s32>(screen.Width * m_sizeFactor / 10, screen.Height * m_sizeFactor / 10);
    if (!driver || !textures || m_targetSize.Width < 1 || m_targetSize.Height < 1) return;
    const MipmapsOff mipmapsOff(*driver);
    // Textures of the names made for another size (an earlier window) leave
    // the texture manager; one of the right size is reused.
    const core::dimension2d<u32> size(u32(m_targetSize.Width), u32(m_targetSize.Height));
    for (const char* name : kTextureNames) {
        const u16 id = textures->getTextureId(name);
        const boost::intrusive_ptr<video::ITexture>& existing = textures->getTexture(id);
        if (existing && existing->getSize() != size) textures->removeTexture(id, true);
    }

    // Built in locals and stored only when both are complete, so HasTargets needs to look at
    // target 0 alone.
    std::array<boost::intrusive_ptr<video::IMultipleRenderTarget>, 2> targets;
    std::array<boost::intrusive_ptr<video::ITexture>, 2> colours;
    boost::intrusive_ptr<video::IRenderBuffer> depth = driver->createRenderBuffer(m_targetSize, video::EPF_DEPTH16);
    for (int i = 0; i < 2; ++i) {
        targets[i] = driver->createMultipleRenderTarget();
        if (!targets[i]) return;  // the driver makes no off-screen targets
        colours[i] = textures->addTexture(size, kTextureNames[i], video::EPF_R8G8B8A8, true);
        if (!colours[i]) return;
        colours[i]->setMinFilter(1);
        colours[i]->setMagFilter(1);
        colours[i]->setWrapU(2);
        colours[i]->setWrapV(2);
        colours[i]->setWrapW(2);
        targets[i]->addAttachment(0, colours[i], 0, 0);
        if (depth) targets[i]->addAttachment(1, depth);
    }
    m_targets = targets;
    m_textures = colours;
    m_depthBuffer = depth;
    m_quadBuffer = CreateQuadBuffer(driver, g_isIntelGpu ? video::EBU_DYNAMIC : video::EBU_CLIENT);
    m_quad = CreateQuadStreams(m_quadBuffer);
    m_quadRect = m_sourceRect = m_captureViewport = core::rect<s32>(0, 0, screen.Width, screen.Height);
    if (m_scale != 0.f) {
        // A rebuild at another size keeps the scale.
        const float scale = m_scale;
        // SetScale returns at once for an unchanged value, so the scale is zeroed to make it
        // recompute the rectangles for the new size.
        m_scale = 0.f;
        SetScale(scale);
    }
}

void PostEffectManager::SetScale(float scale) {
    if (scale == m_scale) return;
    m_scale = scale;
    const int w = m_screenSize.Width, h = m_screenSize.Height;
    // The scene fills only this part of the target, and WriteQuad samples the same part. At 1280
    // by 720, factor 9 and scale 0.5 it is 576 by 324 of 1152 by 648, so the quad's texture
    // coordinates run to 0.5 and the image is stretched over the whole window.
    m_sourceRect = m_captureViewport =
        core::rect<s32>(0, 0, s32(float(w) * scale * float(m_sizeFactor) / 10.0f),
                        s32(float(h) * scale * float(m_sizeFactor) / 10.0f));
    m_screenViewport = core::rect<s32>(0, 0, w, h);
    m_quadRect = m_screenViewport;
    WriteQuad();
}

void PostEffectManager::WriteQuad() {
    if (!m_quadBuffer || m_targetSize.Width < 1 || m_targetSize.Height < 1) return;
    const float tw = float(m_targetSize.Width), th = float(m_targetSize.Height);
    const core::rect<f32> uv(float(m_sourceRect.UpperLeftCorner.X) / tw, float(m_sourceRect.UpperLeftCorner.Y) / th,
                             float(m_sourceRect.LowerRightCorner.X) / tw, float(m_sourceRect.LowerRightCorner.Y) / th);
    const core::rect<f32> position(float(m_quadRect.UpperLeftCorner.X), float(m_quadRect.UpperLeftCorner.Y),
                                   float(m_quadRect.LowerRightCorner.X), float(m_quadRect.LowerRightCorner.Y));
    WriteQuadVertices(m_quadBuffer, position, uv);
}

PostEffect* PostEffectManager::GetEffect(int id) const {
    return id >= 0 && id < kPostEffectKindCount ? m_effects[id].get() : nullptr;
}

void PostEffectManager::SetEffect(int id) {
    if (id < 0 || id >= kPostEffectKindCount) {
        Disable();
        return;
    }
    // OnActivate therefore runs on a change of kind only; a Flash has to be left and selected
    // again to capture another frame.
    if (id == m_effectId) return;
    m_effectId = id;
    m_effects[id]->OnActivate();
}

void PostEffectManager::Disable() {
    m_effectId = 0;
    if (auto* race = dynamic_cast<RaceSceneManager*>(m_sceneManager)) race->SetPostEffectActive(false);
}

void PostEffectManager::BeginFrame() {
    m_captured = false;
    video::IVideoDriver* driver = Driver();
    if (!driver || !HasTargets()) return;
    // A window of another size (a full-screen toggle) gets targets of its own.
    const core::dimension2d<s32> screen = BackBufferSize();
    if (screen != m_screenSize) {
        BuildTargets(screen);
        if (!HasTargets()) return;
    }
    m_pingPong ^= 1;
    PostEffect* effect = GetCurrentEffect();
    if (!effect || !effect->GetMaterial() || !effect->IsCapturing()) return;
    // From here to Apply the target stays pushed; the clear comes after the push so that it
    // reaches the target and not the window.
    driver->pushRenderTarget(m_targets[m_pingPong]);
    driver->getCurrentRenderTarget()->setViewport(m_captureViewport);
    driver->clearBuffers(3);
    m_captured = true;
}

void PostEffectManager::Apply() {
    video::IVideoDriver* driver = Driver();
    if (!driver || m_effectId == -1 || !HasTargets()) return;
    // A frame that was not captured (a "Flash" after its one frame) is drawn
    // straight into the window and stays as drawn: the capture of the current
    // index is a frame or two old, and the ping-pong flips it every frame, so
    // drawing it would cover the race with two stale frames in turn.
    if (m_captured) {
        m_captured = false;
        // Back to the previous target first, so the quad lands there and the texture it samples is
        // no longer being drawn into.
        driver->popRenderTarget();
        PostEffect* effect = GetCurrentEffect();
        const boost::intrusive_ptr<video::CMaterial>& material = effect->GetMaterial();
        driver->beginScene2D();
        effect->Update();
        BindSourceTexture(material.get(), m_textures[m_pingPong]);
        driver->setMaterial(material, material->getTechnique());
        driver->getCurrentRenderTarget()->setViewport(m_screenViewport);
        const bool depthMask = driver->getDepthMask();
        driver->setDepthMask(false);
        driver->setFeatureFlag(video::EVFF_BATCHING, false);
        if (g_isIntelGpu) m_quadBuffer->markDirty();
        driver->draw(m_quad, video::CPrimitiveStream(video::EPT_TRIANGLE_STRIP, 0, 4));
        driver->setFeatureFlag(video::EVFF_BATCHING, true);
        driver->setDepthMask(depthMask);
        driver->endScene2D();
    }
    auto* race = dynamic_cast<RaceSceneManager*>(m_sceneManager);
    // With the race flag on, the exempt pass draws next over the finished image, so it starts from
    // an empty depth buffer and nothing drawn earlier can hide it. Otherwise only a pending
    // request clears, once; the first Apply that gets here has one.
    if (m_depthClearPending || (race && race->IsPostEffectActive())) {
        driver->clearBuffers(2);
        m_depthClearPending = false;
    }
}
