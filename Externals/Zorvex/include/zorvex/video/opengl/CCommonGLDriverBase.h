#pragma once
// The part of the OpenGL driver that needs no OpenGL entry point: the
// render-state cache with its getters, the OpenGL binding cache, the
// transform table, the pixel-format table, the extension set and the
// conversions between the engine's window and projection conventions and
// OpenGL's.
#include "zorvex/core/CMatrix4.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/IMultipleRenderTarget.h"
#include "zorvex/video/IRenderBuffer.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/SRenderState.h"

namespace zorvex::core {

// Orthographic projection with depth range 0 to 1 (column-major).
template <class T>
CMatrix4<T> buildProjectionMatrixOrtho(T left, T right, T bottom, T top, T zNear, T zFar)
{
    CMatrix4<T> m(CMatrix4<T>::EM4CONST_NOTHING);
    for (u32 i = 0; i < 16; ++i)
        m[i] = T(0);
    m[0] = T(2) / (right - left);
    m[5] = T(2) / (top - bottom);
    m[10] = T(1) / (zFar - zNear);
    m[12] = -(left + right) / (right - left);
    m[13] = -(bottom + top) / (top - bottom);
    m[14] = zNear / (zNear - zFar);
    m[15] = T(1);
    m.setDefinitelyIdentityMatrix(false);
    return m;
}

} // namespace zorvex::core

namespace zorvex::video {

// Capability bits the OpenGL driver sets (besides those of IVideoDriver).
enum E_GL_CAPABILITY_FLAG : u32 {
    EGLCF_BASE = 0x1,
    EGLCF_MULTITEXTURE = 0x2,
    EGLCF_GENERATE_MIPMAPS = 0x4,
    EGLCF_FRAMEBUFFER_OBJECT = 0x800,
    EGLCF_ANISOTROPY = 0x20000,
    EGLCF_BLEND_EQUATION = 0x40000,
    // Render targets set their draw buffers (always set by initialisation).
    EGLCF_DRAW_BUFFERS = 0x800000
};

// The OpenGL value of an engine enumeration: group start plus value.
enum E_GL_TRANSLATION_GROUP : u32 {
    EGLT_BLEND_EQUATION = 0,
    EGLT_BLEND_FACTOR = 5,
    EGLT_FACE_SIDE = 20,
    EGLT_COMPARE_FUNC = 23,
    EGLT_FACE_WINDING = 31,
    EGLT_POLYGON_MODE = 33,
    EGLT_TEXTURE_TYPE = 36,
    EGLT_TEXTURE_FILTER = 40,
    EGLT_TEXTURE_WRAP = 46,
    EGLT_BUFFER_USAGE = 51,
    EGLT_BUFFER_TYPE = 56,
    EGLT_INDEX_TYPE = 61,
    EGLT_PRIMITIVE_TYPE = 64,
    EGLT_STENCIL_OP = 73,
    EGLT_MAP_ACCESS = 81,
    EGLT_VERTEX_VALUE_TYPE = 85,
    EGLT_COUNT = 92
};
extern const u32 GLTranslationTable[EGLT_COUNT];
inline u32 toGL(E_GL_TRANSLATION_GROUP group, u32 value) { return GLTranslationTable[group + value]; }

class CCommonGLDriverBase : public IVideoDriver
{
public:
    // The half of an OpenGL texture that needs no OpenGL entry point: its
    // OpenGL name (0 while no OpenGL object exists). Textures are mapped
    // through their client copy only.
    class CTextureBase : public ITexture
    {
    public:
        CTextureBase(const char* name, IVideoDriver* driver, const STextureDesc& desc)
            : ITexture(name, driver, desc)
        {
        }
        u32 getName() const { return Name; }

    protected:
        void* mapImpl(u32 access, u32 face, u32 level) override;
        void unmapImpl() override {}
        void* getMappedPointerImpl(u32, u32, u32) override { return nullptr; }

        mutable u32 Name = 0;
    };

    // The window framebuffer's OpenGL name (0: the window-system framebuffer).
    class CFramebufferBase : public IFramebuffer
    {
    public:
        CFramebufferBase(IVideoDriver* driver, const core::dimension2d<s32>& size) : IFramebuffer(driver, size) {}
        u32 Name = 0;
    };

    // The attachment rules of a render target: up to four colour
    // attachments sharing one pixel format, a depth and a stencil attachment
    // (textures or render buffers; one packed depth-stencil object may serve
    // as both), and the OpenGL framebuffer they are compiled into.
    class CRenderTargetBase : public IMultipleRenderTarget
    {
    public:
        struct SAttachment
        {
            static constexpr u8 TEXTURE = 0;
            static constexpr u8 RENDER_BUFFER = 1;
            static constexpr u8 EMPTY = 255;
            u8 Kind = EMPTY;
            u8 Face = 0;
            u8 Level = 0;
            boost::intrusive_ptr<IReferenceCounted> Object; // the texture or render buffer
            bool empty() const { return !Object; }
            ITexture* texture() const { return Kind == TEXTURE ? static_cast<ITexture*>(Object.get()) : nullptr; }
            IRenderBuffer* buffer() const
            {
                return Kind == RENDER_BUFFER ? static_cast<IRenderBuffer*>(Object.get()) : nullptr;
            }
            u32 pixelFormat() const
            {
                return texture() ? texture()->getPixelFormat() : buffer() ? buffer()->getPixelFormat() : u32(EPF_UNKNOWN);
            }
        };
        // The index that appends instead of replacing.
        static constexpr u32 Append = 0xFFFFFFFFu;

        explicit CRenderTargetBase(CCommonGLDriverBase* driver);

        // Attachment types: 0 colour, 1 depth, 2 stencil, 3 depth-stencil
        // (one packed object serving as both).
        u32 getColorAttachmentFormat() const override { return ColorCount ? ColorFormat : u32(EPF_UNKNOWN); }
        bool addAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer) override;
        bool addAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face, u8 level) override;
        bool setAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer, u32 index) override;
        bool setAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face, u8 level,
                           u32 index) override;
        u32 getAttachmentCount(u32 type) const override;
        bool removeAttachment(u32 type, u32 index) override;
        u32 getFramebufferName() const { return Name; }

    protected:
        // The slot <object> of <format> and <size> goes into (appending at
        // Append), emptied; null when the target refuses it.
        SAttachment* getAttachmentSlot(u32 type, u32 format, const core::dimension2d<s32>& size,
                                       const IReferenceCounted* object, u32 index);
        bool attachBuffer(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer, u32 index);
        bool attachTexture(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face, u8 level, u32 index);
        // After a depth-stencil attachment: the stencil slot holds the depth one's object.
        void shareDepthWithStencil();

        CCommonGLDriverBase* GLBase;
        u32 Name = 0;
        SAttachment Colors[4];
        SAttachment Depth;
        SAttachment Stencil;
        u8 ColorFormat = EPF_UNKNOWN;
        u8 ColorCount = 0;
        u8 Dirty = 1; // the framebuffer object must be rebuilt at the next bind
    };

    // A render buffer's owning driver and OpenGL name (0 until first use).
    class CRenderBufferBase : public IRenderBuffer
    {
    public:
        CRenderBufferBase(CCommonGLDriverBase* driver, const core::dimension2d<s32>& size, u32 pixelFormat)
            : IRenderBuffer(pixelFormat, size), Driver(driver)
        {
        }
        u32 getName() const { return Name; }

    protected:
        CCommonGLDriverBase* Driver;
        u32 Name = 0;
    };

    struct SGLPixelFormat
    {
        u16 TextureFormat = EPF_UNKNOWN;
        u16 RenderTargetFormat = EPF_UNKNOWN;
        u32 InternalFormat = 0;
        u32 Format = 0;
        u32 Type = 0;
        u32 RenderBufferFormat = 0;
    };

    // The render-state cache: OpenGL defaults at construction.
    struct SStateCache
    {
        bool BlendEnable = false;
        bool CullFaceEnable = false;
        bool DepthTestEnable = true;
        bool DepthMask = true;
        bool DitherEnable = false;
        bool PolygonOffsetFill = false;
        bool PolygonOffsetLine = false;
        bool PolygonOffsetPoint = false;
        bool SampleAlphaToCoverage = false;
        bool SampleCoverageEnable = false;
        bool SampleCoverageInvert = false;
        bool ScissorEnable = false;
        bool StencilTestEnable = false;
        u32 CullFace = EFS_BACK;
        u32 FrontFace = EFW_CCW;
        u32 DepthFunc = ECF_LEQUAL;
        u32 PolygonModeFront = EPM_FILL;
        u32 PolygonModeBack = EPM_FILL;
        bool ColorMask[4] = {true, true, true, true};
        u8 StencilFunc = ECF_ALWAYS;
        u8 StencilRef = 0;
        u8 StencilFuncMask = 255;
        u8 StencilOp[3] = {ESO_KEEP, ESO_KEEP, ESO_KEEP};
        u8 StencilMask = 255;
        u8 ClearStencil = 0;
        u32 BlendEquation = EBE_ADD;
        u8 BlendSource = EBF_ONE;
        u8 BlendDestination = EBF_ZERO;
        SColor BlendColor = SColor(0u);
        SColor ClearColor = SColor(255, 0, 0, 0);
        f32 ClearDepth = 1.f;
        f32 DepthNear = 0.f;
        f32 DepthFar = 1.f;
        f32 LineWidth = 1.f;
        f32 PointSize = 1.f;
        f32 PolygonOffsetFactor = 0.f;
        f32 PolygonOffsetUnits = 1.f;
        f32 SampleCoverageValue = 1.f;
    };

    // One vertex of the 2D quad (24 bytes).
    struct S2DVertex
    {
        f32 U, V;
        SColor Color;
        f32 X, Y, Z;
    };

    CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager);
    ~CCommonGLDriverBase() override;

    // --- state getters (the cache, never OpenGL) ---
    bool getBlendEnable() const override { return m_state.BlendEnable; }
    SColor getBlendColor() const override { return m_state.BlendColor; }
    E_BLEND_EQUATION getBlendEquation() const override { return E_BLEND_EQUATION(m_state.BlendEquation); }
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override
    {
        source = E_BLEND_FACTOR(m_state.BlendSource);
        destination = E_BLEND_FACTOR(m_state.BlendDestination);
    }
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override
    {
        r = m_state.ColorMask[0];
        g = m_state.ColorMask[1];
        b = m_state.ColorMask[2];
        a = m_state.ColorMask[3];
    }
    SColor getClearColor() const override { return m_state.ClearColor; }
    bool getCullFaceEnable() const override { return m_state.CullFaceEnable; }
    E_FACE_SIDE getCullFace() const override { return E_FACE_SIDE(m_state.CullFace); }
    E_FACE_WINDING getFrontFace() const override { return E_FACE_WINDING(m_state.FrontFace); }
    bool getDepthTestEnable() const override { return m_state.DepthTestEnable; }
    E_COMPARE_FUNC getDepthFunc() const override { return E_COMPARE_FUNC(m_state.DepthFunc); }
    bool getDepthMask() const override { return m_state.DepthMask; }
    f32 getClearDepth() const override { return m_state.ClearDepth; }
    void getDepthRange(f32& zNear, f32& zFar) const override
    {
        zNear = m_state.DepthNear;
        zFar = m_state.DepthFar;
    }
    bool getDitherEnable() const override { return m_state.DitherEnable; }
    f32 getLineWidth() const override { return m_state.LineWidth; }
    f32 getPointSize() const override { return m_state.PointSize; }
    E_POLYGON_MODE getPolygonModeFront() const override { return E_POLYGON_MODE(m_state.PolygonModeFront); }
    E_POLYGON_MODE getPolygonModeBack() const override { return E_POLYGON_MODE(m_state.PolygonModeBack); }
    bool getPolygonOffsetFillEnable() const override { return m_state.PolygonOffsetFill; }
    bool getPolygonOffsetLineEnable() const override { return m_state.PolygonOffsetLine; }
    bool getPolygonOffsetPointEnable() const override { return m_state.PolygonOffsetPoint; }
    void getPolygonOffset(f32& factor, f32& units) const override
    {
        factor = m_state.PolygonOffsetFactor;
        units = m_state.PolygonOffsetUnits;
    }
    bool getSampleAlphaToCoverageEnable() const override { return m_state.SampleAlphaToCoverage; }
    bool getSampleCoverageEnable() const override { return m_state.SampleCoverageEnable; }
    bool getSampleCoverageInvert() const override { return m_state.SampleCoverageInvert; }
    f32 getSampleCoverageValue() const override { return m_state.SampleCoverageValue; }
    bool getScissorEnable() const override { return m_state.ScissorEnable; }
    const core::rect<s32>& getScissor() const override { return m_scissor; }
    bool getStencilTestEnable() const override { return m_state.StencilTestEnable; }
    E_COMPARE_FUNC getStencilFunc() const override { return E_COMPARE_FUNC(m_state.StencilFunc); }
    u8 getStencilFuncRef() const override { return m_state.StencilRef; }
    u8 getStencilFuncMask() const override { return m_state.StencilFuncMask; }
    E_STENCIL_OP getStencilOpFail() const override { return E_STENCIL_OP(m_state.StencilOp[0]); }
    E_STENCIL_OP getStencilOpZFail() const override { return E_STENCIL_OP(m_state.StencilOp[1]); }
    E_STENCIL_OP getStencilOpZPass() const override { return E_STENCIL_OP(m_state.StencilOp[2]); }
    u8 getStencilMask() const override { return m_state.StencilMask; }
    u8 getClearStencil() const override { return m_state.ClearStencil; }
    void getRenderState(detail::driver::SRenderState& state) const override;

    u32 getDriverTypeCode() const override { return m_driverTypeCode; }
    // States 0 view, 1 world, 2 projection, 3-5 the saved 2D-mode copies;
    // anything else reads entry 0.
    const core::CMatrix4<f32>& getTransform(u32 state) const override
    {
        return m_transforms[state < 6 ? state : 0];
    }

    // Fills the extension set from the OpenGL extension text.
    void parseExtensions(const char* extensions);
    bool hasExtension(u32 index) const { return index < 448 && (m_extensions[index >> 5] >> (index & 31)) & 1u; }
    bool hasExtension(const char* name) const;

    const SGLPixelFormat& getPixelFormatInfo(u32 format) const { return m_pixelFormats[format < EPF_COUNT ? format : 0]; }
    u8 getMaxColorAttachments() const { return m_maxColorAttachments; }
    u32 getGLVersion() const { return m_glVersion; }
    f32 getMaxAnisotropy() const { return m_maxAnisotropy; }
    bool getRenderTargetFlip() const { return m_renderTargetFlip != 0; }
    const SStateCache& getStateCache() const { return m_state; }
    u32 getBoundBuffer(u32 type) const { return type < 5 ? m_boundBuffers[type] : 0; }
    u32 getEnabledAttributeMask() const { return m_enabledAttributeMask; }
    ITexture* getCurrentTexture(u32 type, u32 unit) const { return type < 4 && unit < 8 ? m_currentTextures[type][unit] : nullptr; }
    void forgetCurrentTexture(u32 type, const ITexture* texture) override
    {
        if (type < 4)
            for (ITexture*& slot : m_currentTextures[type])
                if (slot == texture)
                    slot = nullptr;
    }

    // Depth range 0..1 to OpenGL's, render-target flip, display orientation.
    void convertProjectionMatrix(core::CMatrix4<f32>& m) const;
    // Engine window rectangle (top left origin) to OpenGL's (bottom left).
    void getGLWindowRect(const core::rect<s32>& r, s32& x, s32& y, s32& width, s32& height) const;
    // Fills the pixel-format table from the extension set.
    void fillPixelFormatTable();

protected:
    // The orientation that keys the scissor and viewport caches.
    u32 cacheOrientation() const { return renderTargets.size() <= 1 ? orientation : 0; }

    u8 m_2DModeBatchingWasSet = 0;
    S2DVertex m_quad[4] = {};
    SStateCache m_state;
    core::rect<s32> m_scissor;
    u32 m_scissorOrientation = 0;
    core::rect<s32> m_viewport;
    u32 m_viewportOrientation = 0;
    u32 m_boundBuffers[5] = {};
    u32 m_activeTextureUnit = 0;
    u32 m_unpackAlignment = 4;
    u32 m_enabledAttributeMask = 0;
    u32 m_reserved[4] = {};
    u32 m_driverTypeCode = 10;
    core::CMatrix4<f32> m_transforms[6];
    ITexture* m_currentTextures[4][8] = {};
    u8 m_renderTargetFlip = 0;
    u8 m_maxColorAttachments = 0;
    u32 m_glVersion = 0;
    f32 m_maxAnisotropy = 0.f;
    SGLPixelFormat m_pixelFormats[EPF_COUNT];
    u32 m_extensions[14] = {};
    IDevice* m_device = nullptr;
};

} // namespace zorvex::video
