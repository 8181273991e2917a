// Scene-graph walks, names, ids, mesh lookup, angles, colours, racer order
// and texture loading.
#include <gtest/gtest.h>

#include <cmath>

#include "WorldTestSupport.h"
#include "cars/RaceCar.h"
#include "support/game/BareRaceCar.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaMeshSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/video/IVideoDriver.h"

using namespace worldtest;
using zorvex::core::vector2df;
using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

constexpr float kPi = 3.14159265f;

// A parent holding the nodes a case builds, dropped at the end.
class SceneUtilsTest : public ::testing::Test {
protected:
    void TearDown() override { top->drop(); }
    // Takes over the caller's reference to a new node and leaves the parent as its owner.
    // Returning the concrete type spares callers a cast.
    template <class Node>
    Node* Add(ISceneNode* parent, Node* node, const char* name) {
        node->setName(name);
        parent->addChild(node);
        node->drop();
        return node;
    }
    // The mesh pointer can be null because the lookups under test go by the kind of node and not
    // by its geometry.
    ISceneNode* Mesh(ISceneNode* parent, const char* name) {
        return Add(parent, new zorvex::scene::CMeshSceneNode(nullptr), name);
    }
    ISceneNode* ColladaMesh(ISceneNode* parent, const char* name) {
        return Add(parent, new zorvex::collada::CMeshSceneNode(nullptr), name);
    }

    // The test framework builds a new fixture for each case, so this initializer gives every case
    // its own root.
    ISceneNode* top = AddEmpty(nullptr, "top");
};

TEST_F(SceneUtilsTest, RemoveLightsKeepsOtherNodesAndSearchesChildrenFirst) {
    // Two lights in a row catch a walk that skips the next sibling after removing one. The light
    // inside the mesh checks that nodes which stay are still searched, and the last one that the
    // walk goes on afterwards.
    AddLight(top, "light1");
    AddLight(top, "light2");
    ISceneNode* mesh = Mesh(top, "mesh");
    AddLight(mesh, "inner");
    AddEmpty(mesh, "kept");
    AddLight(top, "last");
    zorvex::scene::RemoveLights(top, 0);
    EXPECT_EQ(ChildNames(top), "mesh");
    EXPECT_EQ(ChildNames(mesh), "kept");
}

TEST_F(SceneUtilsTest, RemoveNodesByNameTakesTheSubtree) {
    // The name merely contains the searched text, so a partial match is enough to remove a node,
    // and its leaf goes with it although the leaf's own name does not match.
    ISceneNode* doomed = AddEmpty(top, "tree_PIVOT_1");
    AddEmpty(doomed, "leaf");
    AddEmpty(top, "PIVOT");
    AddEmpty(top, "stay");
    zorvex::scene::RemoveNodesByName(top, "PIVOT");
    EXPECT_EQ(ChildNames(top), "stay");
}

TEST_F(SceneUtilsTest, RemoveNamePartCutsTheFirstOccurrence) {
    ISceneNode* lamp = AddEmpty(top, "Lamp_ModeReverse");
    // The text occurs twice here and one cut leaves "a_b_ModeReverse". As a child of a renamed
    // node, it also shows that the walk goes below a match.
    AddEmpty(lamp, "a_ModeReverse_b_ModeReverse");
    AddEmpty(top, "Plain");
    zorvex::scene::RemoveNamePart(top, "_ModeReverse");
    EXPECT_EQ(ChildNames(top), "Lamp,Plain");
    EXPECT_EQ(ChildNames(lamp), "a_b_ModeReverse");
}

TEST_F(SceneUtilsTest, SetIdRecursiveStampsTheSubtree) {
    ISceneNode* child = AddEmpty(top, "child");
    ISceneNode* grandchild = AddEmpty(child, "grandchild");
    zorvex::scene::SetIdRecursive(104000, top);
    EXPECT_EQ(top->getID(), 104000);
    EXPECT_EQ(grandchild->getID(), 104000);
    // A null root must be tolerated; the call passes by returning.
    zorvex::scene::SetIdRecursive(1, nullptr);
}

TEST_F(SceneUtilsTest, FindMeshChildNodePrefersMeshThenColladaMeshThenSkin) {
    EXPECT_EQ(zorvex::scene::FindMeshChildNode(nullptr), nullptr);
    EXPECT_EQ(zorvex::scene::FindMeshChildNode(top), nullptr);
    ISceneNode* collada = ColladaMesh(top, "collada");
    EXPECT_EQ(zorvex::scene::FindMeshChildNode(top), collada);
    // The mesh sits one level deeper and is added after the collada node, so it can win by its
    // kind alone, not by depth or order.
    ISceneNode* deep = AddEmpty(top, "deep");
    ISceneNode* mesh = Mesh(deep, "mesh");
    EXPECT_EQ(zorvex::scene::FindMeshChildNode(top), mesh) << "a 'mesh' node anywhere wins";
    EXPECT_EQ(zorvex::scene::FindMeshChildNode(collada), collada) << "the node itself first";
}

TEST_F(SceneUtilsTest, AnglesBetweenVectors) {
    struct Case {
        vector2df a, b;
        float h, d, e;
    };
    // The second and third angles are the two ways round from a to b and add up to a full turn.
    // From (1, 0) to (0, 1) they are a quarter and three quarters, and swapping the vectors swaps
    // them. For parallel vectors they are a full turn and 0, not 0 twice.
    const Case cases[] = {
        {{1, 0}, {0, 1}, kPi / 2, kPi / 2, 3 * kPi / 2},
        {{0, 1}, {1, 0}, kPi / 2, 3 * kPi / 2, kPi / 2},
        {{1, 0}, {2, 0}, 0, 2 * kPi, 0},
        {{0, -1}, {-1, 0}, kPi / 2, 3 * kPi / 2, kPi / 2},
    };
    for (const Case& c : cases) {
        const vector3df r = GetAngleBetween(c.a, c.b);
        EXPECT_NEAR(r.X, c.h, 1e-5) << c.a.X << "," << c.a.Y << " -> " << c.b.X << "," << c.b.Y;
        EXPECT_NEAR(r.Y, c.d, 1e-5);
        EXPECT_NEAR(r.Z, c.e, 1e-5);
    }
    EXPECT_NEAR(GetHeadingAngle({0, 0, 1}, true), 0.0f, 1e-6);
    const float right = GetHeadingAngle({1, 0, 0}, true);
    const float left = GetHeadingAngle({-1, 0, 0}, true);
    // Which side is positive is left open here: the size must be a quarter turn and the two sides
    // must have opposite signs.
    EXPECT_NEAR(std::fabs(right), kPi / 2, 1e-5);
    EXPECT_NEAR(left, -right, 1e-5);
    EXPECT_NEAR(GetHeadingAngle({-1, 0, 0}, false), 3 * kPi / 2, 1e-5) << "unsigned: the positive-sense angle";
    // The sign runs against the second angle of the table above: the pair that gives a positive
    // quarter turn there gives a negative one here.
    EXPECT_NEAR(GetSignedAngle({1, 0}, {0, 1}), -kPi / 2, 1e-5);
}

TEST_F(SceneUtilsTest, TypeNamesColoursAndRacerOrder) {
    EXPECT_STREQ(SceneNodeTypeName(zorvex::scene::makeSceneNodeTypeCode('l', 'g', 'h', 't')), "LIGHT");
    // Type codes are case-sensitive: this one ends in a capital M, unlike the code ending in a
    // small m.
    EXPECT_STREQ(SceneNodeTypeName(zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'M')),
                 "COLLADA_MODULAR_SKIN_MESH");
    EXPECT_EQ(SceneNodeTypeName(zorvex::scene::makeSceneNodeTypeCode('n', 'o', 'n', 'e')), nullptr);

    // An amount of 51 out of 255 weights the first colour by 0.2 and the second by 0.8. Red is 255
    // * 0.2 = 51 (0x33), green 128 * 0.2 = 25.6 cut to 25 (0x19), blue 255 * 0.8 = 204 (0xCC).
    // Both inputs have zero alpha, so the 0x33 on top is the amount itself.
    const zorvex::video::SColor blended = BlendColor(51, zorvex::video::SColor(0x00FF8000u), zorvex::video::SColor(0x000000FFu));
    EXPECT_EQ(blended.color, 0x333319CCu);

    auto aheadCar = gametest::MakeBareRaceCar(), behindCar = gametest::MakeBareRaceCar();
    RaceCar &ahead = *aheadCar, &behind = *behindCar;
    // The higher lap sorts first, and asking both ways round shows that the comparison is not
    // simply true for any pair.
    ahead.SetLap(3);
    behind.SetLap(2);
    EXPECT_TRUE(CompareRacers(&ahead, &behind));
    EXPECT_FALSE(CompareRacers(&behind, &ahead));
    // With the laps level the distance decides, and 10 comes before 20.
    behind.SetLap(3);
    ahead.m_trackDistance = 10.0f;
    behind.m_trackDistance = 20.0f;
    EXPECT_TRUE(CompareRacers(&ahead, &behind)) << "equal stages: the smaller distance";
    EXPECT_EQ(EmptyHandler3(nullptr, nullptr, 7), 7);
}

// These cases need a video driver, so they run on the game kit and not on the plain fixture above.
class TextureLoadTest : public gametest::GameKitTest {};

TEST_F(TextureLoadTest, MissingTextureGivesNothingAndRestoresTheFlags) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    ASSERT_NE(driver, nullptr);
    // The flag is switched on first so that a load which turns it off and fails without restoring
    // it would be noticed.
    driver->setFeatureFlag(16, true);
    EXPECT_EQ(LoadTexture("missing.tga", false, 1, 1), nullptr);
    EXPECT_TRUE(driver->getFeatureFlag(16));
    EXPECT_EQ(LoadTextureFlagsOff("missing.tga"), nullptr);
    EXPECT_TRUE(driver->getFeatureFlag(16));
    EXPECT_EQ(GetTextureBytesPerPixel(nullptr), 0);
}

} // namespace
