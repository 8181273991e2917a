/*
 * Splits the life of a particle into stages that share one virtually inherited context, so a
 * system combining them has one particle array, one clock and one random seed. Births start in
 * generateParticles, which returns the first newborn. The init functions fill a range of newborns,
 * and the apply functions advance a range by the frame's time step. The stages depend on each
 * other: spin may take its axis from the velocity that motion draws, and size and colour work from
 * the age and life that the life model sets.
 */
#pragma once
// The particle models: generation, size, colour, emitter, motion, forces,
// spin and life. Each registers its settings in the shared parameter table
// and implements its part of the context's operations; random draws come
// from the system's generator in a fixed order, so one seed gives one run.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "zorvex/ps/IParticleContext.h"
#include "zorvex/ps/PDomain.h"
#include "zorvex/ps/PForce.h"
#include "zorvex/ps/PTrack.h"

namespace zorvex::ps {

// Turns elapsed time into whole births. The part that makes no whole particle is carried to the
// next frame, so a low rate still gives births when frames are short.
template <class P>
class PGenerationModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PGenerationModel()
    {
        this->registerParameter(birthRate, "BirthRate");
        // The render data model looks the count up under this same name to size its buffer, so the
        // two spellings must match.
        this->registerParameter(maxParticles, "MaxParticles");
    }

    // The most particles the array may hold: "MaxParticles", 0 meaning no
    // cap, never more than MAX_PARTICLE_RECORDS; a negative count holds none.
    s32 particleLimit() const
    {
        if (maxParticles == 0)
            return MAX_PARTICLE_RECORDS;
        return std::clamp(maxParticles, 0, MAX_PARTICLE_RECORDS);
    }

    // Restarts with no particles. Clearing the carry keeps a part birth of the former run out of
    // the new one, and reserving up to the limit lets births within it happen without moving the
    // array in memory.
    void initGenerationModel() override
    {
        birthCarry = 0.f;
        this->particles.clear();
        this->particles.reserve(static_cast<std::size_t>(particleLimit()));
    }

    ParticleItt generateParticles() override
    {
        // The gap between two clock readings, not the deltaTime that the motion, spin and life
        // models use.
        const f32 dt = this->time - this->previousTime;
        // With a rate of 10 and a gap of 0.25, x is 2.5: 2 are born and 0.5 is carried. The next
        // equal gap gives 3.0, so 3 are born and nothing is left over.
        const f32 x = dt * birthRate + birthCarry;
        const s32 n = saturatingTrunc(x);
        birthCarry = x - f32(n);
        return bear(n);
    }

    // Appends n default particles within the cap and returns the first of
    // them (the end when none is born).
    ParticleItt bear(s64 n)
    {
        auto& particles = this->particles;
        // A negative rate can make n negative. The array is then left as it is, so the cut to a
        // lowered limit further down happens on a call that has births due.
        if (n <= 0)
            return particles.end();
        const s64 count = s64(particles.size());
        // Summed in 64 bits, so a saturated n cannot overflow. With 95 live, n = 10 and a limit of
        // 100, wanted is 100 and 5 are born.
        const s64 wanted = std::min<s64>(count + n, particleLimit());
        // The cut takes particles from the end of the array, which after the far-to-near sort of
        // applyPRenderData are the nearest ones.
        if (wanted <= count)
        {
            // Lowered below the live count: no births, the surplus goes.
            particles.resize(static_cast<std::size_t>(wanted));
            return particles.end();
        }
        particles.resize(static_cast<std::size_t>(wanted));
        return particles.begin() + static_cast<std::ptrdiff_t>(count);
    }

    f32 birthRate = 1.f;
    s32 maxParticles = 1;
    f32 birthCarry = 0.f;
};

// Draws a base size once at birth and derives the visible size from it anew on each apply, so
// growth and fade build up no error from frame to frame.
template <class P>
class PSizeModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PSizeModel()
    {
        this->registerParameter(targetSize, "TargetSize");
        this->registerParameter(sizeVariation, "SizeVariation");
        this->registerParameter(sizeGrowthTime, "SizeGrowthTime");
        this->registerParameter(sizeFadeTime, "SizeFadeTime");
    }

    void initPSizeModel() override {}
    void initPSize(ParticleItt first, ParticleItt last) override
    {
        s32* seed = this->getPRand();
        // The variation is a fraction of the target: a target of 2 with a variation of 0.5 gives a
        // spread of 1.
        const f32 tv = targetSize * sizeVariation;
        for (; first != last; ++first)
        {
            first->baseSize = varied(seed, targetSize, tv);
            // With growth on, a newborn starts at 0, which is also what applyPSize gives at age 0,
            // so it does not flash at full size first.
            first->size = sizeGrowthTime > 0.f ? 0.f : first->baseSize;
        }
    }
    void applyPSize(ParticleItt first, ParticleItt last) override
    {
        for (; first != last; ++first)
        {
            P& p = *first;
            p.size = p.baseSize;
            // Linear growth: a base size of 4 and a growth time of 2 give 1 at age 0.5.
            if (sizeGrowthTime > 0.f && sizeGrowthTime > p.age)
                p.size = p.age / sizeGrowthTime * p.baseSize;
            // The fade starts from baseSize again, so where both spans overlap it replaces the
            // growth and does not multiply it. With base 4, life 3, both times 2 and age 1.8,
            // growth gives 3.6 and the fade then sets 2.4.
            if (sizeFadeTime > 0.f && sizeFadeTime > p.life - p.age)
                p.size = p.baseSize * ((p.life - p.age) / sizeFadeTime);
        }
    }

    f32 targetSize = 1.f;
    f32 sizeVariation = 0.f;
    f32 sizeGrowthTime = 0.f;
    f32 sizeFadeTime = 0.f;
};

// Texture transform as the texture-transform track gives it.
struct STextureTransform
{
    f32 translateU = 0.f;
    f32 translateV = 0.f;
    f32 rotation = 0.f;
    f32 scaleU = 1.f;
    f32 scaleV = 1.f;

    // The 2x3 matrix (a, b, tx, c, d, ty): scale after rotation, then the
    // translation.
    void toMatrix(f32 m[6]) const
    {
        const f32 c = std::cos(rotation), sn = std::sin(rotation);
        // This gives u' = scaleU (u cos - v sin) + translateU and v' = scaleV (u sin + v cos) +
        // translateV. The default values give the identity.
        m[0] = scaleU * c;
        m[1] = -sn * scaleU;
        m[2] = translateU;
        m[3] = sn * scaleV;
        m[4] = c * scaleV;
        m[5] = translateV;
    }
};

// Finds a point in time on the animation tracks for each particle and samples the texture
// transform and the colour there. The tracks are held by plain pointers and are not deleted here.
template <class P>
class PColorModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PColorModel()
    {
        this->registerParameter(textureTransformTrack, "TextureTransformTrack");
        this->registerParameter(diffuseColorTrack, "DiffuseColorTrack");
        this->registerParameter(animKeyMappingType, "AnimKeyMappingType");
        this->registerParameter(animOffset, "AnimOffset");
        this->registerParameter(animOffsetVariation, "AnimOffsetVariation");
        this->registerParameter(animLength, "AnimLength");
        this->registerParameter(animLengthVariation, "AnimLengthVariation");
        this->registerParameter(animScaleMultiplier, "AnimScaleMultiplier");
        this->registerParameter(animScaleMultiplierVariation, "AnimScaleMultiplierVariation");
    }

    bool hasColorAnimationTrack() override { return diffuseColorTrack != nullptr; }
    void initPColorModel() override {}
    void initPColor(ParticleItt first, ParticleItt last) override
    {
        // Without a track this leaves the generator alone, so setting or clearing a track can
        // change what later draws give for the same seed.
        if (!textureTransformTrack && !diffuseColorTrack)
            return;
        s32* seed = this->getPRand();
        const f32 o = animOffset * animOffsetVariation;
        const f32 l = animLength * animLengthVariation;
        for (; first != last; ++first)
        {
            first->animOffset = variedIfAny(seed, animOffset, o);
            first->animLength = variedIfAny(seed, animLength, l);
        }
    }
    void applyPColor(ParticleItt first, ParticleItt last) override
    {
        if (!textureTransformTrack && !diffuseColorTrack)
            return;
        // One hint variable serves the transform lookups of the whole range, while the colour
        // lookup computes its own for each particle.
        s32 transformHint = 0;
        for (; first != last; ++first)
        {
            P& p = *first;
            // Mapping 1 stretches the animation over the particle's life; otherwise the track
            // simply runs with the age. Age 1, life 4, length 2, multiplier 1 and offset 0.5 give
            // 1 x 2 / 4 x 1 + 0.5 = 1.0. With the multiplier at its default of 0, mapping 1 stays
            // at the offset.
            const f32 s = animKeyMappingType == 1 ? p.age * p.animLength / p.life * animScaleMultiplier + p.animOffset
                                                  : p.animOffset + p.age;
            const s32 ms = saturatingTrunc(s * 1000.f);
            if (textureTransformTrack)
            {
                // Made anew for each particle, so a component the track does not write has its
                // default and not the previous particle's value.
                STextureTransform value;
                textureTransformTrack->getValue(this->animationDatabase, ms, &value, transformHint, false);
                value.toMatrix(p.textureMatrix);
            }
            if (diffuseColorTrack)
            {
                // The time as a frame number at 30 frames per second: 1000 gives 30.
                s32 hint = saturatingTrunc(f32(ms) / 33.333332f);
                diffuseColorTrack->getValue(this->animationDatabase, ms, &p.color, hint, true);
            }
        }
    }

    const IParticleTrack* textureTransformTrack = nullptr;
    const IParticleTrack* diffuseColorTrack = nullptr;
    s32 animKeyMappingType = 0;
    f32 animOffset = 0.f;
    f32 animOffsetVariation = 0.f;
    f32 animLength = 0.f;
    f32 animLengthVariation = 0.f;
    f32 animScaleMultiplier = 0.f;
    f32 animScaleMultiplierVariation = 0.f;
};

// Places newborns at random points of a shape that the model owns. A null domain stands for an
// emitter type without a shape.
template <class P>
class PEmitterModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PEmitterModel() : domain(new PDBox(core::vector3df(-1.f, -1.f, -1.f), core::vector3df(1.f, 1.f, 1.f)))
    {
        this->registerParameter(emitterType, "EmitterType");
        this->registerPParameter(radiusLength, "RadiusLength");
        this->registerPParameter(width, "Width");
        this->registerPParameter(height, "Height");
    }

    // Builds the shape from the settings as they are now, so a later change of type or size shows
    // only after another call. The new shape also starts without a transform applied to the old
    // one.
    void initPEmitterModel() override
    {
        switch (emitterType)
        {
        case 0: domain.reset(new PDBox(width, height, radiusLength)); break;
        case 1: domain.reset(new PDSphere(core::vector3df(0.f, 0.f, 0.f), radiusLength, 0.f)); break;
        case 2: domain.reset(new PDCylinder(height, radiusLength)); break;
        default: domain.reset(); break;
        }
    }
    void initPPosition(ParticleItt first, ParticleItt last) override
    {
        if (first == last)
            return;
        const core::CMatrix4<f32>* world = this->getWorldMatrixPtr();
        const bool placed = !this->localSpace && world;
        if (!domain)
        {
            // An unknown kind has no shape: particles start at the emitter's
            // origin, in world space where the world matrix puts it.
            const core::vector3df origin = placed ? world->getTranslation() : core::vector3df(0.f, 0.f, 0.f);
            for (; first != last; ++first)
                first->position = origin;
            return;
        }
        // The shape is moved before the draws, so generate yields world-space points. In local
        // space the points stay relative to the emitter.
        if (placed)
            domain->applyTransform(*world);
        s32* seed = this->getPRand();
        for (; first != last; ++first)
            first->position = domain->generate(seed);
    }

    // The pointer is borrowed and becomes invalid when the emitter model is initialised again or
    // destroyed.
    const PDomain* getDomain() const { return domain.get(); }

    std::unique_ptr<PDomain> domain;
    s32 emitterType = 0;
    f32 radiusLength = 2.f;
    f32 width = 2.f;
    f32 height = 2.f;
};

namespace detail {

// Turns v by three drawn angles (each u x range - range / 2 degrees) about
// Z, then X, then Y.
inline void turnRandomly(core::vector3df& v, s32* seed, f32 range)
{
    // All three angles are drawn before the first turn, which fixes the order of the draws. The
    // factor is pi / 180.
    const f32 a1 = f32(f64(varied(seed, 0.f, range)) * 0.017453292519943295);
    const f32 a2 = f32(f64(varied(seed, 0.f, range)) * 0.017453292519943295);
    const f32 a3 = f32(f64(varied(seed, 0.f, range)) * 0.017453292519943295);
    // Each turn builds a new vector from the old components, so no half-updated value is read.
    // With a1 at 90 degrees, (1, 0, 0) becomes (0, 1, 0).
    v = core::vector3df(v.X * std::cos(a1) - v.Y * std::sin(a1), v.Y * std::cos(a1) + v.X * std::sin(a1), v.Z);
    v = core::vector3df(v.X, v.Y * std::cos(a2) - v.Z * std::sin(a2), v.Z * std::cos(a2) + v.Y * std::sin(a2));
    v = core::vector3df(v.X * std::cos(a3) - v.Z * std::sin(a3), v.Y, v.Z * std::cos(a3) + v.X * std::sin(a3));
}

// The normalised offset of a random point of the unit cube from its centre.
inline core::vector3df randomDirection(s32* seed)
{
    // Drawn in separate statements because C++ does not fix the order in which arguments are
    // evaluated. The first draw goes to Z and the third to X; drawing inside the constructor call
    // could give other directions for the same seed.
    const f32 s1 = randomUnit(seed);
    const f32 s2 = randomUnit(seed);
    const f32 s3 = randomUnit(seed);
    return core::vector3df(s3 - 0.5f, s2 - 0.5f, s1 - 0.5f).normalize();
}

} // namespace detail

template <class P>
class PMotionModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PMotionModel()
    {
        this->registerParameter(direction, "Direction");
        this->registerParameter(directionVariation, "DirectionVariation");
        this->registerParameter(speed, "Speed");
        this->registerParameter(speedVariation, "SpeedVariation");
    }

    void initPMotionModel() override {}
    void initPMotion(ParticleItt first, ParticleItt last) override
    {
        const core::CMatrix4<f32>& m = worldOrIdentity(this->getWorldMatrixPtr());
        // A variation of 1 gives a range of 180, so each drawn angle lies within 90 degrees either
        // side of zero.
        const f32 range = 180.f * directionVariation;
        const f32 sv = speed * speedVariation;
        // A zero direction means that none is preferred: the direction is drawn at random and
        // directionVariation plays no part.
        const bool random = direction == core::vector3df(0.f, 0.f, 0.f);
        s32* seed = this->getPRand();
        for (; first != last; ++first)
        {
            // The speed change is drawn before the direction; swapping the two would change what a
            // seed yields.
            const f32 ds = variedIfAny(seed, 0.f, sv);
            core::vector3df d;
            if (!random)
            {
                d = direction;
                if (directionVariation > 0.f)
                    detail::turnRandomly(d, seed, range);
                // Uses the 3x3 part alone, since the emitter's position must not bend a direction.
                // Normalising afterwards takes out any scale, so the speed stays as set.
                d = core::vector3df(d.X * m[0] + d.Y * m[4] + d.Z * m[8], d.X * m[1] + d.Y * m[5] + d.Z * m[9],
                                    d.X * m[2] + d.Y * m[6] + d.Z * m[10]);
                d.normalize();
            }
            else
            {
                d = detail::randomDirection(seed);
            }
            first->velocity = d * (speed + ds);
        }
    }
    void applyPMotion(ParticleItt first, ParticleItt last) override
    {
        const f32 dt = this->deltaTime;
        for (; first != last; ++first)
            first->position += first->velocity * dt;
    }

    core::vector3df direction{0.f, 0.f, 0.f};
    f32 directionVariation = 0.f;
    f32 speed = 0.f;
    f32 speedVariation = 0.f;
};

// Owns its forces: they are deleted on removal or with the model. The list is sorted when it is
// next used after a change, not at the change itself.
template <class P>
class PForcesModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PForcesModel() = default;
    ~PForcesModel() override
    {
        for (PForce<P>* force : forces)
            delete force;
    }

    // Takes over the object, which must come from new and must not be null, as the pointer is
    // stored without a test and used in applyPForces. Returns the new number of forces.
    int addPForce(PForce<P>* force) override
    {
        forces.push_back(force);
        needsSort = true;
        return int(forces.size());
    }
    // Matches by the key field and not by address, so a different object with the same key will
    // do, and the first match goes. If the match is the passed object itself, the caller's pointer
    // is dead afterwards.
    void removePForce(PForce<P>* key) override
    {
        if (!key)
            return;
        for (auto it = forces.begin(); it != forces.end(); ++it)
            if ((*it)->key == key->key)
            {
                delete *it;
                // Erasing invalidates the iterator, so the loop must be left at once.
                forces.erase(it);
                needsSort = true;
                return;
            }
    }
    void removePForce(int index) override
    {
        if (index < 1 || index >= int(forces.size()))
            return;
        delete forces[std::size_t(index)];
        forces.erase(forces.begin() + index);
        needsSort = true;
    }
    void initPForcesModel() override { sortIfNeeded(); }
    void initPForces(ParticleItt, ParticleItt) override {}
    void applyPForces(ParticleItt first, ParticleItt last) override
    {
        // Puts forces added since the last frame in order. Each one then runs over the whole range
        // before the next, so a later force sees what the earlier ones did.
        sortIfNeeded();
        for (PForce<P>* force : forces)
            force->apply(first, last, this);
    }

    std::vector<PForce<P>*> forces;
    bool needsSort = false;

private:
    // Ascending priority; the sort is not stable, so forces of one priority
    // may change places among themselves.
    void sortIfNeeded()
    {
        if (!needsSort)
            return;
        std::sort(forces.begin(), forces.end(), SortPriorityForce());
        needsSort = false;
    }
};

// Gives each particle a period, a starting angle in radians and an axis. The position bakers in
// the render data turn the particle by that angle.
template <class P>
class PSpinModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PSpinModel()
    {
        this->registerParameter(spinTime, "SpinTime");
        this->registerParameter(spinVariation, "SpinVariation");
        this->registerParameter(spinPhase, "SpinPhase");
        this->registerParameter(spinPhaseVariation, "SpinPhaseVariation");
        this->registerParameter(spinAxis, "SpinAxis");
        this->registerParameter(spinAxisVariation, "SpinAxisVariation");
        this->registerParameter(spinAxisType, "SpinAxisType");
    }

    void initPSpinModel() override {}
    void initPSpin(ParticleItt first, ParticleItt last) override
    {
        s32* seed = this->getPRand();
        const f32 pv = spinTime * spinVariation;
        const f32 qv = spinPhase * spinPhaseVariation;
        const f32 range = 180.f * spinAxisVariation;
        for (; first != last; ++first)
        {
            P& p = *first;
            p.spinPeriod = variedIfAny(seed, spinTime, pv);
            p.spinAngle = variedIfAny(seed, spinPhase, qv);
            if (spinAxisType == 0)
            {
                // The whole axis is random here, so spinAxisVariation has no effect with type 0.
                p.spinAxis = detail::randomDirection(seed);
                continue;
            }
            // Type 2 needs initPMotion to have run on this range, as it reads the velocity drawn
            // there. Turning a copy leaves the velocity and the setting unchanged.
            core::vector3df axis = spinAxisType == 2 ? p.velocity : spinAxis;
            if (range > 0.f)
                detail::turnRandomly(axis, seed, range);
            p.spinAxis = axis.normalize();
        }
    }
    void applyPSpin(ParticleItt first, ParticleItt last) override
    {
        const f32 dt = this->deltaTime;
        // The period is the time of one full turn: a period of 2 and a step of 0.5 add a quarter
        // turn, about 1.571. A period of 0 means no rotation and is skipped, as it would divide by
        // zero.
        for (; first != last; ++first)
            if (first->spinPeriod != 0.f)
                first->spinAngle += 6.2831855f / first->spinPeriod * dt;
    }

    f32 spinTime = 0.f;
    f32 spinVariation = 0.f;
    f32 spinPhase = 0.f;
    f32 spinPhaseVariation = 0.f;
    core::vector3df spinAxis{0.f, 0.f, 0.f};
    f32 spinAxisVariation = 0.f;
    s32 spinAxisType = 0;
};

// Keeps age and life up to date; it removes no particle whose age has passed its life.
template <class P>
class PLifeModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PLifeModel()
    {
        this->registerParameter(life, "Life");
        this->registerParameter(lifeVariation, "LifeVariation");
    }

    void initPLifeModel() override {}
    void initPLife(ParticleItt first, ParticleItt last) override
    {
        s32* seed = this->getPRand();
        for (; first != last; ++first)
        {
            first->age = 0.f;
            // Here the variation is the spread itself, in the unit of life, not a fraction of the
            // base value as with size and speed.
            first->life = varied(seed, life, lifeVariation);
        }
    }
    void applyPLife(ParticleItt first, ParticleItt last) override
    {
        const f32 dt = this->deltaTime;
        for (; first != last; ++first)
            first->age += dt;
    }

    f32 life = 0.f;
    f32 lifeVariation = 0.f;
};

} // namespace zorvex::ps
