/*
 * Implements the video driver interface without drawing anything. Buffers and textures are created
 * as real objects, so loading code can run against them, while render buffers, render targets and
 * screenshots come back null. Both constructors finish their base first and then push an initial
 * framebuffer as the render target. Transforms are merely stored and handed back.
 */
#include "zorvex/video/CNullDriver.h"

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/stringc.h"
#include "zorvex/video/IShaderManager.h"

namespace zorvex::video {

IBuffer* CNullDriver::CBuffer::cloneImpl() const
{
    return new (memory::EMH_DEFAULT)
        CBuffer(getType(), getUsage(), getSize(), getData(), hasFlag(FLAG_OWNS_DATA));
}

bool CNullDriver::CTexture::bindImpl(bool)
{
    // Nothing is uploaded here, so the pending data and mipmap work is marked as done; the other
    // dirty bits stay as they are.
    m_dirty &= u16(~(DIRTY_DATA | DIRTY_GENERATED_MIPMAPS));
    return false;
}

CNullDriver::CNullDriver(IDevice* device_, const core::dimension2d<s32>& screenSize)
    : IVideoDriver(device_, new (memory::EMH_DEFAULT) CNullShaderManager())
{
    name = "NullDriver";
    vendorInfo = "Not available on this driver.";
    createInitialFramebuffer(screenSize);
    registerGlobalParameters(1, 1, 0);
}

// A null shaderManager_ is replaced by a CNullShaderManager, while the other managers go to the
// base as given. Unlike the constructor above, this one leaves name, vendorInfo and the global
// parameters for its caller to set up.
CNullDriver::CNullDriver(IDevice* device_, const core::dimension2d<s32>& screenSize,
                         IShaderManager* shaderManager_,
                         CMaterialRendererManager* materialRendererManager_,
                         CTextureManager* textureManager_,
                         CGlobalMaterialParameterManager* globalParameters_)
    : IVideoDriver(device_,
                   shaderManager_ ? shaderManager_ : new (memory::EMH_DEFAULT) CNullShaderManager(),
                   materialRendererManager_, textureManager_, globalParameters_)
{
    createInitialFramebuffer(screenSize);
}

CNullDriver::~CNullDriver() = default;

void CNullDriver::createInitialFramebuffer(const core::dimension2d<s32>& screenSize)
{
    // Added with an or, so capabilities the base constructor has already set are kept.
    capabilityFlags |= EVCF_NON_SQUARE_TEXTURES;
    boost::intrusive_ptr<IRenderTarget> screen(new (memory::EMH_DEFAULT) CFramebuffer(this, screenSize));
    pushRenderTarget(screen);
}

void CNullDriver::logRendererName() const
{
    const core::stringw text = core::stringc2stringw(("Using renderer: " + name).c_str());
    core::logWideText(text.c_str(), ELL_INFORMATION);
}

bool CNullDriver::beginScene()
{
    return true;
}

bool CNullDriver::endScene()
{
    return IVideoDriver::endScene();
}

void CNullDriver::setTransform(u32 state, const core::CMatrix4<f32>& matrix)
{
    // A state outside the table is ignored, which keeps the write inside m_transforms.
    if (state < ETS_COUNT)
        m_transforms[state] = matrix;
}

const core::CMatrix4<f32>& CNullDriver::getTransform(u32 state) const
{
    // An invalid state falls back to the world matrix, so the returned reference is always to a
    // stored element: ETS_COUNT, for instance, reads the ETS_WORLD entry.
    return m_transforms[state < ETS_COUNT ? state : u32(ETS_WORLD)];
}

boost::intrusive_ptr<IBuffer> CNullDriver::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                        u32 size, void* data, bool takeOwnership)
{
    return boost::intrusive_ptr<IBuffer>(
        new (memory::EMH_DEFAULT) CBuffer(type, usage, size, data, takeOwnership));
}

boost::intrusive_ptr<IRenderBuffer> CNullDriver::createRenderBuffer(const core::dimension2d<s32>&, u32)
{
    return nullptr;
}

boost::intrusive_ptr<IRenderTarget> CNullDriver::createRenderTarget(const boost::intrusive_ptr<ITexture>&,
                                                                    u32)
{
    // Callers have to handle null here, as there is no offscreen target to fall back on.
    return nullptr;
}

boost::intrusive_ptr<IMultipleRenderTarget> CNullDriver::createMultipleRenderTarget()
{
    return nullptr;
}

boost::intrusive_ptr<CImage> CNullDriver::createScreenShot()
{
    return nullptr;
}

boost::intrusive_ptr<ITexture> CNullDriver::createTextureImpl(const char* textureName,
                                                              const STextureDesc& desc)
{
    return boost::intrusive_ptr<ITexture>(new (memory::EMH_DEFAULT) CTexture(textureName, this, desc));
}

// Hands out a bare pointer, not a counted one as the create methods do.
CNullDriver* createNullDriver(IDevice* device, const core::dimension2d<s32>& screenSize)
{
    return new (memory::EMH_DEFAULT) CNullDriver(device, screenSize);
}

} // namespace zorvex::video
