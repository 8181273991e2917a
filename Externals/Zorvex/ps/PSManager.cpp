/*
 * Provides the particle code's string hash, C random source and float conversion, and the manager
 * singleton that assembles particle systems from model classes.
 */
#include "zorvex/ps/PSManager.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zorvex::ps {

u32 hashString(const char* name)
{
    u32 h = 0;
    if (!name)
        return h;
    // Bytes are sign-extended explicitly, so the hash does not depend on whether plain char is
    // signed. A null and an empty name both give 0; "a" gives 0x9E377A1A.
    for (const char* c = name; *c; ++c)
        h ^= (h << 6) + (h >> 2) + 0x9E3779B9u + u32(s32(static_cast<signed char>(*c)));
    return h;
}

s32 cRandom() { return std::rand(); }

// Reseeds std::rand for the whole process, not just for particles.
void seedCRandom(u32 seed) { std::srand(seed); }

s32 saturatingTrunc(f32 value)
{
    // NaN fails both range tests below and must not reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.f)
        return std::numeric_limits<s32>::max();
    if (value <= -2147483648.f)
        return std::numeric_limits<s32>::min();
    return s32(value);
}

PSManager* PSManager::getInstance()
{
    static PSManager instance;
    return &instance;
}

IParticleSystem<SParticle>* PSManager::createBillboardParticleSystem()
{
    using P = SParticle;
    return createParticleSystem<P, PGenerationModel<P>, PSizeModel<P>, PColorModel<P>, PEmitterModel<P>,
                                PMotionModel<P>, PForcesModel<P>, PSpinModel<P>, PLifeModel<P>,
                                PRenderDataBillboard<P>>();
}

IParticleSystem<SParticle>* PSManager::createMeshParticleSystem()
{
    using P = SParticle;
    return createParticleSystem<P, PGenerationModel<P>, PSizeModel<P>, PColorModel<P>, PEmitterModel<P>,
                                PMotionModel<P>, PForcesModel<P>, PSpinModel<P>, PLifeModel<P>,
                                PRenderDataGeneric<P>>();
}

} // namespace zorvex::ps
