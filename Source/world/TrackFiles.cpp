/*
 * Derives the names of a track's side files from its track file name, and decodes one set of the
 * engine-sound table into two record lists. The file overload loads all the bytes and hands them
 * to the byte overload, which does the decoding. Both empty the output first, so a failed read
 * leaves nothing of an earlier set.
 */
#include "world/TrackFiles.h"

#include "data/ByteCursor.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"

namespace world {

TrackFileNames MakeTrackFileNames(const std::string& trackFile) {
    TrackFileNames names;
    // The names keep the track file's folders: one that is absolute or steps
    // up ("..") would lead out of the resource tree, and gives no files.
    if (trackFile.find('\0') != std::string::npos || !zorvex::io::isResourceTreePath(trackFile.c_str()))
        return names;
    const std::size_t slash = trackFile.rfind('/');
    const std::size_t dot = trackFile.rfind('.');
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot inside a folder name does not end the base name: only one at or after baseStart
    // counts.
    const std::size_t baseEnd = dot == std::string::npos || dot < baseStart ? trackFile.size() : dot;
    names.archive = "Track/" + trackFile.substr(baseStart, baseEnd - baseStart) + ".zip";
    const std::string stem = dot == std::string::npos ? trackFile : trackFile.substr(0, dot);
    names.extraScene = stem + "Extra.bdae";
    names.collisionScene = stem + "Col.bdae";
    const std::size_t track = trackFile.find(".track");
    names.skybox = (track == std::string::npos ? trackFile : trackFile.substr(0, track)) + "_skybox.bdae";
    return names;
}

namespace {

bool ReadRecords(ByteCursor& in, std::int32_t count, std::vector<EngineSoundRecord>& out) {
    // Dividing the bytes left by the 16 of a record avoids an overflowing product, and the test
    // comes before resize so that a corrupt count cannot ask for a huge allocation. With 40 bytes
    // left, 2 records pass and 3 fail.
    if (count < 0 || in.Remaining() / 16 < static_cast<std::size_t>(count)) return false;
    out.resize(static_cast<std::size_t>(count));
    for (EngineSoundRecord& r : out) in.I32(r.soundId), in.I32(r.a), in.I32(r.b), in.I32(r.c);
    return true;
}

} // namespace

bool ReadEngineSoundSet(const std::uint8_t* data, std::size_t size, int set, EngineSoundSetData& out) {
    out = EngineSoundSetData();
    ByteCursor in(data, size);
    std::uint16_t rawCount = 0;
    if (!in.U16(rawCount)) return false;
    const int count = static_cast<std::int16_t>(rawCount);
    // The set number is not held against the count: the table must cover
    // every set the car data gives. An entry the file does not reach reads
    // as offset 0.
    std::uint32_t offset = 0;
    if (set >= 0 && in.Seek(2 + 6 * static_cast<std::size_t>(set))) (void)in.U32(offset);
    // Offsets count from the end of the table of 6-byte entries: with 8 sets and offset 32 the set
    // starts at 2 + 48 + 32 = 82. The sum is 64-bit because a negative count can take it below 0.
    const std::int64_t start = 2 + 6 * static_cast<std::int64_t>(count) + offset;
    if (start < 0 || static_cast<std::uint64_t>(start) > size || !in.Seek(static_cast<std::size_t>(start))) return false;
    std::int32_t firstCount = 0;
    std::int32_t secondCount = 0;
    EngineSoundSetData read;
    if (!in.I32(firstCount) || !in.I32(secondCount) || !ReadRecords(in, firstCount, read.first) ||
        !ReadRecords(in, secondCount, read.second))
        return false;
    out = std::move(read);
    return true;
}

bool ReadEngineSoundSet(zorvex::io::IReadFile* file, int set, EngineSoundSetData& out) {
    out = EngineSoundSetData();
    if (!file) return false;
    const std::int32_t size = file->getSize();
    if (size <= 0 || !file->seek(0)) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (file->read(bytes.data(), static_cast<std::uint32_t>(size)) != size) return false;
    return ReadEngineSoundSet(bytes.data(), bytes.size(), set, out);
}

EngineSpeeds GetEngineSpeeds(const EngineSoundSetData& data, int set) {
    EngineSpeeds speeds;
    if (!data.second.empty()) speeds.idle = data.second.front().b;
    if (!data.first.empty()) {
        speeds.top = data.first.back().c;
        // Set 6 takes b of the last record, set 7 its c.
        speeds.rev = set % 2 == 0 ? data.first.back().b : speeds.top;
    }
    return speeds;
}

} // namespace world
