#pragma once
// The OpenGL work of the driver over a set of OpenGL entry points:
// initialisation, the state setters, textures, buffers, render targets,
// frame and 2D mode. Instantiated once, for the programmable GLSL driver.
#include <vector>

#include "zorvex/video/opengl/CCommonGLDriverBase.h"
#include "zorvex/video/opengl/CProgrammableGLFunctionPointerSet.h"

namespace zorvex::video {

template <class Derived, class FunctionPointerSet>
class CCommonGLDriver : public CCommonGLDriverBase
{
public:
    using Self = CCommonGLDriver<Derived, FunctionPointerSet>;

    // --- resources --------------------------------------------------------
    class CBuffer : public IBuffer
    {
    public:
        CBuffer(Self* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool takeOwnership);
        ~CBuffer() override;
        void bindImpl(bool releaseClientData) override;
        void unbindImpl() override;
        // Re-specifies the hardware copy from the client copy when dirty.
        void upload();
        u32 getName() const { return Name; }
        u32 getTarget() const { return toGL(EGLT_BUFFER_TYPE, getType()); }

    protected:
        void* mapImpl(u32 access) const override;
        void unmapImpl() const override;
        void* getMappedPointerImpl() const override { return Mapping; }
        IBuffer* cloneImpl() const override;

    private:
        bool specify();
        void releaseHardwareCopy();
        Self* Driver;
        u32 Name = 0;
        mutable void* Mapping = nullptr;
    };

    class CTexture : public CTextureBase
    {
    public:
        CTexture(const char* name, Self* driver, const STextureDesc& desc);
        ~CTexture() override;
        u32 getTarget() const { return toGL(EGLT_TEXTURE_TYPE, getType()); }
        void updateParameters() const;
        void updateData(bool create) const;

    protected:
        bool bindImpl(bool releaseClientData) override;
        void unbindImpl() override;
        void generateMipmapsImpl() override;

    private:
        friend class CCommonGLDriver;
        u32 faceOffset(u32 face) const;
        Self* GLDriver;
        mutable bool UploadFailed = false;
    };

    // The window framebuffer: bottom of the render-target stack.
    class CFramebuffer : public CFramebufferBase
    {
    public:
        CFramebuffer(Self* driver, const core::dimension2d<s32>& size)
            : CFramebufferBase(driver, size), GLDriver(driver)
        {
        }
        void bind() override;
        void unbind() override {}

    private:
        Self* GLDriver;
    };

    class CRenderBuffer : public CRenderBufferBase
    {
    public:
        CRenderBuffer(Self* driver, const core::dimension2d<s32>& size, u32 pixelFormat);
        ~CRenderBuffer() override;
        void unbind() override;
        // Creates the OpenGL render buffer when it has none.
        u32 compile();

    private:
        Self* driver() const { return static_cast<Self*>(Driver); }
    };

    // A render target drawn through an OpenGL framebuffer object (or, without
    // framebuffer objects, through the window and a copy into its texture).
    class CRenderTarget : public CRenderTargetBase
    {
    public:
        explicit CRenderTarget(Self* driver);
        ~CRenderTarget() override;
        void bind() override;
        void unbind() override;
        u32 getBuildCount() const { return Builds; }

    private:
        bool needsBuild() const;
        void build();
        void compileAttachment(int attachmentPoint, const SAttachment& attachment) const;
        Self* GLDriver;
        u32 Builds = 0;
    };

    explicit CCommonGLDriver(IDevice* device, IShaderManager* shaderManager);
    ~CCommonGLDriver() override;

    bool genericDriverInit(const core::dimension2d<s32>& screenSize, bool flag);
    FunctionPointerSet& gl() { return GL; }
    const FunctionPointerSet& gl() const { return GL; }

    // --- IVideoDriver ------------------------------------------------------
    // The base's convenience overloads stay visible next to the overrides.
    using IVideoDriver::draw2DRectangle;
    bool beginScene() override;
    bool endScene() override;
    bool beginScene2D() override;
    bool endScene2D() override;
    void draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                         const SColor* colors, const core::rect<s32>* clip) override;
    u32 getMaximalPrimitiveCount() const override { return 0xFFFFFFFFu; }
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data,
                                               bool takeOwnership) override;
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<s32>& size,
                                                           u32 pixelFormat) override;
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                           u32 flags) override;
    boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() override;
    boost::intrusive_ptr<CImage> createScreenShot() override;
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                                const core::rect<s32>& source, u8 mipLevel, E_TEXTURE_CUBE_MAP_FACE face,
                                bool flag) override;
    bool swapBuffers(int flags) override;
    void clearBuffers(int flags) override;

    void setBlendEnable(bool on) override;
    void setBlendColor(SColor color) override;
    void setBlendEquation(E_BLEND_EQUATION equation) override;
    void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) override;
    void setColorMask(bool r, bool g, bool b, bool a) override;
    void setClearColor(SColor color) override;
    void setCullFaceEnable(bool on) override;
    void setCullFace(E_FACE_SIDE side) override;
    void setFrontFace(E_FACE_WINDING winding) override;
    void setDepthTestEnable(bool on) override;
    void setDepthFunc(E_COMPARE_FUNC func) override;
    void setDepthMask(bool on) override;
    void setClearDepth(f32 depth) override;
    void setDepthRange(f32 zNear, f32 zFar) override;
    void setDitherEnable(bool on) override;
    void setLineWidth(f32 width) override;
    void setPointSize(f32 size) override;
    void setPolygonModeFront(E_POLYGON_MODE mode) override;
    void setPolygonModeBack(E_POLYGON_MODE mode) override;
    void setPolygonOffsetFillEnable(bool on) override;
    void setPolygonOffsetLineEnable(bool on) override;
    void setPolygonOffsetPointEnable(bool on) override;
    void setPolygonOffset(f32 factor, f32 units) override;
    void setSampleAlphaToCoverageEnable(bool on) override;
    void setSampleCoverageEnable(bool on) override;
    void setSampleCoverageInvert(bool on) override;
    void setSampleCoverageValue(f32 value) override;
    void setScissorEnable(bool on) override;
    void setScissor(const core::rect<s32>& rect) override;
    void setStencilTestEnable(bool on) override;
    void setStencilFunc(E_COMPARE_FUNC func) override;
    void setStencilFuncRef(u8 ref) override;
    void setStencilFuncMask(u8 mask) override;
    void setStencilOpFail(E_STENCIL_OP op) override;
    void setStencilOpZFail(E_STENCIL_OP op) override;
    void setStencilOpZPass(E_STENCIL_OP op) override;
    void setStencilMask(u8 mask) override;
    void setClearStencil(u8 value) override;
    void setRenderState(const detail::driver::SRenderState& state) override;
    void setViewportImpl(const core::rect<s32>& viewport) override;
    bool drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                  CDriverBinding** binding) override;
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override;
    void commitCurrentMaterial() override;
    void commitMaterialRenderer(CMaterialRenderer* renderer) override;

    // --- OpenGL core used by the other parts --------------------------------
    // Applies a pass record, comparing every group with the cache.
    void applyPassRenderState(const detail::renderpass::SRenderState& state);
    // Applies the record of a pass of the current material's technique
    // unless it is already in place: the committed material has the same
    // renderer, the technique has one pass that was not marked changed, and
    // the same technique and pass were applied last.
    void applyRenderStates(u8 technique, u8 pass);
    // Re-issues the whole cache.
    void restoreRenderState();
    // Makes a texture current on a unit for a type; false for a bad unit.
    bool setTexture(u32 unit, ITexture* texture, E_TEXTURE_TYPE type);
    void setActiveTextureUnit(u32 unit);
    // Binds a buffer name on the target of a buffer type through the cache.
    void bindBufferName(u32 type, u32 name);
    void setUnpackAlignment(u32 alignment);
    void set2DProjection();
    void draw2DQuad(const core::rect<s32>& destination, const core::rect<f32>& texCoords, const SColor* colors);
    void setFlip(bool on) { m_renderTargetFlip = on ? 1 : 0; }
    void sendFrontFace();

    Derived* getDerived() { return static_cast<Derived*>(this); }

protected:
    Derived* derived() { return static_cast<Derived*>(this); }
    void clearGLErrors() { while (GL.GetError() != GL_NO_ERROR) {} }
    void enableCap(u32 cap, bool on) { on ? GL.Enable(cap) : GL.Disable(cap); }
    void sendScissor();

    FunctionPointerSet GL;
};

} // namespace zorvex::video
