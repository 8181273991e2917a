/*
 * Declares an abstract particle-system interface and the concrete node behind it, so a scene can
 * be configured through a base pointer. The create functions return emitters and affectors, while
 * setEmitter and addAffector take them in; the node has one emitter slot and a growable list of
 * affectors. updateParticles takes a time in milliseconds, and getParticles exposes the particle
 * array so that other code can read it. Emitter and affectors are plain pointers whereas the
 * material is counted, so the two kinds need different care in destruction and cloning.
 */
#pragma once
// The emitter-and-affector particle-system node: one emitter, an ordered list
// of affectors and a flat particle array advanced once per animation pass.
// It keeps its bounding box current and draws nothing.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/dimension2d.h"
#include "zorvex/scene/CParticleAffectors.h"
#include "zorvex/scene/CParticleEmitters.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::video {
// A forward declaration is enough while this header only declares an intrusive_ptr to the class.
// That holds as long as the node's constructor and destructor stay out of line: inline, they would
// need intrusive_ptr_release to be known for this type.
class CMaterial;
}

namespace zorvex::scene {

// Being constexpr, the code can serve in case labels and other constant expressions.
constexpr u32 ESNT_PARTICLE_SYSTEM = makeSceneNodeTypeCode('p', 't', 'c', 'l');

// Live particles are capped at this count; emission beyond it is dropped.
inline constexpr u32 MaxParticleSystemParticles = 16250;

// Everything after the inherited constructors is pure virtual, so a function added here in the
// same way has to be overridden in CParticleSystemSceneNode before that class can be instantiated
// again.
class IParticleSystemSceneNode : public ISceneNode
{
public:
  using ISceneNode::ISceneNode;

  virtual void setParticleSize(const core::dimension2d<f32>& size) = 0;
  virtual void setGlobalParticles(bool global) = 0;
  virtual IParticleEmitter* getEmitter() = 0;
  virtual void setEmitter(IParticleEmitter* emitter) = 0;
  virtual void addAffector(IParticleAffector* affector) = 0;
  virtual void removeAllAffectors() = 0;

  // The tail of this parameter list, from minPPS on, recurs in the other emitter functions. Both
  // the PPS and the life time limits are u32, so swapped arguments compile silently.
  // maxAngleDegrees is a whole number of degrees, unlike the node's rotation argument in radians:
  // a half turn is 180 here and about 3.14159 there.
  virtual IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
      IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<f32>& direction,
      f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minPPS, u32 maxPPS,
      const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
      s32 maxAngleDegrees) = 0;
  virtual IParticleBoxEmitter* createBoxEmitter(const core::aabbox3d<f32>& box, const core::vector3d<f32>& direction,
                                                u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
                                                const video::SColor& maxStartColor, u32 minLifeTime,
                                                u32 maxLifeTime, s32 maxAngleDegrees) = 0;
  virtual IParticleCylinderEmitter* createCylinderEmitter(const core::vector3d<f32>& center, f32 radius,
                                                          const core::vector3d<f32>& normal, f32 length,
                                                          bool outlineOnly, const core::vector3d<f32>& direction,
                                                          u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
                                                          const video::SColor& maxStartColor, u32 minLifeTime,
                                                          u32 maxLifeTime, s32 maxAngleDegrees) = 0;
  virtual IParticleMeshEmitter* createMeshEmitter(IMesh* mesh, bool useNormalDirection,
                                                  const core::vector3d<f32>& direction, f32 normalDirectionModifier,
                                                  s32 mbNumber, bool everyMeshVertex, u32 minPPS, u32 maxPPS,
                                                  const video::SColor& minStartColor,
                                                  const video::SColor& maxStartColor, u32 minLifeTime,
                                                  u32 maxLifeTime, s32 maxAngleDegrees) = 0;
  // The one emitter function that returns the base IParticleEmitter; its parameters are just the
  // direction and the limits the other emitters also take.
  virtual IParticleEmitter* createPointEmitter(const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                               const video::SColor& minStartColor,
                                               const video::SColor& maxStartColor, u32 minLifeTime,
                                               u32 maxLifeTime, s32 maxAngleDegrees) = 0;
  virtual IParticleRingEmitter* createRingEmitter(const core::vector3d<f32>& center, f32 radius, f32 ringThickness,
                                                  const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                                  const video::SColor& minStartColor,
                                                  const video::SColor& maxStartColor, u32 minLifeTime,
                                                  u32 maxLifeTime, s32 maxAngleDegrees) = 0;
  virtual IParticleSphereEmitter* createSphereEmitter(const core::vector3d<f32>& center, f32 radius,
                                                      const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                                      const video::SColor& minStartColor,
                                                      const video::SColor& maxStartColor, u32 minLifeTime,
                                                      u32 maxLifeTime, s32 maxAngleDegrees) = 0;

  // Four adjacent bools follow the speed, so a call that mixes up attract and affectX still
  // compiles.
  virtual IParticleAttractionAffector* createAttractionAffector(const core::vector3d<f32>& point, f32 speed,
                                                                bool attract, bool affectX, bool affectY,
                                                                bool affectZ) = 0;
  virtual IParticleFadeOutAffector* createFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime) = 0;
  virtual IParticleGravityAffector* createGravityAffector(const core::vector3d<f32>& gravity,
                                                          u32 timeForceLost) = 0;
  virtual IParticleRotationAffector* createRotationAffector(const core::vector3d<f32>& speed,
                                                            const core::vector3d<f32>& pivotPoint) = 0;
  virtual IParticleSizeAffector* createSizeAffector(f32 targetSize, f32 variation, u32 growForTime,
                                                    u32 fadeForTime) = 0;
  virtual IParticleSpinAffector* createSpinAffector(u32 spinTime, f32 variation) = 0;

  virtual u32 getNumberOfParticles() const = 0;
  virtual void setIntegerSetting(s32 value) = 0;
  virtual void setFloatSetting(f32 value) = 0;
  // Gives access to the node's own pointer, not a copy. Assigning through the reference replaces
  // the material and drops the node's reference to the old one; copying the result adds a
  // reference that can outlive the node.
  virtual boost::intrusive_ptr<video::CMaterial>& getParticleMaterial() = 0;
};

class CParticleSystemSceneNode : public IParticleSystemSceneNode
{
public:
  // rotation: Euler angles in radians.
  CParticleSystemSceneNode(bool ignored, s32 id, const core::vector3df& position = {},
                           const core::vector3df& rotation = {}, const core::vector3df& scale = {1.f, 1.f, 1.f});
  // Particles and Material clean up after themselves, but Emitter and the entries of Affectors are
  // raw pointers: destroying the vector frees its storage and leaves the pointed-to objects alone.
  // Any reference the node holds on them has to be given back here.
  ~CParticleSystemSceneNode() override;

  void setParticleSize(const core::dimension2d<f32>& size) override;
  // Only the flag changes. Particles already in the array are not converted, so they keep the
  // coordinates they were stored with.
  void setGlobalParticles(bool global) override { GlobalParticles = global; }
  // Returns the stored pointer without adding a reference. The field starts as null, so callers
  // have to allow for that.
  IParticleEmitter* getEmitter() override { return Emitter; }
  // With a single slot, the order of steps matters when the emitter passed in is the one already
  // set: giving up the old reference before taking the new one could destroy the very object being
  // set.
  void setEmitter(IParticleEmitter* emitter) override;
  void addAffector(IParticleAffector* affector) override;
  void removeAllAffectors() override;

  IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
      IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<f32>& direction,
      f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minPPS, u32 maxPPS,
      const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
      s32 maxAngleDegrees) override;
  IParticleBoxEmitter* createBoxEmitter(const core::aabbox3d<f32>& box, const core::vector3d<f32>& direction,
                                        u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
                                        const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                        s32 maxAngleDegrees) override;
  IParticleCylinderEmitter* createCylinderEmitter(const core::vector3d<f32>& center, f32 radius,
                                                  const core::vector3d<f32>& normal, f32 length, bool outlineOnly,
                                                  const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                                  const video::SColor& minStartColor,
                                                  const video::SColor& maxStartColor, u32 minLifeTime,
                                                  u32 maxLifeTime, s32 maxAngleDegrees) override;
  IParticleMeshEmitter* createMeshEmitter(IMesh* mesh, bool useNormalDirection, const core::vector3d<f32>& direction,
                                          f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex,
                                          u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
                                          const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                          s32 maxAngleDegrees) override;
  IParticleEmitter* createPointEmitter(const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                       const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                       u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) override;
  IParticleRingEmitter* createRingEmitter(const core::vector3d<f32>& center, f32 radius, f32 ringThickness,
                                          const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                          const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                          u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) override;
  IParticleSphereEmitter* createSphereEmitter(const core::vector3d<f32>& center, f32 radius,
                                              const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                              const video::SColor& minStartColor,
                                              const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
                                              s32 maxAngleDegrees) override;

  IParticleAttractionAffector* createAttractionAffector(const core::vector3d<f32>& point, f32 speed, bool attract,
                                                        bool affectX, bool affectY, bool affectZ) override;
  IParticleFadeOutAffector* createFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime) override;
  IParticleGravityAffector* createGravityAffector(const core::vector3d<f32>& gravity, u32 timeForceLost) override;
  IParticleRotationAffector* createRotationAffector(const core::vector3d<f32>& speed,
                                                    const core::vector3d<f32>& pivotPoint) override;
  IParticleSizeAffector* createSizeAffector(f32 targetSize, f32 variation, u32 growForTime,
                                            u32 fadeForTime) override;
  IParticleSpinAffector* createSpinAffector(u32 spinTime, f32 variation) override;

  // The narrowing cast loses nothing, because the cap of 16250 particles is far below the range of
  // u32.
  u32 getNumberOfParticles() const override { return static_cast<u32>(Particles.size()); }
  // A plain store, like setFloatSetting: there is no range check and nothing is recomputed at the
  // time of the call.
  void setIntegerSetting(s32 value) override { IntegerSetting = value; }
  void setFloatSetting(f32 value) override { FloatSetting = value; }
  boost::intrusive_ptr<video::CMaterial>& getParticleMaterial() override { return Material; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  bool onRegisterSceneNode() override;
  void onAnimate(u32 timeMs) override;
  void render(void* renderData) override;
  // The reference stays tied to the node, so its contents change when the box is next updated.
  // Copy it to compare an earlier box with a later one.
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  // Fixed at 1 whatever Material holds, so a count of 1 does not prove that the pointer is set.
  u32 getMaterialCount() const override { return 1; }
  u32 getType() const override;
  // Emitter and Affectors need a decision here: a memberwise copy of raw pointers would leave both
  // nodes using the same objects, while copying Material adds a reference by itself.
  ISceneNode* clone() override;

  // Advances the particles to the virtual time now (ms).
  void updateParticles(u32 now);

  // Read-only view of the live particles.
  const std::vector<SParticle>& getParticles() const { return Particles; }

private:
  // Growing the vector may move its elements, so a pointer or iterator to a particle must not be
  // kept across an update. The vector reference from getParticles remains valid for the node's
  // lifetime.
  std::vector<SParticle> Particles;
  IParticleEmitter* Emitter = nullptr;
  // The sequence is significant, since affectors work on the same particles and a later one sees
  // what an earlier one changed. The vector itself rejects neither null nor a pointer that is
  // already in it.
  std::vector<IParticleAffector*> Affectors;
  f32 ParticleWidth = 5.f;
  f32 ParticleHeight = 5.f;
  bool GlobalParticles = true;
  // Unsigned like the time given to updateParticles, so a u32 difference stays right when the
  // clock wraps after about 49.7 days: 5 minus 4294967290 gives 11. With the starting value of 0,
  // a first difference at time 60000 would be the full 60000 ms.
  u32 LastEmitTime = 0;
  core::aabbox3d<f32> Box;
  // Counted, so replacing it or destroying the node releases the reference automatically.
  boost::intrusive_ptr<video::CMaterial> Material;
  s32 IntegerSetting = 0;
  f32 FloatSetting = 1.f;
};

} // namespace zorvex::scene
