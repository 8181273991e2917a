/*
 * Gives all emitter shapes one interface for drawing a random point, testing a point, applying a
 * matrix and copying the shape. A caller works through a PDomain pointer, hands its generator
 * state to generate and gets the point back by value, so a draw leaves the shape itself unchanged.
 * The cylinder and the cone take their axis and radii from SRadialShape, while the other shapes
 * hold their own data. Several shapes store derived values, such as a length or squared radii,
 * beside the basic ones, and the two have to be changed together.
 */
#pragma once
// Emitter domains: small shapes that give a new particle a random point and
// tell whether a point lies inside. Draws advance the caller's particle
// generator state.
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::ps {

class PDomain
{
public:
    // A clone is handed out as a plain PDomain pointer, so deleting it reaches the right shape
    // only because this destructor is virtual.
    virtual ~PDomain() = default;
    virtual bool within(const core::vector3df& point) const = 0;
    // The generator state belongs to the caller, so one shape can serve several systems without
    // mixing their random sequences.
    virtual core::vector3df generate(s32* seed) const = 0;
    virtual void applyTransform(const core::CMatrix4<f32>& matrix) = 0;
    virtual f32 getSize() const = 0;
    virtual s32 getType() const = 0;
    // Returns a new object that the caller owns and must delete. The shapes use their copy
    // constructors, which is enough while they hold plain values; a member that owns memory would
    // need its own copy code.
    virtual PDomain* clone() const = 0;
};

class PDPoint : public PDomain
{
public:
    explicit PDPoint(const core::vector3df& point) : p(point) {}
    bool within(const core::vector3df& point) const override;
    core::vector3df generate(s32* seed) const override;
    void applyTransform(const core::CMatrix4<f32>& matrix) override;
    // A point has no extent but answers 1, so a caller that multiplies or divides by the size is
    // left with its value unchanged.
    f32 getSize() const override { return 1.f; }
    s32 getType() const override { return 3; }
    PDomain* clone() const override { return new PDPoint(*this); }

    core::vector3df p;
};

class PDLine : public PDomain
{
public:
    PDLine(const core::vector3df& start, const core::vector3df& end);
    bool within(const core::vector3df& point) const override;
    core::vector3df generate(s32* seed) const override;
    void applyTransform(const core::CMatrix4<f32>& matrix) override;
    f32 getSize() const override { return length; }
    s32 getType() const override { return 4; }
    PDomain* clone() const override { return new PDLine(*this); }

    core::vector3df p0;
    core::vector3df vec;
    core::vector3df direction;
    // getSize returns this stored value, so whatever changes vec has to bring it up to date.
    f32 length;
};

class PDBox : public PDomain
{
public:
    PDBox(const core::vector3df& corner0, const core::vector3df& corner1);
    PDBox(f32 sizeX, f32 sizeY, f32 sizeZ);
    bool within(const core::vector3df& point) const override;
    core::vector3df generate(s32* seed) const override;
    void applyTransform(const core::CMatrix4<f32>& matrix) override;
    f32 getSize() const override { return size; }
    s32 getType() const override { return 0; }
    PDomain* clone() const override { return new PDBox(*this); }

    core::vector3df minimum;
    core::vector3df maximum;
    core::vector3df extent;
    f32 size;
    core::vector3df edgeLengths;
    core::vector3df axes[3];
};

// Shared by the cylinder and the cone: an axis from a base point, a basis
// across it and the radii.
struct SRadialShape
{
    // Both setters have to run before the shape is used, because the radii and the factors below
    // start at 0.
    void setAxis(const core::vector3df& from, const core::vector3df& to);
    void setRadii(f32 radius1, f32 radius0);
    // t along the axis and the squared radial distance of a point; false when
    // t lies outside [0, 1].
    bool project(const core::vector3df& point, f32& t, f32& radialSQ) const;
    core::vector3df pointAt(f32 t, f32 radius, f32 angle) const;

    core::vector3df p0;
    core::vector3df axis;
    core::vector3df u;
    core::vector3df v;
    f32 radiusOuter = 0.f;
    f32 radiusInner = 0.f;
    // project reports a squared distance, so it can be compared with these squares without taking
    // a root.
    f32 radiusOuterSQ = 0.f;
    f32 radiusInnerSQ = 0.f;
    f32 dif = 0.f;
    f32 axisLenInvSQ = 0.f;
};

// Owners delete through PDomain, since SRadialShape has no virtual destructor.
class PDCylinder : public PDomain, public SRadialShape
{
public:
    PDCylinder(const core::vector3df& start, const core::vector3df& end, f32 radius1, f32 radius0);
    PDCylinder(f32 height, f32 radius);
    bool within(const core::vector3df& point) const override;
    core::vector3df generate(s32* seed) const override;
    void applyTransform(const core::CMatrix4<f32>& matrix) override;
    f32 getSize() const override { return size; }
    s32 getType() const override { return 2; }
    PDomain* clone() const override { return new PDCylinder(*this); }

    f32 size;
    f32 height = 0.f;
    bool thin;
};

class PDCone : public PDomain, public SRadialShape
{
public:
    PDCone(const core::vector3df& apex, const core::vector3df& baseCentre, f32 radius1, f32 radius0);
    bool within(const core::vector3df& point) const override;
    core::vector3df generate(s32* seed) const override;
    void applyTransform(const core::CMatrix4<f32>&) override {}
    f32 getSize() const override { return size; }
    s32 getType() const override { return 5; }
    PDomain* clone() const override { return new PDCone(*this); }

    f32 size;
    bool thin;
};

class PDSphere : public PDomain
{
public:
    PDSphere(const core::vector3df& centre, f32 radius1, f32 radius0);
    bool within(const core::vector3df& point) const override;
    core::vector3df generate(s32* seed) const override;
    void applyTransform(const core::CMatrix4<f32>& matrix) override;
    f32 getSize() const override { return size; }
    s32 getType() const override { return 1; }
    PDomain* clone() const override { return new PDSphere(*this); }

    core::vector3df centre;
    f32 radiusOuter;
    f32 radiusInner;
    f32 radiusOuterSQ;
    f32 radiusInnerSQ;
    f32 dif;
    f32 size;
    bool thin;
};

class PDBlob : public PDomain
{
public:
    PDBlob(const core::vector3df& centre, f32 sigma);
    // Draws from the C library generator, not from a particle generator state, so the same point
    // can get different answers on repeated calls.
    bool within(const core::vector3df& point) const override;
    core::vector3df generate(s32* seed) const override;
    void applyTransform(const core::CMatrix4<f32>& matrix) override;
    f32 getSize() const override { return 1.f; }
    s32 getType() const override { return 6; }
    PDomain* clone() const override { return new PDBlob(*this); }

    core::vector3df centre;
    f32 sigma;
    f32 exponentFactor;
    f32 densityFactor;
};

} // namespace zorvex::ps
