#pragma once
// Model-based particle systems: the particle record, the context every model
// shares (particles, clock, named parameters), the system with its random
// generator and update cycle.
//
// A system is composed of nine models that all derive virtually from the
// context, so they share one instance of it; each virtual operation of the
// context is implemented by exactly one model.
#include <cmath>
#include <map>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/ps/PTrack.h"
#include "zorvex/video/SColor.h"

#include <boost/intrusive_ptr.hpp>

namespace zorvex::video {
class CVertexStreams;
class CPrimitiveStream;
} // namespace zorvex::video

namespace zorvex::ps {

// Hash of a parameter name: Boost's hash_combine over the characters taken as
// signed chars. The empty name hashes to 0.
u32 hashString(const char* name);

// The particle generator: minimal standard (multiplier 48271, modulus
// 2^31 - 1) stepped in place with Schrage's method.
inline s32 randomStep(s32& state)
{
    state = (state % 44488) * 48271 - (state / 44488) * 3399;
    if (state < 0)
        state += 0x7FFFFFFF;
    return state;
}

// One step, then the state scaled to [0, 1].
inline f32 randomUnit(s32* state)
{
    return static_cast<f32>(static_cast<f64>(randomStep(*state)) / 2147483647.0);
}

// The value base varied by v: base + v * (u - 1/2), u one draw.
inline f32 varied(s32* state, f32 base, f32 v)
{
    return randomUnit(state) * v + v * -0.5f + base;
}

// As varied, but draws only when v is not zero (a NaN v draws).
inline f32 variedIfAny(s32* state, f32 base, f32 v)
{
    return v != 0.f ? randomUnit(state) * v - 0.5f * v + base : base;
}

// The C library generator, for the wind's turbulence and the blob domain's
// inside test only; seedCRandom makes it repeatable.
s32 cRandom();
void seedCRandom(u32 seed);

// A float count truncated toward zero, saturating; NaN gives 0.
s32 saturatingTrunc(f32 value);

// The largest particle count a system ever holds, whatever its settings say.
inline constexpr s32 MAX_PARTICLE_RECORDS = 65536;

struct SParticle
{
    core::vector3df position{0.f, 0.f, 0.f};
    core::vector3df velocity{0.f, 0.f, 0.f};
    video::SColor color{0xFFFFFFFFu};
    f32 textureMatrix[6] = {1.f, 0.f, 0.f, 0.f, 1.f, 0.f};
    f32 animOffset = 0.f;
    f32 animLength = 0.f;
    f32 age = 0.f;
    f32 life = 0.f;
    f32 size = 0.f;
    f32 baseSize = 0.f;
    f32 spinPeriod = 0.f;
    f32 spinAngle = 0.f;
    core::vector3df spinAxis{0.f, 0.f, 0.f};
    f32 sortKey = 0.f;
};

template <class P>
class PForce;

// A parameter's storage and the type it holds; the typed setters write only
// storage of their own type.
struct SParameterSlot
{
    void* address = nullptr;
    const std::type_info* type = nullptr;
};

// What getRenderData answers: the output streams and what to draw of them.
struct SParticleRenderData;

template <class P>
class IParticleContext
{
public:
    using ParticleArray = std::vector<P>;
    using ParticleItt = typename ParticleArray::iterator;

    IParticleContext() { registerParameter(animationDatabase, "AnimationDatabase"); }
    virtual ~IParticleContext() = default;
    IParticleContext(const IParticleContext&) = delete;
    IParticleContext& operator=(const IParticleContext&) = delete;

    // ---- rendering (render-data model)
    virtual SParticleRenderData* getRenderData(int) = 0;
    virtual boost::intrusive_ptr<video::CVertexStreams> getRenderVertexStreams() = 0;
    virtual u32 getRenderBufferSizeNeeded() const = 0;
    virtual void setRenderBuffer(void* memory, unsigned long size) = 0;
    // ---- the system
    virtual s32* getPRand() = 0;
    virtual bool hasColorAnimationTrack() = 0;
    virtual const core::CMatrix4<f32>* getWorldMatrixPtr() const = 0;
    // ---- fixed answers for this particle record
    virtual bool isSpinAxisInLocalSpace() const { return false; }
    virtual bool isAlignUp() const { return true; }
    virtual bool isKeepAlignUp() const { return true; }
    virtual const core::vector3df* getUpVector() const { return nullptr; }
    // ---- models
    virtual void initGenerationModel() = 0;
    virtual ParticleItt generateParticles() = 0;
    virtual void initPSizeModel() = 0;
    virtual void initPSize(ParticleItt first, ParticleItt last) = 0;
    virtual void applyPSize(ParticleItt first, ParticleItt last) = 0;
    virtual void initPColorModel() = 0;
    virtual void initPColor(ParticleItt first, ParticleItt last) = 0;
    virtual void applyPColor(ParticleItt first, ParticleItt last) = 0;
    virtual void initPEmitterModel() = 0;
    virtual void initPPosition(ParticleItt first, ParticleItt last) = 0;
    virtual void initPMotionModel() = 0;
    virtual void initPMotion(ParticleItt first, ParticleItt last) = 0;
    virtual void applyPMotion(ParticleItt first, ParticleItt last) = 0;
    virtual int addPForce(PForce<P>* force) = 0;
    virtual void removePForce(PForce<P>* key) = 0;
    virtual void removePForce(int index) = 0;
    virtual void initPForcesModel() = 0;
    virtual void initPForces(ParticleItt first, ParticleItt last) = 0;
    virtual void applyPForces(ParticleItt first, ParticleItt last) = 0;
    virtual void initPSpinModel() = 0;
    virtual void initPSpin(ParticleItt first, ParticleItt last) = 0;
    virtual void applyPSpin(ParticleItt first, ParticleItt last) = 0;
    virtual void initPLifeModel() = 0;
    virtual void initPLife(ParticleItt first, ParticleItt last) = 0;
    virtual void applyPLife(ParticleItt first, ParticleItt last) = 0;
    virtual void initPRenderDataModel() = 0;
    virtual void initPRenderData(ParticleItt first, ParticleItt last) = 0;
    virtual void applyPRenderData(ParticleItt first, ParticleItt last) = 0;

    // ---- the parameter table
    // Registers storage under a name unless the name's hash is taken (the
    // first registration stays).
    template <class T>
    void registerParameter(T& storage, const char* name)
    {
        parameters.emplace(hashString(name), SParameterSlot{&storage, &typeid(T)});
    }
    template <class T>
    void registerPParameter(T& storage, const char* name)
    {
        registerParameter(storage, name);
    }
    // The storage of a name; an unknown name gets an empty entry and null.
    void* getParameter(const char* name) { return parameters[hashString(name)].address; }
    // The slot of a name (with its stored type); an unknown name gets an
    // empty entry.
    SParameterSlot& getParameterSlot(const char* name) { return parameters[hashString(name)]; }
    // Writes a value through the storage of a name when it holds that type;
    // false (and nothing written) otherwise. A float-or-track setting takes
    // a float into its value and a track into its track.
    template <class T>
    bool setParameter(const char* name, const T& value)
    {
        SParameterSlot& slot = getParameterSlot(name);
        if (!slot.address)
            return false;
        if constexpr (std::is_same_v<T, f32> || std::is_same_v<T, const IParticleTrack*>)
            if (*slot.type == typeid(SFloatOrTrack))
            {
                auto* pair = static_cast<SFloatOrTrack*>(slot.address);
                if constexpr (std::is_same_v<T, f32>)
                    pair->value = value;
                else
                    pair->track = value;
                return true;
            }
        if (*slot.type != typeid(T))
            return false;
        *static_cast<T*>(slot.address) = value;
        return true;
    }
    // The storage of a name as T, null when absent or of another type; the
    // float of a float-or-track setting answers as a float.
    template <class T>
    T* getParameterAs(const char* name)
    {
        SParameterSlot& slot = getParameterSlot(name);
        if (!slot.address)
            return nullptr;
        if constexpr (std::is_same_v<T, f32>)
            if (*slot.type == typeid(SFloatOrTrack))
                return &static_cast<SFloatOrTrack*>(slot.address)->value;
        return *slot.type == typeid(T) ? static_cast<T*>(slot.address) : nullptr;
    }
    std::size_t getParameterCount() const { return parameters.size(); }

    ParticleArray& getParticles() { return particles; }
    const ParticleArray& getParticles() const { return particles; }
    f32 getTime() const { return time; }
    f32 getDeltaTime() const { return deltaTime; }

    bool useFixedRightAxis = false;
    bool useFixedUpAxis = false;
    core::vector3df rightAxis{0.f, 0.f, 0.f};
    core::vector3df upAxis{0.f, 0.f, 0.f};
    bool alignUpToVelocity = false;
    bool fixedAxesInWorldSpace = false;
    ParticleArray particles;
    std::map<u32, SParameterSlot> parameters;
    f32 time = 0.f;
    f32 previousTime = 0.f;
    f32 deltaTime = 0.f;
    bool localSpace = false;
    const void* animationDatabase = nullptr;
};

// A world matrix pointer read where the owner may not have set one: null
// reads as the identity.
inline const core::CMatrix4<f32>& worldOrIdentity(const core::CMatrix4<f32>* matrix)
{
    static const core::CMatrix4<f32> identity;
    return matrix ? *matrix : identity;
}

template <class P>
class IParticleSystem : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    s32* getPRand() override { return &randomState; }
    const core::CMatrix4<f32>* getWorldMatrixPtr() const override { return worldMatrix; }

    // Back to time 0 with the seed; every model starts afresh.
    virtual void init()
    {
        randomState = seed;
        this->previousTime = 0.f;
        this->time = 0.f;
        this->initGenerationModel();
        this->initPSizeModel();
        this->initPColorModel();
        this->initPEmitterModel();
        this->initPMotionModel();
        this->initPForcesModel();
        this->initPSpinModel();
        this->initPLifeModel();
        this->initPRenderDataModel();
    }

    // One step to the absolute time t (seconds); a time before the current
    // one restarts the system and simulates 0 -> t at once.
    virtual void update(f32 t)
    {
        if (t - this->time < 0.f)
            init();
        this->previousTime = this->time;
        this->time = t;
        this->deltaTime = this->time - this->previousTime;

        auto& particles = this->particles;
        const std::size_t firstNew = static_cast<std::size_t>(this->generateParticles() - particles.begin());
        const ParticleItt first = particles.begin() + static_cast<std::ptrdiff_t>(firstNew);
        this->initPLife(first, particles.end());
        this->initPColor(first, particles.end());
        this->initPSize(first, particles.end());
        this->initPPosition(first, particles.end());
        this->initPForces(first, particles.end());
        this->initPMotion(first, particles.end());
        this->initPSpin(first, particles.end());
        this->initPRenderData(first, particles.end());

        this->applyPLife(particles.begin(), particles.end());
        removeDead();

        this->applyPColor(particles.begin(), particles.end());
        this->applyPSize(particles.begin(), particles.end());
        this->applyPForces(particles.begin(), particles.end());
        this->applyPMotion(particles.begin(), particles.end());
        this->applyPSpin(particles.begin(), particles.end());
        this->applyPRenderData(particles.begin(), particles.end());
    }

    s32 randomState = 123456789;
    s32 seed = 123456789;
    const core::CMatrix4<f32>* worldMatrix = nullptr;

private:
    static bool isDead(const P& p) { return p.age >= p.life || p.age < 0.f; }

    // Moves the live particles to the front (their order is not kept), each
    // element visited once, and shrinks the array to them.
    void removeDead()
    {
        auto& particles = this->particles;
        std::size_t front = 0;
        std::size_t back = particles.size();
        while (front < back)
        {
            if (!isDead(particles[front]))
            {
                ++front;
                continue;
            }
            // The last live particle behind the dead one.
            while (back > front + 1 && isDead(particles[back - 1]))
                --back;
            if (back <= front + 1)
            {
                back = front;
                break;
            }
            std::swap(particles[front], particles[back - 1]);
            --back;
            ++front;
        }
        particles.resize(back);
    }
};

} // namespace zorvex::ps
