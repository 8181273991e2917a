#pragma once
// A self-contained off-screen colour target: one render target with one
// colour texture ("MRTColorTargetRTT<n>", n a running number that starts
// again at 0 at the name limit), the plain copy material ("Null" of
// "PostEffect.bdae") and its own full-screen quad. Bind, draw into it,
// Unbind, then Draw the texture over the screen or hand the texture and its
// rectangles to a textured quad. Without off-screen targets
// (a driver that makes none) Bind and Unbind do nothing.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/rect.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/IMultipleRenderTarget.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {
class IVideoDriver;
}

class MrtPostEffect {
public:
    // A size below 1 either way takes the view's virtual size. The
    // power-of-two request keeps the requested size.
    MrtPostEffect(int width, int height, bool powerOfTwo);
    virtual ~MrtPostEffect();
    MrtPostEffect(const MrtPostEffect&) = delete;
    MrtPostEffect& operator=(const MrtPostEffect&) = delete;

    // Makes the target current; with clear it is cleared to transparent black.
    virtual void Bind(bool clear);
    virtual void Unbind();
    virtual void Clear();
    virtual void BuildQuad();
    // Draws the colour texture over the whole view.
    virtual void Draw();
    virtual boost::intrusive_ptr<zorvex::video::ITexture> GetTexture() const { return m_texture; }
    virtual zorvex::core::rect<zorvex::f32> GetDisplayRect() const { return m_displayRect; }
    virtual zorvex::core::rect<zorvex::f32> GetTexCoordRect() const { return m_texCoordRect; }
    // The filter the next Bind sets on the texture.
    virtual void SetFilter(int mode) { m_filter = mode; }

    // The process-wide name limit, the size of the pool the menus keep: the
    // running number goes back to 0 when it reaches it. The menus keep no
    // more targets alive than that, so no two live targets share a name.
    static void SetNameLimit(int limit) { s_nameLimit = limit; }
    static int GetNameLimit() { return s_nameLimit; }

    const zorvex::core::rect<zorvex::s32>& GetViewport() const { return m_viewport; }
    const zorvex::core::vector2d<zorvex::f32>& GetTexCoordCentre() const { return m_texCoordCentre; }
    const boost::intrusive_ptr<zorvex::video::CMaterial>& GetMaterial() const { return m_material; }

private:
    zorvex::video::IVideoDriver* Driver() const;

    static int s_nameCounter;
    static int s_nameLimit;

    boost::intrusive_ptr<zorvex::video::IMultipleRenderTarget> m_target;
    boost::intrusive_ptr<zorvex::video::ITexture> m_texture;
    int m_filter = 1;
    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_quad;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_quadBuffer;
    zorvex::core::rect<zorvex::s32> m_viewport;
    zorvex::core::vector2d<zorvex::f32> m_texCoordCentre{0.f, 0.f};
    zorvex::core::rect<zorvex::f32> m_displayRect;
    zorvex::core::rect<zorvex::f32> m_texCoordRect;
};
