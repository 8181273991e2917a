/*
 * Keeps a box that turns with its position and rotation, along with the corners, bounds and radius
 * derived from them. The setters only store values and set dirty bits; Update reads those bits,
 * rebuilds the matching results and clears them. Results read between a setter and the next Update
 * therefore still describe the earlier state. GetNearestCorner works on the ground corners that
 * Update left behind.
 */
#include "Physics/OrientedBox.h"

OrientedBox::OrientedBox()
    : m_dirty(DIRTY_ALL), m_boundingBox(), m_radius(0.0f), m_front(0.0f), m_rear(0.0f), m_rightExtent(0.0f),
      m_leftExtent(0.0f), m_height(0.0f), m_innerFront(0.0f), m_innerRear(0.0f), m_innerRight(0.0f),
      m_innerLeft(0.0f), m_forward(0, 0, -1), m_right(1, 0, 0), m_up(0, 1, 0), m_position(0, 0, 0),
      m_rotation(0, 0, 0), m_extraRotation(0, 0, 0)
{
    for (int i = 0; i < 4; ++i)
    {
        m_groundCorners[i] = PhysVec3(0, 0, 0);
        m_previousGroundCorners[i] = PhysVec3(0, 0, 0);
        m_innerCorners[i] = PhysVec3(0, 0, 0);
        m_cornerMaterial[i] = 0;
        m_cornerColour[i] = zorvex::video::SColorf(1, 1, 1, 1);
        m_cornerTag[i] = 0;
    }
}

void OrientedBox::SetExtents(f32 front, f32 rear, f32 right, f32 left, f32 height)
{
    m_front = front;
    m_rear = rear;
    m_rightExtent = right;
    m_leftExtent = left;
    m_height = height;
    m_dirty |= DIRTY_EXTENTS;
}

void OrientedBox::SetInnerExtents(f32 front, f32 rear, f32 right, f32 left)
{
    m_innerFront = front;
    m_innerRear = rear;
    m_innerRight = right;
    m_innerLeft = left;
    m_dirty |= DIRTY_INNER_EXTENTS;
}

void OrientedBox::SetPosition(const PhysVec3& position)
{
    m_position = position;
    m_dirty |= DIRTY_POSITION;
}

// Clears the extra rotation as well, so SetExtraRotation has to come after this call to have an
// effect.
void OrientedBox::SetRotation(const PhysVec3& rotation)
{
    m_rotation = rotation;
    m_extraRotation = PhysVec3(0, 0, 0);
    m_dirty |= DIRTY_ROTATION;
}

void OrientedBox::SetExtraRotation(const PhysVec3& rotation)
{
    // Replaces the earlier extra rotation; repeated calls do not add up.
    m_extraRotation = rotation;
    m_dirty |= DIRTY_ROTATION;
}

void OrientedBox::Update()
{
    if (m_dirty & DIRTY_ROTATION)
    {
        PhysMat4 m;
        m.setRotationRadians(GetRotation());
        m.rotateVect(m_forward, PhysVec3(0, 0, 1));
        m.rotateVect(m_right, PhysVec3(1, 0, 0));
        m.rotateVect(m_up, PhysVec3(0, 1, 0));
    }

    // Computed on each call because both blocks below use these points. The axes must be refreshed
    // first, or a new rotation would be combined with the old directions.
    const PhysVec3 front = m_position + m_forward * m_front;
    const PhysVec3 rear = m_position - m_forward * m_rear;
    const PhysVec3 toRight = m_right * m_rightExtent;
    const PhysVec3 toLeft = m_right * m_leftExtent;

    if (m_dirty & (DIRTY_EXTENTS | DIRTY_POSITION | DIRTY_ROTATION))
    {
        // Starting from the position keeps that point inside the bounds. Unrotated at the origin,
        // with front 2, rear 1, right 1, left 1 and height 1.5, the box runs from (-1,0,-1) to
        // (1,1.5,2).
        m_boundingBox.reset(m_position);
        m_boundingBox.addInternalPoint(front + toRight);
        m_boundingBox.addInternalPoint(front - toLeft);
        m_boundingBox.addInternalPoint(rear + toRight);
        m_boundingBox.addInternalPoint(rear - toLeft);
        // Only the front-right corner is raised to the box's height.
        m_boundingBox.addInternalPoint(front + toRight + m_up * m_height);
    }

    if (m_dirty & (DIRTY_INNER_EXTENTS | DIRTY_POSITION | DIRTY_ROTATION))
    {
        m_groundCorners[0] = front + toRight;
        m_groundCorners[1] = front - toLeft;
        m_groundCorners[2] = rear + toRight;
        m_groundCorners[3] = rear - toLeft;
        for (int i = 0; i < 4; ++i)
        {
            // Levels the corners at the height of the position, so pitch and roll shift them
            // sideways but never up or down.
            m_groundCorners[i].Y = m_position.Y;
            m_previousGroundCorners[i] = m_groundCorners[i];
        }
        const PhysVec3 innerFront = m_position + m_forward * m_innerFront;
        const PhysVec3 innerRear = m_position - m_forward * m_innerRear;
        // Same order as the ground corners: front right, front left, rear right, rear left. These
        // keep the height that the tilted axes give them.
        m_innerCorners[0] = innerFront + m_right * m_innerRight;
        m_innerCorners[1] = innerFront - m_right * m_innerLeft;
        m_innerCorners[2] = innerRear + m_right * m_innerRight;
        m_innerCorners[3] = innerRear - m_right * m_innerLeft;
    }

    if (m_dirty & DIRTY_EXTENTS)
    {
        // Taking the longer side of each pair makes the radius reach the farthest corner from the
        // position. Front 3, rear 1, right 2, left 1 and height 6 give the root of 9 + 4 + 36,
        // which is 7.
        const f32 length = std::max(m_front, m_rear);
        const f32 width = std::max(m_rightExtent, m_leftExtent);
        m_radius = std::sqrt(length * length + width * width + m_height * m_height);
    }

    m_dirty = 0;
}

int OrientedBox::GetNearestCorner(const PhysVec3& point) const
{
    // By the distance itself: corners at one distance tie, and the lower index
    // wins, even where their squared distances differ in the last bit.
    int best = 0;
    f32 bestDistance = point.getDistanceFrom(m_groundCorners[0]);
    for (int i = 1; i < 4; ++i)
    {
        const f32 d = point.getDistanceFrom(m_groundCorners[i]);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void OrientedRect::Set(const PhysVec3& c, const PhysVec3& axisU, const PhysVec3& axisV, f32 halfA, f32 halfB)
{
    centre = c;
    u = axisU;
    v = axisV;
    a = halfA;
    b = halfB;
    // Half the diagonal of the rectangle: half sizes 3 and 4 give 5. It bounds the rectangle
    // around its centre only if both axes have unit length, as they are stored without
    // normalising.
    radius = std::sqrt(std::max(halfB * halfB + halfA * halfA, 0.0f));
}
