// Builds a draw from the input (streams with their formats, offsets and
// strides over one vertex block, dequantisation flags, an index block,
// primitive type and ranges), bakes it into an append buffer laid out by a
// shader's baker, appends its indices, and records it through the batch
// driver with a grid or nearest cut. Every read and write must stay inside
// the buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInputReader.h"

#include "support/video/CTableShader.h"
#include "zorvex/core/memory.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/CBatchDriver.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/IShaderManager.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

using Reader = fuzzsupport::InputReader;

const u16 Attributes[] = {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_COLOR0, EVA_TANGENT0,
                          EVA_COLOR1, EVA_SKIN_WEIGHTS};

boost::intrusive_ptr<IBuffer> owned(IVideoDriver& driver, E_BUFFER_TYPE type, const std::vector<u8>& bytes)
{
    void* copy = memory::allocate(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return driver.createBuffer(type, EBU_CLIENT, u32(bytes.size()), copy, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    boost::intrusive_ptr<CNullDriver> driver(createNullDriver(nullptr, {8, 8}), false);

    // The shader's inputs.
    const u8 shaderMask = in.U8();
    std::vector<u16> inputs;
    for (u32 i = 0; i < 8; ++i)
        if (shaderMask & (1u << i))
            inputs.push_back(Attributes[i]);
    auto* table = new testsupport::CTableShader(0, {}, {}, 0, 0, driver.get());
    table->setVertexAttributes(inputs);
    boost::intrusive_ptr<IShader> shader(table);
    driver->getShaderManager()->addShader("fuzz shader", shader);
    shader->setId(driver->getShaderManager()->getShaderId("fuzz shader"));
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    manager.beginMaterialRenderer("fuzz renderer", true);
    manager.beginTechnique("t");
    manager.addRenderPass(shader, detail::renderpass::SRenderState());
    manager.endTechnique(true, 0);
    const u16 id = manager.endMaterialRenderer();
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(manager.getMaterialRenderer(id));
    if (!material)
        return 0;

    // The source streams over one vertex block.
    const u8 streamBits = in.U8();
    u32 mask = 0;
    for (u32 i = 0; i < 8; ++i)
        if (streamBits & (1u << i))
            mask |= 1u << Attributes[i];
    auto streams = CVertexStreams::allocateForMask(mask);
    const std::vector<u8> block = in.Bytes(in.U16() % 4096);
    boost::intrusive_ptr<IBuffer> vertices = owned(*driver, EBT_VERTEX, block);
    for (u8 s = 0; s < streams->getStreamCount(); ++s) {
        const u8 type = in.U8() % 8; // 7: none
        const u16 components = u16(in.U8() % 5);
        const u32 offset = in.U16() % 512;
        const u16 stride = u16(in.U8());
        streams->setStream(s, SVertexStream(in.U8() & 1 ? vertices : nullptr, offset, type == 7 ? EVAVT_NONE : type,
                                            components, stride),
                           false);
    }
    streams->setFlags(u16(streams->getFlags() | (in.U8() & 0x1c)));
    streams->setVertexCount(in.U16());

    const u8 primitiveType = u8(4 + in.U8() % 5); // strips, fans, lists and two types that are not triangles
    const bool indexed = in.U8() & 1;
    const u16 indexType = u16(in.U8() % 3);
    const std::vector<u8> indexBytes = in.Bytes(in.U16() % 2048);
    const u16 first = in.U16() % 1024;
    const u16 end = u16(first + in.U16() % 1024);
    CPrimitiveStream primitives(primitiveType, first, end);
    if (indexed)
        primitives = CPrimitiveStream(primitiveType, owned(*driver, EBT_INDEX, indexBytes), in.U16() % 64, indexType,
                                      in.U16() % 1024, first, end);

    // Override and appending into a laid-out append buffer.
    boost::intrusive_ptr<scene::CAppendMeshBuffer> target(
        new scene::CAppendMeshBuffer(16384, 4096, driver.get(), EBU_CLIENT, 0x3FFFFFFFu));
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(shader.get()));
    baker->setupAppendBuffer(*target);
    u8 sourceTable[SAttributeStreamTable::ENTRY_COUNT];
    std::memset(sourceTable, 255, sizeof(sourceTable));
    for (u8 s = 0; s < streams->getStreamCount(); ++s)
        sourceTable[streams->getStream(s).Attribute] = in.U8() & 1 ? s : u8(in.U8());
    const u16 destinationFirst = in.U16() % 512;
    core::overrideVertexStreams(sourceTable, *streams, first, end, baker->getAttributeStreamTable()->Entries,
                                *target->getVertexStreams(), material.get(), 0, driver.get(), destinationFirst,
                                0xffffffffu);
    // Twice through the baker: the second bake reuses the decisions kept
    // for this layout.
    for (int pass = 0; pass < 2; ++pass)
        baker->bake(*streams, CPrimitiveStream(EPT_TRIANGLES, 0, 0), material.get(), 0, sourceTable,
                    *target->getVertexStreams(), target->getPrimitiveStream(), nullptr,
                    baker->getAttributeStreamTable()->Entries, driver.get(), first, end, 0, 0, destinationFirst, 0,
                    0xffffffffu);
    appendTriangleIndices(primitives, in.U16() % 64, in.U16() % 1024, target->getPrimitiveStream(), in.U16() % 1024,
                          in.U16());

    // The cut.
    boost::intrusive_ptr<CBatchDriver> recorder(new CBatchDriver(65536, 16384, driver.get()), false);
    if (in.U8() & 1)
        recorder->setSegmentBudget(in.U16());
    else
        recorder->setCellSize(core::vector3df(in.F32(), in.F32(), in.F32()));
    recorder->setMaterial(material, 0);
    recorder->draw(streams, primitives, nullptr, nullptr);
    recorder->flushBatch();
    recorder->resetBatchState();
    return 0;
}
