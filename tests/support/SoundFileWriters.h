#pragma once
// Sound files for tests: WAV (RIFF/WAVE) built chunk by chunk, PCM and IMA
// ADPCM sample data, generated test signals, and Ogg Vorbis, Musepack and
// converted WAV files made from a WAV with the command-line encoders
// (oggenc, mpcenc, sox; installed by scripts/install-deps.sh).
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The "fmt " chunk. blockAlign 0 means channels × bits ÷ 8. fmtSize 16 is
// the plain body; 18 adds an extension size of 0; 20 adds an extension of
// 2 bytes holding samplesPerBlock (as IMA ADPCM files have it).
struct WavFormat {
    std::uint16_t formatTag = 1; // 1 PCM, 17 IMA ADPCM
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t blockAlign = 0;
    std::uint32_t fmtSize = 16;
    std::uint16_t samplesPerBlock = 0;
};

// Chunks are written in the order they are added, inside "RIFF"/"WAVE"; an
// odd-sized chunk is followed by a pad byte.
class WavWriter {
public:
    WavWriter& fmt(const WavFormat& format);
    WavWriter& fact(std::uint32_t samplesPerChannel);
    WavWriter& data(const std::vector<std::uint8_t>& bytes);
    // Any chunk, e.g. "LIST"; sizeOverride ≥ 0 writes that size instead of
    // the body's (a truncated or lying chunk).
    WavWriter& chunk(const std::string& tag, const std::vector<std::uint8_t>& body, std::int64_t sizeOverride = -1);
    // Without the "RIFF" header (the chunks alone).
    WavWriter& withoutRiff()
    {
        m_riff = false;
        return *this;
    }
    std::vector<std::uint8_t> bytes() const;
    bool writeTo(const std::string& path) const;

private:
    struct Chunk {
        std::string tag;
        std::vector<std::uint8_t> body;
        std::int64_t sizeOverride;
    };
    std::vector<Chunk> m_chunks;
    bool m_riff = true;
};

// A plain PCM WAV of interleaved 16-bit samples (bits 16) or of the samples'
// high bytes as unsigned 8-bit (bits 8).
std::vector<std::uint8_t> PcmWav(std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& samples,
                                 std::uint16_t bits = 16);
std::vector<std::uint8_t> PcmBytes(const std::vector<std::int16_t>& samples);

// IMA ADPCM as WAV stores it: blocks of blockAlign bytes, per channel a
// 4-byte header (predictor, step index, 0) and then groups of 4 bytes per
// channel holding 8 samples each. The last block holds only the groups it
// needs (its last group repeats the last frame). frames = the input frames.
struct ImaAdpcm {
    std::vector<std::uint8_t> bytes;
    std::uint32_t frames = 0;
    std::uint16_t samplesPerBlock = 0;
};
ImaAdpcm EncodeImaAdpcm(const std::vector<std::int16_t>& interleaved, int channels, int blockAlign);
// The decoder of the published algorithm, for comparison: interleaved samples.
std::vector<std::int16_t> DecodeImaAdpcm(const std::vector<std::uint8_t>& bytes, int channels, int blockAlign);
// A whole IMA ADPCM WAV ("fmt " of 20 bytes; a "fact" chunk unless withFact
// is false).
std::vector<std::uint8_t> ImaAdpcmWav(std::uint16_t channels, std::uint32_t rate, int blockAlign,
                                      const std::vector<std::int16_t>& interleaved, bool withFact = true);

// Interleaved test signal: a sine per channel (channel c at frequency × (c+1))
// with a little deterministic noise, amplitude about 0.6 of full scale.
std::vector<std::int16_t> TestSignal(int channels, std::uint32_t rate, std::uint32_t frames, double frequency = 440.0);
// Interleaved ramp: frame f, channel c → f × channels + c (wrapping at 16 bits).
std::vector<std::int16_t> FrameIndexSamples(int channels, std::uint32_t frames);

// Command-line conversions; each returns true when the tool succeeded and
// wrote the output.
bool EncodeOgg(const std::string& wavPath, const std::string& oggPath, int quality = 3);
// mpcenc takes 32,000, 37,800, 44,100 and 48,000 Hz input only.
bool EncodeMpc(const std::string& wavPath, const std::string& mpcPath);
// sox in.wav [options] out: arguments between the two paths.
bool SoxConvert(const std::string& inPath, const std::string& options, const std::string& outPath);
// sox's own decoding of a file as raw little-endian samples: 16-bit signed,
// or 8-bit unsigned when bits is 8.
std::vector<std::uint8_t> SoxDecodeRaw(const std::string& path, int bits = 16);

} // namespace testsupport
