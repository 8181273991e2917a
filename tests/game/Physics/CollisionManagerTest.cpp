// The collision manager's queries over generated floors and walls.
#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysWorld.h"
#include "PhysTestUtil.h"

#include <gtest/gtest.h>

namespace {

// A floor quad from (x0, z0) to (x1, z1) at height y, facing up.
phystest::TestMesh FloorQuad(float x0, float z0, float x1, float z1, float y, const char* material,
                             std::array<u8, 4> colour)
{
    phystest::TestMesh mesh;
    phystest::TestBuffer buffer;
    buffer.material = material;
    buffer.AddVertex(PhysVec3(x0, y, z0), colour);
    buffer.AddVertex(PhysVec3(x1, y, z0), colour);
    buffer.AddVertex(PhysVec3(x0, y, z1), colour);
    buffer.AddVertex(PhysVec3(x1, y, z1), colour);
    buffer.indices = {0, 2, 1, 1, 2, 3};
    mesh.buffers.push_back(buffer);
    return mesh;
}

// A manager without a collision scene whose world has the given floor.
class GroundProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RewindManager::Instance(true);
        m_manager = std::make_unique<CollisionManager>(nullptr);
    }
    void TearDown() override
    {
        m_manager.reset();
        RewindManager::Instance(true);
    }
    void SetFloor(const phystest::TestMesh& mesh)
    {
        m_floorMesh = mesh;
        PhysWorld* world = PhysWorld::GetInstance();
        world->SetFloorCollision(&m_floorMesh, &m_floorNode);
        world->ResetFloorPose();
        world->UpdateFloorTransform();
    }

    std::unique_ptr<CollisionManager> m_manager;
    phystest::TestMesh m_floorMesh;
    phystest::TestNode m_floorNode{"Collision_Floor", "drift3"};
};

} // namespace

TEST_F(GroundProbe, ManagerOwnsTheWorldAndIsTheCurrentInstance)
{
    EXPECT_EQ(CollisionManager::GetInstance(), m_manager.get());
    EXPECT_NE(PhysWorld::GetInstance(), nullptr);
    EXPECT_GE(m_manager->GetRewindId(), 0);
    m_manager.reset();
    EXPECT_EQ(CollisionManager::GetInstance(), nullptr);
    EXPECT_EQ(PhysWorld::GetInstance(), nullptr);
}

TEST_F(GroundProbe, TheBucketGridStartsEmptyAndGoesWithTheManager)
{
    BucketGrid& grid = m_manager->GetBucketGrid();
    EXPECT_EQ(grid.GetCellsX(), 0);
    EXPECT_EQ(grid.GetCellsZ(), 0);
    EXPECT_EQ(grid.GetItems(), nullptr);
    EXPECT_EQ(grid.CellAt(0.0f, 0.0f), nullptr);

    // A grid filled from outside is released with the manager (the sanitizer
    // build reports a leak otherwise).
    const BucketGrid::Triangle triangles[2] = {
        {{{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}}},
        {{{10.0f, 0.0f, 10.0f}, {14.0f, 0.0f, 10.0f}, {10.0f, 0.0f, 14.0f}}},
    };
    grid.Build(triangles, 2);
    ASSERT_NE(grid.CellAt(1.0f, 1.0f), nullptr);
    m_manager.reset();
}

TEST_F(GroundProbe, GroundHeightIsTheFloorBelowOrZero)
{
    EXPECT_EQ(m_manager->GetGroundHeight(PhysVec3(1, 5, 1)), 0.0f);
    SetFloor(FloorQuad(-10, -10, 10, 10, 3.5f, "asphalt", {255, 255, 255, 255}));
    EXPECT_NEAR(m_manager->GetGroundHeight(PhysVec3(1, 5, 1)), 3.5f, 1e-4f);
    // The ray starts 1000 above the point, so a floor above it counts too.
    EXPECT_NEAR(m_manager->GetGroundHeight(PhysVec3(1, -200, 1)), 3.5f, 1e-4f);
    EXPECT_EQ(m_manager->GetGroundHeight(PhysVec3(50, 5, 1)), 0.0f);
}

TEST_F(GroundProbe, CornersTakeTheFloorsSurfaceAndAMissingCornerItsPartnersHeight)
{
    // Floor only where x >= 0: the right corners (+X with no yaw) hit.
    SetFloor(FloorQuad(0, -10, 10, 10, 2.0f, "grass", {255, 0, 51, 255}));
    OrientedBox box;
    box.SetExtents(2, 2, 1, 1, 1);
    box.SetInnerExtents(1.5f, 1.5f, 0.8f, 0.8f);
    box.SetPosition(PhysVec3(0, 2.5f, 0));
    ASSERT_TRUE(m_manager->ProbeGroundCorners(&box, nullptr, false, false));
    // Without writeHeights the corners keep their heights.
    EXPECT_EQ(box.GetCorner(0).Y, 2.5f);
    EXPECT_EQ(box.GetCornerMaterial(0), 2u);
    EXPECT_EQ(box.GetCornerTag(2), 103u);
    EXPECT_NEAR(box.GetCornerColour(0).r, 1.0f, 1e-6f);
    EXPECT_NEAR(box.GetCornerColour(0).b, 0.2f, 1e-6f);
    EXPECT_EQ(box.GetCornerMaterial(1), 0u);
    EXPECT_EQ(box.GetCornerColour(1), zorvex::video::SColorf(0, 0, 0, 1));

    ASSERT_TRUE(m_manager->ProbeGroundCorners(&box, nullptr, true, false));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(box.GetCorner(i).Y, 2.0f, 1e-4f) << i;
}

TEST_F(GroundProbe, NoFloorLowersTheCornersByTheProbeDepth)
{
    OrientedBox box;
    box.SetInnerExtents(1, 1, 1, 1);
    box.SetPosition(PhysVec3(0, 7, 0));
    EXPECT_FALSE(m_manager->ProbeGroundCorners(&box, nullptr, true, false));
    EXPECT_EQ(box.GetCorner(3).Y, -93.0f);
    box.SetPosition(PhysVec3(0, 7, 0));
    EXPECT_FALSE(m_manager->ProbeGroundCorners(&box, nullptr, false, true));
    EXPECT_EQ(box.GetCorner(3).Y, -993.0f);
}

TEST_F(GroundProbe, TheShortProbeMissesAFloorHighAboveButTheLongOneFindsIt)
{
    SetFloor(FloorQuad(-10, -10, 10, 10, 20.0f, "asphalt", {255, 255, 255, 255}));
    OrientedBox box;
    box.SetInnerExtents(1, 1, 1, 1);
    box.SetPosition(PhysVec3(0, 0, 0));
    EXPECT_FALSE(m_manager->ProbeGroundCorners(&box, nullptr, false, false));
    PhysMat4 transform = physmath::Zero();
    EXPECT_TRUE(m_manager->ProbeGroundCorners(&box, &transform, false, true));
    // The main floor is level geometry: the transform is left alone.
    EXPECT_EQ(transform, physmath::Zero());
    EXPECT_NEAR(box.GetCorner(0).Y, 20.0f, 1e-4f);
}
