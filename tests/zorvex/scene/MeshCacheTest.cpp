/*
 * Checks the heap sort against reference orderings, then the mesh cache whose name lookup needs
 * sorted entries. The fixture gives each cache test a new null driver and an empty cache, so
 * indices and counts start from zero. Tests add, rename, remove or build meshes, then read the
 * effect back through name, index and reference count. Lookups lower-case the name they are given,
 * and a mesh can be addressed by its animated mesh or by its frame 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zorvex/core/heapsort.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CMeshCache.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

using AnimatedPtr = boost::intrusive_ptr<IAnimatedMesh>;

// A new mesh starts with a count of zero, so the returned handle holds its only reference. Tests
// that count references build on this.
AnimatedPtr animatedMesh()
{
  boost::intrusive_ptr<IMesh> frame(new CMesh);
  return new SAnimatedMesh(frame);
}

class MeshCacheTest : public ::testing::Test
{
protected:
  // Passing false adopts the reference the object is created with instead of adding one; with true
  // the counts would stay one too high and the objects would leak. Driver stands first because
  // Cache is constructed from it.
  boost::intrusive_ptr<video::CNullDriver> Driver{video::createNullDriver(nullptr, {64, 64}), false};
  boost::intrusive_ptr<CMeshCache> Cache{new CMeshCache(Driver.get()), false};
};

} // namespace

TEST(HeapSort, SortsLikeTheStandardSort)
{
  const std::vector<std::vector<int>> cases = {
      {}, {1}, {2, 1}, {3, 1, 2}, {5, 5, 1, 5}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {4, -1, 7, 7, 0, 12, -5, 3, 3}};
  for (std::vector<int> values : cases) {
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    core::heapsort(values.data(), s32(values.size()));
    EXPECT_EQ(values, expected);
  }
}

// The sort is not stable; equal keys end in the order that sinking by
// pairwise swaps gives, which render lists and the cache rely on.
TEST(HeapSort, EqualKeysEndWhereSwappingLeavesThem)
{
  using Item = std::pair<int, int>; // key, tag
  // Only the key is compared, so the tags show where equal keys ended up.
  auto less = [](const Item& a, const Item& b) { return a.first < b.first; };
  // Elements are numbered from 1 and max is one past the last. With 40 items max is 41: element 20
  // has the single child 40, because 41 fails the second bound.
  auto swapSink = [&](Item* array, s32 element, s32 max) {
    while (2 * element < max) {
      s32 j = 2 * element;
      if (j + 1 < max && less(array[j - 1], array[j]))
        ++j;
      // An equal child also stops the sinking, which decides the final order of equal keys.
      if (!less(array[element - 1], array[j - 1]))
        return;
      std::swap(array[j - 1], array[element - 1]);
      element = j;
    }
  };
  std::vector<Item> values;
  // The keys repeat 0, 2, 4, 1, 3, giving eight items for each key, and the tag is the starting
  // position.
  for (int i = 0; i < 40; ++i)
    values.push_back({(i * 7) % 5, i});
  std::vector<Item> expected = values;
  const s32 size = s32(expected.size());
  // Builds the heap from the last parent back to the root: for 40 items i starts at 19, which is
  // element 20.
  for (s32 i = (size - 1) / 2; i >= 0; --i)
    swapSink(expected.data(), i + 1, size + 1);
  // Moves the largest item behind the shrinking heap, then sinks the new root among the i items
  // left.
  for (s32 i = size - 1; i > 0; --i) {
    std::swap(expected[0], expected[size_t(i)]);
    swapSink(expected.data(), 1, i + 1);
  }
  core::heapsort(values.data(), size, less);
  EXPECT_EQ(values, expected);
}

TEST_F(MeshCacheTest, NamesAreLowerCasedAndSorted)
{
  EXPECT_EQ(Cache->getReferenceCount(), 1);
  auto car = animatedMesh();
  Cache->addMesh("Meshes/Car.BDAE", car);
  EXPECT_EQ(Cache->findMesh("meshes/car.bdae"), car);
  EXPECT_EQ(Cache->findMesh("MESHES/CAR.BDAE"), car);
  EXPECT_STREQ(Cache->getMeshName(car), "meshes/car.bdae");
  // One reference is the local handle, the other belongs to the cache.
  EXPECT_EQ(car->getReferenceCount(), 2);

  auto z = animatedMesh(), b = animatedMesh(), m = animatedMesh();
  Cache->clear();
  Cache->addMesh("z", z);
  Cache->addMesh("b", b);
  Cache->addMesh("m", m);
  // The entries were added as z, b, m and are kept as b, m, z.
  EXPECT_EQ(Cache->getMeshByIndex(0), b);
  EXPECT_EQ(Cache->findMesh("z"), z);
  EXPECT_EQ(Cache->findMesh("m"), m);
  EXPECT_EQ(Cache->findMesh("q"), nullptr);
  EXPECT_EQ(Cache->getMeshByIndex(Cache->getMeshCount()), nullptr);
  EXPECT_EQ(Cache->getMeshName(3), nullptr);

  // Adding a name twice keeps both.
  Cache->addMesh("m", b);
  EXPECT_EQ(Cache->getMeshCount(), 4u);
  // Which of two equal names a search finds is left open, so either mesh passes.
  EXPECT_TRUE(Cache->findMesh("m") == m || Cache->findMesh("m") == b);
}

// Bytes compare as signed values: \x80 is -128 and \xff is -1, so both come before 'a' (97). A
// prefix comes before the longer name, and equal names are not before each other.
TEST(MeshCacheOrder, SignedBytesAndPrefixes)
{
  struct Case
  {
    std::string A, B;
    bool Before;
  };
  const Case cases[] = {
      {"a", "ab", true}, {"ab", "a", false}, {"a", "a", false},
      {"\x80z", "az", true}, {"a\xff", "aa", true}, {"b", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMeshCache::sortsBefore(c.A.c_str(), c.B.c_str()), c.Before) << c.A << " / " << c.B;
}

// Adding lower-cases a name but renaming does not. Since a search lower-cases its argument, an
// entry renamed to "Upper" cannot be found by any spelling until it gets a lower-case name.
TEST_F(MeshCacheTest, RenameKeepsTheTextAsGiven)
{
  auto mesh = animatedMesh();
  Cache->addMesh("first", animatedMesh());
  Cache->addMesh("mesh", mesh);
  EXPECT_TRUE(Cache->renameMesh(mesh, "Upper"));
  EXPECT_EQ(Cache->findMesh("Upper"), nullptr);
  EXPECT_EQ(Cache->findMesh("upper"), nullptr);
  EXPECT_STREQ(Cache->getMeshName(mesh), "Upper");
  EXPECT_EQ(Cache->getMeshIndex(mesh), 0); // 'U' sorts before 'f'
  EXPECT_TRUE(Cache->renameMesh(mesh, "upper"));
  EXPECT_EQ(Cache->findMesh("UPPER"), mesh);

  // By frame-0 mesh and by index.
  const boost::intrusive_ptr<IMesh> frame = mesh->getMesh(0);
  EXPECT_TRUE(Cache->renameMesh(frame, "zz"));
  // Renaming sorts again: "zz" now follows "first", so the mesh moves from index 0 to 1.
  EXPECT_EQ(Cache->getMeshIndex(frame), 1);
  EXPECT_STREQ(Cache->getMeshName(frame), "zz");
  EXPECT_TRUE(Cache->renameMesh(0u, "aa"));
  // Two entries exist, so index 2 is one past the end and the rename reports failure, as it does
  // for a mesh that is not cached.
  EXPECT_FALSE(Cache->renameMesh(2u, "x"));
  EXPECT_FALSE(Cache->renameMesh(animatedMesh(), "x"));
}

TEST_F(MeshCacheTest, RemovingAndDroppingUnused)
{
  auto held = animatedMesh();
  // The temporary handle dies with the statement, leaving the cache as the only owner. That is
  // what makes the entry unused later, while 'c' is still held by the test.
  Cache->addMesh("a", animatedMesh());
  Cache->addMesh("b", animatedMesh());
  Cache->addMesh("c", held);
  Cache->addMesh("d", nullptr);
  Cache->removeMesh(animatedMesh()); // not cached
  Cache->removeMesh(AnimatedPtr());
  EXPECT_EQ(Cache->getMeshCount(), 4u);
  Cache->dropUnusedMeshes(); // the adjacent 'a' and 'b', and the empty entry
  ASSERT_EQ(Cache->getMeshCount(), 1u);
  EXPECT_EQ(Cache->getMeshByIndex(0), held);

  Cache->removeMesh(held->getMesh(0));
  EXPECT_EQ(Cache->getMeshCount(), 0u);
  EXPECT_EQ(held->getReferenceCount(), 1);
}

TEST_F(MeshCacheTest, GetOrCreateBuildsOnce)
{
  auto sphere = Cache->getOrCreateSphereMesh(0x60003, "ball", 1.f, 8, 8);
  ASSERT_TRUE(sphere);
  EXPECT_EQ(sphere->getFrameCount(), 1u);
  EXPECT_EQ(sphere->getMesh(0)->getReferenceCount(), 2); // the animated mesh and this temporary
  EXPECT_FLOAT_EQ(sphere->getBoundingBox().MaxEdge.Y, 1.f);
  EXPECT_EQ(sphere->getReferenceCount(), 2);
  // The name alone decides: the existing sphere comes back and the new radius and polygon counts
  // are ignored.
  EXPECT_EQ(Cache->getOrCreateSphereMesh(0x60003, "BALL", 2.f, 4, 4), sphere);
  EXPECT_EQ(Cache->getMeshCount(), 1u);

  EXPECT_FALSE(Cache->getOrCreateSphereMesh(0x60003, nullptr, 1.f, 8, 8));
  // Without images no terrain is built and no entry is left behind.
  EXPECT_FALSE(Cache->getOrCreateTerrainMesh("land", nullptr, nullptr, {1, 1}, 1.f, {1, 1}));
  EXPECT_EQ(Cache->getMeshCount(), 1u);
  // The name is looked up before the images matter, so even a mesh made by another builder is
  // returned.
  EXPECT_EQ(Cache->getOrCreateTerrainMesh("ball", nullptr, nullptr, {1, 1}, 1.f, {1, 1}), sphere);

  auto arrow = Cache->getOrCreateArrowMesh(0x60003, "arrow", video::SColor(0xFFFFFFFFu), video::SColor(0xFF0000FFu), 8,
                                           8, 2.f, 1.f, 0.1f, 0.3f);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->getMeshBufferCount(), 2u);
  auto hills = Cache->getOrCreateHillPlaneMesh(0x60003, "hills", {1, 1}, {2, 2}, nullptr, nullptr, 0.f, {1, 1}, {1, 1});
  ASSERT_TRUE(hills);
  EXPECT_EQ(Cache->getMeshCount(), 3u);
}
