// The interactive music file: loading the model, cue-list completion, and
// the files the loader turns away.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QanTestUtil.h"
#include "qan/QanMusic.h"
#include "support/QanMusicWriter.h"
#include "support/TestSupport.h"

namespace {

using qantest::CursorOver;
using testsupport::QanChunk;
using testsupport::QanMusicWriter;

// Three segments (no cue, one cue, three cues), two rules, three states of
// which two share a name, transitions, and two playlists with groups.
QanMusicWriter SampleMusic()
{
    // The counts here set the bounds other tests rely on: segments 0 to 2 with 100, 200 and 300
    // frames, rules 0 and 1, states 0 to 2, playlists 0 and 1. Adding or removing a record shifts
    // which index counts as missing in the rejection cases, so those have to be changed along with
    // it.
    QanMusicWriter w(1, 2, 22050);
    w.segment({testsupport::MusicSegmentSamples(0, 100, 2), {}});
    w.segment({testsupport::MusicSegmentSamples(1, 200, 2), {50}});
    w.segment({testsupport::MusicSegmentSamples(2, 300, 2), {10, 250, 280}});
    // The four floats all differ, so a field read from the wrong offset cannot pass for the 1.0
    // expected in fadeOutDelay.
    w.rule({1, 6, 1, 0, 0.25f, 0.5f, 0.75f, 1.0f});
    w.rule({0, 0, 0, 1, 0.0f, 0.0f, 0.0f, 0.0f});
    w.state({0, "calm"});
    w.state({1, "race"});
    // Playlist -1 stands for no playlist and loads, whereas index 2 would be refused.
    w.state({-1, "calm"});
    w.transition({0, 0, -1}).transition({0, 1, 1, 1}).transition({1, 0, 0});
    w.playlist({0, 2});
    w.playlist({1, -1});
    w.group({0, 0, 0, 1, -1});
    // Playlist 1 has just this one group, so an entry that names group 1 of it is invalid.
    w.group({1, 1, -1, 1, 3});
    w.entry({0, 0, 0}).entry({0, 0, 1, 1, 0, 3});
    w.entry({1, 0, 2, 0, 1, 1, 5});
    return w;
}

// Opens a cursor over a file image with the music factory and gives typed access to the results.
// The object exists even when loading fails, which lets the rejection tests inspect a decoder that
// stayed unloaded.
struct Loaded {
    explicit Loaded(const std::vector<std::uint8_t>& bytes) : cursor(bytes, QanCreateMusicDecoder) {}
    // The unchecked casts here and in music() hold because the constructor passes
    // QanCreateMusicDecoder; another factory would make them invalid.
    QanMusicData* data() const { return static_cast<QanMusicData*>(cursor.decoder); }
    const QanMusicModel& model() const { return data()->Model(); }
    QanMusicDecoder* music() const { return static_cast<QanMusicDecoder*>(cursor.cursor); }
    // Both sides must agree: the shared data has left its unloaded state, and the cursor can reach
    // the playlists. An empty file passes too, since its playlist set is present with a count of
    // 0.
    bool ok() const { return !data()->IsUnloaded() && music()->Playlists() != nullptr; }
    CursorOver cursor;
};

// Works on its own copy, so the caller's list changes only if the result is assigned back. An
// index equal to the size appends; a larger one is invalid.
std::vector<QanChunk> WithChunk(std::vector<QanChunk> chunks, std::size_t at, QanChunk chunk)
{
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
    return chunks;
}

// Finds the first chunk with the tag, or returns the list's size if there is none. Callers that
// index with the result directly need the tag to be present.
std::size_t IndexOf(const std::vector<QanChunk>& chunks, const std::string& tag)
{
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].tag == tag)
            return i;
    return chunks.size();
}

// Overwrites four bytes in the host's byte order without checking bounds, so at + 4 must not
// exceed the size. Going through memcpy allows offsets that are not aligned.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

TEST(MusicFile, LoadsTheWholeModel)
{
    QanMusicWriter w = SampleMusic();
    Loaded l(w.bytes());
    ASSERT_TRUE(l.ok());
    const QanMusicModel& m = l.model();
    EXPECT_EQ(m.format.formatTag, 1);
    EXPECT_EQ(m.format.channels, 2);
    EXPECT_EQ(m.format.sampleRate, 22050u);
    EXPECT_EQ(m.format.blockAlign, 4);
    // The audio is the last part of the file, so its offset is the whole size less the audio
    // bytes.
    EXPECT_EQ(m.audioOffset, static_cast<std::int32_t>(w.bytes().size() - w.audio().size()));
    ASSERT_EQ(m.segments.size(), 3u);
    // Offsets count bytes from the start of the audio: 100 stereo 16-bit frames of 4 bytes come
    // first, giving 400, and the 200 frames of this segment take 800.
    EXPECT_EQ(m.segments[1].dataOffset, 400);
    EXPECT_EQ(m.segments[1].dataSize, 800);
    EXPECT_EQ(m.segments[2].length, 300);
    // Cue lists: start, entry cue, exit cue, sync cues, last frame.
    EXPECT_EQ(m.cues[0], (std::vector<std::int32_t>{0, 0, 99, 99}));
    // A lone cue becomes the entry cue, and the exit cue that was not given falls on the last
    // frame, 199. With no cues, as in segment 0, the entry falls back to frame 0 as well.
    EXPECT_EQ(m.cues[1], (std::vector<std::int32_t>{0, 50, 199, 199}));
    EXPECT_EQ(m.cues[2], (std::vector<std::int32_t>{0, 10, 250, 280, 299}));
    ASSERT_EQ(m.rules.size(), 2u);
    EXPECT_EQ(m.rules[0].kind, 1);
    EXPECT_EQ(m.rules[0].sync, 6);
    EXPECT_FLOAT_EQ(m.rules[0].fadeOutDelay, 1.0f);
    EXPECT_EQ(m.rules[1].playTail, 1);
    // Each state is held as its playlist index, in file order.
    EXPECT_EQ(m.states, (std::vector<std::int32_t>{0, 1, -1}));
    // A repeated name maps to the later state.
    EXPECT_EQ(m.stateNames.at("calm"), 2);
    EXPECT_EQ(m.stateNames.at("race"), 1);
    ASSERT_EQ(m.transitions.size(), 3u);
    ASSERT_EQ(m.transitions[0].size(), 2u);
    EXPECT_EQ(m.transitions[0][1].rule, 1);
    EXPECT_EQ(m.transitions[0][1].restart, 1);
    EXPECT_EQ(m.transitions[1][0].rule, 0);
    // State 2 has no transitions but still owns an empty list, so the outer vector can be indexed
    // by any state.
    EXPECT_TRUE(m.transitions[2].empty());
    ASSERT_EQ(m.playlists.Count(), 2);
    const QanPlaylist* p1 = m.playlists.Get(1);
    EXPECT_EQ(p1->m_loops, -1);
    ASSERT_EQ(p1->m_groups.size(), 1u);
    EXPECT_EQ(p1->m_groups[0]->m_random, 1);
    EXPECT_EQ(p1->m_groups[0]->m_picks, 3);
    EXPECT_EQ(p1->m_entries[0].segment, 2);
    EXPECT_EQ(p1->m_entries[0].postRoll, 1);
    EXPECT_EQ(m.playlists.Get(0)->m_entries[1].loops, 3);
}

// No table is compulsory, not even the format chunk: a file without chunks loads as an empty model
// instead of counting as a failure.
TEST(MusicFile, EmptyChunkAreaAndEmptyTablesLoad)
{
    Loaded empty(QanMusicWriter::Assemble({}, {}));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.model().segments.empty());
    EXPECT_TRUE(empty.model().states.empty());
    EXPECT_EQ(empty.model().playlists.Count(), 0);

    // A record count of 0 is an empty table.
    Loaded tables(QanMusicWriter::Assemble({{"Segm", {0, 0, 0, 0}}, {"Plst", {0, 0, 0, 0}}, {"Stat", {0, 0, 0, 0}}}, {}));
    ASSERT_TRUE(tables.ok());
    EXPECT_TRUE(tables.model().segments.empty());
}

TEST(MusicFile, UnknownChunksAndLongRecordsAreSkipped)
{
    QanMusicWriter w = SampleMusic();
    // Records are made longer than their known fields. A wrong stride would spoil the later
    // records first, hence the checks on segment 2 and on the second state.
    w.recordSize("Segm", 30).recordSize("Stat", 40);
    std::vector<QanChunk> chunks = w.chunks();
    chunks[IndexOf(chunks, "Afmt")].payload.resize(20, 0x7F);
    // Five bytes is an odd payload size, and the chunk sits right before the rules, so both rules
    // load only if the walk lands exactly on the next chunk header.
    chunks = WithChunk(chunks, IndexOf(chunks, "Rule"), {"LIST", {1, 2, 3, 4, 5}});
    chunks = WithChunk(chunks, chunks.size(), {"zzzz", {}});
    Loaded l(QanMusicWriter::Assemble(chunks, w.audio()));
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.model().format.bitsPerSample, 16);
    EXPECT_EQ(l.model().format.blockAlign, 4);
    EXPECT_EQ(l.model().segments[2].length, 300);
    EXPECT_EQ(l.model().rules.size(), 2u);
    EXPECT_EQ(l.model().stateNames.at("race"), 1);
}

TEST(MusicFile, ShortRecordsKeepTheDefaults)
{
    QanMusicWriter w(1, 1, 8000);
    w.segment({testsupport::MusicSegmentSamples(0, 10, 1), {}});
    w.state({0, "only"});
    w.playlist({0, 7});
    w.group({});
    w.entry({});
    // Records cut to 4 bytes end after their first value. The playlist's 7 is therefore not in the
    // file and its loop count stays at the default of 1; the state keeps its playlist but loses
    // the name given above.
    w.recordSize("Plst", 4).recordSize("Stat", 4);
    Loaded l(w.bytes());
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.model().playlists.Get(0)->m_loops, 1);
    ASSERT_EQ(l.model().stateNames.size(), 1u);
    EXPECT_EQ(l.model().stateNames.begin()->first, "");
}

// Taking the last frame as length - 1 would give -1 for a length of 0 and overflow for INT32_MIN,
// so for both lengths each position in the cue list has to be 0.
TEST(MusicFile, SegmentsWithoutFramesEndAtTheirFirst)
{
    QanMusicWriter w(1, 1, 8000);
    w.segment({{}, {}, 0});
    w.segment({{}, {}, INT32_MIN});
    Loaded l(w.bytes());
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.model().cues[0], (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(l.model().cues[1], (std::vector<std::int32_t>{0, 0, 0, 0}));
}

// The name must come back as exactly 28 characters; a read that ran on past the field in search of
// a terminating zero would pick up whatever bytes follow.
TEST(MusicFile, StateNamesAreReadWithinTheirField)
{
    QanMusicWriter w(1, 1, 8000);
    w.state({-1, std::string(28, 'x')});
    Loaded l(w.bytes());
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.model().stateNames.begin()->first, std::string(28, 'x'));
}

// Files the loader turns away; each leaves the data unloaded.
TEST(MusicFile, MalformedFilesAreRejected)
{
    const QanMusicWriter good = SampleMusic();
    const std::vector<std::uint8_t> bytes = good.bytes();
    const std::vector<QanChunk> chunks = good.chunks();
    // Moves one chunk ahead of another and leaves all contents intact, so order alone can cause
    // the rejection. The second index is looked up after the erase, because removing a chunk
    // shifts the ones behind it.
    const auto reordered = [&](const std::string& moved, const std::string& before) {
        std::vector<QanChunk> c = chunks;
        QanChunk chunk = c[IndexOf(c, moved)];
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(IndexOf(c, moved)));
        c.insert(c.begin() + static_cast<std::ptrdiff_t>(IndexOf(c, before)), chunk);
        return QanMusicWriter::Assemble(c, good.audio());
    };
    // Applies one change to a fresh sample, so no case inherits the damage of another.
    const auto edited = [&](auto edit) {
        QanMusicWriter w = SampleMusic();
        edit(w);
        return w.bytes();
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    std::vector<Case> cases;
    {
        std::vector<std::uint8_t> big = bytes;
        // Only the four magic bytes are reversed; everything after them keeps its order.
        std::swap(big[0], big[3]);
        std::swap(big[1], big[2]);
        cases.push_back({"big-endian magic", big});
    }
    cases.push_back({"short header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6)});
    cases.push_back({"short header body", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20)});
    {
        std::vector<std::uint8_t> f = bytes;
        PutWord(f, 20, 31);
        cases.push_back({"audio offset below the header", f});
    }
    {
        std::vector<std::uint8_t> f = bytes;
        // The value is so close to the 32-bit limit that adding 16 to it already overflows, so a
        // bounds check that adds first could wrap and let the file through.
        PutWord(f, 4, 0x7FFFFFF0);
        cases.push_back({"header larger than the file", f});
    }
    {
        std::vector<std::uint8_t> f = bytes;
        PutWord(f, 20, 0x7FFFFFF0);
        cases.push_back({"chunk area larger than the file", f});
    }
    {
        std::vector<std::uint8_t> f = QanMusicWriter::Assemble(chunks, {});
        // Chunks start at byte 24, each with an 8-byte header before its payload. Summing all but
        // the last gives the last one's start, and its size word lies 4 bytes in. One byte more
        // than its payload then reaches past the area.
        std::size_t last = 24;
        for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
            last += 8 + chunks[i].payload.size();
        PutWord(f, last + 4, static_cast<std::int32_t>(chunks.back().payload.size() + 1));
        cases.push_back({"chunk past the area", f});
    }
    {
        std::vector<QanChunk> c = chunks;
        std::vector<std::uint8_t>& segm = c[IndexOf(c, "Segm")].payload;
        // Uses the payload's byte size as the record count. Even one-byte records would not fit,
        // as the count itself takes up 4 of those bytes.
        PutWord(segm, 0, static_cast<std::int32_t>(segm.size()));
        cases.push_back({"record count beyond the table", QanMusicWriter::Assemble(c, good.audio())});
    }
    cases.push_back({"Cues before Segm", reordered("Cues", "Segm")});
    cases.push_back({"Trsn before Stat", reordered("Trsn", "Stat")});
    cases.push_back({"Grps before Plst", reordered("Grps", "Plst")});
    cases.push_back({"Grpe before Plst", reordered("Grpe", "Plst")});
    cases.push_back({"Grpe before Grps", reordered("Grpe", "Grps")});
    {
        std::vector<QanChunk> c = chunks;
        // Skips the 4-byte count and the first word of record 0 to reach its segment index; 3 is
        // one past the last segment.
        PutWord(c[IndexOf(c, "Cues")].payload, 4 + 4, 3);
        cases.push_back({"cue of a missing segment", QanMusicWriter::Assemble(c, good.audio())});
    }
    const auto withCue = [&](std::size_t record, std::int32_t position) {
        std::vector<QanChunk> c = chunks;
        // Cue records are 12 bytes long with the position at byte 8. For record 2 that is 4 + 24 +
        // 8 = 36.
        PutWord(c[IndexOf(c, "Cues")].payload, 4 + record * 12 + 8, position);
        return QanMusicWriter::Assemble(c, good.audio());
    };
    // Cue records: segment 1 at 50; segment 2 at 10, 250, 280.
    cases.push_back({"cue before the segment's start", withCue(0, -1)});
    cases.push_back({"cue past the segment's last frame", withCue(0, 200)});
    // Record 2 is the second cue of segment 2, so 5 would come after a cue at 10.
    cases.push_back({"cues out of order", withCue(2, 5)});
    // At 4 bytes a frame this position is 2^32 bytes, which wraps to 0 in 32 bits.
    cases.push_back({"cue far past the segment", withCue(3, 0x40000000)});
    cases.push_back({"transition from a missing state", edited([](QanMusicWriter& w) { w.transition({3, 0, 0}); })});
    // State 2 exists, so the rule index is what fails. A rule of -1, as in the sample's first
    // transition, is accepted.
    cases.push_back({"transition to a missing rule", edited([](QanMusicWriter& w) { w.transition({2, 0, 2}); })});
    cases.push_back({"state with a missing playlist", edited([](QanMusicWriter& w) { w.state({2, "x"}); })});
    cases.push_back({"group of a missing playlist", edited([](QanMusicWriter& w) { w.group({2}); })});
    cases.push_back({"entry of a missing playlist", edited([](QanMusicWriter& w) { w.entry({-1}); })});
    cases.push_back({"entry of a missing group", edited([](QanMusicWriter& w) { w.entry({1, 1, 0}); })});
    cases.push_back({"entry of a missing segment", edited([](QanMusicWriter& w) { w.entry({1, 0, 3}); })});
    // Playlist, group and segment all exist here; only the trailing 9 is out of range, as playlist
    // 1 has just two entries with this one added.
    cases.push_back({"group item past the entries",
                     edited([](QanMusicWriter& w) { w.entry({1, 0, 0, 0, 0, 1, 1, 9}); })});
    // A refused file still yields a usable cursor, one that reports an empty format and reads 0
    // bytes.
    for (const Case& c : cases) {
        Loaded l(c.file);
        EXPECT_TRUE(l.data()->IsUnloaded()) << c.what;
        EXPECT_EQ(l.music()->Playlists(), nullptr) << c.what;
        EXPECT_TRUE(l.cursor->HasEmptyFormat()) << c.what;
        EXPECT_EQ(l.cursor->Read(nullptr, 0), 0) << c.what;
    }
}

// Cues may sit on the segment's last frame and repeat one another.
TEST(MusicFile, CuesAtTheSegmentsBoundsLoad)
{
    QanMusicWriter w = SampleMusic();
    std::vector<QanChunk> c = w.chunks();
    std::vector<std::uint8_t>& cues = c[IndexOf(c, "Cues")].payload;
    // Position of record 0, the only cue of segment 1, which ends at frame 199. Entry, exit and
    // last frame then all coincide.
    PutWord(cues, 4 + 0 * 12 + 8, 199);
    // Moves segment 2's second cue from 250 to 10, equal to the first. Cues may repeat but not go
    // backwards: 5 in this place is refused.
    PutWord(cues, 4 + 2 * 12 + 8, 10);
    Loaded l(QanMusicWriter::Assemble(c, w.audio()));
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.model().cues[1], (std::vector<std::int32_t>{0, 199, 199, 199}));
    EXPECT_EQ(l.model().cues[2], (std::vector<std::int32_t>{0, 10, 10, 280, 299}));
}

// Damaged files found by fuzzing: cues far outside their segments (whose
// byte positions overflowed 32 bits), and cues that sent the reader through
// billions of empty passes.
TEST(MusicFile, FuzzedFilesWithDamagedCuesAreRejected)
{
    for (const char* name : {"bad-cue-points.qan", "slow-reader.qan"}) {
        Loaded l(testsupport::ReadFile(qantest::CorpusFile("qan_music", name)));
        EXPECT_TRUE(l.data()->IsUnloaded()) << name;
        EXPECT_TRUE(l.cursor->HasEmptyFormat()) << name;
        std::int16_t out[256];
        // Unlike the zero-length read in the rejection cases, this one offers real room, so 0
        // means there is nothing to play.
        EXPECT_EQ(l.cursor->Read(out, sizeof out), 0) << name;
    }
}

// A failed load leaves nothing behind: the next cursor parses from scratch.
TEST(MusicFile, FailedLoadIsRetriedByTheNextCursor)
{
    QanMusicWriter bad = SampleMusic();
    // The faulty entry follows valid ones, so the load fails with part of the model already read,
    // and that part has to be thrown away.
    bad.entry({1, 0, 7});
    const std::vector<std::uint8_t> badBytes = bad.bytes();
    const std::vector<std::uint8_t> goodBytes = SampleMusic().bytes();
    // The descriptors carry raw pointers into the vectors, which are therefore named locals that
    // outlive both streams.
    QanMemoryDescriptor b{const_cast<std::uint8_t*>(badBytes.data()), static_cast<std::int32_t>(badBytes.size()), 1, 0};
    QanMemoryDescriptor g{const_cast<std::uint8_t*>(goodBytes.data()), static_cast<std::int32_t>(goodBytes.size()), 1,
                          0};
    QanStream* badStream = QanCreateMemoryStream(&b);
    QanStream* goodStream = QanCreateMemoryStream(&g);
    QanDecoder* decoder = QanCreateMusicDecoder(nullptr);
    auto* data = static_cast<QanMusicData*>(decoder);
    QanStreamReader* r1 = badStream->CreateReader();
    QanCursor* c1 = decoder->CreateCursor(r1);
    EXPECT_TRUE(data->IsUnloaded());
    EXPECT_TRUE(data->Model().segments.empty());
    QanStreamReader* r2 = goodStream->CreateReader();
    // Moves the reader away from the start, so the load succeeds only if it does not depend on
    // where the reader stood.
    r2->Seek(10, 0);
    QanCursor* c2 = decoder->CreateCursor(r2);
    EXPECT_FALSE(data->IsUnloaded());
    EXPECT_EQ(data->Model().segments.size(), 3u);
    // A count above 1 would mean that entries from the failed attempt had stayed in the playlist.
    EXPECT_EQ(data->Model().playlists.Get(1)->m_entries.size(), 1u);
    // Cursors go back to the decoder before their readers are destroyed, and readers go back to
    // their streams before those are deleted.
    decoder->DestroyCursor(c1);
    decoder->DestroyCursor(c2);
    badStream->DestroyReader(r1);
    goodStream->DestroyReader(r2);
    delete decoder;
    delete badStream;
    delete goodStream;
}

TEST(MusicFile, QueuedStatesAreLookedUpByExactNameAndDroppedOnRestart)
{
    Loaded l(SampleMusic().bytes());
    ASSERT_TRUE(l.ok());
    l.music()->QueueState("race");
    // Differs from the stored name only in case, so it matches nothing and is dropped, as is the
    // null name below. The pending list holds state indexes in the order queued, with "calm"
    // resolved to the later state, 2.
    l.music()->QueueState("Race");
    l.music()->QueueState("calm");
    l.music()->QueueState(nullptr);
    EXPECT_EQ(l.music()->PendingStates(), (std::vector<std::int32_t>{1, 2}));
    l.music()->Restart();
    EXPECT_TRUE(l.music()->PendingStates().empty());
    // The same number that the engine tests get back when they register this decoder factory.
    EXPECT_EQ(l.data()->GetKind(), 4);
    EXPECT_EQ(l.data()->GetFixedFormat(), nullptr);
}

} // namespace
