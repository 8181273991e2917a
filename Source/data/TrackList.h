#pragma once
// The table of the game's ten tracks: each row holds the name of the track's
// .track file and the 30 values read from it, sorted by track id (value 0).
#include <cstddef>
#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/stringc.h"
#include "zorvex/io/IFileSystem.h"

namespace zorvex::io {
class IReadFile;
}

class TrackList {
public:
    static constexpr int kTrackCount = 10;
    static constexpr int kValueCount = 30;
    static const char* const kTrackFiles[kTrackCount];

    struct Row {
        zorvex::core::stringc fileName;
        std::int32_t values[kValueCount] = {};
    };

    // The process-wide list, created on first use; Instance(true) destroys it.
    static TrackList* Instance(bool destroy);
    static TrackList* GetInstance() { return Instance(false); }

    TrackList();
    virtual ~TrackList();
    TrackList(const TrackList&) = delete;
    TrackList& operator=(const TrackList&) = delete;

    // Reads the ten .track files from their archives "Track/<base>.zip",
    // mounted for the read and removed again, then sorts the rows by id. A
    // track whose archive or file cannot be read keeps values of 0; a file cut
    // short keeps 0 in the values it does not hold. The file
    // system is kept for OpenTrackSection.
    void Load(zorvex::io::IFileSystem* fs);

    int GetTrackCount() const { return kTrackCount; }
    // First row whose value 0 is the id; -1 when none (or before Load).
    int FindTrack(int trackId) const;
    // values[column] of the row; 0 out of range.
    int GetValue(int row, int column) const;
    zorvex::core::stringc GetFileName(int row) const;
    zorvex::core::stringc GetBaseName(int row) const;
    // Text id of the track's name: value 0 + 0x6000B; -1 for a row out of range.
    int GetNameTextId(int row) const;
    // The localised track name; "" for a row out of range or a missing text.
    const char* GetTrackName(int row) const;
    static int GetMusicSoundId(int trackId);
    static int GetAmbientSoundId(int trackId);
    // The row's .track file positioned at the section, holding one reference
    // for the caller (the track's archive must be mounted); null when the
    // file cannot be opened or the section is not in it.
    zorvex::io::IReadFile* OpenTrackSection(int row, int section) const;

    // The name without folder and extension: the text between the last '/'
    // before the last '.' (or the start) and that '.'; empty without a '.'.
    static zorvex::core::stringc BaseNameOf(const char* fileName);
    // "Track/" + base name + ".zip".
    static zorvex::core::stringc ArchivePathOf(const char* fileName);
    // Reads the 30 values from a .track file's bytes (section 0: a skipped
    // byte, then the values). A section cut short fills the values it holds
    // and leaves the rest unchanged; false when section 0 cannot be found.
    static bool ParseTrackFile(const std::uint8_t* data, std::size_t size, std::int32_t (&values)[kValueCount]);

private:
    std::unique_ptr<Row[]> m_rows;
    boost::intrusive_ptr<zorvex::io::IFileSystem> m_fileSystem;
};
