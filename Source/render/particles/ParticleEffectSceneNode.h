#pragma once
// The game's particle emitter: a scene node with a fixed pool of 100
// particles, emitted from an emitter shape at a random rate, moved by their
// velocity, changed by affectors and keyframe tracks, killed at the end of
// their life and drawn as camera-facing quads or triangles in one draw call.
// While the race rewind plays backwards the node runs time in reverse: it
// gives birth to particles at the end of their life and ages them toward
// their birth.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "render/particles/KeyframeTracks.h"
#include "render/particles/Particle.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/rect.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"

class ByteStreamReader;
class ParticleAffector;
class ParticleEmitterShape;
class AttractionAffector;
class ForceAffector;
class OrbitAffector;
class RotationAffector;

// One vertex of the particle buffers (24 bytes).
struct ParticleVertex {
    float x, y, z;
    zorvex::video::SColor color;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == 24, "particle vertices are 24 bytes");

class ParticleEffectSceneNode : public zorvex::scene::ISceneNode {
public:
    static constexpr std::uint32_t kType = zorvex::scene::makeSceneNodeTypeCode('p', 't', 'c', 'l');
    static constexpr std::int32_t kPoolSize = 100;
    static constexpr std::uint32_t kForever = 0xFFFFFFFFu;
    static constexpr std::uint32_t kBlockParticles = 30;

    // With `defaultShape` the node emits from the box (-10, 0, -10) to
    // (5, 30, 10) until a record gives it another shape. Rotation in degrees.
    explicit ParticleEffectSceneNode(bool defaultShape, std::int32_t id = -1,
                                     const zorvex::core::vector3df& position = {0.f, 0.f, 0.f},
                                     const zorvex::core::vector3df& rotation = {0.f, 0.f, 0.f},
                                     const zorvex::core::vector3df& scale = {1.f, 1.f, 1.f});
    ~ParticleEffectSceneNode() override;

    // ---- scene node ----
    bool onRegisterSceneNode() override;
    void onAnimate(std::uint32_t timeMs) override;
    void render(void* renderData) override;
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_particleBox; }
    const zorvex::core::aabbox3d<float>& getTransformedBoundingBox() override;
    boost::intrusive_ptr<zorvex::video::CMaterial> getMaterial(std::uint32_t index) override;
    std::uint32_t getMaterialCount() const override { return 1; }
    std::uint32_t getType() const override { return kType; }
    ISceneNode* clone() override;

    // ---- loading ----
    // Reads one node record and configures the node. False when the record
    // is broken (runs past the data or names a shape kind outside 0 to 4):
    // what was read before stays, a node without a shape never emits.
    bool LoadFromStream(ByteStreamReader& reader);
    // The material, the vertex streams and buffers (capacity 30).
    void CreateRenderData();

    // ---- stepping ----
    // The frame step with dt seconds; nothing while the node is hidden.
    void Update(float dt);

    // ---- emitter shape and affectors ----
    virtual ParticleEmitterShape* GetEmitterShape() const { return m_shape; }
    virtual void SetEmitterShape(ParticleEmitterShape* shape);
    virtual void SetMaterial(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) { m_material = material; }
    virtual AttractionAffector* CreateAttractionAffector(const zorvex::core::vector3df& point, float speed, bool attract,
                                                         bool axisX, bool axisY, bool axisZ);
    virtual ForceAffector* CreateForceAffector(const zorvex::core::vector3df& force, float lifeStart, float lifeEnd);
    virtual OrbitAffector* CreateOrbitAffector(const zorvex::core::vector3df& minSpeed,
                                               const zorvex::core::vector3df& maxSpeed,
                                               const zorvex::core::vector3df& centre, float lifeStart, float lifeEnd);
    virtual RotationAffector* CreateRotationAffector(std::int32_t minSpeed, std::int32_t maxSpeed, float lifeStart,
                                                     float lifeEnd);
    void AddAffector(ParticleAffector* affector);
    void RemoveAffector(ParticleAffector* affector);
    void RemoveAllAffectors();
    const std::vector<ParticleAffector*>& GetAffectors() const { return m_affectors; }

    // ---- settings ----
    virtual bool GetWorldSpace() const { return m_worldSpace; }
    virtual void SetWorldSpace(bool on) { m_worldSpace = on; }
    virtual bool GetAlignToScreenMotion() const { return m_alignToScreenMotion; }
    virtual void SetAlignToScreenMotion(bool on) { m_alignToScreenMotion = on; }
    virtual void SetMinEmitDuration(std::uint32_t ms) { m_minEmitDuration = ms; }
    virtual void SetMaxEmitDuration(std::uint32_t ms) { m_maxEmitDuration = ms; }
    virtual void SetMinRestartDelay(std::uint32_t ms) { m_minRestartDelay = ms; }
    virtual void SetMaxRestartDelay(std::uint32_t ms) { m_maxRestartDelay = ms; }
    virtual void SetStartDelay(std::uint32_t ms) { m_startDelay = ms; }
    virtual std::uint32_t GetMinEmitDuration() const { return m_minEmitDuration; }
    virtual std::uint32_t GetMaxEmitDuration() const { return m_maxEmitDuration; }
    virtual std::uint32_t GetMinRestartDelay() const { return m_minRestartDelay; }
    virtual std::uint32_t GetMaxRestartDelay() const { return m_maxRestartDelay; }
    virtual std::uint32_t GetStartDelay() const { return m_startDelay; }
    // Texture points A and B as a rectangle.
    virtual zorvex::core::rect<float> GetTextureRect() const;
    virtual void SetTextureRect(const zorvex::core::rect<float>& rect);
    virtual void SetTexCoords(const float coords[6]);
    virtual std::int32_t GetParticleCount() const { return m_count; }
    virtual void SetReserved(std::int32_t value) { m_reserved = value; }
    // Below 1 it would blend the particles toward a colour nothing defines:
    // stored and not used.
    virtual void SetFadeFactor(float factor) { m_fadeFactor = factor; }
    virtual bool IsFinished() const;
    virtual void ResetEmitter(bool clearParticles);
    virtual void SetStopped(bool stopped) { m_stopped = stopped; }
    bool IsStopped() const { return m_stopped; }
    virtual void SetDirection(const zorvex::core::vector3df& direction) { m_direction = direction; }
    virtual void SetSpeedVariation(std::uint32_t percent) { m_speedVariation = percent; }
    virtual void SetMinParticlesPerSecond(std::uint32_t rate) { m_minParticlesPerSecond = rate; }
    virtual void SetMaxParticlesPerSecond(std::uint32_t rate) { m_maxParticlesPerSecond = rate; }
    virtual void SetStartWidth(float width) { m_startWidth = width; }
    virtual void SetStartHeight(float height) { m_startHeight = height; }
    virtual void SetSizeVariation(std::uint32_t percent) { m_sizeVariation = percent; }
    virtual void SetMinStartColor(zorvex::video::SColor colour) { m_minStartColor = colour; }
    virtual void SetMaxStartColor(zorvex::video::SColor colour) { m_maxStartColor = colour; }
    virtual const zorvex::core::vector3df& GetDirection() const { return m_direction; }
    virtual std::uint32_t GetSpeedVariation() const { return m_speedVariation; }
    virtual std::uint32_t GetMinParticlesPerSecond() const { return m_minParticlesPerSecond; }
    virtual std::uint32_t GetMaxParticlesPerSecond() const { return m_maxParticlesPerSecond; }
    virtual float GetStartWidth() const { return m_startWidth; }
    virtual float GetStartHeight() const { return m_startHeight; }
    virtual std::uint32_t GetSizeVariation() const { return m_sizeVariation; }
    virtual zorvex::video::SColor GetMinStartColor() const { return m_minStartColor; }
    virtual zorvex::video::SColor GetMaxStartColor() const { return m_maxStartColor; }
    virtual void SetMinLife(std::uint32_t ms) { m_minLife = ms; }
    virtual void SetMaxLife(std::uint32_t ms) { m_maxLife = ms; }
    virtual void SetMaxAngleXY(std::uint32_t degrees) { m_maxAngleXY = degrees; }
    virtual void SetMaxAngleYZ(std::uint32_t degrees) { m_maxAngleYZ = degrees; }
    virtual void SetMaxAngleXZ(std::uint32_t degrees) { m_maxAngleXZ = degrees; }
    virtual void SetMinAngle(std::int32_t degrees) { m_minAngle = degrees; }
    virtual void SetMaxAngle(std::int32_t degrees) { m_maxAngle = degrees; }
    virtual std::uint32_t GetMinLife() const { return m_minLife; }
    virtual std::uint32_t GetMaxLife() const { return m_maxLife; }
    virtual std::uint32_t GetMaxAngleXY() const { return m_maxAngleXY; }
    virtual std::uint32_t GetMaxAngleYZ() const { return m_maxAngleYZ; }
    virtual std::uint32_t GetMaxAngleXZ() const { return m_maxAngleXZ; }
    virtual std::int32_t GetMinAngle() const { return m_minAngle; }
    virtual std::int32_t GetMaxAngle() const { return m_maxAngle; }
    virtual void ResetEmissionTime() { m_emissionAccumulator = 0.f; }

    // Further settings without a slot of their own.
    void SetQuadMode(int mode) { m_quadMode = mode; }
    int GetQuadMode() const { return m_quadMode; }
    void SetSpreadAlongMotion(bool on) { m_spreadAlongMotion = on; }
    bool GetSpreadAlongMotion() const { return m_spreadAlongMotion; }
    // Particles that get behind the active camera die.
    void SetCullBehindCamera(bool on) { m_cullBehindCamera = on; }
    bool GetCullBehindCamera() const { return m_cullBehindCamera; }
    float GetFadeFactor() const { return m_fadeFactor; }
    const float* GetTexCoords() const { return m_texCoords; }
    const std::string& GetMaterialFile() const { return m_materialFile; }
    ColorKeyframeTrack* GetColorTrack() const { return m_colorTrack.get(); }
    SizeKeyframeTrack* GetSizeTrack() const { return m_sizeTrack.get(); }
    VelocityKeyframeTrack* GetVelocityTrack() const { return m_velocityTrack.get(); }
    void SetColorTrack(std::unique_ptr<ColorKeyframeTrack> track) { m_colorTrack = std::move(track); }
    void SetSizeTrack(std::unique_ptr<SizeKeyframeTrack> track) { m_sizeTrack = std::move(track); }
    void SetVelocityTrack(std::unique_ptr<VelocityKeyframeTrack> track) { m_velocityTrack = std::move(track); }

    // The live particles (records 0 to count - 1).
    Particle* GetParticles() { return m_pool.get(); }
    const Particle* GetParticles() const { return m_pool.get(); }
    float GetEmissionAccumulator() const { return m_emissionAccumulator; }

    // ---- drawing ----
    // Grows the buffers (in blocks of 30 particles) when the live count
    // needs it, by extra blocks, or always with `force`.
    void EnsureBufferCapacity(std::uint32_t extraBlocks, bool force);
    std::uint32_t GetBufferCapacity() const { return m_capacity; }
    const ParticleVertex* GetVertices() const { return m_vertices.get(); }
    const std::uint16_t* GetIndices() const { return m_indices.get(); }
    const boost::intrusive_ptr<zorvex::video::IBuffer>& GetIndexBuffer() const { return m_indexBuffer; }
    // Vertices written by the last render.
    std::uint32_t GetWrittenVertexCount() const { return m_writtenVertices; }
    // Screen position of a world point with the last render's camera.
    bool ProjectToScreen(const zorvex::core::vector3df& point, zorvex::core::vector2df& out) const;

private:
    void RestartCycle();
    void Step(float dt);
    std::uint32_t BirthCount(float dt, bool reverse);
    void Emit(float dt);
    void EmitAtEnd(float dt);
    // The fields a forward and a reverse birth share (in their order).
    void InitBirth(Particle& p, bool reverse);
    void PlaceInWorld(Particle& p, std::uint32_t index, std::uint32_t count);
    void UpdateParticle(Particle& p, float dt);
    zorvex::core::vector3df CurrentPosition() const;
    void WriteVertices(const Particle& p, ParticleVertex* out) const;

    // Settings.
    bool m_worldSpace = true;
    zorvex::core::vector3df m_direction{0.f, 0.f, 0.2f};
    std::uint32_t m_speedVariation = 0;
    std::uint32_t m_minParticlesPerSecond = 10;
    std::uint32_t m_maxParticlesPerSecond = 12;
    std::uint32_t m_minEmitDuration = kForever;
    std::uint32_t m_maxEmitDuration = kForever;
    std::uint32_t m_minRestartDelay = kForever;
    std::uint32_t m_maxRestartDelay = kForever;
    std::uint32_t m_startDelay = 0;
    std::uint32_t m_maxAngleXY = 0;
    std::uint32_t m_maxAngleYZ = 0;
    std::uint32_t m_maxAngleXZ = 0;
    bool m_spreadAlongMotion = false;
    int m_quadMode = 1;
    float m_startWidth = 1.f;
    float m_startHeight = 1.f;
    std::uint32_t m_sizeVariation = 0;
    zorvex::video::SColor m_minStartColor{255, 255, 0, 0};
    zorvex::video::SColor m_maxStartColor{255, 255, 255, 0};
    std::uint32_t m_minLife = 2000;
    std::uint32_t m_maxLife = 2500;
    std::int32_t m_minAngle = 0;
    std::int32_t m_maxAngle = 0;
    float m_texCoords[6] = {0.f, 0.f, 1.f, 1.f, 1.f, 0.f};
    bool m_alignToScreenMotion = true;
    float m_fadeFactor = 1.f;
    bool m_cullBehindCamera = false;
    std::int32_t m_reserved = 0;

    // Owned objects.
    ParticleEmitterShape* m_shape = nullptr;
    std::vector<ParticleAffector*> m_affectors;
    std::unique_ptr<ColorKeyframeTrack> m_colorTrack;
    std::unique_ptr<SizeKeyframeTrack> m_sizeTrack;
    std::unique_ptr<VelocityKeyframeTrack> m_velocityTrack;
    std::string m_materialFile;

    // Emission cycle.
    float m_emissionAccumulator = 0.f;
    std::uint32_t m_emittingElapsed = 0;
    std::uint32_t m_emissionDuration = 0;
    std::uint32_t m_pauseElapsed = 0;
    std::uint32_t m_restartPause = 0;
    std::uint32_t m_startDelayElapsed = 0;
    bool m_stopped = false;
    std::uint32_t m_lastAnimationTime = 0;
    zorvex::core::vector3df m_previousPosition;
    zorvex::core::aabbox3d<float> m_particleBox{0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    bool m_transformedBoxStale = true;

    // Pool.
    std::unique_ptr<Particle[]> m_pool;
    std::int32_t m_count = 0;

    // Render data.
    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_indexBuffer;
    std::unique_ptr<ParticleVertex[]> m_vertices;
    std::unique_ptr<std::uint16_t[]> m_indices;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_verticesPerParticle = 4;
    std::uint32_t m_writtenVertices = 0;
    // The last render's camera.
    zorvex::core::CMatrix4<float> m_view;
    zorvex::core::vector3df m_viewDirection;
    zorvex::core::CMatrix4<float> m_screenMatrix;
    std::int32_t m_halfWidth = 0;
    std::int32_t m_halfHeight = 0;
    bool m_hasRotationAffector = false;
};
