// Mesh buffers of primitive groups, the static collada mesh and its scene
// node, scene construction from a database, and a whole generated scene
// drawn into the recording driver.
#include <gtest/gtest.h>

#include <filesystem>

#include "CTableShaderManager.h"
#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CColladaMeshSceneNode.h"
#include "zorvex/collada/CCoronasSceneNode.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/IBuffer.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using namespace colladatest;
using core::vector3df;
using MeshPtr = boost::intrusive_ptr<IMesh>;

namespace {

// Shared setup for the tests below: it writes generated files, opens them as databases, builds one
// buffer or puts a node into the recording scene manager. The tests then compare what was built or
// recorded with values worked out by hand.
struct MeshFixture : ManagerFixture {
    // The false takes over the reference the new object starts with. Counting one more here would
    // leave the scene manager alive after the fixture.
    boost::intrusive_ptr<CRecordingSceneManager> smgr{new CRecordingSceneManager(driver.get(), fileSystem), false};
    int files = 0;

    // The counter is raised before use, so the first file is mesh1.bdae and two databases opened
    // in one test never share a file name. A null factory leaves the choice of factory to the
    // database.
    CColladaDatabase open(const BdaeFile& file, CColladaFactory* factory = nullptr) {
        return CColladaDatabase(write("mesh" + std::to_string(++files) + ".bdae", file).c_str(), factory);
    }
    // A file of one geometry "g" with that mesh.
    CColladaDatabase openMesh(const BdaeMesh& mesh) {
        BdaeFile f;
        f.geometries = {{"g", 0, -1, mesh}};
        return open(f);
    }
    // Reads geometry 0 only, so a test that goes through build() has to put the mesh it examines
    // first in its file.
    RecordView<SMesh> meshRecord(const CColladaDatabase& database) {
        return database.getGeometry(0).follow(&SGeometry::mesh);
    }
    // Calls buildMeshBuffer directly instead of constructGeometry, so a refused group shows up as
    // a null result here. Tests must check the pointer before reading from it.
    boost::intrusive_ptr<scene::CMeshBuffer> build(const CColladaDatabase& database, std::uint32_t group = 0) {
        return buildMeshBuffer(driver.get(), *database.getResFile(), meshRecord(database), group, {}, {});
    }
    // The parent holds its own reference after addChild, so the creator's is dropped at once. The
    // returned pointer is borrowed: it stays valid while the scene manager's root keeps the node,
    // and a test must not drop it again.
    template <class Node>
    Node* adopt(Node* node) {
        smgr->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }
};

// Gives a mesh just enough vertices for lastVertex to be valid: 65536 needs 65537 vertices, which
// at a stride of 4 is 262148 zero bytes. The small one-component vertex keeps the file short, as
// only the index width matters here.
BdaeMesh WideMesh(std::uint32_t lastVertex) {
    BdaeMesh m = TriangleMesh(3);
    m.vertexCount = lastVertex + 1;
    m.stride = 4;
    m.componentCounts = {1};
    m.vertexData.assign(std::size_t(m.vertexCount) * 4, 0);
    m.groups[0].lastVertex = lastVertex;
    if (lastVertex > 65535) {
        // Above 65535 the last index no longer fits 16 bits, so the group's index bytes are
        // replaced by three 32-bit values, 12 bytes in all. At or below it the indices of
        // TriangleMesh stay as they are.
        const std::uint32_t indices[3] = {0, 1, lastVertex};
        m.groups[0].indices.assign(reinterpret_cast<const std::uint8_t*>(indices),
                                   reinterpret_cast<const std::uint8_t*>(indices) + 12);
    }
    return m;
}

} // namespace

// ---- mesh buffers of primitive groups ------------------------------------------------------------

TEST_F(MeshFixture, IndexWidthFollowsTheLastVertex) {
    struct Case {
        std::uint32_t lastVertex;
        u16 indexType;
        u32 indexBytes;
    };
    // The two cases sit on either side of the 16-bit limit. 65535 is the largest value a u16
    // holds, so three indices take 3 * 2 = 6 bytes; 65536 forces 32 bits and 3 * 4 = 12 bytes.
    for (const Case& c : {Case{65535, video::EIT_16BIT, 6}, Case{65536, video::EIT_32BIT, 12}}) {
        const CColladaDatabase database = openMesh(WideMesh(c.lastVertex));
        const auto buffer = build(database);
        ASSERT_TRUE(buffer) << c.lastVertex;
        const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
        EXPECT_EQ(primitives.IndexType, c.indexType);
        EXPECT_EQ(primitives.IndexBuffer->getSize(), c.indexBytes);
        // VertexEnd is exclusive, one past the last vertex the group uses.
        EXPECT_EQ(primitives.VertexEnd, c.lastVertex + 1);
        EXPECT_EQ(primitives.IndexCount, 3u);
        EXPECT_EQ(primitives.PrimitiveType, u16(video::EPT_TRIANGLES));
    }
}

TEST_F(MeshFixture, StreamsFollowTheGroupsIndices) {
    BdaeMesh m = TriangleMesh(3);
    m.stride = 28;
    // Four interleaved streams fill the 28-byte vertex without gaps: 12 bytes at 0, 8 at 12, 4 at
    // 20 and 4 at 24. Changing a component count or value type means moving the offsets after it
    // and the stride too.
    m.offsets = {0, 12, 20, 24};
    m.valueTypes = {6, 6, 2, 1};
    m.componentCounts = {3, 2, 2, 4};
    m.dequantisation = {std::array<float, 6>{2, 2, 2, 1, 1, 1}, std::nullopt, std::array<float, 6>{3, 3, 3, 0, 0, 0},
                        std::nullopt};
    m.vertexData.assign(3 * 28, 0);
    // TexCoord 0, 1, -1, 3: the walk stops at the gap; Color0 from stream 3.
    m.groups[0].streams = {0, -1, 3, -1, 1, 2, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const CColladaDatabase database = openMesh(m);
    const auto buffer = build(database);
    ASSERT_TRUE(buffer);
    const auto& streams = buffer->getVertexStreams();
    // The whole mask is compared, so an attribute too many fails as well as a missing one. The
    // stream named in slot 7, behind the -1 in slot 6, must leave no bit.
    EXPECT_EQ(streams->getAttributeMask(), (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) |
                                               (1u << video::EVA_TEXCOORD1) | (1u << video::EVA_COLOR0));
    EXPECT_EQ(streams->getVertexCount(), 3u);
    const auto* texCoord1 = streams->findStream(u16(video::EVA_TEXCOORD1));
    ASSERT_NE(texCoord1, nullptr);
    EXPECT_EQ(texCoord1->Offset, 20u);
    EXPECT_EQ(texCoord1->ValueType, u16(video::EVAVT_SHORT));
    EXPECT_EQ(texCoord1->Stride, 28u);
    // Position's and TexCoord1's dequantisation records.
    EXPECT_EQ(streams->getFlags() & 0x3c, video::CVertexStreams::dequantFlag(0) | video::CVertexStreams::dequantFlag(2));
    // Each record has its own scale, 2 for the first and 3 for the third, so a record stored under
    // the wrong index would be noticed here.
    EXPECT_EQ(streams->getDequantParams()[2].Scale[0], 3.f);
}

TEST_F(MeshFixture, GroupsShareTheVertexBufferAndRebuildsTheIndexBuffer) {
    const CColladaDatabase database = openMesh(TriangleMesh(3, 2));
    // Group 0 is built twice with group 1 in between. All three results stay alive to the end of
    // the test, so equal addresses below mean a shared object and not memory used again after a
    // release.
    const auto first = build(database, 0), second = build(database, 1), again = build(database, 0);
    ASSERT_TRUE(first && second && again);
    const auto vertexBuffer = [](const boost::intrusive_ptr<scene::CMeshBuffer>& b) {
        return b->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer.get();
    };
    EXPECT_EQ(vertexBuffer(first), vertexBuffer(second));
    EXPECT_NE(first->getPrimitiveStream().IndexBuffer, second->getPrimitiveStream().IndexBuffer);
    // The second build of group 0 finds the index buffer of the first, while the mesh buffer
    // around it is a new object each time.
    EXPECT_EQ(first->getPrimitiveStream().IndexBuffer, again->getPrimitiveStream().IndexBuffer);
    EXPECT_NE(first, again);
}

TEST_F(MeshFixture, GroupsOutsideTheImageGetNoBuffer) {
    // A table entry: the name appears in failure messages, and spoil damages a fresh copy of a
    // valid mesh. The lambdas capture nothing, which is what lets them convert to a plain function
    // pointer.
    struct Case {
        const char* name;
        void (*spoil)(BdaeMesh&);
    };
    // Each entry is meant to trip one check alone. In "vertices past their data", for example,
    // lastVertex 5 lies well inside the raised count of 1048576, so the range test passes and only
    // the size of the vertex data can refuse the group.
    const Case cases[] = {
        {"last vertex past the vertices", [](BdaeMesh& m) { m.groups[0].lastVertex = 3; }},
        {"first vertex after the last", [](BdaeMesh& m) { m.groups[0].firstVertex = 2, m.groups[0].lastVertex = 1; }},
        {"indices past their data", [](BdaeMesh& m) { m.groups[0].indexCount = 1u << 20; }},
        {"vertices past their data", [](BdaeMesh& m) { m.vertexCount = 1u << 20, m.groups[0].lastVertex = 5; }},
        {"stream wider than the stride", [](BdaeMesh& m) { m.offsets = {4}; }},
        {"unknown value type", [](BdaeMesh& m) { m.valueTypes = {7}; }},
        {"no position", [](BdaeMesh& m) { m.groups[0].streams[0] = -1; }},
        {"source stream shorter than the positions",
         [](BdaeMesh& m) {
             m.interleaved = false;
             // With separate streams the third number counts values: 9 values of 3 components
             // cover three vertices, but 2 values of 2 components cover only one. Slot 4 then
             // names a stream that ends before the positions do.
             m.streams = {{6, 3, 9, std::vector<std::uint8_t>(36)}, {6, 2, 2, std::vector<std::uint8_t>(8)}};
             m.groups[0].streams[4] = 1;
         }},
    };
    for (const Case& c : cases) {
        BdaeMesh m = TriangleMesh(3);
        c.spoil(m);
        const CColladaDatabase database = openMesh(m);
        EXPECT_FALSE(build(database)) << c.name;
        // The mesh keeps an entry without a buffer.
        const MeshPtr mesh = database.constructGeometry(0, driver.get());
        ASSERT_TRUE(mesh) << c.name;
        // A refused group still counts, so the mesh reports one buffer and hands out null for it.
        // Code that walks the buffers of a mesh has to test each one.
        EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
        EXPECT_FALSE(mesh->getMeshBuffer(0));
    }
    // The same layout, sound, builds.
    BdaeMesh separate = TriangleMesh(3);
    separate.interleaved = false;
    // The second stream now has 6 values, 2 for each of the three vertices, in 24 bytes. That is
    // the only change from the refused layout.
    separate.streams = {{6, 3, 9, std::vector<std::uint8_t>(36)}, {6, 2, 6, std::vector<std::uint8_t>(24)}};
    separate.groups[0].streams[4] = 1;
    // The database is a temporary that is gone after this statement, so the buffer read below must
    // not depend on it.
    const auto buffer = build(openMesh(separate));
    ASSERT_TRUE(buffer);
    // Separate streams report a vertex count of 0, unlike the interleaved mesh above with its 3.
    // The stride follows from the stream itself: 2 components of 4 bytes make 8.
    EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), 0u);
    EXPECT_EQ(buffer->getVertexStreams()->findStream(u16(video::EVA_TEXCOORD0))->Stride, 8u);
}

// ---- static mesh -----------------------------------------------------------------------------------

namespace {

// Refuses sharing for every geometry, so each mesh constructed through it gets mesh buffers of its
// own.
class CUnsharedFactory : public CColladaFactory {
public:
    bool shareMeshBuffers(const CColladaDatabase&, const RecordView<SGeometry>&) override { return false; }
};

} // namespace

TEST_F(MeshFixture, MeshesOfAGeometryShareItsBuffers) {
    BdaeFile f;
    f.geometries = {{"g", 0, -1, TriangleMesh(3, 2)}, {"empty", 0, -1, TriangleMesh(3, 0)}};
    CUnsharedFactory unshared;
    const CColladaDatabase database = open(f);
    // A second database over the same resource file, differing only in its factory. The factory is
    // passed by address and declared earlier, so it is destroyed after the database that refers to
    // it.
    const CColladaDatabase separate(database.getResFile(), &unshared);

    // Unshared meshes are built both before and after the shared pair. The first shows that
    // unshared buffers are not handed on to later shared meshes, the last that an unshared mesh
    // does not pick up the shared ones.
    const MeshPtr unsharedFirst = separate.constructGeometry("g", driver.get());
    const MeshPtr a = database.constructGeometry("g", driver.get());
    const MeshPtr b = database.constructGeometry("g", driver.get());
    const MeshPtr unsharedSecond = separate.constructGeometry("g", driver.get());
    ASSERT_TRUE(a && b && unsharedFirst && unsharedSecond);
    ASSERT_EQ(a->getMeshBufferCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(a->getMeshBuffer(i), b->getMeshBuffer(i));
        EXPECT_NE(a->getMeshBuffer(i), unsharedFirst->getMeshBuffer(i));
        EXPECT_NE(unsharedFirst->getMeshBuffer(i), unsharedSecond->getMeshBuffer(i));
    }
    EXPECT_STREQ(a->getId(), "g");
    EXPECT_EQ(a->getMeshKind(), 0u);
    EXPECT_EQ(a->onPrepareBufferForRendering(1, driver.get(), 7), 16u);
    EXPECT_EQ(a->getBoundingBox(), core::aabbox3d<f32>(-1, -2, -3, 1, 2, 3));

    // Materials are per mesh; a clone shares buffers and materials.
    const auto material = MakeMaterial(driver.get(), false);
    EXPECT_FALSE(a->getMaterial(0));
    a->setMaterial(1, material, nullptr);
    // The mesh has two buffers, so index 5 is out of range. The call must be ignored, and reading
    // the same index below gives null.
    a->setMaterial(5, material, nullptr);
    EXPECT_EQ(a->getMaterial(1), material);
    EXPECT_FALSE(b->getMaterial(1));
    EXPECT_FALSE(a->getMaterial(5));
    const auto clone = boost::static_pointer_cast<IMesh>(a->clone());
    // The id is not carried over to the clone, which answers with an empty string rather than
    // null.
    EXPECT_STREQ(clone->getId(), "");
    EXPECT_EQ(clone->getMeshBuffer(1), a->getMeshBuffer(1));
    EXPECT_EQ(clone->getMaterial(1), material);

    const MeshPtr empty = database.constructGeometry("empty", driver.get());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getMeshBufferCount(), 0u);
    // A geometry without groups still has its box, so the box cannot have been gathered from the
    // mesh buffers.
    EXPECT_EQ(empty->getBoundingBox(), core::aabbox3d<f32>(-1, -2, -3, 1, 2, 3));
}

// Index 32 is the first that does not fit a 32-bit word. If the index wrapped, 32 would read the
// bit of 0, and clearing 0 would clear 32 too. The mesh has no buffers at all, so the flags must
// work for any index, and one that was never set, such as 1000, reads as false.
TEST(ColladaMeshFlags, OneBitPerBuffer) {
    CProtocolMesh mesh({});
    mesh.setBufferPrepared(0, true);
    EXPECT_TRUE(mesh.isBufferPrepared(0));
    EXPECT_FALSE(mesh.isBufferPrepared(32));
    mesh.setBufferPrepared(32, true);
    mesh.setBufferPrepared(0, false);
    EXPECT_FALSE(mesh.isBufferPrepared(0));
    EXPECT_TRUE(mesh.isBufferPrepared(32));
    EXPECT_FALSE(mesh.isBufferPrepared(1000));
}

// ---- mesh scene node ------------------------------------------------------------------------------

TEST_F(MeshFixture, NodeRegistersPresentBuffersByTheirFirstPass) {
    // Slot 1 is empty although it has a material below, so it must not be registered. The node
    // holds a reference to the mesh, which keeps this raw pointer usable for the whole test.
    auto* mesh = new CProtocolMesh({MakeBuffer(driver.get()), nullptr, MakeBuffer(driver.get()), MakeBuffer(driver.get())});
    const auto blending = MakeMaterial(driver.get(), true), solid = MakeMaterial(driver.get(), false);
    mesh->Materials = {blending, solid, solid, nullptr};
    auto* node = adopt(new CMeshSceneNode(mesh));
    EXPECT_EQ(node->getAutomaticCulling(), s32(scene::EAC_FRUSTUM_BOX));
    EXPECT_EQ(node->getMaterialCount(), 4u);
    node->onRegisterSceneNode();
    std::vector<std::pair<u32, u32>> parts;
    for (const SRegistered& r : smgr->registered) parts.push_back({r.part, r.pass});
    // A part is the buffer's index plus one: buffers 0, 2 and 3 become parts 1, 3 and 4, and the
    // numbers do not close up over the empty slot. The blending material goes to pass 8; the solid
    // one and the missing one both go to pass 4.
    EXPECT_EQ(parts, (std::vector<std::pair<u32, u32>>{{1, 8}, {3, 4}, {4, 4}}));
    EXPECT_EQ(smgr->registered[0].material, blending.get());
    EXPECT_EQ(smgr->registered[2].material, nullptr);

    smgr->registered.clear();
    node->setFlag(scene::ESNF_EXTRA_RENDER_PASS, true);
    node->onRegisterSceneNode();
    parts.clear();
    for (const SRegistered& r : smgr->registered) parts.push_back({r.part, r.pass});
    // With the flag set, each part is registered a second time for pass 7, directly after its own
    // first pass and not after all the others.
    EXPECT_EQ(parts, (std::vector<std::pair<u32, u32>>{{1, 8}, {1, 7}, {3, 4}, {3, 7}, {4, 4}, {4, 7}}));

    // Preparation answers: 4 registers, 5 refreshes the box, 8 skips.
    smgr->registered.clear();
    node->setFlag(scene::ESNF_EXTRA_RENDER_PASS, false);
    mesh->Answers = {EBP_NOTIFY, 0, EBP_SKIP_BOX, 8};
    // The earlier registrations may have asked for the box as well, so the counter restarts to
    // cover the next call alone.
    mesh->BoxQueries = 0;
    node->onRegisterSceneNode();
    ASSERT_EQ(smgr->registered.size(), 1u);
    EXPECT_EQ(smgr->registered[0].part, 1u);
    EXPECT_EQ(mesh->BoxQueries, 1);
}

// The pointer given to render() is never an address but the part number itself: 0 is the transform
// alone, 1 is buffer 0 and 2 is buffer 1.
TEST_F(MeshFixture, NodeDrawsOnePartWithItsPreparation) {
    auto* mesh = new CProtocolMesh({MakeBuffer(driver.get(), 5), MakeBuffer(driver.get())});
    mesh->Materials = {MakeMaterial(driver.get(), false), nullptr};
    auto* node = adopt(new CMeshSceneNode(mesh));
    node->setPosition(vector3df(1, 2, 3));
    // The world matrix sent to the driver comes from the absolute transform, so it has to be
    // brought up to date after setPosition.
    node->updateAbsolutePosition(false);

    node->render(nullptr); // part 0: the world transform only
    EXPECT_EQ(mesh->Calls, (std::vector<std::string>{"world"}));
    EXPECT_EQ(driver->countOf(CRecordingVideoDriver::ECall::Draw), 0u);
    EXPECT_EQ(driver->callsOf(CRecordingVideoDriver::ECall::SetTransform).back().Matrix.getTranslation(),
              vector3df(1, 2, 3));

    mesh->Calls.clear();
    mesh->Answers = {EBP_NOTIFY};
    node->render(reinterpret_cast<void*>(1));
    EXPECT_EQ(mesh->Calls, (std::vector<std::string>{"world", "draw 0", "rendered 0"}));
    mesh->Calls.clear();
    // A prepared buffer bypasses the mesh's own draw and rendered calls, so only "world" is
    // logged. It is still drawn: the four draws counted at the end include the one from this
    // render.
    mesh->setBufferPrepared(0, true);
    node->render(reinterpret_cast<void*>(1));
    EXPECT_EQ(mesh->Calls, (std::vector<std::string>{"world"}));
    // A buffer without a material draws with technique 255.
    node->render(reinterpret_cast<void*>(2));
    // The draw gets the binding the buffer's attachment slot holds.
    auto* binding = new video::CDriverBinding(driver.get());
    // The buffer takes ownership of the binding through the unique_ptr. The raw pointer is kept
    // only to compare it with the recorded draw and must not be deleted.
    mesh->getMeshBuffer(1)->setAttachment(std::unique_ptr<scene::IMeshBufferAttachment>(binding));
    node->render(reinterpret_cast<void*>(2));
    const auto draws = driver->callsOf(CRecordingVideoDriver::ECall::Draw);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[2].Technique, 255);
    EXPECT_EQ(draws[2].Binding, nullptr);
    EXPECT_EQ(draws[3].Binding, binding);
    EXPECT_EQ(node->getRenderDataVertexCount(1), 5);
    // The argument is a part number again, so 1 reads buffer 0 with its 5 vertices. A part the
    // mesh does not have gives -1, not 0.
    EXPECT_EQ(node->getRenderDataVertexCount(9), -1);
}

TEST_F(MeshFixture, NodeKeepsItsMeshAndForwardsAnimation) {
    auto* mesh = new CProtocolMesh({MakeBuffer(driver.get())}, 0, "rock");
    auto* node = adopt(new CMeshSceneNode(mesh));
    // The node already has a mesh, so this call changes nothing. A different mesh needs a new
    // node.
    node->setMesh(new CProtocolMesh({}));
    EXPECT_EQ(node->getMesh().get(), mesh);
    EXPECT_STREQ(node->getUID(), "rock");
    EXPECT_EQ(node->getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'm'));
    node->onAnimate(40);
    // An invisible node does not pass the time on, which is why only the call with 40 reaches the
    // mesh.
    node->setVisible(false);
    node->onAnimate(50);
    EXPECT_EQ(mesh->Calls, (std::vector<std::string>{"animate 40"}));
    // The extra pointer is read as a record that begins with a pointer to the id text. When it is
    // given, that id takes precedence over the mesh's "rock".
    const char* source[] = {"source-id"};
    CMeshSceneNode named(mesh, source);
    EXPECT_STREQ(named.getUID(), "source-id");
}

// ---- scene construction ------------------------------------------------------------------------------

namespace {

// Morph and skin controllers give meshes of the kind their id names; mesh
// nodes of geometry are made with culling 1 to show it is kept.
class CKindFactory : public CColladaFactory {
public:
    // The mesh has no buffers, since the tests look only at its kind and at the node chosen for
    // it.
    MeshPtr createMorphingMesh(const CColladaDatabase&, video::IVideoDriver*, const RecordView<SController>&,
                               CRootSceneNode*) override {
        return new CProtocolMesh({}, IMesh::EMK_MORPHING);
    }
    MeshPtr createSkinnedMesh(const CColladaDatabase&, video::IVideoDriver* driver,
                              const RecordView<SController>& controller, CRootSceneNode*) override {
        const char* id = controller.text(&SController::id);
        // The last character of the id is the kind, so "skin2" gives 2. An id used with this
        // factory must not be empty and must end in a digit.
        return new CProtocolMesh({MakeBuffer(driver)}, id[std::strlen(id) - 1] - '0');
    }
    scene::ISceneNode* createMeshSceneNode(const CColladaDatabase& database, const MeshPtr& mesh,
                                           const void* extra) override {
        scene::ISceneNode* node = CColladaFactory::createMeshSceneNode(database, mesh, extra);
        // Set after the base class has made the node, so it replaces the node's own default. If
        // scene construction overwrote it later, the test would see a different value.
        node->setAutomaticCulling(scene::EAC_BOX);
        return node;
    }
    scene::ISceneNode* createSkinnedMeshSceneNode(const CColladaDatabase&, const MeshPtr& mesh, const void*) override {
        return new CSkinnedDouble(mesh);
    }
    // Behaves as a mesh scene node in everything but its type code, which lets a test tell which
    // factory method made the node.
    struct CSkinnedDouble : CMeshSceneNode {
        using CMeshSceneNode::CMeshSceneNode;
        u32 getType() const override { return scene::makeSceneNodeTypeCode('d', 'a', 'e', 's'); }
    };
};

} // namespace

TEST_F(MeshFixture, SceneWithoutVisualSceneInstanceIsAnEmptyResolvedRoot) {
    BdaeFile f = SceneFile({NodeRecord("a")});
    f.sceneInstances.clear();
    // The caller owns the returned root and has to drop it. Here it also outlives the database, a
    // temporary that ends with this statement.
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_TRUE(root->isFinished());
    EXPECT_EQ(root->getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'r'));
    root->drop();

    // No file, or a file without a root record: no scene, nothing touched.
    EXPECT_EQ(CColladaDatabase().constructScene(driver.get()), nullptr);
    EXPECT_EQ(CColladaDatabase::constructSceneFromFile("missing.bdae", driver.get()), nullptr);
    const std::string companion = writeBytes("texts.bdae", WriteBdaeCompanion({"a", "b"}).bytes);
    // Counted before the failing call, so the check below allows at most the companion itself to
    // stay loaded.
    const std::size_t loaded = manager->getFileCount();
    EXPECT_EQ(CColladaDatabase::constructSceneFromFile(companion.c_str(), driver.get()), nullptr);
    EXPECT_TRUE(manager->getAutoUnload());
    EXPECT_LE(manager->getFileCount(), loaded + 1);
}

// Each visual-scene instance builds its scene, but a file naming one scene
// many times builds no more nodes than its bytes can hold node records.
TEST_F(MeshFixture, ScenesNamedManyTimesShareOneNodeBudget) {
    BdaeFile twice = SceneFile({NodeRecord("a")});
    // SceneFile already names the scene once, so this is the second instance and node "a" is built
    // twice under the same root.
    twice.sceneInstances.push_back(InstanceRecord(6, "#scene"));
    CRootSceneNode* root = open(twice).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getChildren().size(), 2u);
    root->drop();

    std::vector<BdaeNode> nodes;
    for (int i = 0; i < 40; ++i) nodes.push_back(NodeRecord("n" + std::to_string(i)));
    BdaeFile many = SceneFile(nodes);
    // Without a limit, 400 instances of 40 nodes would give 16000 nodes.
    many.sceneInstances.assign(400, InstanceRecord(6, "#scene"));
    const std::string path = write("many scenes.bdae", many);
    CColladaDatabase database(path.c_str(), nullptr);
    root = database.constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    const std::size_t built = root->getChildren().size();
    // The first instance must still come out whole with its 40 nodes; the limit may only cut the
    // repetitions.
    EXPECT_GE(built, 40u);
    EXPECT_LE(built, std::filesystem::file_size(path) / sizeof(SNode) + 1);
    root->drop();
}

TEST_F(MeshFixture, NodesGetTheirRecordsInstancesAndChildren) {
    // An instance's url loses its first character, whatever it is.
    BdaeNode board = NodeRecord("board", {InstanceRecord(3, "@g", {0})});
    board.billboard = BdaeBillboard{};
    BdaeNode hidden = NodeRecord("hidden", {InstanceRecord(3, "#g", {0}), InstanceRecord(4, "#lamp"),
                                            InstanceRecord(3, "#nothing"), InstanceRecord(5, "#g")});
    hidden.visible = 0;
    hidden.position = {10, 0, 0};
    hidden.instances[0].renderingLayer = 7;
    BdaeFile f = SceneFile({NodeRecord("top", {}, {hidden, board})});
    f.geometries = {{"g", 0, -1, TriangleMesh()}};
    f.lights = {{"lamp"}};
    f.materials = {{"m", "", "#none", {}, -1}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->getName(), "Scene");
    scene::ISceneNode* top = root->getSceneNodeFromUID("top");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->getChildren().size(), 2u);
    auto* hiddenNode = root->getSceneNodeFromUID("hidden");
    EXPECT_FALSE(hiddenNode->isVisible());
    EXPECT_EQ(hiddenNode->getPosition(), vector3df(10, 0, 0));
    // Four instances give two children. "#nothing" names no geometry and the instance of kind 5
    // adds no node; neither stops the rest from being built.
    ASSERT_EQ(hiddenNode->getChildren().size(), 2u); // the mesh and the light
    auto* meshNode = dynamic_cast<CMeshSceneNode*>(hiddenNode->getChildren().front());
    ASSERT_NE(meshNode, nullptr);
    EXPECT_EQ(meshNode->getRenderingLayer(), 7);
    EXPECT_EQ(root->getLights().size(), 1u);
    EXPECT_NE(dynamic_cast<CBillboardSceneNode*>(root->getSceneNodeFromUID("board")), nullptr);
    // One material record, one cached material; both meshes share the buffers.
    EXPECT_EQ(root->getMaterialCount(), 1u);
    auto* boardMesh = dynamic_cast<CMeshSceneNode*>(root->getSceneNodeFromUID("board")->getChildren().front());
    ASSERT_NE(boardMesh, nullptr);
    EXPECT_EQ(boardMesh->getColladaMesh()->getMeshBuffer(0), meshNode->getColladaMesh()->getMeshBuffer(0));
    EXPECT_EQ(boardMesh->getMaterial(0), meshNode->getMaterial(0));
    // The root's box holds the mesh offset by 10.
    EXPECT_EQ(root->getBoundingBox().MaxEdge.X, 11.f);
    root->drop();
}

TEST_F(MeshFixture, ControllerMeshKindsChooseTheirNodes) {
    CKindFactory factory;
    BdaeFile f = SceneFile({NodeRecord("n", {InstanceRecord(2, "#morph1"), InstanceRecord(2, "#skin2"),
                                             InstanceRecord(2, "#skin3"), InstanceRecord(3, "#g")})});
    f.visualScenes[0].nodes[0].instances[1].renderingLayer = 4;
    f.geometries = {{"g", 0, -1, TriangleMesh()}};
    f.controllers = {{1, "morph1"}, {0, "skin2"}, {0, "skin3"}};
    CRootSceneNode* root = open(f, &factory).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    std::vector<u32> types;
    std::vector<s32> culling;
    for (scene::ISceneNode* child : root->getSceneNodeFromUID("n")->getChildren()) {
        types.push_back(child->getType());
        culling.push_back(child->getAutomaticCulling());
    }
    const u32 daem = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'm'), daes = scene::makeSceneNodeTypeCode('d', 'a', 'e', 's');
    // The morphing mesh gets an ordinary mesh node, while kinds 2 and 3 get the skinned one. The
    // order is that of the instances in the file.
    EXPECT_EQ(types, (std::vector<u32>{daem, daes, daes, daem}));
    // The nodes made from controllers end up with culling 2, and only the plain geometry's node
    // keeps the 1 its factory gave it.
    EXPECT_EQ(culling, (std::vector<s32>{2, 2, 2, 1}));
    EXPECT_EQ((*++root->getSceneNodeFromUID("n")->getChildren().begin())->getRenderingLayer(), 4);
    root->drop();
}

TEST_F(MeshFixture, GeometriesAndMaterialsOfOtherFiles) {
    std::filesystem::create_directories(dir.file("sub"));
    BdaeFile library;
    library.geometries = {{"rock", 0, -1, TriangleMesh()}};
    library.materials = {{"stone", "", "#none", {}, -1}};
    write("sub/library.bdae", library);

    BdaeInstance fromLibrary = InstanceRecord(3, "#rock");
    // The name has no folder, so the library has to be found in "sub", beside the main file that
    // refers to it.
    fromLibrary.file = "library.bdae";
    BdaeMaterialBinding stone;
    stone.file = "library.bdae";
    stone.url = "#stone";
    fromLibrary.bindings = {stone};
    // Two ways to fail: this instance names a file that does not exist, the next an existing file
    // without that geometry. Each must cost only its own node.
    BdaeInstance missingFile = InstanceRecord(3, "#rock");
    missingFile.file = "absent.bdae";
    BdaeInstance missingGeometry = InstanceRecord(3, "#boulder");
    missingGeometry.file = "library.bdae";
    BdaeFile f = SceneFile({NodeRecord("n", {fromLibrary, missingFile, missingGeometry})});
    write("sub/main.bdae", f);

    CRootSceneNode* root = CColladaDatabase::constructSceneFromFile(dir.file("sub/main.bdae").c_str(), driver.get());
    ASSERT_NE(root, nullptr);
    scene::ISceneNode* n = root->getSceneNodeFromUID("n");
    ASSERT_EQ(n->getChildren().size(), 1u);
    EXPECT_STREQ(n->getChildren().front()->getUID(), "rock");
    ASSERT_TRUE(root->findMaterial("stone"));
    EXPECT_EQ(n->getChildren().front()->getMaterial(0), root->findMaterial("stone"));
    // The message and the name in it are counted separately, so each failure must be logged once
    // and say what was missing.
    EXPECT_EQ(logger.count("File not found"), 1u);
    EXPECT_EQ(logger.count("absent.bdae"), 1u);
    EXPECT_EQ(logger.count("Geometry not found"), 1u);
    EXPECT_EQ(logger.count("boulder"), 1u);
    root->drop();
}

TEST_F(MeshFixture, NodeTreesByIdHoldOneSubtree) {
    BdaeFile f = SceneFile({NodeRecord("a", {}, {NodeRecord("b", {}, {NodeRecord("c")})}), NodeRecord("d")});
    const std::string name = write("tree.bdae", f);
    CRootSceneNode* root = CColladaDatabase::constructNodeTreeFromFile(name.c_str(), "b", driver.get());
    ASSERT_NE(root, nullptr);
    // The subtree hangs directly under the new root: "b" comes with its child "c", but neither its
    // parent "a" nor the sibling tree "d" is built.
    ASSERT_EQ(root->getChildren().size(), 1u);
    EXPECT_STREQ(root->getChildren().front()->getUID(), "b");
    EXPECT_NE(root->getSceneNodeFromUID("c"), nullptr);
    EXPECT_EQ(root->getSceneNodeFromUID("d"), nullptr);
    EXPECT_TRUE(root->isFinished());
    root->drop();
    // An id that is not in the file gives null and not an empty root, so the caller must check the
    // result before using or dropping it.
    EXPECT_EQ(CColladaDatabase::constructNodeTreeFromFile(name.c_str(), "z", driver.get()), nullptr);
}
