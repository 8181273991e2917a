// The race scene manager in the running game (recording driver): the device
// makes it, the frame's game steps (post effect, minimap, menu list, arrow),
// scene loading and the trail batches' draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "CRecordingVideoDriver.h"
#include "RenderTestSupport.h"
#include "application/GraphicsQuality.h"
#include "application/services/ServiceLog.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "render/CustomEffectsBatch.h"
#include "render/OverlaySceneNode.h"
#include "render/PostEffectExemptSceneNode.h"
#include "render/DebugRayPool.h"
#include "support/RenderSampleData.h"
#include "support/SpriteSheetWriter.h"
#include "support/BdaeWriter.h"
#include "support/TestSupport.h"
#include "support/game/GameTestKit.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"

using namespace rendertest;
using zorvex::core::vector3df;

namespace {

// Drives the race scene manager through whole frames and checks what it leaves behind: entries in
// the journal, calls recorded by the driver, and lines in the service log. Journal nodes are hung
// in the scene and write "name@pass" when they are drawn, so a test calls DrawFrame and then asks
// drawn() for an entry. The number is the pass current at drawing, not the code given at
// registration: a node made with 17 shows up as "menu@8". The journal keeps growing across frames
// unless a test clears it. A frame needs an active camera, so addCamera comes before a DrawFrame
// that has to succeed. The derived fixtures differ in the kit options they return.
class RaceGameTest : public gametest::GameKitTest {
protected:
    RaceSceneManager& smgr() { return *GetRaceSceneManager(); }
    // The camera stands at height 2 and z = -10 and looks down the +z axis, where add() puts its
    // nodes. After drop() the scene root holds the remaining reference, so the active camera lives
    // as long as it stays in the tree.
    void addCamera() {
        auto* camera = new zorvex::scene::CCameraSceneNode(-1, vector3df(0.f, 2.f, -10.f), vector3df(0.f, 0.f, 50.f));
        smgr().getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr().setActiveCamera(camera);
    }
    // The node goes 30 units ahead of the camera when it hangs directly under the root. Its
    // absolute position is computed at once, so it is right before any frame has run. The returned
    // pointer is borrowed: the parent owns the node after drop().
    JournalNode* add(const std::string& name, zorvex::s32 pass, zorvex::scene::ISceneNode* parent = nullptr) {
        auto* node = new JournalNode(name, &journal, pass);
        node->setPosition(vector3df(0.f, 0.f, 20.f));
        (parent ? parent : smgr().getRootSceneNode())->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }
    bool drawn(const std::string& entry) const {
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }
    std::vector<std::string> journal;
};

TEST_F(RaceGameTest, TheDeviceMakesTheRaceSceneManagerWithItsGroups) {
    RaceSceneManager* manager = dynamic_cast<RaceSceneManager*>(&kit.sceneManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetRaceSceneManager(), manager);
    EXPECT_EQ(manager->GetExemptNode()->getParent(), manager->getRootSceneNode());
    EXPECT_EQ(manager->GetOverlayNode()->getParent(), manager->getRootSceneNode());
    EXPECT_NE(manager->GetCustomEffects(), nullptr);
}

// The exempt group asks the game's race scene manager whether a post effect
// is on, whichever scene manager it belongs to.
TEST_F(RaceGameTest, TheExemptGroupFollowsTheGamesPostEffect) {
    RaceSceneManager* other = new RaceSceneManager(nullptr, nullptr, nullptr, nullptr, nullptr);
    PostEffectExemptSceneNode* node = other->GetExemptNode();
    // The second manager's flag is set opposite to the game's in both of the first two checks. A
    // node that asked its own manager would therefore give the wrong answer each time, false here
    // and true after the swap below.
    other->SetPostEffectActive(true);
    EXPECT_TRUE(node->onRegisterSceneNode()) << "the game's manager has no post effect on";
    smgr().SetPostEffectActive(true);
    other->SetPostEffectActive(false);
    EXPECT_FALSE(node->onRegisterSceneNode());
    // With the effect on, the group stays out of the normal pass and registers once the later pass
    // has begun. Both flags have to be read from the game's manager for this to turn true again.
    smgr().SetAfterPostEffectPass(true);
    EXPECT_TRUE(node->onRegisterSceneNode());
    smgr().SetAfterPostEffectPass(false);
    smgr().SetPostEffectActive(false);
    other->drop();
}

// The race game on a recording driver that builds the effect files' GLSL
// techniques (over table shaders), so that the minimap has its technique.
class EffectsRaceGameTest : public RaceGameTest {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.glslEffects = true;
        return options;
    }
};

TEST_F(EffectsRaceGameTest, MinimapAndMenuListFollowTheFrame) {
    // Pass 17 puts this node into the menu list. It is registered from the start, so its absence
    // from the journal in the first drawn frame shows that the list waits for a menu manager.
    add("menu", 17);
    Minimap* minimap = kit.game().GetMinimap();
    minimap->Load(0);
    minimap->SetVisible(true);
    ASSERT_NE(minimap->GetMaterial(), nullptr);
    ASSERT_EQ(minimap->GetMapIndex(), 0);
    ASSERT_EQ(minimap->GetTechniqueId(), 0);
    // Counts recorded draws by material identity, comparing pointers rather than keys, so that
    // other draws of the frame do not add to the number. It reads the calls since the last
    // clearCalls(), which must come before the frame under test.
    auto minimapDraws = [&] {
        std::size_t n = 0;
        for (const auto& call : kit.driver().callsOf(testsupport::CRecordingVideoDriver::ECall::Draw))
            n += call.Material == minimap->GetMaterial().get();
        return n;
    };
    services::ClearLog();
    kit.driver().clearCalls();
    EXPECT_FALSE(smgr().DrawFrame());  // no camera: not even the minimap
    EXPECT_EQ(services::TakeLog(), std::vector<std::string>{});
    EXPECT_EQ(minimapDraws(), 0u);

    addCamera();
    EXPECT_TRUE(smgr().DrawFrame());
    EXPECT_EQ(minimapDraws(), 2u) << "the map and the player's marker";
    EXPECT_FALSE(drawn("menu@8"));

    // The 3D menus: their list is drawn after the menu backdrop, here frame
    // 3 of the menu background sprites behind a page of backdrop style 1.
    testsupport::SpriteSheetWriter sheet;
    sheet.addModule({0, 0, 16, 16});
    // Four frames make index 3 valid, which is the one the backdrop asks for.
    for (int frame = 0; frame < 4; ++frame) sheet.addFrame({{0, 0, 0, 0}});
    testsupport::WriteSpriteSheet(kit.resources(), "menu_background", sheet, 16, 16, ".NOMIPMAP.tga");
    ASSERT_EQ(kit.game().GetSpriteManager()->LoadSprite("Sprites/menu_background.bsprite",
                                                         "Sprites/menu_background.NOMIPMAP.tga", false),
              1);
    MenuManager* menus = kit.game().CreateMenuManager();
    using Call = testsupport::CRecordingVideoDriver::ECall;
    // This frame is the baseline: a menu manager exists but no page is shown, and the menu list is
    // already drawn. Other 2D rectangles may be part of the frame, so the later check compares
    // against this count plus one instead of a fixed number.
    kit.driver().clearCalls();
    EXPECT_TRUE(smgr().DrawFrame());
    const std::size_t withoutBackdrop = kit.driver().callsOf(Call::Draw2DRectangle).size();
    EXPECT_TRUE(drawn("menu@8"));
    auto* page = new MenuPage(5, true, MenuItem::kKindPage);
    page->SetBackgroundMode(1);
    // The page is shown by its id, the 5 given to its constructor. The calls are cleared after
    // this, so that only the frame's own rectangles are counted.
    menus->ShowPage(5);
    kit.driver().clearCalls();
    EXPECT_TRUE(smgr().DrawFrame());
    EXPECT_EQ(kit.driver().callsOf(Call::Draw2DRectangle).size(), withoutBackdrop + 1);
}

TEST_F(RaceGameTest, TheArrowSitsInFrontOfTheCameraOnlyWhileVisible) {
    addCamera();
    auto* arrow = new zorvex::scene::CEmptySceneNode();
    smgr().GetOverlayNode()->addChild(arrow);
    arrow->drop();
    // The arrow is an empty node that carries position and scale. This child beneath it does the
    // drawing, and its journal entry tells whether the overlay list was drawn.
    JournalNode* mesh = add("arrow", -1, arrow);
    mesh->type = zorvex::scene::ESNT_MESH;
    kit.game().SetArrowNode(arrow);

    ASSERT_TRUE(smgr().DrawFrame());
    EXPECT_TRUE(drawn("arrow@4"));
    EXPECT_TRUE(smgr().OverlaySolidNodeList.empty());
    EXPECT_EQ(arrow->getScale(), vector3df(0.5f, 0.5f, 0.5f));
    // (0, 0.7, 1) through the inverse overlay projection, then into the world.
    zorvex::scene::ICameraSceneNode* camera = smgr().getActiveCamera();
    {
        // Rebuilds the overlay's projection, a field of view of 0.9599 radians (about 55 degrees)
        // with the near plane at 0.25, and takes aspect and far plane from the camera. The frame
        // must already have run, so that the camera's values are the ones the arrow was placed
        // with.
        zorvex::core::CMatrix4<float> inverse = zorvex::core::buildProjectionMatrixPerspectiveFov(
            0.9599f, camera->getAspect(), 0.25f, camera->getZFar());
        ASSERT_TRUE(inverse.makeInverse());
        vector3df p(0.f, 0.7f, 1.f);
        inverse.transformVect(p);
        // The view matrix leads from world to camera space, so its inverse brings the point back
        // out. It has to follow the inverse projection, whose result is in camera space.
        zorvex::core::CMatrix4<float> world = camera->getViewMatrix();
        ASSERT_TRUE(world.makeInverse());
        world.transformVect(p);
        EXPECT_NEAR(arrow->getPosition().X, p.X, 1e-3f);
        EXPECT_NEAR(arrow->getPosition().Y, p.Y, 1e-3f);
        EXPECT_NEAR(arrow->getPosition().Z, p.Z, 1e-3f);
        // In front of the camera (which looks along +z from z = -10), above its axis.
        EXPECT_GT(p.Z, -10.f);
        EXPECT_GT(p.Y, 2.f);
    }
    // Without this the "arrow@4" of the first frame would still be found and the check below could
    // not tell the frames apart.
    journal.clear();
    arrow->setVisible(false);
    ASSERT_TRUE(smgr().DrawFrame());
    EXPECT_FALSE(drawn("arrow@4"));
    EXPECT_EQ(smgr().OverlaySolidNodeList.size(), 1u);  // emptied by the next frame, undrawn
    // The overlay group owns the arrow after drop(), so the game gives up its plain pointer before
    // the scene is torn down.
    kit.game().SetArrowNode(nullptr);
}

TEST_F(RaceGameTest, ABatchDrawsItsVisibleMembersInOneIndexedDraw) {
    addCamera();
    // Dynamic GPU buffers, re-uploaded after each rewrite.
    struct IntelGpu {
        // The flag is a global, so it is set before the batch is created and cleared by the
        // destructor on any way out of the test. The destructor writes false, not an earlier
        // value, so the guard does not nest.
        IntelGpu() { g_isIntelGpu = true; }
        ~IntelGpu() { g_isIntelGpu = false; }
    } intel;
    CustomEffectsBatchManager& trails = *smgr().GetCustomEffects();
    CustomEffectsBatch* batch = trails.CreateBatch(4, nullptr, 1.f, 0.5f, 0, false);
    std::vector<CustomEffectsBatchSceneNode*> nodes;
    for (int i = 0; i < 2; ++i) {
        auto* node = new CustomEffectsBatchSceneNode();
        smgr().getRootSceneNode()->addChild(node);
        node->drop();
        batch->AddNode(node);
        nodes.push_back(node);
    }
    // Each node visits z = 0, 1 and 2, and three positions span two gaps, hence two quads. The
    // absolute position is updated before animate(), because the trail has to see the node's new
    // place in that step.
    for (int step = 0; step < 3; ++step) {
        for (int i = 0; i < 2; ++i) {
            nodes[size_t(i)]->setPosition(vector3df(float(i), 0.f, float(step)));
            nodes[size_t(i)]->updateAbsolutePosition(false);
        }
        smgr().animate(0.f);  // the engine's animation, then the trails
    }
    using Call = testsupport::CRecordingVideoDriver::ECall;
    // Draws one list of the batches and returns the index count of each recorded draw. The length
    // of the result is thus the number of draw calls: one element means that both nodes went out
    // together, and an empty result means no call at all. For two nodes with two quads of six
    // indices, 2 * 2 * 6 = 24.
    auto indexCounts = [&](int list) {
        kit.driver().clearCalls();
        trails.Draw(list);
        std::vector<zorvex::u32> counts;
        for (const auto& call : kit.driver().callsOf(Call::Draw)) {
            EXPECT_EQ(call.Values[0], zorvex::u32(zorvex::video::EPT_TRIANGLES));
            counts.push_back(call.Values[2]);
        }
        return counts;
    };
    EXPECT_EQ(indexCounts(0), std::vector<zorvex::u32>{24});  // two quads each
    EXPECT_EQ(indexCounts(1), std::vector<zorvex::u32>{});
    // GPU buffers are both uploaded again: the indices were just rewritten.
    EXPECT_EQ(batch->GetIndexBuffer()->getUsage(), zorvex::video::EBU_DYNAMIC);
    EXPECT_TRUE(batch->GetVertexBuffer()->isDirty());
    EXPECT_TRUE(batch->GetIndexBuffer()->isDirty());
    // A hidden member drops out of the shared draw and leaves 2 * 6 = 12 indices. When the second
    // one is hidden as well, the batch issues no draw rather than one with zero indices.
    nodes[0]->setVisible(false);
    EXPECT_EQ(indexCounts(0), std::vector<zorvex::u32>{12});
    nodes[1]->setVisible(false);
    EXPECT_EQ(indexCounts(0), std::vector<zorvex::u32>{});
    // The members leave the batch before it is destroyed. They stay alive under the scene root,
    // which owns them.
    for (auto* node : nodes) batch->RemoveNode(node);
    trails.DestroyBatch(batch);
}

// A journal node that also writes its drawing to the service log, so that it
// can be ordered against the stand-ins' calls; "(captured)" when it is drawn
// into an off-screen target.
class LoggedNode : public JournalNode {
public:
    using JournalNode::JournalNode;
    void render(void* data) override {
        JournalNode::render(data);
        // More than one render target on the driver's stack means that something has been pushed
        // over the default one, so the drawing goes off screen.
        const bool captured = getSceneManager()->getVideoDriver()->getRenderTargetCount() > 1;
        services::Log(std::string("Draw ") + getName() + (captured ? " (captured)" : ""));
    }
};

class PostEffectGameTest : public RaceGameTest {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.renderMode = 1;  // the game makes its post-effect manager
        options.offscreenTargets = true;
        return options;
    }
    LoggedNode* addLogged(const std::string& name, zorvex::s32 pass, zorvex::scene::ISceneNode* parent = nullptr) {
        auto* node = new LoggedNode(name, &journal, pass);
        node->setPosition(vector3df(0.f, 0.f, 20.f));
        (parent ? parent : smgr().getRootSceneNode())->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }
};

TEST_F(PostEffectGameTest, TheExemptGroupIsDrawnAfterTheEffectIsApplied) {
    ASSERT_NE(kit.game().GetPostEffects(), nullptr);
    EXPECT_EQ(smgr().GetPostEffectManager(), kit.game().GetPostEffects());
    addCamera();
    // Scene and car share pass 4 while the effect is off, and the larger sort key goes first. This
    // fixes their order in the first expected log.
    addLogged("scene", 4)->sortKey = 1;  // drawn before the car when they share the list
    addLogged("car", 4, smgr().GetExemptNode());
    addLogged("glass", 13, smgr().GetExemptNode());

    services::ClearLog();
    ASSERT_TRUE(smgr().DrawFrame());
    EXPECT_EQ(services::TakeLog(), (std::vector<std::string>{"Draw glass (captured)", "Draw scene (captured)",
                                                             "Draw car (captured)"}));
    // With the effect on, the scene alone is captured, and glass and car follow on the default
    // target. The log was emptied by the TakeLog() above, so the next check sees this frame only.
    smgr().SetPostEffectActive(true);
    ASSERT_TRUE(smgr().DrawFrame());
    EXPECT_EQ(services::TakeLog(),
              (std::vector<std::string>{"Draw scene (captured)", "Draw glass", "Draw car"}));
    // The frame lowers the flag again itself. Left up, it would let the exempt group register in
    // the normal pass of the next frame.
    EXPECT_FALSE(smgr().IsAfterPostEffectPass());
    smgr().SetPostEffectActive(false);
}

// ---- scene loading ----------------------------------------------------------

// A scene "Scene" with a lamp at every depth and a positioned top node.
testsupport::BdaeFile LampScene() {
    using namespace testsupport;
    auto node = [](const std::string& id, std::vector<BdaeInstance> instances, std::vector<BdaeNode> children) {
        BdaeNode n;
        // Id, name and sid are the same string, so a node can be looked up by name after loading.
        n.id = n.name = n.sid = id;
        n.instances = std::move(instances);
        n.children = std::move(children);
        return n;
    };
    BdaeInstance lamp;
    lamp.kind = 4;
    lamp.url = "#lamp";
    // The tree is built from the innermost node outwards, because a parent takes its children by
    // value: a child changed after that would not change in the parent.
    BdaeNode deep = node("deep", {lamp}, {});
    BdaeNode middle = node("middle", {lamp}, {deep});
    BdaeNode top = node("top", {lamp}, {middle});
    BdaeFile f;
    f.lights = {{"lamp"}};
    f.visualScenes = {{"scene", "Scene", {top}}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    f.sceneInstances = {scene};
    return f;
}

// Counts the given node as well as everything below it, so a light at the top of the subtree is
// not missed. For the file's own tree an unfiltered load would give 3.
int CountLights(zorvex::scene::ISceneNode* node) {
    int count = node->getType() == zorvex::scene::ESNT_LIGHT ? 1 : 0;
    for (zorvex::scene::ISceneNode* child : node->getChildren()) count += CountLights(child);
    return count;
}

TEST_F(RaceGameTest, ColladaScenesArriveWithoutLightsWhereTheCallerAsks) {
    const std::string file = kit.resources() + "lamps.bdae";
    ASSERT_TRUE(testsupport::WriteFile(file, testsupport::BdaeBytes(LampScene())));
    zorvex::scene::ISceneNode* root = smgr().getRootSceneNode();

    // A null parent stands for the scene root, and null position, rotation and scale leave the
    // file's own values in place. The false asks for the scene without its lights.
    zorvex::scene::ISceneNode* plain = smgr().AddColladaScene(nullptr, file.c_str(), false, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getParent(), root);
    EXPECT_EQ(CountLights(plain), 0);
    // The deepest node is still there, so the lights are taken out without the nodes that carried
    // them.
    EXPECT_NE(plain->getSceneNodeFromName("deep"), nullptr);
    EXPECT_EQ(plain->getPosition(), vector3df(0.f, 0.f, 0.f));  // the file's
    EXPECT_EQ(plain->getScale(), vector3df(1.f, 1.f, 1.f));
    // One reference for the caller, one for the parent.
    EXPECT_EQ(plain->getReferenceCount(), 2);
    plain->drop();

    auto* parent = new zorvex::scene::CEmptySceneNode();
    root->addChild(parent);
    parent->drop();
    const vector3df at(1.f, 2.f, 3.f), scale(2.f, 2.f, 2.f);
    // A quarter turn about Y: the sine and cosine of half the angle, 45 degrees, are both
    // 0.7071068.
    const zorvex::core::quaternion turn(0.f, 0.7071068f, 0.f, 0.7071068f);
    zorvex::scene::ISceneNode* placed = smgr().AddColladaScene(parent, file.c_str(), false, &at, &turn, &scale);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->getParent(), parent);
    EXPECT_EQ(placed->getPosition(), at);
    EXPECT_EQ(placed->getScale(), scale);
    EXPECT_NEAR(placed->getRotation().Y, 0.7071068f, 1e-6f);
    placed->drop();

    // A file that cannot be loaded gives null and must not leave a half-made node under the root,
    // so the child count is taken before the call.
    const size_t children = root->getChildren().size();
    EXPECT_EQ(smgr().AddColladaScene(nullptr, (kit.resources() + "missing.bdae").c_str(), false, nullptr, nullptr,
                                     nullptr),
              nullptr);
    EXPECT_EQ(root->getChildren().size(), children);
}

TEST_F(RaceGameTest, DebugRaysAreCopiesOfTheRayModelUnderTheSceneRoot) {
    const std::string model = kit.resources() + "Objects/debug_ray.bdae";
    // An earlier run may have left the model on disk. The result is ignored, because the file may
    // just as well not exist.
    std::remove(model.c_str());
    {
        // Without the model the slots have no node, and the pool still works.
        DebugRayPool pool;
        ASSERT_EQ(pool.Add(vector3df(0.f, 0.f, 0.f), vector3df(0.f, 0.f, 1.f), 1), 0);
        EXPECT_EQ(pool.Get(0)->node, nullptr);
        pool.Update();
    }
    ASSERT_TRUE(testsupport::WriteFile(model, testsupport::BdaeBytes(testsupport::DebugRayObjectFile())));
    const size_t before = smgr().getRootSceneNode()->getChildren().size();
    // This pool is made after the model has been written. Its constructor adds one node per slot
    // to the scene root, before any ray is asked for.
    DebugRayPool pool;
    EXPECT_EQ(smgr().getRootSceneNode()->getChildren().size(), before + DebugRayPool::kSlotCount);
    ASSERT_EQ(pool.Add(vector3df(0.f, 0.f, 10.f), vector3df(0.f, 0.f, 60.f), 3), 0);
    zorvex::scene::ISceneNode* ray = pool.Get(0)->node;
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->getID(), DebugRayPool::kNodeId);
    EXPECT_FALSE(ray->isVisible());
    // Adding a ray fills the slot but leaves the node hidden. Update() is what shows and places
    // it.
    pool.Update();
    EXPECT_TRUE(ray->isVisible());
    // The ray runs from z = 10 to z = 60, so it is 50 long. The model is 100 long on X, which
    // gives 50 / 100 = 0.5 on that axis, and the thickness stays as it is.
    EXPECT_EQ(ray->getScale(), vector3df(0.5f, 1.f, 1.f));
    // The model's far end (100 along X) lands on the ray's end.
    ray->updateAbsolutePosition(false);
    // Scaled by 0.5 the tip is 50 from the origin, the rotation turns X onto +z, and the start at
    // z = 10 moves it to z = 60. One wrong part of the transform would miss the end point.
    vector3df tip(100.f, 0.f, 0.f);
    ray->getAbsoluteTransformation().transformVect(tip);
    EXPECT_LT(tip.getDistanceFrom(vector3df(0.f, 0.f, 60.f)), 1e-3f);
}

} // namespace
