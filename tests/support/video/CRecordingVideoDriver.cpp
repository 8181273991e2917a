/*
 * Stands in for a real video driver in tests: nearly each overridden call appends an entry to
 * m_calls, in call order, and little or nothing is rendered. Overrides get a fresh entry from
 * record(), fill in the fields that matter for that call, and forward to the base class where
 * later code depends on its state. Tests read the list back through callsOf(), countOf() and
 * stateChanges(). Off-screen buffers and targets are bookkeeping objects, handed out only while
 * m_offscreenTargets is set. InstallTwoDBuiltIns() registers minimal renderers for the 2D slots
 * and works on other drivers too.
 */
#include "CRecordingVideoDriver.h"

#include <string>

#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"

#include <cstring>

using namespace zorvex;
using namespace zorvex::video;

namespace testsupport {

CRecordingVideoDriver::CRecordingVideoDriver(const core::dimension2d<s32>& screenSize, IDevice* device)
    : CNullDriver(device, screenSize)
{
}

// Registers the renderers first, then looks them up again by built-in slot and keeps them in
// m_twoDRenderers. A second call appends to that list rather than replacing it.
void CRecordingVideoDriver::installTwoDBuiltIns()
{
    InstallTwoDBuiltIns(*this);
    CMaterialRendererManager* renderers = getMaterialRendererManager();
    if (!renderers)
        return;
    // The slot number is not a renderer id: getBuiltInId() translates it, and a slot that yields
    // no renderer is skipped.
    for (u16 index : {C2DDriver::PLAIN_RENDERER, C2DDriver::OPAQUE_RENDERER, C2DDriver::ALPHA_RENDERER})
        if (auto renderer = renderers->getMaterialRenderer(renderers->getBuiltInId(index)))
            m_twoDRenderers.push_back(renderer);
}

// Returns copies in recording order, so the result stays usable while further calls are recorded.
std::vector<CRecordingVideoDriver::SCall> CRecordingVideoDriver::callsOf(ECall kind) const
{
    std::vector<SCall> out;
    for (const SCall& c : m_calls)
        if (c.Kind == kind)
            out.push_back(c);
    return out;
}

std::size_t CRecordingVideoDriver::countOf(ECall kind) const
{
    std::size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const SCall& c : m_calls)
        n += c.Kind == kind;
    return n;
}

// Keeps just the names, with repeats, so a test can compare the order of state changes. Scissor
// changes appear here as well, because setScissor() records them as State.
std::vector<std::string> CRecordingVideoDriver::stateChanges() const
{
    std::vector<std::string> out;
    for (const SCall& c : m_calls)
        if (c.Kind == ECall::State)
            out.push_back(c.Name);
    return out;
}

// Gives the bit pattern of a float, not its rounded value: 1.0f becomes 0x3F800000. Copying the
// bytes avoids the undefined behaviour of reading a float through an integer pointer. Comparing
// patterns tells 0.0f from -0.0f.
u32 CRecordingVideoDriver::bits(f32 v)
{
    u32 b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Appends an entry with only Kind set. Callers fill in the rest through the reference, and should
// be done with it before the next record().
CRecordingVideoDriver::SCall& CRecordingVideoDriver::record(ECall kind)
{
    m_calls.emplace_back();
    m_calls.back().Kind = kind;
    return m_calls.back();
}

// Values are stored as unsigned words, so a float argument has to pass through bits() to keep its
// fraction.
void CRecordingVideoDriver::state(const char* name, u32 a, u32 b, u32 c, u32 d)
{
    SCall& call = record(ECall::State);
    call.Name = name;
    call.Values[0] = a;
    call.Values[1] = b;
    call.Values[2] = c;
    call.Values[3] = d;
}

bool CRecordingVideoDriver::beginScene()
{
    record(ECall::BeginScene);
    // Names the IVideoDriver version directly, so CNullDriver's is not consulted here, unlike in
    // endScene().
    return IVideoDriver::beginScene();
}

bool CRecordingVideoDriver::endScene()
{
    record(ECall::EndScene);
    return CNullDriver::endScene();
}

bool CRecordingVideoDriver::beginScene2D()
{
    record(ECall::BeginScene2D);
    // drawImpl() compares the scene mode with 1 when it adds to the frame statistics, so this has
    // to be set although nothing is drawn.
    sceneMode = 1;
    return true;
}

bool CRecordingVideoDriver::endScene2D()
{
    record(ECall::EndScene2D);
    sceneMode = 2;
    return true;
}

void CRecordingVideoDriver::draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end,
                                       SColor color)
{
    SCall& c = record(ECall::Draw2DLine);
    // The line travels in Rect: start is the first corner, end the second.
    c.Rect = core::rect<s32>(start, end);
    c.Color = color;
}

// Records the destination in Rect and the source corners in Values[0] to Values[3]. Colours and
// clip are optional; HasClip tells whether a clip was given.
void CRecordingVideoDriver::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                            const SColor* cornerColors, const core::rect<s32>* clip)
{
    SCall& c = record(ECall::Draw2DRectangle);
    c.Rect = destination;
    // The casts keep the bits of negative coordinates: -1 is stored as 0xFFFFFFFF and reads back
    // as -1 when cast to s32.
    c.Values[0] = u32(source.UpperLeftCorner.X);
    c.Values[1] = u32(source.UpperLeftCorner.Y);
    c.Values[2] = u32(source.LowerRightCorner.X);
    c.Values[3] = u32(source.LowerRightCorner.Y);
    // A non-null pointer must lead to four colours. Color repeats the first, for tests that use a
    // single colour.
    if (cornerColors) {
        c.Color = cornerColors[0];
        for (int i = 0; i < 4; ++i)
            c.Colors[i] = cornerColors[i];
    }
    if (clip) {
        c.HasClip = true;
        // Copied by value, since the rectangle belongs to the caller and may be gone when the test
        // looks.
        c.Clip = *clip;
    }
    // Under batching the current material is the baked one the batch is
    // drawn with (or none); the material the caller set is the batched one.
    const CMaterial* material = getFeatureFlag(EVFF_BATCHING) ? batchedMaterial : getCurrentMaterial();
    // With batching on, Material, Technique and Renderer stay at their defaults in the entry; only
    // the texture is looked up, from the batched material.
    if (!getFeatureFlag(EVFF_BATCHING)) {
        c.Material = material;
        c.Technique = getCurrentTechnique();
        c.Renderer = material ? material->getRenderer().get() : nullptr;
    }
    if (material) {
        // 0xFFFF means the material has no texture parameter, as with the plain 2D renderer
        // installed below; Texture is then left unset.
        const u16 parameter = material->getParameterIDByKey(ESPT_TEXTURE, 0);
        boost::intrusive_ptr<ITexture> texture;
        if (parameter != 0xFFFF && material->getParameterTexture(parameter, 0, texture))
            c.Texture = texture.get();
    }
}

void CRecordingVideoDriver::draw3DLine(const core::vector3d<f32>&, const core::vector3d<f32>&, SColor color)
{
    record(ECall::Draw3DLine).Color = color;
}

// Keeps the two counts only; positions, indices and colours are dropped.
void CRecordingVideoDriver::draw3DLines(const core::vector3d<f32>*, const u16*, const SColor*, u32 vertexCount,
                                        u32 lineCount)
{
    SCall& c = record(ECall::Draw3DLines);
    c.Values[0] = vertexCount;
    c.Values[1] = lineCount;
}

void CRecordingVideoDriver::draw3DTriangle(const core::triangle3d<f32>&, SColor color)
{
    record(ECall::Draw3DTriangle).Color = color;
}

void CRecordingVideoDriver::draw3DBox(const core::aabbox3d<f32>&, SColor color)
{
    record(ECall::Draw3DBox).Color = color;
}

void CRecordingVideoDriver::draw2DLines(const core::position2d<s32>*, const u16*, const SColor*, u32 vertexCount,
                                        u32 lineCount)
{
    SCall& c = record(ECall::Draw2DLines);
    c.Values[0] = vertexCount;
    c.Values[1] = lineCount;
}

void CRecordingVideoDriver::setTransform(u32 stateIndex, const core::CMatrix4<f32>& matrix)
{
    SCall& c = record(ECall::SetTransform);
    c.Values[0] = stateIndex;
    c.Matrix = matrix;
    // Forwarded so that getTransform() returns the new matrix; drawImpl() reads the world matrix
    // from there.
    CNullDriver::setTransform(stateIndex, matrix);
}

// Recorded without being passed on, so the base class state is untouched.
void CRecordingVideoDriver::restoreDriverState()
{
    record(ECall::RestoreState);
}

bool CRecordingVideoDriver::swapBuffers(int flags)
{
    record(ECall::SwapBuffers).Values[0] = u32(flags);
    return true;
}

void CRecordingVideoDriver::clearBuffers(int flags)
{
    record(ECall::Clear).Values[0] = u32(flags);
}

void CRecordingVideoDriver::setViewportImpl(const core::rect<s32>& viewport)
{
    record(ECall::Viewport).Rect = viewport;
}

void CRecordingVideoDriver::setScissor(const core::rect<s32>& r)
{
    SCall& c = record(ECall::State);
    // Filed as a State entry, but the rectangle is in Rect and Values is not filled.
    c.Name = "Scissor";
    c.Rect = r;
}

// Takes a snapshot of one draw: the primitive data in Values, plus the world matrix, material,
// technique and attribute map in force at that moment. Tests choose the return value through
// m_drawResult; the statistics are updated whatever it is.
bool CRecordingVideoDriver::drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams,
                                     const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    SCall& c = record(ECall::Draw);
    // Both the pointer and what it points to may be null; either way the entry holds a null
    // binding.
    c.Binding = binding ? *binding : nullptr;
    c.Values[0] = primitives.PrimitiveType;
    c.Values[1] = primitives.getPrimitiveCount();
    c.Values[2] = primitives.IndexCount;
    c.Values[3] = primitives.VertexStart;
    c.Values[4] = primitives.VertexEnd;
    c.Values[5] = streams ? streams->getAttributeMask() : 0;
    c.Values[6] = primitives.IndexType;
    c.Matrix = getTransform(ETS_WORLD);
    c.Material = getCurrentMaterial();
    c.Technique = getCurrentTechnique();
    c.AttributeMap = currentVertexAttributeMap;
    addFrameStatistics(c.Values[1], getSceneMode() == 1);
    return m_drawResult;
}

void CRecordingVideoDriver::commitCurrentMaterial()
{
    SCall& c = record(ECall::CommitMaterial);
    c.Material = getCurrentMaterial();
    c.Technique = getCurrentTechnique();
    // The technique is stored a second time here, so it can also be read from Values.
    c.Values[0] = c.Technique;
}

void CRecordingVideoDriver::commitMaterialRenderer(CMaterialRenderer*)
{
    record(ECall::CommitMaterialRenderer);
}

void CRecordingVideoDriver::flushPendingBatch()
{
    // Recorded before forwarding, so draws made by the flush come after this entry in the list.
    record(ECall::FlushPendingBatch);
    CNullDriver::flushPendingBatch();
}

namespace {

// A buffer with just a format and a size; unbinding has nothing to undo.
class CRecordingRenderBuffer : public IRenderBuffer
{
public:
    using IRenderBuffer::IRenderBuffer;
    void unbind() override {}
};

// Attachments are kept by type and index; the first colour texture gives
// the target its size.
class CRecordingRenderTarget : public IMultipleRenderTarget
{
public:
    // The size stays -1 by -1 until the first colour texture is added.
    explicit CRecordingRenderTarget(IVideoDriver* driver)
        : IMultipleRenderTarget(driver, core::dimension2d<s32>(-1, -1))
    {
    }
    void bind() override {}
    void unbind() override {}
    u32 getColorAttachmentFormat() const override
    {
        // The first slot can exist and still be null, because setAttachment() accepts a null
        // texture.
        return m_colours.empty() || !m_colours[0] ? u32(EPF_UNKNOWN) : u32(m_colours[0]->getPixelFormat());
    }
    bool addAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer) override
    {
        // Type 0 means colour, which this target takes only as textures.
        if (type == 0 || !buffer)
            return false;
        // The mask keeps the index inside the four slots. Adding to an occupied slot replaces its
        // buffer.
        m_buffers[type & 3] = buffer;
        return true;
    }
    bool addAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8, u8) override
    {
        if (type != 0 || !texture || m_colours.size() >= 4)
            return false;
        // Only a texture added to an empty list sets the size: a 64 by 32 texture gives Size 64 by
        // 32 and a viewport from (0, 0) to (64, 32).
        if (m_colours.empty()) {
            Size = core::dimension2d<s32>(s32(texture->getSize().Width), s32(texture->getSize().Height));
            Viewport = core::rect<s32>(0, 0, Size.Width, Size.Height);
        }
        m_colours.push_back(texture);
        return true;
    }
    bool setAttachment(u32 type, const boost::intrusive_ptr<IRenderBuffer>& buffer, u32) override
    {
        // The index is ignored, since a buffer type has a single slot. A null buffer is refused;
        // removeAttachment() clears a slot.
        return addAttachment(type, buffer);
    }
    bool setAttachment(u32 type, const boost::intrusive_ptr<ITexture>& texture, u8, u8, u32 index) override
    {
        // Replaces an existing colour entry and cannot extend the list; index 1 with one texture
        // attached returns false.
        if (type != 0 || index >= m_colours.size())
            return false;
        m_colours[index] = texture;
        return true;
    }
    u32 getAttachmentCount(u32 type) const override
    {
        return type == 0 ? u32(m_colours.size()) : (m_buffers[type & 3] ? 1u : 0u);
    }
    bool removeAttachment(u32 type, u32 index) override
    {
        if (type != 0) {
            const bool had = m_buffers[type & 3] != nullptr;
            m_buffers[type & 3] = nullptr;
            return had;
        }
        if (index >= m_colours.size())
            return false;
        // Later colours move down one place: after removing index 0 of two, the second texture is
        // at index 0.
        m_colours.erase(m_colours.begin() + index);
        return true;
    }

private:
    std::vector<boost::intrusive_ptr<ITexture>> m_colours;
    boost::intrusive_ptr<IRenderBuffer> m_buffers[4];
};

} // namespace

// Without m_offscreenTargets the request goes to the null driver, so tests can cover both cases.
boost::intrusive_ptr<IRenderBuffer> CRecordingVideoDriver::createRenderBuffer(const core::dimension2d<s32>& size,
                                                                              u32 pixelFormat)
{
    if (!m_offscreenTargets)
        return CNullDriver::createRenderBuffer(size, pixelFormat);
    return boost::intrusive_ptr<IRenderBuffer>(new CRecordingRenderBuffer(pixelFormat, size));
}

boost::intrusive_ptr<IMultipleRenderTarget> CRecordingVideoDriver::createMultipleRenderTarget()
{
    if (!m_offscreenTargets)
        return CNullDriver::createMultipleRenderTarget();
    return boost::intrusive_ptr<IMultipleRenderTarget>(new CRecordingRenderTarget(this));
}

boost::intrusive_ptr<IRenderTarget> CRecordingVideoDriver::createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                                          u32 flags)
{
    // A null texture also takes the base class route, so the attachment below always has a texture
    // to work with.
    if (!m_offscreenTargets || !texture)
        return CNullDriver::createRenderTarget(texture, flags);
    boost::intrusive_ptr<IMultipleRenderTarget> target(new CRecordingRenderTarget(this));
    if (!target->addAttachment(0, texture, 0, 0))
        return nullptr;
    return target;
}

void CRecordingVideoDriver::pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target)
{
    CNullDriver::pushRenderTarget(target);
    // Recorded after the base call, so the value is the number of targets including the new one;
    // popRenderTarget() likewise records the number left.
    record(ECall::PushRenderTarget).Values[0] = getRenderTargetCount();
}

boost::intrusive_ptr<IRenderTarget> CRecordingVideoDriver::popRenderTarget()
{
    boost::intrusive_ptr<IRenderTarget> target = CNullDriver::popRenderTarget();
    record(ECall::PopRenderTarget).Values[0] = getRenderTargetCount();
    return target;
}

// Gives each 2D slot a renderer with one technique of one pass. The plain one has no parameters;
// the other two have a single texture parameter, which draw2DRectangle() looks up. Does nothing
// when the driver has no renderer manager.
void InstallTwoDBuiltIns(zorvex::video::IVideoDriver& driver)
{
    using namespace zorvex::video;
    CMaterialRendererManager* renderers = driver.getMaterialRendererManager();
    if (!renderers)
        return;
    for (zorvex::u16 index : {C2DDriver::PLAIN_RENDERER, C2DDriver::OPAQUE_RENDERER, C2DDriver::ALPHA_RENDERER}) {
        SShaderParameterDef texture;
        texture.Name = zorvex::core::SSharedString("Texture0");
        texture.Semantic = ESPT_TEXTURE;
        texture.ValueType = ESPVT_SAMPLER2D;
        texture.ArraySize = 1;
        texture.Offset = 0;
        const SShaderParameterDef* definitions[] = {&texture};
        CMaterialRenderer::SPassDesc pass;
        CMaterialRenderer::STechniqueDesc technique{"Default", 1, &pass};
        const std::string name = std::string("2D built-in ") + std::to_string(index);
        const bool textured = index != C2DDriver::PLAIN_RENDERER;
        // The free id is requested anew in each round, after the previous renderer was registered.
        // For the plain renderer the parameter count and block size are both 0, although the
        // definitions array is still passed.
        auto renderer = CMaterialRenderer::allocate(&driver, renderers->getNextFreeId(), name.c_str(), &technique, 1,
                                                    textured ? 1 : 0, definitions,
                                                    textured ? shaderparameter::getElementSize(ESPVT_SAMPLER2D) : 0,
                                                    0, nullptr);
        // Ties the slot to the id that registration returned, which is what getBuiltInId() is
        // asked for later.
        renderers->setBuiltInId(index, renderers->registerMaterialRenderer(renderer));
    }
}

} // namespace testsupport
