/*
 * Keeps the bodies with their pairs and islands, plus three static mesh bodies held apart from
 * them, and advances the simulation. A body's index is also its slot in m_islands and its element
 * in the union-find, so these must stay in step. Step clears the islands, lets the broadphase
 * update the pairs, groups the bodies linked by pairs into islands and then steps each island that
 * has bodies. Ray casts ask the mesh bodies first and then, depending on the mask, the broadphase.
 */
#include "Physics/Collisions/PhysWorld.h"

#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysBroadphase.h"
#include "Physics/Collisions/PhysIsland.h"
#include "Physics/Collisions/PhysPair.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "Physics/Collisions/PhysShape.h"
#include "Physics/Collisions/PhysTriangleMesh.h"
#include "Physics/Collisions/PhysUnionFind.h"

// Repeated calls keep the existing world; a new one is made only after DestroyInstance has reset
// the pointer.
void PhysWorld::CreateInstance()
{
    if (!s_instance)
        s_instance = new PhysWorld;
}

void PhysWorld::DestroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

PhysWorld::PhysWorld()
    : m_bodies(PHYS_MAX_BODIES, 1),
      m_pairs(PHYS_MAX_BODIES, PHYS_MAX_BODIES),
      m_islands(PHYS_MAX_BODIES, 1),
      m_freeIndices(PHYS_MAX_BODIES, 1),
      m_floor(nullptr),
      m_wall(nullptr),
      m_lodlow(nullptr),
      m_unionFind(new PhysUnionFind),
      m_broadphase(new PhysBroadphase),
      m_dt(0.0f),
      m_debugDraw(0)
{
    InitCollisionTables();
    // Pushed from high to low so that index 0 is popped first and new bodies take consecutive
    // slots, which AddBody depends on.
    for (int i = PHYS_MAX_BODIES - 1; i >= 0; --i)
        m_freeIndices.Append((u16)i);
}

// The world owns its bodies, islands and pairs. Slots emptied by RemoveBody are null, which delete
// accepts.
PhysWorld::~PhysWorld()
{
    delete m_unionFind;
    m_unionFind = nullptr;
    delete m_broadphase;
    m_broadphase = nullptr;
    for (s32 i = 0; i < m_islands.GetSize(); ++i)
        delete m_islands[i];
    for (s32 i = 0; i < m_pairs.GetSize(); ++i)
        delete m_pairs[i];
    for (s32 i = 0; i < m_bodies.GetSize(); ++i)
        delete m_bodies[i];
    delete m_floor;
    delete m_wall;
    delete m_lodlow;
}

// Fills the dispatch tables, indexed by the first and then the second shape type. Each is cleared
// first, so combinations without a routine stay null.
void PhysWorld::InitCollisionTables()
{
    for (unsigned a = 0; a < 2; ++a)
        for (unsigned b = 0; b < 2; ++b)
            m_entityCollide[a][b] = nullptr;
    m_entityCollide[0][0] = BodyVsBody;

    for (unsigned a = 0; a < PHYS_SHAPE_TABLE_SIZE; ++a)
        for (unsigned b = 0; b < PHYS_SHAPE_TABLE_SIZE; ++b)
        {
            m_shapeCollide[a][b] = nullptr;
            m_primitiveCollide[a][b] = nullptr;
        }
    m_shapeCollide[PHYS_SHAPE_SPHERE][PHYS_SHAPE_SPHERE] = SphereVsSphere;
    m_shapeCollide[PHYS_SHAPE_SPHERE][PHYS_SHAPE_BOX] = SphereVsBox;
    m_shapeCollide[PHYS_SHAPE_SPHERE][PHYS_SHAPE_COMPOUND] = SphereVsCompoundShape;
    m_shapeCollide[PHYS_SHAPE_SPHERE][PHYS_SHAPE_TRIANGLE_MESH] = SphereVsTriangleMesh;
    m_shapeCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_SPHERE] = BoxVsSphere;
    m_shapeCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_BOX] = BoxVsBox;
    m_shapeCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_COMPOUND] = BoxVsCompoundShape;
    m_shapeCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_TRIANGLE_MESH] = BoxVsTriangleMesh;
    m_shapeCollide[PHYS_SHAPE_COMPOUND][PHYS_SHAPE_SPHERE] = CompoundShapeVsSphere;
    m_shapeCollide[PHYS_SHAPE_COMPOUND][PHYS_SHAPE_BOX] = CompoundShapeVsBox;
    m_shapeCollide[PHYS_SHAPE_COMPOUND][PHYS_SHAPE_COMPOUND] = CompoundShapeVsCompoundShape;
    m_shapeCollide[PHYS_SHAPE_COMPOUND][PHYS_SHAPE_TRIANGLE_MESH] = CompoundShapeVsTriangleMesh;
    m_shapeCollide[PHYS_SHAPE_TRIANGLE_MESH][PHYS_SHAPE_SPHERE] = TriangleMeshVsSphere;
    m_shapeCollide[PHYS_SHAPE_TRIANGLE_MESH][PHYS_SHAPE_BOX] = TriangleMeshVsBox;
    m_shapeCollide[PHYS_SHAPE_TRIANGLE_MESH][PHYS_SHAPE_COMPOUND] = TriangleMeshVsCompoundShape;
    m_shapeCollide[PHYS_SHAPE_TRIANGLE_MESH][PHYS_SHAPE_TRIANGLE_MESH] = TriangleMeshVsTriangleMesh;

    // Only spheres, boxes and triangles appear here, while triangles have no row in the table
    // above. Triangle against triangle has no routine.
    m_primitiveCollide[PHYS_SHAPE_SPHERE][PHYS_SHAPE_SPHERE] = CollideSphereSphere;
    m_primitiveCollide[PHYS_SHAPE_SPHERE][PHYS_SHAPE_BOX] = CollideSphereBox;
    m_primitiveCollide[PHYS_SHAPE_SPHERE][PHYS_SHAPE_TRIANGLE] = CollideSphereTriangle;
    m_primitiveCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_SPHERE] = CollideBoxSphere;
    m_primitiveCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_BOX] = CollideBoxBox;
    m_primitiveCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_TRIANGLE] = CollideBoxTriangle;
    m_primitiveCollide[PHYS_SHAPE_TRIANGLE][PHYS_SHAPE_SPHERE] = CollideTriangleSphere;
    m_primitiveCollide[PHYS_SHAPE_TRIANGLE][PHYS_SHAPE_BOX] = CollideTriangleBox;
}

// On success the world owns the body and deletes it in RemoveBody or its destructor; on -1 it
// stays with the caller.
int PhysWorld::AddBody(PhysEntity* body)
{
    if (!body || !m_broadphase || m_freeIndices.GetSize() == 0)
        return -1;
    const u16 index = m_freeIndices.StackTop();
    // An index beyond the end would leave a gap in both lists. The check comes before the pop, so
    // a refusal does not lose the index.
    if (m_islands.GetSize() < index)
        return -1;
    m_freeIndices.StackPop();

    PhysIsland* island = new PhysIsland;
    island->m_islandIndex = index;
    // A fresh index extends the list, while one freed by RemoveBody refills its null slot.
    if (index == m_islands.GetSize())
        m_islands.Append(island);
    else
        m_islands[index] = island;

    body->m_index = index;
    if (index == m_bodies.GetSize())
        m_bodies.Append(body);
    else
        m_bodies[index] = body;

    // The contacts are made against the floor and wall in place at this moment. SetMeshCollision
    // later redirects contacts with a replaced mesh but creates none for a first one.
    body->CreateFloorContact(m_floor);
    body->CreateWallContact(m_wall);
    m_broadphase->AddEntity(body);
    return index;
}

// The index must lie within m_bodies, as it is not checked here. An emptied slot returns early, so
// removing a body twice does not put its index on the free list twice.
void PhysWorld::RemoveBody(int index)
{
    PhysEntity* body = m_bodies[index];
    if (!body)
        return;
    if (m_broadphase)
    {
        m_broadphase->RemoveEntity(body);
        // Pairs naming the body go with it, so that a body that later takes
        // this index never meets a pair that still points at this one.
        s32 k = 0;
        // Compacts the list in place and keeps its order: if pairs 1 and 3 of five go, 0, 2 and 4
        // move to slots 0, 1 and 2 and the size becomes 3.
        for (s32 i = 0; i < m_pairs.GetSize(); ++i)
        {
            PhysPair* pair = m_pairs[i];
            if (pair->m_entityA == body || pair->m_entityB == body)
            {
                // The broadphase drops its entry first, because the key is read from the pair that
                // is deleted next.
                m_broadphase->RemovePair(pair->m_key);
                delete pair;
                continue;
            }
            m_pairs[k++] = pair;
        }
        m_pairs.SetSize(k);
    }
    // The free list is a stack, so the index freed last is the first to be reused.
    m_freeIndices.Append((u16)index);
    delete m_islands[index];
    m_islands[index] = nullptr;
    delete body;
    m_bodies[index] = nullptr;
}

// Null means either an index out of range or a slot whose body was removed, so callers must check
// the result.
PhysEntity* PhysWorld::GetBody(int index)
{
    if (index < 0 || index >= m_bodies.GetSize())
        return nullptr;
    return m_bodies[index];
}

// A static body named after the node, with the node's mesh loaded into
// `shape` but not yet attached; null when the mesh does not load.
static PhysBody* NewStaticMeshBody(const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags, PhysTriangleMesh*& shape)
{
    PhysBody* body = new PhysBody;
    body->m_flags |= flags;
    shape = new PhysTriangleMesh;
    if (!shape->LoadFromMesh(mesh, node))
    {
        delete shape;
        delete body;
        shape = nullptr;
        return nullptr;
    }
    body->SetUserData(node);
    // The node is used without a check here, so callers reject a null one beforehand.
    body->SetName(node->GetName());
    body->SetStatic();
    return body;
}

PhysBody* PhysWorld::MakeMeshBody(const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags)
{
    PhysTriangleMesh* shape = nullptr;
    PhysBody* body = NewStaticMeshBody(mesh, node, flags, shape);
    if (body)
        body->SetMeshShape(shape);
    return body;
}

// A null mesh or node leaves the current body in place. If the new mesh fails to load, though, the
// field becomes null and the contacts with the old body are deleted.
void PhysWorld::SetMeshCollision(PhysBody*& field, const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags)
{
    if (!mesh || !node)
        return;
    PhysBody* old = field;
    field = MakeMeshBody(mesh, node, flags);
    // Bodies added before a mesh is replaced keep standing contacts against
    // the old body: point them at the new one (or drop them) before the old
    // body goes.
    if (old)
    {
        for (s32 i = 0; i < m_bodies.GetSize(); ++i)
        {
            PhysEntity* body = m_bodies[i];
            if (!body)
                continue;
            // The field is a reference to the member itself, so its address tells whether floor or
            // wall contacts are meant.
            PhysContact*& contact = (&field == &m_floor) ? body->m_contactFloor : body->m_contactWall;
            if (!contact || contact->m_entityB != old)
                continue;
            if (field)
            {
                contact->Reset(body, field);
            }
            else
            {
                delete contact;
                contact = nullptr;
            }
        }
    }
    delete old;
}

void PhysWorld::SetFloorCollision(const IPhysMesh* mesh, IPhysSceneNode* node)
{
    SetMeshCollision(m_floor, mesh, node, PHYS_ENTITY_FLOOR | PHYS_ENTITY_GEOMETRY);
}

void PhysWorld::SetWallCollision(const IPhysMesh* mesh, IPhysSceneNode* node)
{
    SetMeshCollision(m_wall, mesh, node, PHYS_ENTITY_WALL | PHYS_ENTITY_GEOMETRY);
}

void PhysWorld::ResetFloorPose()
{
    if (m_floor)
        m_floor->SetPositionAndRotation2(PhysVec3(0, 0, 0), physmath::Identity());
}

void PhysWorld::ResetWallPose()
{
    if (m_wall)
        m_wall->SetPositionAndRotation2(PhysVec3(0, 0, 0), physmath::Identity());
}

void PhysWorld::UpdateFloorTransform()
{
    if (m_floor)
        m_floor->UpdateShapeTransform();
}

void PhysWorld::UpdateWallTransform()
{
    if (m_wall)
        m_wall->UpdateShapeTransform();
}

// Mesh body attached with AddShape and placed at the origin.
static PhysBody* MakePlacedMeshBody(const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags)
{
    PhysTriangleMesh* shape = nullptr;
    PhysBody* body = NewStaticMeshBody(mesh, node, flags, shape);
    if (!body)
        return nullptr;
    // AddShape builds the mesh's tree at the body's pose: the origin.
    body->AddShape(shape);
    body->SetPositionAndRotation(PhysVec3(0, 0, 0), physmath::Identity());
    return body;
}

// The old body goes before the new one is built, so a failed load leaves m_lodlow null. No
// contacts need redirecting, since AddBody makes them only with the floor and the wall.
void PhysWorld::AddLodCollision(const IPhysMesh* mesh, IPhysSceneNode* node)
{
    if (!mesh || !node)
        return;
    delete m_lodlow;
    m_lodlow = MakePlacedMeshBody(mesh, node, PHYS_ENTITY_LOD_LOW | PHYS_ENTITY_GEOMETRY);
}

// Unlike the floor and wall, this body joins the ordinary list and gets an index. If AddBody
// refuses it, ownership stays here and it is deleted.
int PhysWorld::AddCollisionBody(const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags)
{
    if (!mesh || !node)
        return -1;
    PhysBody* body = MakePlacedMeshBody(mesh, node, flags);
    if (!body)
        return -1;
    const int index = AddBody(body);
    if (index < 0)
        delete body;
    return index;
}

// A mesh body is tested when it shares a flag with the mask. All three carry PHYS_ENTITY_GEOMETRY,
// so that bit selects them all and also leaves out the broadphase.
bool PhysWorld::RayCast(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysRayHit& hit, u32 mask)
{
    hit.distance = PHYS_FAR;
    hit.entity = nullptr;
    PhysBody* meshes[3] = {m_lodlow, m_floor, m_wall};
    for (PhysBody* mesh : meshes)
        if (mesh && (mesh->m_flags & mask))
            mesh->RayCast(start, direction, maxDistance, hit);
    if (!(mask & PHYS_ENTITY_GEOMETRY) && m_broadphase)
        m_broadphase->RayCast(start, direction, maxDistance, hit, (s32)mask);
    // The distance was set to PHYS_FAR at the start, so a value still that large means nothing was
    // hit.
    return hit.distance < PHYS_FAR;
}

int PhysWorld::RayCastAll(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysList<PhysRayHit>& hits, u32 mask)
{
    hits.Empty();
    PhysBody* meshes[3] = {m_lodlow, m_floor, m_wall};
    for (PhysBody* mesh : meshes)
        if (mesh && (mesh->m_flags & mask))
            mesh->RayCastAll(start, direction, maxDistance, hits);
    if (!(mask & PHYS_ENTITY_GEOMETRY) && m_broadphase)
        m_broadphase->RayCastAll(start, direction, maxDistance, hits, (s32)mask);
    if (hits.GetSize() == 0)
        return 0;
    // Sorted nearest first, since hits arrive grouped by body and not by distance.
    hits.QuickSort(0, hits.GetSize() - 1, [](const PhysRayHit& a, const PhysRayHit& b) { return a.distance < b.distance; });
    return hits.GetSize();
}

// Groups bodies linked by pairs, directly or through others, and gives each group the island at
// its smallest index. Pairs 1-4 and 4-6 put bodies 1, 4 and 6 into island 1, while islands 4 and 6
// stay empty.
void PhysWorld::BuildIslands()
{
    const s32 n = m_bodies.GetSize();
    m_unionFind->Init(n);
    for (s32 i = 0; i < m_pairs.GetSize(); ++i)
    {
        PhysPair* pair = m_pairs[i];
        // Static bodies link nothing; otherwise all bodies touching the same one would end up in a
        // single island.
        if ((pair->m_entityA->m_flags & PHYS_ENTITY_STATIC) || (pair->m_entityB->m_flags & PHYS_ENTITY_STATIC))
            continue;
        // The key holds the two body indices in its halves: 0x00010004 joins bodies 1 and 4.
        m_unionFind->Union((u16)(pair->m_key >> 16), (u16)(pair->m_key & 0xFFFF));
    }
    for (s32 i = 0; i < n; ++i)
    {
        PhysEntity* body = m_bodies[i];
        if (!body)
            continue;
        const u16 root = m_unionFind->Find((u16)i);
        body->m_island = root;
        m_islands[root]->AddBody(body);
    }
    for (s32 i = 0; i < m_pairs.GetSize(); ++i)
    {
        PhysPair* pair = m_pairs[i];
        // The first entity may be static and thus in an island of its own, so the pair follows the
        // second one then. Two moving bodies share an island, so either would do.
        PhysEntity* owner = (pair->m_entityA->m_flags & PHYS_ENTITY_STATIC) ? pair->m_entityB : pair->m_entityA;
        m_islands[owner->m_island]->AddPair(pair);
    }
    for (s32 i = 0; i < m_islands.GetSize(); ++i)
    {
        PhysIsland* island = m_islands[i];
        if (!island)
            continue;
        island->EmptyContacts();
        // Needs the final counts, so it runs after the loops above: three bodies with two pairs
        // reserve room for 5 contacts.
        island->ReserveContacts(island->GetBodyCount() + island->GetPairCount());
    }
}

void PhysWorld::Step(f32 dt)
{
    // A longer frame is cut to PHYS_MAX_STEP, so the simulation falls behind real time instead of
    // taking one large step.
    m_dt = dt > PHYS_MAX_STEP ? PHYS_MAX_STEP : dt;

    if (m_bodies.GetSize() == 0 || !m_broadphase)
        return;
    // BuildIslands only adds to the islands, so the entries of the previous step must be removed
    // first.
    for (s32 i = 0; i < m_islands.GetSize(); ++i)
        if (m_islands[i])
            m_islands[i]->EmptyBodiesAndPairs();
    m_broadphase->Collide(m_pairs);

    if (!m_unionFind)
        return;
    BuildIslands();

    for (s32 i = 0; i < m_islands.GetSize(); ++i)
    {
        PhysIsland* island = m_islands[i];
        // Bodies are gathered in the island of their group's root, so the other islands are empty
        // and skipped.
        if (island && island->GetBodyCount() > 0)
            island->Step(m_dt);
    }
}

void PhysWorld::UpdateRewind()
{
    if (m_broadphase)
        m_broadphase->UpdateRewind();
}

void PhysWorld::Draw()
{
    // These three bodies are never passed to AddBody, so they are drawn separately from those the
    // broadphase knows.
    PhysBody* meshes[3] = {m_lodlow, m_floor, m_wall};
    for (PhysBody* mesh : meshes)
        if (mesh)
            mesh->Draw();
    if (m_broadphase)
        m_broadphase->Draw();
}
