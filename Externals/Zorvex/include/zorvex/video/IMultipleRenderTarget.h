#pragma once
// A render target with up to four colour attachments and depth and stencil
// attachments, each a texture (with cube face and mip level) or a render
// buffer. Attachment types: 0 colour, 1 depth, 2 stencil, 3 depth-stencil
// (one packed object serving as both).
#include <boost/intrusive_ptr.hpp>

#include "zorvex/video/IRenderBuffer.h"
#include "zorvex/video/IRenderTarget.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {

class IMultipleRenderTarget : public IRenderTarget
{
public:
    using IRenderTarget::IRenderTarget;

    // The pixel format the colour attachments share (EPF_UNKNOWN without any).
    virtual u32 getColorAttachmentFormat() const = 0;
    virtual bool addAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer) = 0;
    virtual bool addAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face, u8 level) = 0;
    // Replaces the colour attachment at an index, or the depth/stencil one.
    virtual bool setAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer, u32 index) = 0;
    virtual bool setAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face, u8 level,
                               u32 index) = 0;
    // Colour: the number of colour attachments; otherwise 1 when one exists.
    virtual u32 getAttachmentCount(u32 type) const = 0;
    virtual bool removeAttachment(u32 type, u32 index) = 0;
};

} // namespace zorvex::video
