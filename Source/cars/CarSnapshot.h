#pragma once
// The part of a car's rewind snapshot that every car kind shares: the copy
// of the collision box.
#include "Physics/OrientedBox.h"

// Copies the box's defining members and its four corner records from source
// into destination. The destination is marked dirty throughout first, so
// every derived value is recomputed on its next update; with refresh the
// copy is brought up to date at once.
void CopyCollisionBox(const OrientedBox& source, OrientedBox& destination, bool refresh);
