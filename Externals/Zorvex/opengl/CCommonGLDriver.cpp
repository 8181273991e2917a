// The OpenGL core of the driver: initialisation, state setters, frame and 2D
// mode, viewport, scissor, clear, screenshot and the draw call.
#include "zorvex/video/opengl/CCommonGLDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/clipRectangle.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace zorvex::video {

namespace {

// NaN counts as different from everything, itself included, so a NaN in the cache or in the
// argument leads to a GL call and is not taken as already set.
bool floatDiffers(f32 a, f32 b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

// Scales the channels from 0 to 255 down to the 0 to 1 range that OpenGL takes; 51 becomes 0.2.
// The function pointer lets the blend and the clear colour share this.
void sendColor(void (*fn)(GLfloat, GLfloat, GLfloat, GLfloat), SColor c)
{
    fn(c.getRed() / 255.f, c.getGreen() / 255.f, c.getBlue() / 255.f, c.getAlpha() / 255.f);
}

} // namespace

// These two macros shorten the head of each member definition below.
#define TEMPLATE template <class Derived, class FPS>
#define DRIVER CCommonGLDriver<Derived, FPS>

TEMPLATE DRIVER::CCommonGLDriver(IDevice* device, IShaderManager* shaderManager)
    : CCommonGLDriverBase(device, shaderManager)
{
}

TEMPLATE DRIVER::~CCommonGLDriver()
{
    // Targets are unwound without binding; the window framebuffer stays last.
    renderTargets.clear();
}

// The steps depend on their order: entry points before the first GL call, extensions before the
// capability flags, the flags before the window framebuffer, and the state before the first clear.
// If the entry points or initHandler() fail, it returns false and the later steps are not done.
TEMPLATE bool DRIVER::genericDriverInit(const core::dimension2d<s32>& screenSize, bool)
{
    if (!GL.load()) {
        core::logText("Could not load the OpenGL entry points.", ELL_ERROR);
        return false;
    }
    // 1. Version.
    const char* version = reinterpret_cast<const char*>(GL.GetString(GL_VERSION));
    // Stored as major * 100 + minor. The scan starts at the first digit, so "4.6.0" gives 406 and
    // "OpenGL ES 2.0" gives 200. It stays 0 when the string is null or holds no number.
    m_glVersion = 0;
    if (version) {
        const char* digits = version;
        while (*digits && (*digits < '0' || *digits > '9'))
            ++digits;
        unsigned major = 0, minor = 0;
        const int read = std::sscanf(digits, "%u.%u", &major, &minor);
        // A major number alone counts as minor 0, so "3" gives 300.
        if (read >= 1)
            m_glVersion = major * 100 + (read >= 2 ? minor : 0);
    }
    if (m_glVersion >= 200)
        core::logText("    OpenGL driver version is 2.0 or better.", ELL_INFORMATION);
    else
        core::logText("    Warning: OpenGL driver version is not 2.0 or better.", ELL_WARNING);

    // 2. GLSL.
    if (!derived()->initHandler())
        return false;

    // 3-5. Extensions, anisotropy, texture units.
    parseExtensions(reinterpret_cast<const char*>(GL.GetString(GL_EXTENSIONS)));
    // The anisotropy limit is asked for only when the extension is there, since the query is an
    // error in a context that does not know it.
    const bool anisotropic = hasExtension("GL_EXT_texture_filter_anisotropic");
    if (anisotropic)
        GL.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
    GLint units = 0;
    GL.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // Kept between 0 and 8, because setTexture() has room for 8 units: a context with 16 units
    // gives 8, one with 4 gives 4, and a negative answer gives 0.
    maxTextureUnits = units > 7 ? 8u : u32(units < 0 ? 0 : units);

    // 6. Capabilities.
    capabilityFlags |= 0x1 | 0x800000;
    if (maxTextureUnits > 1)
        capabilityFlags |= 0x2;
    const bool fbo = hasExtension("GL_EXT_framebuffer_object") || hasExtension("GL_ARB_framebuffer_object") ||
                     hasExtension("GL_OES_framebuffer_object");
    // The extension's name alone is not enough; the entry points must have been loaded as well.
    // Steps 7 and 11 test bit 0x800 before they make framebuffer queries.
    if (fbo && GL.BindFramebufferEXT && GL.GenFramebuffersEXT)
        capabilityFlags |= 0x4 | 0x800;
    GLint stencilBits = 0;
    GL.GetIntegerv(GL_STENCIL_BITS, &stencilBits);
    capabilityFlags |= 0x8 | 0x10 | 0x20;
    if (hasExtension("GL_EXT_texture3D") || hasExtension("GL_OES_texture_3D"))
        capabilityFlags |= 0x80;
    capabilityFlags |= 0x100;
    if (hasExtension("GL_ARB_texture_rectangle") || hasExtension("GL_NV_texture_rectangle"))
        capabilityFlags |= 0x200;
    capabilityFlags |= 0x1000 | 0x4000;
    if (anisotropic)
        capabilityFlags |= 0x20000;
    capabilityFlags |= 0x40000 | 0x80000 | 0x200000 | 0x1000000;

    // 7. Colour attachments.
    if (capabilityFlags & 0x800) {
        GLint attachments = 0;
        GL.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &attachments);
        u32 count = u32(attachments) & 0xFF;
        // Kept between 1 and 4: an answer of 8 gives 4, and 0 gives 1.
        m_maxColorAttachments = u8(count < 1 ? 1 : count > 4 ? 4 : count);
    } else {
        m_maxColorAttachments = 1;
    }

    // 8. Pixel formats.
    fillPixelFormatTable();

    // 9. Driver information.
    core::logText("Driver informations:", ELL_INFORMATION);
    // The prefix is added only if it is not there yet: "4.6.0" becomes "OpenGL 4.6.0", while
    // "OpenGL ES 2.0" stays as it is.
    name = version ? version : "";
    if (!std::strstr(name.c_str(), "OpenGL "))
        name = core::stringc("OpenGL ") + name;
    core::logTextWithHint("    Driver ", name.c_str(), ELL_INFORMATION);
    const char* renderer = reinterpret_cast<const char*>(GL.GetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(GL.GetString(GL_VENDOR));
    if (renderer && vendor) {
        core::logTextWithHint("    Renderer ", renderer, ELL_INFORMATION);
        core::logTextWithHint("    Vendor ", vendor, ELL_INFORMATION);
        vendorInfo = vendor;
    }

    // 10. Global parameters.
    registerGlobalParameters(8, 8, u8(stencilBits));

    // 11. The window framebuffer.
    boost::intrusive_ptr<CFramebuffer> framebuffer(new CFramebuffer(this, screenSize));
    // On some platforms the window is drawn through a framebuffer whose name is not 0. The name
    // bound now is therefore read, which works only as long as nothing else has been bound.
    if (capabilityFlags & 0x800) {
        GLint binding = 0;
        GL.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
        framebuffer->Name = u32(binding);
    }
    // This is the bottom entry of the render target stack. clearBuffers() and createScreenShot()
    // take a stack of size 1 to mean that the window is the target.
    pushRenderTarget(framebuffer);

    // 12. Pack alignment, GLSL set-up, vertex attributes.
    GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    derived()->Handler.initShaderManager(shaderManager);
    GLint attributes = 0;
    GL.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    // Needed before the loop below, which switches off this many vertex arrays.
    derived()->MaxVertexAttributes = u32(attributes < 0 ? 0 : attributes);

    // 13. Scene mode and buffer bindings.
    sceneMode = 2;
    // Brings the real bindings in line with m_boundBuffers. bindBufferName() skips a bind that the
    // cache calls current, so a difference here would go unnoticed later.
    for (u32 type = 0; type < 4; ++type)
        GL.BindBuffer(toGL(EGLT_BUFFER_TYPE, type), m_boundBuffers[type]);

    // 14. State, first clear, default resources. The context may have been
    // used before this driver: the bindings the caches describe are put in
    // place too (no program, no vertex array, unit 0, default unpacking).
    GL.UseProgram(0);
    for (u32 i = 0; i < derived()->MaxVertexAttributes; ++i)
        GL.DisableVertexAttribArray(i);
    derived()->restoreDriverState();
    clearBuffers(0x1);
    createDefaultResources();
    return true;
}

// ---------------------------------------------------------------------------
// State setters

#define SETTER_BOOL(fn, field, cap)                                                                \
    TEMPLATE void DRIVER::fn(bool on)                                                              \
    {                                                                                              \
        if (m_state.field == on)                                                                   \
            return;                                                                                \
        flushPendingBatch();                                                                       \
        enableCap(cap, on);                                                                        \
        m_state.field = on;                                                                        \
    }

// Each setter made from this macro returns if the cache already holds the value. Otherwise it
// draws the pending batch, switches the capability and stores the value. The flush has to come
// first, or geometry queued under the old state would be drawn with the new one. The field and the
// capability must belong together, as the cache is the only record of what GL holds.
SETTER_BOOL(setBlendEnable, BlendEnable, GL_BLEND)
SETTER_BOOL(setCullFaceEnable, CullFaceEnable, GL_CULL_FACE)
SETTER_BOOL(setDepthTestEnable, DepthTestEnable, GL_DEPTH_TEST)
SETTER_BOOL(setDitherEnable, DitherEnable, GL_DITHER)
SETTER_BOOL(setPolygonOffsetFillEnable, PolygonOffsetFill, GL_POLYGON_OFFSET_FILL)
SETTER_BOOL(setPolygonOffsetLineEnable, PolygonOffsetLine, GL_POLYGON_OFFSET_LINE)
SETTER_BOOL(setPolygonOffsetPointEnable, PolygonOffsetPoint, GL_POLYGON_OFFSET_POINT)
SETTER_BOOL(setSampleAlphaToCoverageEnable, SampleAlphaToCoverage, GL_SAMPLE_ALPHA_TO_COVERAGE)
SETTER_BOOL(setSampleCoverageEnable, SampleCoverageEnable, GL_SAMPLE_COVERAGE)
SETTER_BOOL(setScissorEnable, ScissorEnable, GL_SCISSOR_TEST)
SETTER_BOOL(setStencilTestEnable, StencilTestEnable, GL_STENCIL_TEST)
#undef SETTER_BOOL

TEMPLATE void DRIVER::setBlendColor(SColor color)
{
    // An equal value returns before the flush, so repeated calls do not break up a batch. The
    // setters below follow the same pattern.
    if (m_state.BlendColor == color)
        return;
    flushPendingBatch();
    sendColor(GL.BlendColor, color);
    m_state.BlendColor = color;
}

TEMPLATE void DRIVER::setBlendEquation(E_BLEND_EQUATION equation)
{
    if (m_state.BlendEquation == u32(equation))
        return;
    flushPendingBatch();
    GL.BlendEquation(toGL(EGLT_BLEND_EQUATION, equation));
    m_state.BlendEquation = equation;
}

TEMPLATE void DRIVER::setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination)
{
    // One GL call sets both factors, so a change in either of them sends both.
    if (m_state.BlendSource == source && m_state.BlendDestination == destination)
        return;
    flushPendingBatch();
    GL.BlendFunc(toGL(EGLT_BLEND_FACTOR, source), toGL(EGLT_BLEND_FACTOR, destination));
    m_state.BlendSource = u8(source);
    m_state.BlendDestination = u8(destination);
}

TEMPLATE void DRIVER::setColorMask(bool r, bool g, bool b, bool a)
{
    // The order red, green, blue, alpha matches bits 0 to 3 of the flags in setRenderState().
    bool* m = m_state.ColorMask;
    if (m[0] == r && m[1] == g && m[2] == b && m[3] == a)
        return;
    flushPendingBatch();
    GL.ColorMask(r, g, b, a);
    m[0] = r;
    m[1] = g;
    m[2] = b;
    m[3] = a;
}

TEMPLATE void DRIVER::setClearColor(SColor color)
{
    if (m_state.ClearColor == color)
        return;
    flushPendingBatch();
    sendColor(GL.ClearColor, color);
    m_state.ClearColor = color;
}

TEMPLATE void DRIVER::setCullFace(E_FACE_SIDE side)
{
    if (m_state.CullFace == u32(side))
        return;
    flushPendingBatch();
    GL.CullFace(toGL(EGLT_FACE_SIDE, side));
    m_state.CullFace = side;
}

// The cache holds the winding that was asked for, not the one sent. For a flipped target 0 and 1
// trade places, because mirroring the picture reverses the winding of each triangle and culling
// would take the wrong side. setFrontFace() does not notice a change of the flip, so after one
// this has to be called directly.
TEMPLATE void DRIVER::sendFrontFace()
{
    const u32 winding = m_renderTargetFlip ? 1u - m_state.FrontFace : m_state.FrontFace;
    GL.FrontFace(toGL(EGLT_FACE_WINDING, winding));
}

TEMPLATE void DRIVER::setFrontFace(E_FACE_WINDING winding)
{
    if (m_state.FrontFace == u32(winding))
        return;
    flushPendingBatch();
    // Stored first, because sendFrontFace() reads the winding from the cache.
    m_state.FrontFace = winding;
    sendFrontFace();
}

TEMPLATE void DRIVER::setDepthFunc(E_COMPARE_FUNC func)
{
    if (m_state.DepthFunc == u32(func))
        return;
    flushPendingBatch();
    GL.DepthFunc(toGL(EGLT_COMPARE_FUNC, func));
    m_state.DepthFunc = func;
}

TEMPLATE void DRIVER::setDepthMask(bool on)
{
    if (m_state.DepthMask == on)
        return;
    flushPendingBatch();
    GL.DepthMask(on);
    m_state.DepthMask = on;
}

TEMPLATE void DRIVER::setClearDepth(f32 depth)
{
    if (!floatDiffers(m_state.ClearDepth, depth))
        return;
    flushPendingBatch();
    GL.ClearDepth(depth);
    m_state.ClearDepth = depth;
}

TEMPLATE void DRIVER::setDepthRange(f32 zNear, f32 zFar)
{
    // Both ends of the range travel in one call, which is skipped only if neither has changed.
    if (!floatDiffers(m_state.DepthNear, zNear) && !floatDiffers(m_state.DepthFar, zFar))
        return;
    flushPendingBatch();
    GL.DepthRange(zNear, zFar);
    m_state.DepthNear = zNear;
    m_state.DepthFar = zFar;
}

TEMPLATE void DRIVER::setLineWidth(f32 width)
{
    if (!floatDiffers(m_state.LineWidth, width))
        return;
    flushPendingBatch();
    GL.LineWidth(width);
    m_state.LineWidth = width;
}

TEMPLATE void DRIVER::setPointSize(f32 size)
{
    if (!floatDiffers(m_state.PointSize, size))
        return;
    flushPendingBatch();
    GL.PointSize(size);
    m_state.PointSize = size;
}

TEMPLATE void DRIVER::setPolygonModeFront(E_POLYGON_MODE mode)
{
    if (m_state.PolygonModeFront == u32(mode))
        return;
    flushPendingBatch();
    GL.PolygonMode(GL_FRONT, toGL(EGLT_POLYGON_MODE, mode));
    m_state.PolygonModeFront = mode;
}

TEMPLATE void DRIVER::setPolygonModeBack(E_POLYGON_MODE mode)
{
    if (m_state.PolygonModeBack == u32(mode))
        return;
    flushPendingBatch();
    GL.PolygonMode(GL_BACK, toGL(EGLT_POLYGON_MODE, mode));
    m_state.PolygonModeBack = mode;
}

TEMPLATE void DRIVER::setPolygonOffset(f32 factor, f32 units)
{
    // Factor and units are set by one call and serve the fill, line and point offsets alike.
    if (!floatDiffers(m_state.PolygonOffsetFactor, factor) && !floatDiffers(m_state.PolygonOffsetUnits, units))
        return;
    flushPendingBatch();
    GL.PolygonOffset(factor, units);
    m_state.PolygonOffsetFactor = factor;
    m_state.PolygonOffsetUnits = units;
}

TEMPLATE void DRIVER::setSampleCoverageInvert(bool on)
{
    if (m_state.SampleCoverageInvert == on)
        return;
    flushPendingBatch();
    // The GL call takes the value and the inversion together, so this setter passes the cached
    // value along, and setSampleCoverageValue() passes the cached inversion.
    GL.SampleCoverage(m_state.SampleCoverageValue, on);
    m_state.SampleCoverageInvert = on;
}

TEMPLATE void DRIVER::setSampleCoverageValue(f32 value)
{
    if (!floatDiffers(m_state.SampleCoverageValue, value))
        return;
    flushPendingBatch();
    GL.SampleCoverage(value, m_state.SampleCoverageInvert);
    m_state.SampleCoverageValue = value;
}

// The cache keeps the rectangle as the caller gave it; the conversion to GL window coordinates is
// done anew on each send.
TEMPLATE void DRIVER::sendScissor()
{
    s32 x, y, w, h;
    getGLWindowRect(m_scissor, x, y, w, h);
    GL.Scissor(x, y, w, h);
}

TEMPLATE void DRIVER::setScissor(const core::rect<s32>& rect)
{
    // The orientation is part of the comparison, because the same rectangle covers other window
    // pixels once the orientation changes.
    const u32 o = cacheOrientation();
    if (rect == m_scissor && o == m_scissorOrientation)
        return;
    flushPendingBatch();
    m_scissor = rect;
    m_scissorOrientation = o;
    sendScissor();
}

#define STENCIL_FUNC_SETTER(fn, type, field)                                                       \
    TEMPLATE void DRIVER::fn(type value)                                                           \
    {                                                                                              \
        if (m_state.field == u8(value))                                                            \
            return;                                                                                \
        flushPendingBatch();                                                                       \
        m_state.field = u8(value);                                                                 \
        GL.StencilFunc(toGL(EGLT_COMPARE_FUNC, m_state.StencilFunc), m_state.StencilRef,           \
                       m_state.StencilFuncMask);                                                   \
    }
// These setters store first and then send function, reference and mask together from the cache, as
// the GL call has no form for just one of them. Sent before storing, the old value would go out
// again.
STENCIL_FUNC_SETTER(setStencilFunc, E_COMPARE_FUNC, StencilFunc)
STENCIL_FUNC_SETTER(setStencilFuncRef, u8, StencilRef)
STENCIL_FUNC_SETTER(setStencilFuncMask, u8, StencilFuncMask)
#undef STENCIL_FUNC_SETTER

#define STENCIL_OP_SETTER(fn, index)                                                               \
    TEMPLATE void DRIVER::fn(E_STENCIL_OP op)                                                      \
    {                                                                                              \
        if (m_state.StencilOp[index] == u8(op))                                                    \
            return;                                                                                \
        flushPendingBatch();                                                                       \
        m_state.StencilOp[index] = u8(op);                                                         \
        GL.StencilOp(toGL(EGLT_STENCIL_OP, m_state.StencilOp[0]), toGL(EGLT_STENCIL_OP, m_state.StencilOp[1]), \
                     toGL(EGLT_STENCIL_OP, m_state.StencilOp[2]));                                 \
    }
STENCIL_OP_SETTER(setStencilOpFail, 0)
STENCIL_OP_SETTER(setStencilOpZFail, 1)
STENCIL_OP_SETTER(setStencilOpZPass, 2)
#undef STENCIL_OP_SETTER

TEMPLATE void DRIVER::setStencilMask(u8 mask)
{
    if (m_state.StencilMask == mask)
        return;
    flushPendingBatch();
    GL.StencilMask(mask);
    m_state.StencilMask = mask;
}

TEMPLATE void DRIVER::setClearStencil(u8 value)
{
    if (m_state.ClearStencil == value)
        return;
    flushPendingBatch();
    GL.ClearStencil(value);
    m_state.ClearStencil = value;
}

// Applies a packed state and sends only the groups that differ from the cache. In Flags, bits 0 to
// 3 are the colour mask, bits 4 to 6 the stencil function, three fields of three bits from bit 7
// the stencil operations, and bits 16, 17 and 18 dither, scissor and stencil test. Unlike the
// single setters it does not flush the pending batch itself.
TEMPLATE void DRIVER::setRenderState(const detail::driver::SRenderState& s)
{
    // Scissor.
    const bool scissor = (s.Flags >> 17) & 1u;
    if (scissor != m_state.ScissorEnable) {
        enableCap(GL_SCISSOR_TEST, scissor);
        m_state.ScissorEnable = scissor;
    }
    const u32 o = cacheOrientation();
    if (!(s.Scissor == m_scissor) || o != m_scissorOrientation) {
        m_scissor = s.Scissor;
        m_scissorOrientation = o;
        sendScissor();
    }
    // Stencil.
    const bool stencil = (s.Flags >> 18) & 1u;
    if (stencil != m_state.StencilTestEnable) {
        enableCap(GL_STENCIL_TEST, stencil);
        m_state.StencilTestEnable = stencil;
    }
    // These values have no effect while the test is off, so they are not sent then. The cache goes
    // on describing what GL last received, and a later state that turns the test on is compared
    // with that.
    if (stencil) {
        // With Flags 0x2B0, a shift by 4 gives function 3, and the shift by 7 below gives 5 as the
        // first operation; the other two are 0.
        const u8 func = u8((s.Flags >> 4) & 7);
        if (func != m_state.StencilFunc || s.StencilRef != m_state.StencilRef ||
            s.StencilFuncMask != m_state.StencilFuncMask) {
            m_state.StencilFunc = func;
            m_state.StencilRef = s.StencilRef;
            m_state.StencilFuncMask = s.StencilFuncMask;
            GL.StencilFunc(toGL(EGLT_COMPARE_FUNC, func), s.StencilRef, s.StencilFuncMask);
        }
        const u8 ops[3] = {u8((s.Flags >> 7) & 7), u8((s.Flags >> 10) & 7), u8((s.Flags >> 13) & 7)};
        // The order is fail, depth fail, pass, the same as the indices 0, 1 and 2 of the single
        // setters.
        if (std::memcmp(ops, m_state.StencilOp, 3) != 0) {
            std::memcpy(m_state.StencilOp, ops, 3);
            GL.StencilOp(toGL(EGLT_STENCIL_OP, ops[0]), toGL(EGLT_STENCIL_OP, ops[1]), toGL(EGLT_STENCIL_OP, ops[2]));
        }
    }
    // Non-grouped.
    const bool mask[4] = {bool(s.Flags & 1), bool(s.Flags & 2), bool(s.Flags & 4), bool(s.Flags & 8)};
    if (std::memcmp(mask, m_state.ColorMask, 4) != 0) {
        std::memcpy(m_state.ColorMask, mask, 4);
        GL.ColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
    if (!(s.ClearColor == m_state.ClearColor)) {
        m_state.ClearColor = s.ClearColor;
        sendColor(GL.ClearColor, s.ClearColor);
    }
    if (floatDiffers(s.ClearDepth, m_state.ClearDepth)) {
        m_state.ClearDepth = s.ClearDepth;
        GL.ClearDepth(s.ClearDepth);
    }
    if (floatDiffers(s.DepthNear, m_state.DepthNear) || floatDiffers(s.DepthFar, m_state.DepthFar)) {
        m_state.DepthNear = s.DepthNear;
        m_state.DepthFar = s.DepthFar;
        GL.DepthRange(s.DepthNear, s.DepthFar);
    }
    const bool dither = (s.Flags >> 16) & 1u;
    if (dither != m_state.DitherEnable) {
        enableCap(GL_DITHER, dither);
        m_state.DitherEnable = dither;
    }
    // Write mask and clear value are kept up to date even with the stencil test off, because a
    // stencil clear uses both.
    if (s.StencilMask != m_state.StencilMask) {
        m_state.StencilMask = s.StencilMask;
        GL.StencilMask(s.StencilMask);
    }
    if (s.ClearStencil != m_state.ClearStencil) {
        m_state.ClearStencil = s.ClearStencil;
        GL.ClearStencil(s.ClearStencil);
    }
}

// Brings GL and the cache to the state of one pass, sending only differences. The low bits hold
// the choices: blend factors in bits 0 to 7, blend equation from 8, depth function from 11, cull
// face from 14, polygon modes from 16. Bits 20, 21, 23 and 29 switch blending, culling, depth test
// and sample coverage; the values of such a group are compared only while it is on, since they
// have no effect otherwise.
TEMPLATE void DRIVER::applyPassRenderState(const detail::renderpass::SRenderState& r)
{
    SStateCache& c = m_state;
    // Blend.
    if (r.bit(20)) {
        if (!c.BlendEnable) {
            GL.Enable(GL_BLEND);
            c.BlendEnable = true;
        }
        if (c.BlendEquation != r.field(8, 7)) {
            c.BlendEquation = r.field(8, 7);
            GL.BlendEquation(toGL(EGLT_BLEND_EQUATION, c.BlendEquation));
        }
        // Each factor takes four bits: a low byte of 0x54 gives source 4 and destination 5.
        if (c.BlendSource != r.field(0, 15) || c.BlendDestination != r.field(4, 15)) {
            c.BlendSource = u8(r.field(0, 15));
            c.BlendDestination = u8(r.field(4, 15));
            GL.BlendFunc(toGL(EGLT_BLEND_FACTOR, c.BlendSource), toGL(EGLT_BLEND_FACTOR, c.BlendDestination));
        }
        if (!(c.BlendColor == r.BlendColor)) {
            c.BlendColor = r.BlendColor;
            sendColor(GL.BlendColor, r.BlendColor);
        }
    } else if (c.BlendEnable) {
        // Only the switch is turned off. Equation, factors and colour stay in the cache because GL
        // still holds them, so turning blending on again sends no more than what differs.
        GL.Disable(GL_BLEND);
        c.BlendEnable = false;
    }
    // Cull.
    if (r.bit(21)) {
        if (!c.CullFaceEnable) {
            GL.Enable(GL_CULL_FACE);
            c.CullFaceEnable = true;
        }
        if (c.CullFace != r.field(14, 3)) {
            c.CullFace = r.field(14, 3);
            GL.CullFace(toGL(EGLT_FACE_SIDE, c.CullFace));
        }
    } else if (c.CullFaceEnable) {
        GL.Disable(GL_CULL_FACE);
        c.CullFaceEnable = false;
    }
    // Depth test.
    if (r.bit(23)) {
        if (!c.DepthTestEnable) {
            GL.Enable(GL_DEPTH_TEST);
            c.DepthTestEnable = true;
        }
        if (c.DepthFunc != r.field(11, 7)) {
            c.DepthFunc = r.field(11, 7);
            GL.DepthFunc(toGL(EGLT_COMPARE_FUNC, c.DepthFunc));
        }
    } else if (c.DepthTestEnable) {
        GL.Disable(GL_DEPTH_TEST);
        c.DepthTestEnable = false;
    }
    // Polygon offset.
    if (r.bit(25) || r.bit(26) || r.bit(27)) {
        const u32 caps[3] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
        // Both arrays list fill, line and point in the order of bits 25, 26 and 27, so that i
        // picks the matching capability, cache field and bit. Reordering one of them alone would
        // mix them up.
        bool* cached[3] = {&c.PolygonOffsetFill, &c.PolygonOffsetLine, &c.PolygonOffsetPoint};
        for (u32 i = 0; i < 3; ++i) {
            if (r.bit(25 + i) && !*cached[i]) {
                GL.Enable(caps[i]);
                *cached[i] = true;
            }
        }
        if (floatDiffers(c.PolygonOffsetFactor, r.PolygonOffsetFactor) ||
            floatDiffers(c.PolygonOffsetUnits, r.PolygonOffsetUnits)) {
            c.PolygonOffsetFactor = r.PolygonOffsetFactor;
            c.PolygonOffsetUnits = r.PolygonOffsetUnits;
            GL.PolygonOffset(r.PolygonOffsetFactor, r.PolygonOffsetUnits);
        }
    } else if (c.PolygonOffsetFill || c.PolygonOffsetLine || c.PolygonOffsetPoint) {
        GL.Disable(GL_POLYGON_OFFSET_FILL);
        GL.Disable(GL_POLYGON_OFFSET_LINE);
        GL.Disable(GL_POLYGON_OFFSET_POINT);
        c.PolygonOffsetFill = c.PolygonOffsetLine = c.PolygonOffsetPoint = false;
    }
    // Sample coverage.
    if (r.bit(29)) {
        if (!c.SampleCoverageEnable) {
            GL.Enable(GL_SAMPLE_COVERAGE);
            c.SampleCoverageEnable = true;
        }
        // Value and inversion go out in one call, so a change in either one sends both.
        if (floatDiffers(c.SampleCoverageValue, r.SampleCoverageValue) || c.SampleCoverageInvert != r.bit(30)) {
            c.SampleCoverageValue = r.SampleCoverageValue;
            c.SampleCoverageInvert = r.bit(30);
            GL.SampleCoverage(c.SampleCoverageValue, c.SampleCoverageInvert);
        }
    } else if (c.SampleCoverageEnable) {
        GL.Disable(GL_SAMPLE_COVERAGE);
        c.SampleCoverageEnable = false;
    }
    // Non-grouped.
    if (c.FrontFace != r.field(22, 1)) {
        // Stored before the send, because sendFrontFace() reads the cache and adds the flip of the
        // render target.
        c.FrontFace = r.field(22, 1);
        sendFrontFace();
    }
    // Compared whether or not the depth test is on, because the mask also governs depth clears.
    if (c.DepthMask != r.bit(24)) {
        c.DepthMask = r.bit(24);
        GL.DepthMask(c.DepthMask);
    }
    if (floatDiffers(c.LineWidth, r.LineWidth)) {
        c.LineWidth = r.LineWidth;
        GL.LineWidth(r.LineWidth);
    }
    if (floatDiffers(c.PointSize, r.PointSize)) {
        c.PointSize = r.PointSize;
        GL.PointSize(r.PointSize);
    }
    if (c.PolygonModeFront != r.field(16, 3)) {
        c.PolygonModeFront = r.field(16, 3);
        GL.PolygonMode(GL_FRONT, toGL(EGLT_POLYGON_MODE, c.PolygonModeFront));
    }
    if (c.PolygonModeBack != r.field(18, 3)) {
        c.PolygonModeBack = r.field(18, 3);
        GL.PolygonMode(GL_BACK, toGL(EGLT_POLYGON_MODE, c.PolygonModeBack));
    }
    if (c.SampleAlphaToCoverage != r.bit(28)) {
        c.SampleAlphaToCoverage = r.bit(28);
        enableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, c.SampleAlphaToCoverage);
    }
}

// Applies the state of a pass unless it must still be in place. It is left out only if the
// committed material has the same renderer, the technique has a single pass whose state has not
// changed, and pass and technique are those applied last. A technique with several passes is
// compared on each call, since each pass replaces the state of the one before.
TEMPLATE void DRIVER::applyRenderStates(u8 technique, u8 pass)
{
    // The pass and technique applied last, shared by every driver.
    static u8 lastPass = 0;
    static u8 lastTechnique = 0;
    const auto* t = derived()->getRendererTechnique(currentMaterial, technique);
    // A missing technique or a pass out of range changes neither GL nor the record of what was
    // applied last.
    if (!t || pass >= t->PassCount)
        return;
    const CMaterial* committed = committedMaterial;
    const bool inPlace = committed && committed->getRenderer() == currentMaterial->getRenderer() &&
                         t->PassCount <= 1 && !t->Passes[0].RenderStateChanged && pass == lastPass &&
                         technique == lastTechnique;
    if (!inPlace) {
        applyPassRenderState(t->Passes[pass].RenderState);
        // The test above reads this flag on pass 0. If it stayed set, the shortcut would never be
        // taken again for this technique.
        t->Passes[0].RenderStateChanged = 0;
    }
    lastPass = pass;
    lastTechnique = technique;
}

// Sends cached values without comparing them, for a context whose real state may differ from the
// cache. The setters cannot do this, because they return early when the cache already holds the
// value. The cache itself is not changed.
TEMPLATE void DRIVER::restoreRenderState()
{
    const SStateCache& c = m_state;
    enableCap(GL_BLEND, c.BlendEnable);
    // The equation goes out only if the capability flag says that the context offers it.
    if (capabilityFlags & EGLCF_BLEND_EQUATION)
        GL.BlendEquation(toGL(EGLT_BLEND_EQUATION, c.BlendEquation));
    GL.BlendFunc(toGL(EGLT_BLEND_FACTOR, c.BlendSource), toGL(EGLT_BLEND_FACTOR, c.BlendDestination));
    GL.ColorMask(c.ColorMask[0], c.ColorMask[1], c.ColorMask[2], c.ColorMask[3]);
    sendColor(GL.ClearColor, c.ClearColor);
    enableCap(GL_CULL_FACE, c.CullFaceEnable);
    GL.CullFace(toGL(EGLT_FACE_SIDE, c.CullFace));
    // Goes through the helper so that the flip of the render target is taken into account.
    sendFrontFace();
    enableCap(GL_DEPTH_TEST, c.DepthTestEnable);
    GL.DepthFunc(toGL(EGLT_COMPARE_FUNC, c.DepthFunc));
    GL.DepthMask(c.DepthMask);
    GL.ClearDepth(c.ClearDepth);
    GL.DepthRange(c.DepthNear, c.DepthFar);
    enableCap(GL_DITHER, c.DitherEnable);
    GL.LineWidth(c.LineWidth);
    GL.PointSize(c.PointSize);
    GL.PolygonMode(GL_FRONT, toGL(EGLT_POLYGON_MODE, c.PolygonModeFront));
    GL.PolygonMode(GL_BACK, toGL(EGLT_POLYGON_MODE, c.PolygonModeBack));
    enableCap(GL_POLYGON_OFFSET_FILL, c.PolygonOffsetFill);
    enableCap(GL_POLYGON_OFFSET_LINE, c.PolygonOffsetLine);
    enableCap(GL_POLYGON_OFFSET_POINT, c.PolygonOffsetPoint);
    GL.PolygonOffset(c.PolygonOffsetFactor, c.PolygonOffsetUnits);
    enableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, c.SampleAlphaToCoverage);
    enableCap(GL_SAMPLE_COVERAGE, c.SampleCoverageEnable);
    GL.SampleCoverage(c.SampleCoverageValue, c.SampleCoverageInvert);
    enableCap(GL_SCISSOR_TEST, c.ScissorEnable);
    sendScissor();
    enableCap(GL_STENCIL_TEST, c.StencilTestEnable);
    // The active unit is part of this, because setActiveTextureUnit() would skip a unit that the
    // cache calls current, and the next texture would then be bound to the wrong one.
    GL.ActiveTexture(GL_TEXTURE0 + m_activeTextureUnit);
    GL.PixelStorei(GL_UNPACK_ALIGNMENT, GLint(m_unpackAlignment));
    GL.BindBuffer(GL_ARRAY_BUFFER, m_boundBuffers[EBT_VERTEX]);
    GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_boundBuffers[EBT_INDEX]);
    GL.BindBuffer(GL_PIXEL_UNPACK_BUFFER, m_boundBuffers[EBT_PIXEL_UNPACK]);
    GL.BindBuffer(GL_PIXEL_PACK_BUFFER, m_boundBuffers[EBT_PIXEL_PACK]);
}

// ---------------------------------------------------------------------------
// Bindings

TEMPLATE void DRIVER::setActiveTextureUnit(u32 unit)
{
    if (m_activeTextureUnit == unit)
        return;
    GL.ActiveTexture(GL_TEXTURE0 + unit);
    m_activeTextureUnit = unit;
}

TEMPLATE void DRIVER::bindBufferName(u32 type, u32 bufferName)
{
    // A type of 5 or more gives target 0, and the target is tested first, so m_boundBuffers is not
    // read out of range. A type for which toGL() returns 0 is dropped in the same way.
    const u32 target = type < 5 ? toGL(EGLT_BUFFER_TYPE, type) : 0;
    if (!target || m_boundBuffers[type] == bufferName)
        return;
    GL.BindBuffer(target, bufferName);
    m_boundBuffers[type] = bufferName;
}

TEMPLATE void DRIVER::setUnpackAlignment(u32 alignment)
{
    if (m_unpackAlignment == alignment)
        return;
    GL.PixelStorei(GL_UNPACK_ALIGNMENT, GLint(alignment));
    m_unpackAlignment = alignment;
}

TEMPLATE bool DRIVER::setTexture(u32 unit, ITexture* texture, E_TEXTURE_TYPE type)
{
    // The first limit is that of the context, the second the size of the slot table. This is the
    // only case that returns false.
    if (unit >= maxTextureUnits || unit >= 8 || u32(type) >= 4)
        return false;
    // There is one slot for each texture type on each unit, because a GL unit keeps a separate
    // binding for each target.
    ITexture*& slot = m_currentTextures[type][unit];
    if (slot == texture) {
        if (!texture)
            return true;
        texture->setLastUsedFrame(frameNumber);
        // A texture that sits in its slot already needs work only if it is dirty. Its unit is then
        // made active, because the updates below act on whatever is bound to the active unit.
        if (!(texture->getDirtyFlags() & ITexture::DIRTY_INITIAL))
            return true;
        setActiveTextureUnit(unit);
    } else {
        slot = texture;
        // Null only empties the slot, and GL keeps its old binding. Setting the former texture
        // again no longer matches the slot, so it is bound anew.
        if (!texture)
            return true;
        texture->setLastUsedFrame(frameNumber);
        ++textureBindsThisFrame;
        setActiveTextureUnit(unit);
        CTexture* t = static_cast<CTexture*>(texture);
        // A texture that has a GL name is bound here and updated below. Without a name, bind()
        // takes over and the updates below are passed by.
        if (t->Name) {
            GL.BindTexture(t->getTarget(), t->Name);
        } else {
            texture->bind(false);
            return true;
        }
    }
    const CTexture* t = static_cast<const CTexture*>(texture);
    if (texture->getDirtyFlags() & 0x1FFC)
        t->updateParameters();
    if (texture->getDirtyFlags() & ITexture::DIRTY_DATA)
        t->updateData(false);
    return true;
}

// ---------------------------------------------------------------------------
// Frame, 2D mode, viewport, clear, screenshot

TEMPLATE bool DRIVER::beginScene()
{
    return IVideoDriver::beginScene();
}

TEMPLATE bool DRIVER::endScene()
{
    // The batched geometry has to reach GL before the flush command, or it would miss this frame.
    flushPendingBatch();
    GL.Flush();
    return IVideoDriver::endScene();
}

// Switches to drawing in pixels: saves the three transforms in slots 3 to 5, sets view and world
// to identity and turns batching on. The pair with endScene2D() does not nest, since a second call
// in between would save the 2D matrices over the 3D ones.
TEMPLATE bool DRIVER::beginScene2D()
{
    flushPendingBatch();
    // Remembers whether batching was on before, so that endScene2D() turns it off only if this
    // call turned it on.
    m_2DModeBatchingWasSet = getFeatureFlag(EVFF_BATCHING) ? 1 : 0;
    if (!m_2DModeBatchingWasSet)
        setFeatureFlag(EVFF_BATCHING, true);
    m_transforms[3] = m_transforms[ETS_PROJECTION];
    m_transforms[4] = m_transforms[ETS_WORLD];
    m_transforms[5] = m_transforms[ETS_VIEW];
    const core::CMatrix4<f32> identity;
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_WORLD, identity);
    sceneMode = 1;
    set2DProjection();
    return true;
}

TEMPLATE bool DRIVER::endScene2D()
{
    // Must come first, while the 2D transforms are still set, because the queued geometry is meant
    // for them.
    flushPendingBatch();
    if (!m_2DModeBatchingWasSet)
        setFeatureFlag(EVFF_BATCHING, false);
    sceneMode = 2;
    // The slots are those filled by beginScene2D(): 3 holds the projection, 4 the world and 5 the
    // view matrix.
    const core::CMatrix4<f32> world = m_transforms[4], view = m_transforms[5], projection = m_transforms[3];
    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
    return true;
}

// Maps pixels to clip space with y pointing down: (0, 0) is the upper left corner of the viewport
// and (w, h) the lower right. Only the size enters, so positions are relative to the viewport.
TEMPLATE void DRIVER::set2DProjection()
{
    const core::rect<s32>& vp = getCurrentRenderTargetViewport();
    const f32 w = f32(vp.getWidth()), h = f32(vp.getHeight());
    // An empty viewport would lead to a division by zero in the matrix, so the former projection
    // stays.
    if (w <= 0.f || h <= 0.f)
        return;
    core::CMatrix4<f32> m = core::buildProjectionMatrixOrtho<f32>(0.f, w, h, 0.f, -1.f, 1.f);
    // m[0] is 2 / w, so this moves the picture by 0.375 of a pixel: at a width of 800 the term is
    // 0.375 * 0.0025 = 0.0009375. The next line does the same for y. The shift keeps vertices with
    // whole coordinates off the pixel edges, where rounding could move a line or a fill by one
    // pixel.
    m[12] += 0.375f * m[0];
    m[13] += 0.375f * m[5];
    setTransform(ETS_PROJECTION, m);
}

TEMPLATE void DRIVER::setViewportImpl(const core::rect<s32>& viewport)
{
    flushPendingBatch();
    const u32 o = cacheOrientation();
    if (o == m_viewportOrientation && viewport == m_viewport)
        return;
    // Converted like the scissor: window offset, orientation, bottom-left
    // origin, then width and height.
    s32 x, y, w, h;
    // The GL rectangle comes from the viewport of the current render target, while the argument
    // serves the comparison and the cache. The target must therefore hold the new viewport before
    // this is called.
    getGLWindowRect(getCurrentRenderTargetViewport(), x, y, w, h);
    GL.Viewport(x, y, w, h);
    // The 2D projection depends only on width and height. Moving an 800 by 600 viewport by 10
    // pixels keeps it; a change to 640 by 480 builds it again.
    if (sceneMode == 1 &&
        (viewport.getWidth() != m_viewport.getWidth() || viewport.getHeight() != m_viewport.getHeight())) {
        m_viewport = viewport;
        set2DProjection();
    }
    m_viewport = viewport;
    m_viewportOrientation = o;
}

TEMPLATE bool DRIVER::swapBuffers(int flags)
{
    return derived()->swapHook(flags);
}

// Clears the buffers chosen in flags: 0x1 colour, 0x2 depth, 0x4 stencil. OpenGL applies write
// masks and scissor to a clear, so the depth and stencil masks are opened directly in GL, past the
// cache, and put back from it at the end. The pending batch is drawn first, or it would appear on
// top of the cleared picture.
TEMPLATE void DRIVER::clearBuffers(int flags)
{
    flushPendingBatch();
    GLbitfield mask = 0;
    bool depthMaskChanged = false, stencilMaskChanged = false;
    if (flags & 0x2) {
        if (!m_state.DepthMask) {
            GL.DepthMask(GL_TRUE);
            depthMaskChanged = true;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 0x1)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 0x4) {
        if (m_state.StencilMask != 255) {
            GL.StencilMask(255);
            stencilMaskChanged = true;
        }
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    bool scissorOn = m_state.ScissorEnable;
    // After a change of the window the whole colour buffer is cleared once with the scissor off,
    // so that the area outside the viewport is covered too. The flag is then dropped, so the next
    // call does not repeat it.
    if (stateFlags & EVSF_SCREEN_WINDOW_CHANGED) {
        if (scissorOn)
            GL.Disable(GL_SCISSOR_TEST);
        const SColor c = m_state.ClearColor;
        // With red, green and blue at zero the current clear colour serves as black and need not
        // be replaced and sent back.
        if (c.getRed() || c.getGreen() || c.getBlue()) {
            GL.ClearColor(0, 0, 0, 0);
            GL.Clear(GL_COLOR_BUFFER_BIT);
            sendColor(GL.ClearColor, c);
        } else {
            GL.Clear(GL_COLOR_BUFFER_BIT);
        }
        stateFlags &= ~EVSF_SCREEN_WINDOW_CHANGED;
        // scissorOn follows what GL really has, while the cache keeps what was asked for. The
        // comparison after the clear brings the two together again.
        scissorOn = false;
    }
    if (mask) {
        const IFramebuffer* screen = getScreenTarget();
        // If the window is the only target and has a margin, the clear is limited to its viewport
        // and the margin is left alone. setScissor() goes through the cache, so this rectangle
        // remains the current scissor after the clear.
        if (renderTargets.size() == 1 && screen && (screen->windowMargin.X || screen->windowMargin.Y)) {
            if (!scissorOn) {
                GL.Enable(GL_SCISSOR_TEST);
                scissorOn = true;
            }
            setScissor(screen->Viewport);
        }
        GL.Clear(mask);
    }
    if (scissorOn != m_state.ScissorEnable)
        enableCap(GL_SCISSOR_TEST, m_state.ScissorEnable);
    // The mask was opened only if the cache had it off, so false is the value to put back.
    if (depthMaskChanged)
        GL.DepthMask(GL_FALSE);
    if (stencilMaskChanged)
        GL.StencilMask(m_state.StencilMask);
}

// Reads the current target into an RGB image with the top row first. It returns null if the target
// has no area or the image got no memory.
TEMPLATE boost::intrusive_ptr<CImage> DRIVER::createScreenShot()
{
    flushPendingBatch();
    const bool onlyWindow = renderTargets.size() == 1;
    const u32 savedOrientation = orientation;
    // When the window is the target, orientation 0 is set for the time of the reading, before the
    // size is asked for. The saved value has to be put back on both ways out.
    if (onlyWindow)
        setOrientation(0);
    const core::dimension2d<s32> size = getCurrentRenderTargetSize();
    boost::intrusive_ptr<CImage> image;
    if (size.Width > 0 && size.Height > 0)
        image = new CImage(EPF_R8G8B8, core::dimension2d<u32>(u32(size.Width), u32(size.Height)));
    if (!image || !image->getData()) {
        if (onlyWindow)
            setOrientation(savedOrientation);
        return nullptr;
    }
    core::rect<s32> r(0, 0, size.Width, size.Height);
    mapViewportRectToScreen(r);
    // Relies on the pack alignment of 1 set in genericDriverInit(). With the GL default of 4, a
    // row of 5 pixels would take 16 bytes and not 15, so the rows would drift apart and run past
    // the end of the image.
    GL.ReadPixels(r.UpperLeftCorner.X, r.UpperLeftCorner.Y, r.getWidth(), r.getHeight(), GL_RGB, GL_UNSIGNED_BYTE,
                  image->getData());
    // OpenGL reads bottom row first: flip to top row first.
    // The swap row comes from the process buffer heap.
    const u32 pitch = u32(size.Width) * 3;
    // If there is no memory for the row, the loop swaps the two rows in place.
    u8* row = static_cast<u8*>(core::allocProcessBuffer(pitch));
    u8* data = image->getData();
    // Rows i and Height - 1 - i trade places as far as the middle. With a height of 5, rows 0 and
    // 4 and rows 1 and 3 are swapped, and row 2 stays.
    for (s32 i = 0; i < size.Height / 2; ++i) {
        u8* a = data + std::size_t(i) * pitch;
        u8* b = data + std::size_t(size.Height - 1 - i) * pitch;
        if (!row) {
            std::swap_ranges(a, a + pitch, b);
            continue;
        }
        std::memcpy(row, a, pitch);
        std::memcpy(a, b, pitch);
        std::memcpy(b, row, pitch);
    }
    core::freeProcessBuffer(row);
    if (onlyWindow)
        setOrientation(savedOrientation);
    return image;
}

// Copying the framebuffer into a texture is not offered by this driver.
TEMPLATE bool DRIVER::captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&, const core::position2d<s32>&,
                                             const core::rect<s32>&, u8, E_TEXTURE_CUBE_MAP_FACE, bool)
{
    return false;
}

// ---------------------------------------------------------------------------
// 2D drawing

TEMPLATE void DRIVER::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                      const SColor* colors, const core::rect<s32>* clip)
{
    static const SColor white[4] = {SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu),
                                    SColor(0xFFFFFFFFu)};
    if (!colors)
        colors = white;
    // The texture coordinates are those of the current material's first
    // texture (what the 2D materials sample). While batching, the current
    // material is the baked one, which holds the same texture; a material
    // without a baker leaves none current and is drawn from its copy.
    boost::intrusive_ptr<ITexture> texture;
    if (CMaterial* material = currentMaterial ? currentMaterial : batchedMaterialCopy.get())
        material->getParameter(material->getParameterIDByKey(ESPT_TEXTURE, 0), 0, texture);
    core::rect<s32> dest = destination;
    // Working copies, because clipping moves the sides, the texture coordinates and the colours in
    // place.
    SColor c[4] = {colors[0], colors[1], colors[2], colors[3]};
    core::rect<f32> tc(0.f, 0.f, 0.f, 0.f);
    if (texture) {
        const f32 tw = f32(texture->getSize().Width), th = f32(texture->getSize().Height);
        // Texture coordinates are pixels divided by the texture's size: pixels 64 to 128 of a
        // texture 256 wide give 0.25 to 0.5. Without a texture they stay zero.
        tc = core::rect<f32>(source.UpperLeftCorner.X / tw, source.UpperLeftCorner.Y / th,
                             source.LowerRightCorner.X / tw, source.LowerRightCorner.Y / th);
    }
    // The texture coordinates and the corner colours follow the clipped
    // sides, so a clipped gradient keeps the colours it has on screen.
    if (clip) {
        // Nothing is drawn if the clip leaves no area.
        if (!clipRectangle(dest, tc, *clip, c) || dest.getWidth() <= 0 || dest.getHeight() <= 0)
            return;
        if (!texture)
            tc = core::rect<f32>(0.f, 0.f, 0.f, 0.f);
    }
    draw2DQuad(dest, tc, c);
}

TEMPLATE void DRIVER::draw2DQuad(const core::rect<s32>& d, const core::rect<f32>& tc, const SColor* colors)
{
    const f32 x1 = f32(d.UpperLeftCorner.X), y1 = f32(d.UpperLeftCorner.Y);
    const f32 x2 = f32(d.LowerRightCorner.X), y2 = f32(d.LowerRightCorner.Y);
    const f32 l = tc.UpperLeftCorner.X, t = tc.UpperLeftCorner.Y, r = tc.LowerRightCorner.X, b = tc.LowerRightCorner.Y;
    // The strip runs lower right, upper right, lower left, upper left, so its triangles 0-1-2 and
    // 1-2-3 cover the quad. The caller's colours therefore count from the upper left: 0 upper
    // left, 1 lower left, 2 lower right, 3 upper right.
    m_quad[0] = S2DVertex{r, b, colors[2], x2, y2, 0.f};
    m_quad[1] = S2DVertex{r, t, colors[3], x2, y1, 0.f};
    m_quad[2] = S2DVertex{l, b, colors[1], x1, y2, 0.f};
    m_quad[3] = S2DVertex{l, t, colors[0], x1, y1, 0.f};
    if (!immediateVertexBuffer || !immediateStreams2D)
        return;
    immediateVertexBuffer->reset(sizeof(m_quad), m_quad, false);
    // A buffer outside client memory is marked dirty because its contents have just been replaced.
    if (immediateVertexBuffer->getUsage() != EBU_CLIENT)
        immediateVertexBuffer->markDirty();
    immediateStreams2D->setVertexCount(4);
    CPrimitiveStream primitives(EPT_TRIANGLE_STRIP, 0, 4);
    draw(immediateStreams2D, primitives);
}

// ---------------------------------------------------------------------------
// Draw call

TEMPLATE void DRIVER::commitCurrentMaterial()
{
    // A material of a renderer: pass 0's state and program, then its first run.
    if (const auto* t = derived()->getRendererTechnique(currentMaterial, currentTechnique)) {
        // State, program and parameters are set in this order, because the parameters go to the
        // program in use. drawImpl() takes pass 0 as set up already, so this must run before it. A
        // technique without passes sets nothing.
        if (t->PassCount) {
            applyRenderStates(currentTechnique, 0);
            derived()->useProgram(t->Passes[0].Shader.get());
            derived()->commitMaterialFirstRun(0);
        }
    }
}

TEMPLATE void DRIVER::commitMaterialRenderer(CMaterialRenderer*)
{
    if (const auto* t = derived()->getRendererTechnique(currentMaterial, currentTechnique)) {
        if (t->PassCount) {
            // Applies the state alone, with no program or parameters. It does not go through
            // applyRenderStates(), so there is no shortcut, and the record of the last pass and
            // technique stays as it was.
            applyPassRenderState(t->Passes[0].RenderState);
            t->Passes[0].RenderStateChanged = 0;
        }
    }
}

TEMPLATE bool DRIVER::drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams,
                               const CPrimitiveStream& primitives, CDriverBinding**)
{
    // Marks the driver as drawing until the return. Both exits below clear the bit, and a new one
    // would have to do so too.
    stateFlags |= EVSF_IN_DRAW;
    // Mode 1 is the one set by beginScene2D(). In any other mode the call counts as 3D and the
    // mode becomes 2.
    if (sceneMode == 1) {
        ++drawCalls2DThisFrame;
    } else {
        ++drawCalls3DThisFrame;
        sceneMode = 2;
    }
    primitivesThisFrame += primitives.getPrimitiveCount();

    // Index buffer.
    const u8* indexBase = nullptr;
    CBuffer* indices = static_cast<CBuffer*>(primitives.IndexBuffer.get());
    if (indices) {
        // Changed indices must reach GL before the draw. A buffer with a name is uploaded again,
        // one without a name goes through bindImpl(), and client memory needs neither, as it is
        // read in place.
        if (indices->isDirty()) {
            if (indices->getName())
                indices->upload();
            else if (indices->getUsage() != EBU_CLIENT)
                indices->bindImpl(false);
        }
        // For indices in client memory name 0 has to be bound, or GL would take the pointer for an
        // offset into the bound buffer. In the other case indexBase stays null and the primitive's
        // Offset alone is the byte position inside the buffer.
        if (indices->getUsage() == EBU_CLIENT || !indices->getName()) {
            bindBufferName(EBT_INDEX, 0);
            indexBase = static_cast<const u8*>(indices->getData());
        } else {
            bindBufferName(EBT_INDEX, indices->getName());
        }
    }

    // A primitive type out of range is drawn as triangles, and an index type out of range below is
    // read as 16 bit, so the lookup tables are not read past their end.
    const u32 mode = toGL(EGLT_PRIMITIVE_TYPE, primitives.PrimitiveType < EPT_COUNT ? u32(primitives.PrimitiveType) : u32(EPT_TRIANGLES));
    auto drawCall = [&] {
        if (indices) {
            const u32 type = toGL(EGLT_INDEX_TYPE, primitives.IndexType < EIT_COUNT ? u32(primitives.IndexType) : u32(EIT_16BIT));
            GL.DrawElements(mode, GLsizei(primitives.IndexCount), type, indexBase + primitives.Offset);
        } else {
            // Without an index buffer, IndexCount is the number of vertices.
            GL.DrawArrays(mode, GLint(primitives.VertexStart), GLsizei(primitives.IndexCount));
        }
    };
    // The table of the streams themselves: each attribute fed by its own stream.
    u8 streamTable[32];
    // 0xFF marks an attribute that no stream feeds. If stream 2 carries attribute 5,
    // streamTable[5] becomes 2; if two streams carry the same attribute, the later one wins.
    std::memset(streamTable, 0xFF, sizeof(streamTable));
    for (u8 i = 0; i < streams->getStreamCount(); ++i) {
        const u16 attribute = streams->getStream(i).Attribute;
        if (attribute < SAttributeStreamTable::ENTRY_COUNT)
            streamTable[attribute] = i;
    }

    if (const auto* t = derived()->getRendererTechnique(currentMaterial, currentTechnique)) {
        // The prepared tables are used only if they were made for the renderer of the current
        // material. Technique and pass numbers mean something else in another renderer.
        const CMaterialVertexAttributeMap::TablePtr* tables =
            currentVertexAttributeMap && currentVertexAttributeMap->getRenderer() == currentMaterial->getRenderer()
                ? currentVertexAttributeMap->getPassMaps(currentTechnique)
                : nullptr;
        for (u8 p = 0; p < t->PassCount; ++p) {
            CMaterialRenderer::SRenderPass& pass = t->Passes[p];
            // Pass 0 was set up by commitCurrentMaterial(). Each later pass gets its state,
            // program and parameters here, in the same order.
            if (p > 0) {
                applyRenderStates(currentTechnique, p);
                derived()->useProgram(pass.Shader.get());
                derived()->commitMaterialFirstRun(p);
            }
            CGLSLShader* shader = static_cast<CGLSLShader*>(pass.Shader.get());
            // A pass without a GL program is left out, and the passes after it are still drawn.
            if (!shader || !shader->getGLProgram())
                continue;
            // A pass without a table of its own reads the streams as they are.
            u8 map[32];
            // The streams' own table fills the map first, and a table of the pass then replaces
            // the leading ENTRY_COUNT entries. That count must not exceed 32, the size of the
            // array.
            std::memcpy(map, streamTable, sizeof(map));
            if (tables && tables[p])
                std::memcpy(map, tables[p]->Entries, SAttributeStreamTable::ENTRY_COUNT);
            // Per-draw parameters and vertex streams both follow useProgram(), since they are
            // meant for the shader of this pass, and both must be in place before the draw call.
            derived()->commitMaterialPerDrawRuns(p, *streams, map);
            derived()->bindVertexStreamsToProgram(shader, *streams, map);
            drawCall();
        }
        stateFlags &= ~EVSF_IN_DRAW;
        return true;
    }

    // A material without techniques draws nothing.
    stateFlags &= ~EVSF_IN_DRAW;
    return true;
}

// The member definitions are in this source file, so code exists only for the arguments
// instantiated here. A driver with other arguments needs a line of its own, or it will not link.
template class CCommonGLDriver<CProgrammableGLDriver<CGLSLShaderHandler>, detail::CProgrammableGLFunctionPointerSet>;

} // namespace zorvex::video
