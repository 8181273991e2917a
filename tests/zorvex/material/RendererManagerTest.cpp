// The renderer registry: unique names, id reuse, removal against holders,
// renaming, shared materials and what the manager's end does to renderers
// held elsewhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MaterialTestUtil.h"
#include "zorvex/video/CMaterialRendererManager.h"

using namespace materialtest;

namespace {

// Exercises the renderer registry through ids, names and reference counts. The fixture's tests
// share one pattern: add() builds a renderer and registers it, then the test changes the registry
// and reads the result back by id, by name or through the renderer's properties. An id or built-in
// slot with nothing behind it reads as 0xFFFF, and a missing renderer or material as null. The
// last test creates a manager of its own, because it has to destroy it while the driver lives on.
class RendererManagerTest : public ::testing::Test
{
protected:
    DriverPtr driver = makeDriver();
    // Must stay declared after driver, since members are initialised in declaration order and this
    // one dereferences it.
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();

    // A renderer of one technique registered under name (null: generated).
    u16 add(const char* name = nullptr)
    {
        // The renderer is built with the next free id before registration takes that id, so the
        // two calls belong together.
        return manager.registerMaterialRenderer(
            makeRenderer(driver.get(), {}, {{"t", {{nullptr}}}}, {}, name, manager.getNextFreeId()));
    }
};

} // namespace

TEST_F(RendererManagerTest, UniqueNamesCarryIntoLongerSuffixes)
{
    // The generated names follow each other in the registry; the interesting
    // points are the first ones and the wraps after Z and AZ.
    std::vector<std::string> names;
    // Each name is registered before the next is generated, because a suffix only advances past
    // names already taken. The count is 733: the bare name, 26 one-letter suffixes, 676 more and
    // 30 beyond.
    for (int i = 0; i < 1 + 26 + 26 * 26 + 30; ++i)
        names.push_back(manager.getMaterialRendererName(add()));
    EXPECT_EQ(names[0], "MaterialRenderer");
    EXPECT_EQ(names[1], "MaterialRendererA");
    EXPECT_EQ(names[2], "MaterialRendererB");
    EXPECT_EQ(names[26], "MaterialRendererZ");
    EXPECT_EQ(names[27], "MaterialRendererAA");
    EXPECT_EQ(names[52], "MaterialRendererAZ");
    // Index 27 is AA, so index 52 is AZ. The next step gives BAA, not BA: the suffix grows by a
    // letter at this wrap.
    EXPECT_EQ(names[53], "MaterialRendererBAA");
    EXPECT_EQ(names[54], "MaterialRendererBAB");
}

TEST(UniqueName, FailsWhenNoSuffixFits)
{
    const auto allTaken = [](const char*) { return true; };
    // With every candidate taken, the search has to end in null instead of running on. The second
    // base name already has five characters, the same as the limit passed.
    EXPECT_EQ(core::detail::createUniqueName("abc", 5, allTaken), nullptr);
    EXPECT_EQ(core::detail::createUniqueName("abcde", 5, allTaken), nullptr);
    // Treats "abc" and "abcA" as taken, which leaves "abcB" as the first free candidate. The
    // caller owns the returned array.
    char* free = core::detail::createUniqueName("abc", 5, [](const char* n) { return std::strcmp(n, "abcA") <= 0; });
    ASSERT_NE(free, nullptr);
    EXPECT_STREQ(free, "abcB");
    delete[] free;
}

TEST_F(RendererManagerTest, LookupsAndIdReuseLowestFirst)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(add(), i);
    EXPECT_EQ(manager.getMaterialRendererCount(), 6);
    EXPECT_EQ(manager.getMaterialRendererID("MaterialRendererB"), 2);
    EXPECT_EQ(manager.getMaterialRendererID("nope"), 0xFFFF);
    EXPECT_EQ(manager.getMaterialRenderer(6), nullptr);
    EXPECT_EQ(manager.getMaterialRenderer(0xFFFF), nullptr);
    EXPECT_EQ(manager.getMaterialInstance(0xFFFF), nullptr);

    // Ids 0 to 5 are in use. Removing 3 leaves a hole that the next registration fills, after
    // which the next free id is 6 again.
    ASSERT_TRUE(manager.removeMaterialRenderer(3));
    EXPECT_EQ(manager.getMaterialRenderer(3), nullptr);
    EXPECT_FALSE(manager.removeMaterialRenderer(3));
    EXPECT_EQ(manager.getNextFreeId(), 3);
    EXPECT_EQ(add("again"), 3);
    EXPECT_EQ(manager.getNextFreeId(), 6);
    // Removing the last id cuts the vector.
    ASSERT_TRUE(manager.removeMaterialRenderer(5));
    EXPECT_EQ(manager.getHighestId(), 4);
}

TEST_F(RendererManagerTest, RemovalRefusedWhileHeldUnlessForced)
{
    const u16 id = add("held");
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(manager.getMaterialRenderer(id));
    EXPECT_FALSE(manager.removeMaterialRenderer(id));
    EXPECT_EQ(manager.removeUnusedMaterialRenderers(false), 0u);
    EXPECT_EQ(manager.getMaterialRendererID("held"), id);
    // Forcing only takes the renderer out of the registry; the material's own reference is
    // untouched.
    EXPECT_TRUE(manager.removeMaterialRenderer(id, true));
    EXPECT_EQ(manager.getMaterialRendererID("held"), 0xFFFF);
    // The material keeps its renderer alive.
    EXPECT_STREQ(material->getRenderer()->getName(), "held");
}

TEST_F(RendererManagerTest, RenameRefusesTakenNamesAndResetsProperties)
{
    const u16 a = add("a");
    const u16 b = add("b");
    manager.setBuiltInId(3, a);
    ASSERT_TRUE(manager.getMaterialInstance(a));
    // Set to a recognisable value so that the reset by the rename below can be seen.
    manager.getProperties(a)->TechniqueMapOffset = 4;
    // Neither a name held by another renderer nor an unregistered id may change anything, so "a"
    // must still resolve afterwards.
    EXPECT_FALSE(manager.renameMaterialRenderer(a, "b", false));
    EXPECT_FALSE(manager.renameMaterialRenderer(9, "c", false));
    EXPECT_EQ(manager.getMaterialRendererID("a"), a);

    EXPECT_TRUE(manager.renameMaterialRenderer(a, "c", false));
    EXPECT_EQ(manager.getMaterialRendererID("a"), 0xFFFF);
    EXPECT_EQ(manager.getMaterialRendererID("c"), a);
    EXPECT_EQ(manager.getMaterialRendererID("b"), b);
    const CMaterialRendererManager::SProperties* props = manager.getProperties(a);
    EXPECT_EQ(props->SharedMaterial, nullptr);
    EXPECT_EQ(props->TechniqueMapOffset, 0xFFFFFFFFu);
    // The rename also resets this index, which was 3, while slot 3 keeps pointing at the renderer.
    // Removal therefore has to free the slot even though the properties no longer record it.
    EXPECT_EQ(props->BuiltInIndex, 17);
    EXPECT_EQ(manager.getTechniqueMapOffset(a), 0xFFFFFFFFu);
    // The slot still names the renamed renderer, and its removal frees it.
    EXPECT_EQ(manager.getBuiltInId(3), a);
    ASSERT_TRUE(manager.removeMaterialRenderer(a));
    EXPECT_EQ(manager.getBuiltInId(3), 0xFFFF);
}

TEST_F(RendererManagerTest, SharedMaterialReleasedOnlyWhenNobodyElseHoldsIt)
{
    const u16 id = add("shared");
    // Two holders now exist, the manager's properties and this pointer, and a second request
    // returns the same material.
    boost::intrusive_ptr<CMaterial> first = manager.getMaterialInstance(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(manager.getMaterialInstance(id), first);

    // The caller holds the material: kept.
    manager.releaseSharedMaterial(id);
    EXPECT_TRUE(manager.getProperties(id)->SharedMaterial);
    first.reset();
    // Somebody holds the renderer (count 3): kept.
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.getMaterialRenderer(id);
    manager.releaseUnusedSharedMaterials();
    EXPECT_TRUE(manager.getProperties(id)->SharedMaterial);
    // Leaves the renderer held by the registry and the shared material, and that material held by
    // the manager alone.
    renderer.reset();
    // Counts 2 and 1: dropped.
    manager.releaseUnusedSharedMaterials();
    EXPECT_FALSE(manager.getProperties(id)->SharedMaterial);
    EXPECT_EQ(manager.getMaterialRenderer(id)->getReferenceCount(), 2); // registry and this temporary
}

TEST_F(RendererManagerTest, BuiltInSlotFreedOnRemoval)
{
    const u16 id = add("builtin");
    // Writes both directions, the slot's id and the renderer's BuiltInIndex.
    manager.setBuiltInId(5, id);
    EXPECT_EQ(manager.getBuiltInId(5), id);
    EXPECT_EQ(manager.getProperties(id)->BuiltInIndex, 5);
    ASSERT_TRUE(manager.removeMaterialRenderer(id));
    EXPECT_EQ(manager.getBuiltInId(5), 0xFFFF);
}

TEST(RendererManagerLifetime, DestructionCutsHeldRenderersOffTheDriver)
{
    DriverPtr driver = makeDriver();
    auto* manager = new CMaterialRendererManager(driver.get());
    boost::intrusive_ptr<CMaterialRenderer> held =
        makeRenderer(driver.get(), {}, {{"t", {{nullptr}}}}, {}, "held", manager->getNextFreeId());
    ASSERT_EQ(manager->registerMaterialRenderer(held), 0);
    ASSERT_EQ(held->getDriver(), driver.get());
    delete manager;
    // The renderer outlives its manager, so its driver and technique map pointers are cleared, and
    // the remaining count is the test's own reference.
    EXPECT_EQ(held->getDriver(), nullptr);
    EXPECT_EQ(held->getActiveTechniqueMap(), nullptr);
    EXPECT_EQ(held->getReferenceCount(), 1);
}
