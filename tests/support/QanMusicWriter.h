#pragma once
// Interactive music files (".qan") for tests: the header, the chunk area with
// the format, segments, cues, rules, states, transitions, playlists, groups
// and entries, and the segments' audio as 16-bit PCM or IMA ADPCM. Segment
// samples made by MusicSegmentSamples encode segment and frame, so a test
// reads which frame of which segment plays at each output sample.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct QanSegmentDesc {
    std::vector<std::int16_t> samples; // interleaved
    std::vector<std::int32_t> cues;    // frame positions, ascending
    std::int32_t length = -1;          // frames; −1: the samples' frames
};

struct QanRuleDesc {
    std::int32_t kind = 0;
    std::int32_t sync = 0;
    std::int32_t fromStart = 0;
    std::int32_t playTail = 0;
    float fadeInTime = 0.0f;
    float transitionTime = 0.0f;
    float fadeOutTime = 0.0f;
    float fadeOutDelay = 0.0f;
};

struct QanStateDesc {
    std::int32_t playlist = 0;
    std::string name;
};

struct QanTransitionDesc {
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t rule = -1;
    std::uint8_t restart = 0;
};

struct QanPlaylistDesc {
    std::int32_t interleave = 0;
    std::int32_t loops = 1;
};

struct QanGroupDesc {
    std::int32_t playlist = 0;
    std::int32_t random = 0;
    std::int32_t history = 0;
    std::int32_t loops = 1;
    std::int32_t picks = -1;
};

// The entry number is the entry's ordinal among its playlist's entries
// unless number is set.
struct QanEntryDesc {
    std::int32_t playlist = 0;
    std::int32_t group = 0;
    std::int32_t segment = 0;
    std::int32_t preRoll = 0;
    std::int32_t postRoll = 0;
    std::int32_t loops = 1;
    std::int32_t weight = 1;
    std::int32_t number = -1;
};

struct QanChunk {
    std::string tag;
    std::vector<std::uint8_t> payload;
};

class QanMusicWriter {
public:
    // formatTag 1: 16-bit PCM; 17: IMA ADPCM in blocks of blockAlign bytes.
    QanMusicWriter(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign = 0);

    std::int32_t segment(const QanSegmentDesc& desc);
    std::int32_t rule(const QanRuleDesc& desc);
    std::int32_t state(const QanStateDesc& desc);
    QanMusicWriter& transition(const QanTransitionDesc& desc);
    std::int32_t playlist(const QanPlaylistDesc& desc);
    std::int32_t group(const QanGroupDesc& desc);
    QanMusicWriter& entry(const QanEntryDesc& desc);
    // Records of this chunk written with this many bytes each (cut or
    // padded with zeros).
    QanMusicWriter& recordSize(const std::string& tag, std::int32_t bytes);

    // The chunks in the order "Afmt", "Segm", "Cues", "Rule", "Stat",
    // "Trsn", "Plst", "Grps", "Grpe"; empty tables are left out.
    std::vector<QanChunk> chunks() const;
    // The segments' audio data.
    std::vector<std::uint8_t> audio() const;
    std::vector<std::uint8_t> bytes() const { return Assemble(chunks(), audio()); }

    // A whole file from chunks and audio.
    static std::vector<std::uint8_t> Assemble(const std::vector<QanChunk>& chunks,
                                              const std::vector<std::uint8_t>& audio);

private:
    std::vector<std::uint8_t> Table(const std::string& tag, const std::vector<std::vector<std::uint8_t>>& records) const;

    std::uint16_t m_formatTag;
    std::uint16_t m_channels;
    std::uint32_t m_rate;
    std::uint16_t m_blockAlign;
    std::vector<QanSegmentDesc> m_segments;
    std::vector<QanRuleDesc> m_rules;
    std::vector<QanStateDesc> m_states;
    std::vector<QanTransitionDesc> m_transitions;
    std::vector<QanPlaylistDesc> m_playlists;
    std::vector<QanGroupDesc> m_groups;
    std::vector<QanEntryDesc> m_entries;
    std::vector<std::pair<std::string, std::int32_t>> m_recordSizes;
};

// Frame f of segment s on every channel: s × 4096 + f mod 4096.
std::vector<std::int16_t> MusicSegmentSamples(int segment, int frames, int channels);
// The segment and frame a MusicSegmentSamples value stands for.
inline int MusicSampleSegment(std::int16_t sample) { return sample >> 12; }
inline int MusicSampleFrame(std::int16_t sample) { return sample & 0xFFF; }

} // namespace testsupport
