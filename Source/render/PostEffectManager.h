#pragma once
// The race's full-screen post-processing. While a race frame is drawn the 3D
// scene goes into one of two off-screen colour targets (sharing one depth
// buffer, 0.9 or 1.2 times the window's size); after the 3D passes the
// target is drawn back over the window as one quad through the material of
// the selected effect kind. The targets follow the window's size. Without
// off-screen targets (a driver that makes none) nothing is captured and the
// frame hooks do nothing.
#include <boost/intrusive_ptr.hpp>

#include <array>
#include <memory>

#include "render/PostEffect.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/IMultipleRenderTarget.h"
#include "zorvex/video/IRenderBuffer.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::scene {
class ISceneManager;
}
namespace zorvex::video {
class IVideoDriver;
}

class PostEffectManager {
public:
    explicit PostEffectManager(zorvex::scene::ISceneManager* sceneManager);
    virtual ~PostEffectManager();
    PostEffectManager(const PostEffectManager&) = delete;
    PostEffectManager& operator=(const PostEffectManager&) = delete;

    // Selects a kind (0 to 17); any other id is Disable. The current id
    // again changes nothing.
    void SetEffect(int id);
    // Kind 0 (the image still goes through the target unchanged) and the
    // race scene manager's post-effect flag cleared.
    void Disable();
    int GetCurrentEffectId() const { return m_effectId; }
    PostEffect* GetCurrentEffect() const { return GetEffect(m_effectId); }
    PostEffect* GetEffect(int id) const;
    // The colour texture the last BeginFrame chose (null without targets).
    boost::intrusive_ptr<zorvex::video::ITexture> GetCurrentTexture() const { return m_textures[m_pingPong]; }

    // Around the race frame's 3D passes.
    void BeginFrame();
    void Apply();
    // Sets the capture scale and rebuilds the rectangles and the quad.
    void SetScale(float scale);
    // Makes the next Apply clear the depth buffer once.
    void RequestDepthClear() { m_depthClearPending = true; }

    bool HasTargets() const { return m_targets[0] != nullptr; }
    int GetSizeFactor() const { return m_sizeFactor; }
    zorvex::core::dimension2d<zorvex::s32> GetTargetSize() const { return m_targetSize; }
    const zorvex::core::rect<zorvex::s32>& GetSourceRect() const { return m_sourceRect; }
    const boost::intrusive_ptr<zorvex::video::CVertexStreams>& GetQuad() const { return m_quad; }

private:
    zorvex::video::IVideoDriver* Driver() const;
    zorvex::core::dimension2d<zorvex::s32> BackBufferSize() const;
    // (Re)makes the two targets, their depth buffer and the quad for the
    // back buffer's size (W, H).
    void BuildTargets(const zorvex::core::dimension2d<zorvex::s32>& screen);
    void ReleaseTargets();
    void WriteQuad();

    // Flipped before each capture, so the first frame goes into target 0
    // ("RTT_1") and odd frames always do.
    int m_pingPong = 1;
    zorvex::scene::ISceneManager* m_sceneManager = nullptr;
    int m_effectId = 0;
    std::array<std::unique_ptr<PostEffect>, kPostEffectKindCount> m_effects;
    std::array<boost::intrusive_ptr<zorvex::video::IMultipleRenderTarget>, 2> m_targets;
    std::array<boost::intrusive_ptr<zorvex::video::ITexture>, 2> m_textures;
    boost::intrusive_ptr<zorvex::video::IRenderBuffer> m_depthBuffer;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_quad;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_quadBuffer;
    zorvex::core::rect<zorvex::s32> m_quadRect;
    zorvex::core::rect<zorvex::s32> m_sourceRect;
    zorvex::core::rect<zorvex::s32> m_captureViewport;
    zorvex::core::rect<zorvex::s32> m_screenViewport;
    float m_scale = 0.f;
    bool m_depthClearPending = true;
    int m_sizeFactor = 9;
    // The back buffer's size the targets were made for, and their size.
    zorvex::core::dimension2d<zorvex::s32> m_screenSize{0, 0};
    zorvex::core::dimension2d<zorvex::s32> m_targetSize{0, 0};
    // The running frame went into a target.
    bool m_captured = false;
};
