// The octree triangle selector: building the tree and walking it for box and
// segment queries.
#include "zorvex/scene/COctTreeTriangleSelector.h"

#include <cmath>
#include <cstdio>

#include "zorvex/core/log.h"
#include "zorvex/core/timer.h"

#include "SegmentBoxTest.h"

namespace zorvex::scene {

namespace {

// True only when the box is a point to within 0.000001 on all three axes; a flat or needle-shaped
// box can still be split.
bool isDegenerate(const core::aabbox3d<f32>& box)
{
  constexpr f32 tolerance = 0.000001f;
  const core::vector3df& lo = box.MinEdge;
  const core::vector3df& hi = box.MaxEdge;
  return hi.X >= lo.X - tolerance && hi.X <= lo.X + tolerance && hi.Y >= lo.Y - tolerance &&
         hi.Y <= lo.Y + tolerance && hi.Z >= lo.Z - tolerance && hi.Z <= lo.Z + tolerance;
}

bool contains(const core::aabbox3d<f32>& box, const core::vector3df& p)
{
  // Bounds are inclusive, so a point on the plane between two octants lies in both; in build the
  // octant tried first takes the triangle.
  return p.X >= box.MinEdge.X && p.X <= box.MaxEdge.X && p.Y >= box.MinEdge.Y && p.Y <= box.MaxEdge.Y &&
         p.Z >= box.MinEdge.Z && p.Z <= box.MaxEdge.Z;
}

bool overlaps(const core::aabbox3d<f32>& a, const core::aabbox3d<f32>& b)
{
  return a.MaxEdge.X >= b.MinEdge.X && a.MinEdge.X <= b.MaxEdge.X && a.MaxEdge.Y >= b.MinEdge.Y &&
         a.MinEdge.Y <= b.MaxEdge.Y && a.MaxEdge.Z >= b.MinEdge.Z && a.MinEdge.Z <= b.MaxEdge.Z;
}

using detail::segmentCrossesBox;

} // namespace

COctTreeTriangleSelector::COctTreeTriangleSelector(const boost::intrusive_ptr<IMesh>& mesh, ISceneNode* node,
                                                   s32 minimalPolysPerNode, bool worldSpaceTriangles)
    : CTriangleSelector(mesh, node, worldSpaceTriangles), MinimalPolysPerNode(minimalPolysPerNode)
{
  if (Triangles.empty())
    return;
  const u32 start = core::getRealTime();
  Root = std::make_unique<SOctTreeNode>();
  // The root takes a copy, since build moves triangles out of a node's list into its children,
  // while the selector's own list stays complete and still gives the total for the log.
  Root->Triangles = Triangles;
  build(*Root);
  const u32 end = core::getRealTime();
  char text[128];
  std::snprintf(text, sizeof(text), "Needed %ums to create OctTreeTriangleSelector.(%d nodes, %u polys)",
                end - start, NodeCount, u32(Triangles.size()));
  core::logText(text, ELL_INFORMATION);
}

COctTreeTriangleSelector::~COctTreeTriangleSelector() = default;

// Fits the box to the node's triangles, then hands each triangle lying wholly inside an octant to
// a child and recurses. The list must not be empty, as front is called on it. Each triangle ends
// up in one node only, so a query does not meet it twice.
void COctTreeTriangleSelector::build(SOctTreeNode& node)
{
  ++NodeCount;
  node.Box.reset(node.Triangles.front().pointA);
  for (const core::triangle3df& triangle : node.Triangles) {
    node.Box.addInternalPoint(triangle.pointA);
    node.Box.addInternalPoint(triangle.pointB);
    node.Box.addInternalPoint(triangle.pointC);
  }
  // Splitting needs more triangles than the limit: with a limit of 10, a node of 10 stays a leaf.
  if (isDegenerate(node.Box) || s32(node.Triangles.size()) <= MinimalPolysPerNode)
    return;

  const core::vector3df centre = (node.Box.MinEdge + node.Box.MaxEdge) * 0.5f;
  // Centre minus upper edge gives negative half sizes, so -half leads to the upper side. For x
  // from 0 to 10, the centre is 5 and half is -5: the upper corner is at 10, the lower at 0.
  const core::vector3df half = centre - node.Box.MaxEdge;
  TriangleArray keep;
  for (u32 i = 0; i < 8; ++i) {
    // Corner i: bit 2 upper x, bit 0 upper y, bit 1 upper z.
    const core::vector3df corner(centre.X + ((i & 4) ? -half.X : half.X), centre.Y + ((i & 1) ? -half.Y : half.Y),
                                 centre.Z + ((i & 2) ? -half.Z : half.Z));
    core::aabbox3d<f32> childBox(centre);
    childBox.addInternalPoint(corner);
    // A box a few float steps wide can have an octant as large as itself
    // (the centre rounds onto an edge); splitting it would never end.
    if (contains(childBox, node.Box.MinEdge) && contains(childBox, node.Box.MaxEdge))
      break;

    auto child = std::make_unique<SOctTreeNode>();
    keep.clear();
    for (const core::triangle3df& triangle : node.Triangles) {
      if (contains(childBox, triangle.pointA) && contains(childBox, triangle.pointB) &&
          contains(childBox, triangle.pointC))
        child->Triangles.push_back(triangle);
      else
        keep.push_back(triangle);
    }
    // What did not fit is offered to the following octants, and what fits none, such as a triangle
    // across the centre, remains in this node.
    node.Triangles.swap(keep);
    if (child->Triangles.empty())
      continue;
    build(*child);
    node.Children[i] = std::move(child);
  }
  node.Triangles.shrink_to_fit();
}

void COctTreeTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                            const core::aabbox3d<f32>& box, const core::matrix4* transform)
{
  // Must come first: the walk reads QueryBox, and the lines below read OutCapacity and OutCount.
  beginBoxQuery(triangles, arraySize, box, transform);
  if (Root && OutCapacity > 0)
    collectInBox(*Root);
  outTriangleCount = OutCount;
}

bool COctTreeTriangleSelector::collectInBox(const SOctTreeNode& node)
{
  // The box encloses the whole subtree, so a miss rules out all of it. True means carry on; false,
  // from a refused emit, unwinds the entire walk.
  if (!overlaps(QueryBox, node.Box))
    return true;
  for (const core::triangle3df& triangle : node.Triangles)
    if (meetsQueryBox(triangle) && !emit(triangle))
      return false;
  for (const auto& child : node.Children)
    if (child && !collectInBox(*child))
      return false;
  return true;
}

void COctTreeTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                            const core::line3d<f32>& line, const core::matrix4* transform)
{
  beginLineQuery(triangles, arraySize, line, transform);
  if (Root && OutCapacity > 0)
    collectOnLine(*Root);
  outTriangleCount = OutCount;
}

bool COctTreeTriangleSelector::collectOnLine(const SOctTreeNode& node)
{
  // QueryBox is the segment's box here.
  if (!overlaps(QueryBox, node.Box) || !segmentCrossesBox(QueryLine.start, QueryLine.end, node.Box))
    return true;
  // emit stands last so that only triangles passing both tests take up room in the output.
  for (const core::triangle3df& triangle : node.Triangles)
    if (meetsQueryBox(triangle) && crossedByQueryLine(triangle) && !emit(triangle))
      return false;
  for (const auto& child : node.Children)
    if (child && !collectOnLine(*child))
      return false;
  return true;
}

} // namespace zorvex::scene
