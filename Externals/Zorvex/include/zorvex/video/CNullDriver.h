/*
 * Queries get fixed answers and most state changes are discarded, so engine code can run its usual
 * calls without a graphics device behind them. Scene and swap calls can report success, while
 * drawing and framebuffer capture report false. Buffers, textures and framebuffers are nested
 * subclasses whose hooks into the graphics side are mostly empty. Transforms are the exception
 * among the settings: they have real storage in the driver. Derived drivers build on the same
 * class, through the protected constructor and the counter helpers.
 */
#pragma once
// A complete video driver that touches no graphics API and draws nothing:
// resources are created and mapped, render targets pushed, transforms set
// and read, global parameters registered and frames counted.
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

// Used here only as a pointer in the protected constructor, so a declaration is enough; code that
// calls into the shader manager needs its full definition.
class IShaderManager;

// A concrete class, so a derived driver overrides just the calls it really implements. Whatever it
// leaves alone keeps the fixed answers below, including the type numbers.
class CNullDriver : public IVideoDriver
{
public:
    // There is no graphics-side storage: both hooks that could give out a pointer answer null, and
    // the empty unmap matches them. Code that calls these hooks directly has to accept null.
    class CBuffer : public IBuffer
    {
    public:
        using IBuffer::IBuffer;
        void bindImpl(bool) override {}
        void unbindImpl() override {}

    protected:
        void* mapImpl(u32) const override { return nullptr; }
        void unmapImpl() const override {}
        void* getMappedPointerImpl() const override { return nullptr; }
        IBuffer* cloneImpl() const override;
    };

    // Like CBuffer, it gives null for each face, level or layer asked for, and generating mipmaps
    // writes no texels.
    class CTexture : public ITexture
    {
    public:
        using ITexture::ITexture;

    protected:
        bool bindImpl(bool) override;
        void unbindImpl() override {}
        void* mapImpl(u32, u32, u32) override { return nullptr; }
        void unmapImpl() override {}
        void* getMappedPointerImpl(u32, u32, u32) override { return nullptr; }
        void generateMipmapsImpl() override {}
    };

    class CFramebuffer : public IFramebuffer
    {
    public:
        using IFramebuffer::IFramebuffer;
        void bind() override {}
        void unbind() override {}

        // The inherited constructors do not take it, so it starts as a default rect and has to be
        // assigned after construction. Binding neither reads nor changes it.
        core::rect<s32> Rect;
    };

    // The driver of type 0 for a screen of the given size.
    CNullDriver(IDevice* device, const core::dimension2d<s32>& screenSize);
    ~CNullDriver() override;

    // Logs "Using renderer: " and the driver name (information).
    void logRendererName() const;

    bool beginScene() override;
    bool endScene() override;
    // Keeps no state, so an unmatched begin or end of a 2D scene is not noticed here.
    bool beginScene2D() override { return true; }
    bool endScene2D() override { return true; }
    void draw2DLine(const core::position2d<s32>&, const core::position2d<s32>&, SColor) override {}
    void draw2DRectangle(const core::rect<s32>&, const core::rect<s32>&, const SColor*,
                         const core::rect<s32>*) override
    {
    }
    // Not interchangeable with getDriverTypeCode, which answers 5 for this same driver. A derived
    // driver has to override both to be told apart by either number.
    u32 getDriverType() const override { return 0; }
    bool checkDriverReset() override { return false; }
    u32 getDriverTypeCode() const override { return 5; }
    // The state selects one of the ETS_COUNT matrices in m_transforms, so it has to be below
    // ETS_COUNT.
    void setTransform(u32 state, const core::CMatrix4<f32>& matrix) override;
    const core::CMatrix4<f32>& getTransform(u32 state) const override;
    void restoreDriverState() override {}
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                                               void* data, bool takeOwnership) override;
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<s32>&, u32) override;
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>&,
                                                           u32) override;
    boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() override;
    boost::intrusive_ptr<CImage> createScreenShot() override;
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&, const core::position2d<s32>&,
                                const core::rect<s32>&, u8, E_TEXTURE_CUBE_MAP_FACE, bool) override
    {
        // There are no rendered pixels to copy, so a caller must not count on the target texture
        // having been filled.
        return false;
    }
    // Success although nothing is shown, so a frame loop that stops on a failed swap keeps
    // running.
    bool swapBuffers(int) override { return true; }
    void clearBuffers(int) override {}

    // From here to setClearStencil the setters drop their value and the getters, apart from
    // getScissor, return constants. After setBlendEnable(true), getBlendEnable() is still false,
    // so a setting cannot be checked by reading it back.
    bool getBlendEnable() const override { return false; }
    void setBlendEnable(bool) override {}
    SColor getBlendColor() const override { return SColor(0u); }
    void setBlendColor(SColor) override {}
    E_BLEND_EQUATION getBlendEquation() const override { return EBE_ADD; }
    void setBlendEquation(E_BLEND_EQUATION) override {}
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override
    {
        // Together with EBE_ADD these factors describe plain replacement: source 0.25 over
        // destination 0.75 gives 0.25 * 1 + 0.75 * 0 = 0.25, which agrees with blending being
        // reported as off.
        source = EBF_ONE;
        destination = EBF_ZERO;
    }
    void setBlendFunc(E_BLEND_FACTOR, E_BLEND_FACTOR) override {}
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override { r = g = b = a = true; }
    void setColorMask(bool, bool, bool, bool) override {}
    SColor getClearColor() const override { return SColor(0u); }
    void setClearColor(SColor) override {}
    bool getCullFaceEnable() const override { return false; }
    void setCullFaceEnable(bool) override {}
    E_FACE_SIDE getCullFace() const override { return EFS_BACK; }
    void setCullFace(E_FACE_SIDE) override {}
    E_FACE_WINDING getFrontFace() const override { return EFW_CCW; }
    void setFrontFace(E_FACE_WINDING) override {}
    bool getDepthTestEnable() const override { return false; }
    void setDepthTestEnable(bool) override {}
    E_COMPARE_FUNC getDepthFunc() const override { return ECF_LESS; }
    void setDepthFunc(E_COMPARE_FUNC) override {}
    bool getDepthMask() const override { return true; }
    void setDepthMask(bool) override {}
    f32 getClearDepth() const override { return 0.f; }
    void setClearDepth(f32) override {}
    void getDepthRange(f32& zNear, f32& zFar) const override
    {
        zNear = 0.f;
        zFar = 1.f;
    }
    void setDepthRange(f32, f32) override {}
    bool getDitherEnable() const override { return false; }
    void setDitherEnable(bool) override {}
    f32 getLineWidth() const override { return 1.f; }
    void setLineWidth(f32) override {}
    f32 getPointSize() const override { return 1.f; }
    void setPointSize(f32) override {}
    E_POLYGON_MODE getPolygonModeFront() const override { return EPM_FILL; }
    void setPolygonModeFront(E_POLYGON_MODE) override {}
    E_POLYGON_MODE getPolygonModeBack() const override { return EPM_FILL; }
    void setPolygonModeBack(E_POLYGON_MODE) override {}
    bool getPolygonOffsetFillEnable() const override { return false; }
    void setPolygonOffsetFillEnable(bool) override {}
    bool getPolygonOffsetLineEnable() const override { return false; }
    void setPolygonOffsetLineEnable(bool) override {}
    bool getPolygonOffsetPointEnable() const override { return false; }
    void setPolygonOffsetPointEnable(bool) override {}
    void getPolygonOffset(f32& factor, f32& units) const override
    {
        // Factor 0 removes the slope-dependent part and leaves a constant one unit. The fill, line
        // and point enables above all report false, so no offset is in effect.
        factor = 0.f;
        units = 1.f;
    }
    void setPolygonOffset(f32, f32) override {}
    bool getSampleAlphaToCoverageEnable() const override { return false; }
    void setSampleAlphaToCoverageEnable(bool) override {}
    bool getSampleCoverageEnable() const override { return false; }
    void setSampleCoverageEnable(bool) override {}
    bool getSampleCoverageInvert() const override { return false; }
    void setSampleCoverageInvert(bool) override {}
    f32 getSampleCoverageValue() const override { return 0.f; }
    void setSampleCoverageValue(f32) override {}
    bool getScissorEnable() const override { return false; }
    void setScissorEnable(bool) override {}
    // Follows the current render target's viewport instead of the last setScissor call. It returns
    // a reference, so copy the rect if it must survive a change of target or viewport.
    const core::rect<s32>& getScissor() const override { return getCurrentRenderTargetViewport(); }
    void setScissor(const core::rect<s32>&) override {}
    bool getStencilTestEnable() const override { return false; }
    void setStencilTestEnable(bool) override {}
    // A comparison that passes every fragment, with ESO_KEEP for all three outcomes below,
    // describes a stencil buffer that is neither tested against nor modified.
    E_COMPARE_FUNC getStencilFunc() const override { return ECF_ALWAYS; }
    void setStencilFunc(E_COMPARE_FUNC) override {}
    u8 getStencilFuncRef() const override { return 0; }
    void setStencilFuncRef(u8) override {}
    u8 getStencilFuncMask() const override { return 0xFF; }
    void setStencilFuncMask(u8) override {}
    E_STENCIL_OP getStencilOpFail() const override { return ESO_KEEP; }
    void setStencilOpFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZFail() const override { return ESO_KEEP; }
    void setStencilOpZFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZPass() const override { return ESO_KEEP; }
    void setStencilOpZPass(E_STENCIL_OP) override {}
    u8 getStencilMask() const override { return 0xFF; }
    void setStencilMask(u8) override {}
    u8 getClearStencil() const override { return 0; }
    void setClearStencil(u8) override {}
    // Leaves the caller's structure untouched, so initialise it before the call; otherwise later
    // code reads whatever it held before.
    void getRenderState(detail::driver::SRenderState&) const override {}
    void setRenderState(const detail::driver::SRenderState&) override {}

    void setViewportImpl(const core::rect<s32>&) override {}
    u32 getImplementationConstant() const override { return 0; }
    bool drawImpl(const boost::intrusive_ptr<const CVertexStreams>&, const CPrimitiveStream&,
                  CDriverBinding**) override
    {
        // Returns before looking at the streams and does not call addFrameStatistics, so this hook
        // itself adds nothing to the frame counters.
        return false;
    }
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name,
                                                     const STextureDesc& desc) override;
    // Nothing is sent to a device here, so a derived driver that really draws has to override both
    // commit calls.
    void commitCurrentMaterial() override {}
    void commitMaterialRenderer(CMaterialRenderer*) override {}

    // The per-frame counters (for drivers derived from this one).
    void addFrameStatistics(u32 primitives, bool is2D)
    {
        // Primitives of both kinds share one total, while draw calls are counted apart, one per
        // call whatever its size. Calls with (12, false) and (2, true) add 14 primitives, one 3D
        // draw call and one 2D draw call.
        primitivesThisFrame += primitives;
        if (is2D)
            ++drawCalls2DThisFrame;
        else
            ++drawCalls3DThisFrame;
    }
    void addTextureBind() { ++textureBindsThisFrame; }

protected:
    // For derived drivers: sets the transforms and the initial framebuffer,
    // but no names and no global parameters.
    CNullDriver(IDevice* device, const core::dimension2d<s32>& screenSize,
                IShaderManager* shaderManager, CMaterialRendererManager* materialRendererManager,
                CTextureManager* textureManager, CGlobalMaterialParameterManager* globalParameters);

private:
    // Private, so derived drivers get their initial framebuffer through the protected constructor
    // and cannot call this themselves.
    void createInitialFramebuffer(const core::dimension2d<s32>& screenSize);

    // Private as well: derived drivers go through setTransform and getTransform. The getter
    // returns a reference, so matrices need storage that outlives the call.
    core::CMatrix4<f32> m_transforms[ETS_COUNT];
};

// A new null driver with one reference held by the caller.
CNullDriver* createNullDriver(IDevice* device, const core::dimension2d<s32>& screenSize);

} // namespace zorvex::video
