#pragma once
// Force scene nodes of .bdae scenes: a wind, gravity or deflector placed by
// the node's absolute transformation, acting in every particle system bound
// to it. A force reads the node's parameter record at every update, so
// changed attributes act at the next update without rebinding. A force node
// and the particle nodes bound to it unlink when either goes first: a dying
// force node withdraws its forces.
#include <vector>

#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/collada/RecordView.h"
#include "zorvex/ps/PForce.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::ps {
struct ZNPSParticle;
}

namespace zorvex::collada {

class CParticleSystemSceneNode;
class CParticleSystemSceneNodeBase;
class CZorvexNewParticleSystemSceneNode;

constexpr u32 ESNT_COLLADA_FORCE = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'f');

namespace particle_system {

class CForceSceneNode : public scene::ISceneNode, public IObject {
public:
    CForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force);
    // Withdraws the forces it gave to the systems still bound to it.
    ~CForceSceneNode() override;

    void render(void*) override {}
    // The box (-1, -1, -1) to (1, 1, 1), one object for every force node.
    const core::aabbox3d<f32>& getBoundingBox() const override;
    u32 getType() const override { return ESNT_COLLADA_FORCE; }

    // Adds this node's force to the node's particle system.
    virtual void bind(CParticleSystemSceneNode* node);
    virtual void bind(CZorvexNewParticleSystemSceneNode* node);

    // The parameter record the forces read (their key).
    const void* getParameterRecord() const { return parameterRecord; }
    // A bound particle node went away.
    void forgetParticleNode(CParticleSystemSceneNodeBase* node);
    const RecordView<SForce>& getDescription() const { return description; }

protected:
    // The force of this node for a system over SParticle (owned by the caller).
    virtual ps::PForce<ps::SParticle>* createForce() const = 0;
    // The same for a system over ZNPSParticle.
    virtual ps::PForce<ps::ZNPSParticle>* createZNPSForce() const = 0;

    RecordView<SForce> description;
    // Set by the concrete node: still valid while the base part withdraws.
    const void* parameterRecord = nullptr;
    std::vector<CParticleSystemSceneNodeBase*> boundNodes;
};

class CWindForceSceneNode : public CForceSceneNode {
public:
    CWindForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force);
    // "strength", "decay", "turbulence", "frequency", "scale" (not the type).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    ps::SWindParameters& getParameters() { return parameters; }

protected:
    ps::PForce<ps::SParticle>* createForce() const override;
    ps::PForce<ps::ZNPSParticle>* createZNPSForce() const override;

private:
    ps::SWindParameters parameters;
};

class CGravityForceSceneNode : public CForceSceneNode {
public:
    CGravityForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force);
    // "decay", "strength", then the integer "type"; loading keeps the type.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    ps::SGravityParameters& getParameters() { return parameters; }

protected:
    ps::PForce<ps::SParticle>* createForce() const override;
    ps::PForce<ps::ZNPSParticle>* createZNPSForce() const override;

private:
    ps::SGravityParameters parameters;
};

class CDeflectorForceSceneNode : public CForceSceneNode {
public:
    CDeflectorForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force);
    // "bounce", "variation", "chaos", "friction", "inheritVelocity", "width", "length".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    ps::SDeflectorParameters& getParameters() { return parameters; }

protected:
    ps::PForce<ps::SParticle>* createForce() const override;
    ps::PForce<ps::ZNPSParticle>* createZNPSForce() const override;

private:
    ps::SDeflectorParameters parameters;
};

} // namespace particle_system

} // namespace zorvex::collada
