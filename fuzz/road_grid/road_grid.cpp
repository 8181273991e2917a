// A grid-culled batch node's attributes from a scene file: the first byte
// chooses the node kind (road, track or low-resolution grid) and whether its
// batches are prepared before or after the attributes; the rest is read as
// an attribute XML file and handed to deserializeAttributes. Then every
// segment's cells are looked up, a view walks the grid and the node writes
// its attributes back out.
#include <cstddef>
#include <cstdint>

#include "FuzzBytesSource.h"
#include "FuzzVideoDriver.h"
#include "render/LowResGridSceneNode.h"
#include "render/RoadGridSceneNode.h"
#include "render/TrackGridSceneNode.h"
#include "support/scene/BoxSegmentMesh.h"
#include "zorvex/core/matrixBuilders.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/scene/SViewFrustum.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace {

using Box = zorvex::core::aabbox3d<float>;

boost::intrusive_ptr<zorvex::video::CMaterial> Material(bool blend) {
    zorvex::video::CMaterialRenderer::SPassDesc pass;
    pass.RenderState.setBit(20, blend);
    zorvex::video::CMaterialRenderer::STechniqueDesc technique;
    technique.Name = "main";
    technique.PassCount = 1;
    technique.Passes = &pass;
    const auto renderer = zorvex::video::CMaterialRenderer::allocate(fuzzsupport::VideoDriver(), 900, "fuzz grid",
                                                                     &technique, 1, 0, nullptr, 0, 0, nullptr);
    return zorvex::video::CMaterial::allocate(renderer);
}

// Segments over X -100..100 and Z 0..200, one without size, one far off.
const std::vector<Box> kSolid = {Box(-100, 0, 0, -99, 1, 1), Box(99, 0, 199, 100, 1, 200),
                                 Box(0, 0, 40, 20, 1, 60), Box(20, 0, 80, 20, 1, 100)};
const std::vector<Box> kBlended = {Box(-30, 0, 100, 30, 1, 140), Box(-1e30f, -5, -1e30f, 1e30f, 5, 1e30f)};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    zorvex::video::IVideoDriver* driver = fuzzsupport::VideoDriver();
    static const auto solid = Material(false);
    static const auto blended = Material(true);
    const auto mesh = testsupport::makeBoxSegmentMesh({{solid, kSolid}, {blended, kBlended}});
    RoadGridSceneNode* node = nullptr;
    switch (data[0] % 3) {
    case 0:
        node = new RoadGridSceneNode(10, 10, 1, -1, mesh);
        break;
    case 1:
        node = new TrackGridSceneNode(10, 10, 1, -1, mesh);
        break;
    default:
        node = new LowResGridSceneNode(10, 10, 1, -1, mesh);
        break;
    }
    const bool preparedFirst = data[0] & 4;
    if (preparedFirst) node->prepareBatches(false, driver);

    fuzzsupport::BytesSource source(data + 1, size - 1);
    zorvex::io::IXMLReader* reader = zorvex::io::createIXMLReader(&source);
    auto* attributes = new zorvex::io::CAttributes(driver);
    if (reader) {
        zorvex::io::CXMLAttributesReader in(reader, false);
        in.read(attributes);
        reader->drop();
    }
    while (attributes->getGroupName().size()) attributes->leaveGroup();
    node->deserializeAttributes(attributes, nullptr);
    if (!preparedFirst) node->prepareBatches(false, driver);

    // Every segment's cells, and a view down +Z over the grid.
    const RoadGridSceneNode::CellRange all = node->GetCellRange(Box(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f));
    for (zorvex::u32 r = 0; r < mesh->getSegmentCount(); ++r) {
        const RoadGridSceneNode::CellRange range = node->GetCellRange(node->GetSegmentBox(r));
        if (node->HasCells())
            for (int i = range.FirstA; i < range.LastA; ++i)
                for (int j = range.FirstB; j < range.LastB; ++j) node->GetCell(zorvex::u32(i), zorvex::u32(j));
    }
    float gA = 0.f, gB = 0.f;
    node->WorldToGrid(zorvex::core::vector3df(3.f, 4.f, 5.f), gA, gB);
    zorvex::scene::SViewFrustum frustum;
    frustum.cameraPosition = zorvex::core::vector3df(0, 0, -300);
    zorvex::core::CMatrix4<float> view;
    view[14] = 300.f;
    frustum.setFrom(zorvex::core::buildProjectionMatrixPerspectiveFov(0.5f, 1.f, 1.f, 1000.f) * view);
    if (node->HasCells()) {
        for (zorvex::s32 mode : {2, 8}) {
            zorvex::core::tickVirtualTimer();
            node->resetVisibleSegments();
            node->WalkFrustumCells(frustum, all, mode);
        }
    }

    auto* written = new zorvex::io::CAttributes(driver);
    node->serializeAttributes(written, nullptr);
    written->drop();
    attributes->drop();
    node->drop();
    fuzzsupport::ForgetInput();
    return 0;
}
