#pragma once
// The sample data's string tables: English texts for what the screens name
// by id, every other text the section's word and its number (never a "[s.k]"
// placeholder); each other language has its own name, the main menu and the
// race HUD in its own words and script.
#include "support/BarWriter.h"

namespace testsupport {

// The table of a language, 1 to 9 in the string files' order
// (BarWriter::kLanguageFiles).
BarWriter SampleTexts(int language);
// SampleTexts(1).
BarWriter EnglishSampleTexts();

} // namespace testsupport
