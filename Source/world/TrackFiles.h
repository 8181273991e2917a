#pragma once
// The track scene's side files: the names a track's ".track" file gives its
// archive and its other scenes, and the engine-sound table
// "EngineSoundSets.bin", a sectioned container whose section s is engine-sound
// set s (two counts, then the first-layer and second-layer records of four
// int32 each).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvex::io {
class IReadFile;
}

namespace world {

// The files of one track, derived from its track-list file name (for
// "Rio.track": "Track/Rio.zip", "RioExtra.bdae", "RioCol.bdae",
// "Rio_skybox.bdae").
struct TrackFileNames {
    std::string archive;         // "Track/" + base name + ".zip"
    std::string extraScene;      // stem + "Extra.bdae"
    std::string collisionScene;  // stem + "Col.bdae"
    std::string skybox;          // the name up to ".track" + "_skybox.bdae"
};
// The base name is the text between the last '/' and the last '.'; the stem
// the whole name up to its last '.'. A name that is empty, absolute or holds
// a ".." folder gives empty names (no file outside the resource tree).
TrackFileNames MakeTrackFileNames(const std::string& trackFile);

// One record of an engine-sound layer list.
struct EngineSoundRecord {
    std::int32_t soundId = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};

struct EngineSoundSetData {
    std::vector<EngineSoundRecord> first;
    std::vector<EngineSoundRecord> second;
};

// The engine-sound set used when a car's own set cannot be read.
constexpr int kFallbackEngineSoundSet = 6;

// Reads set `set` from the bytes of "EngineSoundSets.bin". The set number is
// checked against the table's (signed) count, both record counts must be 0 or
// more and their records lie inside the file. False leaves `out` empty.
bool ReadEngineSoundSet(const std::uint8_t* data, std::size_t size, int set, EngineSoundSetData& out);
// The same over an open file, read from its start.
bool ReadEngineSoundSet(zorvex::io::IReadFile* file, int set, EngineSoundSetData& out);

// The engine speeds a set gives: idle = value B of the first second-layer
// record, top = value C of the last first-layer record, rev = value B of the
// last first-layer record for even sets and the top speed for odd ones.
// Values of an empty list stay 0.
struct EngineSpeeds {
    int idle = 0;
    int top = 0;
    int rev = 0;
};
EngineSpeeds GetEngineSpeeds(const EngineSoundSetData& data, int set);

} // namespace world
