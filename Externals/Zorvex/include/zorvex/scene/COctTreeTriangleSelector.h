#pragma once
// A triangle selector that sorts its mesh's triangles once into an octree, so
// that box and segment queries visit only the parts of space they touch. The
// triangle count and the all-triangles query stay those of the flat array.
#include <memory>

#include "zorvex/scene/CTriangleSelector.h"

namespace zorvex::scene {

class COctTreeTriangleSelector : public CTriangleSelector
{
public:
  // Builds the tree at once and logs how long that took (nothing for a mesh
  // without triangles). A node is split only while it holds more than
  // minimalPolysPerNode triangles.
  COctTreeTriangleSelector(const boost::intrusive_ptr<IMesh>& mesh, ISceneNode* node, s32 minimalPolysPerNode,
                           bool worldSpaceTriangles = false);
  ~COctTreeTriangleSelector() override;

  using CTriangleSelector::getTriangles;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::aabbox3d<f32>& box, const core::matrix4* transform = nullptr) override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::matrix4* transform = nullptr) override;

  // The number of nodes built, the root included (0 without triangles).
  s32 getNodeCount() const { return NodeCount; }

  struct SOctTreeNode
  {
    // The triangles kept here: those of the subtree that fit no child.
    TriangleArray Triangles;
    // Child i covers the octant between the centre and corner i (bit 2 upper
    // x, bit 0 upper y, bit 1 upper z); null where it holds no triangle.
    std::unique_ptr<SOctTreeNode> Children[8];
    // Around every triangle of the subtree.
    core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
  };
  const SOctTreeNode* getRoot() const { return Root.get(); }

private:
  void build(SOctTreeNode& node);
  // Both walks return false once the output is full.
  bool collectInBox(const SOctTreeNode& node);
  bool collectOnLine(const SOctTreeNode& node);

  std::unique_ptr<SOctTreeNode> Root;
  s32 NodeCount = 0;
  s32 MinimalPolysPerNode;
};

} // namespace zorvex::scene
