// The k-d tree of boxed elements and the groupings of a draw's triangles.
#include "zorvex/scene/BatchGrouping.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>

namespace zorvex::core {

namespace {

// Tree placement, distances, cells and cluster assignment all use this midpoint; an element's
// extent matters only for equality and for cluster boxes.
vector3d<f32> centre(const aabbox3d<f32>& b)
{
    return vector3d<f32>((b.MinEdge.X + b.MaxEdge.X) * 0.5f, (b.MinEdge.Y + b.MaxEdge.Y) * 0.5f,
                         (b.MinEdge.Z + b.MaxEdge.Z) * 0.5f);
}

// Left squared because comparisons need no root; anything compared with it must be squared too.
f32 squaredDistance(const vector3d<f32>& a, const vector3d<f32>& b)
{
    const f32 x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return x * x + y * y + z * z;
}

// Gives 0 for 0, 1 for 1 and 3 for 6. For a power of two, the result minus one is its exponent.
u32 bitLength(u32 v)
{
    u32 n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

} // namespace

bool SEqPredicate::operator()(const SKdElement& a, const SKdElement& b) const
{
    return a.first == b.first && a.second.MinEdge.X == b.second.MinEdge.X &&
           a.second.MinEdge.Y == b.second.MinEdge.Y && a.second.MinEdge.Z == b.second.MinEdge.Z &&
           a.second.MaxEdge.X == b.second.MaxEdge.X && a.second.MaxEdge.Y == b.second.MaxEdge.Y &&
           a.second.MaxEdge.Z == b.second.MaxEdge.Z;
}

// ---------------------------------------------------------------------------
// CKdTree

CKdTree::CKdTree(u32 depth, const aabbox3d<f32>& box) : Depth(depth), Box(box)
{
    // The root halves the box along X, and each level below moves on to the next axis.
    Root.Axis = 0;
    Root.Split = (box.MinEdge.X + box.MaxEdge.X) * 0.5f;
}

void CKdTree::add(const SKdElement& element)
{
    addElemInternal(element, Root, Depth, Box);
    ++Count;
}

void CKdTree::remove(const SKdElement& element)
{
    removeElemInternal(element, Root);
}

const SKdElement* CKdTree::findFarthest() const
{
    const SKdElement* out = nullptr;
    // Starts below zero so that an element exactly at the centre, at distance 0, can still be
    // chosen. An empty tree returns null.
    f32 best = -1.f;
    findFarthestElemInternal(out, best, Root);
    return out;
}

void CKdTree::findKNearest(u32 k, const SKdElement& query, std::vector<SKdElement>& out) const
{
    if (k == 0)
        return;
    std::priority_queue<SKdDistance> queue;
    u32 remaining = k;
    f32 worst = 0.f;
    findKNearestElemsInternal(remaining, query, queue, Root, worst);
    // The heap has its largest distance on top, so neighbours are appended farthest first.
    // Existing entries in out are kept.
    while (!queue.empty()) {
        out.push_back(*queue.top().Element);
        queue.pop();
    }
}

void CKdTree::addElemInternal(const SKdElement& element, SKdNode& node, u32 remainingDepth,
                              const aabbox3d<f32>& cell)
{
    SKdNode* n = &node;
    aabbox3d<f32> box = cell;
    const vector3d<f32> c = centre(element.second);
    // Descends the full depth, creating children as needed, so elements sit only in nodes at the
    // bottom level. With depth 0 the root holds everything.
    for (u32 r = remainingDepth; r != 0; --r) {
        const u32 a = n->Axis;
        const u32 childAxis = (a + 1) % 3;
        // A centre exactly on the split goes right. Removal and the nearest search use the same
        // test and must stay in step, or they would look in the wrong branch.
        const bool left = n->Split > c[a];
        SKdNode*& child = left ? n->Left : n->Right;
        if (!child) {
            Pool.emplace_back();
            // Children are raw pointers into Pool, so growing it must not move existing nodes.
            child = &Pool.back();
            child->Axis = u8(childAxis);
            // The box is not yet narrowed here, which does no harm because the child splits along
            // a different axis. For a cell of X 0..8 and Y 0..4, the root splits at 4 and its
            // children at 2.
            child->Split = (box.MinEdge[childAxis] + box.MaxEdge[childAxis]) * 0.5f;
        }
        if (left)
            box.MaxEdge[a] = n->Split;
        else
            box.MinEdge[a] = n->Split;
        n = child;
    }
    n->Elements.push_back(element);
}

void CKdTree::removeElemInternal(const SKdElement& element, SKdNode& node)
{
    SKdNode* n = &node;
    const vector3d<f32> c = centre(element.second);
    for (;;) {
        // Retraces the path taken by addElemInternal; emptied nodes stay in the tree.
        SKdNode* child = n->Split > c[n->Axis] ? n->Left : n->Right;
        if (!child)
            break;
        n = child;
    }
    std::vector<SKdElement>& v = n->Elements;
    const SEqPredicate equal;
    std::size_t kept = 0;
    // Compacts the survivors to the front and drops every equal entry, so Count falls by the
    // number actually removed, which may be zero.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!equal(v[i], element))
            v[kept++] = v[i];
    Count -= u32(v.size() - kept);
    v.resize(kept);
}

void CKdTree::findFarthestElemInternal(const SKdElement*& out, f32& best, const SKdNode& node) const
{
    if (node.Left || node.Right) {
        if (node.Left)
            findFarthestElemInternal(out, best, *node.Left);
        if (node.Right)
            findFarthestElemInternal(out, best, *node.Right);
        return;
    }
    // Distance is measured from the centre of the tree's box, not from the mean of its elements.
    // The result points into a node's vector and does not survive a removal there.
    const vector3d<f32> middle = centre(Box);
    for (const SKdElement& e : node.Elements) {
        const f32 d = squaredDistance(centre(e.second), middle);
        if (d > best) {
            best = d;
            out = &e;
        }
    }
}

void CKdTree::findKNearestElemsInternal(u32& remaining, const SKdElement& query,
                                        std::priority_queue<SKdDistance>& queue, const SKdNode& node,
                                        f32& worst) const
{
    const vector3d<f32> q = centre(query.second);
    if (node.Left || node.Right) {
        const u32 a = node.Axis;
        const bool nearLeft = node.Split > q[a];
        const SKdNode* nearChild = nearLeft ? node.Left : node.Right;
        const SKdNode* farChild = nearLeft ? node.Right : node.Left;
        // The near side goes first, so that worst is already small when the far side is
        // considered.
        if (nearChild)
            findKNearestElemsInternal(remaining, query, queue, *nearChild, worst);
        const f32 planeDistance = (q[a] - node.Split) * (q[a] - node.Split);
        // The far side is skipped only once all k places are filled and the splitting plane is no
        // closer than the worst match. With the query at 3 and the split at 5, the plane distance
        // is 4: a worst of 3 skips it, a worst of 6 searches it.
        if (remaining == 0 && !(worst > planeDistance))
            return;
        if (farChild)
            findKNearestElemsInternal(remaining, query, queue, *farChild, worst);
        return;
    }
    for (const SKdElement& e : node.Elements) {
        const f32 d = squaredDistance(centre(e.second), q);
        if (remaining > 0) {
            queue.push({d, &e});
            if (d > worst)
                worst = d;
            --remaining;
        } else if (d < queue.top().Distance) {
            queue.pop();
            queue.push({d, &e});
            worst = queue.top().Distance;
        }
    }
}

// ---------------------------------------------------------------------------
// Groupings

u32 hashCellKey(s32 x, s32 y, s32 z)
{
    // Three 32-bit numbers take at most 33 characters with their signs, so the text and its
    // terminator fit.
    char text[40];
    const int length = std::snprintf(text, sizeof(text), "%d%d%d", x, y, z);
    u32 h = 0;
    for (int i = 0; i < length; ++i) {
        const u32 c = u32(s32(s8(text[i])));
        h ^= (h << 6) + (h >> 2) + 0x9e3779b9u + c;
    }
    return h;
}

void groupElementsByCell(SGroupMap& groups, const std::vector<SKdElement>& elements, const vector3d<f32>& cellSize)
{
    auto cell = [](f32 value, f32 size) -> s32 {
        // A zero size switches grouping off along that axis by putting everything in cell 0.
        if (size == 0.f)
            return 0;
        const f32 q = value / size;
        // Outside the 32-bit range the cell is the range's end.
        if (!(q > -2147483648.f))
            return q != q ? 0 : INT32_MIN;
        if (!(q < 2147483648.f))
            return INT32_MAX;
        // Truncates towards zero: with size 10, the value 25 falls in cell 2, and both 5 and -5 in
        // cell 0.
        return s32(q);
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const vector3d<f32> c = centre(elements[i].second);
        // Stores positions in elements, whereas groupElementsByNearest stores each element's own
        // first value.
        groups[hashCellKey(cell(c.X, cellSize.X), cell(c.Y, cellSize.Y), cell(c.Z, cellSize.Z))].push_back(u32(i));
    }
}

void groupElementsByNearest(SGroupMap& groups, const std::vector<SKdElement>& elements, u32 groupSize,
                            const aabbox3d<f32>& box)
{
    if (elements.empty())
        return;
    if (groupSize == 0) {
        // Nothing to cut by: one group of everything.
        std::vector<u32>& all = groups[0];
        for (const SKdElement& e : elements)
            all.push_back(e.first);
        return;
    }
    // The depth follows the expected number of groups: 1000 elements with groupSize 300 give 10,
    // so the tree gets 4 levels. The 64-bit factor keeps the product from overflowing 32 bits.
    CKdTree tree(bitLength(u32((3ull * elements.size()) / groupSize)), box);
    for (const SKdElement& e : elements)
        tree.add(e);
    // A groupSize below 3 gives k = 0, and each group then consists of its seed alone.
    const u32 k = groupSize / 3;
    std::vector<SKdElement> nearest;
    for (u32 g = 0; tree.getCount() != 0; ++g) {
        const SKdElement* farthest = tree.findFarthest();
        if (!farthest)
            break;
        // Copied because the removal below changes the vector that farthest points into. Removing
        // the seed also keeps it out of its own neighbours and guarantees that the loop makes
        // progress.
        const SKdElement seed = *farthest;
        tree.remove(seed);
        nearest.clear();
        tree.findKNearest(k, seed, nearest);
        std::vector<u32>& group = groups[g];
        group.push_back(seed.first);
        for (const SKdElement& e : nearest) {
            tree.remove(e);
            group.push_back(e.first);
        }
    }
}

void scatterSeedPoints(u32 depth, const aabbox3d<f32>& box, std::vector<vector3d<f32>>& out, u32 axis,
                       u32& remaining)
{
    // Halves the box depth times, cycling through the axes, and puts one random point in each
    // final cell until remaining runs out. Depth 2 with remaining 3 fills three of the four
    // quarters and leaves the last one empty.
    if (remaining == 0)
        return;
    if (depth > 0) {
        const f32 middle = (box.MinEdge[axis] + box.MaxEdge[axis]) * 0.5f;
        aabbox3d<f32> lower = box, upper = box;
        lower.MaxEdge[axis] = middle;
        upper.MinEdge[axis] = middle;
        scatterSeedPoints(depth - 1, lower, out, (axis + 1) % 3, remaining);
        scatterSeedPoints(depth - 1, upper, out, (axis + 1) % 3, remaining);
        return;
    }
    const f32 r1 = f32(std::rand()), r2 = f32(std::rand()), r3 = f32(std::rand());
    const f32 unit = 1.f / 2147483648.f;
    const vector3d<f32> extent = box.MaxEdge - box.MinEdge;
    out.push_back(vector3d<f32>(box.MinEdge.X + r3 * unit * extent.X, box.MinEdge.Y + r2 * unit * extent.Y,
                                box.MinEdge.Z + r1 * unit * extent.Z));
    --remaining;
}

void groupElementsByKMeans(SGroupMap& groups, const std::vector<SKdElement>& elements, u32 clusterCount,
                           const aabbox3d<f32>& box)
{
    if (elements.empty())
        return;
    u32 f = 1;
    // Rounds the cluster count up to a power of two, so 5 becomes 8 and 0 becomes 1. The upper
    // limit stops the shift from overflowing to zero and looping forever.
    while (f < clusterCount && f < 0x80000000u)
        f <<= 1;
    const u32 e = bitLength(f) - 1;
    // The average number of elements per cluster, at least 1 because it is a divisor during
    // reseeding. 100 elements in 8 clusters give 12.
    const u32 q = std::max<u32>(1, u32(elements.size() / f));

    std::vector<vector3d<f32>> centroids, previous;
    // Effectively no limit: the depth alone decides, giving exactly f starting points.
    u32 all = 0xffffffffu;
    scatterSeedPoints(e, box, centroids, 0, all);
    previous = centroids;

    std::vector<u32> assignment(elements.size(), 0);
    std::vector<u32> counts(f);
    std::vector<aabbox3d<f32>> boxes(f);
    u32 convergences = 0;
    for (;;) {
        for (u32 c = 0; c < f; ++c) {
            counts[c] = 0;
            boxes[c].setEmpty();
        }
        std::vector<vector3d<f32>> sums(f, vector3d<f32>(0.f, 0.f, 0.f));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const vector3d<f32> p = centre(elements[i].second);
            u32 best = 0;
            f32 bestDistance = FLT_MAX;
            for (u32 c = 0; c < centroids.size(); ++c) {
                const f32 d = squaredDistance(p, centroids[c]);
                // The strict comparison gives ties to the lower cluster index.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
            assignment[i] = best;
            ++counts[best];
            boxes[best].addInternalBox(elements[i].second);
            sums[best] += p;
        }
        bool emptyCluster = false;
        for (u32 c = 0; c < f && c < centroids.size(); ++c) {
            // An empty cluster has no mean, so its centroid stays put and the flag leads to a
            // reseed.
            if (counts[c] == 0)
                emptyCluster = true;
            else
                centroids[c] = sums[c] / f32(counts[c]);
        }
        f32 movement = 0.f;
        // Stops summing once the threshold is passed, since only the comparison with 0.01 matters.
        for (u32 c = 0; c < centroids.size() && movement <= 0.01f; ++c)
            movement += squaredDistance(centroids[c], previous[c]);
        previous = centroids;
        // Ordinary refinement continues while centroids still move and every cluster has elements.
        if (movement > 0.01f && !emptyCluster)
            continue;
        // The fifth arrival here ends the loop, which allows four reseeds at most. It leaves
        // before reseeding, so assignment matches the last full pass.
        if (++convergences >= 5)
            break;
        // Reseed: clusters get seeds in proportion to their share, the rest over the whole box.
        centroids.clear();
        u32 placed = 0;
        for (u32 c = 0; c < f && placed < f; ++c) {
            // With q = 12, a cluster of 40 elements earns 3 seeds inside its own box and one of 10
            // earns none.
            const u32 b = counts[c] / q;
            if (b == 0)
                continue;
            u32 seeds = std::min(b, f - placed);
            u32 pf = 1;
            while (pf < seeds)
                pf <<= 1;
            const u32 before = seeds;
            scatterSeedPoints(bitLength(pf) - 1, boxes[c], centroids, 0, seeds);
            // scatterSeedPoints counts seeds down by reference, so the difference is the number
            // really placed.
            placed += before - seeds;
        }
        // Fills up to f centroids again, because the next pass expects one per cluster.
        u32 rest = f - placed;
        if (rest) {
            u32 pf = 1;
            while (pf < rest)
                pf <<= 1;
            scatterSeedPoints(bitLength(pf) - 1, box, centroids, 0, rest);
        }
        // Makes the reseeded points the new baseline, so movement is not measured against the old
        // centroids.
        previous = centroids;
    }
    // Clusters without elements get no entry in groups.
    for (std::size_t i = 0; i < elements.size(); ++i)
        groups[assignment[i]].push_back(u32(i));
}

} // namespace zorvex::core
