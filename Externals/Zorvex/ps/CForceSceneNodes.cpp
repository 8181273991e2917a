// Force scene nodes: wind, gravity and deflector parameter records placed by
// a node's absolute transformation, bound into particle systems.
#include "zorvex/collada/CForceSceneNode.h"

#include <algorithm>
#include <cstring>

#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::collada::particle_system {

namespace {

// The words of the description's parameter block, zeros when it has none
// (or too few) of them.
template <std::size_t N>
void readWords(const RecordView<SForce>& force, std::uint32_t (&out)[N]) {
    const std::vector<std::uint32_t> words = getForceParameterWords(force);
    for (std::size_t i = 0; i < N; ++i) out[i] = i < words.size() ? words[i] : 0u;
}

f32 asFloat(std::uint32_t word) {
    f32 value;
    std::memcpy(&value, &word, 4);
    return value;
}

} // namespace

CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : ISceneNode(-1), IObject(database), description(force) {}

CForceSceneNode::~CForceSceneNode() {
    std::vector<CParticleSystemSceneNode*> nodes;
    nodes.swap(boundNodes);
    for (CParticleSystemSceneNode* node : nodes) node->withdrawForce(this);
}

const core::aabbox3d<f32>& CForceSceneNode::getBoundingBox() const {
    static const core::aabbox3d<f32> empty(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    return empty;
}

void CForceSceneNode::bind(CParticleSystemSceneNode* node) {
    if (!node || !node->getParticleSystem()) return;
    node->getParticleSystem()->addPForce(createForce());
    boundNodes.push_back(node);
    node->noteForceBound(this);
}

void CForceSceneNode::bind(CZorvexNewParticleSystemSceneNode*) {}

void CForceSceneNode::forgetParticleNode(CParticleSystemSceneNode* node) {
    auto found = std::find(boundNodes.begin(), boundNodes.end(), node);
    if (found != boundNodes.end()) boundNodes.erase(found);
}

// ---- wind ------------------------------------------------------------------------

CWindForceSceneNode::CWindForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : CForceSceneNode(database, force) {
    std::uint32_t w[6];
    readWords(force, w);
    parameterRecord = &parameters;
    parameters.transformation = &AbsoluteTransformation;
    parameters.strength = asFloat(w[0]);
    parameters.decay = asFloat(w[1]);
    parameters.type = s32(w[2]);
    parameters.turbulence = asFloat(w[3]);
    parameters.frequency = asFloat(w[4]);
    parameters.scale = asFloat(w[5]);
}

void CWindForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    out->addFloat("strength", parameters.strength);
    out->addFloat("decay", parameters.decay);
    out->addFloat("turbulence", parameters.turbulence);
    out->addFloat("frequency", parameters.frequency);
    out->addFloat("scale", parameters.scale);
}

void CWindForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    parameters.strength = in->getFloat("strength");
    parameters.decay = in->getFloat("decay");
    parameters.turbulence = in->getFloat("turbulence");
    parameters.frequency = in->getFloat("frequency");
    parameters.scale = in->getFloat("scale");
}

ps::PForce<ps::SParticle>* CWindForceSceneNode::createForce() const {
    return ps::createWindForce<ps::SParticle>(&parameters);
}

// ---- gravity ---------------------------------------------------------------------

CGravityForceSceneNode::CGravityForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : CForceSceneNode(database, force) {
    std::uint32_t w[3];
    readWords(force, w);
    parameterRecord = &parameters;
    parameters.transformation = &AbsoluteTransformation;
    parameters.strength = asFloat(w[0]);
    parameters.decay = asFloat(w[1]);
    parameters.type = s32(w[2]);
}

void CGravityForceSceneNode::serializeAttributes(io::IAttributes* out,
                                                 io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    out->addFloat("decay", parameters.decay);
    out->addFloat("strength", parameters.strength);
    out->addInt("type", parameters.type);
}

void CGravityForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    parameters.decay = in->getFloat("decay");
    parameters.strength = in->getFloat("strength");
}

ps::PForce<ps::SParticle>* CGravityForceSceneNode::createForce() const {
    return ps::createGravityForce<ps::SParticle>(&parameters);
}

// ---- deflector -------------------------------------------------------------------

CDeflectorForceSceneNode::CDeflectorForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : CForceSceneNode(database, force) {
    std::uint32_t w[7];
    readWords(force, w);
    parameterRecord = &parameters;
    parameters.transformation = &AbsoluteTransformation;
    parameters.bounce = asFloat(w[0]);
    parameters.variation = asFloat(w[1]);
    parameters.chaos = asFloat(w[2]);
    parameters.friction = asFloat(w[3]);
    parameters.inheritVelocity = asFloat(w[4]);
    parameters.width = asFloat(w[5]);
    parameters.length = asFloat(w[6]);
}

namespace {
const char* const kDeflectorNames[7] = {"bounce", "variation", "chaos", "friction", "inheritVelocity", "width", "length"};
}

void CDeflectorForceSceneNode::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    const f32 values[7] = {parameters.bounce,          parameters.variation, parameters.chaos, parameters.friction,
                           parameters.inheritVelocity, parameters.width,     parameters.length};
    for (int i = 0; i < 7; ++i) out->addFloat(kDeflectorNames[i], values[i]);
}

void CDeflectorForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    f32* values[7] = {&parameters.bounce,          &parameters.variation, &parameters.chaos, &parameters.friction,
                      &parameters.inheritVelocity, &parameters.width,     &parameters.length};
    for (int i = 0; i < 7; ++i) *values[i] = in->getFloat(kDeflectorNames[i]);
}

ps::PForce<ps::SParticle>* CDeflectorForceSceneNode::createForce() const {
    return ps::createDeflectorForce<ps::SParticle>(&parameters);
}

} // namespace zorvex::collada::particle_system
