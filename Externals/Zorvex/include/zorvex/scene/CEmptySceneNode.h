#pragma once
// Nodes that draw nothing: the empty node groups others under one
// transformation; the dummy-transformation node also keeps a relative
// matrix that, when set, is decomposed into position, rotation and scale.
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::scene {

constexpr u32 ESNT_EMPTY = makeSceneNodeTypeCode('e', 'm', 't', 'y');
constexpr u32 ESNT_DUMMY_TRANSFORMATION = makeSceneNodeTypeCode('d', 'm', 'm', 'y');
constexpr u32 ESNT_SCENE_MANAGER = makeSceneNodeTypeCode('s', 'm', 'g', 'r');

class CEmptySceneNode : public ISceneNode
{
public:
  explicit CEmptySceneNode(s32 id = -1);

  void render(void* renderData) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  u32 getType() const override { return ESNT_EMPTY; }
  // Always a plain empty node, also for nodes of derived kinds.
  ISceneNode* clone() override;

protected:
  core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};

class IDummyTransformationSceneNode : public ISceneNode
{
public:
  using ISceneNode::ISceneNode;
  virtual core::CMatrix4<f32>& getRelativeTransformationMatrix() = 0;
  virtual void setRelativeTransformationMatrix(const core::CMatrix4<f32>& matrix) = 0;
};

class CDummyTransformationSceneNode : public IDummyTransformationSceneNode
{
public:
  explicit CDummyTransformationSceneNode(s32 id = -1);

  void render(void* renderData) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  u32 getType() const override { return ESNT_DUMMY_TRANSFORMATION; }
  ISceneNode* clone() override;

  core::CMatrix4<f32>& getRelativeTransformationMatrix() override { return Matrix; }
  // Stores the matrix and sets position, rotation and scale from it.
  void setRelativeTransformationMatrix(const core::CMatrix4<f32>& matrix) override;

private:
  core::CMatrix4<f32> Matrix;
  core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};

} // namespace zorvex::scene
