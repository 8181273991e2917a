// Empty and dummy-transformation nodes.
#include "zorvex/scene/CEmptySceneNode.h"

#include <cmath>

#include "zorvex/core/memory.h"

namespace zorvex::scene {

CEmptySceneNode::CEmptySceneNode(s32 id) : ISceneNode(id)
{
  setAutomaticCulling(EAC_OFF);
}

void CEmptySceneNode::render(void*) {}

// The copy takes over the id. Box is copied here, next to what cloneMembers handles.
ISceneNode* CEmptySceneNode::clone()
{
  CEmptySceneNode* copy = new (memory::EMH_DEFAULT) CEmptySceneNode(getID());
  copy->cloneMembers(this);
  copy->Box = Box;
  return copy;
}

CDummyTransformationSceneNode::CDummyTransformationSceneNode(s32 id) : IDummyTransformationSceneNode(id)
{
  setAutomaticCulling(EAC_OFF);
}

void CDummyTransformationSceneNode::render(void*) {}

ISceneNode* CDummyTransformationSceneNode::clone()
{
  CDummyTransformationSceneNode* copy = new (memory::EMH_DEFAULT) CDummyTransformationSceneNode(getID());
  copy->cloneMembers(this);
  copy->Matrix = Matrix;
  copy->Box = Box;
  return copy;
}

// Keeps the matrix itself and also splits it into position, rotation and scale. Elements 12 to 14
// hold the translation, and the first three rows hold the axes.
void CDummyTransformationSceneNode::setRelativeTransformationMatrix(const core::CMatrix4<f32>& m)
{
  Matrix = m;
  setPosition(core::vector3df(m[12], m[13], m[14]));

  f32 x, y, z, w;
  // The branches pick a quaternion component that is large enough to divide by, then get the
  // others from it. The identity has trace 3, so s is 2, w is 1 and x, y and z are 0.
  const f32 trace = m[0] + m[5] + m[10];
  if (trace > 0.f) {
    const f32 s = std::sqrt(trace + 1.f);
    const f32 k = 0.5f / s;
    w = 0.5f * s;
    x = (m[9] - m[6]) * k;
    y = (m[2] - m[8]) * k;
    z = (m[4] - m[1]) * k;
  } else if (m[0] > m[5] && m[0] > m[10]) {
    // A half turn about X has the diagonal 1, -1, -1 and trace -1, so it lands here: s is 2, x is
    // 1 and w is 0.
    const f32 s = std::sqrt(m[0] + 1.f - m[5] - m[10]);
    const f32 k = 0.5f / s;
    x = 0.5f * s;
    y = (m[1] + m[4]) * k;
    z = (m[8] + m[2]) * k;
    w = (m[9] - m[6]) * k;
  } else if (m[5] > m[10]) {
    const f32 s = std::sqrt(m[5] + 1.f - m[0] - m[10]);
    const f32 k = 0.5f / s;
    y = 0.5f * s;
    x = (m[1] + m[4]) * k;
    z = (m[6] + m[9]) * k;
    w = (m[2] - m[8]) * k;
  } else {
    const f32 s = std::sqrt(m[10] + 1.f - m[0] - m[5]);
    const f32 k = 0.5f / s;
    z = 0.5f * s;
    x = (m[2] + m[8]) * k;
    y = (m[6] + m[9]) * k;
    w = (m[4] - m[1]) * k;
  }
  core::quaternion rotation(x, y, z, w);
  rotation.normalize();
  setRotation(rotation);

  // Each scale is the length of an axis row, so a row of (0, 2, 0) gives 2 whichever way it
  // points.
  setScale(core::vector3df(core::vector3df(m[0], m[1], m[2]).getLength(),
                           core::vector3df(m[4], m[5], m[6]).getLength(),
                           core::vector3df(m[8], m[9], m[10]).getLength()));
}

} // namespace zorvex::scene
