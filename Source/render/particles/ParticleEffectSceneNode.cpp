// The particle emitter node: loading a node record, the emission cycle, the
// forward and reverse frame steps, and cloning.
#include "render/particles/ParticleEffectSceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "application/Game.h"
#include "render/particles/ByteStream.h"
#include "render/particles/EmitterShapes.h"
#include "render/particles/ParticleAffectors.h"
#include "world/RewindManager.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/core/log.h"
#include "zorvex/core/random.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using core::vector3df;

namespace {

constexpr float kDegToRad = 0.017453292f;
// Reverse births integrate their velocity track over at most ten minutes of
// 30 ms steps.
constexpr std::int32_t kMaxIntegrateSteps = 20000;
constexpr u16 kBuiltInRendererCount = 17;

core::quaternion EulerDegrees(const vector3df& degrees) {
    core::quaternion q;
    q.setFromEulerAngles(degrees.X * kDegToRad, degrees.Y * kDegToRad, degrees.Z * kDegToRad);
    return q;
}

// A string32 field: a 32-bit length and that many bytes. A length beyond the
// data breaks the record.
void ReadString32(ByteStreamReader& reader, std::string& out) {
    out.clear();
    const u32 length = reader.ReadU32();
    // An empty string is valid and sets no error. A failed Skip below also leaves the result
    // empty, so callers must ask the reader for its error state to tell the two apart.
    if (length == 0) return;
    if (const u8* bytes = reader.Skip(length)) out.assign(reinterpret_cast<const char*>(bytes), length);
}

// A random whole number of degrees in [-setting, setting): the remainder by
// twice the setting (wrapping at 32 bits) minus the setting; minus the
// setting itself when the doubled value wraps to 0.
float RandomSpreadDegrees(u32 setting) {
    // With a setting of 30 and a random number of 47 the result is 47 % 60 - 30 = 17.
    const s32 half = s32(setting);
    const s32 divisor = s32(setting * 2u);
    // Returning here keeps the remainder below from dividing by zero. The negation is done in 64
    // bits because the lowest 32-bit value has no positive counterpart.
    if (divisor == 0) return float(-std::int64_t(half));
    const std::int64_t r = core::randomNext();
    return float(r % divisor - std::int64_t(half));
}

// Unsigned min + r mod (max - min); min when equal.
u32 RandomUnsigned(u32 min, u32 max) {
    // Equal bounds would make the divisor below zero. Otherwise the maximum itself is never drawn:
    // 10 and 15 give 10 to 14.
    if (min == max) return min;
    return min + u32(u32(core::randomNext()) % (max - min));
}

void RotatePlane(float& a, float& b, float degrees) {
    const float rad = degrees * kDegToRad;
    const float c = std::cos(rad), s = std::sin(rad);
    // Both results are taken from the old a and b before either is overwritten. A turn of 90
    // degrees takes (1, 0) to (0, 1).
    const float na = a * c - b * s;
    const float nb = a * s + b * c;
    a = na;
    b = nb;
}

// A material file named by the data must stay inside the resource tree: no
// absolute name, drive letter or ".." step.
bool IsResourceName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return false;
    // Only a complete ".." step between separators or at the ends of the name is refused: "x/../y"
    // fails, while "a..b" passes.
    for (std::size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at + 1)) {
        const bool starts = at == 0 || name[at - 1] == '/' || name[at - 1] == '\\';
        const bool ends = at + 2 == name.size() || name[at + 2] == '/' || name[at + 2] == '\\';
        if (starts && ends) return false;
    }
    return true;
}

// A box with its minimum above its maximum on some axis encloses nothing and must not be
// transformed as if it had corners.
bool BoxValid(const core::aabbox3d<float>& box) {
    return box.MinEdge.X <= box.MaxEdge.X && box.MinEdge.Y <= box.MaxEdge.Y && box.MinEdge.Z <= box.MaxEdge.Z;
}

} // namespace

// The rotation is given in degrees. The pool is allocated once at kPoolSize and does not grow, so
// the birth code must respect that limit.
ParticleEffectSceneNode::ParticleEffectSceneNode(bool defaultShape, std::int32_t id, const vector3df& position,
                                                 const vector3df& rotation, const vector3df& scale)
    : ISceneNode(id, position, EulerDegrees(rotation), scale), m_pool(new Particle[kPoolSize]) {
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    // The reference that comes with new becomes the node's own, so no grab is needed; the
    // destructor drops it.
    if (defaultShape) m_shape = new BoxEmitterShape(core::aabbox3d<float>(-10.f, 0.f, -10.f, 5.f, 30.f, 10.f));
    RestartCycle();
}

ParticleEffectSceneNode::~ParticleEffectSceneNode() {
    if (m_shape) m_shape->drop();
    RemoveAllAffectors();
}

// ---------------------------------------------------------------------------
// Shape and affectors

void ParticleEffectSceneNode::SetEmitterShape(ParticleEmitterShape* shape) {
    // Setting the current shape again changes no reference count. A new shape gets a reference of
    // the node's own, so the caller keeps and must drop its own. Null removes the shape, after
    // which Step gives birth to nothing.
    if (shape == m_shape) return;
    if (shape) shape->grab();
    if (m_shape) m_shape->drop();
    m_shape = shape;
}

// The factory methods only build an affector and do not attach it. The caller owns the returned
// reference, passes the object to AddAffector and then drops it.
AttractionAffector* ParticleEffectSceneNode::CreateAttractionAffector(const vector3df& point, float speed, bool attract,
                                                                      bool axisX, bool axisY, bool axisZ) {
    return new AttractionAffector(point, speed, attract, axisX, axisY, axisZ);
}

ForceAffector* ParticleEffectSceneNode::CreateForceAffector(const vector3df& force, float lifeStart, float lifeEnd) {
    return new ForceAffector(force, lifeStart, lifeEnd);
}

OrbitAffector* ParticleEffectSceneNode::CreateOrbitAffector(const vector3df& minSpeed, const vector3df& maxSpeed,
                                                            const vector3df& centre, float lifeStart, float lifeEnd) {
    // This affector is tied to the node that creates it, so it cannot simply be shared with
    // another emitter.
    return new OrbitAffector(this, minSpeed, maxSpeed, centre, lifeStart, lifeEnd);
}

RotationAffector* ParticleEffectSceneNode::CreateRotationAffector(std::int32_t minSpeed, std::int32_t maxSpeed,
                                                                  float lifeStart, float lifeEnd) {
    return new RotationAffector(minSpeed, maxSpeed, lifeStart, lifeEnd);
}

// Null is ignored, but duplicates are not filtered: an affector added twice holds two references
// and acts twice in each step.
void ParticleEffectSceneNode::AddAffector(ParticleAffector* affector) {
    if (!affector) return;
    affector->grab();
    m_affectors.push_back(affector);
}

// Removes the first matching entry only. The entry leaves the list before the drop, since that
// drop may destroy the object.
void ParticleEffectSceneNode::RemoveAffector(ParticleAffector* affector) {
    auto it = std::find(m_affectors.begin(), m_affectors.end(), affector);
    if (it == m_affectors.end()) return;
    m_affectors.erase(it);
    affector->drop();
}

void ParticleEffectSceneNode::RemoveAllAffectors() {
    std::vector<ParticleAffector*> affectors;
    // The list is emptied first, so no affector being destroyed can still be reached through the
    // node.
    affectors.swap(m_affectors);
    for (ParticleAffector* affector : affectors) affector->drop();
}

// ---------------------------------------------------------------------------
// Loading

bool ParticleEffectSceneNode::LoadFromStream(ByteStreamReader& reader) {
    // Fields are read in the fixed order of the record, so moving a read shifts all that follow. A
    // false result can leave the node partly loaded, because values are stored as they arrive.
    std::string text;
    ReadString32(reader, text);
    setName(text.c_str());
    std::string materialPath, effectName, textureName;
    ReadString32(reader, materialPath);
    ReadString32(reader, effectName);
    ReadString32(reader, textureName);
    // Stopping here keeps a record with broken strings from touching the material, shape or
    // tracks; only the node's name has been set by then.
    if (reader.HasError()) return false;
    // Only the part after the last backslash is opened: "fx\fire.mat" becomes "fire.mat". The full
    // path is still remembered in m_materialFile.
    const std::size_t slash = materialPath.find_last_of('\\');
    const std::string materialFile = slash == std::string::npos ? materialPath : materialPath.substr(slash + 1);
    m_materialFile = materialPath;

    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : GetVideoDriver();
    if (driver) {
        // A refused name is logged and loading goes on with the material the node already has, so
        // the rest of the record is still read.
        if (!materialFile.empty() && !IsResourceName(materialFile)) {
            core::logText(("Particle material file refused: " + materialFile).c_str(), ELL_WARNING);
        } else if (!materialPath.empty()) {
            // A path ending in a backslash names no file: nothing opens and
            // the built-in renderers are not tried.
            collada::CColladaDatabase database(materialFile.empty() ? nullptr : materialFile.c_str(), nullptr);
            // Only an effect the file holds builds a renderer: a missing one
            // keeps the node's own material.
            if (database) {
                const auto effect = database.getEffect(effectName.c_str());
                boost::intrusive_ptr<video::CMaterialRenderer> renderer =
                    effect ? database.constructEffect(driver, effect) : nullptr;
                if (renderer) m_material = video::CMaterial::allocate(renderer, nullptr, 0);
            }
        } else if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager()) {
            // With no material path, the effect name is compared with the names of the built-in
            // renderers, indices 0 to 16. The probe serves only to read a name; a match creates a
            // fresh instance for the node.
            for (u16 index = 0; index < kBuiltInRendererCount; ++index) {
                boost::intrusive_ptr<video::CMaterial> probe = renderers->createMaterialInstance(index, 1);
                if (!probe || !probe->getRenderer()) continue;
                const char* name = probe->getRenderer()->getName();
                if (name && effectName == name) {
                    m_material = renderers->createMaterialInstance(index);
                    break;
                }
            }
        }
        // The texture is applied to whichever material the node now has, including one kept from
        // before the load. An id of 0xFFFF is skipped as having no texture parameter to set.
        if (m_material) {
            boost::intrusive_ptr<video::ITexture> texture;
            if (video::CTextureManager* textures = driver->getTextureManager())
                texture = textures->getTextureFromData(textureName.c_str());
            const u16 id = m_material->getParameterIDByKey(video::ESPT_TEXTURE, 0);
            if (id != 0xFFFF) m_material->setParameter(id, 0, texture);
        }
    }

    // The old shape goes before the new kind is known, so a failed load leaves the node without a
    // shape rather than with an outdated one.
    SetEmitterShape(nullptr);
    const std::int32_t kind = std::int32_t(reader.ReadU32());
    ParticleEmitterShape* shape = ParticleEmitterShape::Create(kind);
    if (!shape) {
        // The body's length depends on the kind: nothing after it can be found.
        reader.SetError();
        return false;
    }
    shape->Read(reader);
    // The node takes over the reference from Create directly. Going through SetEmitterShape would
    // add a second one that nobody drops.
    m_shape = shape;

    // Flag bytes count as set only when they equal 1; any other value means off.
    m_worldSpace = reader.ReadS8() == 1;
    reader.ReadVector3(m_direction.X, m_direction.Y, m_direction.Z);
    m_speedVariation = reader.ReadU32();
    m_minParticlesPerSecond = reader.ReadU32();
    m_maxParticlesPerSecond = reader.ReadU32();
    m_minEmitDuration = reader.ReadU32();
    m_maxEmitDuration = reader.ReadU32();
    m_minRestartDelay = reader.ReadU32();
    m_maxRestartDelay = reader.ReadU32();
    m_startDelay = reader.ReadU32();
    m_maxAngleXZ = reader.ReadU32();
    m_maxAngleYZ = reader.ReadU32();
    m_maxAngleXY = reader.ReadU32();
    m_spreadAlongMotion = reader.ReadS8() == 1;
    m_quadMode = reader.ReadS8();
    m_startWidth = reader.ReadF32();
    m_startHeight = reader.ReadF32();
    m_sizeVariation = reader.ReadU32();
    const u32 minColour = reader.ReadU32();
    const u32 maxColour = reader.ReadU32();
    // Colours are packed with alpha in the top byte, then red, green and blue. 0x80FF4020 gives
    // alpha 128, red 255, green 64 and blue 32.
    m_minStartColor = video::SColor(minColour >> 24, (minColour >> 16) & 0xFF, (minColour >> 8) & 0xFF, minColour & 0xFF);
    m_maxStartColor = video::SColor(maxColour >> 24, (maxColour >> 16) & 0xFF, (maxColour >> 8) & 0xFF, maxColour & 0xFF);
    // Lifetimes are stored in milliseconds and become seconds in InitBirth.
    m_minLife = reader.ReadU32();
    m_maxLife = reader.ReadU32();
    m_minAngle = std::int32_t(reader.ReadU32());
    m_maxAngle = std::int32_t(reader.ReadU32());
    float coords[6];
    for (float& c : coords) c = reader.ReadF32();
    SetTexCoords(coords);
    m_alignToScreenMotion = reader.ReadS8() == 1;
    setRenderingLayer(s32(reader.ReadU32()));
    // The cycle draws its random lengths from the durations and delays read above, so it has to
    // restart after them.
    RestartCycle();

    // Cleared first, so a node loaded a second time does not keep a track the new record lacks.
    // Each track is preceded by a flag byte.
    m_colorTrack.reset();
    m_sizeTrack.reset();
    m_velocityTrack.reset();
    if (reader.ReadS8() == 1) {
        m_colorTrack = std::make_unique<ColorKeyframeTrack>();
        m_colorTrack->Read(reader);
    }
    if (reader.ReadS8() == 1) {
        m_sizeTrack = std::make_unique<SizeKeyframeTrack>();
        m_sizeTrack->Read(reader);
    }
    if (reader.ReadS8() == 1) {
        m_velocityTrack = std::make_unique<VelocityKeyframeTrack>();
        m_velocityTrack->Read(reader);
    }

    RemoveAllAffectors();
    const std::int32_t count = std::int32_t(reader.ReadU32());
    // Every entry takes at least its 4-byte kind.
    if (count > 0 && std::uint64_t(count) * 4u > reader.Remaining()) reader.SetError();
    // A negative count skips the loop, and the error test ends it as soon as the data runs out.
    for (std::int32_t i = 0; i < count && !reader.HasError(); ++i) {
        ParticleAffector* affector = nullptr;
        switch (std::int32_t(reader.ReadU32())) {
        case ParticleAffector::kAttraction:
            // The arguments are only starting values; the affector's settings are taken from the
            // record by its Read below.
            affector = CreateAttractionAffector(vector3df(0.f, 0.f, 0.f), 1.f, true, true, true, true);
            break;
        case ParticleAffector::kForce:
            affector = CreateForceAffector(vector3df(0.f, -0.03f, 0.f), 0.f, 1.f);
            break;
        case ParticleAffector::kOrbit:
            affector = CreateOrbitAffector(vector3df(5.f, 5.f, 5.f), vector3df(5.f, 5.f, 5.f), vector3df(0.f, 0.f, 0.f),
                                           0.f, 1.f);
            break;
        case ParticleAffector::kRotation: affector = CreateRotationAffector(0, 360, 0.f, 1.f); break;
        default: break;
        }
        if (!affector) continue;
        affector->Read(reader);
        AddAffector(affector);
        // AddAffector has taken its own reference, so this releases the one from creation and
        // leaves the node as holder.
        affector->drop();
    }
    return !reader.HasError();
}

// ---------------------------------------------------------------------------
// Emission cycle

void ParticleEffectSceneNode::RestartCycle() {
    // Starts a new cycle and draws its emission length and pause anew. It must be called again
    // after the minimum and maximum settings change, as loading and cloning do. Since the start
    // delay is reset too, that delay applies to each repeated cycle and not just the first.
    m_emittingElapsed = 0;
    m_pauseElapsed = 0;
    m_startDelayElapsed = 0;
    m_emissionDuration = u32(RandomBetween(s32(m_minEmitDuration), s32(m_maxEmitDuration)));
    m_restartPause = u32(RandomBetween(s32(m_minRestartDelay), s32(m_maxRestartDelay)));
}

// With clearParticles off, living particles play on while the cycle starts over. Zeroing the
// animation time makes the next onAnimate take its own time as the starting point, so that call
// advances by nothing.
void ParticleEffectSceneNode::ResetEmitter(bool clearParticles) {
    if (clearParticles) m_count = 0;
    m_emissionAccumulator = 0.f;
    m_stopped = false;
    m_lastAnimationTime = 0;
    RestartCycle();
}

bool ParticleEffectSceneNode::IsFinished() const {
    // Finished needs all three: no particle left, the emission window past, and a restart delay of
    // kForever, which rules out another cycle. An emitter that merely pauses between cycles is not
    // finished.
    return m_count == 0 && m_emittingElapsed > m_emissionDuration &&
           (m_minRestartDelay == kForever || m_maxRestartDelay == kForever);
}

// ---------------------------------------------------------------------------
// Stepping

void ParticleEffectSceneNode::onAnimate(std::uint32_t timeMs) {
    // Zero stands for no earlier call. The first call thus has a step of 0, which Step ignores.
    // The signed difference on the next line survives a wrap of the millisecond counter.
    if (m_lastAnimationTime == 0) m_lastAnimationTime = timeMs;
    const float dt = 0.001f * float(s32(timeMs - m_lastAnimationTime));
    // Stored before the visibility test, so time spent hidden is dropped and the particles do not
    // jump when the node reappears.
    m_lastAnimationTime = timeMs;
    if (!isVisible()) return;
    ISceneNode::onAnimate(timeMs);
    Step(dt);
}

// Takes its step in seconds from the caller and leaves m_lastAnimationTime alone.
void ParticleEffectSceneNode::Update(float dt) {
    if (!isVisible()) return;
    Step(dt);
}

// Motion between steps is measured in the space the particles live in: world space, or relative to
// the node's parent.
vector3df ParticleEffectSceneNode::CurrentPosition() const {
    return m_worldSpace ? getAbsolutePosition() : getPosition();
}

void ParticleEffectSceneNode::Step(float dt) {
    // The negated test also rejects a NaN step, which would otherwise spread into ages and
    // positions.
    if (!(std::fabs(dt) > 0.000001f)) return;
    const float ms = dt * 1000.f;
    // Converting a float outside the range of the integer is undefined, hence the limits. The
    // result is cut to whole milliseconds for the cycle counters: 0.0167 s counts as 16, while the
    // particles use the full dt.
    const s32 dtMs = ms >= 2147483647.f ? 2147483647 : ms <= -2147483648.f ? s32(-2147483647 - 1) : s32(ms);
    if (m_stopped) return;
    const bool reverse = g_bRewindBackwards;

    bool inDelay = false;
    // The step that completes the delay still belongs to it. With a delay of 100 and steps of 60
    // the counter goes to 60 and then 120, and births begin in the third step.
    if (s32(m_startDelayElapsed) < s32(m_startDelay)) {
        m_startDelayElapsed += u32(dtMs);
        inDelay = true;
    }
    bool windowOpen = true;
    // An emission duration of kForever at either end keeps the window open for good. Likewise, a
    // restart delay of kForever keeps a closed window closed.
    if (!inDelay && m_minEmitDuration != kForever && m_maxEmitDuration != kForever &&
        m_emittingElapsed > m_emissionDuration) {
        windowOpen = false;
        if (m_minRestartDelay != kForever && m_maxRestartDelay != kForever) {
            m_pauseElapsed += u32(dtMs);
            // The reset leaves living particles in place. windowOpen stays false for the rest of
            // this step, so new births wait at least until the next one.
            if (m_pauseElapsed > m_restartPause) ResetEmitter(false);
        }
    }
    if (m_shape && isVisible() && !inDelay && windowOpen) {
        // In rewind, particles are born at the end of their life and run back to its beginning.
        if (reverse)
            EmitAtEnd(dt);
        else
            Emit(dt);
    }

    // UpdateParticle grows the box around each survivor, so it has to be emptied before that loop.
    m_particleBox.setEmpty();
    // Rewind turns the step negative for the particles only, which makes ages fall and motion run
    // back. The cycle counters above use the step as given.
    const float particleDt = reverse ? -dt : dt;
    for (s32 i = 0; i < m_count; ++i) UpdateParticle(m_pool[i], particleDt);
    for (s32 i = 0; i < m_count;) {
        if (m_pool[i].alive) {
            ++i;
            continue;
        }
        // The last particle fills the gap, and i stays put because the moved one has not been
        // tested yet. With four particles and entry 1 dead, entry 3 moves to 1 and the count
        // becomes 3. Pool order is therefore not birth order.
        m_pool[i] = m_pool[m_count - 1];
        --m_count;
    }
    m_transformedBoxStale = true;
    if (!inDelay && windowOpen) m_emittingElapsed += u32(dtMs);
    // Stored last, because births in this step measure the emitter's motion from where the
    // previous step left it.
    m_previousPosition = CurrentPosition();
}

// Turns elapsed seconds into a number of births and carries the remainder below one birth
// interval. With a rate of 50 and 0.045 s accumulated, 0.5 + 2.25 gives 2 births, and 0.045 modulo
// 0.02 leaves 0.005 s for the next step.
std::uint32_t ParticleEffectSceneNode::BirthCount(float dt, bool reverse) {
    m_emissionAccumulator += dt;
    const u32 rate = RandomUnsigned(m_minParticlesPerSecond, m_maxParticlesPerSecond);
    if (rate == 0) {
        // Forwards, a rate of zero discards the gathered time, so a later step with a higher rate
        // does not release it as a burst.
        if (!reverse) m_emissionAccumulator = 0.f;
        return 0;
    }
    const float frate = float(rate);
    float births = 0.5f + m_emissionAccumulator * frate;
    // Covers a negative accumulator as well as NaN, neither of which may reach the conversion to
    // an unsigned count.
    if (!(births > 0.f)) births = 0.f;
    std::uint64_t count = births >= 4294967295.f ? 0xFFFFFFFFull : std::uint64_t(births);
    m_emissionAccumulator = std::fmod(m_emissionAccumulator, 1.f / frate);
    // Bounds the burst after a very long step: with a maximum rate of 50 at most 100 particles are
    // born at once.
    count = std::min<std::uint64_t>(count, 2ull * m_maxParticlesPerSecond);
    // The emit methods write to m_pool[m_count++] without a check of their own and rely on this
    // limit.
    count = std::min<std::uint64_t>(count, std::uint64_t(kPoolSize - m_count));
    return u32(count);
}

// Fills in size, angle, velocity, life and colour but no position; the emit methods add that.
// Velocity is in units per millisecond, which is why it is multiplied by 1000 wherever it meets
// seconds.
void ParticleEffectSceneNode::InitBirth(Particle& p, bool reverse) {
    p.velocity = m_direction;
    p.startWidth = p.width = m_startWidth;
    p.startHeight = p.height = m_startHeight;
    p.spin = 0.f;
    p.angle = float(RandomBetween(m_minAngle, m_maxAngle));
    if (m_sizeVariation != 0) {
        // The random value is a percentage: a width of 10 with f = -15 becomes 8.5. Width and
        // height share it, so the proportions stay the same.
        const float f = RandomSpreadDegrees(m_sizeVariation);
        p.width += p.width * f / 100.f;
        p.height += p.height * f / 100.f;
        if (!reverse) {
            p.startWidth = p.width;
            p.startHeight = p.height;
        }
    }
    vector3df v = m_direction;
    // The three turns build on one another, so their order affects the direction. An angle of zero
    // skips the turn and its random draw.
    if (m_maxAngleXY != 0) RotatePlane(v.X, v.Y, RandomSpreadDegrees(m_maxAngleXY));
    if (m_maxAngleYZ != 0) RotatePlane(v.Y, v.Z, RandomSpreadDegrees(m_maxAngleYZ));
    if (m_maxAngleXZ != 0) RotatePlane(v.X, v.Z, RandomSpreadDegrees(m_maxAngleXZ));
    p.velocity = v;
    p.life = float(RandomUnsigned(m_minLife, m_maxLife)) * 0.001f;
    // A rewound particle starts at its full age and counts down.
    if (reverse) p.age = p.life;
    // One random value serves all four channels, so the colour lies on the line between the two
    // limits instead of mixing freely. Limits of 100 and 200 with t = 0.25 give 175.
    const float t = float(core::randomNext() % 100) / 100.f;
    auto channel = [t](u32 lo, u32 hi) {
        const float value = float(lo) + (float(hi) - float(lo)) * (1.f - t);
        return u32(std::clamp(value, 0.f, 255.f));
    };
    p.color = video::SColor(channel(m_minStartColor.getAlpha(), m_maxStartColor.getAlpha()),
                            channel(m_minStartColor.getRed(), m_maxStartColor.getRed()),
                            channel(m_minStartColor.getGreen(), m_maxStartColor.getGreen()),
                            channel(m_minStartColor.getBlue(), m_maxStartColor.getBlue()));
    p.startColor = p.color;
    if (m_speedVariation != 0) {
        // Variation only speeds particles up: a setting of 20 adds 0 to 19 percent.
        const u32 m = u32(core::randomNext()) % m_speedVariation;
        p.velocity += p.velocity * float(m) / 100.f;
    }
    // Recorded once the speed is final, because the velocity track takes this as its base value,
    // both here at birth in rewind and in later updates.
    p.startVelocity = p.velocity;
}

// Must run last in a birth, when position and velocity are complete in the node's own space.
// Velocity is only rotated, while position also receives the node's translation.
void ParticleEffectSceneNode::PlaceInWorld(Particle& p, std::uint32_t index, std::uint32_t count) {
    if (m_worldSpace) {
        const core::CMatrix4<f32>& m = getAbsoluteTransformation();
        m.rotateVect(p.velocity);
        m.transformVect(p.position);
    }
    if (m_spreadAlongMotion) {
        const vector3df d = CurrentPosition() - m_previousPosition;
        // Spreads the births of one step back along the emitter's path, so that a fast emitter
        // leaves no clumps. Four births over 8 units of motion are set back by 0, 2, 4 and 6.
        p.position -= d * float(index) / float(count);
    }
}

void ParticleEffectSceneNode::Emit(float dt) {
    const u32 count = BirthCount(dt, false);
    for (u32 i = 0; i < count; ++i) {
        Particle& p = m_pool[m_count++];
        // Slots are reused after deaths, so the old contents are wiped before anything is set.
        p = Particle();
        p.owner = this;
        p.alive = true;
        p.age = 0.f;
        // Affectors are told before the birth values exist. Whatever they write to fields that
        // InitBirth sets is overwritten below.
        for (ParticleAffector* affector : m_affectors) affector->OnEmit(p);
        m_shape->GetRandomPosition(p.position);
        InitBirth(p, false);
        PlaceInWorld(p, i, count);
    }
}

// Reverse counterpart of Emit: it estimates where a particle would have ended its life and places
// it there, so that playing backwards leads it towards the emitter.
void ParticleEffectSceneNode::EmitAtEnd(float dt) {
    const u32 count = BirthCount(dt, true);
    for (u32 i = 0; i < count; ++i) {
        Particle& p = m_pool[m_count++];
        p = Particle();
        p.owner = this;
        p.alive = true;
        InitBirth(p, true);
        m_shape->GetRandomPosition(p.position);
        if (m_velocityTrack) {
            // The track is summed in steps of 30 ms: a life of 2 s gives 66 whole steps. Without a
            // track, velocity times life gives the end point and the affectors may then adjust it.
            const float steps = p.life / 0.03f;
            const s32 n = steps >= float(kMaxIntegrateSteps) ? kMaxIntegrateSteps : s32(steps);
            p.position += m_velocityTrack->Integrate(n, p.startVelocity);
        } else {
            p.position += p.velocity * 1000.f * p.life;
            for (ParticleAffector* affector : m_affectors) affector->OnEmitAtEnd(p);
        }
        PlaceInWorld(p, i, count);
    }
}

// Advances one particle by dt seconds, negative in rewind. Dead ones are only marked here; Step
// removes them after its loop, so the pool does not change while it is being walked.
void ParticleEffectSceneNode::UpdateParticle(Particle& p, float dt) {
    p.age += dt;
    // Reached in rewind, when a particle has gone back past its own birth.
    if (p.age < 0.f) {
        p.alive = false;
        return;
    }
    const float t = p.age / p.life;
    // Kept before the move below, since WriteVertices derives the direction of travel from the two
    // positions.
    p.previousPosition = p.position;
    if (m_colorTrack) {
        ParticleColorValue value;
        // The tracks work from the values at birth and not from the previous step, so the same age
        // gives the same result in both directions and no error builds up.
        m_colorTrack->Evaluate(t, value, ToColorValue(p.startColor));
        p.color = FromColorValue(value);
    }
    if (m_sizeTrack) {
        core::vector2df size;
        m_sizeTrack->Evaluate(t, size, core::vector2df(p.startWidth, p.startHeight));
        p.width = size.X;
        p.height = size.Y;
    }
    if (m_velocityTrack) m_velocityTrack->Evaluate(t, p.velocity, p.startVelocity);
    // Affectors come after the tracks and so have the last word on velocity. With a velocity
    // track, what they add is replaced by the track in the next step.
    for (ParticleAffector* affector : m_affectors) affector->Affect(dt, t, p);

    bool behind = false;
    if (m_cullBehindCamera) {
        if (scene::ICameraSceneNode* camera = SceneManager->getActiveCamera()) {
            // The view matrix expects a world position, so particles held in the node's space are
            // transformed first. A negative view depth counts as behind the camera.
            vector3df world = p.position;
            if (!m_worldSpace) getAbsoluteTransformation().transformVect(world);
            camera->getViewMatrix().transformVect(world);
            behind = world.Z < 0.f;
        }
    }
    // A particle dying here is neither moved nor added to the bounding box.
    if (p.age > p.life || behind) {
        p.alive = false;
        return;
    }
    p.position += p.velocity * 1000.f * dt;
    // Grown without branches: particles lie in no order the predictor
    // could follow.
    const float half = 0.70710677f * std::max(p.width, p.height);
    // The margin is the half diagonal of a square with the longer side, enough for any rotation of
    // the quad. A particle of 4 by 2 gets 0.7071 * 4 = 2.83 on each side.
    core::vector3df& lo = m_particleBox.MinEdge;
    core::vector3df& hi = m_particleBox.MaxEdge;
    lo.X = std::min(lo.X, p.position.X - half);
    lo.Y = std::min(lo.Y, p.position.Y - half);
    lo.Z = std::min(lo.Z, p.position.Z - half);
    hi.X = std::max(hi.X, p.position.X + half);
    hi.Y = std::max(hi.Y, p.position.Y + half);
    hi.Z = std::max(hi.Z, p.position.Z + half);
}

// The box is worked out on the first request after a step and then reused. World-space particles
// need no transform, and an empty box is passed on unchanged.
const core::aabbox3d<float>& ParticleEffectSceneNode::getTransformedBoundingBox() {
    if (m_transformedBoxStale) {
        TransformedBoundingBox = m_particleBox;
        if (!m_worldSpace && BoxValid(m_particleBox)) TransformedBoundingBox.transformBoxEx(getAbsoluteTransformation());
        m_transformedBoxStale = false;
    }
    return TransformedBoundingBox;
}

boost::intrusive_ptr<video::CMaterial> ParticleEffectSceneNode::getMaterial(std::uint32_t) { return m_material; }

// ---------------------------------------------------------------------------
// Texture points

core::rect<float> ParticleEffectSceneNode::GetTextureRect() const {
    return core::rect<float>(m_texCoords[0], m_texCoords[1], m_texCoords[2], m_texCoords[3]);
}

void ParticleEffectSceneNode::SetTextureRect(const core::rect<float>& rect) {
    m_texCoords[0] = rect.UpperLeftCorner.X;
    m_texCoords[1] = rect.UpperLeftCorner.Y;
    m_texCoords[2] = rect.LowerRightCorner.X;
    m_texCoords[3] = rect.LowerRightCorner.Y;
    // Before CreateRenderData there are no streams, and setting the values is enough. Afterwards
    // the buffers are rebuilt at their present capacity.
    if (m_streams) EnsureBufferCapacity(0, true);
}

void ParticleEffectSceneNode::SetTexCoords(const float coords[6]) {
    std::memcpy(m_texCoords, coords, sizeof(m_texCoords));
    if (m_streams) EnsureBufferCapacity(0, true);
}

// ---------------------------------------------------------------------------
// Cloning

scene::ISceneNode* ParticleEffectSceneNode::clone() {
    // Built without the default shape, since the original's shape is cloned further down. Living
    // particles are not copied, so the clone starts empty.
    auto* copy = new ParticleEffectSceneNode(false, getID(), getPosition());
    copy->setRotation(getRotation());
    copy->setScale(getScale());
    SceneManager->getRootSceneNode()->addChild(copy);
    copy->CreateRenderData();
    copy->m_alignToScreenMotion = m_alignToScreenMotion;
    copy->m_minEmitDuration = m_minEmitDuration;
    copy->m_maxEmitDuration = m_maxEmitDuration;
    copy->m_minRestartDelay = m_minRestartDelay;
    copy->m_maxRestartDelay = m_maxRestartDelay;
    copy->m_startDelay = m_startDelay;
    // Needs the durations and delays copied just above, from which it draws this copy's own random
    // lengths.
    copy->RestartCycle();
    copy->cloneMembers(this);
    // Must follow CreateRenderData, which assigns a default material. Cloning gives the copy an
    // instance of its own.
    copy->m_material = m_material ? m_material->clone() : nullptr;
    copy->m_materialFile = m_materialFile;
    copy->m_direction = m_direction;
    copy->m_speedVariation = m_speedVariation;
    copy->m_minParticlesPerSecond = m_minParticlesPerSecond;
    copy->m_maxParticlesPerSecond = m_maxParticlesPerSecond;
    copy->m_startWidth = m_startWidth;
    copy->m_startHeight = m_startHeight;
    copy->m_sizeVariation = m_sizeVariation;
    copy->m_minStartColor = m_minStartColor;
    copy->m_maxStartColor = m_maxStartColor;
    copy->m_minLife = m_minLife;
    copy->m_maxLife = m_maxLife;
    copy->m_maxAngleXY = m_maxAngleXY;
    copy->m_maxAngleYZ = m_maxAngleYZ;
    copy->m_maxAngleXZ = m_maxAngleXZ;
    copy->m_minAngle = m_minAngle;
    copy->m_maxAngle = m_maxAngle;
    if (m_shape) {
        ParticleEmitterShape* shape = m_shape->Clone();
        copy->SetEmitterShape(shape);
        // SetEmitterShape took its own reference, so the one from Clone is released here.
        if (shape) shape->drop();
    }
    // Affectors are rebuilt through the copy's factory methods, not shared, so that an orbit
    // affector refers to the copy and not to the original. One that matches none of the four types
    // is left out.
    for (ParticleAffector* affector : m_affectors) {
        ParticleAffector* made = nullptr;
        if (auto* a = dynamic_cast<AttractionAffector*>(affector)) {
            made = copy->CreateAttractionAffector(a->GetPoint(), a->GetSpeed(), a->GetAttract(), a->GetAxisX(),
                                                  a->GetAxisY(), a->GetAxisZ());
        } else if (auto* f = dynamic_cast<ForceAffector*>(affector)) {
            made = copy->CreateForceAffector(f->GetForce(), f->GetLifeStart(), f->GetLifeEnd());
        } else if (auto* o = dynamic_cast<OrbitAffector*>(affector)) {
            made = copy->CreateOrbitAffector(o->GetMinSpeed(), o->GetMaxSpeed(), o->GetCentre(), o->GetLifeStart(),
                                             o->GetLifeEnd());
        } else if (auto* r = dynamic_cast<RotationAffector*>(affector)) {
            made = copy->CreateRotationAffector(r->GetMinSpeed(), r->GetMaxSpeed(), r->GetLifeStart(), r->GetLifeEnd());
        }
        if (!made) continue;
        copy->AddAffector(made);
        made->drop();
    }
    // The copy's next onAnimate measures its step from the original's last time instead of
    // starting afresh.
    copy->m_lastAnimationTime = m_lastAnimationTime;
    copy->m_worldSpace = m_worldSpace;
    // Each node is the only owner of its tracks, so the keyframes are copied into new objects.
    if (m_colorTrack) {
        copy->m_colorTrack = std::make_unique<ColorKeyframeTrack>();
        copy->m_colorTrack->CopyFrom(*m_colorTrack);
    }
    if (m_sizeTrack) {
        copy->m_sizeTrack = std::make_unique<SizeKeyframeTrack>();
        copy->m_sizeTrack->CopyFrom(*m_sizeTrack);
    }
    if (m_velocityTrack) {
        copy->m_velocityTrack = std::make_unique<VelocityKeyframeTrack>();
        copy->m_velocityTrack->CopyFrom(*m_velocityTrack);
    }
    // Going through the setter also rebuilds the copy's buffers, whose streams exist since
    // CreateRenderData.
    copy->SetTexCoords(m_texCoords);
    // The scene's root holds the copy.
    copy->drop();
    // The caller gets no reference with this pointer and must grab the node to keep it beyond its
    // time in the scene.
    return copy;
}
