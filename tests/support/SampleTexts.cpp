#include "support/SampleTexts.h"

namespace testsupport {

namespace {

struct SampleText {
    int id;
    const char* text;
};

// Section 4 "MenuTexts", section 6 "TrackSelectionMenu".
constexpr SampleText kEnglish[] = {
    // The currency text every money amount shows.
    {0x400DB, "$"},
    // The key names of the arrow keys (left, right, up, down).
    {0x40183, "Left"},
    {0x40184, "Right"},
    {0x40185, "Up"},
    {0x40186, "Down"},
    // The track names, by track id 1 to 10.
    {0x6000C, "Abandoned Yard"},
    {0x6000D, "Desert Run"},
    {0x6000E, "Dominican Coast"},
    {0x6000F, "Favelas"},
    {0x60010, "Hong Kong"},
    {0x60011, "Multi Level I"},
    {0x60012, "Multi Level II"},
    {0x60013, "Rio"},
    {0x60014, "Rio Streets"},
    {0x60015, "Rio by Night"},
};

} // namespace

BarWriter EnglishSampleTexts() {
    BarWriter writer = BarWriter::Placeholders();
    for (const SampleText& entry : kEnglish) writer.set(entry.id >> 16, entry.id & 0xffff, entry.text);
    return writer;
}

} // namespace testsupport
