// The OpenGL-independent part of the OpenGL driver: construction, the
// extension parser, the pixel-format table, window and projection
// conversions, the translation table and the pass record serialisation.
#include "zorvex/video/opengl/CCommonGLDriverBase.h"

#include <cstring>
#include <vector>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/opengl/CProgrammableGLFunctionPointerSet.h"

namespace zorvex::video {

// Turns the engine's own enums, rectangles, matrices and state records into the forms OpenGL
// expects. Extension parsing fills a bit set that the pixel-format table later reads through
// hasExtension, so parsing has to come first. Texture mapping and render-target changes issue no
// GL calls here: they edit client memory or attachment slots and set dirty marks. Buffers and
// textures go through one slot chooser, which holds the attachment rules. The translation table is
// purely positional, so its groups must keep the order of the enum that indexes it; a 0 holds the
// place of a value with no GL counterpart.
const u32 GLTranslationTable[EGLT_COUNT] = {
    // blend equation
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    // blend factor
    GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_SRC_ALPHA_SATURATE,
    // face side
    GL_BACK, GL_FRONT, GL_FRONT_AND_BACK,
    // compare function
    GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
    // face winding
    GL_CCW, GL_CW,
    // polygon mode
    GL_FILL, GL_LINE, GL_POINT,
    // texture type
    GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE_ARB,
    // texture filter
    GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_LINEAR,
    // texture wrap
    GL_REPEAT, GL_CLAMP, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT,
    // buffer usage
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, 0, 0,
    // buffer type
    GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, 0,
    // index type
    GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT,
    // primitive type
    GL_POINTS, GL_LINE_STRIP, GL_LINE_LOOP, GL_LINES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES,
    GL_QUAD_STRIP, GL_QUADS,
    // stencil operation
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT,
    // map access
    GL_READ_ONLY, 0, GL_WRITE_ONLY, GL_READ_WRITE,
    // vertex value type
    GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT,
};

CCommonGLDriverBase::CCommonGLDriverBase(IDevice* device_, IShaderManager* shaderManager_)
    : IVideoDriver(device_, shaderManager_), m_device(device_)
{
    for (SGLPixelFormat& entry : m_pixelFormats)
        entry = SGLPixelFormat();
}

CCommonGLDriverBase::~CCommonGLDriverBase() = default;

// Packs the cached driver state into the low 19 bits of s.Flags: colour mask in bits 0-3, stencil
// function in 4-6, the three stencil operations in 7-9, 10-12 and 13-15, then dither, scissor and
// stencil test in 16, 17 and 18. For example, stencil function 5 contributes 5 << 4 = 0x50.
void CCommonGLDriverBase::getRenderState(detail::driver::SRenderState& s) const
{
    s.StencilRef = m_state.StencilRef;
    s.StencilFuncMask = m_state.StencilFuncMask;
    s.StencilMask = m_state.StencilMask;
    s.ClearStencil = m_state.ClearStencil;
    // Only the 19 bits rewritten below are cleared; the upper 13 bits of the caller's record pass
    // through unchanged.
    u32 flags = s.Flags & ~0x7FFFFu;
    for (u32 i = 0; i < 4; ++i)
        flags |= u32(m_state.ColorMask[i]) << i;
    flags |= u32(m_state.StencilFunc & 7) << 4;
    flags |= u32(m_state.StencilOp[0] & 7) << 7;
    flags |= u32(m_state.StencilOp[1] & 7) << 10;
    flags |= u32(m_state.StencilOp[2] & 7) << 13;
    flags |= u32(m_state.DitherEnable) << 16;
    flags |= u32(m_state.ScissorEnable) << 17;
    flags |= u32(m_state.StencilTestEnable) << 18;
    s.Flags = flags;
    s.ClearColor = m_state.ClearColor;
    s.ClearDepth = m_state.ClearDepth;
    s.DepthNear = m_state.DepthNear;
    s.DepthFar = m_state.DepthFar;
    s.Scissor = m_scissor;
}

// Splits the space-separated list and sets one bit for each name found in the engine's own name
// table. Bits are only ever added, so a second call accumulates on top of the first. A null list
// leaves the set untouched, and an empty one logs just the heading.
void CCommonGLDriverBase::parseExtensions(const char* extensions)
{
    if (!extensions)
        return;
    core::logText("Available OpenGL extensions:", ELL_INFORMATION);
    const char* const* names = getGLExtensionStrings();
    // Names are terminated in place, so the work is done on a private copy; the extra byte holds
    // the final zero that ends the loop.
    std::vector<char> scratch(std::strlen(extensions) + 1);
    std::memcpy(scratch.data(), extensions, scratch.size());
    char* start = scratch.data();
    for (char* p = scratch.data();; ++p) {
        const bool end = *p == '\0';
        if (*p != ' ' && !end)
            continue;
        // A list ending in a space leaves an empty last token, which is dropped here. Without a
        // trailing space the last name reaches the terminator with p past start, is handled like
        // the others, and the loop then stops after the logging.
        if (end && p == start)
            break; // nothing after the last space
        *p = '\0';
        for (u32 i = 0; names[i] && i < 448; ++i) {
            // Whole names are compared, so a name that is only the beginning of a longer one does
            // not match it.
            if (std::strcmp(names[i], start) == 0) {
                // The table index selects a 32-bit word and a bit in it: index 37 sets bit 5 of
                // word 1. The limit of 448 names corresponds to 14 words.
                m_extensions[i >> 5] |= 1u << (i & 31);
                break;
            }
        }
        core::logf(ELL_INFORMATION, "\t%s", start);
        if (end)
            break;
        start = p + 1;
    }
}

// Looks the name up in the same table the parser used, so a name absent from that table is
// reported as missing even if the GL implementation listed it. The sign test must come first,
// because -1 converted to u32 would become a huge index.
bool CCommonGLDriverBase::hasExtension(const char* name) const
{
    const int index = findNameIndex(getGLExtensionStrings(), name);
    return index >= 0 && hasExtension(u32(index));
}

// Changes the matrix in place: depth range first, then the optional vertical flip, then screen
// rotation. Applying it twice to the same matrix would remap depth twice. Elements are addressed
// as e[4 * column + row].
void CCommonGLDriverBase::convertProjectionMatrix(core::CMatrix4<f32>& m) const
{
    // The elements are rewritten through a raw pointer below, so the matrix must stop being
    // flagged as a known identity.
    m.setDefinitelyIdentityMatrix(false);
    f32* e = m.pointer();
    // A nonzero e[11] means w depends on z, which marks a perspective matrix. To move depth from
    // 0..1 to -1..1, the z row becomes 2z - w. With e[11] = 1, near 1 and far 3, e[10] = 1.5 and
    // e[14] = -1.5 become 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3 / 3 = 1.
    if (e[11] != 0.f) {
        e[10] = 2.f * e[10] - 1.f;
        e[14] = 2.f * e[14];
    } else {
        // Here w is constant, so the -1 goes into the translation term instead. For near 1 and far
        // 3, 0.5 and -0.5 become 1 and -2, taking z = 1 to -1 and z = 3 to 1.
        e[14] = 2.f * e[14] - 1.f;
        e[10] = 2.f * e[10];
    }
    // Negating the whole y row mirrors the image vertically, which also reverses the apparent
    // winding of triangles.
    if (m_renderTargetFlip) {
        e[1] = -e[1];
        e[5] = -e[5];
        e[9] = -e[9];
        e[13] = -e[13];
    }
    // Rotation applies only while at most one entry is on the target stack; with more, rendering
    // goes to an offscreen target that keeps its own axes.
    if (renderTargets.size() <= 1) {
        auto swapRows = [e] {
            for (u32 c = 0; c < 4; ++c)
                std::swap(e[4 * c], e[4 * c + 1]);
        };
        auto negateRow = [e](u32 r) {
            for (u32 c = 0; c < 4; ++c)
                e[4 * c + r] = -e[4 * c + r];
        };
        // Cases 1 and 3 are quarter turns in opposite directions and case 2 is a half turn. In
        // case 1 the result is x' = -y, y' = x, so (1, 0) goes to (0, 1). Swapping must precede
        // negating: the reverse order would turn case 1 into case 3.
        switch (orientation) {
        case 1:
            swapRows();
            negateRow(0);
            break;
        case 2:
            negateRow(1);
            negateRow(0);
            break;
        case 3:
            swapRows();
            negateRow(1);
            break;
        default:
            break;
        }
    }
}

// Converts a rectangle measured from the top left into GL window coordinates, whose origin is at
// the bottom left. With an offscreen target on the stack the corner is passed on unchanged and no
// flip or rotation takes place.
void CCommonGLDriverBase::getGLWindowRect(const core::rect<s32>& r, s32& x, s32& y, s32& width,
                                          s32& height) const
{
    width = r.getWidth();
    height = r.getHeight();
    if (renderTargets.size() > 1) {
        x = r.UpperLeftCorner.X;
        y = r.UpperLeftCorner.Y;
        return;
    }
    core::rect<s32> mapped = r;
    mapViewportRectToScreen(mapped);
    const IFramebuffer* screen = getScreenTarget();
    s32 extent = 0;
    // On a quarter-turned screen the vertical extent comes from the logical width, and the
    // rectangle's sides trade places. The swap has to happen before y is computed, since y
    // subtracts the final height.
    if (orientation == 1 || orientation == 3) {
        if (screen)
            extent = screen->Size.Width + screen->windowMargin.X;
        std::swap(width, height);
    } else if (screen) {
        extent = screen->Size.Height + screen->windowMargin.Y;
    }
    x = mapped.UpperLeftCorner.X;
    // Measures from the bottom edge up to the rectangle's lower side. With an extent of 600, a
    // mapped top of 100 and a height of 200, y is 300.
    y = extent - mapped.UpperLeftCorner.Y - height;
}

// Gives each listed format the format to use instead as a texture, the one to use as a render
// target, the GL internal format, format and type, and a renderbuffer format. A GL value of 0
// means there is none for that role. Extension bits must already be parsed, otherwise every
// optional format gets its fallback.
void CCommonGLDriverBase::fillPixelFormatTable()
{
    auto set = [this](u32 f, u32 tex, u32 rt, u32 internal, u32 format, u32 type, u32 rb) {
        m_pixelFormats[f] = SGLPixelFormat{u16(tex), u16(rt), internal, format, type, rb};
    };
    // Marks a role for which there is no substitute format, such as using a pure stencil format as
    // a texture.
    const u32 NA = EPF_UNKNOWN;
    set(EPF_L8, EPF_L8, EPF_L8, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE);
    set(EPF_L16, EPF_L16, EPF_L8, GL_LUMINANCE16, GL_LUMINANCE, GL_UNSIGNED_SHORT, 0);
    set(EPF_A8, EPF_A8, EPF_R8G8B8A8, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 0);
    set(EPF_A8L8, EPF_L8A8, EPF_L8A8, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    set(EPF_L8A8, EPF_L8A8, EPF_L8A8, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA);
    set(EPF_R5G6B5, EPF_R5G6B5, EPF_R8G8B8A8, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0);
    set(EPF_A4R4G4B4, EPF_A4R4G4B4, EPF_R8G8B8A8, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0);
    set(EPF_R4G4B4A4, EPF_R4G4B4A4, EPF_R8G8B8A8, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0);
    set(EPF_A1R5G5B5, EPF_A1R5G5B5, EPF_R8G8B8A8, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0);
    set(EPF_R5G5B5A1, EPF_R5G5B5A1, EPF_R8G8B8A8, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0);
    set(EPF_R8G8B8, EPF_R8G8B8, EPF_R8G8B8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_RGB);
    set(EPF_B8G8R8, EPF_B8G8R8, EPF_R8G8B8, GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, 0);
    set(EPF_A8R8G8B8, EPF_A8R8G8B8, EPF_R8G8B8A8, GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 0);
    set(EPF_B8G8R8A8, EPF_B8G8R8A8, EPF_R8G8B8A8, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 0);
    set(EPF_R8G8B8A8, EPF_R8G8B8A8, EPF_R8G8B8A8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA);
    set(EPF_A8B8G8R8, EPF_A8B8G8R8, EPF_R8G8B8A8, GL_RGBA, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 0);
    set(EPF_A2B10G10R10, EPF_A2B10G10R10, EPF_R8G8B8A8, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0);

    // DXT1 is covered by either extension, while DXT3 and DXT5 need the full one. With only the
    // dxt1 extension, DXT1 stays compressed and DXT5 becomes R8G8B8A8.
    const bool s3tc = hasExtension("GL_EXT_texture_compression_dxt1") || hasExtension("GL_EXT_texture_compression_s3tc");
    const bool fullS3tc = hasExtension("GL_EXT_texture_compression_s3tc");
    set(EPF_COMPRESSED_RGB_S3TC_DXT1, s3tc ? EPF_COMPRESSED_RGB_S3TC_DXT1 : EPF_R5G6B5, EPF_R8G8B8A8,
        s3tc ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_S3TC_DXT1, s3tc ? EPF_COMPRESSED_RGBA_S3TC_DXT1 : EPF_R5G5B5A1, EPF_R8G8B8A8,
        s3tc ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_S3TC_DXT3, fullS3tc ? EPF_COMPRESSED_RGBA_S3TC_DXT3 : EPF_R8G8B8A8, EPF_R8G8B8A8,
        fullS3tc ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_S3TC_DXT5, fullS3tc ? EPF_COMPRESSED_RGBA_S3TC_DXT5 : EPF_R8G8B8A8, EPF_R8G8B8A8,
        fullS3tc ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : 0, 0, 0, 0);
    // The loop depends on the PVRTC formats being consecutive enum values. They are all replaced
    // by R8G8B8A8, with no GL formats of their own.
    for (u32 f = EPF_COMPRESSED_RGB_PVRTC_2BPP; f <= EPF_COMPRESSED_RGBA_PVRTC_4BPP; ++f)
        set(f, EPF_R8G8B8A8, EPF_R8G8B8A8, 0, 0, 0, 0);

    const bool arbFloat = hasExtension("GL_ARB_texture_float");
    // Half-float uploads need two things at once: float texture storage and a half-float component
    // type, the latter from either of two extensions.
    const bool halfFloats = arbFloat && (hasExtension("GL_ARB_half_float_pixel") || hasExtension("GL_NV_half_float"));
    const bool oesHalf = hasExtension("GL_OES_texture_half_float");
    const bool oesFloat = hasExtension("GL_OES_texture_float");
    const bool floatTextures = arbFloat || oesFloat;
    // Decides the render-target substitute separately from the texture one: with this extension
    // RGBA16F is rendered as RGBA32F, without it as R8G8B8A8.
    const bool extFbo = hasExtension("GL_EXT_framebuffer_object");
    set(EPF_RGB16F, (halfFloats || oesHalf) ? EPF_RGB16F : oesFloat ? EPF_RGB32F : EPF_R8G8B8A8,
        extFbo ? EPF_RGB32F : EPF_R8G8B8, halfFloats ? GL_RGB16F_ARB : 0, halfFloats ? GL_RGB : 0,
        halfFloats ? GL_HALF_FLOAT_ARB : 0, 0);
    set(EPF_RGBA16F, (halfFloats || oesHalf) ? EPF_RGBA16F : oesFloat ? EPF_RGBA32F : EPF_R8G8B8A8,
        extFbo ? EPF_RGBA32F : EPF_R8G8B8A8, halfFloats ? GL_RGBA16F_ARB : 0, halfFloats ? GL_RGBA : 0,
        halfFloats ? GL_HALF_FLOAT_ARB : 0, 0);
    set(EPF_RGB32F, floatTextures ? EPF_RGBA32F : oesHalf ? EPF_RGBA16F : EPF_R8G8B8A8,
        extFbo ? EPF_RGB32F : EPF_R8G8B8A8, arbFloat ? GL_RGB32F_ARB : 0, floatTextures ? GL_RGB : 0,
        floatTextures ? GL_FLOAT : 0, 0);
    set(EPF_RGBA32F, floatTextures ? EPF_RGBA32F : oesHalf ? EPF_RGBA16F : EPF_R8G8B8A8,
        extFbo ? EPF_RGBA32F : EPF_R8G8B8A8, floatTextures ? GL_RGBA32F_ARB : 0, floatTextures ? GL_RGBA : 0,
        floatTextures ? GL_FLOAT : 0, 0);

    set(EPF_DEPTH16, EPF_DEPTH16, EPF_DEPTH16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT16);
    set(EPF_DEPTH24, EPF_DEPTH24, EPF_DEPTH24, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT24);
    set(EPF_DEPTH32, EPF_DEPTH32, EPF_DEPTH32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT32);
    const bool packed = hasExtension("GL_EXT_packed_depth_stencil") || hasExtension("GL_NV_packed_depth_stencil");
    // The OES extension enables packed depth-stencil only as a render target, so in that case the
    // texture role stays EPF_UNKNOWN while the renderbuffer format is filled in.
    const bool packedTarget = packed || hasExtension("GL_OES_packed_depth_stencil");
    set(EPF_DEPTH24_STENCIL8, packed ? EPF_DEPTH24_STENCIL8 : NA, packedTarget ? EPF_DEPTH24_STENCIL8 : NA,
        packed ? GL_DEPTH24_STENCIL8_EXT : 0, packed ? GL_DEPTH_STENCIL_EXT : 0,
        packed ? GL_UNSIGNED_INT_24_8_EXT : 0, packedTarget ? GL_DEPTH24_STENCIL8_EXT : 0);
    set(EPF_STENCIL1, NA, EPF_STENCIL1, 0, 0, 0, GL_STENCIL_INDEX1_EXT);
    set(EPF_STENCIL4, NA, EPF_STENCIL4, 0, 0, 0, GL_STENCIL_INDEX4_EXT);
    set(EPF_STENCIL8, NA, EPF_STENCIL8, 0, 0, 0, GL_STENCIL_INDEX8_EXT);
}

namespace detail::renderpass {

// Writes the packed flags as separate named attributes. The first argument of field is the shift
// and the second the mask, so field(8, 7) is bits 8-10. This layout is not that of the driver's
// record of the same name. Keys, shifts and masks must stay in step with deserializeAttributes, or
// saved records will load into the wrong fields.
void SRenderState::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    out->addBool("BlendEnable", bit(20));
    out->addColor("BlendColor", BlendColor);
    out->addEnum("BlendEquation", s32(field(8, 7)), getBlendEquationStrings());
    out->addEnum("BlendFactorSrc", s32(field(0, 15)), getBlendFactorStrings());
    out->addEnum("BlendFactorDest", s32(field(4, 15)), getBlendFactorStrings());
    out->addBool("CullFaceEnable", bit(21));
    out->addEnum("CullFace", s32(field(14, 3)), getFaceSideStrings());
    out->addEnum("FrontFace", s32(field(22, 1)), getFaceWindingStrings());
    out->addBool("DepthTestEnable", bit(23));
    out->addEnum("DepthFunc", s32(field(11, 7)), getCompareFuncStrings());
    out->addBool("DepthMask", bit(24));
    out->addFloat("LineWidth", LineWidth);
    out->addFloat("PointSize", PointSize);
    out->addEnum("PolygonModeFront", s32(field(16, 3)), getPolygonModeStrings());
    out->addEnum("PolygonModeBack", s32(field(18, 3)), getPolygonModeStrings());
    out->addBool("PolygonOffsetFillEnable", bit(25));
    out->addBool("PolygonOffsetLineEnable", bit(26));
    out->addBool("PolygonOffsetPointEnable", bit(27));
    out->addFloat("PolygonOffsetFactor", PolygonOffsetFactor);
    out->addFloat("PolygonOffsetUnits", PolygonOffsetUnits);
    out->addBool("SampleAlphaToCoverageEnable", bit(28));
    out->addBool("SampleCoverageEnable", bit(29));
    out->addBool("SampleCoverageInvert", bit(30));
    out->addFloat("SampleCoverageValue", SampleCoverageValue);
}

// Starts from a default record, so nothing of the previous state survives, then reads back each
// key that serializeAttributes writes. A null source leaves the record as it was.
void SRenderState::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    *this = SRenderState();
    // An unrecognised enum name gives a negative index, which is turned into 0, the first entry of
    // the list. Casting -1 directly would set every bit and give a field its highest pattern, for
    // instance 15 for a blend factor, when the valid ones run from 0 to 14.
    auto readEnum = [in](const char* key, const char* const* names) {
        const s32 index = in->getEnumIndex(key, names);
        return index < 0 ? 0u : u32(index);
    };
    setBit(20, in->getBool("BlendEnable"));
    BlendColor = in->getColor("BlendColor");
    setField(8, 7, readEnum("BlendEquation", getBlendEquationStrings()));
    setField(0, 15, readEnum("BlendFactorSrc", getBlendFactorStrings()));
    setField(4, 15, readEnum("BlendFactorDest", getBlendFactorStrings()));
    setBit(21, in->getBool("CullFaceEnable"));
    setField(14, 3, readEnum("CullFace", getFaceSideStrings()));
    setField(22, 1, readEnum("FrontFace", getFaceWindingStrings()));
    setBit(23, in->getBool("DepthTestEnable"));
    setField(11, 7, readEnum("DepthFunc", getCompareFuncStrings()));
    setBit(24, in->getBool("DepthMask"));
    LineWidth = in->getFloat("LineWidth");
    PointSize = in->getFloat("PointSize");
    setField(16, 3, readEnum("PolygonModeFront", getPolygonModeStrings()));
    setField(18, 3, readEnum("PolygonModeBack", getPolygonModeStrings()));
    setBit(25, in->getBool("PolygonOffsetFillEnable"));
    setBit(26, in->getBool("PolygonOffsetLineEnable"));
    setBit(27, in->getBool("PolygonOffsetPointEnable"));
    PolygonOffsetFactor = in->getFloat("PolygonOffsetFactor");
    PolygonOffsetUnits = in->getFloat("PolygonOffsetUnits");
    setBit(28, in->getBool("SampleAlphaToCoverageEnable"));
    setBit(29, in->getBool("SampleCoverageEnable"));
    setBit(30, in->getBool("SampleCoverageInvert"));
    SampleCoverageValue = in->getFloat("SampleCoverageValue");
}

} // namespace detail::renderpass

// ---------------------------------------------------------------------------
// Textures: mapped through the client copy

void* CCommonGLDriverBase::CTextureBase::mapImpl(u32 access, u32 face, u32 level)
{
    if (!getClientData()) {
        // No client copy left (released after the upload): a new one of the
        // whole layout, owned by the texture.
        const u32 size = getClientDataSize();
        // A layout of zero bytes has nothing to map, so the call fails before allocating.
        if (!size)
            return nullptr;
        void* block = memory::allocate(size, memory::EMH_DEFAULT);
        if (!block)
            return nullptr;
        // The previous contents are gone, so levels the caller does not write will read as zeros
        // rather than as leftover heap data.
        std::memset(block, 0, size);
        setData(block, true, hasFlag(FLAG_ONLY_CLIENT_LEVEL0));
        core::logTextWithHint("CTexture::mapImpl", "reallocating client data", ELL_WARNING);
        // Asks again instead of assuming that setData kept the new block.
        if (!getClientData())
            return nullptr;
    }
    // Done for every access mode, so even a read-only mapping schedules an upload.
    markDirty(DIRTY_DATA);
    // The mapped level is sent again at the next upload.
    const u32 levels = getMipLevelCount();
    if (m_levelTable && face < getFaceCount() && level < levels) {
        const u32 bit = face * levels + level;
        // The dirty bits follow the first levels + 1 entries of the table. With 10 levels, face 3
        // and level 3 give bit 33, which is bit 1 of m_levelTable[12].
        m_levelTable[levels + 1 + bit / 32] |= 1u << (bit % 32);
    }
    m_mapState = u8((access & 1) ? 0xA1 : 0x81);
    // The face takes the low three bits and the level the five above: level 2 of face 5 is stored
    // as 21.
    m_mappedFaceLevel = u8((level << 3) | face);
    if (face == 0 && level == 0)
        setFlags(FLAG_MAPPED_FACE0_LEVEL0, true);
    return getClientLevelData(face, level);
}

// ---------------------------------------------------------------------------
// Render targets: the attachment rules

CCommonGLDriverBase::CRenderTargetBase::CRenderTargetBase(CCommonGLDriverBase* driver)
    : IMultipleRenderTarget(driver, core::dimension2d<s32>(-1, -1)), GLBase(driver)
{
}

// Checks a proposed attachment against those already present and returns an emptied slot, or null
// if it is refused. Type 0 is colour, 1 depth, 2 stencil and 3 a packed depth-stencil pair. The
// caller must fill the slot at once, because colour count, format and dirty mark have already been
// updated.
CCommonGLDriverBase::CRenderTargetBase::SAttachment*
CCommonGLDriverBase::CRenderTargetBase::getAttachmentSlot(u32 type, u32 format, const core::dimension2d<s32>& size,
                                                      const IReferenceCounted* object, u32 index)
{
    // A target takes its size from its first attachment; every later one
    // must match it.
    if (Size.Width < 0 || Size.Height < 0) {
        Size = size;
        setViewport(core::rect<s32>(0, 0, size.Width, size.Height));
    } else if (Size != size) {
        return nullptr;
    }
    // The sentinel index separates adding, which needs a free place, from replacing, which may
    // overwrite one.
    const bool append = index == Append;
    const bool packed = format == EPF_DEPTH24_STENCIL8;
    const auto isPacked = [](const SAttachment& a) {
        return !a.empty() && a.pixelFormat() == u32(EPF_DEPTH24_STENCIL8);
    };
    SAttachment* slot = nullptr;
    switch (type) {
    case 0:
        if (append) {
            // The lower of the driver's limit and 4 applies.
            if (ColorCount >= GLBase->getMaxColorAttachments() || ColorCount >= 4) {
                core::logText("Color attachment overflow!", ELL_WARNING);
                return nullptr;
            }
            if (ColorCount > 0 && format != ColorFormat)
                return nullptr;
            ColorFormat = u8(format);
            slot = &Colors[ColorCount++];
        } else {
            if (index >= ColorCount) {
                core::logText("color attachment index out of bounds", ELL_INFORMATION);
                return nullptr;
            }
            // A sole colour attachment may change the format because no other has to match it;
            // with two or more, the replacement must keep the shared format.
            if (ColorCount == 1)
                ColorFormat = u8(format);
            else if (format != ColorFormat)
                return nullptr;
            slot = &Colors[index];
        }
        break;
    case 1:
        if (append && !Depth.empty()) {
            core::logText("depth attachement already added", ELL_ERROR);
            return nullptr;
        }
        // A packed surface holds both depth and stencil, so an existing stencil attachment must be
        // the very same object.
        if (packed && !Stencil.empty() && Stencil.Object.get() != object) {
            core::logText("invalid packed depth stencil attachment (does not match added stencil attachment)",
                          ELL_ERROR);
            return nullptr;
        }
        // A plain depth surface cannot sit beside a packed stencil. To replace a packed pair with
        // depth alone, the pair has to be removed first.
        if (!packed && isPacked(Stencil)) {
            core::logText("invalid depth attachment (does not match added packed depth stencil attachment)",
                          ELL_ERROR);
            return nullptr;
        }
        slot = &Depth;
        break;
    case 2:
        if (append && !Stencil.empty())
            return nullptr;
        if (packed && !Depth.empty() && Depth.Object.get() != object) {
            core::logText("invalid packed depth stencil attachment (does not match added depth attachment)",
                          ELL_ERROR);
            return nullptr;
        }
        if (!packed && isPacked(Depth)) {
            core::logText("invalid stencil attachment (does not match added packed depth stencil attachment)",
                          ELL_ERROR);
            return nullptr;
        }
        slot = &Stencil;
        break;
    case 3:
        if (!packed) {
            core::logText("invalid depth stencil pixel format", ELL_ERROR);
            return nullptr;
        }
        if (!Depth.empty() || !Stencil.empty()) {
            if (append) {
                core::logText("depth or stencil attachment already added", ELL_ERROR);
                return nullptr;
            }
            // The pair is replaced as a whole: depth is emptied below, and the caller copies the
            // new attachment into stencil afterwards.
            Stencil = SAttachment();
        }
        slot = &Depth;
        break;
    default:
        return nullptr;
    }
    *slot = SAttachment();
    Dirty = true;
    return slot;
}

// Makes both slots refer to one object, which is how removeAttachment and getAttachmentCount
// recognise a packed pair. It must run after the depth slot has been filled.
void CCommonGLDriverBase::CRenderTargetBase::shareDepthWithStencil()
{
    Stencil = SAttachment();
    if (!Depth.empty())
        Stencil = Depth;
}

bool CCommonGLDriverBase::CRenderTargetBase::attachBuffer(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer,
                                                  u32 index)
{
    if (!buffer || !(GLBase->getCapabilityFlags() & EGLCF_FRAMEBUFFER_OBJECT))
        return false;
    SAttachment* slot = getAttachmentSlot(type, buffer->getPixelFormat(), buffer->getSize(), buffer.get(), index);
    if (!slot)
        return false;
    slot->Kind = SAttachment::RENDER_BUFFER;
    slot->Object = buffer.get();
    if (type == 3)
        shareDepthWithStencil();
    return true;
}

bool CCommonGLDriverBase::CRenderTargetBase::attachTexture(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face,
                                                   u8 level, u32 index)
{
    if (!texture || texture->getType() == ETT_3D)
        return false;
    // Without framebuffer objects a colour texture is still accepted, but depth and stencil
    // textures are not.
    if (type != 0 && !(GLBase->getCapabilityFlags() & EGLCF_FRAMEBUFFER_OBJECT))
        return false;
    // The size compared is that of the chosen mip level: level 3 of a 256x128 texture counts as
    // 32x16.
    const core::dimension2d<s32> size(s32(texture->getSize().Width >> level), s32(texture->getSize().Height >> level));
    SAttachment* slot = getAttachmentSlot(type, texture->getPixelFormat(), size, texture.get(), index);
    if (!slot)
        return false;
    slot->Kind = SAttachment::TEXTURE;
    slot->Face = face;
    slot->Level = level;
    slot->Object = texture.get();
    if (type == 3)
        shareDepthWithStencil();
    return true;
}

// Adding fails if the depth or stencil place is taken; setAttachment is the call that replaces.
bool CCommonGLDriverBase::CRenderTargetBase::addAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer)
{
    return attachBuffer(type, buffer, Append);
}

bool CCommonGLDriverBase::CRenderTargetBase::addAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face,
                                                   u8 level)
{
    return attachTexture(type, texture, face, level, Append);
}

// For colour the index must name an existing attachment; the other types ignore its value.
bool CCommonGLDriverBase::CRenderTargetBase::setAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer,
                                                   u32 index)
{
    return attachBuffer(type, buffer, index);
}

bool CCommonGLDriverBase::CRenderTargetBase::setAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8 face,
                                                   u8 level, u32 index)
{
    return attachTexture(type, texture, face, level, index);
}

// Emptying the target does not reset its size, so later attachments must still match it.
bool CCommonGLDriverBase::CRenderTargetBase::removeAttachment(u32 type, u32 index)
{
    switch (type) {
    case 0:
        if (index < ColorCount) {
            // Later colours move down to keep the array gapless: removing index 1 from A, B, C
            // leaves A, C, so indices held by callers can shift.
            for (u32 i = index; i + 1 < ColorCount; ++i)
                Colors[i] = Colors[i + 1];
            Colors[--ColorCount] = SAttachment();
        }
        break;
    case 1:
        Depth = SAttachment();
        break;
    case 2:
        Stencil = SAttachment();
        break;
    case 3:
        // Only a packed pair comes off as one.
        if (Depth.Object.get() != Stencil.Object.get())
            return false;
        Depth = SAttachment();
        Stencil = SAttachment();
        break;
    default:
        return false;
    }
    Dirty = true;
    return true;
}

// A packed pair counts as 1 under depth, under stencil and under the combined kind, so adding
// these counts up would count it more than once.
u32 CCommonGLDriverBase::CRenderTargetBase::getAttachmentCount(u32 kind) const
{
    switch (kind) {
    case 0:
        return ColorCount;
    case 1:
        return Depth.empty() ? 0 : 1;
    case 2:
        return Stencil.empty() ? 0 : 1;
    default:
        return (!Depth.empty() && Depth.Object.get() == Stencil.Object.get()) ? 1 : 0;
    }
}

} // namespace zorvex::video
