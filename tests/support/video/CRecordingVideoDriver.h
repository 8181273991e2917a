#pragma once
// A null video driver that records the driver calls made on it: transforms,
// material commits, draws with their counts, state changes, frames, 2D
// drawing and render-target changes. Engine and game tests create it in
// place of a real driver and inspect `calls()`.
#include <string>
#include <deque>
#include <vector>

#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CNullDriver.h"

namespace testsupport {

class CRecordingVideoDriver : public zorvex::video::CNullDriver
{
public:
    enum class ECall {
        BeginScene,
        EndScene,
        BeginScene2D,
        EndScene2D,
        SetTransform,
        CommitMaterial,
        CommitMaterialRenderer,
        Draw,
        State,
        Viewport,
        Clear,
        SwapBuffers,
        Draw2DLine,
        Draw2DRectangle,
        Draw3DLine,
        Draw3DLines,
        Draw3DTriangle,
        Draw3DBox,
        Draw2DLines,
        FlushPendingBatch,
        RestoreState,
        PushRenderTarget,
        PopRenderTarget
    };

    struct SCall
    {
        ECall Kind;
        // State: the setter's name without "set" ("DepthFunc", "BlendFunc", ...).
        std::string Name;
        // Draw: primitive type, primitive count, index count, first vertex,
        // end vertex, the streams' attribute mask, the index type.
        // SetTransform: Values[0] the state. State: up to four values
        // (floats stored as their bits). CommitMaterial: technique.
        zorvex::u32 Values[7] = {0, 0, 0, 0, 0, 0, 0};
        // SetTransform: the matrix; Draw: the world transform in effect.
        zorvex::core::CMatrix4<zorvex::f32> Matrix;
        // Draw, CommitMaterial and an unbatched Draw2DRectangle: the current
        // material and technique. The material may be gone by the time the
        // call is read (only compare it); an unbatched Draw2DRectangle also
        // keeps its renderer, which the manager holds.
        const zorvex::video::CMaterial* Material = nullptr;
        zorvex::u8 Technique = 255;
        // Draw: the current vertex-attribute map.
        const zorvex::video::CMaterialVertexAttributeMap* AttributeMap = nullptr;
        // Draw: what the binding argument points at (null when it is null or
        // points at no binding).
        const zorvex::video::CDriverBinding* Binding = nullptr;
        const zorvex::video::CMaterialRenderer* Renderer = nullptr;
        zorvex::core::rect<zorvex::s32> Rect;
        zorvex::video::SColor Color;
        // Draw2DRectangle: the four corner colours (upper-left, lower-left,
        // lower-right, upper-right) and the clip rectangle when one was given.
        zorvex::video::SColor Colors[4];
        bool HasClip = false;
        zorvex::core::rect<zorvex::s32> Clip;
        // Draw2DRectangle: the texture of the current material (its first
        // texture parameter), null for an untextured rectangle. Held without
        // a reference, so that recording never keeps a texture alive: only
        // compare it.
        zorvex::video::ITexture* Texture = nullptr;
    };

    explicit CRecordingVideoDriver(
        const zorvex::core::dimension2d<zorvex::s32>& screenSize = zorvex::core::dimension2d<zorvex::s32>(800, 600),
        zorvex::IDevice* device = nullptr);

    const std::deque<SCall>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The recorded calls of one kind, in order.
    std::vector<SCall> callsOf(ECall kind) const;
    std::size_t countOf(ECall kind) const;
    // The names of the recorded state changes, in order.
    std::vector<std::string> stateChanges() const;

    // Gives the three 2D materials renderers with a texture parameter (see
    // InstallTwoDBuiltIns) and keeps them for the driver's life, so that
    // releasing unused resources does not take them away: each recorded 2D
    // rectangle then carries its texture.
    void installTwoDBuiltIns();

    // The textures the texture manager told the driver to drop from its
    // bound slots, in order.
    const std::vector<const zorvex::video::ITexture*>& forgottenTextures() const { return m_forgotten; }
    void forgetCurrentTexture(zorvex::u32, const zorvex::video::ITexture* texture) override
    {
        m_forgotten.push_back(texture);
    }

    // What drawImpl answers (true by default; the plain null driver answers false).
    void setDrawResult(bool result) { m_drawResult = result; }
    // Capabilities a test wants the driver to report.
    void setCapabilityFlags(zorvex::u32 flags) { capabilityFlags = flags; }
    // The kind of driver it reports (that of the null driver by default).
    zorvex::u32 getDriverType() const override { return m_driverType; }
    void setDriverType(zorvex::u32 type) { m_driverType = type; }
    // The driver records what the GLSL driver would draw, so it reports that
    // driver's shading language (a test may take it away).
    zorvex::u32 getShadingLanguageVersion() const override { return m_shadingLanguageVersion; }
    void setShadingLanguageVersion(zorvex::u32 version) { m_shadingLanguageVersion = version; }
    // Off-screen targets and render buffers that keep their attachments and
    // draw nothing (the plain null driver makes none); textures of any size
    // for them.
    void setOffscreenTargets(bool on)
    {
        m_offscreenTargets = on;
        if (on)
            capabilityFlags |= zorvex::video::EVCF_NON_SQUARE_TEXTURES | zorvex::video::EVCF_NON_POWER_OF_TWO_TEXTURES;
    }
    boost::intrusive_ptr<zorvex::video::IRenderBuffer>
    createRenderBuffer(const zorvex::core::dimension2d<zorvex::s32>& size, zorvex::u32 pixelFormat) override;
    boost::intrusive_ptr<zorvex::video::IMultipleRenderTarget> createMultipleRenderTarget() override;
    // With off-screen targets: one whose colour attachment is the texture.
    boost::intrusive_ptr<zorvex::video::IRenderTarget>
    createRenderTarget(const boost::intrusive_ptr<zorvex::video::ITexture>& texture, zorvex::u32 flags) override;

    bool beginScene() override;
    bool endScene() override;
    bool beginScene2D() override;
    bool endScene2D() override;
    void draw2DLine(const zorvex::core::position2d<zorvex::s32>& start,
                    const zorvex::core::position2d<zorvex::s32>& end, zorvex::video::SColor color) override;
    void draw2DRectangle(const zorvex::core::rect<zorvex::s32>& destination,
                         const zorvex::core::rect<zorvex::s32>& source, const zorvex::video::SColor* cornerColors,
                         const zorvex::core::rect<zorvex::s32>* clip) override;
    void draw3DLine(const zorvex::core::vector3d<zorvex::f32>& start, const zorvex::core::vector3d<zorvex::f32>& end,
                    zorvex::video::SColor color) override;
    void draw3DLines(const zorvex::core::vector3d<zorvex::f32>* positions, const zorvex::u16* indices,
                     const zorvex::video::SColor* colors, zorvex::u32 vertexCount, zorvex::u32 lineCount) override;
    void draw3DTriangle(const zorvex::core::triangle3d<zorvex::f32>& triangle, zorvex::video::SColor color) override;
    void draw3DBox(const zorvex::core::aabbox3d<zorvex::f32>& box, zorvex::video::SColor color) override;
    void draw2DLines(const zorvex::core::position2d<zorvex::s32>* points, const zorvex::u16* indices,
                     const zorvex::video::SColor* colors, zorvex::u32 vertexCount, zorvex::u32 lineCount) override;
    void setTransform(zorvex::u32 state, const zorvex::core::CMatrix4<zorvex::f32>& matrix) override;
    void restoreDriverState() override;
    bool swapBuffers(int flags) override;
    void clearBuffers(int flags) override;
    void setViewportImpl(const zorvex::core::rect<zorvex::s32>& viewport) override;
    bool drawImpl(const boost::intrusive_ptr<const zorvex::video::CVertexStreams>& streams,
                  const zorvex::video::CPrimitiveStream& primitives,
                  zorvex::video::CDriverBinding** binding) override;
    void commitCurrentMaterial() override;
    void commitMaterialRenderer(zorvex::video::CMaterialRenderer* renderer) override;
    void flushPendingBatch() override;
    // Render-target changes: Values[0] the stack depth after the change.
    void pushRenderTarget(const boost::intrusive_ptr<zorvex::video::IRenderTarget>& target) override;
    boost::intrusive_ptr<zorvex::video::IRenderTarget> popRenderTarget() override;

    // Render-state setters: recorded by name with their values.
    void setBlendEnable(bool on) override { state("BlendEnable", on); }
    void setBlendColor(zorvex::video::SColor color) override { state("BlendColor", color.color); }
    void setBlendEquation(zorvex::video::E_BLEND_EQUATION e) override { state("BlendEquation", e); }
    void setBlendFunc(zorvex::video::E_BLEND_FACTOR s, zorvex::video::E_BLEND_FACTOR d) override
    {
        state("BlendFunc", s, d);
    }
    void setColorMask(bool r, bool g, bool b, bool a) override { state("ColorMask", r, g, b, a); }
    void setClearColor(zorvex::video::SColor color) override { state("ClearColor", color.color); }
    void setCullFaceEnable(bool on) override { state("CullFaceEnable", on); }
    void setCullFace(zorvex::video::E_FACE_SIDE side) override { state("CullFace", side); }
    void setFrontFace(zorvex::video::E_FACE_WINDING w) override { state("FrontFace", w); }
    void setDepthTestEnable(bool on) override { state("DepthTestEnable", on); }
    void setDepthFunc(zorvex::video::E_COMPARE_FUNC f) override { state("DepthFunc", f); }
    void setDepthMask(bool on) override { state("DepthMask", on); }
    void setClearDepth(zorvex::f32 d) override { state("ClearDepth", bits(d)); }
    void setDepthRange(zorvex::f32 n, zorvex::f32 f) override { state("DepthRange", bits(n), bits(f)); }
    void setDitherEnable(bool on) override { state("DitherEnable", on); }
    void setLineWidth(zorvex::f32 w) override { state("LineWidth", bits(w)); }
    void setPointSize(zorvex::f32 s) override { state("PointSize", bits(s)); }
    void setPolygonModeFront(zorvex::video::E_POLYGON_MODE m) override { state("PolygonModeFront", m); }
    void setPolygonModeBack(zorvex::video::E_POLYGON_MODE m) override { state("PolygonModeBack", m); }
    void setPolygonOffsetFillEnable(bool on) override { state("PolygonOffsetFillEnable", on); }
    void setPolygonOffsetLineEnable(bool on) override { state("PolygonOffsetLineEnable", on); }
    void setPolygonOffsetPointEnable(bool on) override { state("PolygonOffsetPointEnable", on); }
    void setPolygonOffset(zorvex::f32 f, zorvex::f32 u) override { state("PolygonOffset", bits(f), bits(u)); }
    void setSampleAlphaToCoverageEnable(bool on) override { state("SampleAlphaToCoverageEnable", on); }
    void setSampleCoverageEnable(bool on) override { state("SampleCoverageEnable", on); }
    void setSampleCoverageInvert(bool on) override { state("SampleCoverageInvert", on); }
    void setSampleCoverageValue(zorvex::f32 v) override { state("SampleCoverageValue", bits(v)); }
    void setScissorEnable(bool on) override { state("ScissorEnable", on); }
    void setScissor(const zorvex::core::rect<zorvex::s32>& r) override;
    void setStencilTestEnable(bool on) override { state("StencilTestEnable", on); }
    void setStencilFunc(zorvex::video::E_COMPARE_FUNC f) override { state("StencilFunc", f); }
    void setStencilFuncRef(zorvex::u8 v) override { state("StencilFuncRef", v); }
    void setStencilFuncMask(zorvex::u8 v) override { state("StencilFuncMask", v); }
    void setStencilOpFail(zorvex::video::E_STENCIL_OP op) override { state("StencilOpFail", op); }
    void setStencilOpZFail(zorvex::video::E_STENCIL_OP op) override { state("StencilOpZFail", op); }
    void setStencilOpZPass(zorvex::video::E_STENCIL_OP op) override { state("StencilOpZPass", op); }
    void setStencilMask(zorvex::u8 v) override { state("StencilMask", v); }
    void setClearStencil(zorvex::u8 v) override { state("ClearStencil", v); }
    void setRenderState(const zorvex::video::detail::driver::SRenderState&) override { state("RenderState"); }

private:
    static zorvex::u32 bits(zorvex::f32 v);
    void state(const char* name, zorvex::u32 a = 0, zorvex::u32 b = 0, zorvex::u32 c = 0, zorvex::u32 d = 0);
    SCall& record(ECall kind);

    // A deque: a race of thousands of frames records millions of calls, and
    // a vector stalls a frame for seconds each time it moves them all.
    std::deque<SCall> m_calls;
    bool m_drawResult = true;
    zorvex::u32 m_shadingLanguageVersion = 120;
    bool m_offscreenTargets = false;
    zorvex::u32 m_driverType = 0;
    std::vector<boost::intrusive_ptr<zorvex::video::CMaterialRenderer>> m_twoDRenderers;
    std::vector<const zorvex::video::ITexture*> m_forgotten;
};

// For drivers that load no effect file: renderers with one texture
// parameter (semantic "Texture") and one technique in the built-in slots of
// the 2D materials (4, 7 and 10), as the effect file gives them.
void InstallTwoDBuiltIns(zorvex::video::IVideoDriver& driver);

} // namespace testsupport
