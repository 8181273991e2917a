#pragma once
// The newer particle kind: its record and its six models (generation with
// varied rate and cap, life with order-keeping removal, colour with texture
// atlas cells, per-axis size, motion with random walk, spin with alignment
// to motion). It runs on the same context, generator and update cycle as the
// older kind; emitter, forces and render data are the shared models.
//
// Every random draw comes from the system's generator in a fixed order and
// with a fixed float evaluation order, so one seed gives one run.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zorvex/ps/IParticleContext.h"
#include "zorvex/ps/PModels.h"
#include "zorvex/ps/PTrack.h"

namespace zorvex::ps {

struct ZNPSParticle
{
    core::vector3df position{0.f, 0.f, 0.f};
    core::vector3df velocity{0.f, 0.f, 0.f};
    // Unit direction of a directed emission; zero otherwise.
    core::vector3df emitDirection{0.f, 0.f, 0.f};
    video::SColor color{0xFFFFFFFFu};
    f32 textureMatrix[6] = {1.f, 0.f, 0.f, 0.f, 1.f, 0.f};
    // The particle's cell of the texture: left, top, right, bottom.
    f32 texCoordRect[4] = {0.f, 0.f, 1.f, 1.f};
    f32 animOffset = 0.f;
    f32 animLength = 0.f;
    f32 age = 0.f;
    f32 life = 0.f;
    core::vector3df size{0.f, 0.f, 0.f};
    core::vector3df baseSize{0.f, 0.f, 0.f};
    f32 spinAngle = 0.f;
    core::vector3df spinAxis{0.f, 0.f, 0.f};
    f32 alignAngleOffset = 0.f;
    // Degrees per second before the spin scale.
    f32 spinBaseRate = 0.f;
    core::vector3df pivot{0.f, 0.f, 0.f};
    f32 motionRandom = 0.f;
    f32 sortKey = 0.f;
};

namespace znps {

inline constexpr f32 kPi = 3.1415927f;

// x + (2u - 1) V evaluated as (u * 2 - 1) * V + x, one draw.
inline f32 symmetric(s32* seed, f32 x, f32 v) { return (randomUnit(seed) * 2.f - 1.f) * v + x; }

// x + (2u - 1) V evaluated as u * (2V) + (2V) * -0.5 + x, one draw.
inline f32 symmetricWide(s32* seed, f32 x, f32 v)
{
    const f32 w = 2.f * v;
    return randomUnit(seed) * w + w * -0.5f + x;
}

// As symmetricWide, drawing only when v is not zero (a NaN v draws).
inline f32 symmetricWideIfAny(s32* seed, f32 x, f32 v) { return v != 0.f ? symmetricWide(seed, x, v) : x; }

// A zero vector stays zero; a NaN length still scales.
inline core::vector3df normalized(const core::vector3df& v)
{
    const f32 sq = v.X * v.X + v.Y * v.Y + v.Z * v.Z;
    if (sq == 0.f)
        return v;
    const f32 inv = 1.f / std::sqrt(sq);
    return core::vector3df(v.X * inv, v.Y * inv, v.Z * inv);
}

// a times b, component by component.
inline core::vector3df scaled(const core::vector3df& a, const core::vector3df& b)
{
    return core::vector3df(a.X * b.X, a.Y * b.Y, a.Z * b.Z);
}

// v turned by the upper 3x3 of m.
inline core::vector3df rotated(const core::CMatrix4<f32>& m, const core::vector3df& v)
{
    return core::vector3df(v.X * m[0] + v.Y * m[4] + v.Z * m[8], v.X * m[1] + v.Y * m[5] + v.Z * m[9],
                           v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
}

// A track read at the fraction t of its duration into out (preset by the
// caller), searching from the frame of t.
inline void readAtFraction(const IParticleTrack& track, const void* database, f32 t, void* out,
                           bool interpolate = true)
{
    const s32 ms = saturatingTrunc(f32(track.getDuration(database)) * t);
    s32 hint = saturatingTrunc(1000.f * t / 33.333332f);
    track.getValue(database, ms, out, hint, interpolate);
}

// A float-or-track setting: the track at the particle's life fraction when
// the flag selects it and a track is set, else the float.
template <class P>
f32 scaleAt(const SFloatOrTrack& scale, s32 overLife, const P& p, const void* database)
{
    if (overLife > 0 && scale.track)
    {
        f32 value = 0.f;
        readAtFraction(*scale.track, database, p.age / p.life, &value);
        return value;
    }
    return scale.value;
}

// The signed angle, in the view plane of view, of a velocity: acos of its
// normalised view-space y, negative when its view-space x is.
inline f32 motionAngle(const core::CMatrix4<f32>& view, const core::vector3df& velocity)
{
    const core::vector3df v = rotated(view, velocity);
    f32 x = v.X, y = v.Y;
    const f32 sq = x * x + y * y;
    if (sq != 0.f)
    {
        const f32 length = std::sqrt(sq);
        x /= length;
        y /= length;
    }
    const f32 a = std::acos(std::clamp(y, -1.f, 1.f));
    return x >= 0.f ? a : -a;
}

// Per axis size / baseSize * point; a zero base component gives 0.
inline core::vector3df scaledPivot(const core::vector3df& size, const core::vector3df& base,
                                   const core::vector3df& point)
{
    auto axis = [](f32 s, f32 b, f32 q) { return b != 0.f ? s / b * q : 0.f; };
    return core::vector3df(axis(size.X, base.X, point.X), axis(size.Y, base.Y, point.Y),
                           axis(size.Z, base.Z, point.Z));
}

} // namespace znps

// The older generation with a variation on the birth rate, drawn every
// update, and one on the cap, drawn at every init().
template <class P>
class ZNPSGenerationModel : public PGenerationModel<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    ZNPSGenerationModel()
    {
        this->registerParameter(birthRateVariation, "BirthRateVariation");
        this->registerParameter(maxParticlesVariation, "MaxParticlesVariation");
    }

    // Varies the cap again on every call, from the value the last one left.
    void initGenerationModel() override
    {
        // A cap varied below 0 holds no particle (particleLimit); one varied
        // to exactly 0 lifts the cap.
        s32& cap = this->maxParticles;
        const f32 delta = (randomUnit(this->getPRand()) * 2.f - 1.f) * f32(maxParticlesVariation);
        cap = s32(std::clamp<s64>(s64(cap) + saturatingTrunc(delta), INT32_MIN, INT32_MAX));
        PGenerationModel<P>::initGenerationModel();
    }

    ParticleItt generateParticles() override
    {
        const f32 dt = this->time - this->previousTime;
        const f32 x = dt * this->birthRate + this->birthCarry;
        const f32 v = (randomUnit(this->getPRand()) * 2.f - 1.f) * dt * birthRateVariation;
        const s64 n = s64(saturatingTrunc(x)) + s64(saturatingTrunc(v));
        this->birthCarry = (x + v) - f32(n);
        return this->bear(n);
    }

    f32 birthRateVariation = 0.f;
    s32 maxParticlesVariation = 0;
};

// The older life model that also removes the dead itself.
template <class P>
class ZNPSLifeModel : public PLifeModel<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    // Ages every particle and removes the dead at once, the survivors
    // keeping their order; a NaN age or life keeps a particle.
    void applyPLife(ParticleItt first, ParticleItt last) override
    {
        const f32 dt = this->deltaTime;
        const ParticleItt kept = std::remove_if(first, last, [dt](P& p) {
            p.age += dt;
            return p.age >= p.life || p.age < 0.f;
        });
        this->particles.erase(kept, last);
    }
};

template <class P>
class ZNPSColorModel : public PColorModel<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    // The older model's tracks and settings (tracks over the life by
    // default) with atlas cells, flips and random colours.
    ZNPSColorModel()
    {
        this->animKeyMappingType = 1;
        this->animScaleMultiplier = 1.f;
        this->registerParameter(tintStrength, "TintStrength");
        this->registerParameter(tintColor, "TintColor");
        this->registerParameter(visibility, "Visibility");
        this->registerParameter(randomColor, "RandomColor");
        this->registerParameter(textureSubDiviseH, "TextureSubDiviseH");
        this->registerParameter(textureSubDiviseV, "TextureSubDiviseV");
        this->registerParameter(textureSubDiviseRandomPick, "TextureSubDiviseRandomPick");
        this->registerParameter(flipU, "FlipU");
        this->registerParameter(flipV, "FlipV");
    }

    void initPColor(ParticleItt first, ParticleItt last) override
    {
        s32* seed = this->getPRand();
        const IParticleTrack* textureTransformTrack = this->textureTransformTrack;
        const IParticleTrack* diffuseColorTrack = this->diffuseColorTrack;
        // Divisions below 1 count as 1.
        const s64 h = std::max(textureSubDiviseH, 1), v = std::max(textureSubDiviseV, 1);
        const bool atlas = textureSubDiviseH > 1 || textureSubDiviseV > 1;
        const bool tracks = textureTransformTrack || diffuseColorTrack;
        for (ParticleItt it = first; it != last; ++it)
        {
            P& p = *it;
            if (atlas)
            {
                s64 index;
                if (textureSubDiviseRandomPick > 0)
                    index = std::min<s64>(saturatingTrunc(randomUnit(seed) * f32(h * v)), h * v - 1);
                else
                {
                    // The counter runs on through its whole 32-bit range.
                    index = s64(u64(u32(cellCounter)) % u64(h * v));
                    cellCounter = s32(u32(cellCounter) + 1u);
                }
                const s64 column = index % h, row = index / h;
                p.texCoordRect[0] = 1.f / f32(h) * f32(column);
                p.texCoordRect[1] = 1.f / f32(v) * f32(row);
                p.texCoordRect[2] = 1.f / f32(h) * f32(column + 1);
                p.texCoordRect[3] = 1.f / f32(v) * f32(row + 1);
            }
            if (flipU != 0)
                std::swap(p.texCoordRect[0], p.texCoordRect[2]);
            if (flipV != 0)
                std::swap(p.texCoordRect[1], p.texCoordRect[3]);
            if (tracks)
            {
                const f32 o = this->animOffset * this->animOffsetVariation;
                const f32 l = this->animLength * this->animLengthVariation;
                p.animOffset = variedIfAny(seed, this->animOffset, o);
                p.animLength = variedIfAny(seed, this->animLength, l);
            }
        }
        if (randomColor == 0)
            return;
        for (; first != last; ++first)
        {
            const u32 b = u32(randomUnit(seed) * 255.f);
            const u32 g = u32(randomUnit(seed) * 255.f);
            const u32 r = u32(randomUnit(seed) * 255.f);
            first->color = video::SColor(255, r, g, b);
        }
    }
    void applyPColor(ParticleItt first, ParticleItt last) override
    {
        const IParticleTrack* textureTransformTrack = this->textureTransformTrack;
        const IParticleTrack* diffuseColorTrack = this->diffuseColorTrack;
        if (!textureTransformTrack && !diffuseColorTrack)
            return;
        const void* database = this->animationDatabase;
        s32 transformHint = 0;
        for (; first != last; ++first)
        {
            P& p = *first;
            const f32 t = this->animKeyMappingType == 1 ? p.age / p.life + p.animOffset : p.animOffset + p.age;
            if (textureTransformTrack)
            {
                STextureTransform value;
                const s32 ms = saturatingTrunc(f32(textureTransformTrack->getDuration(database)) * t);
                textureTransformTrack->getValue(database, ms, &value, transformHint, false);
                value.toMatrix(p.textureMatrix);
            }
            if (diffuseColorTrack)
                znps::readAtFraction(*diffuseColorTrack, database, t, &p.color);
        }
    }

    // Kept for the owner; nothing reads them.
    f32 tintStrength = 0.f;
    u32 tintColor = 0;
    f32 visibility = 0.f;
    s32 randomColor = 0;
    s32 textureSubDiviseH = 1;
    s32 textureSubDiviseV = 1;
    s32 textureSubDiviseRandomPick = 0;
    s32 flipU = 0;
    s32 flipV = 0;
    // The next cell of the sequence; init() leaves it.
    s32 cellCounter = 0;
};

template <class P>
class ZNPSSizeModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    ZNPSSizeModel()
    {
        this->registerParameter(targetSize, "TargetSize");
        this->registerParameter(sizeVariation, "SizeVariation");
        this->registerParameter(sizeScale, "SizeScale");
        this->registerParameter(sizeScaleTrack, "SizeScaleTrack");
        this->registerParameter(sizeScaleOverLife, "SizeScaleOverLife");
    }

    void initPSizeModel() override {}
    // Birth always uses "SizeScale", whatever the track flag says.
    void initPSize(ParticleItt first, ParticleItt last) override
    {
        s32* seed = this->getPRand();
        for (; first != last; ++first)
        {
            core::vector3df& b = first->baseSize;
            b.X = sizeAxis(seed, targetSize.X, sizeVariation.X);
            b.Y = sizeAxis(seed, targetSize.Y, sizeVariation.Y);
            b.Z = sizeAxis(seed, targetSize.Z, sizeVariation.Z);
            first->size = znps::scaled(b, sizeScale);
        }
    }
    void applyPSize(ParticleItt first, ParticleItt last) override
    {
        const bool track = sizeScaleOverLife > 0 && sizeScaleTrack;
        for (; first != last; ++first)
        {
            P& p = *first;
            core::vector3df s = sizeScale;
            if (track)
            {
                s = core::vector3df(0.f, 0.f, 0.f);
                znps::readAtFraction(*sizeScaleTrack, this->animationDatabase, p.age / p.life, &s);
            }
            p.size = znps::scaled(p.baseSize, s);
        }
    }

    core::vector3df targetSize{0.f, 0.f, 0.f};
    core::vector3df sizeVariation{0.f, 0.f, 0.f};
    core::vector3df sizeScale{0.f, 0.f, 0.f};
    const IParticleTrack* sizeScaleTrack = nullptr;
    s32 sizeScaleOverLife = 0;

private:
    // x + (2u - 1) V evaluated as u * V * 2 - V + x.
    static f32 sizeAxis(s32* seed, f32 x, f32 v) { return randomUnit(seed) * v * 2.f - v + x; }
};

template <class P>
class ZNPSMotionModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    ZNPSMotionModel()
    {
        this->registerParameter(direction, "Direction");
        this->registerParameter(directionVariation, "DirectionVariation");
        this->registerParameter(speedScale, "SpeedScale");
        this->registerParameter(motionRandom, "MotionRandom");
        this->registerParameter(motionRandomVariation, "MotionRandomVariation");
        this->registerParameter(motionRandomScale, "MotionRandomScale");
        this->registerParameter(speedScaleOverLife, "SpeedScaleOverLife");
        this->registerParameter(motionRandomScaleOverLife, "MotionRandomScaleOverLife");
        this->registerParameter(speed, "Speed");
        this->registerParameter(speedVariation, "SpeedVariation");
    }

    void initPMotionModel() override {}
    void initPMotion(ParticleItt first, ParticleItt last) override
    {
        const core::CMatrix4<f32>& w = worldOrIdentity(this->getWorldMatrixPtr());
        s32* seed = this->getPRand();
        // One walk amplitude for the whole batch, drawn even when it is empty.
        const f32 m = znps::symmetricWide(seed, 0.f, motionRandomVariation);
        const core::vector3df& d0 = direction;
        const core::vector3df& dv = directionVariation;
        const bool directed =
            d0.X != 0.f || d0.Y != 0.f || d0.Z != 0.f || dv.X != 0.f || dv.Y != 0.f || dv.Z != 0.f;
        for (; first != last; ++first)
        {
            P& p = *first;
            const f32 s = znps::symmetricWideIfAny(seed, 0.f, speedVariation);
            if (directed)
            {
                core::vector3df d;
                d.X = znps::symmetric(seed, direction.X, directionVariation.X);
                d.Y = znps::symmetric(seed, direction.Y, directionVariation.Y);
                d.Z = znps::symmetric(seed, direction.Z, directionVariation.Z);
                d = znps::normalized(znps::rotated(w, d));
                p.emitDirection = d;
                p.velocity = znps::normalized(d) * (speed + s);
            }
            else
            {
                const f32 u1 = randomUnit(seed), u2 = randomUnit(seed), u3 = randomUnit(seed);
                p.velocity = znps::normalized(core::vector3df(u3 - 0.5f, u2 - 0.5f, u1 - 0.5f)) * (speed + s);
            }
            p.motionRandom = motionRandom + m;
        }
    }
    void applyPMotion(ParticleItt first, ParticleItt last) override
    {
        const f32 dt = this->deltaTime;
        const void* database = this->animationDatabase;
        s32* seed = this->getPRand();
        for (; first != last; ++first)
        {
            P& p = *first;
            const f32 k = znps::scaleAt(speedScale, speedScaleOverLife, p, database);
            p.position += p.velocity * dt * k;
            const f32 walk = znps::scaleAt(motionRandomScale, motionRandomScaleOverLife, p, database);
            const f32 u1 = randomUnit(seed), u2 = randomUnit(seed), u3 = randomUnit(seed);
            p.position.X += (u3 - 0.5f) * p.motionRandom * walk * dt;
            p.position.Y += (u2 - 0.5f) * p.motionRandom * walk * dt;
            p.position.Z += (u1 - 0.5f) * p.motionRandom * walk * dt;
        }
    }

    core::vector3df direction{0.f, 0.f, 0.f};
    core::vector3df directionVariation{0.f, 0.f, 0.f};
    SFloatOrTrack speedScale;
    f32 motionRandom = 0.f;
    f32 motionRandomVariation = 0.f;
    SFloatOrTrack motionRandomScale;
    s32 speedScaleOverLife = 0;
    s32 motionRandomScaleOverLife = 0;
    f32 speed = 0.f;
    f32 speedVariation = 0.f;
};

template <class P>
class ZNPSSpinModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    ZNPSSpinModel()
    {
        this->registerParameter(spinTime, "SpinTime");
        this->registerParameter(spinVariation, "SpinVariation");
        this->registerParameter(spinPhase, "SpinPhase");
        this->registerParameter(spinPhaseVariation, "SpinPhaseVariation");
        this->registerParameter(spinAxis, "SpinAxis");
        this->registerParameter(spinAxisVariation, "SpinAxisVariation");
        this->registerParameter(spinAxisInLocalSpace, "SpinAxisInLocalSpace");
        this->registerParameter(startAngleType, "StartAngleType");
        this->registerParameter(spinKeepAlignedToMotion, "SpinKeepAlignedToMotion");
        this->registerParameter(viewRotMatrix, "ViewRotMatrix");
        this->registerParameter(spinPivotPoint, "SpinPivotPoint");
        this->registerParameter(spinScale, "SpinScale");
        this->registerParameter(spinScaleOverLife, "SpinScaleOverLife");
        this->registerParameter(alignUpToVelocityFlag, "AlignUpToVelocity");
        this->registerParameter(keepAlignUpToVelocity, "KeepAlignUpToVelocity");
        this->registerParameter(upVector, "UpVector");
    }

    bool isSpinAxisInLocalSpace() const override { return spinAxisInLocalSpace > 0; }
    bool isAlignUp() const override { return alignUpToVelocityFlag > 0; }
    bool isKeepAlignUp() const override { return keepAlignUpToVelocity > 0; }
    const core::vector3df* getUpVector() const override { return &upVector; }

    void initPSpinModel() override {}
    void initPSpin(ParticleItt first, ParticleItt last) override
    {
        s32* seed = this->getPRand();
        const core::CMatrix4<f32>& world = worldOrIdentity(this->getWorldMatrixPtr());
        for (; first != last; ++first)
        {
            P& p = *first;
            p.spinBaseRate = znps::symmetricWideIfAny(seed, spinTime, spinVariation);
            p.pivot = znps::scaledPivot(p.size, p.baseSize, spinPivotPoint);
            const f32 phase = znps::symmetricWideIfAny(seed, spinPhase, spinPhaseVariation) / 180.f * znps::kPi;
            switch (startAngleType)
            {
            case 2:
                p.spinAngle = phase + znps::motionAngle(viewRotMatrix, p.velocity);
                p.alignAngleOffset = phase;
                break;
            case 0:
            case 1:
                p.spinAngle = startAngleType == 0 ? randomUnit(seed) * (2.f * znps::kPi) : phase;
                if (spinKeepAlignedToMotion > 0)
                    p.alignAngleOffset = p.spinAngle - znps::motionAngle(viewRotMatrix, p.velocity);
                break;
            // An unknown kind starts at angle 0.
            default: p.spinAngle = 0.f; break;
            }
            core::vector3df a;
            a.X = znps::symmetricWide(seed, spinAxis.X, spinAxisVariation.X);
            a.Y = znps::symmetricWide(seed, spinAxis.Y, spinAxisVariation.Y);
            a.Z = znps::symmetricWide(seed, spinAxis.Z, spinAxisVariation.Z);
            a = znps::normalized(a);
            if (spinAxisInLocalSpace > 0)
                a = znps::rotated(world, a);
            p.spinAxis = a;
        }
    }
    void applyPSpin(ParticleItt first, ParticleItt last) override
    {
        const f32 dt = this->deltaTime;
        const void* database = this->animationDatabase;
        for (; first != last; ++first)
        {
            P& p = *first;
            p.pivot = znps::scaledPivot(p.size, p.baseSize, spinPivotPoint);
            if (spinKeepAlignedToMotion < 1)
            {
                const f32 h = p.spinBaseRate * znps::scaleAt(spinScale, spinScaleOverLife, p, database);
                if (h != 0.f)
                    p.spinAngle += h / 180.f * znps::kPi * dt;
            }
            else
            {
                p.spinAngle = znps::motionAngle(viewRotMatrix, p.velocity) + p.alignAngleOffset;
            }
        }
    }

    f32 spinTime = 0.f;
    f32 spinVariation = 0.f;
    f32 spinPhase = 0.f;
    f32 spinPhaseVariation = 0.f;
    core::vector3df spinAxis{0.f, 0.f, 0.f};
    core::vector3df spinAxisVariation{0.f, 0.f, 0.f};
    s32 spinAxisInLocalSpace = 0;
    s32 startAngleType = 0;
    s32 spinKeepAlignedToMotion = 0;
    core::CMatrix4<f32> viewRotMatrix;
    core::vector3df spinPivotPoint{0.f, 0.f, 0.f};
    SFloatOrTrack spinScale;
    s32 spinScaleOverLife = 0;
    s32 alignUpToVelocityFlag = 0;
    s32 keepAlignUpToVelocity = 0;
    core::vector3df upVector{0.f, 0.f, 0.f};
};

} // namespace zorvex::ps
