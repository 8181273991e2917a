// The collada particle-system node: its description as system parameters,
// the shared billboard quad and index buffer, mesh particles, capacities,
// registration, drawing and boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "ParticleNodeTestSupport.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "support/scene/SceneTestCamera.h"

using namespace particlenode;

namespace {

using ECall = testsupport::CRecordingVideoDriver::ECall;

// Runs emitter records through the default factory and checks the node from its parameters to its
// recorded draw calls. A test writes its records to a file, opens it as a database, makes nodes in
// the fixture's scene, advances time so that particles are born, then renders and reads index and
// vertex counts from the driver. Billboard nodes share a static quad and index buffer, which the
// fixture releases before each test. Parameter() reads through an untyped pointer, so T must be
// the stored type and the name must exist, since an unknown one yields null.
template <class T>
T Parameter(CParticleSystemSceneNode* node, const char* name) {
    return *static_cast<T*>(node->getParticleSystemParameter(name));
}

// Copies the indices out so that whole lists can be compared; the buffer must hold at least
// `count` 16-bit indices that can be read from client memory.
std::vector<u16> Indices(const video::IBuffer& buffer, u32 count) {
    const auto* data = static_cast<const u16*>(buffer.getData());
    return std::vector<u16>(data, data + count);
}

// The indices of `particles` particles of `k` indices each over `v` vertices each.
std::vector<u16> Expected(const std::vector<u16>& base, u32 v, u32 particles) {
    // Each particle's indices are the base list shifted by its first vertex. With {0, 1, 2, 0, 2,
    // 3} and v = 4 the second particle gives 4, 5, 6, 4, 6, 7.
    std::vector<u16> out;
    for (u32 p = 0; p < particles; ++p)
        for (u16 i : base) out.push_back(u16(i + p * v));
    return out;
}

} // namespace

TEST_F(NodeFixture, DescriptionBecomesTheSystemsParameters) {
    BdaeFile f;
    struct Case {
        s32 type;
        f32 radius, width, height; // expected; the models' defaults are 2
    };
    // The record's dimensions are 3, 4, 5, and the type decides which of them count. Type 0 takes
    // all three, type 1 only the radius, type 2 the radius and its second value as the height, and
    // type 5 none, so the defaults of 2 remain.
    const Case cases[] = {{0, 3, 4, 5}, {1, 3, 2, 2}, {2, 3, 2, 4}, {5, 2, 2, 2}};
    for (const Case& c : cases) {
        BdaeEmitter e = Emitter("type" + std::to_string(c.type), 7);
        e.emitterType = c.type;
        e.dimensions = {3, 4, 5};
        f.emitters.push_back(e);
    }
    BdaeEmitter full = Emitter("full", 30, 12.5f);
    full.lifeVariation = 0.25f;
    full.speed = 6;
    full.directionKind = 1;
    // For direction kind 1 the first three values are the direction and the fourth is its
    // variation.
    full.direction = {0, 0, 1, 0.5f};
    full.animKeyMappingType = 1;
    full.animLength = 2.5f;
    full.animScaleMultiplier = -3;
    full.spinAxisType = 1;
    full.spinAxis = {1, 0, 0, 0.2f};
    f.emitters.push_back(full);
    BdaeEmitter unset = Emitter("unset", 30);
    unset.directionKind = 2;
    // For direction kind 2 the variation is read from the second value; the nines would show up if
    // another one were taken.
    unset.direction = {9, 0.75f, 9, 9};
    unset.spinAxisType = 0;
    unset.spinAxis = {1, 2, 3, 4}; // ignored by axis type 0
    f.emitters.push_back(unset);
    // Opened only after the last record is added, because the file is written from `f` at this
    // point.
    const CColladaDatabase db = open(f);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CParticleSystemSceneNode* node = make(db, ("type" + std::to_string(c.type)).c_str());
        EXPECT_EQ(Parameter<s32>(node, "EmitterType"), c.type);
        EXPECT_EQ(Parameter<f32>(node, "RadiusLength"), c.radius);
        EXPECT_EQ(Parameter<f32>(node, "Width"), c.width);
        EXPECT_EQ(Parameter<f32>(node, "Height"), c.height);
        EXPECT_EQ(Parameter<s32>(node, "MaxParticles"), 7);
    }
    CParticleSystemSceneNode* node = make(db, "full");
    EXPECT_STREQ(node->getUID(), "full");
    EXPECT_EQ(node->getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'p'));
    EXPECT_EQ(Parameter<f32>(node, "BirthRate"), 12.5f);
    EXPECT_EQ(Parameter<f32>(node, "LifeVariation"), 0.25f);
    EXPECT_EQ(Parameter<f32>(node, "Speed"), 6.f);
    EXPECT_EQ(Parameter<vector3df>(node, "Direction"), vector3df(0, 0, 1));
    EXPECT_EQ(Parameter<f32>(node, "DirectionVariation"), 0.5f);
    EXPECT_EQ(Parameter<s32>(node, "AnimKeyMappingType"), 1);
    EXPECT_EQ(Parameter<f32>(node, "AnimLength"), 2.5f);
    EXPECT_EQ(Parameter<f32>(node, "AnimScaleMultiplier"), -3.f) << "negative values are copied";
    EXPECT_EQ(Parameter<vector3df>(node, "SpinAxis"), vector3df(1, 0, 0));
    EXPECT_EQ(Parameter<f32>(node, "SpinAxisVariation"), 0.2f);
    EXPECT_EQ(node->getParticleSystemParameter("NoSuchParameter"), nullptr);
    for (u32 flag = 0; flag < 5; ++flag) EXPECT_FALSE(node->getScaleOverLifeFlag(flag)) << "no lock flags in this kind";

    CParticleSystemSceneNode* other = make(db, "unset");
    EXPECT_EQ(Parameter<f32>(other, "AnimScaleMultiplier"), 1.f) << "0 stands for 1";
    EXPECT_EQ(Parameter<f32>(other, "DirectionVariation"), 0.75f);
    EXPECT_EQ(Parameter<vector3df>(other, "SpinAxis"), vector3df(0, 0, 0));
    EXPECT_EQ(Parameter<f32>(other, "SpinAxisVariation"), 0.f);
}

TEST_F(NodeFixture, BillboardNodesShareOneGrowingIndexBuffer) {
    BdaeFile f;
    // The order of sizes matters: 50 sets the capacity, 20 fits into it and leaves it alone, and
    // 80 forces it to grow.
    f.emitters = {Emitter("a", 50), Emitter("b", 20), Emitter("c", 80)};
    const CColladaDatabase db = open(f);
    CParticleSystemSceneNode* a = make(db, "a");
    CParticleSystemSceneNode* b = make(db, "b");
    // Holding a reference keeps the buffer alive, so the comparison after the growth is between
    // real objects and not a reused address.
    const boost::intrusive_ptr<video::IBuffer> shared = CParticleSystemSceneNode::getSharedIndexBuffer();
    ASSERT_TRUE(shared);
    EXPECT_EQ(CParticleSystemSceneNode::getSharedQuadCapacity(), 50);
    // 50 quads of 6 indices of 2 bytes make 600 bytes.
    EXPECT_EQ(shared->getSize(), 50u * 6 * 2);
    EXPECT_EQ(a->getRenderMeshBuffer(), b->getRenderMeshBuffer());
    EXPECT_EQ(a->getRenderMeshBuffer(), CParticleSystemSceneNode::getSharedQuad());
    EXPECT_EQ(a->getVertexAttributeMask(), 0x60003u);

    CParticleSystemSceneNode* c = make(db, "c");
    EXPECT_EQ(CParticleSystemSceneNode::getSharedQuadCapacity(), 80);
    // Growth happens inside the same buffer object. The nodes made earlier still refer to it, and
    // a replacement would leave them with an old buffer.
    EXPECT_EQ(CParticleSystemSceneNode::getSharedIndexBuffer(), shared);
    // The whole range is checked, not just the added part. The last quad, number 79, starts at
    // vertex 316 and ends with index 319.
    EXPECT_EQ(Indices(*shared, 80 * 6), Expected({0, 1, 2, 0, 2, 3}, 4, 80));
    // The quad: texture coordinates only.
    const auto& quad = *CParticleSystemSceneNode::getSharedQuad();
    EXPECT_EQ(quad.getVertexStreams()->getVertexCount(), 4u);
    EXPECT_EQ(quad.getPrimitiveStream().IndexCount, 6u);

    // All three draw with the shared buffer, each its own particles.
    smgr->animate(2000.f);
    smgr->drawAll();
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        // Values[2] of a draw call is the index count and Values[4] the vertex count. Both follow
        // the live particles, not the capacity of the shared buffer.
        EXPECT_EQ(call.Values[2], 20u * 6) << "20 particles born, 6 indices each";
        EXPECT_EQ(call.Values[4], 20u * 4);
    }
    for (CParticleSystemSceneNode* node : {a, b, c})
        EXPECT_EQ(Parameter<boost::intrusive_ptr<video::IBuffer>>(node, "OutIndexBuffer"), shared);
}

TEST_F(NodeFixture, CapacitiesBoundTheDrawnCount) {
    struct Case {
        const char* id;
        s32 maxParticles;
        s32 capacity;
        u32 drawn; // a negative maximum lets the system hold no particle
    };
    // 16-bit indices reach 65536 vertices, hence 65536 / 4 = 16384 quads at most. A maximum of 0
    // or one beyond the limit takes this full capacity, while 3 is used as it is.
    const Case cases[] = {
        {"zero", 0, 16384, 16384}, {"huge", 2000000000, 16384, 16384}, {"negative", -4, 16384, 0}, {"few", 3, 3, 3}};
    BdaeFile f;
    // At 100000 births per second one second is enough to go past 16384, so the capacity and not
    // the birth rate decides the drawn count.
    for (const Case& c : cases) f.emitters.push_back(Emitter(c.id, c.maxParticles, 100000.f));
    BdaeEmitter box = Emitter("box", 0, 100000.f, 2);
    f.emitters.push_back(box);
    const CColladaDatabase db = open(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The driver records across cases, so the calls are cleared to count the draws of this
        // node alone.
        driver->clearCalls();
        CParticleSystemSceneNode* node = make(db, c.id);
        EXPECT_EQ(node->getDrawCapacity(), c.capacity);
        node->onAnimate(1000);
        node->render(nullptr);
        const auto calls = draws();
        // The system may hold more particles than the node can draw, so its count is only bounded
        // from below.
        EXPECT_GE(u32(node->getParticleCount()), c.drawn);
        // Without particles there is no draw call at all, not one with a count of zero.
        ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u);
        if (c.drawn) { EXPECT_EQ(calls[0].Values[2], c.drawn * 6); }
        // The fixture has already dropped its own reference, so the node may be gone after this
        // and must not be used.
        node->remove();
    }
    // Making the node for 3 particles last did not shrink the shared buffer; its capacity only has
    // to cover the largest request.
    EXPECT_EQ(CParticleSystemSceneNode::getSharedQuadCapacity(), 16384);
    // Mesh particles: 65536 / 24 of the box.
    driver->clearCalls();
    CParticleSystemSceneNode* node = make(db, "box");
    // The division rounds down to 2730 boxes, which use 65520 vertices; one more box would need
    // indices that 16 bits cannot hold.
    EXPECT_EQ(node->getDrawCapacity(), 65536 / 24);
    node->onAnimate(1000);
    node->render(nullptr);
    ASSERT_EQ(draws().size(), 1u);
    // The limit applies to index values, not to their number: 2730 * 36 = 98280 indices are fine
    // in one draw.
    EXPECT_EQ(draws()[0].Values[2], u32(65536 / 24) * 36);
}

TEST_F(NodeFixture, MeshParticlesBakeTheBoxPerParticle) {
    BdaeFile f;
    f.emitters = {Emitter("box", 5, 3.f, 2)};
    const CColladaDatabase db = open(f);
    CParticleSystemSceneNode* node = make(db, "box");
    EXPECT_FALSE(node->isBillboard());
    EXPECT_EQ(node->getVertexAttributeMask(), 0x20003u);
    const auto& mesh = *node->getRenderMeshBuffer();
    ASSERT_EQ(mesh.getVertexStreams()->getVertexCount(), 24u);
    const auto* box = static_cast<const u16*>(mesh.getPrimitiveStream().IndexBuffer->getData());
    // The base list is taken from the mesh itself, so the test does not depend on how the box
    // orders its triangles.
    const std::vector<u16> base(box, box + 36);
    const auto indices = Parameter<boost::intrusive_ptr<video::IBuffer>>(node, "OutIndexBuffer");
    ASSERT_TRUE(indices);
    // The shared buffer repeats the pattern of a quad over 4 vertices, which does not fit the box,
    // so a mesh node has an index buffer of its own.
    EXPECT_NE(indices, CParticleSystemSceneNode::getSharedIndexBuffer());
    // Indices for all 5 possible particles are ready before any is born; the last box is shifted
    // by 4 * 24 = 96.
    EXPECT_EQ(Indices(*indices, 5 * 36), Expected(base, 24, 5));

    node->onAnimate(1000);
    ASSERT_EQ(node->getParticleCount(), 3);
    node->render(nullptr);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 1u);
    // Three births in the first second use 108 of the 180 prepared indices.
    EXPECT_EQ(calls[0].Values[2], 3u * 36);
    EXPECT_EQ(calls[0].Values[4], 3u * 24);
    EXPECT_EQ(calls[0].Values[6], u32(video::EIT_16BIT));
}

TEST_F(NodeFixture, BillboardShapesSetTheFixedAxes) {
    BdaeFile f;
    auto shaped = [&](const char* id, std::uint32_t code, std::uint32_t flags, s32 subKind) {
        BdaeEmitter e = Emitter(id, 4, 1.f, code);
        // The axes get lengths 2 and 4 on purpose, so that a length carried over from the record
        // would show in the result.
        e.shape = BdaeEmitterShape{code, flags, subKind, {2, 0, 0}, {0, 0, 4}};
        f.emitters.push_back(e);
    };
    shaped("both", 3, 6, 1);
    shaped("up", 4, 1, 2);
    shaped("velocity", 4, 1, 3);
    const CColladaDatabase db = open(f);
    auto* both = make(db, "both")->getParticleSystem();
    EXPECT_TRUE(both->useFixedRightAxis && both->useFixedUpAxis);
    // Only the direction of the record's axis is kept, and its length becomes one half. The
    // corners lie one axis times the size away from the centre, so the quad's edge then equals the
    // particle's size.
    EXPECT_EQ(both->rightAxis, vector3df(0.5f, 0, 0));
    EXPECT_EQ(both->upAxis, vector3df(0, 0, 0.5f));
    auto* up = make(db, "up")->getParticleSystem();
    EXPECT_FALSE(up->useFixedRightAxis);
    EXPECT_TRUE(up->useFixedUpAxis);
    EXPECT_EQ(up->upAxis, vector3df(0, 0, 0.5f));
    auto* velocity = make(db, "velocity")->getParticleSystem();
    EXPECT_TRUE(velocity->alignUpToVelocity);
    // Alignment to the velocity works through the fixed up axis, so that flag has to be on as
    // well, while the right axis stays free.
    EXPECT_TRUE(velocity->useFixedUpAxis);
    EXPECT_FALSE(velocity->useFixedRightAxis || velocity->fixedAxesInWorldSpace);
}

TEST_F(NodeFixture, RegistersAndDrawsOnlyWithParticlesAndAMaterial) {
    BdaeFile f;
    f.emitters = {Emitter("lit", 10), Emitter("bare", 10), Emitter("none", 10, 1.f, 0)};
    const CColladaDatabase db = open(f);
    CParticleSystemSceneNode* lit = make(db, "lit");
    CParticleSystemSceneNode* bare = make(db, "bare", false);
    CParticleSystemSceneNode* none = make(db, "none"); // shape code 0: no system
    EXPECT_EQ(none->getParticleSystem(), nullptr);

    // A step of zero gives birth to nothing, so even the node with a material must stay out of the
    // render lists.
    smgr->animate(0.f);
    smgr->drawAll();
    EXPECT_TRUE(smgr->registered.empty()) << "no particles yet";
    EXPECT_TRUE(draws().empty());

    smgr->animate(500.f);
    smgr->drawAll();
    EXPECT_EQ(lit->getParticleCount(), 5);
    EXPECT_EQ(bare->getParticleCount(), 5);
    // `bare` has as many particles as `lit`, so the missing material alone keeps it out.
    ASSERT_EQ(smgr->registered.size(), 1u);
    EXPECT_EQ(smgr->registered[0].node, lit);
    EXPECT_EQ(smgr->registered[0].pass, 8u);
    // The largest signed 32-bit value.
    EXPECT_EQ(smgr->registered[0].sortKey, 0x7FFFFFFF);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Material, lit->getMaterial(0).get());
    EXPECT_EQ(calls[0].Values[2], 5u * 6);

    // Direct calls on the node without a system or material change nothing.
    driver->clearCalls();
    none->bindMaterialTracks();
    none->onAnimate(1000);
    none->render(nullptr);
    bare->render(nullptr);
    EXPECT_TRUE(draws().empty());
    // Cleared so that an entry made by the direct calls below cannot be confused with the one from
    // the scene pass.
    smgr->registered.clear();
    // The result is true although nothing is registered, so it does not tell whether the node will
    // be drawn.
    EXPECT_TRUE(none->onRegisterSceneNode());
    EXPECT_TRUE(bare->onRegisterSceneNode());
    EXPECT_TRUE(smgr->registered.empty());

    // A process buffer heap without room (and no fallback): nothing is drawn.
    const bool fallback = core::getProcessBufferHeapFallback();
    // With the fallback off a request that does not fit has to fail instead of being served from
    // elsewhere.
    core::setProcessBufferHeapFallback(false);
    // Five quads have 20 vertices, whose positions alone take 240 bytes, so 64 cannot hold them.
    ASSERT_EQ(core::resizeProcessBufferHeap(64), 0);
    lit->render(nullptr);
    EXPECT_TRUE(draws().empty());
    // The setting is global and the fixture does not restore it, so it is put back here for the
    // tests that follow.
    core::setProcessBufferHeapFallback(fallback);
    ASSERT_EQ(core::resizeProcessBufferHeap(1u << 22), 0);
}

TEST_F(NodeFixture, ViewMatrixComesFromTheActiveCamera) {
    BdaeFile f;
    f.emitters = {Emitter("view", 10)};
    const CColladaDatabase db = open(f);
    CParticleSystemSceneNode* node = make(db, "view");
    node->onAnimate(1000);
    // This points at the system's own matrix and not at a copy, so later renders show through it.
    auto* view = static_cast<core::CMatrix4<f32>*>(node->getParticleSystemParameter("ViewMatrix"));
    // A translation makes the matrix differ from the identity, so the check after render() proves
    // that the node wrote it.
    view->setTranslation(vector3df(1, 2, 3));
    node->render(nullptr);
    EXPECT_TRUE(view->isIdentity()) << "no active camera: the identity";

    scene::CCameraSceneNode* camera = AddActiveCamera(*smgr, vector3df(0, 0, -10), vector3df(0, 0, 0));
    node->render(nullptr);
    // The comparison is exact because the view is taken over from the camera's frustum and not
    // computed again.
    EXPECT_EQ(*view, camera->getViewFrustum()->Matrices[scene::SViewFrustum::ETS_VIEW]);
    EXPECT_EQ(draws().size(), 2u);
}

TEST_F(NodeFixture, BoxIsTheSystemsBoxLessTheTranslation) {
    BdaeFile f;
    f.emitters = {Emitter("boxed", 10)};
    const CColladaDatabase db = open(f);
    CParticleSystemSceneNode* node = make(db, "boxed");
    node->setPosition(vector3df(10, 0, 0));
    // The box is reduced by the absolute translation, which has to be brought up to date after the
    // move.
    node->updateAbsolutePosition(false);
    *static_cast<core::aabbox3d<f32>*>(node->getParticleSystemParameter("BBox")) =
        core::aabbox3d<f32>(9, -1, -1, 11, 1, 1);
    // The system's box is in world space. Taking off the position 10 turns x from 9 to 11 into -1
    // to 1, which is relative to the node.
    const core::aabbox3d<f32>& box = node->getBoundingBox();
    EXPECT_EQ(box.MinEdge, vector3df(-1, -1, -1));
    EXPECT_EQ(box.MaxEdge, vector3df(1, 1, 1));
    // Transforming adds the translation back: -1 + 10 = 9. Had the node's box kept it, the
    // position would count twice.
    EXPECT_EQ(node->getTransformedBoundingBox().MinEdge, vector3df(9, -1, -1));
    // Cloning is not supported, so callers have to expect null.
    EXPECT_EQ(node->clone(), nullptr);
}

TEST_F(NodeFixture, RootAndNodeUnlinkWhicheverGoesFirst) {
    BdaeFile f;
    f.emitters = {Emitter("first", 4), Emitter("second", 4)};
    const CColladaDatabase db = open(f);
    auto* root = new CRootSceneNode(db);
    auto* first = dynamic_cast<CParticleSystemSceneNode*>(
        getDefaultFactory().createParticleSystemSceneNode(db, driver.get(), db.getEmitter("first"), {}, root));
    auto* second = dynamic_cast<CParticleSystemSceneNode*>(
        getDefaultFactory().createParticleSystemSceneNode(db, driver.get(), db.getEmitter("second"), {}, root));
    ASSERT_EQ(root->getParticleSystems().size(), 2u);
    // The lookup ignores case: the record's id is "first".
    EXPECT_EQ(root->findParticleSystem("FIRST"), first);
    // This releases the only reference, since the root merely lists the node without owning it.
    // The node must take itself off that list, or the root would keep a dangling pointer.
    first->drop();
    EXPECT_EQ(root->getParticleSystems().size(), 1u);
    root->drop();
    // In the opposite order the root goes first and clears the pointer back to it, so the
    // surviving node can be dropped without touching freed memory.
    EXPECT_EQ(second->getRootNode(), nullptr);
    second->drop();
}

TEST_F(NodeFixture, ColourTracksOfTheMaterialColourTheParticles) {
    // Keys at 0 and 1000 ms of the same colour bytes; a colour animation of
    // four floats does not fit a particle colour and binds nothing.
    BdaeAnimation bytes;
    bytes.id = "glow-colour";
    bytes.targetId = "glow";
    bytes.targetType = 104;
    bytes.subTargetText = "__zorvex_Diffuse_color";
    bytes.samplers = {BdaeSampler{4, 0, 1, 4, 1, 1}};
    bytes.componentCount = 4;
    BdaeAnimation floats = bytes;
    floats.id = "wide-colour";
    floats.targetId = "wide";
    // The last number selects the key vector: 1 is the list of bytes, 2 the list of eight floats.
    floats.samplers = {BdaeSampler{4, 0, 6, 4, 1, 2}};
    BdaeFile f;
    f.emitters = {Emitter("glow", 10), Emitter("wide", 10)};
    f.animations = {bytes, floats};
    f.segments = std::vector<BdaeSegment>{
        {0, 1000000,
         BdaeKeyData({KeyVector(std::vector<std::int32_t>{0, 1000}),
                      KeyVector(std::vector<std::uint8_t>{10, 20, 30, 40, 10, 20, 30, 40}),
                      KeyVector(std::vector<float>(8, 0.5f))})}};
    const CColladaDatabase db = open(f);

    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "through the streaming manager" : "from the loaded image");
        std::optional<CAnimationStreamingManager> streaming;
        // Its mere existence switches the path, as it is never passed on, so it must be there
        // before the nodes are made and their tracks bound.
        if (streamed) streaming.emplace();
        CParticleSystemSceneNode* glow = make(db, "glow");
        CParticleSystemSceneNode* wide = make(db, "wide");
        // The colour animation targets the name "glow", which is the name of the material.
        ASSERT_STREQ(glow->getMaterial(0)->getName().c_str(), "glow");
        EXPECT_NE(glow->getParticleSystemParameter("AnimationDatabase"), nullptr);
        // The parameter holds a pointer to a track, so the address returned is followed once; null
        // there means that nothing was bound.
        EXPECT_NE(*static_cast<const ps::IParticleTrack**>(glow->getParticleSystemParameter("DiffuseColorTrack")),
                  nullptr);
        EXPECT_EQ(*static_cast<const ps::IParticleTrack**>(wide->getParticleSystemParameter("DiffuseColorTrack")),
                  nullptr);
        glow->onAnimate(500);
        ASSERT_EQ(glow->getParticleCount(), 5);
        for (const ps::SParticle& p : glow->getParticleSystem()->particles) {
            std::uint8_t colour[4];
            std::memcpy(colour, &p.color.color, 4);
            // Both keys hold the same bytes, so the result does not depend on where between them a
            // particle is coloured.
            EXPECT_EQ(std::vector<std::uint8_t>(colour, colour + 4), (std::vector<std::uint8_t>{10, 20, 30, 40}));
        }
        // The nodes leave before the round ends, because the streaming manager is destroyed with
        // it and the next round uses the same ids.
        glow->remove();
        wide->remove();
    }
}

TEST_F(NodeFixture, SceneAnimatorDrivesTheSystemsParametersByName) {
    // "Speed" (type 31) runs 0 -> 10 and "BirthRate" (type 28) 10 -> 30 over
    // the first second, both aimed at the emitter's node by its id in other case.
    BdaeFile f = SceneFile({NodeRecord("fx-node", {InstanceRecord(9, "#fx", {0})})});
    f.emitters = {Emitter("fx", 100)};
    f.materials = {{"m", "", "#none", {}, -1}};
    // The clip runs to 2000 ms, past the last key at 1000, so the frames of this test never wrap
    // around.
    f.defaultClip = {"", 0, 2000};
    BdaeAnimation speed;
    speed.id = "fx-speed";
    speed.targetId = "FX";
    speed.targetType = 31;
    speed.samplers = {BdaeSampler{4, 0, 6, 1, 1, 1}};
    BdaeAnimation rate = speed;
    rate.id = "fx-rate";
    rate.targetType = 28;
    rate.samplers = {BdaeSampler{4, 0, 6, 1, 1, 2}};
    f.animations = {speed, rate};
    f.segments = std::vector<BdaeSegment>{{0, 1000000,
                                           BdaeKeyData({KeyVector(std::vector<std::int32_t>{0, 1000}),
                                                        KeyVector(std::vector<float>{0.f, 10.f}),
                                                        KeyVector(std::vector<float>{10.f, 30.f})})}};
    CAnimationStreamingManager streaming;
    const CColladaDatabase db = open(f);
    CRootSceneNode* root = db.constructScene(driver.get(), true);
    ASSERT_NE(root, nullptr);
    auto* node = dynamic_cast<CParticleSystemSceneNode*>(root->getSceneNodeFromUID("fx"));
    ASSERT_NE(node, nullptr);
    smgr->getRootSceneNode()->addChild(root);
    // The scene holds its own reference after addChild(), so the one from construction is given up
    // here.
    root->drop();

    // A frame: the timelines advance by the step (the first frame starts
    // them), then the nodes animate.
    auto frame = [&](f32 stepMs) {
        smgr->animate(stepMs, true);
        smgr->animate(0.f);
    };
    frame(0.f);
    frame(500.f);
    // Halfway between the keys: 0 + 0.5 * 10 = 5 for the speed and 10 + 0.5 * 20 = 20 for the
    // rate.
    EXPECT_FLOAT_EQ(Parameter<f32>(node, "Speed"), 5.f);
    EXPECT_FLOAT_EQ(Parameter<f32>(node, "BirthRate"), 20.f);
    frame(500.f);
    EXPECT_FLOAT_EQ(Parameter<f32>(node, "Speed"), 10.f);
    // Each particle left at the speed of the update that bore it: 5 for the
    // births of the second frame, 10 for those of the third.
    int atFive = 0, atTen = 0;
    for (const ps::SParticle& p : node->getParticleSystem()->particles) {
        const f32 length = p.velocity.getLength();
        // The comparison adds 0 or 1. The tolerance is needed because the length comes from a
        // square root of rounded components.
        atFive += std::fabs(length - 5.f) < 1e-3f;
        atTen += std::fabs(length - 10.f) < 1e-3f;
    }
    EXPECT_GT(atFive, 0);
    EXPECT_GT(atTen, 0);
    // The two groups must make up the whole system, so a later speed does not touch particles
    // already born, and the first frame of 0 ms added none at speed 0.
    EXPECT_EQ(atFive + atTen, node->getParticleCount());
}
