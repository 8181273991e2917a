/*
 * Builds WAV files in memory, encodes and decodes IMA ADPCM blocks, generates repeatable samples
 * and runs command-line audio tools. WavWriter collects chunks in call order and bytes() lays them
 * out, filling in the RIFF size last; PcmWav and ImaAdpcmWav are built on it. The encoder and
 * DecodeImaAdpcm share one state update, ImaApply, so the encoder's prediction is the value the
 * decoder reconstructs. The tool functions go through Run and work on paths, so their input has to
 * be on disk first.
 */
#include "support/SoundFileWriters.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

const std::int16_t kImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Step index change per 4-bit code. Bit 8 is only the sign, so both halves are equal: small
// differences shrink the step, large ones grow it.
const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One channel's running state. ImaApply keeps predictor within 16 bits and index within 0 to 88,
// the bounds of kImaStep.
struct ImaState {
    int predictor = 0;
    int index = 0;
};

// Applies one code to the state, as the decoder does.
void ImaApply(ImaState& s, int code)
{
    const int step = kImaStep[s.index];
    // The eighth of a step is added for every code, so code 0 still moves the predictor once step
    // is 8 or more.
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    s.predictor = std::clamp(s.predictor + ((code & 8) ? -diff : diff), -32768, 32767);
    // Changed only after the step was read: a code is scaled by the old index, and its adjustment
    // counts from the next sample.
    s.index = std::clamp(s.index + kImaIndex[code], 0, 88);
}

// Picks the code by comparing the difference with the step, its half and its quarter in turn. From
// predictor 0 and index 0 (step 7), sample 5 is below 7, takes the 3 (bit 2, rest 2) and then the
// 1 (bit 1), giving code 3; ImaApply then adds 0 + 3 + 1, so the predictor becomes 4, not 5. A
// difference too large for the step is cut off, and later samples catch up.
int ImaEncodeSample(ImaState& s, int sample)
{
    int diff = sample - s.predictor;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    int step = kImaStep[s.index];
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step)
        code |= 1;
    // Follow the decoder's rounded value, not the input sample; otherwise the rounding errors
    // would add up unnoticed over the block.
    ImaApply(s, code);
    return code;
}

// Judges by the exit status alone and discards the tool's output. A tool that isn't installed also
// makes the shell return non-zero, hence false.
bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

WavWriter& WavWriter::fmt(const WavFormat& f)
{
    ByteWriter body;
    const std::uint16_t blockAlign =
        f.blockAlign ? f.blockAlign : static_cast<std::uint16_t>(f.channels * f.bitsPerSample / 8);
    // A compressed block holds samplesPerBlock frames, so the rate is blocks per second times
    // block size. For 22050 Hz, 256-byte blocks and 505 samples: 22050 × 256 / 505 = 11177,
    // rounded down.
    const std::uint32_t byteRate = f.formatTag == 17 && f.samplesPerBlock
                                       ? f.sampleRate * blockAlign / f.samplesPerBlock
                                       : f.sampleRate * blockAlign;
    body.u16(f.formatTag).u16(f.channels).u32(f.sampleRate).u32(byteRate).u16(blockAlign).u16(f.bitsPerSample);
    if (f.fmtSize >= 18)
        body.u16(static_cast<std::uint16_t>(f.fmtSize - 18));
    if (f.fmtSize >= 20)
        body.u16(f.samplesPerBlock);
    // Larger sizes are filled with zeros, so the body is as long as the extension size written
    // above claims.
    while (body.size() < f.fmtSize)
        body.u8(0);
    return chunk("fmt ", body.data());
}

WavWriter& WavWriter::fact(std::uint32_t samplesPerChannel)
{
    return chunk("fact", ByteWriter().u32(samplesPerChannel).data());
}

WavWriter& WavWriter::data(const std::vector<std::uint8_t>& bytes)
{
    return chunk("data", bytes);
}

WavWriter& WavWriter::chunk(const std::string& tag, const std::vector<std::uint8_t>& body, std::int64_t sizeOverride)
{
    m_chunks.push_back({tag.substr(0, 4), body, sizeOverride});
    return *this;
}

std::vector<std::uint8_t> WavWriter::bytes() const
{
    ByteWriter out;
    if (m_riff)
        out.str("RIFF").u32(0).str("WAVE");
    for (const Chunk& c : m_chunks) {
        // An override changes the size field only; the whole body and its padding are still
        // written by the real size.
        out.str(c.tag).u32(static_cast<std::uint32_t>(c.sizeOverride >= 0 ? c.sizeOverride : c.body.size()));
        out.bytes(c.body.data(), c.body.size());
        if (c.body.size() & 1)
            out.u8(0);
    }
    // The RIFF size leaves out its own tag and size field, 8 bytes, and is known only once all
    // chunks are out.
    if (m_riff)
        out.patch32(4, static_cast<std::uint32_t>(out.size() - 8));
    return out.data();
}

bool WavWriter::writeTo(const std::string& path) const
{
    return WriteFile(path, bytes());
}

std::vector<std::uint8_t> PcmBytes(const std::vector<std::int16_t>& samples)
{
    ByteWriter out;
    for (std::int16_t s : samples)
        out.u16(static_cast<std::uint16_t>(s));
    return out.data();
}

std::vector<std::uint8_t> PcmWav(std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& samples,
                                 std::uint16_t bits)
{
    WavFormat f;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    std::vector<std::uint8_t> body;
    if (bits == 8) {
        // The shift keeps the high byte and 128 moves it to unsigned: -32768 becomes 0, 0 becomes
        // 128 and 32767 becomes 255.
        for (std::int16_t s : samples)
            body.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
    } else {
        body = PcmBytes(samples);
    }
    return WavWriter().fmt(f).data(body).bytes();
}

// Needs at least one channel and a blockAlign that is a multiple of 4 × channels, so that header
// and groups fill a block exactly. Empty input gives no blocks and 0 frames.
ImaAdpcm EncodeImaAdpcm(const std::vector<std::int16_t>& interleaved, int channels, int blockAlign)
{
    ImaAdpcm result;
    // Each byte after the headers holds two samples, and the header itself carries one more frame.
    // Mono with 256 bytes: (512 - 8) / 1 + 1 = 505, which is 63 groups of 8 plus 1.
    result.samplesPerBlock = static_cast<std::uint16_t>((blockAlign * 2 - channels * 8) / channels + 1);
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    std::vector<ImaState> state(static_cast<std::size_t>(channels));
    ByteWriter out;
    std::size_t frame = 0;
    while (frame < frames) {
        for (int c = 0; c < channels; ++c) {
            // The block's first frame is stored exactly, which clears the accumulated error. The
            // step index isn't reset but carries over from the previous block, so the header has
            // to store it.
            state[c].predictor = interleaved[frame * channels + c];
            out.u16(static_cast<std::uint16_t>(state[c].predictor)).u8(static_cast<std::uint8_t>(state[c].index)).u8(0);
        }
        ++frame;
        const int groupsPerBlock = (blockAlign - 4 * channels) / (4 * channels);
        for (int group = 0; group < groupsPerBlock && frame < frames; ++group) {
            // One group: 8 frames; frames beyond the input repeat the last.
            for (int c = 0; c < channels; ++c) {
                for (int k = 0; k < 8; k += 2) {
                    const auto sample = [&](int i) {
                        const std::size_t f = std::min(frame + static_cast<std::size_t>(i), frames - 1);
                        return static_cast<int>(interleaved[f * channels + c]);
                    };
                    const int lo = ImaEncodeSample(state[c], sample(k));
                    const int hi = ImaEncodeSample(state[c], sample(k + 1));
                    // The earlier sample goes in the low four bits; the decoder relies on this
                    // order.
                    out.u8(static_cast<std::uint8_t>(lo | (hi << 4)));
                }
            }
            // May pass the end of the input after a padded group; both loops then stop.
            frame += 8;
        }
    }
    result.frames = static_cast<std::uint32_t>(frames);
    result.bytes = out.data();
    return result;
}

// Frames the encoder repeated to fill the last group come out too, so compare only the first
// ImaAdpcm::frames. blockAlign must be positive for the loop to advance. A trailing piece too
// short for a header or a whole group is dropped.
std::vector<std::int16_t> DecodeImaAdpcm(const std::vector<std::uint8_t>& bytes, int channels, int blockAlign)
{
    std::vector<std::int16_t> out;
    for (std::size_t start = 0; start + 4u * channels <= bytes.size(); start += static_cast<std::size_t>(blockAlign)) {
        const std::size_t end = std::min(bytes.size(), start + static_cast<std::size_t>(blockAlign));
        std::vector<ImaState> state(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* h = bytes.data() + start + 4 * c;
            state[c].predictor = static_cast<std::int16_t>(h[0] | (h[1] << 8));
            // The byte can hold up to 255, but kImaStep ends at 88.
            state[c].index = std::min<int>(h[2], 88);
            out.push_back(static_cast<std::int16_t>(state[c].predictor));
        }
        for (std::size_t g = start + 4u * channels; g + 4u * channels <= end; g += 4u * channels) {
            // The codes arrive as 8 samples of one channel, then 8 of the next; this buffer puts
            // them back in frame order.
            std::vector<std::int16_t> group(8u * channels);
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < 8; ++k) {
                    const std::uint8_t b = bytes[g + 4 * c + k / 2];
                    ImaApply(state[c], (k & 1) ? (b >> 4) : (b & 15));
                    group[k * channels + c] = static_cast<std::int16_t>(state[c].predictor);
                }
            out.insert(out.end(), group.begin(), group.end());
        }
    }
    return out;
}

std::vector<std::uint8_t> ImaAdpcmWav(std::uint16_t channels, std::uint32_t rate, int blockAlign,
                                      const std::vector<std::int16_t>& interleaved, bool withFact)
{
    // Encoded first, because the "fmt " and "fact" chunks need its samplesPerBlock and frame
    // count.
    const ImaAdpcm ima = EncodeImaAdpcm(interleaved, channels, blockAlign);
    WavFormat f;
    f.formatTag = 17;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = 4;
    f.blockAlign = static_cast<std::uint16_t>(blockAlign);
    f.fmtSize = 20;
    f.samplesPerBlock = ima.samplesPerBlock;
    WavWriter w;
    w.fmt(f);
    if (withFact)
        w.fact(ima.frames);
    return w.data(ima.bytes).bytes();
}

std::vector<std::int16_t> TestSignal(int channels, std::uint32_t rate, std::uint32_t frames, double frequency)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
    // A fixed seed and wrapping unsigned arithmetic give the same noise on each call. Channels
    // draw from one sequence in turn, so their noise differs.
    std::uint32_t noise = 12345;
    for (std::uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            const double t = static_cast<double>(f) / rate;
            // Sine and noise together stay within about 0.62 of full scale, so the conversion to
            // 16 bits can't overflow.
            const double v = 0.6 * std::sin(2.0 * M_PI * frequency * (c + 1) * t) +
                             0.02 * (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0);
            out[static_cast<std::size_t>(f) * channels + c] = static_cast<std::int16_t>(std::lround(v * 32767.0));
        }
    return out;
}

std::vector<std::int16_t> FrameIndexSamples(int channels, std::uint32_t frames)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(i);
    return out;
}

bool EncodeOgg(const std::string& wavPath, const std::string& oggPath, int quality)
{
    return Run("oggenc -Q -q " + std::to_string(quality) + " -o '" + oggPath + "' '" + wavPath + "'");
}

bool EncodeMpc(const std::string& wavPath, const std::string& mpcPath)
{
    return Run("mpcenc --silent --overwrite --radio '" + wavPath + "' '" + mpcPath + "'");
}

bool SoxConvert(const std::string& inPath, const std::string& options, const std::string& outPath)
{
    return Run("sox '" + inPath + "' " + options + " '" + outPath + "'");
}

// Decodes into a temporary file beside the input, path plus ".raw", and removes it after reading.
// A failed run returns an empty vector, which looks the same as a file without samples.
std::vector<std::uint8_t> SoxDecodeRaw(const std::string& path, int bits)
{
    const std::string raw = path + ".raw";
    const std::string format = bits == 8 ? "-e unsigned-integer -b 8" : "-e signed-integer -b 16";
    if (!Run("sox '" + path + "' -t raw " + format + " -L '" + raw + "'"))
        return {};
    std::vector<std::uint8_t> bytes = ReadFile(raw);
    std::remove(raw.c_str());
    return bytes;
}

} // namespace testsupport
