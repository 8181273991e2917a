#pragma once
// Cutting one draw's triangles into spatial groups: a k-d tree over boxed
// elements, and grouping by grid cell, by nearest neighbours and by k-means.
// An element is {id, box}; distances are between box centres.
#include <deque>
#include <map>
#include <queue>
#include <utility>
#include <vector>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::core {

using SKdElement = std::pair<u32, aabbox3d<f32>>;

struct SKdNode
{
    std::vector<SKdElement> Elements;
    f32 Split = 0.f;
    SKdNode* Left = nullptr;
    SKdNode* Right = nullptr;
    u8 Axis = 0;
};

struct SKdDistance
{
    f32 Distance;
    const SKdElement* Element;
    bool operator<(const SKdDistance& other) const { return Distance < other.Distance; }
};

// Same id and all six box coordinates equal.
struct SEqPredicate
{
    bool operator()(const SKdElement& a, const SKdElement& b) const;
};

// A tree of fixed depth over a box: elements are stored only at the bottom
// depth; nodes are made on first need and never rebalanced.
class CKdTree
{
public:
    CKdTree(u32 depth, const aabbox3d<f32>& box);
    CKdTree(const CKdTree&) = delete;
    CKdTree& operator=(const CKdTree&) = delete;

    void add(const SKdElement& element);
    // Removes every stored element equal to it; the count falls by as many.
    void remove(const SKdElement& element);
    // The stored element farthest from the centre of the tree box (the first
    // found on ties); null when empty.
    const SKdElement* findFarthest() const;
    // Appends the (up to) k stored elements nearest to the query, farthest first.
    void findKNearest(u32 k, const SKdElement& query, std::vector<SKdElement>& out) const;

    u32 getCount() const { return Count; }
    u32 getDepth() const { return Depth; }
    const SKdNode& getRoot() const { return Root; }

    void addElemInternal(const SKdElement& element, SKdNode& node, u32 remainingDepth, const aabbox3d<f32>& cell);
    void removeElemInternal(const SKdElement& element, SKdNode& node);
    void findFarthestElemInternal(const SKdElement*& out, f32& best, const SKdNode& node) const;
    void findKNearestElemsInternal(u32& remaining, const SKdElement& query, std::priority_queue<SKdDistance>& queue,
                                   const SKdNode& node, f32& worst) const;

private:
    SKdNode Root;
    std::deque<SKdNode> Pool;
    u32 Depth;
    aabbox3d<f32> Box;
    u32 Count = 0;
};

using SGroupMap = std::map<u32, std::vector<u32>>;

// Groups by the hash of the decimal text of each centre's grid cell.
void groupElementsByCell(SGroupMap& groups, const std::vector<SKdElement>& elements, const vector3d<f32>& cellSize);
// Groups of the farthest remaining element and its groupSize / 3 nearest
// neighbours, keyed 0, 1, 2, ... A group size of 0 makes one group of all.
void groupElementsByNearest(SGroupMap& groups, const std::vector<SKdElement>& elements, u32 groupSize,
                            const aabbox3d<f32>& box);
// K-means into the smallest power of two not below clusterCount clusters.
void groupElementsByKMeans(SGroupMap& groups, const std::vector<SKdElement>& elements, u32 clusterCount,
                           const aabbox3d<f32>& box);
// Random points in the leaves of a regular subdivision of the box, lower
// halves first, while remaining is not 0.
void scatterSeedPoints(u32 depth, const aabbox3d<f32>& box, std::vector<vector3d<f32>>& out, u32 axis,
                       u32& remaining);

// The 32-bit key of a grid cell: the hash of its coordinates' decimal text.
u32 hashCellKey(s32 x, s32 y, s32 z);

} // namespace zorvex::core
