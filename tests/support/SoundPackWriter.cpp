/*
 * Builds the XML text of a sound pack from records gathered section by section, and generates two
 * ready-made packs through the same builder. The chained calls only store records and per-section
 * overrides in maps keyed by section name. Nothing is formatted until text() walks a fixed section
 * table and looks each name up in those maps, so overrides and records may come in any order. The
 * two generators fill a builder in loops, deriving attributes from the uid so that equal arguments
 * give equal text.
 */
#include "support/SoundPackWriter.h"

#include <algorithm>
#include <cstdlib>

#include "support/SampleSounds.h"
#include "support/SoundFileWriters.h"
#include "support/TestSupport.h"
#include "support/XmlFixtures.h"

namespace testsupport {

namespace {

// Section element and its record element, in the order text() writes them. A name missing here
// would be stored by the setters but never reach the output.
const char* const kSections[][2] = {
    {"sounds", "sound"}, {"groups", "group"}, {"groupmasks", "groupmask"}, {"banks", "bank"}, {"events", "event"}};

} // namespace

SoundPackWriter& SoundPackWriter::add(const std::string& section, const Attributes& attributes)
{
    m_records[section].push_back(attributes);
    return *this;
}

SoundPackWriter& SoundPackWriter::size(const std::string& section, const std::string& text)
{
    // Kept as free text, so a test can give a count that disagrees with the records or is no
    // number. withoutSize() wins over it.
    m_sizes[section] = text;
    return *this;
}

SoundPackWriter& SoundPackWriter::withoutSize(const std::string& section)
{
    m_noSize[section] = true;
    return *this;
}

SoundPackWriter& SoundPackWriter::without(const std::string& section)
{
    m_omitted[section] = true;
    return *this;
}

std::string SoundPackWriter::text() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soundpack>\n";
    for (const auto& names : kSections) {
        const std::string section = names[0];
        if (m_omitted.count(section))
            continue;
        // A section without records still appears, as an empty element; only without() removes it.
        const auto records = m_records.count(section) ? m_records.at(section) : std::vector<Attributes>{};
        out += "  <" + section;
        if (section != "groupmasks" && !m_noSize.count(section)) {
            std::string size;
            if (m_sizes.count(section)) {
                size = m_sizes.at(section);
            } else {
                // Starting at -1 makes an empty section come out as 0 under both rules below: -1 +
                // 1 is 0, and a bare -1 is raised to 0 by the max.
                int highest = -1;
                for (const auto& record : records)
                    for (const auto& [name, value] : record)
                        if (name == "uid")
                            highest = std::max(highest, std::atoi(value.c_str()));
                // With uids 0 to 8, sounds or events get size 9, while groups or banks get 8.
                const bool plusOne = section == "sounds" || section == "events";
                size = std::to_string(std::max(0, plusOne ? highest + 1 : highest));
            }
            out += " size=\"" + EscapeXml(size) + "\"";
        }
        out += ">\n";
        for (const auto& record : records) {
            out += "    <" + std::string(names[1]);
            // Attributes keep their given order and repeats; only the values are escaped, not the
            // names.
            for (const auto& [name, value] : record)
                out += " " + name + "=\"" + EscapeXml(value) + "\"";
            out += " />\n";
        }
        out += "  </" + section + ">\n";
    }
    out += "</soundpack>\n";
    return out;
}

bool SoundPackWriter::writeTo(const std::string& path) const { return WriteFile(path, text()); }

std::string GeneratedSoundPack(int sounds, int events)
{
    SoundPackWriter pack;
    static const char* const kFormats[] = {"pcm", "ogg", "mpc", "adpcm"};
    static const char* const kFlags[] = {"none", "load to ram", "load and decode"};
    for (int g = 0; g <= 8; ++g)
        pack.group({{"uid", std::to_string(g)}, {"pos3d", g % 3 == 0 ? "yes" : g % 3 == 1 ? "no" : "rel"},
                    {"bus", "bus" + std::to_string(g)}, {"name", "group" + std::to_string(g)},
                    {"volumeslider", g < 4 ? "sfx" : "music"}});
    // The masks hold one bit per group uid and follow the sliders above: 15 is bits 0 to 3, 496 is
    // bits 4 to 8.
    pack.groupMask({{"label", "sfx"}, {"mask", "15"}}).groupMask({{"label", "music"}, {"mask", "496"}});
    for (int b = 0; b <= 4; ++b)
        pack.bank({{"uid", std::to_string(b)}, {"maxplaybacks", std::to_string(2 + b)}, {"threshold", "0"},
                   {"name", "bank" + std::to_string(b)}, {"behaviour", "steal oldest"}});
    // The moduli 5 and 9 match the banks 0 to 4 and groups 0 to 8 added above, so each reference
    // resolves.
    for (int s = 0; s < sounds; ++s)
        pack.sound({{"uid", std::to_string(s)}, {"bank", std::to_string(s % 5)}, {"group", std::to_string(s % 9)},
                    {"priority", std::to_string(s % 7)}, {"loop", s % 4 == 0 ? "yes" : "no"},
                    {"label", "sound" + std::to_string(s)}, {"format", kFormats[s % 4]},
                    {"loadingflags", kFlags[s % 3]}, {"filename", "sound" + std::to_string(s) + ".wav"}});
    for (int e = 0; e < events; ++e) {
        std::string value;
        const int count = 1 + e % 6;
        // The test on sounds also guards the modulo against zero; without sounds the value stays
        // empty. With 10 sounds, event 1 has two candidates, 7 and 20 % 10, giving "7,0".
        for (int c = 0; c < count && sounds > 0; ++c)
            value += (c ? "," : "") + std::to_string((e * 7 + c * 13) % sounds);
        pack.event({{"uid", std::to_string(e)}, {"label", "event" + std::to_string(e)},
                    {"type", e % 2 ? "playlist" : "random"}, {"value", value}, {"params", "1;90"},
                    {"customparam", "a;b;c"}, {"customparamqty", "3"}});
    }
    return pack.text();
}

std::string GameSoundPack()
{
    SoundPackWriter pack;
    // Group 1 is the music's: the front end and the race's special moments
    // silence or dim groups 3 to 17 and keep group 1 (the title's tune, the
    // results' tune). Groups 3 and 17 are the voices'; the rest are effects.
    for (int g = 0; g <= 18; ++g) {
        // Group 0 has an empty slider name and accordingly no bit in the masks below.
        const char* slider = g == 1 ? "music" : (g == 3 || g == 17) ? "voice" : g == 0 ? "" : "effects";
        const char* mode = g >= 4 && g <= 13 ? "yes" : g >= 14 && g <= 16 ? "rel" : "no";
        pack.group({{"uid", std::to_string(g)}, {"pos3d", mode}, {"bus", g == 1 ? "music" : g == 3 ? "voice" : "fx"},
                    {"name", "group" + std::to_string(g)}, {"volumeslider", slider}});
    }
    // Bit g stands for group g, so these must change together with the slider choice above: 2 is
    // bit 1, 131080 is 8 + 131072 (bits 3 and 17), and 393204 is bits 2, 4 to 16 and 18.
    pack.groupMask({{"label", "music"}, {"mask", "2"}})
        .groupMask({{"label", "voice"}, {"mask", "131080"}})
        .groupMask({{"label", "effects"}, {"mask", "393204"}});
    for (int b = 0; b <= 4; ++b)
        pack.bank({{"uid", std::to_string(b)}, {"maxplaybacks", std::to_string(4 + b)}, {"threshold", "0"},
                   {"name", "bank" + std::to_string(b)}, {"behaviour", "steal oldest"}});
    for (int s = 0; s < 588; ++s) {
        // The tunes stream from their files; every other sound is held in memory.
        const bool music = SampleSoundGroup(s) == 1;
        pack.sound({{"uid", std::to_string(s)}, {"bank", std::to_string(s % 5)},
                    {"group", std::to_string(SampleSoundGroup(s))}, {"priority", std::to_string(s % 7)},
                    {"loop", SampleSoundLoops(s) ? "yes" : "no"}, {"label", "sound" + std::to_string(s)},
                    {"format", "pcm"}, {"loadingflags", music ? "none" : "load to ram"},
                    {"filename", SampleSoundFile(s)}});
    }
    for (int e = 0; e < 48; ++e) {
        std::string value;
        for (int uid : SampleEventSounds(e)) value += (value.empty() ? "" : ",") + std::to_string(uid);
        pack.event({{"uid", std::to_string(e)}, {"label", "event" + std::to_string(e)},
                    {"type", e % 2 ? "playlist" : "random"}, {"value", value}});
    }
    return pack.text();
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> GameSoundFiles() { return SampleSoundFiles(); }

} // namespace testsupport
