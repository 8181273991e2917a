#pragma once
// The only maker of particle systems: composes a system class from a particle
// type and nine models at compile time. The models share one context through
// virtual inheritance; each of the context's operations resolves to the one
// model that implements it.
#include "zorvex/ps/IParticleContext.h"
#include "zorvex/ps/PModels.h"
#include "zorvex/ps/PRenderData.h"

namespace zorvex::ps {

class PSManager
{
public:
    static PSManager* getInstance();

    // A new system, not yet initialised: the caller writes its parameters,
    // calls init() and owns it.
    template <class P, class Generation, class Size, class Colour, class Emitter, class Motion, class Forces,
              class Spin, class Life, class RenderData>
    IParticleSystem<P>* createParticleSystem()
    {
        class Mixin final : public IParticleSystem<P>,
                            public Generation,
                            public Size,
                            public Colour,
                            public Emitter,
                            public Motion,
                            public Forces,
                            public Spin,
                            public Life,
                            public RenderData
        {
        };
        return new Mixin;
    }

    // The two compositions over SParticle: camera-facing quads, and small
    // meshes turned along their velocity.
    IParticleSystem<SParticle>* createBillboardParticleSystem();
    IParticleSystem<SParticle>* createMeshParticleSystem();

private:
    PSManager() = default;
};

} // namespace zorvex::ps
