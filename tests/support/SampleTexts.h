#pragma once
// The sample data's string tables: English texts for what the screens name
// by id, every other text the section's word and its number (never a "[s.k]"
// placeholder); each other language has its own name, the main menu and the
// race HUD in its own words and script.
#include "support/BarWriter.h"

namespace testsupport {

// The sample career's texts, at menu text ids no screen names: each
// chapter's name and description and each side event's title.
inline constexpr int kSampleChapters = 10;
inline constexpr int kSampleSideEvents = 4;
constexpr int SampleChapterNameText(int chapter) { return 0x40050 + chapter; }
constexpr int SampleChapterDescriptionText(int chapter) { return 0x40050 + kSampleChapters + chapter; }
constexpr int SampleEventTitleText(int chapter, int event) {
    return 0x40050 + 2 * kSampleChapters + chapter * kSampleSideEvents + event;
}

// The table of a language, 1 to 9 in the string files' order
// (BarWriter::kLanguageFiles).
BarWriter SampleTexts(int language);
// SampleTexts(1).
BarWriter EnglishSampleTexts();

} // namespace testsupport
