/*
 * Collects descriptions of segments, rules, states, transitions, playlists, groups and entries,
 * then turns them into the bytes of a music file. The adding methods only append to vectors, and
 * the order of the calls sets the numbers that records use to refer to each other; no reference is
 * checked. chunks() builds the tables and audio() the sample data, both from the same segment list
 * through SegmentAudio, which is what keeps the written offsets in step with the audio. Assemble
 * then joins the two behind a header, and being separate it also accepts chunks a test has
 * changed.
 */
#include "support/QanMusicWriter.h"

#include <algorithm>
#include <cstring>

#include "support/SoundFileWriters.h"

namespace testsupport {

namespace {

// Low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the float's bit pattern, since a cast to integer would drop the fraction: 1.0f becomes 00
// 00 80 3F.
void PutFloat(std::vector<std::uint8_t>& out, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// Every tag other than 17 yields plain PCM, for which channels and blockAlign play no part.
std::vector<std::uint8_t> SegmentAudio(const QanSegmentDesc& s, std::uint16_t formatTag, int channels, int blockAlign)
{
    if (formatTag == 17)
        return EncodeImaAdpcm(s.samples, channels, blockAlign).bytes;
    return PcmBytes(s.samples);
}

} // namespace

// A blockAlign of 0 becomes the size of one 16-bit frame, so 4 for stereo.
QanMusicWriter::QanMusicWriter(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate,
                               std::uint16_t blockAlign)
    : m_formatTag(formatTag), m_channels(channels), m_rate(rate),
      m_blockAlign(blockAlign ? blockAlign : static_cast<std::uint16_t>(2 * channels))
{
}

// The result is the segment's position in the list, the same number its cue records carry.
std::int32_t QanMusicWriter::segment(const QanSegmentDesc& desc)
{
    m_segments.push_back(desc);
    return static_cast<std::int32_t>(m_segments.size()) - 1;
}
std::int32_t QanMusicWriter::rule(const QanRuleDesc& desc)
{
    m_rules.push_back(desc);
    return static_cast<std::int32_t>(m_rules.size()) - 1;
}
std::int32_t QanMusicWriter::state(const QanStateDesc& desc)
{
    m_states.push_back(desc);
    return static_cast<std::int32_t>(m_states.size()) - 1;
}
QanMusicWriter& QanMusicWriter::transition(const QanTransitionDesc& desc)
{
    m_transitions.push_back(desc);
    return *this;
}
std::int32_t QanMusicWriter::playlist(const QanPlaylistDesc& desc)
{
    m_playlists.push_back(desc);
    return static_cast<std::int32_t>(m_playlists.size()) - 1;
}
// Returns the group's number within its own playlist, not its position in m_groups: groups added
// for playlists 0, 1, 0 get 0, 0, 1. chunks() counts the same way again, so both must change
// together.
std::int32_t QanMusicWriter::group(const QanGroupDesc& desc)
{
    std::int32_t number = 0;
    for (const QanGroupDesc& g : m_groups)
        number += g.playlist == desc.playlist;
    m_groups.push_back(desc);
    return number;
}
QanMusicWriter& QanMusicWriter::entry(const QanEntryDesc& desc)
{
    m_entries.push_back(desc);
    return *this;
}
// Takes effect in Table, so "Afmt", which is not built there, keeps its size. A negative size
// leaves the records as they are.
QanMusicWriter& QanMusicWriter::recordSize(const std::string& tag, std::int32_t bytes)
{
    m_recordSizes.emplace_back(tag, bytes);
    return *this;
}

// A table is the record count followed by the records, with no record size stored.
std::vector<std::uint8_t> QanMusicWriter::Table(const std::string& tag,
                                                const std::vector<std::vector<std::uint8_t>>& records) const
{
    std::int32_t size = -1;
    // The search runs on after a match, so the last size set for a tag wins.
    for (const auto& [t, bytes] : m_recordSizes)
        if (t == tag)
            size = bytes;
    std::vector<std::uint8_t> out;
    Put32(out, static_cast<std::uint32_t>(records.size()));
    // Each record is copied because resizing must not touch the caller's. A "Trsn" record has 16
    // bytes: size 12 cuts off the restart byte and its padding, size 20 adds four zeros. Size 0
    // leaves just the count.
    for (std::vector<std::uint8_t> record : records) {
        if (size >= 0)
            record.resize(static_cast<std::size_t>(size), 0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

std::vector<QanChunk> QanMusicWriter::chunks() const
{
    std::vector<QanChunk> out;
    std::vector<std::uint8_t> fmt;
    Put16(fmt, m_formatTag);
    Put16(fmt, m_channels);
    Put32(fmt, m_rate);
    Put16(fmt, m_blockAlign);
    Put16(fmt, 16);
    out.push_back({"Afmt", fmt});

    std::vector<std::vector<std::uint8_t>> segm, cues, rules, stat, trsn, plst, grps, grpe;
    // Running total of encoded sizes, counted from the first audio byte: segments of 200 and 100
    // bytes start at 0 and 200.
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const QanSegmentDesc& s = m_segments[i];
        const std::uint32_t size =
            static_cast<std::uint32_t>(SegmentAudio(s, m_formatTag, m_channels, m_blockAlign).size());
        std::vector<std::uint8_t> r;
        Put32(r, offset);
        Put32(r, size);
        // Samples are interleaved, so 8 stereo values make 4 frames. A length of 0 or more is
        // written as given, even if it disagrees with the audio.
        Put32(r, static_cast<std::uint32_t>(s.length >= 0 ? s.length
                                                            : static_cast<std::int32_t>(s.samples.size() / m_channels)));
        Put32(r, 0x11111111u);
        Put32(r, 0x22222222u);
        Put32(r, 0x33333333u);
        segm.push_back(r);
        offset += size;
        for (const std::int32_t cue : s.cues) {
            std::vector<std::uint8_t> c;
            // Cues are numbered through the whole file, not per segment: if segment 0 has two
            // cues, segment 1's first is number 2.
            Put32(c, static_cast<std::uint32_t>(cues.size()));
            Put32(c, static_cast<std::uint32_t>(i));
            Put32(c, static_cast<std::uint32_t>(cue));
            cues.push_back(c);
        }
    }
    for (const QanRuleDesc& d : m_rules) {
        std::vector<std::uint8_t> r;
        Put32(r, static_cast<std::uint32_t>(d.kind));
        Put32(r, static_cast<std::uint32_t>(d.sync));
        Put32(r, static_cast<std::uint32_t>(d.fromStart));
        Put32(r, static_cast<std::uint32_t>(d.playTail));
        PutFloat(r, d.fadeInTime);
        PutFloat(r, d.transitionTime);
        PutFloat(r, d.fadeOutTime);
        PutFloat(r, d.fadeOutDelay);
        Put32(r, 0);
        rules.push_back(r);
    }
    for (const QanStateDesc& d : m_states) {
        std::vector<std::uint8_t> r;
        Put32(r, static_cast<std::uint32_t>(d.playlist));
        // The name field is fixed at 28 bytes. Shorter names are padded with zeros; one of 28 or
        // more fills the field and has no terminating zero.
        std::vector<std::uint8_t> name(28, 0);
        std::memcpy(name.data(), d.name.data(), std::min<std::size_t>(d.name.size(), 28));
        r.insert(r.end(), name.begin(), name.end());
        stat.push_back(r);
    }
    for (const QanTransitionDesc& d : m_transitions) {
        std::vector<std::uint8_t> r;
        Put32(r, static_cast<std::uint32_t>(d.from));
        Put32(r, static_cast<std::uint32_t>(d.to));
        Put32(r, static_cast<std::uint32_t>(d.rule));
        r.push_back(d.restart);
        // Pads the single restart byte to four.
        r.insert(r.end(), 3, 0);
        trsn.push_back(r);
    }
    for (const QanPlaylistDesc& d : m_playlists) {
        std::vector<std::uint8_t> r;
        Put32(r, static_cast<std::uint32_t>(d.interleave));
        Put32(r, static_cast<std::uint32_t>(d.loops));
        plst.push_back(r);
    }
    for (const QanGroupDesc& d : m_groups) {
        std::int32_t number = 0;
        // One record is pushed per group, so grps.size() is the current group's index and only
        // earlier groups are counted.
        for (std::size_t i = 0; i < grps.size(); ++i)
            number += m_groups[i].playlist == d.playlist;
        std::vector<std::uint8_t> r;
        Put32(r, static_cast<std::uint32_t>(d.playlist));
        Put32(r, static_cast<std::uint32_t>(number));
        Put32(r, static_cast<std::uint32_t>(d.random));
        Put32(r, static_cast<std::uint32_t>(d.history));
        Put32(r, static_cast<std::uint32_t>(d.loops));
        Put32(r, static_cast<std::uint32_t>(d.picks));
        grps.push_back(r);
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const QanEntryDesc& d = m_entries[i];
        std::int32_t ordinal = 0;
        // Entries with a number of their own still count here: unset, 7, unset in one playlist
        // gives 0, 7, 2.
        for (std::size_t j = 0; j < i; ++j)
            ordinal += m_entries[j].playlist == d.playlist;
        std::vector<std::uint8_t> r;
        Put32(r, static_cast<std::uint32_t>(d.playlist));
        Put32(r, static_cast<std::uint32_t>(d.number >= 0 ? d.number : ordinal));
        Put32(r, static_cast<std::uint32_t>(d.group));
        Put32(r, static_cast<std::uint32_t>(d.segment));
        Put32(r, static_cast<std::uint32_t>(d.preRoll));
        Put32(r, static_cast<std::uint32_t>(d.postRoll));
        Put32(r, static_cast<std::uint32_t>(d.loops));
        Put32(r, static_cast<std::uint32_t>(d.weight));
        grpe.push_back(r);
    }
    const std::pair<const char*, const std::vector<std::vector<std::uint8_t>>*> tables[] = {
        {"Segm", &segm}, {"Cues", &cues}, {"Rule", &rules}, {"Stat", &stat}, {"Trsn", &trsn},
        {"Plst", &plst}, {"Grps", &grps}, {"Grpe", &grpe}};
    for (const auto& [tag, records] : tables)
        if (!records->empty())
            out.push_back({tag, Table(tag, *records)});
    return out;
}

// Must keep the order of chunks() and put nothing between segments, or the "Segm" offsets point to
// the wrong bytes.
std::vector<std::uint8_t> QanMusicWriter::audio() const
{
    std::vector<std::uint8_t> out;
    for (const QanSegmentDesc& s : m_segments) {
        const std::vector<std::uint8_t> bytes = SegmentAudio(s, m_formatTag, m_channels, m_blockAlign);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Tags are written without a length, so each needs exactly four characters for its size to be
// found.
std::vector<std::uint8_t> QanMusicWriter::Assemble(const std::vector<QanChunk>& chunks,
                                                   const std::vector<std::uint8_t>& audio)
{
    std::vector<std::uint8_t> area;
    for (const QanChunk& c : chunks) {
        area.insert(area.end(), c.tag.begin(), c.tag.end());
        Put32(area, static_cast<std::uint32_t>(c.payload.size()));
        area.insert(area.end(), c.payload.begin(), c.payload.end());
    }
    std::vector<std::uint8_t> out = {'Q', 'a', 'n', 'N'};
    Put32(out, 16);
    Put32(out, 0x51414E31u);
    Put32(out, 0);
    Put32(out, 0);
    // 24 header bytes, the chunk area, then 8 for "data" and its size; with no chunks the audio
    // starts at 32.
    Put32(out, static_cast<std::uint32_t>(32 + area.size())); // audioOffset
    out.insert(out.end(), area.begin(), area.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<std::uint32_t>(audio.size()));
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}

// Segments 0 to 7 fit in 16 bits, the highest value being 7 × 4096 + 4095 = 32767. Segment 3,
// frame 5 gives 12293, which splits back into 3 and 5; frame 4101 gives the same value, as frames
// repeat after 4096.
std::vector<std::int16_t> MusicSegmentSamples(int segment, int frames, int channels)
{
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(frames * channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<std::int16_t>(segment * 4096 + f % 4096));
    return out;
}

} // namespace testsupport
