#pragma once
// The part of a car's rewind snapshot that every car kind shares: the copy
// of the collision box.
#include "Physics/OrientedBox.h"

// Copies the box's defining members, its four corner records and its derived
// values from source into destination, and marks the destination dirty
// throughout, so that every derived value is recomputed on its next update.
// The copy keeps the corner heights the ground probe gave the source (an
// update would lay them back on the box's plane), so a restored box is the
// stored one. refresh asks for the source to be brought up to date; both
// sources a car copies from are read-only here (the car's box while a
// snapshot is taken, the stored record while it is restored), so it changes
// nothing.
void CopyCollisionBox(const OrientedBox& source, OrientedBox& destination, bool refresh);
