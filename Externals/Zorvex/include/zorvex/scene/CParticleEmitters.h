#pragma once
// The stock emitters of the emitter-and-affector particle system: point,
// box, cylinder, ring and sphere emit; the mesh and animated-mesh-node
// emitters keep their settings and emit nothing.

#include <vector>

#include "zorvex/scene/IParticleEmitter.h"

namespace zorvex::scene {

class IAnimatedMesh;

// What every emitter kind keeps: rate, colour, lifetime and direction
// settings and the time accumulated since its last emission.
struct SParticleEmitterSettings
{
  core::vector3d<f32> Direction;
  u32 MinParticlesPerSecond = 0;
  u32 MaxParticlesPerSecond = 0;
  video::SColor MinStartColor;
  video::SColor MaxStartColor;
  u32 MinLifeTime = 0;
  u32 MaxLifeTime = 0;
  s32 MaxAngleDegrees = 0;
  u32 Time = 0;

  // Adds elapsed to Time and draws this call's rate; true when particles
  // are due.
  bool advance(u32 elapsed);

  // The size of the batch that is due: the whole accumulated Time is
  // consumed (Time restarts from 0) and the batch is limited to twice the
  // maximum rate.
  u32 takeBatch();

  // Interval of the rate drawn by the last advance, in ms per particle.
  f32 Interval = 0.f;

  // Fills everything after the position, in the order of the random draws:
  // start time, velocity, end time, colours, start velocity. The direction
  // is turned about pivot.
  void fillParticle(SParticle& particle, u32 now, const core::vector3d<f32>& pivot) const;

  // The attribute format shared by the box and point emitters; box is null
  // for the point emitter.
  void serialize(io::IAttributes* out, const core::aabbox3d<f32>* box) const;
  s32 deserialize(io::IAttributes* in, core::aabbox3d<f32>* box);
};

// Stores and reads the settings every emitter kind shares.
template <class Interface>
class CParticleEmitterCommon : public Interface
{
public:
  explicit CParticleEmitterCommon(const SParticleEmitterSettings& settings) : Settings(settings) {}

  void setDirection(const core::vector3d<f32>& direction) override { Settings.Direction = direction; }
  void setMinParticlesPerSecond(u32 minPPS) override { Settings.MinParticlesPerSecond = minPPS; }
  void setMaxParticlesPerSecond(u32 maxPPS) override { Settings.MaxParticlesPerSecond = maxPPS; }
  void setMinStartColor(const video::SColor& color) override { Settings.MinStartColor = color; }
  void setMaxStartColor(const video::SColor& color) override { Settings.MaxStartColor = color; }
  const core::vector3d<f32>& getDirection() const override { return Settings.Direction; }
  u32 getMinParticlesPerSecond() const override { return Settings.MinParticlesPerSecond; }
  u32 getMaxParticlesPerSecond() const override { return Settings.MaxParticlesPerSecond; }
  const video::SColor& getMinStartColor() const override { return Settings.MinStartColor; }
  const video::SColor& getMaxStartColor() const override { return Settings.MaxStartColor; }

  u32 getMinLifeTime() const { return Settings.MinLifeTime; }
  u32 getMaxLifeTime() const { return Settings.MaxLifeTime; }
  s32 getMaxAngleDegrees() const { return Settings.MaxAngleDegrees; }

protected:
  SParticleEmitterSettings Settings;
};

class CParticlePointEmitter : public CParticleEmitterCommon<IParticleEmitter>
{
public:
  explicit CParticlePointEmitter(const SParticleEmitterSettings& settings);

  u32 emit(u32 now, u32 elapsed, SParticle*& outArray) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  using IParticleEmitter::deserializeAttributes;
  s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                            io::SAttributeReadWriteOptions* options) override;
  s32 getType() const override { return 0; }

private:
  SParticle Particle;
};

// Emission shared by the shape emitters: each particle's position comes from
// the kind's shape rule, then the common fields follow.
template <class Interface>
class CParticleShapeEmitter : public CParticleEmitterCommon<Interface>
{
public:
  using CParticleEmitterCommon<Interface>::CParticleEmitterCommon;

  u32 emit(u32 now, u32 elapsed, SParticle*& outArray) override
  {
    if (!this->Settings.advance(elapsed))
      return 0;
    Particles.clear();
    const u32 amount = this->Settings.takeBatch();
    for (u32 i = 0; i < amount; ++i) {
      SParticle particle;
      particle.position = makePosition();
      this->Settings.fillParticle(particle, now, directionPivot());
      Particles.push_back(particle);
    }
    outArray = Particles.data();
    return static_cast<u32>(Particles.size());
  }

protected:
  virtual core::vector3d<f32> makePosition() const = 0;
  // The point the direction of a new particle is turned about.
  virtual core::vector3d<f32> directionPivot() const { return {}; }

  std::vector<SParticle> Particles;
};

class CParticleBoxEmitter : public CParticleShapeEmitter<IParticleBoxEmitter>
{
public:
  CParticleBoxEmitter(const core::aabbox3d<f32>& box, const SParticleEmitterSettings& settings);

  void setBox(const core::aabbox3d<f32>& box) override { Box = box; }
  const core::aabbox3d<f32>& getBox() const override { return Box; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  using IParticleEmitter::deserializeAttributes;
  s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                            io::SAttributeReadWriteOptions* options) override;
  s32 getType() const override { return 2; }

protected:
  core::vector3d<f32> makePosition() const override;

private:
  core::aabbox3d<f32> Box;
};

class CParticleCylinderEmitter : public CParticleShapeEmitter<IParticleCylinderEmitter>
{
public:
  CParticleCylinderEmitter(const core::vector3d<f32>& center, f32 radius, const core::vector3d<f32>& normal,
                           f32 length, bool outlineOnly, const SParticleEmitterSettings& settings);

  void setCenter(const core::vector3d<f32>& center) override { Center = center; }
  void setNormal(const core::vector3d<f32>& normal) override { Normal = normal; }
  void setRadius(f32 radius) override { Radius = radius; }
  void setLength(f32 length) override { Length = length; }
  void setOutlineOnly(bool outlineOnly) override { OutlineOnly = outlineOnly; }
  const core::vector3d<f32>& getCenter() const override { return Center; }
  const core::vector3d<f32>& getNormal() const override { return Normal; }
  f32 getRadius() const override { return Radius; }
  f32 getLength() const override { return Length; }
  bool getOutlineOnly() const override { return OutlineOnly; }
  s32 getType() const override { return 3; }

protected:
  core::vector3d<f32> makePosition() const override;

private:
  core::vector3d<f32> Center;
  core::vector3d<f32> Normal;
  f32 Radius;
  f32 Length;
  bool OutlineOnly;
};

class CParticleRingEmitter : public CParticleShapeEmitter<IParticleRingEmitter>
{
public:
  CParticleRingEmitter(const core::vector3d<f32>& center, f32 radius, f32 ringThickness,
                       const SParticleEmitterSettings& settings);

  void setCenter(const core::vector3d<f32>& center) override { Center = center; }
  void setRadius(f32 radius) override { Radius = radius; }
  void setRingThickness(f32 ringThickness) override { RingThickness = ringThickness; }
  const core::vector3d<f32>& getCenter() const override { return Center; }
  f32 getRadius() const override { return Radius; }
  f32 getRingThickness() const override { return RingThickness; }
  s32 getType() const override { return 5; }

protected:
  // Only positions follow the centre; the direction turns about the origin,
  // as every emitter's does, so the ring's place changes neither the speed
  // nor the heading of its particles.
  core::vector3d<f32> makePosition() const override;
  // The ring turns the direction about its center: the turn moves the
  // direction's offset and length as well as its heading.
  core::vector3d<f32> directionPivot() const override { return Center; }

private:
  core::vector3d<f32> Center;
  f32 Radius;
  f32 RingThickness;
};

class CParticleSphereEmitter : public CParticleShapeEmitter<IParticleSphereEmitter>
{
public:
  CParticleSphereEmitter(const core::vector3d<f32>& center, f32 radius, const SParticleEmitterSettings& settings);

  void setCenter(const core::vector3d<f32>& center) override { Center = center; }
  void setRadius(f32 radius) override { Radius = radius; }
  const core::vector3d<f32>& getCenter() const override { return Center; }
  f32 getRadius() const override { return Radius; }
  s32 getType() const override { return 6; }

protected:
  core::vector3d<f32> makePosition() const override;

private:
  core::vector3d<f32> Center;
  f32 Radius;
};

// Settings the mesh and animated-mesh-node emitters keep but do not use.
struct SMeshEmitterSettings
{
  bool UseNormalDirection = true;
  f32 NormalDirectionModifier = 100.f;
  s32 MBNumber = -1;
  bool EveryMeshVertex = false;
};

// Stores and reads the settings the mesh and animated-mesh-node emitters
// share.
template <class Interface>
class CParticleMeshSettingsEmitter : public CParticleEmitterCommon<Interface>
{
public:
  CParticleMeshSettingsEmitter(const SMeshEmitterSettings& meshSettings, const SParticleEmitterSettings& settings)
      : CParticleEmitterCommon<Interface>(settings), Mesh(meshSettings)
  {
  }

  u32 emit(u32, u32, SParticle*&) override { return 0; }
  void setUseNormalDirection(bool use) override { Mesh.UseNormalDirection = use; }
  void setNormalDirectionModifier(f32 modifier) override { Mesh.NormalDirectionModifier = modifier; }
  void setEveryMeshVertex(bool every) override { Mesh.EveryMeshVertex = every; }
  bool isUsingNormalDirection() const override { return Mesh.UseNormalDirection; }
  f32 getNormalDirectionModifier() const override { return Mesh.NormalDirectionModifier; }
  bool getEveryMeshVertex() const override { return Mesh.EveryMeshVertex; }

  bool getUseNormalDirection() const { return Mesh.UseNormalDirection; }
  s32 getMBNumber() const { return Mesh.MBNumber; }

protected:
  SMeshEmitterSettings Mesh;
};

class CParticleMeshEmitter : public CParticleMeshSettingsEmitter<IParticleMeshEmitter>
{
public:
  CParticleMeshEmitter(IMesh* mesh, const SMeshEmitterSettings& meshSettings,
                       const SParticleEmitterSettings& settings);
  ~CParticleMeshEmitter() override;

  void setMesh(IMesh* mesh) override;
  const boost::intrusive_ptr<IMesh>& getMesh() const override { return MeshHolder; }
  s32 getType() const override { return 4; }

private:
  boost::intrusive_ptr<IMesh> MeshHolder;
};

class CParticleAnimatedMeshSceneNodeEmitter
    : public CParticleMeshSettingsEmitter<IParticleAnimatedMeshSceneNodeEmitter>
{
public:
  CParticleAnimatedMeshSceneNodeEmitter(IAnimatedMeshSceneNode* node, const SMeshEmitterSettings& meshSettings,
                                        const SParticleEmitterSettings& settings);
  ~CParticleAnimatedMeshSceneNodeEmitter() override;

  void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) override;
  IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return Node; }
  s32 getType() const override { return 1; }

  // The emitter takes over the caller's reference to its current node and
  // drops it with itself (a node copy made for it that nothing else holds).
  void adoptAnimatedMeshSceneNode();

private:
  void releaseOwnedNode();

  IAnimatedMeshSceneNode* Node = nullptr;  // not counted unless adopted
  bool OwnsNode = false;
  boost::intrusive_ptr<IAnimatedMesh> AnimatedMesh;
  boost::intrusive_ptr<IMesh> FrameMesh;
};

} // namespace zorvex::scene
