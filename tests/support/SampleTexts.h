#pragma once
// The sample data's string tables: an English table for the texts the game
// shows so far, over "[s.k]" placeholders for every other text.
#include "support/BarWriter.h"

namespace testsupport {

// The English table; the other eight languages are written as copies of it.
BarWriter EnglishSampleTexts();

} // namespace testsupport
