#pragma once
// What a camera sees: six planes with outward normals (a point p lies
// outside a plane when normal . p + D > 0), the box around the camera
// position and the four far corners, and the camera's matrices.
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/plane3d.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::scene {

struct SViewFrustum
{
  enum VFPLANES
  {
    VF_FAR_PLANE = 0,
    VF_NEAR_PLANE,
    VF_LEFT_PLANE,
    VF_RIGHT_PLANE,
    VF_BOTTOM_PLANE,
    VF_TOP_PLANE,
    VF_PLANE_COUNT
  };

  // Matrix slots: the camera writes the view, the projection, their
  // combination (view applied first) and the inverse view.
  enum E_TRANSFORMATION_STATE
  {
    ETS_VIEW = 0,
    ETS_PROJECTION = 2,
    ETS_VIEW_PROJECTION = 3,
    ETS_VIEW_INVERSE = 4,
    ETS_COUNT = 6
  };

  SViewFrustum();

  // Planes from a combined view-projection matrix (normalised, pointing
  // out), then the box around the kept camera position and the far corners.
  void setFrom(const core::CMatrix4<f32>& matrix);
  // The box from the camera position and the four far corners.
  void recalculateBoundingBox();

  // Where the far plane meets the top or bottom and the left or right plane;
  // (0, 0, 0) when the three do not meet in one point.
  core::vector3df getFarLeftUp() const;
  core::vector3df getFarRightUp() const;
  core::vector3df getFarLeftDown() const;
  core::vector3df getFarRightDown() const;

  // The point common to three planes by the rule above.
  static core::vector3df intersectPlanes(const core::plane3df& first, const core::plane3df& second,
                                         const core::plane3df& third);

  core::vector3df cameraPosition;
  core::plane3df planes[VF_PLANE_COUNT];
  core::aabbox3d<f32> boundingBox;
  core::CMatrix4<f32> Matrices[ETS_COUNT];
};

} // namespace zorvex::scene
