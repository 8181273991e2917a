/*
 * Builds the table of tracks and answers queries on it by row or by track id. Loading mounts each
 * track's archive in turn, parses the values from the .track file inside, unmounts it and finally
 * sorts the rows by id. Before that first load there are no rows, and the row queries return their
 * out-of-range results. Names come from the text service at the time of the call, while sections
 * are opened through the file system kept from loading.
 */
#include "data/TrackList.h"

#include "data/ResourceFiles.h"
#include "data/SectionedContainer.h"
#include "data/SelectionSort.h"
#include "data/TextSeam.h"
#include "zorvex/io/IReadFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Row numbers match this order only until Load sorts the rows.
const char* const TrackList::kTrackFiles[kTrackCount] = {
    "Abandoned.track", "Desert.track",       "DominicanRepublic.track", "Favelas.track",      "HongKong.track",
    "Multi_Level1.track", "Multi_Level2.track", "Rio.track",            "Rio_Generic.track", "Rio_night.track",
};

namespace {
TrackList* g_trackList = nullptr;
} // namespace

// Destroying invalidates pointers handed out earlier. The next call with false creates a list
// without rows, so Load must run again.
TrackList* TrackList::Instance(bool destroy) {
    if (destroy) {
        delete g_trackList;
        g_trackList = nullptr;
        return nullptr;
    }
    if (!g_trackList) g_trackList = new TrackList();
    return g_trackList;
}

TrackList::TrackList() = default;
TrackList::~TrackList() = default;

// "Track/Rio.track" gives "Rio". The search for '/' stops at the last '.', so the start can never
// pass the end.
zorvex::core::stringc TrackList::BaseNameOf(const char* fileName) {
    if (!fileName) return {};
    const char* dot = std::strrchr(fileName, '.');
    if (!dot) return {};
    const char* start = fileName;
    for (const char* p = fileName; p < dot; ++p)
        if (*p == '/') start = p + 1;
    return zorvex::core::stringc(start, static_cast<std::size_t>(dot - start));
}

// "Desert.track" becomes "Track/Desert.zip"; a name without a '.' becomes "Track/.zip".
zorvex::core::stringc TrackList::ArchivePathOf(const char* fileName) {
    zorvex::core::stringc path("Track");
    path += "/";
    path += BaseNameOf(fileName);
    path += ".zip";
    return path;
}

bool TrackList::ParseTrackFile(const std::uint8_t* data, std::size_t size, std::int32_t (&values)[kValueCount]) {
    std::size_t start = 0;
    // FindSection guarantees start <= size, so the subtraction cannot wrap; at least the count
    // byte must be there.
    if (!sectioned::FindSection(data, size, 0, start) || size - start < 1) return false;
    // Skip the count byte, then take up to 120 bytes of little-endian values:
    // a file cut short fills what it holds and leaves the rest as it was.
    const std::size_t from = start + 1;
    const std::size_t bytes = std::min<std::size_t>(size - from, sizeof(values));
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t shift = 8 * (i % 4);
        // Replaces one byte of the word and keeps the other three, whatever the machine's byte
        // order. Byte 5 goes to values[1] with a shift of 8, so a file that ends there leaves the
        // upper two bytes of that value unchanged.
        std::uint32_t& word = reinterpret_cast<std::uint32_t&>(values[i / 4]);
        word = (word & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(data[from + i]) << shift);
    }
    return true;
}

void TrackList::Load(zorvex::io::IFileSystem* fs) {
    m_fileSystem = fs;
    // New rows start with all values at 0, which is what a track that cannot be read keeps. With a
    // null file system the table still holds the ten names.
    m_rows.reset(new Row[kTrackCount]);
    for (int i = 0; i < kTrackCount; ++i) m_rows[i].fileName = kTrackFiles[i];

    if (fs) {
        // The archives lie in the resource folder's "Track" folder.
        resourcefiles::EnterResourceFolder(*fs);
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < kTrackCount; ++i) {
            Row& row = m_rows[i];
            const zorvex::core::stringc archive = ArchivePathOf(row.fileName.c_str());
            const bool mounted = fs->addZipFileArchive(archive.c_str(), true, true, 1);
            // Tried even when the mount failed, since the file may also lie loose in the resource
            // folder.
            if (resourcefiles::ReadWholeFile(*fs, row.fileName.c_str(), bytes))
                ParseTrackFile(bytes.data(), bytes.size(), row.values);
            // Removed only if this pass mounted it, and before the next track is handled.
            if (mounted) fs->removeArchive(archive.c_str());
        }
    }

    SelectionSortById(m_rows.get(), kTrackCount, [](const Row& r) { return r.values[0]; });
}

// Ids need not be unique: rows that could not be read share id 0, and the first of them is
// returned for it.
int TrackList::FindTrack(int trackId) const {
    if (!m_rows) return -1;
    for (int row = 0; row < kTrackCount; ++row)
        if (m_rows[row].values[0] == trackId) return row;
    return -1;
}

// A result of 0 can be a stored value or an index out of range; callers that must tell them apart
// have to check the range themselves.
int TrackList::GetValue(int row, int column) const {
    if (!m_rows || row < 0 || row >= kTrackCount || column < 0 || column >= kValueCount) return 0;
    return m_rows[row].values[column];
}

zorvex::core::stringc TrackList::GetFileName(int row) const {
    if (!m_rows || row < 0 || row >= kTrackCount) return {};
    return m_rows[row].fileName;
}

zorvex::core::stringc TrackList::GetBaseName(int row) const {
    if (!m_rows || row < 0 || row >= kTrackCount) return {};
    return BaseNameOf(m_rows[row].fileName.c_str());
}

// 0x6000B is text section 6, index 11, so track id 3 gives 0x6000E, index 14 of the same section.
int TrackList::GetNameTextId(int row) const {
    if (!m_rows || row < 0 || row >= kTrackCount) return -1;
    return m_rows[row].values[0] + 0x6000B;
}

// Never returns null. The text itself belongs to the text service, so the pointer should not be
// kept across a language reload.
const char* TrackList::GetTrackName(int row) const {
    const int id = GetNameTextId(row);
    if (id < 0) return "";
    const char* text = GetTextSeam().GetString(id);
    return text ? text : "";
}

// Takes a track id, not a row. Ids 2, 9 and 10 share one sound, and 580 serves id 8 as well as
// unknown ids.
int TrackList::GetMusicSoundId(int trackId) {
    switch (trackId) {
    case 1: return 581;
    case 2: case 9: case 10: return 585;
    case 3: return 583;
    case 4: return 586;
    case 5: return 584;
    case 6: return 582;
    case 7: return 579;
    default: return 580;
    }
}

// Id 1 has no case of its own and gets the default 1, as do unknown ids.
int TrackList::GetAmbientSoundId(int trackId) {
    switch (trackId) {
    case 2: case 9: case 10: return 7;
    case 3: return 16;
    case 4: return 12;
    case 5: return 9;
    case 6: return 4;
    case 7: return 15;
    case 8: return 13;
    default: return 1;
    }
}

zorvex::io::IReadFile* TrackList::OpenTrackSection(int row, int section) const {
    if (!m_rows || !m_fileSystem || row < 0 || row >= kTrackCount) return nullptr;
    // Opened from the resource folder, so that the name is found in the
    // mounted archives or the folder itself wherever the working directory is.
    resourcefiles::EnterResourceFolder(*m_fileSystem);
    zorvex::io::IReadFile* file = m_fileSystem->createAndOpenFile(m_rows[row].fileName.c_str());
    // A file that cannot be positioned is dropped here, so the caller owes a drop only for a
    // non-null result. Negative sections are refused by PositionAtSection.
    if (file && !resourcefiles::PositionAtSection(*file, section)) {
        file->drop();
        file = nullptr;
    }
    return file;
}
