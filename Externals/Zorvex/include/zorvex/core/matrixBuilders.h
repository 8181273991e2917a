/*
 * Builds each matrix from zeroes and then writes the elements its form needs. In the perspective
 * forms m[11] copies view z into w, so the divide by w shrinks distant points; the orthographic
 * and view forms keep w at 1 through m[15].
 */
#pragma once
// Projection and view matrices of the camera (row vectors, translation in
// elements 12 to 14; projected depth 0 at the near plane and 1 at the far
// plane). Every builder writes all 16 elements and clears the identity flag.
#include <cmath>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::core {

namespace detail {
template <class T>
CMatrix4<T> zeroMatrix()
{
  CMatrix4<T> m(CMatrix4<T>::EM4CONST_NOTHING);
  for (u32 i = 0; i < 16; ++i)
    m[i] = T(0);
  m.setDefinitelyIdentityMatrix(false);
  return m;
}
} // namespace detail

template <class T>
CMatrix4<T> buildProjectionMatrixPerspectiveFov(T fieldOfViewRadians, T aspectRatio, T zNear, T zFar)
{
  // A 90 degree field of view gives h = 1, and an aspect ratio of 2 then gives w = 0.5.
  const f64 h = 1.0 / std::tan(f64(fieldOfViewRadians) * 0.5);
  const f64 w = h / f64(aspectRatio);
  CMatrix4<T> m = detail::zeroMatrix<T>();
  m[0] = T(w);
  m[5] = T(h);
  // With zNear 1 and zFar 5 this is 1.25 and m[14] is -1.25, so depth (1.25 * z - 1.25) / z is 0
  // at z = 1 and 1 at z = 5.
  m[10] = zFar / (zFar - zNear);
  m[11] = T(1);
  m[14] = (-zNear) * zFar / (zFar - zNear);
  return m;
}

template <class T>
CMatrix4<T> buildProjectionMatrixPerspectiveFovInfinity(T fieldOfViewRadians, T aspectRatio, T zNear)
{
  const f64 h = 1.0 / std::tan(f64(fieldOfViewRadians) * 0.5);
  const f64 w = h / f64(aspectRatio);
  CMatrix4<T> m = detail::zeroMatrix<T>();
  m[0] = T(w);
  m[5] = T(h);
  // The limit of the finite form as zFar grows: depth becomes 1 - zNear / z.
  m[10] = T(1);
  m[11] = T(1);
  m[14] = -zNear;
  return m;
}

template <class T>
CMatrix4<T> buildProjectionMatrixOrtho(T widthOfViewVolume, T heightOfViewVolume, T zNear, T zFar)
{
  CMatrix4<T> m = detail::zeroMatrix<T>();
  m[0] = T(2) / widthOfViewVolume;
  m[5] = T(2) / heightOfViewVolume;
  m[10] = T(1) / (zFar - zNear);
  m[14] = zNear / (zNear - zFar);
  m[15] = T(1);
  return m;
}

template <class T>
CMatrix4<T> buildCameraLookAtMatrix(const vector3d<T>& position, const vector3d<T>& target,
                                    const vector3d<T>& upVector)
{
  auto unit = [](vector3d<T> v) {
    const T lengthSQ = v.getLengthSQ();
    // A zero vector stays zero, which avoids a division by zero.
    if (lengthSQ != T(0))
      v *= T(1) / T(std::sqrt(lengthSQ));
    return v;
  };
  const vector3d<T> z = unit(target - position);
  const vector3d<T> x = unit(z.crossProduct(upVector));
  // Needs no scaling when x and z are perpendicular unit vectors.
  const vector3d<T> y = x.crossProduct(z);
  CMatrix4<T> m = detail::zeroMatrix<T>();
  m[0] = x.X;
  m[1] = y.X;
  m[2] = z.X;
  m[4] = x.Y;
  m[5] = y.Y;
  m[6] = z.Y;
  m[8] = x.Z;
  m[9] = y.Z;
  m[10] = z.Z;
  // These three dot products put the camera position at the view-space origin.
  m[12] = -x.dotProduct(position);
  m[13] = -y.dotProduct(position);
  m[14] = -z.dotProduct(position);
  m[15] = T(1);
  return m;
}

} // namespace zorvex::core
