// Ray picking of the menu quads: the ray under a screen point, the pick test
// with its visibility, facing and distance rules, the mapping of a screen
// point onto a page, and the projection back to the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "render/MrtPostEffect.h"

#include "MenuTestSupport.h"
#include "application/Application.h"
#include "ui/QuadSceneNodes.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/SViewFrustum.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::line3d;
using zorvex::core::vector3df;

namespace {

// Half a turn about y: what the camera looking down +z sees of a node turned
// so is its drawn side (its local -z looks at the camera).
const zorvex::core::quaternion kFacingTheCamera(0, 1, 0, 0);

// A collada mesh node without a mesh (only walked through).
class MeshStub : public zorvex::scene::ISceneNode {
public:
    MeshStub() : ISceneNode(-1, vector3df(0, 0, 0)) {}
    void render(void*) override {}
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    zorvex::u32 getType() const override { return zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'm'); }

private:
    zorvex::core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

class MenuPickingTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        menutest::MenuTest::SetUp();
        camera = new zorvex::scene::CCameraSceneNode(-1, vector3df(0, 0, -10), vector3df(0, 0, 50));
        Root()->addChild(camera);
        camera->drop();
        kit.sceneManager().setActiveCamera(camera);
        camera->updateMatrices();
    }
    zorvex::scene::ISceneNode* Root() { return kit.sceneManager().getRootSceneNode(); }
    // A 100 x 50 quad centred on (0, 0, z), its drawn side facing the camera.
    MenuQuadSceneNode* Quad(zorvex::scene::ISceneNode* parent, float z) {
        auto* quad = new MenuQuadSceneNode(parent);
        quad->drop();
        quad->SetQuad(nullptr, {0, 0, 100, 50}, {0, 0, 1, 1}, vector3df(-50, 25, 0));
        quad->setPosition(vector3df(0, 0, z));
        quad->setRotation(kFacingTheCamera);
        quad->updateAbsolutePosition(true);
        return quad;
    }
    // The screen centre in UI units.
    zorvex::core::position2d<zorvex::s32> Centre() const {
        const auto& size = GetVideoDriver()->getCurrentRenderTargetSize();
        const float scale = Application::GetInstance()->GetScale();
        return {static_cast<zorvex::s32>(size.Width / 2 / scale), static_cast<zorvex::s32>(size.Height / 2 / scale)};
    }
    zorvex::scene::CCameraSceneNode* camera = nullptr;
};

} // namespace

TEST_F(MenuPickingTest, RaysThroughScreenPoints) {
    const line3d<float> ray = menus->GetRayFromScreenPoint(Centre(), nullptr);
    EXPECT_EQ(ray.start, vector3df(0, 0, -10));
    const zorvex::scene::SViewFrustum* frustum = camera->getViewFrustum();
    const vector3df farCentre = (frustum->getFarLeftUp() + frustum->getFarRightUp()) * 0.5f +
                                (frustum->getFarLeftDown() - frustum->getFarLeftUp()) * 0.5f;
    EXPECT_NEAR(ray.end.X, farCentre.X, 0.5f);
    EXPECT_NEAR(ray.end.Y, farCentre.Y, 0.5f);
    EXPECT_NEAR(ray.end.Z, farCentre.Z, 0.5f);

    // An orthogonal camera: the start follows the point, the direction stays.
    const zorvex::core::CMatrix4<float> ortho = zorvex::core::buildProjectionMatrixOrtho(40.0f, 30.0f, 1.0f, 100.0f);
    camera->setProjectionMatrix(ortho, true);
    camera->updateMatrices();
    const auto centre = Centre();
    const line3d<float> a = menus->GetRayFromScreenPoint(centre, camera);
    const line3d<float> b = menus->GetRayFromScreenPoint({centre.X + 100, centre.Y}, camera);
    EXPECT_GT(std::fabs(b.start.X - a.start.X), 1.0f);
    const vector3df da = a.getVector().normalize();
    const vector3df db = b.getVector().normalize();
    EXPECT_NEAR(da.dotProduct(db), 1.0f, 1e-4f);

    // Without a camera the ray is the zero line and nothing projects.
    kit.sceneManager().setActiveCamera(nullptr);
    EXPECT_EQ(menus->GetRayFromScreenPoint(centre, nullptr).getVector(), vector3df(0, 0, 0));
    int x = 0, y = 0;
    EXPECT_FALSE(menus->ProjectToScreen(vector3df(0, 0, 0), x, y, nullptr, false));
    EXPECT_EQ(x, -1);
}

TEST_F(MenuPickingTest, PickingQuadsByVisibilityFacingAndDistance) {
    const line3d<float> ray = menus->GetRayFromScreenPoint(Centre(), nullptr);
    MenuQuadSceneNode* quad = Quad(Root(), 20);
    float best = 3.4028235e38f;
    vector3df hit, local;
    ASSERT_TRUE(menus->PickNode(quad, ray, best, &hit, &local));
    EXPECT_NEAR(best, 30.0f, 1e-3f);
    EXPECT_NEAR(hit.Z, 20.0f, 1e-3f);
    EXPECT_NEAR(local.X, 0.0f, 0.5f);

    // A nearer hit already known: false, the distance kept, the outputs set.
    best = 5.0f;
    hit = local = vector3df(9, 9, 9);
    EXPECT_FALSE(menus->PickNode(quad, ray, best, &hit, &local));
    EXPECT_EQ(best, 5.0f);
    EXPECT_NEAR(hit.Z, 20.0f, 1e-3f);

    // Hidden quads are still picked.
    quad->setVisible(false);
    best = 3.4028235e38f;
    EXPECT_TRUE(menus->PickNode(quad, ray, best, nullptr, nullptr));

    // Seen from behind: missed.
    quad->setVisible(true);
    quad->setRotation(zorvex::core::quaternion(0, 0, 0, 1));
    quad->updateAbsolutePosition(true);
    best = 3.4028235e38f;
    EXPECT_FALSE(menus->PickNode(quad, ray, best, nullptr, nullptr));
    quad->remove();

    // A hidden mesh node hides its children; a shown one passes the walk on.
    auto* mesh = new MeshStub();
    Root()->addChild(mesh);
    mesh->drop();
    MenuQuadSceneNode* child = Quad(mesh, 40);
    best = 3.4028235e38f;
    EXPECT_TRUE(menus->PickNode(mesh, ray, best, nullptr, nullptr));
    EXPECT_NEAR(best, 50.0f, 1e-3f);
    mesh->setVisible(false);
    best = 3.4028235e38f;
    EXPECT_FALSE(menus->PickNode(mesh, ray, best, nullptr, nullptr));
    (void)child;
    mesh->remove();
}

TEST_F(MenuPickingTest, ScreenPointsMapOntoThePageAndBack) {
    // Before the front end's own screens, so that it is the one found by id.
    MenuPage* page = Page(1);
    LoadAll(false);
    const auto anchors = Anchors(4);
    // The front anchor straight ahead of the camera, the page shrunk to
    // fit the view as the garage's anchors do.
    anchors[1]->GetNode()->setPosition(vector3df(0, 0, 60));
    anchors[1]->GetNode()->setRotation(kFacingTheCamera);
    anchors[1]->GetNode()->setScale(vector3df(0.05f, 0.05f, 0.05f));
    menus->ShowPage(1);
    ASSERT_TRUE(page->IsAtFront());
    page->GetQuad()->updateAbsolutePosition(true);
    float x = 0, y = 0;
    ASSERT_TRUE(page->ScreenToPage(static_cast<float>(Centre().X), static_cast<float>(Centre().Y), &x, &y));
    // The screen centre shows the quad's node, where the quad's texture
    // coordinates put this pixel of the target (its display rectangle starts
    // left of 0, so that is right of the target's middle).
    const MrtPostEffect& target = *page->GetRenderTarget();
    const zorvex::core::rect<float> area = target.GetDisplayRect();
    ASSERT_LT(area.UpperLeftCorner.X, -10.0f);
    const float width = static_cast<float>(target.GetViewport().getWidth());
    const float height = static_cast<float>(target.GetViewport().getHeight());
    const QuadVertex* v = page->GetQuad()->GetVertices();
    const float u = v[0].u + (0.0f - v[0].x) / (v[1].x - v[0].x) * (v[1].u - v[0].u);
    const float t = v[0].v + (0.0f - v[0].y) / (v[3].y - v[0].y) * (v[3].v - v[0].v);
    EXPECT_GT(u, 0.52f);
    EXPECT_NEAR(x, u * width, 1.0f);
    EXPECT_NEAR(y, t * height, 1.0f);

    // Target pixels 20 in from a corner project to screen points that map
    // back to them; points 40 out miss.
    const vector3df& o = page->GetQuad()->GetOffset();
    const struct {
        float px, py;
        bool hit;
    } points[] = {{20, 20, true}, {width - 20, height - 20, true}, {-40, -40, false}, {width + 40, 20, false}};
    for (const auto& p : points) {
        vector3df point(area.UpperLeftCorner.X + p.px * area.getWidth() / width + o.X,
                        o.Y - (area.UpperLeftCorner.Y + p.py * area.getHeight() / height), 0);
        page->GetQuad()->getAbsoluteTransformation().transformVect(point);
        int sx = 0, sy = 0;
        ASSERT_TRUE(menus->ProjectToScreen(point, sx, sy, nullptr, false));
        const bool hit = page->ScreenToPage(static_cast<float>(sx), static_cast<float>(sy), &x, &y);
        EXPECT_EQ(hit, p.hit) << p.px << ", " << p.py;
        if (!hit) continue;
        EXPECT_NEAR(x, p.px, 6.0f) << p.py;
        EXPECT_NEAR(y, p.py, 6.0f) << p.px;
    }

    // Flat pages take the screen point as it is (at UI scale 1).
    menus->SetInGame(true);
    ASSERT_TRUE(page->ScreenToPage(12.0f, 34.0f, &x, &y));
    EXPECT_EQ(x, 12.0f * Application::GetInstance()->GetScale());
}
