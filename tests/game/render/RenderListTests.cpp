// The race scene manager's lists: where each pass code lands, the entries'
// values, the orders, list drawing with and without adaptive batching, the
// diagnostic dump and emptying.
#include <gtest/gtest.h>

#include <new>

#include "RenderTestSupport.h"
#include "zorvex/video/IVideoDriver.h"

using namespace rendertest;
using zorvex::u32;

namespace {

// Puts entries into the race scene manager's lists by calling registerNodeForRendering with chosen
// pass codes, then looks at the lists or at the journal the nodes write. An entry's way is
// registration, SortRenderLists, one of the two list drawing calls, and ClearRenderLists, and most
// tests stop at the step they are about. Registration fixes an entry's distance and sort key,
// sorting reads the material keys afresh, and drawing goes through a list in the order it finds.
// The manager, the driver and the journal come from the base fixture and are shared by the
// helpers, so a test that loops over cases empties the lists itself.
class RenderListTest : public RaceSceneFixture {
protected:
    // Every list's size, the game's nine then the engine's solid and
    // transparent lists.
    std::vector<size_t> sizes() {
        // The order is part of the contract with the case table below: 0 to 8 are the game's
        // lists, 9 is the engine's solid list and 10 its transparent one. A list added or moved
        // here shifts the indices there.
        return {smgr->RoadSolidNodeList.size(),           smgr->RoadTransparentNodeList.size(),
                smgr->LowResSolidNodeList.size(),         smgr->ExemptSolidNodeList.size(),
                smgr->ExemptTransparentNodeList.size(),   smgr->InfiniteTransparentNodeList.size(),
                smgr->InfiniteOverlayNodeList.size(),     smgr->OverlaySolidNodeList.size(),
                smgr->MenuTransparentNodeList.size(),     smgr->GetSolidList().size(),
                smgr->GetTransparentList().size()};
    }
};

TEST_F(RenderListTest, EachGamePassCodeFillsItsOwnList) {
    struct Case {
        u32 pass;
        bool compiling;
        size_t list;  // index into sizes()
    };
    // While a batch is being compiled, the transparent codes go to the solid list beside them: 13
    // lands in list 3 instead of 4, and 8 in list 9 instead of 10.
    const Case cases[] = {{9, false, 0},  {10, false, 1}, {11, false, 2}, {12, false, 3}, {13, false, 4},
                          {13, true, 3},  {14, false, 5}, {15, false, 6}, {16, false, 7}, {17, false, 8},
                          {4, false, 9},  {8, false, 10}, {8, true, 9}};
    JournalNode* node = add("n", -1);
    for (const Case& c : cases) {
        // Each case starts from empty lists, so that comparing all eleven sizes also shows that no
        // second list took the node.
        smgr->ClearRenderLists();
        smgr->SetCompilingBatch(c.compiling);
        EXPECT_TRUE(smgr->registerNodeForRendering(node, nullptr, nullptr, c.pass)) << c.pass;
        std::vector<size_t> expected(11, 0);
        expected[c.list] = 1;
        EXPECT_EQ(sizes(), expected) << "pass " << c.pass << " compiling " << c.compiling;
    }
    smgr->SetCompilingBatch(false);
    smgr->ClearRenderLists();
    // Codes above 17 are refused: the call returns false and no list grows.
    for (u32 pass : {18u, 19u, 1000u}) EXPECT_FALSE(smgr->registerNodeForRendering(node, nullptr, nullptr, pass));
    EXPECT_EQ(sizes(), std::vector<size_t>(11, 0));
}

TEST_F(RenderListTest, EntriesTakeTheLayerOnlyForTheMarkerAndTheDistanceIsThePlainLength) {
    JournalNode* node = add("n", -1);
    node->setRenderingLayer(7);
    node->setCameraOffset(-2.5f);
    // Must come before the registrations, because an entry's distance is worked out from the
    // camera position at that moment, not when the lists are sorted.
    smgr->updateCameraPosition();  // camera at the origin
    // 0x7FFFFFFF is the marker that asks for the node's own rendering layer, here 7. Other values
    // are taken as they are, negative ones too, so the second entry keeps -5.
    smgr->registerNodeForRendering(node, nullptr, nullptr, 9, nullptr, 0x7FFFFFFF);
    smgr->registerNodeForRendering(node, nullptr, nullptr, 9, nullptr, -5);
    ASSERT_EQ(smgr->RoadSolidNodeList.size(), 2u);
    EXPECT_EQ(smgr->RoadSolidNodeList[0].SortKey, 7);
    EXPECT_EQ(smgr->RoadSolidNodeList[1].SortKey, -5);

    // The length of (3, 4, 0) is 5, not the squared 25, and the camera offset of -2.5 is added to
    // give 2.5. Without a position the node's own place counts: 50 - 2.5 = 47.5.
    const zorvex::core::vector3df at(3.f, 4.f, 0.f);
    smgr->registerNodeForRendering(node, nullptr, nullptr, 14, &at, 0);
    smgr->registerNodeForRendering(node, nullptr, nullptr, 14, nullptr, 0);  // node at (0, 0, 50)
    ASSERT_EQ(smgr->InfiniteTransparentNodeList.size(), 2u);
    EXPECT_FLOAT_EQ(smgr->InfiniteTransparentNodeList[0].Distance, 5.f - 2.5f);
    EXPECT_FLOAT_EQ(smgr->InfiniteTransparentNodeList[1].Distance, 50.f - 2.5f);
}

TEST_F(RenderListTest, MaterialReferencesAreHeldWhileListed) {
    JournalNode* node = add("n", -1);
    boost::intrusive_ptr<zorvex::video::CMaterial> material = makeMaterial(driver, 1);
    // The count is compared with its starting value, because the creator already holds references.
    // The nine codes from 9 to 17 add one each, and clearing gives them back.
    const int before = material->getReferenceCount();
    for (u32 pass = 9; pass <= 17; ++pass) smgr->registerNodeForRendering(node, material, nullptr, pass);
    EXPECT_EQ(material->getReferenceCount(), before + 9);
    smgr->ClearRenderLists();
    EXPECT_EQ(material->getReferenceCount(), before);
}

TEST_F(RenderListTest, ANodeRegisteredTwiceIsDrawnTwiceAndTheListStaysAsRegistered) {
    JournalNode* node = add("n", -1);
    // The data pointers are plain numbers that are handed through to render() and noted there,
    // never followed. They tell the two entries of the same node apart.
    smgr->registerNodeForRendering(node, nullptr, reinterpret_cast<void*>(3), 9);
    smgr->registerNodeForRendering(node, nullptr, reinterpret_cast<void*>(4), 9);
    // The last argument decides whether the list is emptied after drawing. With false both entries
    // stay and could be drawn again.
    smgr->DrawNodeList(4, smgr->RoadSolidNodeList, false);
    EXPECT_EQ(journal, (std::vector<std::string>{"n@4", "n@4"}));
    EXPECT_EQ(node->rendered, (std::vector<u32>{3, 4}));
    EXPECT_EQ(smgr->RoadSolidNodeList.size(), 2u);
    // Outside a draw there is no current or next entry. Had they kept pointing into the list, they
    // would dangle once it is emptied.
    EXPECT_EQ(smgr->getCurrentRenderEntry(), nullptr);
    EXPECT_EQ(smgr->getNextRenderEntry(), nullptr);
    smgr->DrawNodeList(4, smgr->RoadSolidNodeList, true);
    EXPECT_TRUE(smgr->RoadSolidNodeList.empty());
}

TEST_F(RenderListTest, DefaultAndTransparentOrders) {
    auto low = makeMaterial(driver, 1);
    auto high = makeMaterial(driver, 2);
    ASSERT_NE(low->getHashCode(), high->getHashCode());
    // The key is a hash, so the number given to makeMaterial does not tell which of the two is
    // lower. Swapping makes the names true before the expected order relies on them.
    if (low->getHashCode() > high->getHashCode()) std::swap(low, high);
    JournalNode* a = add("a", -1);
    JournalNode* b = add("b", -1);
    JournalNode* madeFirst = a;
    JournalNode* madeSecond = b;
    a->vertexCount = 30;
    b->vertexCount = 10;

    // Sort key first (larger first), then no material (the node made first
    // first), then material key, then the vertex count.
    smgr->registerNodeForRendering(a, high, nullptr, 9, nullptr, 0);
    // The entries are registered out of order on purpose, so that no part of the expected result
    // could come from registration order.
    smgr->registerNodeForRendering(madeSecond, nullptr, nullptr, 9, nullptr, 0);
    smgr->registerNodeForRendering(a, low, nullptr, 9, nullptr, 0);
    smgr->registerNodeForRendering(b, low, nullptr, 9, nullptr, 0);
    smgr->registerNodeForRendering(madeFirst, nullptr, nullptr, 9, nullptr, 0);
    smgr->registerNodeForRendering(b, high, nullptr, 9, nullptr, 5);
    smgr->SortRenderLists();
    std::vector<std::pair<zorvex::scene::ISceneNode*, zorvex::video::CMaterial*>> order;
    for (const auto& e : smgr->RoadSolidNodeList) order.emplace_back(e.Node, e.Material);
    using P = std::pair<zorvex::scene::ISceneNode*, zorvex::video::CMaterial*>;
    // Key 5 puts b first although its material is the higher one. Among the entries with key 0 the
    // two without material lead, then the low material with 10 vertices before 30, and the high
    // material comes last.
    EXPECT_EQ(order, (std::vector<P>{{b, high.get()},
                                     {madeFirst, nullptr},
                                     {madeSecond, nullptr},
                                     {b, low.get()},
                                     {a, low.get()},
                                     {a, high.get()}}));

    // Transparent: sort key, then the farther first.
    const zorvex::core::vector3df near(0.f, 0.f, 10.f), far(0.f, 0.f, 90.f);
    // The third entry is near but has sort key 1, so it beats the far one with key 0. Distance
    // decides between the two that are left: 90 before 10.
    smgr->registerNodeForRendering(a, low, nullptr, 17, &near, 0);
    smgr->registerNodeForRendering(b, low, nullptr, 17, &far, 0);
    smgr->registerNodeForRendering(a, low, nullptr, 17, &near, 1);
    smgr->SortRenderLists();
    ASSERT_EQ(smgr->MenuTransparentNodeList.size(), 3u);
    EXPECT_EQ(smgr->MenuTransparentNodeList[0].SortKey, 1);
    EXPECT_FLOAT_EQ(smgr->MenuTransparentNodeList[1].Distance, 90.f);
    EXPECT_FLOAT_EQ(smgr->MenuTransparentNodeList[2].Distance, 10.f);
}

// Solid entries, the game's and the engine's, are ordered by their materials'
// keys as they are when the lists are sorted: a material that changes
// technique after its entry was queued sorts by the technique it then
// renders.
TEST_F(RenderListTest, SolidEntriesSortByTheMaterialKeysOfTheSortingTime) {
    video::CMaterialRenderer::SPassDesc passes[2];
    // The two techniques differ in one render state field, which is enough to give a material
    // another key when it switches between them.
    passes[0].RenderState.setField(0, 0xF, 2);
    passes[1].RenderState.setField(0, 0xF, 0);
    video::CMaterialRenderer::STechniqueDesc techniques[2];
    techniques[0].Name = "first";
    techniques[1].Name = "second";
    techniques[0].PassCount = techniques[1].PassCount = 1;
    techniques[0].Passes = &passes[0];
    techniques[1].Passes = &passes[1];
    const auto renderer =
        video::CMaterialRenderer::allocate(driver, 901, "two keys", techniques, 2, 0, nullptr, 0, 0, nullptr);
    // A spare material is used to learn both keys, since a hash does not say beforehand which
    // technique is lower. The first key has to be read before the technique is changed.
    const auto probe = video::CMaterial::allocate(renderer);
    const u32 key0 = probe->getHashCode();
    ASSERT_TRUE(probe->setTechnique(1));
    ASSERT_NE(key0, probe->getHashCode());
    // `lower` is the technique with the lower key.
    const zorvex::u8 lower = probe->getHashCode() < key0 ? 1 : 0;
    JournalNode* a = add("a", -1);
    JournalNode* b = add("b", -1);
    a->vertexCount = 30;
    b->vertexCount = 10;
    // Pass 9 reaches a list of the game and pass 4 the engine's solid list, so both are held to
    // the same rule.
    for (u32 pass : {9u, 4u}) {
        const auto changing = video::CMaterial::allocate(renderer);
        const auto steady = video::CMaterial::allocate(renderer);
        // 1 - lower is the technique with the higher key. Both materials start there, so the later
        // change moves a's material down and a to the front.
        ASSERT_TRUE(changing->setTechnique(zorvex::u8(1 - lower)));
        ASSERT_TRUE(steady->setTechnique(zorvex::u8(1 - lower)));
        // Queued with equal keys, which would put b (fewer vertices) first.
        smgr->registerNodeForRendering(a, changing, nullptr, pass, nullptr, 0);
        smgr->registerNodeForRendering(b, steady, nullptr, pass, nullptr, 0);
        // From here a has the lower key and must lead in spite of its 30 vertices. If keys were
        // kept from registration, the tie would be broken by vertex count and b would lead.
        ASSERT_TRUE(changing->setTechnique(lower));
        smgr->SortRenderLists();
        const auto& list = pass == 9 ? smgr->RoadSolidNodeList : smgr->GetSolidList();
        ASSERT_EQ(list.size(), 2u) << pass;
        EXPECT_EQ(list[0].Node, a) << pass;
        EXPECT_EQ(list[1].Node, b) << pass;
    }
}

// The road band's decals (a car's shadow, the floor's reflection objects)
// register without a material, so nothing but their nodes orders them. The
// node made second lies below the one made first here, as the heap may put
// them.
TEST_F(RenderListTest, EntriesWithoutMaterialDrawInTheOrderTheirNodesWereMadeWhereverTheyLie) {
    // One buffer holds both nodes, so their addresses are known: the first made lies in the upper
    // half. Ordering by address would draw "second" first.
    alignas(JournalNode) unsigned char storage[2 * sizeof(JournalNode)];
    JournalNode* first = new (storage + sizeof(JournalNode)) JournalNode("first", &journal);
    JournalNode* second = new (storage) JournalNode("second", &journal);
    for (u32 pass : {9u, 10u}) {
        // The node made second is also registered first. Address and registration order both speak
        // against the expected result, which leaves the order of making as the one that can
        // produce it.
        for (JournalNode* node : {second, first}) {
            // The nodes are not added to the scene graph, so they are given their manager by hand.
            node->setSceneManager(smgr);
            smgr->registerNodeForRendering(node, nullptr, reinterpret_cast<void*>(1), pass, nullptr, 0x7fffffff);
        }
    }
    smgr->SortRenderLists();
    // Both lists are emptied as they are drawn, so that no entry still points to a node when the
    // destructors below run.
    smgr->DrawNodeList(4, smgr->RoadSolidNodeList, true);
    smgr->DrawNodeList(4, smgr->RoadTransparentNodeList, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"first@4", "second@4", "first@4", "second@4"}));
    // Never handed to the scene graph: their one reference ends with them.
    first->~JournalNode();
    second->~JournalNode();
}

TEST_F(RenderListTest, OverlayAndInfiniteOverlayListsKeepRegistrationOrder) {
    JournalNode* a = add("a", -1);
    JournalNode* b = add("b", -1);
    const zorvex::core::vector3df near(0.f, 0.f, 1.f), far(0.f, 0.f, 99.f);
    smgr->registerNodeForRendering(a, nullptr, nullptr, 15, &near, 0);
    // This entry has the larger sort key and the larger distance, so it would come first under
    // either of the sorted orders. Finding a in front shows that sorting leaves the two lists
    // alone.
    smgr->registerNodeForRendering(b, nullptr, nullptr, 15, &far, 9);
    smgr->registerNodeForRendering(a, nullptr, nullptr, 16, nullptr, 0);
    smgr->registerNodeForRendering(b, nullptr, nullptr, 16, nullptr, 9);
    smgr->SortRenderLists();
    EXPECT_EQ(smgr->InfiniteOverlayNodeList[0].Node, a);
    EXPECT_EQ(smgr->OverlaySolidNodeList[0].Node, a);
}

using AdaptiveTest = RenderListTest;

TEST_F(AdaptiveTest, EmptyListChangesNeitherPassNorSwitch) {
    // Pass 7 and a raised switch are values that drawing would replace, so finding them unchanged
    // proves that an empty list returns before touching either.
    smgr->setCurrentRenderPass(7);
    driver->setFeatureFlag(zorvex::video::EVFF_BATCHING, true);
    smgr->DrawNodeListAdaptive(4, smgr->RoadSolidNodeList, false);
    smgr->DrawNodeListAdaptive(8, smgr->MenuTransparentNodeList, false);
    EXPECT_EQ(smgr->getCurrentRenderPass(), 7u);
    EXPECT_TRUE(driver->getFeatureFlag(zorvex::video::EVFF_BATCHING));
}

// A node that notes the batching switch as it is drawn.
class SwitchNode : public JournalNode {
public:
    SwitchNode(std::string name, std::vector<std::string>* journal) : JournalNode(std::move(name), journal) {}
    void render(void* data) override {
        JournalNode::render(data);
        // The switch is read while the node is being drawn, because its state after the whole list
        // would not tell which entries were merged.
        switches.push_back(getSceneManager()->getVideoDriver()->getFeatureFlag(zorvex::video::EVFF_BATCHING));
    }
    // Shared by the nodes, so the values line up in drawing order across them. It has to be
    // cleared before each case.
    static std::vector<bool> switches;
};
std::vector<bool> SwitchNode::switches;

TEST_F(AdaptiveTest, MergesRunsOfSmallEntriesOfOneMaterial) {
    // Signed, because it is compared and mixed with vertex counts that are signed. The check below
    // guards against a limit that turns zero or negative in the cast, which would make "too big"
    // meaningless.
    const zorvex::s32 limit = zorvex::s32(driver->getMaxBatchVertices());
    ASSERT_GT(limit, 0);
    auto m1 = makeMaterial(driver, 1);
    auto m1b = makeMaterial(driver, 1);  // another material, same key
    auto m2 = makeMaterial(driver, 2);
    struct Case {
        const char* name;
        std::vector<std::pair<zorvex::s32, zorvex::video::CMaterial*>> entries;
        std::vector<bool> switches;
    };
    // A run needs at least two neighbours with equal material keys that each fit the limit. In
    // "too big" the large middle entry parts the two small ones, so each stands alone and the
    // switch stays off throughout. In "too big ends a run" the first two have already formed a
    // pair, giving true, true, false.
    const Case cases[] = {
        {"one material", {{10, m1.get()}, {10, m1.get()}, {10, m1.get()}}, {true, true, true}},
        {"same key", {{10, m1.get()}, {10, m1b.get()}}, {true, true}},
        {"different keys", {{10, m1.get()}, {10, m2.get()}}, {false, false}},
        {"run then single", {{10, m1.get()}, {10, m1.get()}, {10, m2.get()}}, {true, true, false}},
        {"too big", {{10, m1.get()}, {limit + 1, m1.get()}, {10, m1.get()}}, {false, false, false}},
        {"too big ends a run", {{10, m1.get()}, {10, m1.get()}, {limit + 1, m1.get()}}, {true, true, false}},
        {"no material", {{10, nullptr}, {10, nullptr}}, {false, false}},
        {"last alone", {{10, m1.get()}}, {false}},
    };
    for (const Case& c : cases) {
        smgr->ClearRenderLists();
        driver->setFeatureFlag(zorvex::video::EVFF_BATCHING, false);
        SwitchNode::switches.clear();
        std::vector<zorvex::scene::ISceneNode*> nodes;
        for (const auto& [count, material] : c.entries) {
            auto* node = new SwitchNode("s", &journal);
            smgr->getRootSceneNode()->addChild(node);
            node->drop();
            node->vertexCount = count;
            smgr->registerNodeForRendering(node, material, nullptr, 9, nullptr, 0);
            nodes.push_back(node);
        }
        // The list is drawn without sorting first, so the neighbours are exactly those written in
        // the table.
        smgr->DrawNodeListAdaptive(4, smgr->RoadSolidNodeList, false);
        EXPECT_EQ(SwitchNode::switches, c.switches) << c.name;
        EXPECT_EQ(smgr->getCurrentRenderPass(), 4u);
        for (auto* node : nodes) node->remove();
    }
}

TEST_F(RenderListTest, DumpPrintsTheListWithEachEntrysMesh) {
    JournalNode* a = add("first", -1);
    // The same node also goes into another list, which must not appear in the output: the dump
    // prints just the list it is given. An empty list still gets its header, with size 0.
    smgr->registerNodeForRendering(a, nullptr, nullptr, 9);
    smgr->registerNodeForRendering(a, nullptr, nullptr, 14);
    testing::internal::CaptureStdout();
    smgr->DumpRenderList("RoadSolidNodeList", smgr->RoadSolidNodeList);
    smgr->DumpRenderList("Empty", smgr->MenuTransparentNodeList);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " ---------- List RoadSolidNodeList , size = 1----------\n"
              "0. Node name = first; mesh name = No mesh node found!\n"
              " ---------- List Empty , size = 0----------\n");
}

TEST_F(RenderListTest, ClearingEmptiesEveryListTheShadowListsToo) {
    JournalNode* node = add("n", -1);
    // Codes 0 to 17 fill the engine's lists as well as the game's. Cameras, lights, sky boxes and
    // shadows are not part of sizes(), so they are checked one by one below.
    for (u32 pass = 0; pass <= 17; ++pass) smgr->registerNodeForRendering(node, nullptr, nullptr, pass);
    smgr->ClearRenderLists();
    EXPECT_EQ(sizes(), std::vector<size_t>(11, 0));
    EXPECT_TRUE(smgr->GetCameraList().empty());
    EXPECT_TRUE(smgr->GetLightList().empty());
    EXPECT_TRUE(smgr->GetSkyBoxList().empty());
    // Passes 5 to 7 are never drawn here: kept, they would grow every frame.
    EXPECT_EQ(smgr->ShadowListSizes(), (std::vector<size_t>{0, 0, 0}));
}

} // namespace
