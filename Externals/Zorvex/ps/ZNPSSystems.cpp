/*
 * Builds the two ZNPS particle systems through the shared PSManager. They replace the generation,
 * size, colour, motion, spin and life models, but keep the common emitter and forces models.
 */
#include "zorvex/ps/ZNPSSystems.h"

namespace zorvex::ps {

IParticleSystem<ZNPSParticle>* createZNPSBillboardParticleSystem()
{
    using P = ZNPSParticle;
    return PSManager::getInstance()
        ->createParticleSystem<P, ZNPSGenerationModel<P>, ZNPSSizeModel<P>, ZNPSColorModel<P>, PEmitterModel<P>,
                               ZNPSMotionModel<P>, PForcesModel<P>, ZNPSSpinModel<P>, ZNPSLifeModel<P>,
                               PRenderDataBillboard<P>>();
}

IParticleSystem<ZNPSParticle>* createZNPSMeshParticleSystem()
{
    using P = ZNPSParticle;
    // Differs from the billboard system only in its last model, PRenderDataGeneric.
    return PSManager::getInstance()
        ->createParticleSystem<P, ZNPSGenerationModel<P>, ZNPSSizeModel<P>, ZNPSColorModel<P>, PEmitterModel<P>,
                               ZNPSMotionModel<P>, PForcesModel<P>, ZNPSSpinModel<P>, ZNPSLifeModel<P>,
                               PRenderDataGeneric<P>>();
}

} // namespace zorvex::ps
