#pragma once
// The check both batching drivers make before appending a draw's indices.
#include "zorvex/video/CPrimitiveStream.h"

namespace zorvex::video {

// Whether the indices of a triangle draw can be appended as they are: the
// index data holds the count the draw names and every index lies inside the
// drawn vertex range (the batch holds only those vertices); a draw without
// indices uses its whole range.
bool indicesInsideRange(const CPrimitiveStream& p);

} // namespace zorvex::video
