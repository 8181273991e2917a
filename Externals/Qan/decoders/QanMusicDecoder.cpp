// Interactive music: the ".qan" loader, the shared model and the decoder
// object of kind 4.
#include <algorithm>
#include <cstring>

#include "qan/QanMusic.h"
#include "qan/QanStream.h"

namespace {

// Loads a music file into a model of segments, cues, rules, states and playlists, and plays it
// through one player per decoder object. The model is shared and loaded once under a mutex, while
// each decoder works on its own copy of the playlists, so play positions stay separate. Loading
// parses the chunks, checks indices across tables and then completes the cue lists the player
// relies on. Reading passes queued state requests to the player and keeps two rotating snapshots,
// from which a rewind restores and skips forward.
std::int32_t Word(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Copies the first bytes of a record over a buffer of the record's layout:
// a longer record's extra bytes are ignored.
template <typename T>
void CopyRecord(T& target, const std::uint8_t* record, std::int32_t size)
{
    // When the record is shorter than T, the fields past its end keep what target held before. A
    // negative size would be cast to a huge number and copy a full sizeof(T).
    std::memcpy(&target, record, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof(T)));
}

// A chunk's record table.
struct RecordTable {
    const std::uint8_t* records;
    std::int32_t count;
    std::int32_t size;

    // Copies each record over one buffer that starts out with the layout's
    // defaults (a short record keeps the fields it leaves out from the
    // record before) and hands it on; false when fn turns one away.
    template <typename T, typename Fn>
    bool Each(T buffer, Fn fn) const
    {
        for (std::int32_t i = 0; i < count; ++i) {
            CopyRecord(buffer, records + i * size, size);
            if (!fn(i, buffer))
                return false;
        }
        return true;
    }
};

// The record structs here mirror the file's byte layout, because records are copied straight over
// them: reordering or resizing a field changes what is read.
struct StateRecord {
    std::int32_t playlist = -1;
    char name[28] = {};
};

struct CueRecord {
    std::int32_t number = -1;
    std::int32_t segment = -1;
    std::int32_t position = 0;
};

struct TransitionRecord {
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t rule = -1;
    std::uint8_t restart = 0;
    std::uint8_t padding[3] = {};
};

struct PlaylistRecord {
    std::int32_t interleave = 0;
    std::int32_t loops = 1;
};

bool Tag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

bool ReadExactly(QanStreamReader* reader, void* dst, std::int64_t bytes)
{
    return bytes <= 0x7FFFFFFF && reader->Read(dst, static_cast<std::int32_t>(bytes)) == bytes;
}

// Walks the chunk area into the model; false for a malformed file.
bool ParseChunks(const std::uint8_t* area, std::int64_t size, QanMusicModel& m)
{
    // These flags enforce the order of dependent chunks: Cues need Segm, Trsn needs Stat, and Grps
    // and Grpe need Plst.
    bool haveSegments = false, haveStates = false, havePlaylists = false;
    std::int64_t offset = 0;
    while (offset < size) {
        if (size - offset < 8)
            return false;
        const std::uint8_t* chunk = area + offset;
        const std::int32_t payload = Word(chunk + 4);
        if (payload < 0 || payload > size - offset - 8)
            return false;
        if (Tag(chunk, "Afmt")) {
            // Starting from the defaults keeps a short format chunk from inheriting an earlier
            // chunk's fields. The bit depth becomes 16 whatever the file says.
            m.format = QanMusicFormat{};
            CopyRecord(m.format, chunk + 8, payload);
            m.format.bitsPerSample = 16;
            offset += 8 + static_cast<std::int64_t>(payload);
            continue;
        }
        static const char* const kTables[] = {"Segm", "Cues", "Rule", "Stat", "Trsn", "Plst", "Grps", "Grpe"};
        const auto known = std::find_if(std::begin(kTables), std::end(kTables),
                                        [&](const char* t) { return Tag(chunk, t); });
        if (known == std::end(kTables)) {
            offset += 8 + static_cast<std::int64_t>(payload);
            continue;
        }
        if (payload < 4)
            return false;
        const std::int32_t count = Word(chunk + 8);
        // Every record takes at least one byte of the table.
        if (count < 0 || count > payload - 4)
            return false;
        // The stride is derived from the payload: 40 bytes with 3 records give (40 - 4) / 3 = 12.
        // An empty table gets 0, which avoids a division by zero.
        const RecordTable table{chunk + 12, count, count ? (payload - 4) / count : 0};
        const std::string tag(reinterpret_cast<const char*>(chunk), 4);
        const auto states = static_cast<std::int32_t>(m.states.size());
        bool ok = true;
        if (tag == "Segm") {
            m.segments.assign(static_cast<std::size_t>(count), QanMusicSegment{});
            // Lists start with frame 0, so list.back() is valid for the first cue and the file's
            // cues land from index 1 on.
            m.cues.assign(static_cast<std::size_t>(count), std::vector<std::int32_t>{0});
            for (std::int32_t i = 0; i < count; ++i)
                CopyRecord(m.segments[static_cast<std::size_t>(i)], table.records + i * table.size, table.size);
            haveSegments = true;
        } else if (tag == "Cues") {
            // A segment's cues ascend and lie within its frames.
            ok = haveSegments && table.Each(CueRecord{}, [&](std::int32_t, const CueRecord& cue) {
                if (cue.segment < 0 || cue.segment >= static_cast<std::int32_t>(m.segments.size()))
                    return false;
                std::vector<std::int32_t>& list = m.cues[static_cast<std::size_t>(cue.segment)];
                const std::int32_t last = std::max(m.segments[static_cast<std::size_t>(cue.segment)].length, 1) - 1;
                if (cue.position < list.back() || cue.position > last)
                    return false;
                list.push_back(cue.position);
                return true;
            });
        } else if (tag == "Rule") {
            m.rules.assign(static_cast<std::size_t>(count), QanMusicRule{});
            for (std::int32_t i = 0; i < count; ++i)
                CopyRecord(m.rules[static_cast<std::size_t>(i)], table.records + i * table.size, table.size);
        } else if (tag == "Stat") {
            m.states.assign(static_cast<std::size_t>(count), -1);
            m.stateNames.clear();
            m.transitions.assign(static_cast<std::size_t>(count), {});
            table.Each(StateRecord{}, [&](std::int32_t i, const StateRecord& state) {
                m.states[static_cast<std::size_t>(i)] = state.playlist;
                // When two states share a name, the later index replaces the earlier one in the
                // lookup.
                m.stateNames[std::string(state.name, strnlen(state.name, sizeof state.name))] = i;
                return true;
            });
            haveStates = true;
        } else if (tag == "Trsn") {
            m.transitions.assign(m.states.size(), {});
            ok = haveStates && table.Each(TransitionRecord{}, [&](std::int32_t, const TransitionRecord& t) {
                if (t.from < 0 || t.from >= states)
                    return false;
                // The record's place among those with the same from-state, not its to field, is
                // the index SetState later looks up by target state.
                m.transitions[static_cast<std::size_t>(t.from)].push_back({t.rule, t.restart});
                return true;
            });
        } else if (tag == "Plst") {
            m.playlists.Create(count);
            table.Each(PlaylistRecord{}, [&](std::int32_t i, const PlaylistRecord& p) {
                m.playlists.CreatePlaylist(i, p.interleave, p.loops);
                return true;
            });
            havePlaylists = true;
        } else if (tag == "Grps") {
            ok = havePlaylists && table.Each(QanGroupRecord{}, [&](std::int32_t, const QanGroupRecord& g) {
                m.playlists.AddGroup(g);
                return true;
            });
        } else { // "Grpe"
            ok = havePlaylists && table.Each(QanEntryRecord{}, [&](std::int32_t, const QanEntryRecord& e) {
                m.playlists.AddEntry(e);
                return true;
            });
        }
        if (!ok)
            return false;
        // The group and entry callbacks return true regardless, so a playlist set that has become
        // invalid is caught here.
        if (!m.playlists.m_valid)
            return false;
        offset += 12 + static_cast<std::int64_t>(count) * table.size;
    }
    return true;
}

// Indices that refer to tables which may come later in the file.
bool CrossReferencesValid(const QanMusicModel& m)
{
    const auto rules = static_cast<std::int32_t>(m.rules.size());
    const auto segments = static_cast<std::int32_t>(m.segments.size());
    // A state may hold -1 for no playlist, and a transition -1 for no rule; entries and group
    // items have no such exception.
    for (const std::int32_t playlist : m.states)
        if (playlist < -1 || playlist >= m.playlists.Count())
            return false;
    for (const auto& list : m.transitions)
        for (const QanMusicTransition& t : list)
            if (t.rule < -1 || t.rule >= rules)
                return false;
    for (const auto& playlist : m.playlists.m_playlists) {
        const auto entries = static_cast<std::int32_t>(playlist->m_entries.size());
        for (const QanMusicEntry& entry : playlist->m_entries)
            if (entry.segment < 0 || entry.segment >= segments)
                return false;
        for (const auto& group : playlist->m_groups)
            for (const std::int32_t item : group->Items())
                if (item < 0 || item >= entries)
                    return false;
    }
    return true;
}

// Appends the segment's last frame: [0, 0, last, last] without cues,
// [0, c, last, last] with one, [0, c1, c2, ..., last] otherwise. A length
// below 1 counts as one frame.
void CompleteCueLists(QanMusicModel& m)
{
    // The player takes index 1 as the entry cue, index 2 as the exit cue and the last item as the
    // end of the tail. A 1000-frame segment with cues 100 and 800 becomes [0, 100, 800, 999].
    for (std::size_t s = 0; s < m.segments.size(); ++s) {
        std::vector<std::int32_t>& list = m.cues[s];
        const std::int32_t last = std::max(m.segments[s].length, 1) - 1;
        if (list.size() == 1)
            list.push_back(0);
        if (list.size() == 2)
            list.push_back(last);
        list.push_back(last);
    }
}

} // namespace

// Fills a local model and moves it into m_model at the very end, so a failed load leaves
// m_unloaded as it was and the next decoder tries again with its own reader. LoadAndCopyPlaylists
// holds the mutex around the call.
bool QanMusicData::Load(QanMusicDecoder* decoder)
{
    QanStreamReader* reader = decoder ? decoder->GetReader() : nullptr;
    if (!reader)
        return false;
    if (reader->Tell() != 0)
        reader->Seek(0, 0);
    QanMusicModel model;
    std::uint8_t header[8];
    if (!ReadExactly(reader, header, 8) || !Tag(header, "QanN"))
        return false;
    std::memcpy(model.magic, header, 4);
    model.headerSize = Word(header + 4);
    // Sizes are checked against the stream's where it is known, before
    // anything that large is allocated.
    const std::int64_t known = reader->GetStream() ? reader->GetStream()->GetSize() : 0;
    const std::int64_t available = known > 0 ? known : 0x7FFFFFFF;
    // The last word of this block holds the audio offset, hence the minimum of 4 bytes.
    if (model.headerSize < 4 || model.headerSize > available)
        return false;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(model.headerSize));
    if (!ReadExactly(reader, body.data(), model.headerSize))
        return false;
    model.audioOffset = Word(body.data() + body.size() - 4);
    // A header size of 40 and an audio offset of 1000 leave 1000 - 16 - 40 = 944 bytes of chunks.
    // The 64-bit arithmetic lets the test below catch a negative offset.
    const std::int64_t areaSize = static_cast<std::int64_t>(model.audioOffset) - 16 - model.headerSize;
    if (areaSize < 0 || areaSize > available)
        return false;
    std::vector<std::uint8_t> area(static_cast<std::size_t>(areaSize));
    if (areaSize > 0 && !ReadExactly(reader, area.data(), areaSize))
        return false;
    if (!ParseChunks(area.data(), areaSize, model) || !CrossReferencesValid(model))
        return false;
    CompleteCueLists(model);
    m_model = std::move(model);
    m_unloaded = false;
    return true;
}

// The lock covers both the load and the copy, so decoders created on several threads do not load
// at the same time. The caller owns the copy; null means loading failed.
QanPlaylistSet* QanMusicData::LoadAndCopyPlaylists(QanMusicDecoder* decoder)
{
    std::lock_guard<std::mutex> lock(m_loadMutex);
    if (m_unloaded && !Load(decoder))
        return nullptr;
    return new QanPlaylistSet(m_model.playlists);
}

QanCursor* QanMusicData::CreateCursor(QanStreamReader* reader) { return new QanMusicDecoder(this, reader); }

namespace {

// Bytes since a state request when none has been applied.
constexpr std::int64_t kNoRequest = std::int64_t{1} << 40;

} // namespace

// Without valid playlists or a playable format the object still exists but has no player, and
// reading and rewinding then return 0. The base is constructed first because the load asks this
// object for its reader.
QanMusicDecoder::QanMusicDecoder(QanMusicData* data, QanStreamReader* reader)
    : QanMusicStateCursor(data, reader), m_data(data), m_sinceRequest(kNoRequest)
{
    m_playlists = data->LoadAndCopyPlaylists(this);
    if (m_playlists && !m_playlists->m_valid) {
        delete m_playlists;
        m_playlists = nullptr;
    }
    if (!m_playlists)
        return;
    const QanMusicModel& model = data->Model();
    QanMusicPlayer* player = nullptr;
    if (model.format.formatTag == 1)
        player = new QanMusicPlayerPcm(model, m_playlists, reader);
    else if (model.format.formatTag == 17)
        player = new QanMusicPlayerAdpcm(model, m_playlists, reader);
    if (!player || !player->HasFormat()) {
        delete player;
        return;
    }
    m_player = player;
    m_older = new QanMusicSnapshot(*m_playlists);
    m_newer = new QanMusicSnapshot(*m_playlists);
    SetFormat({player->Channels(), player->SampleRate(), 16, 0});
    // One second of 16-bit output.
    m_snapshotInterval = static_cast<std::int64_t>(static_cast<float>(player->SampleRate()) *
                                                   static_cast<float>(player->Channels()) * 1000.0f / 500.0f);
}

QanMusicDecoder::~QanMusicDecoder()
{
    delete m_older;
    delete m_newer;
    delete m_player;
    delete m_playlists;
}

std::int32_t QanMusicDecoder::Read(void* dst, std::int32_t bytes)
{
    if (!m_player || !dst || bytes <= 0)
        return 0;
    // Rotates the snapshots on the second read and then whenever this read would pass the
    // interval. With an interval of 192000 and reads of 8192 bytes that is after 23 reads, since
    // 188416 + 8192 exceeds it. Saving comes before the request is applied, so the snapshot holds
    // the state without it.
    if (m_reads == 1 || m_sinceNewer + bytes > m_snapshotInterval) {
        std::swap(m_older, m_newer);
        m_player->Save(*m_newer);
        // The snapshot now in m_older was taken when m_sinceNewer began counting, so it inherits
        // that distance.
        m_sinceOlder = m_sinceNewer;
        m_sinceNewer = 0;
    }
    // The newest request first; older ones wait for the following reads.
    std::int32_t request = -1;
    m_mutex.Lock();
    if (!m_requests.empty()) {
        request = m_requests.back();
        m_requests.pop_back();
    }
    m_mutex.Unlock();
    if (request >= 0) {
        m_player->SetState(request);
        m_sinceRequest = 0;
    } else if (m_reads == 0) {
        m_player->SetState(0);
    }
    const std::int32_t n = m_player->Read(dst, bytes);
    // The first read is left out because regular snapshots begin after it, so a rewind cannot
    // reach into it.
    if (m_reads > 0) {
        m_sinceOlder += n;
        m_sinceNewer += n;
        m_sinceRequest += n;
    }
    ++m_reads;
    return n;
}

bool QanMusicDecoder::IsPlaying() { return m_player && m_player->IsPlaying(); }

// Replaying from a snapshot does not repeat a request, so snapshots older than the last request
// are ruled out. With 30000 bytes since the newer and 220000 since the older, a request 10000
// bytes ago gives 0, one 100000 bytes ago gives 30000, and none gives 220000.
std::int32_t QanMusicDecoder::GetRewindLimit()
{
    if (!m_player || m_sinceRequest <= m_sinceNewer)
        return 0;
    const std::int64_t limit = m_sinceRequest <= m_sinceOlder ? m_sinceNewer : m_sinceOlder;
    return static_cast<std::int32_t>(std::min<std::int64_t>(limit, 0x7FFFFFFF));
}

// Restores the nearest snapshot that lies far enough back and runs the player forward without
// output. The result is the number of bytes skipped forward. Requests are not considered here;
// GetRewindLimit accounts for them.
std::int32_t QanMusicDecoder::RewindBy(std::int32_t bytes)
{
    if (!m_player || bytes <= 0)
        return 0;
    std::int64_t since;
    if (m_sinceNewer >= bytes) {
        m_player->Restore(*m_newer);
        since = m_sinceNewer;
    } else if (m_sinceOlder >= bytes) {
        // The newer snapshot lies beyond the position rewound to: both now
        // hold the older one.
        m_player->Restore(*m_older);
        m_player->Save(*m_newer);
        m_sinceNewer = since = m_sinceOlder;
    } else {
        return 0;
    }
    const std::int32_t frameBytes = 2 * m_player->Channels();
    // Rounded down to whole frames: 30000 bytes since the snapshot and a rewind of 10001 leave
    // 19999, which becomes 19996 in stereo.
    const std::int64_t forward = (since - bytes) / frameBytes * frameBytes;
    const std::int32_t skipped = forward > 0 ? m_player->Skip(static_cast<std::int32_t>(forward)) : 0;
    // The counters follow the position now reached, so that a later rewind
    // lands where it should.
    m_sinceOlder -= bytes;
    m_sinceNewer -= bytes;
    m_sinceRequest = m_sinceRequest >= bytes ? m_sinceRequest - bytes : kNoRequest;
    return skipped;
}

void QanMusicDecoder::QueueState(const char* name)
{
    if (!name || !m_playlists)
        return;
    const auto& names = m_data->Model().stateNames;
    const auto found = names.find(name);
    if (found == names.end())
        return;
    m_mutex.Lock();
    m_requests.push_back(found->second);
    m_mutex.Unlock();
}

void QanMusicDecoder::Restart()
{
    if (m_player)
        m_player->Reset();
    // With the count at 0 the next read starts state 0 again unless a request arrives first, and
    // the zeroed distances make RewindBy refuse until more has been read.
    m_reads = 0;
    m_sinceOlder = m_sinceNewer = 0;
    m_sinceRequest = kNoRequest;
    m_mutex.Lock();
    m_requests.clear();
    m_mutex.Unlock();
}

// Oldest first; the last item is the one the next Read takes.
std::vector<std::int32_t> QanMusicDecoder::PendingStates()
{
    m_mutex.Lock();
    std::vector<std::int32_t> copy = m_requests;
    m_mutex.Unlock();
    return copy;
}

QanDecoder* QanCreateMusicDecoder(const void*) { return new QanMusicData(); }
