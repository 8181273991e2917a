// The camera node, its view frustum and the frustum's corners.
#include "zorvex/scene/CCameraSceneNode.h"

#include <cmath>

#include "zorvex/core/matrixBuilders.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

// ---------------------------------------------------------------------------
// SViewFrustum

SViewFrustum::SViewFrustum()
{
  // The planes start out alike, so until setFrom runs any two of them are parallel and the corner
  // getters return the origin through the determinant test in intersectPlanes.
  for (core::plane3df& plane : planes)
    plane = core::plane3df(core::vector3df(0.f, 1.f, 0.f), -0.f);
}

// Finds the point shared by three planes, each read as dot(Normal, p) + D = 0. It picks a point q
// on the line where the first two meet, then slides along that line to the third. For x = 2, y =
// 3, z = 4 (D of -2, -3, -4) q is (2, 3, 0), t is 4 and the result is (2, 3, 4).
core::vector3df SViewFrustum::intersectPlanes(const core::plane3df& first, const core::plane3df& second,
                                              const core::plane3df& third)
{
  const core::vector3df& A = first.Normal;
  const core::vector3df& B = second.Normal;
  // The lengths stand in for dot(A, A) and dot(B, B), which holds for unit normals; setFrom scales
  // the planes before it asks for corners.
  const f64 a = A.getLength();
  const f64 b = B.getLength();
  const f64 c = A.dotProduct(B);
  const f64 det = a * b - c * c;
  // Nearly parallel planes have no usable common line. The caller cannot tell this origin from a
  // real corner at the origin.
  if (std::fabs(det) < 1e-8)
    return core::vector3df(0.f, 0.f, 0.f);
  const f32 fa = f32((b * -f64(first.D) + c * f64(second.D)) / det);
  const f32 fb = f32((a * -f64(second.D) + c * f64(first.D)) / det);
  const core::vector3df q = A * fa + B * fb;
  const core::vector3df v = A.crossProduct(B);
  const f32 s = third.Normal.dotProduct(v);
  if (s == 0.f)
    return core::vector3df(0.f, 0.f, 0.f);
  const f32 t = -(third.Normal.dotProduct(q) + third.D) / s;
  return q + v * t;
}

core::vector3df SViewFrustum::getFarLeftUp() const
{
  return intersectPlanes(planes[VF_FAR_PLANE], planes[VF_TOP_PLANE], planes[VF_LEFT_PLANE]);
}

core::vector3df SViewFrustum::getFarRightUp() const
{
  return intersectPlanes(planes[VF_FAR_PLANE], planes[VF_TOP_PLANE], planes[VF_RIGHT_PLANE]);
}

core::vector3df SViewFrustum::getFarLeftDown() const
{
  return intersectPlanes(planes[VF_FAR_PLANE], planes[VF_BOTTOM_PLANE], planes[VF_LEFT_PLANE]);
}

core::vector3df SViewFrustum::getFarRightDown() const
{
  return intersectPlanes(planes[VF_FAR_PLANE], planes[VF_BOTTOM_PLANE], planes[VF_RIGHT_PLANE]);
}

// Needs a current cameraPosition as well as current planes. In a perspective view the near corners
// lie between the eye and the far corners, so these five points bound them too.
void SViewFrustum::recalculateBoundingBox()
{
  boundingBox.reset(cameraPosition);
  boundingBox.addInternalPoint(getFarLeftUp());
  boundingBox.addInternalPoint(getFarRightUp());
  boundingBox.addInternalPoint(getFarLeftDown());
  boundingBox.addInternalPoint(getFarRightDown());
}

void SViewFrustum::setFrom(const core::CMatrix4<f32>& m)
{
  // Points are row vectors, so clip x, y, z and w are dot products with columns 0 to 3. Each plane
  // restates one clip condition: x <= w becomes column 3 minus column 0. The near plane is column
  // 2 alone because depth starts at 0, not at -w.
  planes[VF_FAR_PLANE] = core::plane3df(m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]);
  planes[VF_NEAR_PLANE] = core::plane3df(m[2], m[6], m[10], m[14]);
  planes[VF_LEFT_PLANE] = core::plane3df(m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]);
  planes[VF_RIGHT_PLANE] = core::plane3df(m[3] - m[0], m[7] - m[4], m[11] - m[8], m[15] - m[12]);
  planes[VF_BOTTOM_PLANE] = core::plane3df(m[3] + m[1], m[7] + m[5], m[11] + m[9], m[15] + m[13]);
  planes[VF_TOP_PLANE] = core::plane3df(m[3] - m[1], m[7] - m[5], m[11] - m[9], m[15] - m[13]);
  for (core::plane3df& plane : planes) {
    // The raw planes are positive inside the view. The negative factor turns the normals outwards,
    // so inside points get negative distances, and also gives the unit length that intersectPlanes
    // relies on.
    const f32 scale = -1.f / plane.Normal.getLength();
    plane.Normal *= scale;
    plane.D *= scale;
  }
  recalculateBoundingBox();
}

// ---------------------------------------------------------------------------
// CCameraSceneNode

CCameraSceneNode::CCameraSceneNode(s32 id, const core::vector3df& position, const core::vector3df& lookAt,
                                   bool infiniteFar)
    : ICameraSceneNode(id, position), Target(lookAt), InfiniteFar(infiniteFar)
{
  buildProjection();
  setAutomaticCulling(EAC_OFF);
}

// The orthogonal test comes first, so InfiniteFar has no effect on an orthographic camera. The
// orthographic extents are full sizes: a half height of 5 with an aspect of 2 gives 20 by 10.
void CCameraSceneNode::buildProjection()
{
  core::CMatrix4<f32>& projection = ViewArea.Matrices[SViewFrustum::ETS_PROJECTION];
  if (isOrthogonal())
    projection = core::buildProjectionMatrixOrtho(2.f * OrthoHalfHeight * Aspect, 2.f * OrthoHalfHeight, ZNear,
                                                  ZFar);
  else if (InfiniteFar)
    projection = core::buildProjectionMatrixPerspectiveFovInfinity(Fovy, Aspect, ZNear);
  else
    projection = core::buildProjectionMatrixPerspectiveFov(Fovy, Aspect, ZNear, ZFar);
}

void CCameraSceneNode::rebuildProjectionMatrix()
{
  buildProjection();
}

// The given matrix lasts until something rebuilds the projection, such as setZNear or setAspect,
// which overwrites it from the stored fields. Those fields are not derived from the matrix.
void CCameraSceneNode::setProjectionMatrix(const core::CMatrix4<f32>& projection, bool orthogonal)
{
  IsOrthogonal = orthogonal;
  ViewArea.Matrices[SViewFrustum::ETS_PROJECTION] = projection;
}

const core::CMatrix4<f32>& CCameraSceneNode::getProjectionMatrix() const
{
  return ViewArea.Matrices[SViewFrustum::ETS_PROJECTION];
}

const core::CMatrix4<f32>& CCameraSceneNode::getViewMatrix() const
{
  return ViewArea.Matrices[SViewFrustum::ETS_VIEW];
}

// Like the other setters, this refreshes the projection alone; the combined matrix and the frustum
// planes follow at the next updateMatrices.
void CCameraSceneNode::setZNear(f32 value)
{
  ZNear = value;
  rebuildProjectionMatrix();
}

void CCameraSceneNode::setZFar(f32 value)
{
  ZFar = value;
  rebuildProjectionMatrix();
}

// The value is replaced by the render target's ratio when the scene manager changes or attributes
// are read.
void CCameraSceneNode::setAspect(f32 value)
{
  Aspect = value;
  rebuildProjectionMatrix();
}

void CCameraSceneNode::setFovy(f32 value)
{
  Fovy = value;
  rebuildProjectionMatrix();
}

void CCameraSceneNode::setInfiniteFar(bool on)
{
  InfiniteFar = on;
  rebuildProjectionMatrix();
}

void CCameraSceneNode::setOrthoHalfHeight(f32 value)
{
  OrthoHalfHeight = value;
  rebuildProjectionMatrix();
}

// Offers the event to the animators in list order and stops at the first one that consumes it.
bool CCameraSceneNode::OnEvent(const SEvent& event)
{
  if (!InputReceiverEnabled)
    return false;
  for (ISceneNodeAnimator* animator : getAnimators())
    if (animator && animator->isEventReceiverEnabled() && animator->onEvent(event))
      return true;
  return false;
}

// The order matters: the combined matrix needs the new view matrix, and the frustum needs the
// combined matrix.
void CCameraSceneNode::updateMatrices()
{
  const core::vector3df position = getAbsolutePosition();
  core::vector3df direction = Target - position;
  if (direction.getLengthSQ() != 0.f)
    direction.normalize();
  core::vector3df up = UpVector;
  if (up.getLengthSQ() != 0.f)
    up.normalize();
  // An up vector parallel to the viewing direction gives the look-at matrix no sideways axis.
  // Looking straight down with up (0, 1, 0) makes dot 1, so up becomes (0.5, 1, 0). Just the local
  // copy is bent; UpVector stays as set.
  const f32 dot = std::fabs(up.dotProduct(direction));
  if (dot + 1e-6f >= 1.f && dot - 1e-6f <= 1.f)
    up.X += 0.5f;

  core::CMatrix4<f32>& view = ViewArea.Matrices[SViewFrustum::ETS_VIEW];
  view = core::buildCameraLookAtMatrix(position, Target, up);

  const core::CMatrix4<f32>& projection = ViewArea.Matrices[SViewFrustum::ETS_PROJECTION];
  core::CMatrix4<f32>& combined = ViewArea.Matrices[SViewFrustum::ETS_VIEW_PROJECTION];
  // With row vectors the view is applied first, hence view times projection and not the reverse.
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) {
      f32 sum = 0.f;
      for (u32 k = 0; k < 4; ++k)
        sum += view[r * 4 + k] * projection[k * 4 + c];
      combined[r * 4 + c] = sum;
    }
  // The elements were written one by one, so the identity flag is cleared to keep readers from
  // skipping them.
  combined.setDefinitelyIdentityMatrix(false);

  core::CMatrix4<f32>& inverse = ViewArea.Matrices[SViewFrustum::ETS_VIEW_INVERSE];
  inverse = view;
  // The identity is its own inverse, so the copy made above is already the answer.
  if (!inverse.getDefinitelyIdentityMatrix())
    inverse.makeInverse();

  updateViewFrustum();
}

void CCameraSceneNode::updateViewFrustum()
{
  // The position must be stored before setFrom, whose bounding box starts from it.
  ViewArea.cameraPosition = getAbsolutePosition();
  ViewArea.setFrom(ViewArea.Matrices[SViewFrustum::ETS_VIEW_PROJECTION]);
}

// Any camera that gets here has its matrices refreshed, but the active one alone is queued to send
// them to the driver in render.
bool CCameraSceneNode::onRegisterSceneNode()
{
  updateMatrices();
  if (SceneManager && SceneManager->getActiveCamera() == this)
    SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_CAMERA, nullptr, 0x7FFFFFFF);
  return true;
}

void CCameraSceneNode::render(void*)
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver)
    return;
  driver->setTransform(2, ViewArea.Matrices[SViewFrustum::ETS_PROJECTION]);
  driver->setTransform(0, ViewArea.Matrices[SViewFrustum::ETS_VIEW]);
}

// The box is in world space, being built from the absolute position and from planes of the
// view-projection matrix.
const core::aabbox3d<f32>& CCameraSceneNode::getBoundingBox() const
{
  return ViewArea.boundingBox;
}

void CCameraSceneNode::remove()
{
  // The active role is given up before the base class removes the node, so the manager is not left
  // with a removed camera.
  if (SceneManager && SceneManager->getActiveCamera() == this)
    SceneManager->setActiveCamera(nullptr);
  ISceneNode::remove();
}

f32 CCameraSceneNode::aspectFromRenderTarget() const
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver)
    return 1.3333334f;
  const core::dimension2d<s32>& size = driver->getCurrentRenderTargetSize();
  // A target without area (none bound yet, a window folded to nothing)
  // has no shape to follow: its ratio would poison the projection.
  if (size.Width <= 0 || size.Height <= 0)
    return 1.3333334f;
  // The casts come before the division: 1280 by 720 gives 1.7777778, where integers would give 1.
  return f32(size.Width) / f32(size.Height);
}

void CCameraSceneNode::onSceneManagerChanged()
{
  Aspect = aspectFromRenderTarget();
  rebuildProjectionMatrix();
  updateViewFrustum();
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  ISceneNode::serializeAttributes(out, options);
  out->addVector3d("Target", Target);
  out->addVector3d("UpVector", UpVector);
  out->addFloat("Fovy", Fovy);
  out->addFloat("Aspect", Aspect);
  out->addFloat("ZNear", ZNear);
  out->addFloat("ZFar", ZFar);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  ISceneNode::deserializeAttributes(in, options);
  Target = in->getVector3d("Target");
  UpVector = in->getVector3d("UpVector");
  Fovy = in->getFloat("Fovy");
  // The stored aspect is not read back. The current render target decides, so a camera saved in
  // one window shape fits another.
  Aspect = aspectFromRenderTarget();
  ZNear = in->getFloat("ZNear");
  ZFar = in->getFloat("ZFar");
  rebuildProjectionMatrix();
  updateViewFrustum();
}

} // namespace zorvex::scene
