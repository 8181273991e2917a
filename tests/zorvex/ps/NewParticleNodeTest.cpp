// The collada particle-system node of the newer description: the 252-byte
// record as ZNPS parameters, the lock flags, capacities with the cap's
// variation, buffers of its own, scale tracks by name and whole scenes.
#include <gtest/gtest.h>

#include <cstring>

#include "ParticleNodeTestSupport.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CZorvexNewParticleSystemSceneNode.h"
#include "support/scene/SceneTestCamera.h"

using namespace particlenode;

namespace {

using NewNode = CZorvexNewParticleSystemSceneNode;

// A long-lived billboard system born at `rate` per second.
BdaeParticleSystem System(const std::string& id, s32 maxParticles, s32 variation = 0, f32 rate = 10.f) {
    // Sets only what the tests need to predict a count. With a life of 100 nothing dies in the
    // second or so that a test runs, so the live count is rate times time until the cap is met:
    // the default 10 per second gives 10 particles after 1000 ms.
    BdaeParticleSystem p;
    p.id = id;
    p.maxParticles = maxParticles;
    p.maxParticlesVariation = variation;
    p.birthRate = rate;
    p.life = 100.f;
    p.targetSize = {1, 1, 1};
    p.dimensions = {1, 1, 1};
    return p;
}

// Reads one named parameter out of the node's particle system and returns a copy, so a later
// update does not show in the result. T has to be the type really stored under that name, because
// the untyped pointer is cast without a check, and the node has to derive from
// CParticleSystemSceneNodeBase.
template <class T>
T Parameter(scene::ISceneNode* node, const char* name) {
    return *static_cast<T*>(dynamic_cast<CParticleSystemSceneNodeBase*>(node)->getParticleSystemParameter(name));
}

// Copies the first count indices, read as 16-bit values. The buffer must hold at least that many,
// so callers pass a count derived from the expected capacity.
std::vector<u16> Indices(const video::IBuffer& buffer, u32 count) {
    const auto* data = static_cast<const u16*>(buffer.getData());
    return std::vector<u16>(data, data + count);
}

struct NewNodeFixture : NodeFixture {
    // The shared quad and its indices belong to the class and outlive a single node. Releasing
    // them first means that a capacity a test reads was asked for by its own nodes, not left
    // behind by an earlier test with a larger system.
    NewNodeFixture() { NewNode::releaseSharedBuffers(); }

    // The factory's node (billboards, its system initialised), with a
    // material and its tracks bound, in the scene.
    NewNode* makeNew(const CColladaDatabase& db, const char* id) {
        return adopt<NewNode>(
            getDefaultFactory().createNewParticleSystemSceneNode(db, driver.get(), db.getParticleSystem(id), {}, nullptr),
            id);
    }
};

} // namespace

// Two records set opposite OverLife switches: "curves" those of size and speed, "plain" that of
// motion random. Each scale checked with a switch on in one node is therefore also seen with it
// off, either as a value or as a lock.
TEST_F(NewNodeFixture, DescriptionBecomesTheZnpsParameters) {
    BdaeParticleSystem curves = System("curves", 5);
    // Not zero on purpose: the parameter is expected to read zero later, so a constant copied in
    // spite of the switch would show.
    curves.sizeScale = {2, 3, 4};
    curves.sizeScaleOverLife = 1;
    curves.speedScale = 7;
    curves.speedScaleOverLife = 1;
    curves.spinAxis = {0, 0, 1};
    curves.spinAxisVariation = {0.5f, 0, 0};
    curves.spinAxisType = 0;
    curves.textureSubDiviseH = 2;
    curves.startAngleType = 2;
    curves.spinTime = 90;
    curves.motionRandom = 0.25f;
    BdaeParticleSystem plain = System("plain", 5);
    plain.sizeScale = {2, 3, 4};
    plain.speedScale = 7;
    plain.spinScale = 0.5f;
    plain.motionRandomScaleOverLife = 1;
    plain.motionRandomScale = 9;
    BdaeFile f;
    f.particleSystems = {curves, plain};
    const CColladaDatabase db = open(f);
    NewNode* a = makeNew(db, "curves");
    NewNode* b = makeNew(db, "plain");
    // Both pointers are used without further checks from here on, so the test has to stop if
    // either node was not made.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'g'));
    EXPECT_STREQ(a->getUID(), "curves");

    // A curve over life leaves the constant scale as the model made it (zero).
    EXPECT_EQ(Parameter<vector3df>(a, "SizeScale"), vector3df(0, 0, 0));
    EXPECT_EQ(Parameter<vector3df>(b, "SizeScale"), vector3df(2, 3, 4));
    EXPECT_EQ(Parameter<s32>(a, "SizeScaleOverLife"), 1);
    EXPECT_FLOAT_EQ(Parameter<f32>(a, "SpeedScale"), 0.f);
    EXPECT_FLOAT_EQ(Parameter<f32>(b, "SpeedScale"), 7.f);
    EXPECT_FLOAT_EQ(Parameter<f32>(b, "SpinScale"), 0.5f);
    // The record's 9 is held back because motionRandomScaleOverLife is 1, just as the 7 of
    // "curves" was for its speed.
    EXPECT_FLOAT_EQ(Parameter<f32>(b, "MotionRandomScale"), 0.f);
    // The axis is written whatever its type.
    EXPECT_EQ(Parameter<vector3df>(a, "SpinAxis"), vector3df(0, 0, 1));
    EXPECT_EQ(Parameter<vector3df>(a, "SpinAxisVariation"), vector3df(0.5f, 0, 0));
    EXPECT_EQ(Parameter<s32>(a, "TextureSubDiviseH"), 2);
    EXPECT_EQ(Parameter<s32>(a, "StartAngleType"), 2);
    EXPECT_FLOAT_EQ(Parameter<f32>(a, "SpinTime"), 90.f);
    EXPECT_FLOAT_EQ(Parameter<f32>(a, "MotionRandom"), 0.25f);
    EXPECT_EQ(Parameter<vector3df>(a, "TargetSize"), vector3df(1, 1, 1));
    // Billboards: no alignment from render options.
    EXPECT_EQ(Parameter<vector3df>(a, "UpVector"), vector3df(0, 0, 0));

    // The switches are the animators' locks.
    using L = IParticleSystemParameters;
    // A scale's lock follows its OverLife switch in the record. "curves" locks size and speed but
    // neither spin nor motion random; "plain" locks motion random, and its size scale stays open
    // because it is a plain constant.
    EXPECT_TRUE(a->isParameterLocked(L::EPL_SIZE_SCALE));
    EXPECT_TRUE(a->isParameterLocked(L::EPL_SPEED_SCALE));
    EXPECT_FALSE(a->isParameterLocked(L::EPL_SPIN_SCALE));
    EXPECT_FALSE(a->isParameterLocked(L::EPL_MOTION_RANDOM_SCALE));
    EXPECT_TRUE(b->isParameterLocked(L::EPL_MOTION_RANDOM_SCALE));
    EXPECT_FALSE(b->isParameterLocked(L::EPL_SIZE_SCALE));
}

// Follows the capacity from the record through the shared index buffer to the draw call, with a
// node of the older class alive at the same time so that mixed-up shared buffers would be noticed.
TEST_F(NewNodeFixture, BillboardCapacityCoversTheVariationInBuffersOfItsOwn) {
    BdaeFile f;
    f.particleSystems = {System("varied", 40, 10)};
    f.emitters = {Emitter("older", 8)};
    const CColladaDatabase db = open(f);
    // The older node is made first and asks for 8 quads. If both classes used one set of buffers,
    // the 50 quads of the newer node would replace or enlarge it and the capacity of 8 checked
    // further down would be lost.
    NodeFixture::make(db, "older");
    NewNode* node = makeNew(db, "varied");
    ASSERT_NE(node, nullptr);
    // 40 particles plus a variation of 10, the largest cap the system can come out with.
    EXPECT_EQ(NewNode::getSharedQuadCapacity(), 50);
    const boost::intrusive_ptr<video::IBuffer> indices = NewNode::getSharedIndexBuffer();
    ASSERT_TRUE(indices);
    // 50 quads of 6 indices at 2 bytes each are 600 bytes. The buffer may be larger, but not
    // smaller.
    EXPECT_GE(indices->getSize(), 50u * 6 * 2);
    // One quad is two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(Indices(*indices, 6), (std::vector<u16>{0, 1, 2, 0, 2, 3}));
    // Each quad moves its indices on by four vertices, so the last of 50 starts at 49 * 4 = 196
    // and ends with index 199.
    EXPECT_EQ(Indices(*indices, 50 * 6).back(), u16(49 * 4 + 3));
    EXPECT_EQ(node->getVertexAttributeMask(), 0x60003u);
    // The older class keeps its own quad and indices.
    EXPECT_EQ(CParticleSystemSceneNode::getSharedQuadCapacity(), 8);
    EXPECT_NE(CParticleSystemSceneNode::getSharedIndexBuffer(), indices);
    EXPECT_NE(CParticleSystemSceneNode::getSharedQuad(), NewNode::getSharedQuad());
    EXPECT_EQ(node->getRenderMeshBuffer(), NewNode::getSharedQuad());

    smgr->animate(1000.f);
    ASSERT_EQ(node->getParticleCount(), 10);
    driver->clearCalls();
    node->render(nullptr);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 1u);
    // Values[2] carries the index count of the draw. It follows the 10 live particles, 60 indices,
    // and not the capacity, which would give 300.
    EXPECT_EQ(calls[0].Values[2], 10u * 6);
}

TEST_F(NewNodeFixture, ANegativeVariationStillCoversTheLargestCap) {
    // The cap varies by up to 10 either way whatever the variation's sign.
    BdaeFile f;
    // At 1000 births per second the system is full within the one simulated second, wherever
    // between 30 and 50 its cap falls.
    f.particleSystems = {System("down", 40, -10, 1000.f)};
    const CColladaDatabase db = open(f);
    NewNode* node = makeNew(db, "down");
    ASSERT_NE(node, nullptr);
    // The size of the variation is added: 40 + 10 = 50. Adding -10 as it stands would give 30, and
    // a cap that came out at 45 would leave 15 live particles without indices.
    EXPECT_EQ(node->getDrawCapacity(), 50);
    smgr->animate(1000.f);
    const s32 count = node->getParticleCount();
    // The cap is varied at random, so the test reads back the value in use instead of expecting a
    // fixed number. Equality also shows that the system really filled up.
    EXPECT_EQ(count, Parameter<s32>(node, "MaxParticles"));
    driver->clearCalls();
    node->render(nullptr);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Values[2], u32(count) * 6) << "every live particle drawn";
}

// Mesh particles cannot use the quad indices. The node builds an index buffer that repeats the
// mesh's own indices once for each possible particle, and this test compares that buffer entry by
// entry.
TEST_F(NewNodeFixture, MeshIndicesCoverTheVariedCap) {
    BdaeParticleSystem mesh = System("mesh", 10, 2);
    mesh.shapeKind = 1;
    // The url names no node. The mesh comes from the test instead, through setRenderMeshBuffer.
    mesh.shapeNodeUrl = "#nowhere";
    // Read back at the end of the test as an UpVector of (0, 1, 0) with both alignment switches at
    // 1.
    mesh.meshOptions = {{0, 1, 0}, 1, 1};
    BdaeFile f;
    f.particleSystems = {mesh};
    f.emitters = {Emitter("box", 5, 3.f, 2)};
    const CColladaDatabase db = open(f);
    // The 24-vertex, 36-index box of the older node's mesh particles.
    const boost::intrusive_ptr<scene::CMeshBuffer> box = NodeFixture::make(db, "box")->getRenderMeshBuffer();
    ASSERT_TRUE(box);
    const auto* boxIndices = static_cast<const u16*>(box->getPrimitiveStream().IndexBuffer->getData());

    // Built directly and not by makeNew, so that the test decides when the mesh arrives. The false
    // makes the pointer take over the reference the new object starts with; adding another would
    // keep the node from ever being freed.
    boost::intrusive_ptr<NewNode> node(new NewNode(db, db.getParticleSystem("mesh"), {}, nullptr), false);
    node->initParticleSystem(driver.get(), false);
    node->setRenderMeshBuffer(box);
    EXPECT_EQ(node->getVertexAttributeMask(), 0x20003u);
    // 10 particles plus the variation of 2.
    EXPECT_EQ(node->getDrawCapacity(), 12);
    const auto indices = Parameter<boost::intrusive_ptr<video::IBuffer>>(node.get(), "OutIndexBuffer");
    ASSERT_TRUE(indices);
    const std::vector<u16> all = Indices(*indices, 12 * 36);
    // Particle p uses vertices 24 * p to 24 * p + 23, so the box's indices are repeated with that
    // offset. The last copy, p = 11, adds 264 and reaches vertex 287 at most.
    for (u32 p = 0; p < 12; ++p)
        for (u32 j = 0; j < 36; ++j) ASSERT_EQ(all[p * 36 + j], u16(boxIndices[j] + 24 * p)) << p << " " << j;
    // Mesh mode takes the alignment of the render options.
    EXPECT_EQ(Parameter<s32>(node.get(), "AlignUpToVelocity"), 1);
    EXPECT_EQ(Parameter<s32>(node.get(), "KeepAlignUpToVelocity"), 1);
    EXPECT_EQ(Parameter<vector3df>(node.get(), "UpVector"), vector3df(0, 1, 0));
}

// An index outside the mesh's vertices has to be refused before it is repeated. With copies 24
// vertices apart, index 24 in the first copy would point at the first vertex of the second
// particle.
TEST_F(NewNodeFixture, AMeshWithAnIndexPastItsVerticesGivesNoParticleMesh) {
    BdaeParticleSystem mesh = System("mesh", 10, 2);
    mesh.shapeKind = 1;
    mesh.shapeNodeUrl = "#nowhere";
    mesh.meshOptions = {{0, 1, 0}, 1, 1};
    BdaeFile f;
    f.particleSystems = {mesh};
    f.emitters = {Emitter("box", 5, 3.f, 2)};
    const CColladaDatabase db = open(f);
    const boost::intrusive_ptr<scene::CMeshBuffer> box = NodeFixture::make(db, "box")->getRenderMeshBuffer();
    ASSERT_TRUE(box);
    // The box with its last index one past its 24 vertices.
    const video::CPrimitiveStream& primitives = box->getPrimitiveStream();
    // Works on a copy of the indices, because the box itself has to stay intact for the last step
    // of the test.
    std::vector<u16> indices(static_cast<const u16*>(primitives.IndexBuffer->getData()),
                             static_cast<const u16*>(primitives.IndexBuffer->getData()) + primitives.IndexCount);
    indices.back() = 24;
    // The size is in bytes: 36 indices of 2 bytes make 72.
    boost::intrusive_ptr<video::IBuffer> spoilt =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, u32(indices.size() * 2), indices.data(), false);
    ASSERT_TRUE(spoilt);
    ASSERT_TRUE(spoilt->makeDataOwned());
    // Takes over the box's vertex streams and index count, so that a refusal points to the changed
    // index.
    boost::intrusive_ptr<scene::CMeshBuffer> bad(new scene::CMeshBuffer(
        box->getVertexStreams(), video::CPrimitiveStream(video::EPT_TRIANGLES, spoilt, 0, video::EIT_16BIT,
                                                         primitives.IndexCount, 0, 24)));

    boost::intrusive_ptr<NewNode> node(new NewNode(db, db.getParticleSystem("mesh"), {}, nullptr), false);
    node->initParticleSystem(driver.get(), false);
    // Cleared after the initialisation, so that what the log holds later can only come from taking
    // the mesh.
    logger.entries.clear();
    node->setRenderMeshBuffer(bad);
    EXPECT_EQ(node->getDrawCapacity(), 0);
    EXPECT_FALSE(Parameter<boost::intrusive_ptr<video::IBuffer>>(node.get(), "OutIndexBuffer"));
    // Left out without a message: the node logs nothing.
    EXPECT_TRUE(logger.entries.empty());
    // Rendering a node whose mesh was refused has to pass without a draw call, since it has no
    // index buffer to draw from.
    driver->clearCalls();
    node->render(nullptr);
    EXPECT_TRUE(draws().empty());
    // The sound mesh afterwards is used again.
    node->setRenderMeshBuffer(box);
    // Back to 10 + 2: the refusal leaves nothing behind that would block a later mesh.
    EXPECT_EQ(node->getDrawCapacity(), 12);
}

// One system has a matching animation and one has none, so the speed scale is seen both as a track
// and as a constant.
TEST_F(NewNodeFixture, ScaleTracksAreFoundByTheIdAndReadOverTheirDuration) {
    BdaeAnimation speed;
    speed.id = "speed-curve";
    // The link is this target name, made of the system's id "fx" followed by
    // "_particle_speed_scale". The animation's own id bears no relation to the system.
    speed.targetId = "fx_particle_speed_scale";
    speed.targetType = 65;
    speed.samplers = {BdaeSampler{4, 0, 6, 1, 1, 1}};
    BdaeParticleSystem fx = System("fx", 5);
    fx.speedScale = 3;
    fx.speedScaleOverLife = 1;
    BdaeParticleSystem bare = System("bare", 5);
    bare.speedScale = 3;
    BdaeFile f;
    f.particleSystems = {fx, bare};
    f.animations = {speed};
    // The keys start at 250 and not at 0, so that a duration counted from zero, 1250, could be
    // told from the distance between the keys, 1000.
    f.segments = std::vector<BdaeSegment>{{0, 1000000,
                                           BdaeKeyData({KeyVector(std::vector<std::int32_t>{250, 1250}),
                                                        KeyVector(std::vector<float>{0.f, 2.f})})}};
    const CColladaDatabase db = open(f);
    NewNode* node = makeNew(db, "fx");
    NewNode* without = makeNew(db, "bare");
    ASSERT_TRUE(node && without);
    // The reference keeps the returned copy alive to the end of the test. The first test reads
    // this same parameter as a plain f32, which works only while the value stands at the start of
    // SFloatOrTrack.
    const auto& scale = Parameter<ps::SFloatOrTrack>(node, "SpeedScale");
    ASSERT_NE(scale.track, nullptr);
    // The track does not carry its key data itself; it is asked for its duration with the database
    // that the node keeps among its parameters.
    const void* database = Parameter<const void*>(node, "AnimationDatabase");
    EXPECT_EQ(scale.track->getDuration(database), 1000) << "first key to last";
    const auto& kept = Parameter<ps::SFloatOrTrack>(without, "SpeedScale");
    EXPECT_EQ(kept.track, nullptr);
    EXPECT_FLOAT_EQ(kept.value, 3.f);
}

TEST_F(NewNodeFixture, SceneBuildsTheNewerNodeAndDrawsIt) {
    // The instance's kind decides which class is built: 10 gives the newer node here, while the
    // scenes of the older class use 9 and forces use 12.
    BdaeFile f = SceneFile({NodeRecord("fx-node", {InstanceRecord(10, "#fx", {0})})});
    BdaeParticleSystem fx = System("fx", 20);
    fx.shape = BdaeParticleShape{};
    f.particleSystems = {fx};
    f.materials = {{"m", "", "#none", {}, -1}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    // The particle node is found by the system's id, "fx", and not by the name of the scene node
    // that holds it.
    auto* node = dynamic_cast<NewNode*>(root->getSceneNodeFromUID("fx"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(root->getParticleSystems().size(), 1u);
    ASSERT_EQ(node->getMaterialCount(), 1u);
    smgr->getRootSceneNode()->addChild(root);
    // The scene holds its own reference once the root is added. Dropping the one from
    // constructScene before that would destroy the root.
    root->drop();
    smgr->animate(1000.f);
    EXPECT_EQ(node->getParticleCount(), 10);
    smgr->drawAll();
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Values[2], 10u * 6);
}

TEST_F(NewNodeFixture, ForcesBindOverZnpsParticlesAndWithdrawWhenTheirNodeGoes) {
    BdaeInstance instance = InstanceRecord(10, "#fx", {0});
    // A reference names the scene node that carries the force, not the force record "down" itself.
    instance.forceReferences = std::vector<std::string>{"#gravity-holder"};
    BdaeFile f = SceneFile({NodeRecord("fx-node", {instance}),
                            NodeRecord("gravity-holder", {InstanceRecord(12, "#down")})});
    BdaeParticleSystem fx = System("fx", 50);
    fx.shape = BdaeParticleShape{};
    f.particleSystems = {fx};
    // Gravity of strength 0.001 (one unit per second), decay 0, type 0.
    const f32 strength = 0.001f;
    // A force record stores raw 32-bit words, so the float goes in as its bit pattern. Zero needs
    // no such step, because 0.f and the integer 0 have the same bits.
    std::uint32_t bits;
    std::memcpy(&bits, &strength, 4);
    f.forces = {BdaeForce{"down", 0, {bits, 0, 0}}};
    f.materials = {{"m", "", "#none", {}, -1}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    auto* node = dynamic_cast<NewNode*>(root->getSceneNodeFromUID("fx"));
    ASSERT_NE(node, nullptr);
    auto* forces = dynamic_cast<ps::PForcesModel<ps::ZNPSParticle>*>(node->getParticleSystem());
    ASSERT_NE(forces, nullptr);
    EXPECT_EQ(forces->forces.size(), 1u);

    smgr->getRootSceneNode()->addChild(root);
    root->drop();
    smgr->animate(1000.f);
    ASSERT_EQ(node->getParticleCount(), 10);
    // The particles were born during this very update, yet each has the pull of the whole step:
    // 1000 * 0.001 * 1 s = 1.
    for (const ps::ZNPSParticle& p : node->getParticleSystem()->particles)
        EXPECT_NEAR(p.velocity.Z, 1.f, 1e-5f) << "one unit per second of gravity";

    scene::ISceneNode* holder = root->getSceneNodeFromUID("gravity-holder");
    ASSERT_NE(holder, nullptr);
    // A force reads its parameters and its place from the force node. If the particle system kept
    // it after the node was gone, the next update would read freed memory.
    holder->remove();
    EXPECT_EQ(forces->forces.size(), 0u) << "the dying force node withdrew its force";
}

TEST_F(NewNodeFixture, ViewRotMatrixIsTheCamerasViewBeforeEachUpdate) {
    BdaeFile f;
    f.particleSystems = {System("view", 10)};
    const CColladaDatabase db = open(f);
    NewNode* node = makeNew(db, "view");
    ASSERT_NE(node, nullptr);
    // A pointer to the live parameter and not a copy, so the two updates below can be watched
    // through it.
    auto* rotation = static_cast<core::CMatrix4<f32>*>(node->getParticleSystemParameter("ViewRotMatrix"));
    ASSERT_NE(rotation, nullptr);
    // Spoils the matrix first. Otherwise the identity found after the update might only be the
    // initial value.
    rotation->setTranslation(vector3df(1, 2, 3));
    node->onAnimate(100);
    EXPECT_TRUE(rotation->isIdentity()) << "no active camera: the identity";

    scene::CCameraSceneNode* camera = AddActiveCamera(*smgr, vector3df(0, 0, -10), vector3df(0, 0, 0));
    node->onAnimate(200);
    // The full view matrix is compared, including the translation that comes from the camera
    // standing 10 units away.
    EXPECT_EQ(*rotation, camera->getViewFrustum()->Matrices[scene::SViewFrustum::ETS_VIEW]);
}
