/*
 * Finds the contacts between two entities and adds them to the PhysContact that names them.
 * Functions taking only a contact handle whole entities and pass shapes and poses on to the
 * Collide functions, which take two primitive shapes. Compounds and meshes are split first: a
 * compound into posed children, whose function comes from the world's table, and a mesh into the
 * triangles its tree finds near the other entity. A true swap says the shapes were passed in the
 * opposite order to the contact's entities. A nonzero result means that a contact was handed to
 * AddContact.
 */
#include "Physics/Collisions/PhysCollide.h"

#include "Physics/Collisions/PhysBoxShape.h"
#include "Physics/Collisions/PhysCompoundShape.h"
#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysTriangle.h"
#include "Physics/Collisions/PhysTriangleMesh.h"
#include "Physics/Collisions/PhysWorld.h"

namespace {

const PhysMat4& IdentityRotation()
{
    static const PhysMat4 identity = physmath::Identity();
    return identity;
}

PhysPrimitiveCollideFn Primitive(u8 a, u8 b)
{
    // The table is indexed in argument order, so the function at [a][b] is called with shape a
    // first. With no world or an empty slot the result is null, and callers skip that pair of
    // shapes.
    PhysWorld* world = PhysWorld::GetInstance();
    return world ? world->m_primitiveCollide[a][b] : nullptr;
}

void CheckKinds(PhysContact& contact, u8 kindA, u8 kindB)
{
    PhysEntity* e1 = contact.m_entityA;
    PhysEntity* e2 = contact.m_entityB;
    // The kinds are checked in entity order because the static_casts that follow rely on them; a
    // wrong kind would be read as another class.
    PHYS_ASSERT(e1->GetShape() && e2->GetShape());
    PHYS_ASSERT(e1->GetShape()->GetType() == kindA && e2->GetShape()->GetType() == kindB);
}

// A single shape (sphere or box) against each child of a compound.
int SingleVsCompound(PhysEntity* single, PhysEntity* compoundEntity, PhysContact& contact, bool swap)
{
    PhysShape* shape = single->GetShape();
    PhysCompoundShape* compound = static_cast<PhysCompoundShape*>(compoundEntity->GetShape());
    int result = 0;
    for (int i = 0; i < compound->m_childCount; ++i)
    {
        PHYS_ASSERT(compound->GetChild(i).m_shape);
        PhysShape* child = compound->GetChild(i).m_shape;
        // The single shape comes first in the lookup whatever its place in the contact; swap
        // carries the real order.
        const PhysPrimitiveCollideFn fn = Primitive(shape->GetType(), child->GetType());
        if (!fn)
            continue;
        PhysVec3 childPosition;
        PhysMat4 childRotation;
        compound->GetChildPose(i, compoundEntity->m_position, compoundEntity->m_rotation, childPosition, childRotation);
        PhysBox childBox;
        child->GetAABB(childBox, childPosition, childRotation);
        // The pair was matched on the whole compound's bounds, so this drops children that are
        // away from the single shape before the costlier call.
        if (!physmath::Overlap(childBox, single->m_aabb))
            continue;
        // Results are combined without stopping at the first hit, so one compound can give
        // contacts for several children.
        result |= fn(shape, child, single->m_rotation, single->m_position, childRotation, childPosition, contact, swap);
    }
    return result;
}

// Walks a mesh's tree against another entity's world box and hands every
// overlapping leaf's triangle to `visit`.
template <class Visit>
int WalkMesh(PhysEntity* meshEntity, PhysEntity* other, Visit visit)
{
    PhysTriangleMesh* mesh = static_cast<PhysTriangleMesh*>(meshEntity->GetShape());
    MeshNode* root = mesh->GetRoot();
    if (!root)
        return 0;
    // The stack belongs to the mesh and is shared by its walks, so visit must not start another
    // walk of the same mesh.
    PhysList<MeshNode*>& stack = mesh->GetNodeStack();
    stack.Empty();
    // Node boxes are compared with a world box without a transform, so they have to be in world
    // space when this runs.
    if (physmath::Overlap(root->box, other->m_aabb))
        stack.Append(root);
    int result = 0;
    while (stack.GetSize() > 0)
    {
        MeshNode* node = stack.StackTop();
        stack.StackPop();
        if (!node->IsLeaf())
        {
            for (int c = 0; c < 2; ++c)
                if (physmath::Overlap(node->m_child[c]->box, other->m_aabb))
                    stack.Append(node->m_child[c]);
            continue;
        }
        // Rebuilt for each leaf and gone after the visit, so its address must not be kept.
        PhysTriangle triangle;
        mesh->GetPhysTriangle(node->m_triangle, &triangle, meshEntity->m_position, meshEntity->m_rotation);
        result |= visit(node, triangle);
    }
    return result;
}

int SphereVsMesh(PhysEntity* sphere, PhysEntity* meshEntity, PhysContact& contact, bool swap)
{
    return WalkMesh(meshEntity, sphere, [&](MeshNode*, PhysTriangle& triangle) {
        // GetPhysTriangle has already applied the mesh's pose to the vertices, so the triangle
        // goes in with an identity one.
        return CollideSphereTriangle(sphere->GetShape(), &triangle, sphere->m_rotation, sphere->m_position,
                                     IdentityRotation(), PhysVec3(0, 0, 0), contact, swap);
    });
}

int BoxVsMesh(PhysEntity* box, PhysEntity* meshEntity, PhysContact& contact, bool swap)
{
    return WalkMesh(meshEntity, box, [&](MeshNode*, PhysTriangle& triangle) {
        return CollideBoxTriangle(box->GetShape(), &triangle, box->m_rotation, box->m_position,
                                  IdentityRotation(), PhysVec3(0, 0, 0), contact, swap);
    });
}

int CompoundVsMesh(PhysEntity* compoundEntity, PhysEntity* meshEntity, PhysContact& contact, bool swap)
{
    PhysCompoundShape* compound = static_cast<PhysCompoundShape*>(compoundEntity->GetShape());
    // The tree is walked once with the bounds of the whole compound, and the children are tried at
    // each leaf reached: 3 children and 10 leaves mean up to 30 calls.
    return WalkMesh(meshEntity, compoundEntity, [&](MeshNode* leaf, PhysTriangle& triangle) {
        int result = 0;
        for (int i = 0; i < compound->m_childCount; ++i)
        {
            PHYS_ASSERT(compound->GetChild(i).m_shape);
            PhysShape* child = compound->GetChild(i).m_shape;
            const PhysPrimitiveCollideFn fn = Primitive(child->GetType(), PHYS_SHAPE_TRIANGLE);
            if (!fn)
                continue;
            PhysVec3 childPosition;
            PhysMat4 childRotation;
            compound->GetChildPose(i, compoundEntity->m_position, compoundEntity->m_rotation, childPosition, childRotation);
            PhysBox childBox;
            child->GetAABB(childBox, childPosition, childRotation);
            // The leaf can be near the compound yet away from this child, hence a second test
            // against the leaf's own box.
            if (!physmath::Overlap(childBox, leaf->box))
                continue;
            result |= fn(child, &triangle, childRotation, childPosition, IdentityRotation(), PhysVec3(0, 0, 0), contact, swap);
        }
        return result;
    });
}

} // namespace

// Treats each sphere as grown by PHYS_MARGIN, so contact begins while the bare surfaces are up to
// two margins apart. With radii of 0.5 and centres 0.9 apart, the depth is 0.1 plus two margins.
// Exact touching counts, with depth 0. The normal points from B to A.
int CollideSphereSphere(PhysShape* a, PhysShape* b, const PhysMat4&, const PhysVec3& positionA,
                        const PhysMat4&, const PhysVec3& positionB, PhysContact& contact, bool swap)
{
    const f32 ra = static_cast<PhysSphereShape*>(a)->m_radius + PHYS_MARGIN;
    const f32 rb = static_cast<PhysSphereShape*>(b)->m_radius + PHYS_MARGIN;
    const f32 r = ra + rb;
    const PhysVec3 d = positionA - positionB;
    const f32 d2 = d.getLengthSQ();
    if (d2 > r * r)
        return 0;
    const f32 dist = std::sqrt(d2);
    PhysVec3 normal(0, 1, 0);
    // Coincident centres give no direction, so straight up stands in and the division by zero is
    // avoided.
    if (dist > PHYS_NORMALIZE_EPSILON)
        normal = d / dist;
    const f32 depth = r - dist;
    // Each point lies on its own sphere's grown surface, which makes pointB - pointA equal to
    // normal * depth.
    const PhysVec3 pointB = positionB + normal * rb;
    const PhysVec3 pointA = positionA - normal * ra;
    contact.AddContact(normal, depth, pointA, pointB, swap);
    return 1;
}

int CollideSphereBox(PhysShape* a, PhysShape* b, const PhysMat4&, const PhysVec3& positionA,
                     const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap)
{
    const f32 radius = static_cast<PhysSphereShape*>(a)->m_radius;
    const PhysVec3& half = static_cast<PhysBoxShape*>(b)->m_halfExtents;
    // In the box's own axes the closest point is the sphere centre clamped to the half extents:
    // with half extents of 1, a centre at (3, 0.5, 0) gives (1, 0.5, 0).
    PhysVec3 local = physmath::RotateInv(rotationB, positionA - positionB);
    local.X = std::clamp(local.X, -half.X, half.X);
    local.Y = std::clamp(local.Y, -half.Y, half.Y);
    local.Z = std::clamp(local.Z, -half.Z, half.Z);
    const PhysVec3 c = physmath::Rotate(rotationB, local) + positionB;
    const PhysVec3 d = positionA - c;
    const f32 r = radius + PHYS_MARGIN + PHYS_MARGIN;
    const f32 d2 = d.getLengthSQ();
    if (d2 > r * r)
        return 0;
    const f32 dist = std::sqrt(d2);
    f32 depth = r - dist;
    PhysVec3 normal(0, 1, 0);
    // The clamp does not move a centre that is inside the box, so d is near zero and gives no
    // direction; the other branch takes a horizontal one from the box centre to the sphere centre.
    if (dist > PHYS_NORMALIZE_EPSILON)
    {
        normal = d / dist;
    }
    else
    {
        normal = positionA - positionB;
        normal.Y = 0.0f;
        normal.normalize();
        depth = 2.0f * r;
    }
    const PhysVec3 pointB = c + normal * PHYS_MARGIN;
    const PhysVec3 pointA = positionA - normal * (radius + PHYS_MARGIN);
    contact.AddContact(normal, depth, pointA, pointB, swap);
    return 1;
}

int CollideSphereTriangle(PhysShape* a, PhysShape* b, const PhysMat4&, const PhysVec3& positionA,
                          const PhysMat4&, const PhysVec3&, PhysContact& contact, bool swap)
{
    const f32 radius = static_cast<PhysSphereShape*>(a)->m_radius;
    const PhysTriangle* triangle = static_cast<PhysTriangle*>(b);
    const PhysVec3& t0 = triangle->m_vertices[0];
    // The vertex order decides which way the normal faces, and the test is one-sided: a centre on
    // the plane or behind it returns 0 below.
    PhysVec3 normal = (triangle->m_vertices[1] - t0).crossProduct(triangle->m_vertices[2] - t0);
    normal.normalize();
    const f32 dist = (positionA - t0).dotProduct(normal);
    const f32 r = radius + PHYS_MARGIN + PHYS_MARGIN;
    if (dist <= 0.0f || dist > r)
        return 0;
    const PhysVec3 p = positionA - normal * dist;
    const f32 depth = r - dist;
    const PhysVec3 pointB = p + normal * PHYS_MARGIN;
    // This is the lowest point of the grown sphere. With radius 1 and the centre 0.8 above the
    // plane, depth is 0.2 plus two margins, and the point lies 0.2 plus one margin below the
    // plane.
    const PhysVec3 pointA = p - normal * (depth - PHYS_MARGIN);
    contact.AddContact(normal, depth, pointA, pointB, swap);
    return 1;
}

int CollideBoxSphere(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                     const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap)
{
    // Turns the arguments round to reuse the sphere-first test. The shapes now sit the other way
    // from how they came, so swap is inverted: a caller's false becomes true, and the contact can
    // still tell which entity is which.
    return CollideSphereBox(b, a, rotationB, positionB, rotationA, positionA, contact, !swap);
}

int CollideBoxBox(PhysShape*, PhysShape*, const PhysMat4&, const PhysVec3&, const PhysMat4&, const PhysVec3&, PhysContact&, bool)
{
    return 0;
}

int CollideBoxTriangle(PhysShape*, PhysShape*, const PhysMat4&, const PhysVec3&, const PhysMat4&, const PhysVec3&, PhysContact&, bool)
{
    return 0;
}

int CollideTriangleSphere(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                          const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap)
{
    return CollideSphereTriangle(b, a, rotationB, positionB, rotationA, positionA, contact, !swap);
}

int CollideTriangleBox(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                       const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap)
{
    return CollideBoxTriangle(b, a, rotationB, positionB, rotationA, positionA, contact, !swap);
}

int SphereVsSphere(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_SPHERE, PHYS_SHAPE_SPHERE);
    PhysEntity* e1 = contact.m_entityA;
    PhysEntity* e2 = contact.m_entityB;
    return CollideSphereSphere(e1->GetShape(), e2->GetShape(), e1->m_rotation, e1->m_position, e2->m_rotation,
                               e2->m_position, contact, false);
}

int SphereVsBox(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_SPHERE, PHYS_SHAPE_BOX);
    PhysEntity* e1 = contact.m_entityA;
    PhysEntity* e2 = contact.m_entityB;
    return CollideSphereBox(e1->GetShape(), e2->GetShape(), e1->m_rotation, e1->m_position, e2->m_rotation,
                            e2->m_position, contact, false);
}

int BoxVsSphere(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_BOX, PHYS_SHAPE_SPHERE);
    PhysEntity* e1 = contact.m_entityA;
    PhysEntity* e2 = contact.m_entityB;
    // The sphere is entityB but goes in as shape A, so swap is true: the normal found here points
    // from entityA to entityB, the reverse of the case in SphereVsBox.
    return CollideSphereBox(e2->GetShape(), e1->GetShape(), e2->m_rotation, e2->m_position, e1->m_rotation,
                            e1->m_position, contact, true);
}

int BoxVsBox(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_BOX, PHYS_SHAPE_BOX);
    PhysEntity* e1 = contact.m_entityA;
    PhysEntity* e2 = contact.m_entityB;
    return CollideBoxBox(e1->GetShape(), e2->GetShape(), e1->m_rotation, e1->m_position, e2->m_rotation,
                         e2->m_position, contact, false);
}

int SphereVsCompoundShape(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_SPHERE, PHYS_SHAPE_COMPOUND);
    return SingleVsCompound(contact.m_entityA, contact.m_entityB, contact, false);
}

int CompoundShapeVsSphere(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_COMPOUND, PHYS_SHAPE_SPHERE);
    // The compound is entityA here, yet SingleVsCompound wants the single shape first, so the
    // entities are exchanged and swap says so.
    return SingleVsCompound(contact.m_entityB, contact.m_entityA, contact, true);
}

int BoxVsCompoundShape(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_BOX, PHYS_SHAPE_COMPOUND);
    return SingleVsCompound(contact.m_entityA, contact.m_entityB, contact, false);
}

int CompoundShapeVsBox(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_COMPOUND, PHYS_SHAPE_BOX);
    return SingleVsCompound(contact.m_entityB, contact.m_entityA, contact, true);
}

int CompoundShapeVsCompoundShape(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_COMPOUND, PHYS_SHAPE_COMPOUND);
    PhysEntity* e1 = contact.m_entityA;
    PhysEntity* e2 = contact.m_entityB;
    PhysCompoundShape* compound1 = static_cast<PhysCompoundShape*>(e1->GetShape());
    PhysCompoundShape* compound2 = static_cast<PhysCompoundShape*>(e2->GetShape());
    int result = 0;
    for (int i = 0; i < compound1->m_childCount; ++i)
    {
        PHYS_ASSERT(compound1->GetChild(i).m_shape);
        PhysShape* childI = compound1->GetChild(i).m_shape;
        PhysVec3 positionI;
        PhysMat4 rotationI;
        compound1->GetChildPose(i, e1->m_position, e1->m_rotation, positionI, rotationI);
        PhysBox boxI;
        childI->GetAABB(boxI, positionI, rotationI);
        // Children are tried all against all, so compounds of 3 and 4 children make 12 lookups;
        // the box test then keeps distant ones from the full collision call.
        for (int j = 0; j < compound2->m_childCount; ++j)
        {
            PHYS_ASSERT(compound2->GetChild(j).m_shape);
            PhysShape* childJ = compound2->GetChild(j).m_shape;
            const PhysPrimitiveCollideFn fn = Primitive(childI->GetType(), childJ->GetType());
            if (!fn)
                continue;
            PhysVec3 positionJ;
            PhysMat4 rotationJ;
            compound2->GetChildPose(j, e2->m_position, e2->m_rotation, positionJ, rotationJ);
            PhysBox boxJ;
            childJ->GetAABB(boxJ, positionJ, rotationJ);
            if (!physmath::Overlap(boxI, boxJ))
                continue;
            // Both compounds are walked in entity order, so swap stays false.
            result |= fn(childI, childJ, rotationI, positionI, rotationJ, positionJ, contact, false);
        }
    }
    return result;
}

int SphereVsTriangleMesh(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_SPHERE, PHYS_SHAPE_TRIANGLE_MESH);
    return SphereVsMesh(contact.m_entityA, contact.m_entityB, contact, false);
}

int TriangleMeshVsSphere(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_TRIANGLE_MESH, PHYS_SHAPE_SPHERE);
    // The sphere goes first, as the triangle test expects, and swap records that it is really
    // entityB.
    return SphereVsMesh(contact.m_entityB, contact.m_entityA, contact, true);
}

int BoxVsTriangleMesh(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_BOX, PHYS_SHAPE_TRIANGLE_MESH);
    return BoxVsMesh(contact.m_entityA, contact.m_entityB, contact, false);
}

int TriangleMeshVsBox(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_TRIANGLE_MESH, PHYS_SHAPE_BOX);
    return BoxVsMesh(contact.m_entityB, contact.m_entityA, contact, true);
}

int CompoundShapeVsTriangleMesh(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_COMPOUND, PHYS_SHAPE_TRIANGLE_MESH);
    return CompoundVsMesh(contact.m_entityA, contact.m_entityB, contact, false);
}

int TriangleMeshVsCompoundShape(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_TRIANGLE_MESH, PHYS_SHAPE_COMPOUND);
    // The mesh's tree is walked whichever side the mesh is on; only the exchanged entities and
    // swap differ from the compound-first case.
    return CompoundVsMesh(contact.m_entityB, contact.m_entityA, contact, true);
}

int TriangleMeshVsTriangleMesh(PhysContact& contact)
{
    CheckKinds(contact, PHYS_SHAPE_TRIANGLE_MESH, PHYS_SHAPE_TRIANGLE_MESH);
    return 0;
}
