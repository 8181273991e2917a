#pragma once
// Stand-ins for the road batch nodes and the particle effect groups until
// the track geometry nodes and the particle effects are built: the road nodes
// are plain batch nodes (the reflection node an empty grouping node), the
// effect group follows its node and keeps its visible and emitting state;
// their calls are recorded.
#include <string>

#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"

class RoadGridSceneNode : public zorvex::scene::CBatchSceneNode {
public:
    RoadGridSceneNode(const boost::intrusive_ptr<zorvex::scene::CBatchMesh>& mesh, int gridX, int gridZ)
        : CBatchSceneNode(-1, mesh), m_gridX(gridX), m_gridZ(gridZ) {}
    int GetGridX() const { return m_gridX; }
    int GetGridZ() const { return m_gridZ; }

private:
    int m_gridX;
    int m_gridZ;
};

class RoadProjectedSceneNode : public RoadGridSceneNode {
public:
    using RoadGridSceneNode::RoadGridSceneNode;
};

class RoadReflectionSceneNode : public zorvex::scene::CEmptySceneNode {
public:
    RoadReflectionSceneNode() = default;
    // Finishes the set-up over the children moved under it (recorded).
    void PrepareChildren();
};

class EffectGroup {
public:
    EffectGroup() { Clear(); }
    virtual ~EffectGroup();
    void Clear();
    void SetParent(zorvex::scene::ISceneNode* node) { m_parent = node; }
    zorvex::scene::ISceneNode* GetParent() const { return m_parent; }
    // Loads the effect of that name from the effect library (recorded).
    bool Load(const char* name, int flags);
    const std::string& GetName() const { return m_name; }
    void StopEmitters(bool stop);
    void ResetEmitters(bool reset);
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    bool IsEmitting() const { return m_emitting; }

private:
    zorvex::scene::ISceneNode* m_parent = nullptr;
    std::string m_name;
    bool m_visible = true;
    bool m_emitting = true;
};
