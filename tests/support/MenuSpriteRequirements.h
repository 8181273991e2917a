#pragma once
// What the menu screens read of the menu sprite sets' layout frames: per
// sprite-set row, the frames the screen builders lay widgets out on and the
// highest module each of them needs. Sample and test sheets are made from
// it, and a test keeps it in step with the builders.
#include <vector>

#include "support/MenuLayoutSheets.h"

namespace testsupport {

struct LayoutFrameNeed {
    int frame;
    int lastModule;
};

// Rows 0 to 8; an empty list for a row whose layout frames no builder reads.
const std::vector<LayoutFrameNeed>& MenuLayoutNeeds(int row);

// A grid sheet of `shape` in which only the needed frames hold modules (up
// to their last needed one); every other frame is empty.
SpriteSheetWriter NeededLayoutSheet(const std::vector<LayoutFrameNeed>& needs, const LayoutSheetShape& shape);

} // namespace testsupport
