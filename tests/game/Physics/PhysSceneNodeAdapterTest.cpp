// The physics paths that read or move scene nodes, run through the adapter
// over a real engine scene node.
#include "PhysTestUtil.h"

#include "Physics/Collisions/PhysSceneNodeAdapter.h"
#include "Physics/Collisions/PhysTriangleMesh.h"

#include <cstring>
#include <memory>
#include <string>

using namespace phystest;

namespace {

// A scene node with the extra text of a node loaded from a scene file.
class CExtraTextNode : public zorvex::scene::ISceneNode
{
public:
    // A string member cannot hold null, so m_hasExtra records whether text was given. That keeps a
    // null extra apart from an empty one when getExtraDataText is called.
    CExtraTextNode(const char* name, const char* extra) : m_hasExtra(extra != nullptr), m_extra(extra ? extra : "")
    {
        setName(name);
    }
    void render(void* renderData) override
    {
        ++renders;
        lastRenderData = renderData;
    }
    const zorvex::core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }
    const char* getExtraDataText() const override { return m_hasExtra ? m_extra.c_str() : nullptr; }

    int renders = 0;
    void* lastRenderData = nullptr;

private:
    bool m_hasExtra;
    std::string m_extra;
    zorvex::core::aabbox3d<f32> m_box;
};

// The drop gives up the creation reference, so from then on the node lives through the reference
// the adapter holds. Node pointers taken from the adapter must not be used after it is destroyed.
std::unique_ptr<PhysSceneNodeAdapter> Adapt(const char* name, const char* extra = nullptr)
{
    CExtraTextNode* node = new CExtraTextNode(name, extra);
    auto adapter = std::make_unique<PhysSceneNodeAdapter>(node);
    node->drop();
    return adapter;
}

} // namespace

TEST(PhysSceneNodeAdapterTest, ZoneTagsComeFromTheExtraText)
{
    GetPhysHooks().findSplineIndex = [](const char* name) -> int { return std::strcmp(name, "lane_a") == 0 ? 3 : -1; };
    struct Case { const char* extra; int tag; };
    // drift7 gives 100 + 7 = 107, and lane_a gives the hook's index 3. Missing text and a name the
    // hook answers with -1 both give 0.
    const Case cases[] = {{nullptr, 0}, {"drift7", 107}, {"lane_a", 3}, {"nothing", 0}};
    for (const Case& c : cases)
    {
        TestMesh mesh = GridFloor(1, 1.0f);
        auto node = Adapt("zone", c.extra);
        EXPECT_STREQ(node->GetName(), "zone");
        PhysTriangleMesh shape;
        ASSERT_TRUE(shape.LoadFromMesh(&mesh, node.get()));
        ASSERT_EQ(shape.GetTriangleCount(), 2);
        EXPECT_EQ(shape.GetTriangle(0).tag, c.tag) << (c.extra ? c.extra : "(none)");
    }
    // The hooks are global, so the lookup is removed before other tests load meshes.
    GetPhysHooks().findSplineIndex = nullptr;
}

TEST(PhysSceneNodeAdapterTest, DrawMovesTurnsAndRendersTheNode)
{
    auto adapter = Adapt("crate");
    auto* node = static_cast<CExtraTextNode*>(adapter->GetNode());
    std::unique_ptr<PhysBody> body(MakeSphere(0.5f, PhysVec3(1, 2, 3)));
    body->SetRotation(RotationY(1.0f));
    // The body holds a plain pointer to the adapter. It is declared after the adapter, so it is
    // destroyed first.
    body->m_sceneNode = adapter.get();
    body->Draw();
    // Having a scene node is not enough: without the sync flag, Draw does not render it.
    EXPECT_EQ(node->renders, 0);

    body->m_flags |= PHYS_ENTITY_SYNC_NODE;
    body->Draw();
    EXPECT_EQ(node->renders, 1);
    EXPECT_EQ(node->lastRenderData, reinterpret_cast<void*>(std::uintptr_t(1)));
    // The node's world matrix is up to date when it renders.
    ExpectVec(node->getAbsolutePosition(), PhysVec3(1, 2, 3));
    const zorvex::core::matrix4& m = node->getAbsoluteTransformation();
    // Elements 0 to 2 hold the turned x axis, about (0.540, 0, -0.841) for one radian.
    ExpectVec(PhysVec3(m[0], m[1], m[2]), physmath::Axis(RotationY(1.0f), 0));
}
