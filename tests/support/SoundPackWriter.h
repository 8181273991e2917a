#pragma once
// The sound pack "sounds.xml": a root "soundpack" with the sections
// "sounds", "groups", "groupmasks", "banks" and "events", each holding its
// record elements with their attributes as text, in the order given.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class SoundPackWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    SoundPackWriter& sound(const Attributes& attributes) { return add("sounds", attributes); }
    SoundPackWriter& group(const Attributes& attributes) { return add("groups", attributes); }
    SoundPackWriter& groupMask(const Attributes& attributes) { return add("groupmasks", attributes); }
    SoundPackWriter& bank(const Attributes& attributes) { return add("banks", attributes); }
    SoundPackWriter& event(const Attributes& attributes) { return add("events", attributes); }

    // The "size" of a section ("sounds", "groups", "banks", "events") as
    // written; by default the number of records its uids need: the highest
    // uid + 1 for sounds and events, the highest uid for groups and banks
    // (which hold size + 1 records), 0 without records.
    SoundPackWriter& size(const std::string& section, const std::string& text);
    // Leaves the "size" attribute out.
    SoundPackWriter& withoutSize(const std::string& section);
    // Leaves a section out altogether.
    SoundPackWriter& without(const std::string& section);

    std::string text() const;
    bool writeTo(const std::string& path) const;

private:
    SoundPackWriter& add(const std::string& section, const Attributes& attributes);

    std::map<std::string, std::vector<Attributes>> m_records;
    std::map<std::string, std::string> m_sizes;
    std::map<std::string, bool> m_noSize;
    std::map<std::string, bool> m_omitted;
};

// A generated pack: sounds sounds (uids 0..sounds−1, labels "sound<uid>",
// WAV files "sound<uid>.wav", over 8 groups and 4 banks) and events events
// of up to 6 candidates each, random and playlist in turn.
std::string GeneratedSoundPack(int sounds, int events);

// The game's sample pack: uids 0..587, each a synthesised sound of its kind
// (SampleSounds.h: engines, crashes, skids, tunes, menu clicks...) over
// groups 0..18 with the volume sliders of the masks 0x2 (music), 0x20008
// (voices) and 0x5FFF4 (effects), five banks and 48 events. Uid 575, the
// menus' tune, plays kGameMusicFile.
inline constexpr int kGameMusicUid = 575;
inline constexpr const char* kGameMusicFile = "music.wav";
std::string GameSoundPack();
// The WAV files GameSoundPack names, with their bytes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> GameSoundFiles();

} // namespace testsupport
