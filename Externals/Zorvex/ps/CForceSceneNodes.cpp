// Force scene nodes: wind, gravity and deflector parameter records placed by
// a node's absolute transformation, bound into particle systems.
#include "zorvex/collada/CForceSceneNode.h"

#include <algorithm>
#include <cstring>

#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/collada/CZorvexNewParticleSystemSceneNode.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::collada::particle_system {

namespace {

// The float members of a parameter record by attribute name, in the order
// they are saved.
template <class P>
struct SNamedFloat {
    // Serves as both the key written by saveFloats and the key looked up by loadFloats, so
    // changing a name makes a value stored under the old one read as 0.
    const char* name;
    f32 P::*member;
};

// N is deduced from the table's length, so a row added to a table is saved and loaded without
// touching the loops.
template <class P, std::size_t N>
void saveFloats(io::IAttributes* out, const P& parameters, const SNamedFloat<P> (&fields)[N]) {
    for (const SNamedFloat<P>& field : fields) out->addFloat(field.name, parameters.*field.member);
}

// A missing attribute reads as 0.
template <class P, std::size_t N>
void loadFloats(io::IAttributes* in, P& parameters, const SNamedFloat<P> (&fields)[N]) {
    // Each listed member is overwritten, so a partial attribute set does not keep the current
    // values of the floats it leaves out.
    for (const SNamedFloat<P>& field : fields) parameters.*field.member = in->getFloat(field.name);
}

// The words of the description's parameter block into the record's members
// in block order (a null member: an integer word, the type); zeros when the
// block is missing or short.
template <class P, std::size_t N>
void readWords(const RecordView<SForce>& force, P& parameters, f32 P::*const (&members)[N]) {
    // Position in members is position in the block. With four words for a six-entry list, entries
    // 0 to 3 get their words and entries 4 and 5 get 0.
    const std::vector<std::uint32_t> words = getForceParameterWords(force);
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint32_t word = i < words.size() ? words[i] : 0u;
        // The word holds the bits of a float, so it is copied and not converted: 0x3F800000
        // becomes 1.0, where a numeric conversion would give 1065353216.
        if (members[i]) std::memcpy(&(parameters.*members[i]), &word, 4);
        else std::memcpy(&parameters.type, &word, 4);
    }
}

using ps::SDeflectorParameters;
using ps::SGravityParameters;
using ps::SWindParameters;

const SNamedFloat<SWindParameters> kWindAttributes[] = {{"strength", &SWindParameters::strength},
                                                        {"decay", &SWindParameters::decay},
                                                        {"turbulence", &SWindParameters::turbulence},
                                                        {"frequency", &SWindParameters::frequency},
                                                        {"scale", &SWindParameters::scale}};
// Decay comes first here, while the parameter block has strength first. The constructor therefore
// uses its own list for block order.
const SNamedFloat<SGravityParameters> kGravityAttributes[] = {{"decay", &SGravityParameters::decay},
                                                              {"strength", &SGravityParameters::strength}};
// The row order matters twice: it is the save order and also the block order the constructor reads
// by index. Word 5, for example, goes to width, so moving a row changes what is read from a
// description.
const SNamedFloat<SDeflectorParameters> kDeflectorAttributes[] = {
    {"bounce", &SDeflectorParameters::bounce},     {"variation", &SDeflectorParameters::variation},
    {"chaos", &SDeflectorParameters::chaos},       {"friction", &SDeflectorParameters::friction},
    {"inheritVelocity", &SDeflectorParameters::inheritVelocity},
    {"width", &SDeflectorParameters::width},       {"length", &SDeflectorParameters::length}};

} // namespace

// Only the description is stored here. The parameter record belongs to the derived class, whose
// constructor fills it and points parameterRecord at it.
CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : ISceneNode(-1), IObject(database), description(force) {}

CForceSceneNode::~CForceSceneNode() {
    std::vector<CParticleSystemSceneNodeBase*> nodes;
    // The list is emptied before the loop, so a forgetParticleNode call arriving during
    // withdrawForce finds nothing to erase and cannot invalidate the iteration.
    nodes.swap(boundNodes);
    for (CParticleSystemSceneNodeBase* node : nodes) node->withdrawForce(this);
}

const core::aabbox3d<f32>& CForceSceneNode::getBoundingBox() const {
    // Despite its name the box has a volume: 2 units along each axis, centred on the origin. One
    // static instance serves all force nodes, so the returned reference stays valid after the
    // call.
    static const core::aabbox3d<f32> empty(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    return empty;
}

void CForceSceneNode::bind(CParticleSystemSceneNode* node) {
    // Checked before the force is created, so a null node or one without a particle system leaves
    // no stray force and no list entry.
    if (!node || !node->getParticleSystem()) return;
    node->getParticleSystem()->addPForce(createForce());
    // The node is listed before it is told of the binding, so a call back into this object from
    // noteForceBound already finds it. Binding the same node again adds a second entry.
    boundNodes.push_back(node);
    node->noteForceBound(this);
}

void CForceSceneNode::bind(CZorvexNewParticleSystemSceneNode* node) {
    if (!node || !node->getParticleSystem()) return;
    // Same sequence as the other overload, but the force is built for ZNPSParticle. Both kinds of
    // node share boundNodes through their common base.
    node->getParticleSystem()->addPForce(createZNPSForce());
    boundNodes.push_back(node);
    node->noteForceBound(this);
}

void CForceSceneNode::forgetParticleNode(CParticleSystemSceneNodeBase* node) {
    auto found = std::find(boundNodes.begin(), boundNodes.end(), node);
    // An unlisted node is ignored, since erasing end() is undefined. Only the first match goes, so
    // a node bound twice keeps one entry.
    if (found != boundNodes.end()) boundNodes.erase(found);
}

// ---- wind ------------------------------------------------------------------------

CWindForceSceneNode::CWindForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : CForceSceneNode(database, force) {
    // The null third entry sends word 2 to the integer type, and turbulence therefore comes from
    // word 3.
    static f32 SWindParameters::*const words[6] = {&SWindParameters::strength,   &SWindParameters::decay,
                                                   nullptr,                      &SWindParameters::turbulence,
                                                   &SWindParameters::frequency, &SWindParameters::scale};
    readWords(force, parameters, words);
    parameterRecord = &parameters;
    // The record holds the matrix's address, not a copy, so later changes to
    // AbsoluteTransformation show through it without binding again.
    parameters.transformation = &AbsoluteTransformation;
}

void CWindForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    if (!out) return;
    ISceneNode::serializeAttributes(out, options);
    saveFloats(out, parameters, kWindAttributes);
}

void CWindForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (!in) return;
    ISceneNode::deserializeAttributes(in, options);
    // Only the floats change; the transformation pointer set by the constructor stays in place.
    loadFloats(in, parameters, kWindAttributes);
}

ps::PForce<ps::SParticle>* CWindForceSceneNode::createForce() const {
    // The force gets the address of this node's own record, the same one createZNPSForce passes
    // on, so no separate parameters exist per particle type.
    return ps::createWindForce<ps::SParticle>(&parameters);
}

ps::PForce<ps::ZNPSParticle>* CWindForceSceneNode::createZNPSForce() const {
    return ps::createWindForce<ps::ZNPSParticle>(&parameters);
}

// ---- gravity ---------------------------------------------------------------------

CGravityForceSceneNode::CGravityForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : CForceSceneNode(database, force) {
    // The type is the last of three words, so a block of only two leaves it 0.
    static f32 SGravityParameters::*const words[3] = {&SGravityParameters::strength, &SGravityParameters::decay,
                                                      nullptr};
    readWords(force, parameters, words);
    parameterRecord = &parameters;
    parameters.transformation = &AbsoluteTransformation;
}

void CGravityForceSceneNode::serializeAttributes(io::IAttributes* out,
                                                 io::SAttributeReadWriteOptions* options) const {
    if (!out) return;
    ISceneNode::serializeAttributes(out, options);
    saveFloats(out, parameters, kGravityAttributes);
    // Written apart from the table because the type is an integer and the table holds only float
    // members.
    out->addInt("type", parameters.type);
}

// The type is not read back: it stays as it was.
void CGravityForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (!in) return;
    ISceneNode::deserializeAttributes(in, options);
    loadFloats(in, parameters, kGravityAttributes);
}

ps::PForce<ps::SParticle>* CGravityForceSceneNode::createForce() const {
    return ps::createGravityForce<ps::SParticle>(&parameters);
}

ps::PForce<ps::ZNPSParticle>* CGravityForceSceneNode::createZNPSForce() const {
    return ps::createGravityForce<ps::ZNPSParticle>(&parameters);
}

// ---- deflector -------------------------------------------------------------------

CDeflectorForceSceneNode::CDeflectorForceSceneNode(const CColladaDatabase& database, const RecordView<SForce>& force)
    : CForceSceneNode(database, force) {
    // The block holds the seven floats in the order of the attributes.
    const std::vector<std::uint32_t> words = getForceParameterWords(force);
    for (std::size_t i = 0; i < std::size(kDeflectorAttributes); ++i) {
        const std::uint32_t word = i < words.size() ? words[i] : 0u;
        // All seven words are floats, so the attribute table can supply the members directly and
        // no null entry for a type is needed.
        std::memcpy(&(parameters.*kDeflectorAttributes[i].member), &word, 4);
    }
    parameterRecord = &parameters;
    parameters.transformation = &AbsoluteTransformation;
}

void CDeflectorForceSceneNode::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const {
    if (!out) return;
    ISceneNode::serializeAttributes(out, options);
    saveFloats(out, parameters, kDeflectorAttributes);
}

void CDeflectorForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (!in) return;
    ISceneNode::deserializeAttributes(in, options);
    loadFloats(in, parameters, kDeflectorAttributes);
}

ps::PForce<ps::SParticle>* CDeflectorForceSceneNode::createForce() const {
    return ps::createDeflectorForce<ps::SParticle>(&parameters);
}

ps::PForce<ps::ZNPSParticle>* CDeflectorForceSceneNode::createZNPSForce() const {
    return ps::createDeflectorForce<ps::ZNPSParticle>(&parameters);
}

} // namespace zorvex::collada::particle_system
