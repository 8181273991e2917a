// The overlay group: one mesh per child reaches the overlay list, nothing
// under it reaches the ordinary lists; and the list dump's mesh names.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "render/OverlaySceneNode.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"

using namespace rendertest;

namespace {

using OverlayTest = RaceSceneFixture;

TEST_F(OverlayTest, EachChildRegistersItsFirstMeshForTheOverlayPassOnly) {
    OverlaySceneNode* overlay = smgr->GetOverlayNode();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getParent(), smgr->getRootSceneNode());
    EXPECT_EQ(overlay->getAutomaticCulling(), zorvex::scene::EAC_OFF);

    smgr->DrawFrame();
    EXPECT_TRUE(smgr->OverlaySolidNodeList.empty());  // no children

    // A child whose 'daem' node is shallower than its 'mesh' node; the
    // 'mesh' node wins. Every node registers itself for the road list when
    // walked: none of them may be.
    JournalNode* first = add("first", 9, overlay);
    JournalNode* shallow = add("shallow", 9, first);
    shallow->type = zorvex::collada::ESNT_COLLADA_MESH;
    JournalNode* inner = add("inner", 9, shallow);
    JournalNode* deep = add("deep", 9, inner);
    deep->type = zorvex::scene::ESNT_MESH;
    JournalNode* hidden = add("hidden", 9, overlay);
    hidden->type = zorvex::scene::ESNT_MESH;
    hidden->setVisible(false);
    add("plain", 9, overlay);  // nothing to draw

    smgr->DrawFrame();
    std::vector<std::string> overlaid;
    for (const auto& e : smgr->OverlaySolidNodeList) {
        overlaid.push_back(e.Node->getName());
        EXPECT_EQ(e.RenderData, reinterpret_cast<void*>(1));
        EXPECT_EQ(e.Material, nullptr);
    }
    EXPECT_EQ(overlaid, (std::vector<std::string>{"deep", "hidden"}));
    EXPECT_TRUE(smgr->RoadSolidNodeList.empty());
}

TEST_F(OverlayTest, DumpNamesEachEntrysMeshNode) {
    JournalNode* car = add("car", -1);
    JournalNode* body = add("body", -1, car);
    body->type = zorvex::scene::ESNT_MESH;
    JournalNode* bare = add("bare", -1);
    smgr->registerNodeForRendering(car, nullptr, nullptr, 9);
    smgr->registerNodeForRendering(bare, nullptr, nullptr, 9);
    testing::internal::CaptureStdout();
    smgr->DumpRenderList("RoadSolidNodeList", smgr->RoadSolidNodeList);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " ---------- List RoadSolidNodeList , size = 2----------\n"
              "0. Node name = car; mesh name = body.\n"
              "1. Node name = bare; mesh name = No mesh node found!\n");
}

} // namespace
