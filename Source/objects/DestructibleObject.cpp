/*
 * Turns placed level records into props with a mesh node and, when a physics world exists, a rigid
 * body. The file name in the record's model path picks a kind, and the kind picks the impact sound
 * and the sphere cluster. AddInstance ties these together in an entry whose list position is also
 * the body's user data, which leads from a body back to its entry. The world holds the bodies,
 * while the entry keeps the node reference, the adapter and the start pose that ResetBodies
 * returns to.
 */
#include "objects/DestructibleObject.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysCompoundShape.h"
#include "Physics/Collisions/PhysSceneNodeAdapter.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysWorld.h"
#include "application/Game.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "world/RaceInterpolator.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

using Sphere = DestructibleObject::Sphere;
using KindInfo = DestructibleObject::KindInfo;

// The record parameter that holds the model path. ModelPath treats a record with fewer than two
// parameters as having no path.
constexpr int kModelParam = 1;
constexpr int kInitialEntries = 250;
// One limit for two quantities: AddInstance sets it as the linear and as the angular maximum of a
// body. kDamping is shared in the same way.
constexpr float kMaxSpeed = 100.0f;
constexpr float kDamping = 0.6f;
// An event bank number, not a sound uid. LoadKindSound must hand it to LoadEventSounds, so the
// kinds that use it also set the bank flag.
constexpr int kSignPoleBank = 23;

// The model names of kinds 0 to 27.
const char* const kModelNames[DestructibleObject::kKindCount] = {
    "destruct_jalon.bdae",          "destruct_garbage.bdae",        "destruct_mango_box.bdae",
    "destruct_block.bdae",          "destruct_block2.bdae",         "destruct_lightpole.bdae",
    "destruct_barrier01_00.bdae",   "destruct_barrier01_01.bdae",   "destruct_barrier02_00.bdae",
    "destruct_barrier02_01.bdae",   "destruct_box01_00.bdae",       "destruct_box01_01.bdae",
    "destruct_box02_00.bdae",       "destruct_box02_01.bdae",       "destruct_box03_00.bdae",
    "destruct_box03_01.bdae",       "destruct_table_00.bdae",       "destruct_table_01.bdae",
    "destruct_chair_00.bdae",       "destruct_chair_01.bdae",       "destruct_sign_pole01_00.bdae",
    "destruct_sign_pole01_01.bdae", "destruct_sign_pole02_00.bdae", "destruct_sign_pole02_01.bdae",
    "destruct_sign_pole03_00.bdae", "destruct_sign_pole03_01.bdae", "destruct_pole01_00.bdae",
    "destruct_pole01_01.bdae",
};
// "destruct_block.bdae" is tested before "destruct_block2.bdae" and finds
// only itself: the names are whole file names.
const int kSearchOrder[DestructibleObject::kKindCount] = {3,  4,  1,  0,  5,  2,  6,  7,  8,  9,  10, 11, 12, 13,
                                                          14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};

// Used by kind 2 and by models that no kind names. With a single sphere it becomes a plain sphere
// shape in BuildShape, not a compound.
const Sphere kUnit[] = {{1.0f, 0.0f, 0.0f, 0.0f}};
const Sphere kJalon[] = {{0.1f, 0.2f, -0.2f, 0.2f},  {0.1f, -0.2f, -0.2f, 0.2f}, {0.1f, -0.2f, -0.2f, -0.2f},
                         {0.1f, 0.2f, -0.2f, -0.2f}, {0.1f, 0.0f, 0.15f, 0.0f},  {0.2f, 0.0f, -0.05f, 0.0f}};
// Two rings of eight spheres, at y -0.25 and y 0.25, outline an upright drum.
const Sphere kGarbage[] = {
    {0.1f, 0.15f, -0.25f, 0.15f}, {0.1f, -0.15f, -0.25f, 0.15f}, {0.1f, -0.15f, -0.25f, -0.15f},
    {0.1f, 0.15f, -0.25f, -0.15f}, {0.1f, 0.2f, -0.25f, 0.0f},    {0.1f, -0.2f, -0.25f, 0.0f},
    {0.1f, 0.0f, -0.25f, 0.2f},    {0.1f, 0.0f, -0.25f, -0.2f},   {0.1f, 0.15f, 0.25f, 0.15f},
    {0.1f, -0.15f, 0.25f, 0.15f},  {0.1f, -0.15f, 0.25f, -0.15f}, {0.1f, 0.15f, 0.25f, -0.15f},
    {0.1f, 0.2f, 0.25f, 0.0f},     {0.1f, -0.2f, 0.25f, 0.0f},    {0.1f, 0.0f, 0.25f, 0.2f},
    {0.1f, 0.0f, 0.25f, -0.2f}};
// Four spheres at the base but two along the top at x 0, so the profile narrows upwards. The three
// 0.35 spheres fill the middle along z.
const Sphere kBlock[] = {{0.2f, 0.35f, -0.5f, 1.1f},  {0.2f, 0.35f, -0.5f, -1.1f}, {0.2f, -0.35f, -0.5f, 1.1f},
                         {0.2f, -0.35f, -0.5f, -1.1f}, {0.2f, 0.0f, 0.6f, 1.1f},    {0.2f, 0.0f, 0.6f, -1.1f},
                         {0.35f, 0.0f, -0.2f, 0.7f},   {0.35f, 0.0f, -0.2f, 0.0f},  {0.35f, 0.0f, -0.2f, -0.7f}};
const Sphere kBlock2[] = {{0.06f, 0.1f, -0.5f, 0.1f},  {0.06f, -0.1f, -0.5f, 0.1f}, {0.06f, -0.1f, -0.5f, -0.1f},
                          {0.06f, 0.1f, -0.5f, -0.1f}, {0.1f, 0.0f, -0.3f, 0.0f},   {0.1f, 0.0f, 0.0f, 0.0f},
                          {0.1f, 0.0f, 0.2f, 0.0f},    {0.1f, 0.0f, 0.5f, 0.0f}};
const Sphere kLightPole[] = {{0.2f, 2.0f, 3.5f, 0.0f},  {0.2f, -2.0f, 3.5f, 0.0f}, {0.2f, 0.0f, 3.5f, 2.0f},
                             {0.2f, 0.0f, 3.5f, -2.0f}, {0.5f, 0.0f, -4.5f, 0.0f}, {0.5f, 0.0f, -3.0f, 0.0f},
                             {0.5f, 0.0f, -1.5f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.0f},  {0.5f, 0.0f, 1.5f, 0.0f},
                             {0.5f, 0.0f, 3.0f, 0.0f}};
const Sphere kBarrier[] = {{0.2f, 0.35f, -0.5f, 1.6f},  {0.2f, 0.35f, -0.5f, -1.6f}, {0.2f, -0.35f, -0.5f, 1.6f},
                           {0.2f, -0.35f, -0.5f, -1.6f}, {0.2f, 0.0f, 0.4f, 1.6f},    {0.2f, 0.0f, 0.4f, -1.6f},
                           {0.35f, 0.0f, -0.2f, 0.9f},   {0.35f, 0.0f, -0.2f, 0.0f},  {0.35f, 0.0f, -0.2f, -0.9f}};
// Eight corner spheres and a centre one.
#define DRIVON_CORNER_BOX(r, c)                                                                                    \
    {{r, 0.2f, -0.2f, 0.2f}, {r, 0.2f, -0.2f, -0.2f}, {r, -0.2f, -0.2f, 0.2f}, {r, -0.2f, -0.2f, -0.2f},          \
     {r, 0.2f, 0.2f, 0.2f},  {r, 0.2f, 0.2f, -0.2f},  {r, -0.2f, 0.2f, 0.2f},  {r, -0.2f, 0.2f, -0.2f},           \
     {c, 0.0f, 0.0f, 0.0f}}
// Neighbouring corner spheres do not touch: at 0.2 with radius 0.15 one ends at 0.05 and the other
// at -0.05. The 0.3 centre sphere covers the space between them inside the box.
const Sphere kBox[] = DRIVON_CORNER_BOX(0.15f, 0.3f);
const Sphere kChair[] = DRIVON_CORNER_BOX(0.13f, 0.25f);
#undef DRIVON_CORNER_BOX
const Sphere kBigBox[] = {{0.2f, 0.8f, -0.4f, 0.4f},  {0.2f, 0.8f, -0.4f, -0.4f}, {0.2f, -0.8f, -0.4f, 0.4f},
                          {0.2f, -0.8f, -0.4f, -0.4f}, {0.2f, 0.8f, 0.4f, 0.4f},   {0.2f, 0.8f, 0.4f, -0.4f},
                          {0.2f, -0.8f, 0.4f, 0.4f},   {0.2f, -0.8f, 0.4f, -0.4f}, {0.55f, 0.3f, 0.0f, 0.0f},
                          {0.55f, -0.3f, 0.0f, 0.0f}};
const Sphere kTable[] = {{0.15f, 0.55f, -0.3f, 0.4f},  {0.15f, 0.55f, -0.3f, -0.4f}, {0.15f, -0.55f, -0.3f, 0.4f},
                         {0.15f, -0.55f, -0.3f, -0.4f}, {0.15f, 0.5f, 0.3f, 0.4f},    {0.15f, 0.5f, 0.3f, -0.4f},
                         {0.15f, -0.5f, 0.3f, 0.4f},    {0.15f, -0.5f, 0.3f, -0.4f},  {0.4f, 0.0f, 0.0f, 0.0f}};
const Sphere kSignPole[] = {{0.15f, 0.0f, -1.6f, 0.0f}, {0.12f, 0.0f, -1.0f, 0.0f}, {0.12f, 0.0f, -0.5f, 0.0f},
                            {0.12f, 0.0f, 0.5f, 0.0f},  {0.12f, 0.0f, 1.1f, 0.4f},  {0.12f, 0.0f, 1.1f, -0.4f},
                            {0.15f, 0.0f, 1.5f, 0.0f}};
const Sphere kPole[] = {{0.2f, 0.4f, 2.6f, 0.4f},  {0.2f, -0.4f, 2.6f, 0.4f}, {0.2f, 0.4f, 2.6f, -0.4f},
                        {0.2f, -0.4f, 2.6f, -0.4f}, {0.2f, 0.0f, -2.5f, 0.0f}, {0.3f, 0.0f, -1.6f, 0.0f},
                        {0.3f, 0.0f, -0.3f, 0.0f},  {0.3f, 0.0f, 1.0f, 0.0f},  {0.3f, 0.0f, 2.5f, 0.0f}};

// Takes the array by reference so that N is deduced from it: the sphere count cannot drift from
// the table when spheres are added or removed. The result points at the array and does not own it.
template <std::size_t N>
constexpr KindInfo Kind(int sound, const Sphere (&spheres)[N], bool bank = false) {
    return {sound, bank, static_cast<int>(N), spheres};
}

// The fallback for kind -1: sound -1 makes LoadKindSound do nothing, and the unit sphere still
// gives the prop a body.
const KindInfo kNoKind = Kind(-1, kUnit);
// Indexed by kind, so the order must match kModelNames entry for entry. A missing entry would
// still compile but be filled with zeros, leaving that kind with no spheres and sound 0.
const KindInfo kKinds[DestructibleObject::kKindCount] = {
    Kind(256, kJalon),     Kind(275, kGarbage),  Kind(262, kUnit),    Kind(263, kBlock),   Kind(272, kBlock2),
    Kind(266, kLightPole), Kind(272, kBarrier),  Kind(272, kBarrier), Kind(272, kBarrier), Kind(272, kBarrier),
    Kind(277, kBox),       Kind(277, kBox),      Kind(277, kBox),     Kind(277, kBox),     Kind(277, kBigBox),
    Kind(277, kBigBox),    Kind(282, kTable),    Kind(282, kTable),   Kind(281, kChair),   Kind(281, kChair),
    Kind(kSignPoleBank, kSignPole, true),        Kind(kSignPoleBank, kSignPole, true),
    Kind(kSignPoleBank, kSignPole, true),        Kind(kSignPoleBank, kSignPole, true),
    Kind(kSignPoleBank, kSignPole, true),        Kind(kSignPoleBank, kSignPole, true),
    Kind(266, kPole),      Kind(266, kPole),
};

// The model path of a record, slashes for backslashes; empty when the
// record has no path, it is too long, or it leaves the resource tree.
std::string ModelPath(const LevelObjectInstance* instance) {
    if (instance->m_params.size() <= static_cast<std::size_t>(kModelParam)) return {};
    const char* text = instance->GetParamText(kModelParam);
    // The limit counts the terminating zero, so the longest accepted path has 1023 characters.
    if (!text || std::strlen(text) >= static_cast<std::size_t>(DestructibleObject::kPathCapacity)) return {};
    std::string path(text);
    // Done before the tree check, so that the check and the loader both see the same form of the
    // path.
    for (char& c : path)
        if (c == '\\') c = '/';
    if (!zorvex::io::isResourceTreePath(path.c_str())) {
        zorvex::core::logText(("Destructible model refused: " + path).c_str(), zorvex::ELL_WARNING);
        return {};
    }
    return path;
}

// Runs once for each prop that gets this far, so the same id is requested again for further props
// of a kind. Without a sound manager the prop is simply silent.
void LoadKindSound(const KindInfo& info) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound || info.sound < 0) return;
    if (info.bank)
        sound->LoadEventSounds(info.sound);
    else
        sound->LoadSound(info.sound);
}

// The model's mesh node, taken out of the loaded scene with one reference.
// It passes through the scene root on its way out, which gives it the scene
// manager (and so the driver) its body's draw renders it with.
zorvex::scene::ISceneNode* LoadMeshNode(const std::string& path) {
    zorvex::collada::CRootSceneNode* scene =
        zorvex::collada::CColladaDatabase::constructSceneFromFile(path.c_str(), GetVideoDriver(), false);
    if (!scene) return nullptr;
    zorvex::scene::ISceneNode* mesh = zorvex::scene::FindMeshChildNode(scene);
    if (mesh) {
        RaceSceneManager* scenes = GetRaceSceneManager();
        if (zorvex::scene::ISceneNode* root = scenes ? scenes->getRootSceneNode() : nullptr) root->addChild(mesh);
        // The grab must come before the remove: taking the node out of its parent gives up the
        // parent's reference, and the caller needs one that outlives it.
        mesh->grab();
        mesh->remove();
    }
    // The rest of the loaded scene goes here. The mesh has already left it and survives on the
    // reference taken above; without a mesh the result is null.
    scene->drop();
    return mesh;
}

} // namespace

DestructibleObject::DestructibleObject() : m_entries(kInitialEntries, 1) {}

// LevelObject's own destructor does not delete the records, so it is done here. After an earlier
// DeleteInstances both lists are empty and this does nothing more.
DestructibleObject::~DestructibleObject() { DestructibleObject::DeleteInstances(); }

// A case-sensitive substring test, so directories before the file name do not matter:
// "props/destruct_table_01.bdae" gives 17.
int DestructibleObject::FindKind(const char* path) {
    if (!path) return -1;
    for (int kind : kSearchOrder)
        if (std::strstr(path, kModelNames[kind])) return kind;
    return -1;
}

const DestructibleObject::KindInfo& DestructibleObject::GetKindInfo(int kind) {
    return kind >= 0 && kind < kKindCount ? kKinds[kind] : kNoKind;
}

// The caller receives a newly allocated shape on each call; nothing is shared between props of one
// kind. Kind -1 is accepted and gives a sphere of radius 1.
PhysShape* DestructibleObject::BuildShape(int kind) {
    const KindInfo& info = GetKindInfo(kind);
    // Only the radius is used on this path, so a one-sphere table must have its sphere at the
    // origin.
    if (info.sphereCount == 1) return new PhysSphereShape(info.spheres[0].radius);
    auto* compound = new PhysCompoundShape();
    const PhysMat4 identity = physmath::Identity();
    for (int i = 0; i < info.sphereCount; ++i) {
        const Sphere& s = info.spheres[i];
        compound->AddChildShape(new PhysSphereShape(s.radius), PhysVec3(s.x, s.y, s.z), identity);
    }
    return compound;
}

// The pointer leads into the list itself. ReleaseEntries overwrites the entries, so do not keep it
// across DeleteInstances.
const DestructibleEntry* DestructibleObject::GetEntry(int index) const {
    if (index < 0 || index >= m_entries.GetSize()) return nullptr;
    return &m_entries[index];
}

void DestructibleObject::AddInstance(LevelObjectInstance* instance) {
    // Comes first so that the base list holds the record whichever early return follows;
    // DeleteInstances then frees it even if it never got a model.
    LevelObject::AddInstance(instance);
    if (!instance || m_entries.GetSize() >= kMaxEntries) return;
    const std::string path = ModelPath(instance);
    // Generator models get neither node nor entry here; their record just stays in the base list.
    if (path.empty() || path.find("generator.bdae") != std::string::npos) return;

    DestructibleEntry entry;
    entry.instance = instance;
    entry.node = LoadMeshNode(path);
    if (!entry.node) return;
    // Valid because the append at the end is the next change to the list: the size now is the
    // position the entry will take.
    entry.index = m_entries.GetSize();
    entry.node->setPosition(instance->m_vPosition);
    entry.node->setRotation(instance->m_qRotation);
    entry.node->setScale(instance->m_vScale);
    entry.kind = FindKind(path.c_str());

    if (PhysWorld* world = PhysWorld::GetInstance()) {
        LoadKindSound(GetKindInfo(entry.kind));
        auto* body = new PhysBody();
        body->AddShape(BuildShape(entry.kind));
        CollisionManager* collision = CollisionManager::GetInstance();
        // Without a collision manager the floor counts as height 0.
        const float floor = collision ? collision->GetGroundHeight(instance->m_vPosition) : 0.0f;
        const PhysMat4 rotation = instance->m_qRotation.getMatrix();
        PhysBox box;
        // Measured with the placed rotation, since a tilted or lying prop has another height than
        // an upright one.
        body->GetShape()->GetAABB(box, PhysVec3(0.0f, 0.0f, 0.0f), rotation);
        const float halfHeight = (box.MaxEdge.Y - box.MinEdge.Y) * 0.5f;
        // The record's own height is replaced: a box from y -0.35 to 0.35 over a floor at 2.0 puts
        // the body at y 2.35. X and Z stay as placed.
        const PhysVec3 position(instance->m_vPosition.X, floor + halfHeight, instance->m_vPosition.Z);
        body->SetPositionAndRotation(position, rotation);
        entry.startPosition = position;
        entry.startOrientation = instance->m_qRotation;
        body->SetInvMass(1.0f);
        body->m_maxLinearSpeed = kMaxSpeed;
        body->m_maxAngularSpeed = kMaxSpeed;
        body->m_linearDamping = kDamping;
        body->m_angularDamping = kDamping;
        body->m_flags |= PHYS_ENTITY_SYNC_NODE;
        // The index travels inside the pointer value and is not an address. Entry 0 becomes a null
        // pointer, so null user data can still mean the first entry.
        body->SetUserData(reinterpret_cast<void*>(static_cast<std::intptr_t>(entry.index)));
        entry.adapter = new PhysSceneNodeAdapter(entry.node);
        body->m_sceneNode = entry.adapter;
        body->SetName(path.c_str());
        // From here the entry knows the body by index alone. A negative result means the world did
        // not take it, so it is deleted here together with its adapter.
        entry.body = world->AddBody(body);
        if (entry.body < 0) {
            // A full world: the prop keeps its node without a body.
            delete body;
            delete entry.adapter;
            entry.adapter = nullptr;
        } else {
            body->m_flags |= PHYS_ENTITY_ASLEEP;
            if (RaceInterpolator* rewind = GetRaceInterpolator()) rewind->RegisterBody(body);
        }
    }
    // Reached with or without a body, so users of an entry must test for body >= 0 before they ask
    // the world for it.
    m_entries.Append(entry);
}

// Works in two passes around UpdateRewind: the first moves the bodies and clears their sleep flag,
// the second puts them back to sleep. Velocities are zeroed too, or a prop would carry its old
// motion on when it next wakes.
void DestructibleObject::ResetBodies() {
    PhysWorld* world = PhysWorld::GetInstance();
    if (!world) return;
    const PhysVec3 zero(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        const DestructibleEntry& entry = m_entries[i];
        PhysEntity* body = entry.body >= 0 ? world->GetBody(entry.body) : nullptr;
        if (!body) continue;
        body->SetLinearVelocity(zero);
        body->SetAngularVelocity(zero);
        body->SetPositionAndRotation(entry.startPosition, entry.startOrientation.getMatrix());
        // The complement is computed as an int, so it is narrowed back to the 16 bits of the
        // flags.
        body->m_flags &= static_cast<u16>(~PHYS_ENTITY_ASLEEP);
    }
    // Called once, after the last body has its start pose, so it sees the whole reset state and
    // not a mixture.
    world->UpdateRewind();
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        const DestructibleEntry& entry = m_entries[i];
        if (PhysEntity* body = entry.body >= 0 ? world->GetBody(entry.body) : nullptr)
            body->m_flags |= PHYS_ENTITY_ASLEEP;
    }
}

void DestructibleObject::ReleaseEntries() {
    PhysWorld* world = PhysWorld::GetInstance();
    bool hadBodies = false;
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        DestructibleEntry& entry = m_entries[i];
        if (world && entry.body >= 0) {
            // The body goes before the adapter and the node, because it still points at the
            // adapter, which was built on the node.
            world->RemoveBody(entry.body);
            hadBodies = true;
        }
        delete entry.adapter;
        if (entry.node) entry.node->drop();
        // Clears the pointers just released, so the slot holds nothing stale when the size drops
        // to 0.
        entry = DestructibleEntry();
    }
    m_entries.SetSize(0);
    // The rewind's recorder lists only these bodies; it must not keep them.
    if (hadBodies)
        if (RaceInterpolator* rewind = RaceInterpolator::Peek()) rewind->Clear();
}

void DestructibleObject::DeleteInstances() {
    // Must follow ReleaseEntries: entries still point at the records that this call deletes.
    ReleaseEntries();
    LevelObject::DeleteInstances();
}
