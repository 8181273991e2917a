/*
 * Turns the records of a Collada database into engine objects: scene nodes, meshes, animators and
 * the shapes that particle systems emit from. The simpler kinds are one constructor call, and
 * several return null when the record or mesh they need is absent. Particle nodes take a longer
 * path: the node is constructed, a free function reads its record, starts the system and fills the
 * node's shape context or render mesh buffer, and applyShapeContext() runs after that. Light
 * lookups go by reference string alone and search the scene of the device that owns the
 * resource-file manager.
 */
#include "zorvex/collada/CColladaFactory.h"

#include <cmath>
#include <cstring>

#include "zorvex/IDevice.h"
#include "zorvex/collada/CColladaMeshSceneNode.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/collada/CCoronasSceneNode.h"
#include "zorvex/collada/CForceSceneNode.h"
#include "zorvex/collada/CModularSkinnedMesh.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/collada/CZorvexNewParticleSystemSceneNode.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSceneNodeAnimator.h"
#include "zorvex/collada/CSkinnedMesh.h"
#include "zorvex/collada/CSkinnedMeshSceneNode.h"
#include "zorvex/scene/CGeometryCreator.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::collada {

namespace {

constexpr std::uint32_t kLightNodeType = scene::makeSceneNodeTypeCode('l', 'g', 'h', 't');

constexpr std::uint32_t kEmitterAttributes = 0x60003;

// A shape vector: present, the record's triple normalised (unless zero)
// and halved.
void setShapeVector(bool& present, float (&out)[3], const float (&in)[3]) {
    present = true;
    const float lengthSquared = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
    // The scale brings the vector to length 0.5: {0, 3, 4} has squared length 25, so the scale is
    // 0.5 / 5 = 0.1 and the result {0, 0.3, 0.4}. A zero vector would divide by zero, so it takes
    // the plain factor and stays zero, while still being marked present.
    const float scale = lengthSquared != 0 ? 0.5f / std::sqrt(lengthSquared) : 0.5f;
    for (int i = 0; i < 3; ++i) out[i] = in[i] * scale;
}

void useMeshBufferZero(video::IVideoDriver* driver, const boost::intrusive_ptr<scene::CMesh>& mesh,
                       IParticleEmitterShapeTarget& node) {
    // The system starts before the mesh is looked at, so a null or empty mesh still leaves it
    // initialised, just without a render mesh buffer.
    node.initParticleSystem(driver, false);
    if (mesh && mesh->getMeshBufferCount() > 0) node.setRenderMeshBuffer(mesh->getMeshBuffer(0));
}

// A mesh shape: buffer 0 of the geometry that the first instance of the
// shape's node refers to (the loader found that instance). Without that
// instance the node gets no system; a geometry that does not build leaves
// the system without an emitter mesh buffer.
void useShapeInstanceMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                          const SRecordAddress& runtimeInstance, IParticleEmitterShapeTarget& node) {
    const CResFile* file = database.getResFile();
    const RecordView<SInstanceGeometry> instance =
        file ? file->getLinked<SInstanceGeometry>(runtimeInstance) : RecordView<SInstanceGeometry>();
    if (!instance) return;
    const char* url = instance.text(&SInstanceGeometry::url);
    // A reference such as "#box" names a geometry by id, so the leading hash is dropped and "box"
    // is looked up. A null url gives a null mesh, which skips setRenderMeshBuffer() but not the
    // start of the system.
    const boost::intrusive_ptr<IMesh> mesh =
        url ? database.constructGeometry(url[0] == '#' ? url + 1 : url, driver) : nullptr;
    node.initParticleSystem(driver, false);
    if (mesh && mesh->getMeshBufferCount() > 0) node.setRenderMeshBuffer(mesh->getMeshBuffer(0));
}

} // namespace

// Builds a cube of edge 1 centred on the origin. Faces do not share corners, since a corner needs
// a different normal on the three faces that meet there: 6 faces x 4 corners = 24 vertices, and 6
// faces x 2 triangles x 3 = 36 indices. The result is null when the buffer cannot be created.
boost::intrusive_ptr<scene::CMeshBuffer> createEmitterBox(video::IVideoDriver* driver) {
    boost::intrusive_ptr<scene::CMeshBuffer> buffer =
        scene::CGeometryCreator::createMeshBuffer(kEmitterAttributes, driver, 24, 36);
    if (!buffer) return nullptr;
    // Per face: its normal axis and sign, and the two axes across it.
    static const int faces[6][4] = {{0, 1, 1, 2}, {0, -1, 2, 1}, {1, 1, 2, 0}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 1, 0}};
    // The corners run round the edge of the face. The two across axes in the table are ordered so
    // that their cross product gives the signed normal: face 0 takes y then z, and y x z = +x,
    // while face 1 takes z then y for -x. Reversing a pair would wind that face's triangles the
    // other way round from the rest.
    static const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    const boost::intrusive_ptr<video::CVertexStreams>& streams = buffer->getVertexStreams();
    const video::CVertexStreams::SStream* position = streams->findStream(u16(video::EVA_POSITION));
    // Normals are written below through the pointer mapped from the position buffer, so the two
    // streams have to lie in the same buffer. A layout without a normal stream is accepted and
    // gets positions alone.
    const video::CVertexStreams::SStream* normal = streams->findStream(u16(video::EVA_NORMAL));
    const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    auto* vertices = position ? static_cast<std::uint8_t*>(position->Buffer->mapWrite(2)) : nullptr;
    auto* indices = static_cast<std::uint16_t*>(primitives.IndexBuffer->mapWrite(2));
    if (vertices && indices) {
        for (int f = 0; f < 6; ++f) {
            for (int c = 0; c < 4; ++c) {
                float p[3], n[3] = {0, 0, 0};
                // The three axis entries of a face are a permutation of 0, 1, 2, so these writes
                // fill the whole of p. Face 2, corner 1 gives p = {-0.5, 0.5, 0.5}, n = {0, 1, 0}
                // and vertex number 4 * 2 + 1 = 9.
                p[faces[f][0]] = 0.5f * float(faces[f][1]);
                p[faces[f][2]] = corners[c][0];
                p[faces[f][3]] = corners[c][1];
                n[faces[f][0]] = float(faces[f][1]);
                const std::uint32_t v = std::uint32_t(4 * f + c);
                std::memcpy(vertices + position->Offset + v * position->Stride, p, 12);
                if (normal) std::memcpy(vertices + normal->Offset + v * normal->Stride, n, 12);
            }
            const std::uint16_t base = std::uint16_t(4 * f);
            // Two triangles split the face along the diagonal from corner 0 to corner 2. Face 2
            // has base 8 and writes 8, 9, 10, 8, 10, 11 at index positions 12 to 17.
            const std::uint16_t quad[6] = {base, std::uint16_t(base + 1), std::uint16_t(base + 2),
                                           base, std::uint16_t(base + 2), std::uint16_t(base + 3)};
            std::memcpy(indices + 6 * f, quad, sizeof(quad));
        }
    }
    // The two maps can fail separately, so the unmaps are tested separately too; a joint test
    // would leave one buffer mapped when the other failed.
    if (vertices) position->Buffer->unmap();
    if (indices) primitives.IndexBuffer->unmap();
    return buffer;
}

// Picks the emitter shape from shapeKind: 2 uses the mesh of a scene instance, 0 a built-in shape
// chosen by code, and other kinds leave the node as it was. A missing emitter or shape record also
// returns before initParticleSystem(), so the node then has no system.
void applyEmitterShape(const CColladaDatabase& database, video::IVideoDriver* driver,
                       const RecordView<SEmitter>& emitter, IParticleEmitterShapeTarget& node) {
    if (!emitter) return;
    if (emitter->shapeKind == 2) {
        if (const RecordView<SEmitterShape> shape = emitter.follow(&SEmitter::shape))
            useShapeInstanceMesh(database, driver, shape.field(&SEmitterShape::runtimeInstance), node);
        return;
    }
    if (emitter->shapeKind != 0) return;
    const RecordView<SEmitterBuiltInShape> shape = emitter.followAs<SEmitterBuiltInShape>(&SEmitter::shape);
    if (!shape) return;
    IParticleEmitterShapeTarget::SShapeContext& context = node.getShapeContext();
    // Codes 1, 2 and 7 emit from a generated mesh and start the system with false; codes 3 and 4
    // start it with true and describe the shape by values in the context. A code outside these
    // starts nothing.
    switch (shape->code) {
    case 1:
        useMeshBufferZero(driver, scene::CGeometryCreator::createCubeMesh(kEmitterAttributes, driver, 1.0f), node);
        break;
    case 2:
        node.initParticleSystem(driver, false);
        if (boost::intrusive_ptr<scene::CMeshBuffer> box = createEmitterBox(driver)) node.setRenderMeshBuffer(box);
        break;
    case 3:
    case 4:
        node.initParticleSystem(driver, true);
        if (shape->flags == 0) break;
        if (shape->subKind == 1) {
            // Here the bits choose the vectors one by one: flags 6 sets both, 2 the first alone,
            // and 1 sets neither. Sub-kind 2 below ignores which bits are set, as long as flags is
            // not zero.
            if (shape->flags & 2) setShapeVector(context.hasFirst, context.first, shape->first);
            if (shape->flags & 4) setShapeVector(context.hasSecond, context.second, shape->second);
        } else if (shape->subKind == 2) {
            setShapeVector(context.hasSecond, context.second, shape->second);
        } else if (shape->subKind == 3) {
            // The second vector is marked present without being written, so context.second keeps
            // its earlier contents.
            context.firstFlag = 1;
            context.hasFirst = false;
            context.hasSecond = true;
        }
        break;
    case 7:
        useMeshBufferZero(driver, scene::CGeometryCreator::createSphereMesh(kEmitterAttributes, driver, 1.0f, 15, 15),
                          node);
        break;
    default:
        break;
    }
}

// Does for SParticleSystem what applyEmitterShape() does for SEmitter, but with other numbers: a
// mesh shape is kind 1 here and kind 2 there, so the two encodings must not be mixed.
void applyParticleSystemShape(const CColladaDatabase& database, video::IVideoDriver* driver,
                              const RecordView<SParticleSystem>& system, IParticleEmitterShapeTarget& node) {
    if (!system) return;
    if (system->shapeKind == 1) {
        if (const RecordView<SParticleShape> shape = system.follow(&SParticleSystem::shape))
            useShapeInstanceMesh(database, driver, shape.field(&SParticleShape::runtimeInstance), node);
        return;
    }
    if (system->shapeKind != 0) return;
    // The start comes before the built-in record is read, so a missing or disabled shape still
    // leaves an initialised system with an unchanged context. applyEmitterShape() gives up earlier
    // when its record is missing.
    node.initParticleSystem(driver, true);
    const RecordView<SParticleBuiltInShape> shape = system.followAs<SParticleBuiltInShape>(&SParticleSystem::shape);
    if (!shape || !shape->enabled) return;
    IParticleEmitterShapeTarget::SShapeContext& context = node.getShapeContext();
    // The selectors mirror the sub-kinds of applyEmitterShape() in reverse: 0 does what sub-kind 3
    // does, 1 what 2 does, and 2 what 1 does, with two separate fields in place of the flag bits.
    // Selector 2 also writes secondFlag, which the other paths leave alone.
    switch (shape->selector) {
    case 0:
        context.firstFlag = 1;
        context.hasFirst = false;
        context.hasSecond = true;
        break;
    case 1:
        setShapeVector(context.hasSecond, context.second, shape->second);
        break;
    case 2:
        if (shape->hasFirst) setShapeVector(context.hasFirst, context.first, shape->first);
        if (shape->hasSecond) setShapeVector(context.hasSecond, context.second, shape->second);
        context.secondFlag = shape->flag ? 1 : 0;
        break;
    default:
        break;
    }
}

// The factory is built on the first call and shared by the callers, who get a reference and must
// not delete it. C++11 makes the initialisation of a local static happen once even when threads
// arrive together.
CColladaFactory& getDefaultFactory() {
    static CColladaFactory factory;
    return factory;
}

namespace {

// The root of the scene of the engine device that holds the resource-file
// manager, where lights are looked up.
scene::ISceneNode* deviceSceneRoot() {
    CResFileManager* files = CResFileManager::getInstance();
    IDevice* device = files ? files->getOwner() : nullptr;
    // A missing manager, owner or matching scene manager ends in null, which findLightNode()
    // accepts as a start and answers with null.
    auto* scene = device ? dynamic_cast<scene::CSceneManager*>(device->getSceneManager()) : nullptr;
    return scene ? scene->getRootSceneNode() : nullptr;
}

} // namespace

scene::ISceneNode* findLightNode(scene::ISceneNode* start, const char* lightReference) {
    if (!start || !lightReference) return nullptr;
    // The uid is the part after the first hash: "level.dae#sun" and "#sun" both look up "sun", and
    // a reference without a hash is used whole. A uid can belong to a node of another kind, hence
    // the type test on the result.
    const char* hash = std::strchr(lightReference, '#');
    scene::ISceneNode* node = start->getSceneNodeFromUID(hash ? hash + 1 : lightReference);
    return node && node->getType() == kLightNodeType ? node : nullptr;
}

// Returns the parameter words of a force, whose number depends on its kind: 3 for kind 0, 6 for
// kind 1 and 7 for kind 2. The result is complete or empty: a kind outside the table or a list of
// another size gives no words at all, so a caller can test for failure with empty().
std::vector<std::uint32_t> getForceParameterWords(const RecordView<SForce>& force) {
    static const std::int32_t wordCounts[3] = {3, 6, 7};
    if (!force || force->kind < 0 || force->kind > 2) return {};
    const std::int32_t count = wordCounts[force->kind];
    const ListView<std::uint32_t> words = force.array(&SForce::parameters, count);
    if (words.size() != std::uint32_t(count)) return {};
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < words.size(); ++i) out.push_back(*words[i]);
    return out;
}

CSceneNodeAnimator* CColladaFactory::createSceneNodeAnimator(const CColladaDatabase& database,
                                                            const ListView<SAnimationClip>& clips) {
    return new CSceneNodeAnimator(database, clips);
}

scene::ISceneNode* CColladaFactory::createLightSceneNode(const CColladaDatabase& database,
                                                        const RecordView<SLight>& light) {
    return new CLightSceneNode(database, light);
}

void CColladaFactory::completeEffectList(const CColladaDatabase&, const RecordView<SEffect>&, SEffectList&) {}

// The effect id itself serves as the renderer name. A null id becomes an empty string, so that
// core::stringc is not constructed from null.
core::stringc CColladaFactory::getMaterialRendererName(const CColladaDatabase&, const char* effectId, const char*) {
    return core::stringc(effectId ? effectId : "");
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(const CColladaDatabase&,
                                                                                      video::IVideoDriver*,
                                                                                      const RecordView<SEffect>&,
                                                                                      CRootSceneNode*) {
    return nullptr;
}

SBufferSettings CColladaFactory::getVertexBufferSettings(const CColladaDatabase&, const RecordView<SGeometry>&) {
    return SBufferSettings{};
}

SBufferSettings CColladaFactory::getIndexBufferSettings(const CColladaDatabase&, const RecordView<SGeometry>&) {
    return SBufferSettings{};
}

// True makes CMesh keep the mesh buffer of a primitive group with the resource file and take it
// from there for the next mesh of the same geometry. False would build a new CMeshBuffer per mesh,
// though the vertex and index buffers beneath would still be shared through sharedBuffer().
bool CColladaFactory::shareMeshBuffers(const CColladaDatabase&, const RecordView<SGeometry>&) { return true; }

scene::ISceneNode* CColladaFactory::createCameraSceneNode(const CColladaDatabase& database,
                                                         const RecordView<SCamera>& camera) {
    return new CCameraSceneNode(database, camera);
}

// An empty geometry does not give null: the CMesh constructor returns early and the result is a
// mesh without buffers.
boost::intrusive_ptr<IMesh> CColladaFactory::createMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                        const RecordView<SGeometry>& geometry) {
    return new CMesh(database, driver, geometry, getVertexBufferSettings(database, geometry),
                     getIndexBufferSettings(database, geometry), shareMeshBuffers(database, geometry));
}

boost::intrusive_ptr<IMesh> CColladaFactory::createMorphingMesh(const CColladaDatabase& database,
                                                                video::IVideoDriver* driver,
                                                                const RecordView<SController>& controller,
                                                                CRootSceneNode* root) {
    return new CMorphingMesh(database, driver, controller, root);
}

CSceneNode* CColladaFactory::createSceneNode(const CColladaDatabase& database, const RecordView<SNode>& node) {
    return new CSceneNode(database, node);
}

CSceneNode* CColladaFactory::createBillboardSceneNode(const CColladaDatabase& database,
                                                      const RecordView<SNode>& node) {
    return new CBillboardSceneNode(database, node);
}

scene::ISceneNode* CColladaFactory::createMeshSceneNode(const CColladaDatabase&, const boost::intrusive_ptr<IMesh>& mesh,
                                                        const void*) {
    return mesh ? new CMeshSceneNode(mesh) : nullptr;
}

scene::ISceneNode* CColladaFactory::createSkinnedMeshSceneNode(const CColladaDatabase&,
                                                               const boost::intrusive_ptr<IMesh>& mesh, const void*) {
    // The cast gives null for a null mesh as well as for one that is not skinned, and both end in
    // a null node.
    const boost::intrusive_ptr<ISkinnedMesh> skinned = boost::dynamic_pointer_cast<ISkinnedMesh>(mesh);
    return skinned ? new CSkinnedMeshSceneNode(skinned) : nullptr;
}

scene::ISceneNode* CColladaFactory::createModularSkinnedMeshSceneNode(const CColladaDatabase&,
                                                                      const boost::intrusive_ptr<IMesh>& mesh,
                                                                      const void*) {
    const boost::intrusive_ptr<CModularSkinnedMesh> modular = boost::dynamic_pointer_cast<CModularSkinnedMesh>(mesh);
    return modular ? new CModularSkinnedMeshSceneNode(modular) : nullptr;
}

CRootSceneNode* CColladaFactory::createRootSceneNode(const CColladaDatabase& database) {
    return new CRootSceneNode(database);
}

boost::intrusive_ptr<IMesh> CColladaFactory::createSkinnedMesh(const CColladaDatabase& database,
                                                               video::IVideoDriver* driver,
                                                               const RecordView<SController>& controller,
                                                               CRootSceneNode* root) {
    return controller ? new CSkinnedMesh(database, driver, controller, root) : nullptr;
}

boost::intrusive_ptr<IMesh> CColladaFactory::createModularSkinnedMesh(const CColladaDatabase& database,
                                                                      video::IVideoDriver* driver,
                                                                      const RecordView<SModularSkin>& record,
                                                                      CRootSceneNode* root) {
    return record ? new CModularSkinnedMesh(database, driver, record, root, -1, true) : nullptr;
}

scene::ISceneNode* CColladaFactory::createCoronasSceneNode(const CColladaDatabase& database,
                                                           video::IVideoDriver* driver,
                                                           const RecordView<SCorona>& corona, CRootSceneNode* root) {
    return corona ? new CCoronasSceneNode(database, driver, corona, root) : nullptr;
}

scene::ISceneNode* CColladaFactory::createNewParticleSystemSceneNode(const CColladaDatabase& database,
                                                                     video::IVideoDriver* driver,
                                                                     const RecordView<SParticleSystem>& system,
                                                                     const SRecordAddress& context,
                                                                     CRootSceneNode* root) {
    if (!system) return nullptr;
    auto* node = new CZorvexNewParticleSystemSceneNode(database, system, context, root);
    // The shape function writes into the context held by the node, so the node must exist first,
    // and applyShapeContext() must come after it or it would work on a context not yet filled.
    applyParticleSystemShape(database, driver, system, *node);
    node->applyShapeContext();
    return node;
}

scene::ISceneNode* CColladaFactory::createParticleSystemSceneNode(const CColladaDatabase& database,
                                                                  video::IVideoDriver* driver,
                                                                  const RecordView<SEmitter>& emitter,
                                                                  const SRecordAddress& context, CRootSceneNode* root) {
    if (!emitter) return nullptr;
    auto* node = new CParticleSystemSceneNode(database, emitter, context, root);
    // Same order as in createNewParticleSystemSceneNode(), for the same reason; the shape function
    // differs because the two record types number their shapes differently.
    applyEmitterShape(database, driver, emitter, *node);
    node->applyShapeContext();
    return node;
}

scene::ISceneNode* CColladaFactory::createGravityForceSceneNode(const CColladaDatabase& database,
                                                                const RecordView<SForce>& force) {
    return new particle_system::CGravityForceSceneNode(database, force);
}

scene::ISceneNode* CColladaFactory::createWindForceSceneNode(const CColladaDatabase& database,
                                                             const RecordView<SForce>& force) {
    return new particle_system::CWindForceSceneNode(database, force);
}

scene::ISceneNode* CColladaFactory::createDeflectorForceSceneNode(const CColladaDatabase& database,
                                                                  const RecordView<SForce>& force) {
    return new particle_system::CDeflectorForceSceneNode(database, force);
}

// The reference alone decides the result. The search starts at the root of the device's scene
// rather than at the nodes of this database, so the light must already be in that scene when this
// is called.
scene::ISceneNode* CColladaFactory::findLightForMaterial(const CColladaDatabase&,
                                                         const boost::intrusive_ptr<video::CMaterial>&, std::uint16_t,
                                                         std::uint32_t, const char* lightReference) {
    return findLightNode(deviceSceneRoot(), lightReference);
}

scene::ISceneNode* CColladaFactory::findLightForMaterialRenderer(const CColladaDatabase&,
                                                                 const boost::intrusive_ptr<video::CMaterialRenderer>&,
                                                                 std::uint16_t, std::uint32_t,
                                                                 const char* lightReference) {
    return findLightNode(deviceSceneRoot(), lightReference);
}

} // namespace zorvex::collada
