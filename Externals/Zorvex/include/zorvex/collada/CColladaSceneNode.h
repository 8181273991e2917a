#pragma once
// The nodes of a constructed .bdae scene that carry a record: the collada
// scene node (a grouping node that answers its record's ids, restores its
// record's transform and boxes the meshes below it), the billboard that
// turns towards the active camera, and the camera and light of camera and
// light records.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CLightSceneNode.h"

namespace zorvex::collada {

constexpr u32 ESNT_COLLADA_NODE = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'n');
constexpr u32 ESNT_COLLADA_ROOT = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'r');
constexpr u32 ESNT_COLLADA_CAMERA = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'c');
constexpr u32 ESNT_COLLADA_MESH = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'm');
constexpr u32 ESNT_COLLADA_SKINNED_MESH = scene::makeSceneNodeTypeCode('d', 'a', 'e', 's');
constexpr u32 ESNT_COLLADA_MODULAR_SKINNED_MESH = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'M');

class CSceneNode : public scene::CEmptySceneNode, public IObject {
public:
    // With a record: its name, position, rotation and scale.
    CSceneNode(const CColladaDatabase& database, const RecordView<SNode>& node);

    // The record's id and scoped id; empty texts without a record.
    const char* getUID() const override;
    const char* getSID() const override;
    const void* getExtraData() const override;
    s32 getExtraDataValue() const override;
    // The text the first word of the extra record names.
    const char* getExtraDataText() const override;
    u32 getType() const override { return ESNT_COLLADA_NODE; }
    // The record's transform again; children (of any class) too when recursive.
    void resetToInitialTransformation(bool recursive) override;
    // The box of the collada nodes and meshes below, each in this node's space.
    virtual void recalculateBoundingBox();

    const RecordView<SNode>& getRecord() const { return m_node; }
    const core::aabbox3d<f32>& getOwnBox() const { return Box; }
    void setOwnBox(const core::aabbox3d<f32>& box) { Box = box; }

protected:
    void setTransformFromRecord();

    RecordView<SNode> m_node;
};

class CBillboardSceneNode : public CSceneNode {
public:
    using CSceneNode::CSceneNode;

    // Faces the active camera: T x R x P x relative, P the parent's rotation
    // and scale, T its translation; a parent outside the view leaves the node
    // and its children as they were.
    void updateAbsolutePosition(bool recursive) override;
    // The own box transformed by the parent's absolute transformation.
    const core::aabbox3d<f32>& getTransformedBoundingBox() override;
    // A box that stays valid under any turn (or under turns about the axis).
    void recalculateBoundingBox() override;
};

class CCameraSceneNode : public scene::CCameraSceneNode, public IObject {
public:
    CCameraSceneNode(const CColladaDatabase& database, const RecordView<SCamera>& camera);
    ~CCameraSceneNode() override;

    // Looks at the target node, or 100 units down its local -Z axis.
    bool onRegisterSceneNode() override;
    const char* getUID() const override { return m_id; }
    u32 getType() const override { return ESNT_COLLADA_CAMERA; }
    const scene::ISceneNode* getTargetNode() const override { return m_target; }
    scene::ISceneNode* getTargetNode() override { return m_target; }
    // One reference held; the previous target released.
    void setTargetNode(scene::ISceneNode* target);
    const RecordView<SCamera>& getRecord() const { return m_camera; }

private:
    scene::ISceneNode* m_target = nullptr;
    RecordView<SCamera> m_camera;
};

class CLightSceneNode : public scene::CLightSceneNode, public IObject {
public:
    CLightSceneNode(const CColladaDatabase& database, const RecordView<SLight>& light);

    // The record's id (the object id stays empty).
    const char* getUID() const override;
    const RecordView<SLight>& getRecord() const { return m_light; }

private:
    RecordView<SLight> m_light;
};

} // namespace zorvex::collada
