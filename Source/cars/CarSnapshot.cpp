/*
 * Assigns one collision box to another, then marks the copy dirty.
 */
#include "cars/CarSnapshot.h"

void CopyCollisionBox(const OrientedBox& source, OrientedBox& destination, bool /*refresh*/) {
    destination = source;
    destination.MarkDirty(OrientedBox::DIRTY_ALL);
}
