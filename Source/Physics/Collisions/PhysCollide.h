/*
 * Declares two layers of collision tests. BodyVsBody picks a PhysShapeCollideFn from the world's
 * table by the shape types of entities A and B, and a zero result ends the pair there. The
 * primitive tests take each shape with an explicit rotation and position, so a pose that is not an
 * entity's own, such as that of a compound's child, can be passed in.
 */
#pragma once
// The narrow phase: shape-pair functions (by the kinds of a contact's two
// entities) and primitive tests (sphere, box, single triangle). Only the
// sphere tests generate contact points.
#include "Physics/Collisions/PhysMath.h"

class PhysContact;
class PhysShape;

constexpr int PHYS_SHAPE_TABLE_SIZE = 10;

// The result is read as a truth value: non-zero makes BodyVsBody list the contact in the island
// and run the callbacks.
typedef int (*PhysShapeCollideFn)(PhysContact& contact);
// PhysContact::AddContact takes a swap flag too: there, true means the pair was tested in the
// reverse order of the contact's entities, so the normal is negated and the two points trade
// places.
typedef int (*PhysPrimitiveCollideFn)(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                                      const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);

// Each ordered pair of the four shape kinds has its own function, because the table is indexed by
// A's type and then B's without sorting them.
int SphereVsSphere(PhysContact& contact);
int SphereVsBox(PhysContact& contact);
int SphereVsCompoundShape(PhysContact& contact);
int SphereVsTriangleMesh(PhysContact& contact);
int BoxVsSphere(PhysContact& contact);
int BoxVsBox(PhysContact& contact);
int BoxVsCompoundShape(PhysContact& contact);
int BoxVsTriangleMesh(PhysContact& contact);
int CompoundShapeVsSphere(PhysContact& contact);
int CompoundShapeVsBox(PhysContact& contact);
int CompoundShapeVsCompoundShape(PhysContact& contact);
int CompoundShapeVsTriangleMesh(PhysContact& contact);
int TriangleMeshVsSphere(PhysContact& contact);
int TriangleMeshVsBox(PhysContact& contact);
int TriangleMeshVsCompoundShape(PhysContact& contact);
int TriangleMeshVsTriangleMesh(PhysContact& contact);

int CollideSphereSphere(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                        const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
int CollideSphereBox(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                     const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
int CollideSphereTriangle(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                          const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
int CollideBoxSphere(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                     const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
int CollideBoxBox(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                  const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
int CollideBoxTriangle(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                       const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
int CollideTriangleSphere(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                          const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
int CollideTriangleBox(PhysShape* a, PhysShape* b, const PhysMat4& rotationA, const PhysVec3& positionA,
                       const PhysMat4& rotationB, const PhysVec3& positionB, PhysContact& contact, bool swap);
