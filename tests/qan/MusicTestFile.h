#pragma once
// Interactive music files for the playback tests: segments whose samples
// encode segment and frame, and the samples each frame plays with once
// decoded (IMA ADPCM is lossy, PCM exact).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "QanTestUtil.h"
#include "qan/QanMusic.h"
#include "support/QanMusicWriter.h"
#include "support/SoundFileWriters.h"

namespace qantest {

constexpr std::uint32_t kMusicTestRate = 1000;
// Mono IMA ADPCM blocks of 65 frames.
constexpr std::uint16_t kImaBlockAlign = 36;

// A music file being built, then played through its own cursor.
class MusicFile {
public:
    explicit MusicFile(std::uint16_t formatTag, std::uint16_t channels = 1, std::uint32_t rate = kMusicTestRate)
        : m_formatTag(formatTag), m_channels(channels),
          m_writer(formatTag, channels, rate, formatTag == 17 ? kImaBlockAlign * channels : 0)
    {
    }

    testsupport::QanMusicWriter& writer() { return m_writer; }

    // A segment whose samples encode its index and frame.
    std::int32_t segment(std::int32_t frames, std::vector<std::int32_t> cues = {})
    {
        return segment(testsupport::MusicSegmentSamples(static_cast<int>(m_samples.size()), frames, m_channels),
                       std::move(cues));
    }
    std::int32_t segment(std::vector<std::int16_t> samples, std::vector<std::int32_t> cues = {})
    {
        const std::int32_t index = m_writer.segment({samples, std::move(cues), -1});
        if (m_formatTag == 17)
            samples = testsupport::DecodeImaAdpcm(
                testsupport::EncodeImaAdpcm(samples, m_channels, kImaBlockAlign * m_channels).bytes, m_channels,
                kImaBlockAlign * m_channels);
        m_samples.push_back(samples);
        return index;
    }
    // The sample a segment's frame plays with (on its first channel).
    std::int32_t at(std::int32_t segment, std::int32_t frame) const
    {
        return m_samples[static_cast<std::size_t>(segment)][static_cast<std::size_t>(frame) * m_channels];
    }
    // Frames from..to (inclusive) of a segment, appended to a track.
    void play(std::vector<std::int32_t>& track, std::int32_t segment, std::int32_t from, std::int32_t to) const
    {
        for (std::int32_t f = from; f <= to; ++f)
            track.push_back(at(segment, f));
    }

    const std::vector<std::uint8_t>& bytes()
    {
        m_bytes = m_writer.bytes();
        return m_bytes;
    }
    void open()
    {
        m_cursor = std::make_unique<CursorOver>(bytes(), QanCreateMusicDecoder);
        ASSERT_EQ(music()->GetFormat().channels, 1);
    }
    QanMusicDecoder* music() const { return static_cast<QanMusicDecoder*>(m_cursor->cursor); }
    const QanMusicPlayState& state() const { return music()->Player()->PlayState(); }

    // Reads `frames` frames in one call.
    std::vector<std::int32_t> read(std::int32_t frames)
    {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames));
        const std::int32_t n = music()->Read(out.data(), frames * 2);
        return std::vector<std::int32_t>(out.begin(), out.begin() + n / 2);
    }
    // Reads until the music ends, in slices.
    std::vector<std::int32_t> readAll(std::int32_t slice)
    {
        std::vector<std::int32_t> all;
        for (int i = 0; i < 10000; ++i) {
            const std::vector<std::int32_t> got = read(slice);
            if (got.empty())
                break;
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }

private:
    std::uint16_t m_formatTag;
    std::uint16_t m_channels;
    testsupport::QanMusicWriter m_writer;
    std::vector<std::vector<std::int16_t>> m_samples;
    std::vector<std::uint8_t> m_bytes;
    std::unique_ptr<CursorOver> m_cursor;
};

// One state, "a", playing playlist 0 of one sequential group; the caller
// adds the entries.
inline void OneState(testsupport::QanMusicWriter& w)
{
    w.state({0, "a"});
    w.playlist({0, 1});
    w.group({0, 0, 0, 1, -1});
}

// Two states, playing playlists 0 and 1 of one segment each; changes
// between them use the rule.
inline void TwoStates(testsupport::QanMusicWriter& w, std::int32_t segA, std::int32_t segB,
                      const testsupport::QanRuleDesc& rule, std::int32_t loopsA = 1, const char* nameA = "a",
                      const char* nameB = "b")
{
    const std::int32_t r = w.rule(rule);
    w.state({0, nameA});
    w.state({1, nameB});
    w.transition({0, 0, -1}).transition({0, 1, r}).transition({1, 0, r}).transition({1, 1, -1});
    w.playlist({0, loopsA});
    w.playlist({0, 1});
    w.group({0, 0, 0, 1, -1});
    w.group({1, 0, 0, 1, -1});
    w.entry({0, 0, segA});
    w.entry({1, 0, segB});
}

} // namespace qantest
