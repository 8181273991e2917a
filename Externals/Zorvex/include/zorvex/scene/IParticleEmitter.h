/*
 * Sets the contract by which a particle system gets new particles: the caller passes the current
 * time and the elapsed milliseconds to emit, then reads the returned number of records from the
 * array that outArray was pointed at. That array belongs to the emitter, so the caller copies what
 * it keeps and frees nothing. The base stores no settings itself; a concrete emitter holds them
 * behind the accessors. Unlike an affector, an emitter that leaves getType alone still has a type,
 * index 0.
 */
#pragma once
// Emitters of the emitter-and-affector particle system: each creates the new
// particles of a particle-system node from its rate, colour, lifetime and
// direction settings and its shape.

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/scene/SParticle.h"

namespace zorvex::io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace zorvex::io

namespace zorvex::scene {

// A forward declaration is enough to pass these types by pointer or reference, but code that
// copies the intrusive_ptr from getMesh needs the full IMesh, since copying changes the reference
// count.
class IMesh;
class IAnimatedMeshSceneNode;

class IParticleEmitter : public io::IAttributeExchangingObject
{
public:
  using io::IAttributeExchangingObject::deserializeAttributes;

  // Fills the emitter's own output with the particles due after `elapsed`
  // more milliseconds; sets outArray to the first and returns the count.
  virtual u32 emit(u32 now, u32 elapsed, SParticle*& outArray) = 0;

  virtual void setDirection(const core::vector3d<f32>& direction) = 0;
  // The two limits are set by separate calls, so they can be out of order in between. Going from 5
  // and 10 to 20 and 40 with the minimum first leaves 20 and 10 until the second call, and max
  // minus min in u32 would then wrap to 4294967286.
  virtual void setMinParticlesPerSecond(u32 minPPS) = 0;
  virtual void setMaxParticlesPerSecond(u32 maxPPS) = 0;
  virtual void setMinStartColor(const video::SColor& color) = 0;
  virtual void setMaxStartColor(const video::SColor& color) = 0;
  virtual const core::vector3d<f32>& getDirection() const = 0;
  virtual u32 getMinParticlesPerSecond() const = 0;
  virtual u32 getMaxParticlesPerSecond() const = 0;
  virtual const video::SColor& getMinStartColor() const = 0;
  virtual const video::SColor& getMaxStartColor() const = 0;

  // Reads the emitter's attributes; returns the index to continue from.
  virtual s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                    io::SAttributeReadWriteOptions* options)
  {
    (void)startIndex;
    (void)in;
    (void)options;
    // Nothing is read and startIndex is not carried through; an emitter with attributes of its own
    // overrides this.
    return 0;
  }

  // Index into ParticleEmitterTypeNames.
  virtual s32 getType() const { return 0; }
};

class IParticleBoxEmitter : public IParticleEmitter
{
public:
  virtual void setBox(const core::aabbox3d<f32>& box) = 0;
  virtual const core::aabbox3d<f32>& getBox() const = 0;
};

class IParticleCylinderEmitter : public IParticleEmitter
{
public:
  virtual void setCenter(const core::vector3d<f32>& center) = 0;
  virtual void setNormal(const core::vector3d<f32>& normal) = 0;
  virtual void setRadius(f32 radius) = 0;
  virtual void setLength(f32 length) = 0;
  virtual void setOutlineOnly(bool outlineOnly) = 0;
  virtual const core::vector3d<f32>& getCenter() const = 0;
  virtual const core::vector3d<f32>& getNormal() const = 0;
  virtual f32 getRadius() const = 0;
  virtual f32 getLength() const = 0;
  virtual bool getOutlineOnly() const = 0;
};

// Declares its own centre and radius accessors, as the cylinder and sphere interfaces do, with no
// common base for them. Code holding a plain IParticleEmitter has to reach the right interface
// before it can set either.
class IParticleRingEmitter : public IParticleEmitter
{
public:
  virtual void setCenter(const core::vector3d<f32>& center) = 0;
  virtual void setRadius(f32 radius) = 0;
  virtual void setRingThickness(f32 ringThickness) = 0;
  virtual const core::vector3d<f32>& getCenter() const = 0;
  virtual f32 getRadius() const = 0;
  virtual f32 getRingThickness() const = 0;
};

class IParticleSphereEmitter : public IParticleEmitter
{
public:
  virtual void setCenter(const core::vector3d<f32>& center) = 0;
  virtual void setRadius(f32 radius) = 0;
  virtual const core::vector3d<f32>& getCenter() const = 0;
  virtual f32 getRadius() const = 0;
};

class IParticleMeshEmitter : public IParticleEmitter
{
public:
  virtual void setMesh(IMesh* mesh) = 0;
  virtual void setUseNormalDirection(bool useNormalDirection) = 0;
  virtual void setNormalDirectionModifier(f32 modifier) = 0;
  virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
  // Hands out a reference to a counted pointer although setMesh takes a raw one, so the
  // implementation has to keep an intrusive_ptr for this to refer to.
  virtual const boost::intrusive_ptr<IMesh>& getMesh() const = 0;
  virtual bool isUsingNormalDirection() const = 0;
  virtual f32 getNormalDirectionModifier() const = 0;
  virtual bool getEveryMeshVertex() const = 0;
};

class IParticleAnimatedMeshSceneNodeEmitter : public IParticleEmitter
{
public:
  virtual void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) = 0;
  virtual void setUseNormalDirection(bool useNormalDirection) = 0;
  virtual void setNormalDirectionModifier(f32 modifier) = 0;
  virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
  // A raw pointer, unlike getMesh of the mesh emitter: the caller receives no counted reference
  // along with it.
  virtual IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const = 0;
  virtual bool isUsingNormalDirection() const = 0;
  virtual f32 getNormalDirectionModifier() const = 0;
  virtual bool getEveryMeshVertex() const = 0;
};

} // namespace zorvex::scene
