// Destructible props: the kind a model name selects, the sphere cluster and
// sound of every kind, the bodies in a physics world over a floor, the
// entries refused, the cap, and the reset and removal of the bodies.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ObjectsTestSupport.h"
#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysCompoundShape.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysWorld.h"
#include "Physics/PhysTestUtil.h"
#include "objects/DestructibleObject.h"
#include "objects/LevelObjectParam.h"
#include "support/RenderSampleData.h"
#include "world/RaceInterpolator.h"
#include "zorvex/scene/ISceneNode.h"

using namespace objectstest;

namespace {

TEST(DestructibleKindTest, TheFirstNameOfTheSearchOrderInThePathWins) {
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"a/destruct_box01_00.bdae", 10},  {"a\\destruct_box01_00.bdae", 10},  {"destruct_block2.bdae", 4},
        {"destruct_block.bdae", 3},        {"destruct_jalon.bdae", 0},         {"destruct_garbage.bdae", 1},
        {"x/destruct_lightpole.bdae", 5},  {"destruct_mango_box.bdae", 2},     {"destruct_barrier02_01.bdae", 9},
        {"destruct_chair_01.bdae", 19},    {"destruct_sign_pole03_00.bdae", 24}, {"destruct_pole01_01.bdae", 27},
        {"destruct_box.bdae", -1},         {"tree.bdae", -1},                  {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(DestructibleObject::FindKind(c.path), c.kind) << c.path;
    // A null path is accepted and gives the same -1 as a path without a known name.
    EXPECT_EQ(DestructibleObject::FindKind(nullptr), -1);
}

// Every kind's cluster: children (0 for a single sphere), the first and the
// last sphere, and the impact sound.
TEST(DestructibleKindTest, EveryKindBuildsItsSphereClusterAndNamesItsSound) {
    // Radius first, then the offset of the sphere from the centre of the body.
    struct Sphere {
        float r, x, y, z;
    };
    // Kind -1 is the fallback for unknown models and has no sound. Kinds 6 and 9, 10 and 13, and
    // 20 and 25 expect the same cluster and sound as each other. In rows with 0 children only the
    // radius of the first sphere is compared, so their other sphere values have no effect.
    const struct {
        int kind;
        int children;
        Sphere first;
        Sphere last;
        int sound;
        bool bank;
    } cases[] = {
        {-1, 0, {1.0f, 0, 0, 0}, {1.0f, 0, 0, 0}, -1, false},
        {0, 6, {0.1f, 0.2f, -0.2f, 0.2f}, {0.2f, 0, -0.05f, 0}, 256, false},
        {1, 16, {0.1f, 0.15f, -0.25f, 0.15f}, {0.1f, 0, 0.25f, -0.2f}, 275, false},
        {2, 0, {1.0f, 0, 0, 0}, {1.0f, 0, 0, 0}, 262, false},
        {3, 9, {0.2f, 0.35f, -0.5f, 1.1f}, {0.35f, 0, -0.2f, -0.7f}, 263, false},
        {4, 8, {0.06f, 0.1f, -0.5f, 0.1f}, {0.1f, 0, 0.5f, 0}, 272, false},
        {5, 10, {0.2f, 2, 3.5f, 0}, {0.5f, 0, 3, 0}, 266, false},
        {6, 9, {0.2f, 0.35f, -0.5f, 1.6f}, {0.35f, 0, -0.2f, -0.9f}, 272, false},
        {9, 9, {0.2f, 0.35f, -0.5f, 1.6f}, {0.35f, 0, -0.2f, -0.9f}, 272, false},
        {10, 9, {0.15f, 0.2f, -0.2f, 0.2f}, {0.3f, 0, 0, 0}, 277, false},
        {13, 9, {0.15f, 0.2f, -0.2f, 0.2f}, {0.3f, 0, 0, 0}, 277, false},
        {14, 10, {0.2f, 0.8f, -0.4f, 0.4f}, {0.55f, -0.3f, 0, 0}, 277, false},
        {16, 9, {0.15f, 0.55f, -0.3f, 0.4f}, {0.4f, 0, 0, 0}, 282, false},
        {18, 9, {0.13f, 0.2f, -0.2f, 0.2f}, {0.25f, 0, 0, 0}, 281, false},
        {20, 7, {0.15f, 0, -1.6f, 0}, {0.15f, 0, 1.5f, 0}, 23, true},
        {25, 7, {0.15f, 0, -1.6f, 0}, {0.15f, 0, 1.5f, 0}, 23, true},
        {26, 9, {0.2f, 0.4f, 2.6f, 0.4f}, {0.3f, 0, 2.5f, 0}, 266, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        const DestructibleObject::KindInfo& info = DestructibleObject::GetKindInfo(c.kind);
        EXPECT_EQ(info.sound, c.sound);
        EXPECT_EQ(info.bank, c.bank);
        // BuildShape hands a new shape to its caller, who has to delete it; here the pointer does
        // so at the end of each row.
        std::unique_ptr<PhysShape> shape(DestructibleObject::BuildShape(c.kind));
        // A kind with 0 children must come back as a plain sphere, not as a compound holding one
        // sphere. The casts below would fail on it, so the loop moves on.
        if (c.children == 0) {
            auto* sphere = dynamic_cast<PhysSphereShape*>(shape.get());
            ASSERT_NE(sphere, nullptr);
            EXPECT_FLOAT_EQ(sphere->m_radius, c.first.r);
            continue;
        }
        auto* compound = dynamic_cast<PhysCompoundShape*>(shape.get());
        ASSERT_NE(compound, nullptr);
        ASSERT_EQ(compound->m_childCount, c.children);
        // Only the two ends of the child list are compared, which makes the order of the children
        // part of the expectation. For kind 10, with 9 children, these are child 0 at radius 0.15
        // and child 8 at radius 0.3.
        const std::pair<int, Sphere> ends[] = {{0, c.first}, {c.children - 1, c.last}};
        for (const auto& [i, want] : ends) {
            const PhysCompoundChild& child = compound->GetChild(i);
            auto* sphere = dynamic_cast<PhysSphereShape*>(child.m_shape);
            ASSERT_NE(sphere, nullptr) << i;
            EXPECT_FLOAT_EQ(sphere->m_radius, want.r) << i;
            EXPECT_EQ(child.offset, PhysVec3(want.x, want.y, want.z)) << i;
        }
    }
}

// A parameter that tells when its record deletes it.
class WatchedParam : public LevelObjectParam {
public:
    // The destructor writes through this pointer, so the flag has to outlive the parameter.
    explicit WatchedParam(bool* deleted) : LevelObjectParam(kIntKind), m_deleted(deleted) {}
    ~WatchedParam() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

// The type object owns its records: going away, it deletes the ones it
// still holds, as a track unload would.
TEST(DestructibleOwnershipTest, DestroyingTheTypeObjectDeletesTheRecordsItStillHolds) {
    // Declared outside the inner block because the type object's destructor sets it as that block
    // ends.
    bool deleted = false;
    {
        DestructibleObject props;
        auto* record = new LevelObjectInstance();
        record->m_nType = 25;
        // Both are passed on as raw pointers: the record takes the parameter and the type object
        // takes the record. Nothing here deletes them, so the flag can only turn true if the
        // deletion runs from the type object through the record to the parameter.
        record->m_params.push_back(new WatchedParam(&deleted));
        props.AddInstance(record);
        EXPECT_EQ(props.GetInstanceCount(), 1);
        EXPECT_EQ(props.GetEntryCount(), 0) << "no model path";
    }
    EXPECT_TRUE(deleted);
}

// A physics world over a floor at y 3.5 and prop models in the resources.
class DestructibleTest : public ObjectsTest {
protected:
    // The physics world comes with the collision manager, so the manager is created before the
    // world is asked for. The floor mesh and node are set next, and only then are the floor's pose
    // and transform brought up to date, since props are dropped onto this floor as they load.
    void SetUp() override {
        ObjectsTest::SetUp();
        m_collision = std::make_unique<CollisionManager>(nullptr);
        m_floorMesh = FloorQuad(-1000.0f, -1000.0f, 1000.0f, 1000.0f, kFloor);
        PhysWorld* world = PhysWorld::GetInstance();
        world->SetFloorCollision(&m_floorMesh, &m_floorNode);
        world->ResetFloorPose();
        world->UpdateFloorTransform();
        // All files hold the same small box, because kind and cluster follow from the file name
        // and not from the mesh. The copy under a/ serves the path written with a backslash.
        // generator.bdae exists on disk as well, so its refusal in a later test can't be blamed on
        // a missing file.
        for (const char* name : {"destruct_box01_00.bdae", "a/destruct_box01_00.bdae", "destruct_block.bdae",
                                 "destruct_jalon.bdae", "lamp.bdae", "generator.bdae"})
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name,
                                               testsupport::BdaeBytes(testsupport::PropBoxFile("prop", 0.3f))));
        // The interpolator is shared between tests; emptying it lets the body counts below start
        // from zero.
        GetRaceInterpolator()->Clear();
    }
    // The instances go while the physics world still exists, because their bodies have to be taken
    // out of it. The collision manager follows, and the base fixture comes last.
    void TearDown() override {
        objects()->DeleteAllInstances();
        m_collision.reset();
        ObjectsTest::TearDown();
    }
    // The four corners are shared by two triangles. With x1 above x0 and z1 above z0, both index
    // triples are wound so that the cross product of their edges points up along +Y, giving the
    // two halves of the floor the same facing.
    static phystest::TestMesh FloorQuad(float x0, float z0, float x1, float z1, float y) {
        phystest::TestMesh mesh;
        phystest::TestBuffer buffer;
        buffer.material = "asphalt";
        buffer.AddVertex(PhysVec3(x0, y, z0));
        buffer.AddVertex(PhysVec3(x1, y, z0));
        buffer.AddVertex(PhysVec3(x0, y, z1));
        buffer.AddVertex(PhysVec3(x1, y, z1));
        buffer.indices = {0, 2, 1, 1, 2, 3};
        mesh.buffers.push_back(buffer);
        return mesh;
    }
    // The model path has to be the second parameter, after an integer. One of the refused records
    // below carries its path in the first place instead.
    static LevelObjectRecord Prop(int id, const std::string& path, std::array<float, 3> position = {}) {
        return Record(25, id, {LevelObjectParamRecord::Int(0), LevelObjectParamRecord::Text(path)}, position);
    }
    DestructibleObject* props() { return static_cast<DestructibleObject*>(type(25)); }
    // The entry is used without a null check, so the tests make sure of the entry count before
    // they ask for a body.
    PhysEntity* Body(int entry) { return PhysWorld::GetInstance()->GetBody(props()->GetEntry(entry)->body); }

    static constexpr float kFloor = 3.5f;
    std::unique_ptr<CollisionManager> m_collision;
    phystest::TestMesh m_floorMesh;
    phystest::TestNode m_floorNode{"Collision_Floor", "drift3"};
};

// The two records start at heights 50 and 0, one far above the floor and one below it. X and Z are
// kept from the record, but the height is replaced by the one at which the cluster rests on the
// floor.
TEST_F(DestructibleTest, APropGetsItsNodeAndABodyAtRestOnTheFloor) {
    ASSERT_TRUE(Load({Prop(1, "a\\destruct_box01_00.bdae", {10.0f, 50.0f, -20.0f}),
                      Prop(2, "destruct_block.bdae", {30.0f, 0.0f, 0.0f})}));
    ASSERT_EQ(props()->GetEntryCount(), 2);
    const DestructibleEntry* box = props()->GetEntry(0);
    EXPECT_EQ(box->kind, 10);
    EXPECT_EQ(box->index, 0);
    EXPECT_EQ(box->instance, instance(25, 0));
    ASSERT_NE(box->node, nullptr);
    EXPECT_EQ(box->node->getParent(), nullptr) << "drawn only through its body";
    EXPECT_EQ(props()->GetEntry(1)->kind, 3);
    EXPECT_EQ(props()->GetEntry(1)->index, 1);
    EXPECT_EQ(props()->GetEntry(-1), nullptr);
    EXPECT_EQ(props()->GetEntry(2), nullptr);

    PhysEntity* body = Body(0);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->m_invMass, 1.0f);
    EXPECT_FLOAT_EQ(body->m_maxLinearSpeed, 100.0f);
    EXPECT_FLOAT_EQ(body->m_maxAngularSpeed, 100.0f);
    EXPECT_FLOAT_EQ(body->m_linearDamping, 0.6f);
    EXPECT_FLOAT_EQ(body->m_angularDamping, 0.6f);
    // The body starts asleep and drives its node, which is why the node needs no parent of its
    // own.
    EXPECT_EQ(body->m_flags & (PHYS_ENTITY_SYNC_NODE | PHYS_ENTITY_ASLEEP), PHYS_ENTITY_SYNC_NODE | PHYS_ENTITY_ASLEEP);
    // The user data holds the entry index itself, cast to a pointer. For the first prop it is
    // therefore null, and null must not be read as a missing entry.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(body->GetUserData()), 0);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(Body(1)->GetUserData()), 1);
    // The name is the path with its backslash turned into a slash.
    EXPECT_STREQ(body->GetName(), "a/destruct_box01_00.bdae");
    // The box cluster reaches 0.35 above and below its centre, and its box
    // the collision margin further.
    EXPECT_NEAR(body->m_position.X, 10.0f, 1e-4f);
    // The lower corner spheres sit 0.2 below the centre with a radius of 0.15, which makes the
    // 0.35. The body ends at 3.85 plus the margin.
    EXPECT_NEAR(body->m_position.Y, kFloor + 0.35f + PHYS_MARGIN, 1e-4f);
    EXPECT_NEAR(body->m_position.Z, -20.0f, 1e-4f);
    // What is kept is the position after the drop, not the one in the record; a race reset goes
    // back to it.
    EXPECT_EQ(box->startPosition, body->m_position);
    EXPECT_EQ(GetRaceInterpolator()->GetBodyCount(), 2);
}

// The block's cluster reaches 1.3 along Z and 0.7 below / 0.8 above its
// centre: tipped over onto its side it stands on the floor by its turned
// height, neither hovering nor sunk into the road.
TEST_F(DestructibleTest, ATippedPropStandsOnTheFloorByItsTurnedHeight) {
    LevelObjectRecord upright = Prop(1, "destruct_block.bdae", {0.0f, 0.0f, 0.0f});
    LevelObjectRecord tipped = Prop(2, "destruct_block.bdae", {10.0f, 0.0f, 0.0f});
    // A quarter turn about X, in degrees, brings the long Z side of the cluster upright.
    tipped.rotation = {90.0f, 0.0f, 0.0f};
    ASSERT_TRUE(Load({upright, tipped}));
    ASSERT_EQ(props()->GetEntryCount(), 2);
    // Half of the upright height: 0.7 below and 0.8 above make 1.5, and half of that is 0.75.
    EXPECT_NEAR(Body(0)->m_position.Y, kFloor + 0.75f + PHYS_MARGIN, 1e-4f);
    // After the turn the Z reach counts as height. The end spheres sit 1.1 from the centre with a
    // radius of 0.2, which gives 1.3.
    EXPECT_NEAR(Body(1)->m_position.Y, kFloor + 1.3f + PHYS_MARGIN, 1e-4f);
    // The bounding box includes the margin, so the margin cancels out: 3.5 + 1.3 + margin, less
    // 1.3 + margin, is the floor height again.
    EXPECT_NEAR(Body(1)->GetAABB().MinEdge.Y, kFloor, 1e-4f) << "its lowest point on the floor";
}

// Each of the first six records fails for its own reason: the generator model, a path leading out
// of the resources, an absolute path, a path that is too long, a path in the wrong parameter and a
// file that doesn't exist. The seventh loads even though its name matches no kind.
TEST_F(DestructibleTest, UnusablePropsKeepTheirRecordButGetNoEntry) {
    // 1020 letters and the five of the extension make 1025 characters.
    const std::string longPath = std::string(1020, 'd') + ".bdae";
    ASSERT_TRUE(Load({Prop(1, "generator.bdae"), Prop(2, "../destruct_box01_00.bdae"), Prop(3, "/destruct_jalon.bdae"),
                      Prop(4, longPath), Record(25, 5, {LevelObjectParamRecord::Text("destruct_jalon.bdae")}),
                      Prop(6, "missing_destruct_jalon.bdae"), Prop(7, "lamp.bdae")}));
    EXPECT_EQ(type(25)->GetInstanceCount(), 7);
    ASSERT_EQ(props()->GetEntryCount(), 1);
    const DestructibleEntry* lamp = props()->GetEntry(0);
    // Entries are numbered without gaps, so entry 0 belongs to instance 6 here. An entry index
    // must not be used as an instance index.
    EXPECT_EQ(lamp->instance, instance(25, 6));
    EXPECT_EQ(lamp->kind, -1);
    auto* sphere = dynamic_cast<PhysSphereShape*>(Body(0)->GetShape());
    ASSERT_NE(sphere, nullptr) << "an unknown model is one sphere";
    EXPECT_FLOAT_EQ(sphere->m_radius, 1.0f);
    EXPECT_NEAR(Body(0)->m_position.Y, kFloor + 1.0f + PHYS_MARGIN, 1e-4f);
}

TEST_F(DestructibleTest, AtMost249PropsGetAnEntry) {
    std::vector<LevelObjectRecord> records;
    // The props stand 2 apart, and the last one, at x 500, is still above the floor quad.
    for (int i = 0; i < 251; ++i) records.push_back(Prop(i, "destruct_jalon.bdae", {2.0f * static_cast<float>(i), 0, 0}));
    ASSERT_TRUE(Load(records));
    EXPECT_EQ(type(25)->GetInstanceCount(), 251);
    EXPECT_EQ(props()->GetEntryCount(), DestructibleObject::kMaxEntries);
    // Entries are filled in load order. Index 248 is the last, and the two props after it keep
    // just their records.
    EXPECT_EQ(props()->GetEntry(248)->instance, instance(25, 248));
}

// Dropping the collision manager takes the physics world away before the load. The prop still gets
// an entry and a node, its body handle stays -1, and nothing is handed to the interpolator.
TEST_F(DestructibleTest, WithoutAPhysicsWorldAPropKeepsItsNodeOnly) {
    m_collision.reset();
    ASSERT_TRUE(Load({Prop(1, "destruct_box01_00.bdae")}));
    ASSERT_EQ(props()->GetEntryCount(), 1);
    EXPECT_NE(props()->GetEntry(0)->node, nullptr);
    EXPECT_EQ(props()->GetEntry(0)->body, -1);
    EXPECT_EQ(GetRaceInterpolator()->GetBodyCount(), 0);
}

TEST_F(DestructibleTest, ARaceResetPutsEveryMovedPropBackStillAndAtRest) {
    TrackScene& track = LoadTrack(1);
    ASSERT_TRUE(Load({Prop(1, "destruct_box01_00.bdae", {0, 0, 0}), Prop(2, "destruct_jalon.bdae", {5, 0, 0})}));
    std::vector<PhysVec3> starts;
    for (int i = 0; i < 2; ++i) {
        PhysEntity* body = Body(i);
        starts.push_back(body->m_position);
        // The body is woken first; otherwise the sleep check after the reset would hold even if
        // the reset did nothing. The complement is computed as an int, hence the cast back to 16
        // bits.
        body->m_flags &= static_cast<u16>(~PHYS_ENTITY_ASLEEP);
        body->SetLinearVelocity(PhysVec3(5, 1, 0));
        body->SetAngularVelocity(PhysVec3(0, 2, 0));
        body->SetPosition(PhysVec3(40, 20, 40));
    }
    // The reset is started from the track, so the test also covers the way from there to the
    // props.
    track.ResetRace();
    for (int i = 0; i < 2; ++i) {
        PhysEntity* body = Body(i);
        EXPECT_EQ(body->m_position, starts[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(body->m_linearVelocity, PhysVec3(0, 0, 0)) << i;
        EXPECT_EQ(body->m_angularVelocity, PhysVec3(0, 0, 0)) << i;
        EXPECT_NE(body->m_flags & PHYS_ENTITY_ASLEEP, 0) << i;
    }
}

TEST_F(DestructibleTest, LeavingTheTrackRemovesTheBodiesAndTheirRecording) {
    ASSERT_TRUE(Load({Prop(1, "destruct_box01_00.bdae"), Prop(2, "destruct_jalon.bdae", {5, 0, 0})}));
    // The handles are copied now because the entries that hold them are gone after the deletion.
    // The world must answer null for both old handles.
    const int first = props()->GetEntry(0)->body;
    const int second = props()->GetEntry(1)->body;
    objects()->DeleteAllInstances();
    EXPECT_EQ(props()->GetEntryCount(), 0);
    EXPECT_EQ(type(25)->GetInstanceCount(), 0);
    EXPECT_EQ(PhysWorld::GetInstance()->GetBody(first), nullptr);
    EXPECT_EQ(PhysWorld::GetInstance()->GetBody(second), nullptr);
    EXPECT_EQ(GetRaceInterpolator()->GetBodyCount(), 0) << "no pointers to removed bodies are kept";
}

} // namespace
