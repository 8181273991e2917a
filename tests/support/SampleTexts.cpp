#include "support/SampleTexts.h"

namespace testsupport {

namespace {

struct SampleText {
    int id;
    const char* text;
};

// Section 4 "MenuTexts", section 6 "TrackSelectionMenu", and the race HUD's texts
// of sections 1 and 5.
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
    // The race HUD: labels, target names, the takedown template, the
    // warning and the multiplayer notice (one "%s": the player's name).
    {0x10044, "Combo"},
    {0x10047, "Gold"},
    {0x10048, "Silver"},
    {0x10049, "Bronze"},
    {0x10051, "Score"},
    {0x10052, "Time"},
    {0x10053, "Takedowns [td]/[tdcount] for [place]"},
    {0x10060, "for"},
    {0x10075, "Wrong way!"},
    {0x10076, "Pos"},
    {0x10077, "Lap"},
    {0x5004C, "%s has left the race"},
};

} // namespace

BarWriter EnglishSampleTexts() {
    BarWriter writer = BarWriter::Placeholders();
    for (const SampleText& entry : kEnglish) writer.set(entry.id >> 16, entry.id & 0xffff, entry.text);
    return writer;
}

} // namespace testsupport
