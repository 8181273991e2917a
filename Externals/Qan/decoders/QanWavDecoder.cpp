/*
 * Parses RIFF/WAVE data and plays its sample data forward or backward, as PCM or as IMA ADPCM. The
 * first cursor made makes the decoder walk the chunks and build a linked list of data chunks,
 * which later cursors reuse. Each cursor checks the parsed header and picks a sample reader, or
 * none when the header is unusable. The PCM reader tracks a byte position in the current chunk and
 * steps along the list, while the IMA reader decodes one block at a time and hands frames out of
 * it. Cursors point into the decoder's header and chunk list, so the decoder must outlive them.
 */
#include "QanWavDecoder.h"

#include "QanImaAdpcm.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "qan/QanStream.h"

namespace {

// Held in 64 bits so that it can be compared with 64-bit positions and totals directly.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The published IMA ADPCM tables.
const std::int16_t kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole 4-bit code. The two halves are equal because bit 3 is only the sign: small
// magnitudes lower the step index by one, large ones raise it by up to 8.
const std::int8_t kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Compares exactly four bytes, as the tags carry no terminating zero. A tag left zeroed by the
// parser matches none of the names used here.
bool TagIs(const char* tag, const char* text)
{
    return std::memcmp(tag, text, 4) == 0;
}

// Assembled byte by byte, so neither the alignment of p nor the machine's byte order matters: 0x44
// 0xAC gives 0xAC44, or 44100.
std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads exactly bytes into dst, zero-filling what the reader does not give.
void ReadBody(QanStreamReader* reader, void* dst, std::int32_t bytes)
{
    std::memset(dst, 0, static_cast<std::size_t>(bytes));
    reader->Read(dst, bytes);
}

// Reverses the order of whole frames of frameBytes bytes in place.
void ReverseFrames(std::uint8_t* bytes, std::int32_t count, std::int32_t frameBytes)
{
    if (frameBytes <= 0)
        return;
    std::int32_t lo = 0;
    // count is in bytes, and any tail shorter than a frame stays where it is. With 12 bytes and
    // 4-byte frames hi is 2: frames 0 and 2 change places and frame 1 stays.
    std::int32_t hi = count / frameBytes - 1;
    std::uint8_t swap[64];
    while (lo < hi) {
        std::uint8_t* a = bytes + static_cast<std::ptrdiff_t>(lo) * frameBytes;
        std::uint8_t* b = bytes + static_cast<std::ptrdiff_t>(hi) * frameBytes;
        // Frames larger than the 64-byte swap buffer are exchanged in pieces; a 150-byte frame
        // takes 64, 64 and 22.
        for (std::int32_t done = 0; done < frameBytes; done += 64) {
            const std::size_t n = static_cast<std::size_t>(std::min(64, frameBytes - done));
            std::memcpy(swap, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, swap, n);
        }
        ++lo;
        --hi;
    }
}

// Refuses a position that does not fit the reader's 32-bit offsets instead of moving it into
// range; the reader then stays where it was.
int ClampedSeek(QanStreamReader* reader, std::int64_t position)
{
    if (position < 0 || position > kInt32Max)
        return -1;
    return reader->Seek(static_cast<std::int32_t>(position), 0);
}

// Decides whether a sample reader may be built. The readers rely on it: they divide by the block
// alignment and frame size without checking, and take for granted that there is a data chunk.
bool ValidFormat(const QanWavHeader& h)
{
    const QanWavFmt& f = h.fmt;
    if (!TagIs(h.fmtTag, "fmt ") || !h.first)
        return false;
    if (f.channels == 0 || f.blockAlign == 0)
        return false;
    // A PCM block is one frame; any other alignment would never read a sample.
    if (f.formatTag == 1)
        return f.bitsPerSample != 0 && f.bitsPerSample % 8 == 0 &&
               f.blockAlign == static_cast<std::uint32_t>(f.channels) * (f.bitsPerSample / 8);
    // Eight channels is the limit of the state arrays in QanImaDecodeBlock, and each channel needs
    // its 4-byte header in the block.
    if (f.formatTag == 17)
        return f.channels <= 8 && f.blockAlign >= 4 * f.channels;
    return false;
}

} // namespace

// Decodes one block into interleaved 16-bit frames and returns the frame count, or 0 if the
// headers do not fit. The header of each channel supplies the first frame, and each whole group
// adds 8 more. A mono block of 36 bytes has 4 header bytes and 8 groups, so it gives 65 frames.
// out must have room for all of them.
std::int32_t QanImaDecodeBlock(const std::uint8_t* block, std::int32_t bytes, std::int32_t channels,
                               std::int16_t* out)
{
    const std::int32_t headerBytes = 4 * channels;
    if (channels < 1 || channels > 8 || bytes < headerBytes)
        return 0;
    std::int32_t predictor[8];
    std::int32_t stepIndex[8];
    for (std::int32_t c = 0; c < channels; ++c) {
        const std::uint8_t* h = block + 4 * c;
        // The cast to a signed 16-bit type matters: Le16 returns an unsigned value, and negative
        // predictors would otherwise start out large and positive.
        predictor[c] = static_cast<std::int16_t>(Le16(h));
        // A damaged block could hold an index beyond the 89 steps; h[2] is unsigned, so only the
        // upper end needs a limit.
        stepIndex[c] = std::min<std::int32_t>(h[2], 88);
        out[c] = static_cast<std::int16_t>(predictor[c]);
    }
    // Whole groups only: 4 bytes per channel giving 8 frames.
    std::int32_t groups = 0;
    // A group is as long as the headers, 4 bytes per channel, so headerBytes serves as both the
    // start offset and the stride.
    for (std::int32_t consumed = 0; headerBytes + consumed + headerBytes <= bytes; consumed += headerBytes, ++groups) {
        for (std::int32_t c = 0; c < channels; ++c) {
            const std::uint8_t* codes = block + headerBytes + consumed + 4 * c;
            std::int32_t p = predictor[c];
            std::int32_t index = stepIndex[c];
            // Frame 0 came from the header, so group g starts at frame 1 + 8g. For channel 1 of a
            // stereo block, group 2 starts at out[(1 + 16) * 2 + 1], which is out[35].
            std::int16_t* sample = out + (1 + 8 * groups) * channels + c;
            for (int k = 0; k < 8; ++k, sample += channels) {
                // Each byte holds two codes, the low half first.
                const int code = (k & 1) ? (codes[k >> 1] >> 4) : (codes[k >> 1] & 0x0F);
                const std::int32_t step = kImaStepTable[index];
                // Builds the difference from shifted parts of the step. With step 16, code 5 gives
                // 2 + 16 + 4 = 22, and code 13, the same with the sign bit, gives -22. The fixed
                // eighth of a step is added for every code.
                std::int32_t diff = step >> 3;
                if (code & 4)
                    diff += step;
                if (code & 2)
                    diff += step >> 1;
                if (code & 1)
                    diff += step >> 2;
                p += (code & 8) ? -diff : diff;
                // Saturates as the format expects; the clamped value is also the base for the next
                // sample, so wrapping here would upset the rest of the block.
                p = std::clamp(p, -32768, 32767);
                index = std::clamp(index + kImaIndexTable[code], 0, 88);
                *sample = static_cast<std::int16_t>(p);
            }
            // Prediction runs on through the block, so the state has to be kept for this channel's
            // next group.
            predictor[c] = p;
            stepIndex[c] = index;
        }
    }
    return 1 + 8 * groups;
}

// ---- sample reader base ---------------------------------------------------------

QanWavSampleReader::QanWavSampleReader(QanStreamReader* reader, const QanWavHeader* header)
    : m_reader(reader), m_header(header), m_first(header->first), m_last(header->last)
{
    // m_current is still null, so this selects the first chunk and puts the reader on its first
    // data byte.
    NextChunk(false);
    if (m_first) {
        // offset points at the chunk's header, and the 8 bytes skipped are its tag and size. These
        // bounds cover the first data chunk only.
        m_dataStart = m_first->offset + 8;
        m_dataEnd = m_dataStart + m_first->size;
    }
}

// Moves to the neighbouring chunk in the play direction, or with no current chunk to the first or
// last one. The reader is placed where play enters: at the start of the data going forward, just
// past its end in reverse. Stepping off the list leaves no current chunk and zeroes size and
// position, which ChunkFinished reports as finished in both directions.
void QanWavSampleReader::NextChunk(bool reverse)
{
    QanWavChunk* target = m_current ? (reverse ? m_current->prev : m_current->next) : (reverse ? m_last : m_first);
    m_current = target;
    if (!target) {
        m_chunkSize = 0;
        m_position = 0;
        return;
    }
    m_chunkSize = target->size;
    const std::int64_t start = static_cast<std::int64_t>(target->offset) + 8;
    if (reverse) {
        ClampedSeek(m_reader, start + target->size);
        m_position = target->size;
    } else {
        ClampedSeek(m_reader, start);
        m_position = 0;
    }
}

bool QanWavSampleReader::HasNextChunk(bool reverse) const
{
    return m_current && (reverse ? m_current->prev : m_current->next) != nullptr;
}

// Counts stream bytes, headers included, and goes straight to the reader; m_current and m_position
// are not touched.
int QanWavSampleReader::SeekRaw(std::int32_t offset, int origin)
{
    return m_reader->Seek(offset, origin);
}

std::int32_t QanWavSampleReader::TellRaw()
{
    return m_reader->Tell();
}

// ---- PCM --------------------------------------------------------------------------

QanWavPcmReader::QanWavPcmReader(QanStreamReader* reader, const QanWavHeader* header)
    : QanWavSampleReader(reader, header), m_blockAlign(header->fmt.blockAlign)
{
    m_channels = header->fmt.channels;
    m_sampleRate = static_cast<std::int32_t>(header->fmt.sampleRate);
    m_bitsPerSample = header->fmt.bitsPerSample;
    std::int64_t total = 0;
    // The length covers all data chunks together: 1000 and 600 bytes of 4-byte frames make 400
    // frames. The sum is kept in 64 bits and capped afterwards.
    for (const QanWavChunk* c = m_first; c; c = c->next)
        total += c->size;
    // Cannot be zero: ValidFormat has refused zero channels and depths that are not whole bytes.
    const std::int64_t frameBytes = static_cast<std::int64_t>(m_bitsPerSample / 8) * m_channels;
    m_length = static_cast<std::int32_t>(std::min(total / frameBytes, kInt32Max));
}

// Copies bytes out in play order, crossing chunk borders within one call, and returns the bytes
// delivered. The call ends when the request is met, when the reader gives nothing, or at the end
// of the last chunk in the play direction.
std::int32_t QanWavPcmReader::Read(void* dst, std::int32_t bytes)
{
    if (!m_reader || !dst || bytes <= 0)
        return 0;
    std::uint8_t* out = static_cast<std::uint8_t*>(dst);
    // Past the end of the last chunk the cursor stays finished: only looping
    // or a seek starts it again.
    if (ChunkFinished() && HasNextChunk(m_reverse))
        NextChunk(m_reverse);
    // Only whole frames are asked for: with 4-byte frames a request for 10 bytes becomes 8.
    bytes -= bytes % m_blockAlign;
    std::int32_t done = 0;
    while (done < bytes) {
        const std::int32_t remaining = bytes - done;
        std::int32_t got = 0;
        if (!m_reverse) {
            const std::int32_t n = std::min(remaining, m_chunkSize - m_position);
            if (n > 0)
                got = std::max(m_reader->Read(out + done, n), 0);
            m_position += got;
        } else {
            // Going backward, m_position is also the number of bytes still to play in this chunk.
            // From position 1600, a request for 400 seeks back to 1200, reads up to 1600 and
            // returns to 1200, where the next portion ends.
            const std::int32_t g = std::min(m_position, remaining);
            if (g > 0 && m_reader->Seek(-g, 1) == 0) {
                got = std::max(m_reader->Read(out + done, g), 0);
                // The read moved the reader forward again; stepping back by what was really read
                // keeps it in line with m_position.
                m_reader->Seek(-got, 1);
                // Each portion read is reversed on its own, so frames stay in play
                // order when one call crosses into the previous chunk.
                ReverseFrames(out + done, got, m_blockAlign);
            }
            m_position -= got;
        }
        done += got;
        if (!ChunkFinished()) {
            // Nothing came although the chunk has bytes left, so trying again would loop without
            // end.
            if (got == 0)
                break;
            continue;
        }
        if (HasNextChunk(m_reverse)) {
            NextChunk(m_reverse);
            continue;
        }
        // The wrap only prepares the next call. This one ends at the loop point and may return
        // less than asked.
        if (m_looping) {
            if (m_reverse)
                GoToEnd();
            else
                GoToStart();
        }
        break;
    }
    return done;
}

int QanWavPcmReader::Seek(std::int32_t frame)
{
    if (frame < 0 || frame > m_length)
        return -1;
    // With no current chunk, NextChunk(false) starts over from the first, so every seek walks the
    // list from its head.
    m_current = nullptr;
    NextChunk(false);
    if (frame == 0)
        return 0;
    // Skips whole chunks. With chunks of 100 and 50 frames, frame 120 becomes frame 20 of the
    // second. Frame 150, the full length, uses up both and returns 0 with no current chunk, which
    // Read treats as the end.
    while (m_current && frame >= m_chunkSize / m_blockAlign) {
        frame -= m_chunkSize / m_blockAlign;
        NextChunk(false);
        if (frame == 0)
            return 0;
    }
    // m_length comes from the summed bytes, so part frames at the ends of chunks can add up to a
    // frame that no chunk holds; such a seek runs off the list and is refused.
    if (!m_current)
        return -1;
    const std::int64_t offset = static_cast<std::int64_t>(frame) * m_blockAlign;
    ClampedSeek(m_reader, static_cast<std::int64_t>(m_current->offset) + 8 + offset);
    m_position = static_cast<std::int32_t>(offset);
    return 0;
}

void QanWavPcmReader::GoToStart()
{
    if (!m_first)
        return;
    ClampedSeek(m_reader, m_dataStart);
    m_current = m_first;
    m_chunkSize = m_first->size;
    m_position = 0;
}

// Places the reader just past the last chunk's data, with m_position at the full chunk size, which
// is where reverse play begins.
void QanWavPcmReader::GoToEnd()
{
    if (!m_last)
        return;
    ClampedSeek(m_reader, static_cast<std::int64_t>(m_last->offset) + 8 + m_last->size);
    m_current = m_last;
    m_chunkSize = m_last->size;
    m_position = m_last->size;
}

bool QanWavPcmReader::IsPlaying()
{
    if (!m_reader)
        return false;
    // A finished chunk with another after it still counts as playing, because Read steps into the
    // next chunk when it is called.
    if (!ChunkFinished() || HasNextChunk(m_reverse))
        return true;
    if (m_looping) {
        if (m_reverse)
            GoToEnd();
        else
            GoToStart();
    }
    return false;
}

// ---- IMA ADPCM --------------------------------------------------------------------

QanWavImaReader::QanWavImaReader(QanStreamReader* reader, const QanWavHeader* header)
    : QanWavSampleReader(reader, header), m_blockAlign(header->fmt.blockAlign)
{
    const std::int32_t channels = header->fmt.channels;
    m_samplesPerBlock = QanImaSamplesPerBlock(m_blockAlign, channels);
    // Returning early leaves m_decoded null and the format zero; Read, Seek and IsPlaying test
    // m_decoded and refuse.
    if (m_samplesPerBlock == 0)
        return;
    // Room for one decoded block, interleaved over all channels.
    m_decoded = static_cast<std::int16_t*>(
        QanAllocBuffer(static_cast<std::size_t>(m_samplesPerBlock) * channels * sizeof(std::int16_t)));
    m_raw = static_cast<std::uint8_t*>(QanAllocBuffer(static_cast<std::size_t>(m_blockAlign)));
    if (!m_decoded || !m_raw)
        return;
    m_channels = channels;
    m_sampleRate = static_cast<std::int32_t>(header->fmt.sampleRate);
    m_bitsPerSample = 16;
    // The length is taken from the fact chunk alone. Without one it is 0 and Seek refuses every
    // frame, while Read still plays, since it goes by the data bounds.
    m_length = TagIs(header->factTag, "fact")
                   ? static_cast<std::int32_t>(std::min<std::int64_t>(header->factSampleCount, kInt32Max))
                   : 0;
}

QanWavImaReader::~QanWavImaReader()
{
    QanFree(m_decoded);
    QanFree(m_raw);
}

// Decodes the next block in the play direction from the reader's position. Both counters are
// cleared first, so a failed read leaves an empty block and not the old frames.
void QanWavImaReader::DecodeBlock()
{
    m_decodedFrames = 0;
    m_usedFrames = 0;
    if (!m_decoded || !m_reader)
        return;
    const std::int64_t position = m_reader->Tell();
    std::int32_t got = 0;
    if (!m_reverse) {
        // The last block may be cut short by the end of the data, and bytes after the chunk must
        // not be decoded as sound.
        const std::int64_t n = std::min<std::int64_t>(m_blockAlign, m_dataEnd - position);
        if (n > 0)
            got = std::max(m_reader->Read(m_raw, static_cast<std::int32_t>(n)), 0);
    } else {
        const std::int64_t d = position > m_dataStart ? position - m_dataStart : 0;
        const std::int64_t dataSize = static_cast<std::int64_t>(m_dataEnd) - m_dataStart;
        std::int64_t length = std::min<std::int64_t>(d, m_blockAlign);
        // Blocks are counted from the start of the data, so a short one can only be the last. With
        // 2500 bytes and 1024-byte blocks, the first step back from the end is 452, to 2048; after
        // that full steps land on 1024 and 0.
        if (d == dataSize && dataSize % m_blockAlign != 0)
            length = dataSize % m_blockAlign;
        if (length > 0 && m_reader->Seek(static_cast<std::int32_t>(-length), 1) == 0) {
            got = std::max(m_reader->Read(m_raw, static_cast<std::int32_t>(length)), 0);
            // Leaves the reader at the start of this block, which is the end of the one to decode
            // next.
            m_reader->Seek(-got, 1);
        }
    }
    m_decodedFrames = QanImaDecodeBlock(m_raw, got, m_channels, m_decoded);
    // Codes can be decoded only forward, so the finished block is turned round; Read can then hand
    // frames out from the front in both directions.
    if (m_reverse)
        ReverseFrames(reinterpret_cast<std::uint8_t*>(m_decoded), m_decodedFrames * m_channels * 2, m_channels * 2);
}

// Looks at the reader, which is already beyond the block being played. The answer is meaningful
// only once the decoded frames are used up, which is why Read tests that first.
bool QanWavImaReader::AtEndOfData()
{
    const std::int32_t position = m_reader->Tell();
    return m_reverse ? m_dataStart >= position : position >= m_dataEnd;
}

// Hands out decoded frames and decodes a new block whenever they run out. Unlike the PCM reader it
// wraps inside the call, so a looping sound fills the whole request.
std::int32_t QanWavImaReader::Read(void* dst, std::int32_t bytes)
{
    if (!m_reader || !m_decoded || !dst || bytes <= 0)
        return 0;
    std::uint8_t* out = static_cast<std::uint8_t*>(dst);
    const std::int32_t frameBytes = 2 * m_channels;
    const std::int32_t wanted = bytes / frameBytes;
    std::int32_t delivered = 0;
    std::int32_t sinceWrap = 0;
    bool wrapped = false;
    while (delivered < wanted) {
        if (m_usedFrames >= m_decodedFrames)
            DecodeBlock();
        const std::int32_t n = std::min(m_decodedFrames - m_usedFrames, wanted - delivered);
        if (n > 0) {
            std::memcpy(out + static_cast<std::ptrdiff_t>(delivered) * frameBytes,
                        m_decoded + static_cast<std::ptrdiff_t>(m_usedFrames) * m_channels,
                        static_cast<std::size_t>(n) * frameBytes);
            m_usedFrames += n;
            delivered += n;
            sinceWrap += n;
        }
        // Frames left in the block mean that the request is met, and the loop condition ends the
        // call.
        if (m_usedFrames < m_decodedFrames)
            continue;
        if (AtEndOfData()) {
            // A loop that yields nothing (data shorter than a block header)
            // ends the call instead of spinning.
            if (!m_looping || (wrapped && sinceWrap == 0))
                break;
            if (m_reverse)
                GoToEnd();
            else
                GoToStart();
            wrapped = true;
            sinceWrap = 0;
        } else if (n <= 0) {
            // No frames came although data remains, for example from a failed read; stopping here
            // avoids an endless loop.
            break;
        }
    }
    return delivered * frameBytes;
}

int QanWavImaReader::Seek(std::int32_t frame)
{
    if (!m_reader || !m_decoded || frame < 0 || frame >= m_length)
        return -1;
    // Each full block decodes to the same number of frames, so the block follows by division. With
    // 505 frames per block, frame 1200 lies in block 2 at position 190.
    const std::int32_t block = frame / m_samplesPerBlock;
    const std::int64_t blockStart = m_dataStart + static_cast<std::int64_t>(block) * m_blockAlign;
    if (blockStart >= m_dataEnd || ClampedSeek(m_reader, blockStart) != 0)
        return -1;
    // The reader stands at the start of the wanted block, which DecodeBlock reads only when going
    // forward; in reverse it would take the block before.
    const bool reverse = m_reverse;
    m_reverse = false;
    DecodeBlock();
    m_reverse = reverse;
    // A short last block can hold fewer frames than the position asks for; it then counts as used
    // up.
    const std::int32_t inBlock = std::min(frame - block * m_samplesPerBlock, m_decodedFrames);
    m_usedFrames = inBlock;
    if (reverse && inBlock < m_decodedFrames) {
        // Play backward from the frame: the block reversed, the reader
        // before it.
        ReverseFrames(reinterpret_cast<std::uint8_t*>(m_decoded), m_decodedFrames * m_channels * 2, m_channels * 2);
        // The same frame counted from the other end: with 505 decoded frames, position 190 becomes
        // 314. Frame 190 is played first, then 189 and so on.
        m_usedFrames = m_decodedFrames - 1 - inBlock;
        ClampedSeek(m_reader, blockStart);
    }
    return 0;
}

// Moves the reader only and leaves the decoded block as it is. When Read calls this, the block has
// been used up.
void QanWavImaReader::GoToStart()
{
    ClampedSeek(m_reader, m_dataStart);
}

void QanWavImaReader::GoToEnd()
{
    ClampedSeek(m_reader, m_dataEnd);
}

bool QanWavImaReader::IsPlaying()
{
    if (!m_reader || !m_decoded)
        return false;
    // The reader may already be at the end of the data while decoded frames wait, so these are
    // checked first.
    if (m_usedFrames < m_decodedFrames)
        return true;
    const std::int32_t position = m_reader->Tell();
    return m_reverse ? position > m_dataStart : position < m_dataEnd;
}

// The decoded block is in the order of the old direction, so its remaining frames are dropped; the
// next DecodeBlock goes on from the reader's position.
void QanWavImaReader::SetReverse(bool reverse)
{
    m_reverse = reverse;
    m_usedFrames = m_decodedFrames;
}

// ---- decoder and cursor ---------------------------------------------------------------

QanWavDecoder::~QanWavDecoder()
{
    FreeChunks();
}

// Setting m_needsParsing makes the next CreateCursor rebuild the list. Cursors still in use hold
// pointers into it, so it must not be freed under them.
void QanWavDecoder::FreeChunks()
{
    for (QanWavChunk* c = m_header.first; c;) {
        // Fetched before the delete, because c cannot be read afterwards.
        QanWavChunk* next = c->next;
        delete c;
        c = next;
    }
    m_header.first = nullptr;
    m_header.last = nullptr;
    m_needsParsing = true;
}

// Walks the chunks from the start of the stream, fills m_header and puts the reader back where it
// was. True means only that there was a reader to walk; whether the result can be played is
// decided by the cursor's constructor.
bool QanWavDecoder::Parse(QanStreamReader* reader)
{
    if (!reader)
        return false;
    // Must come before the header is reset, which would lose the only pointers to the old list.
    FreeChunks();
    m_header = QanWavHeader{};
    const std::int32_t remembered = reader->Tell();
    const std::int64_t streamSize = reader->GetStream() ? reader->GetStream()->GetSize() : 0;
    reader->Seek(0, 0);
    bool riffSeen = false;
    for (;;) {
        if (reader->IsEnd())
            break;
        std::int64_t position = reader->Tell();
        if (position < 0)
            break;
        // RIFF chunks start on even offsets, so a chunk with an odd size is followed by a padding
        // byte.
        if (position & 1) {
            reader->Seek(1, 1);
            ++position;
        }
        std::uint8_t chunk[8];
        if (reader->Read(chunk, 8) < 8)
            break;
        position += 8;
        const char* tag = reinterpret_cast<const char*>(chunk);
        const std::uint32_t size = Le32(chunk + 4);
        // Chunk bodies are limited to the bytes the stream holds.
        const std::int64_t available = std::max<std::int64_t>(streamSize - position, 0);
        // A chunk that claims 1000 bytes with 600 left gets a body of 600, and the walk ends after
        // it.
        const std::int64_t body = std::min<std::int64_t>(size, available);
        std::int64_t skip = body;
        if (TagIs(tag, "RIFF")) {
            std::memcpy(m_header.riffTag, tag, 4);
            m_header.riffSize = size;
            ReadBody(reader, m_header.formType, 4);
            riffSeen = true;
            // RIFF encloses the other chunks, so only its form type is consumed and the walk goes
            // on inside it.
            continue;
        }
        if (TagIs(tag, "fmt ")) {
            std::memcpy(m_header.fmtTag, tag, 4);
            m_header.fmtSize = size;
            std::uint8_t fmt[16];
            // Only the first 16 bytes are used. A shorter chunk leaves the missing fields zero,
            // and anything longer is passed over through skip.
            const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(body, 16));
            std::memset(fmt, 0, sizeof(fmt));
            reader->Read(fmt, n);
            m_header.fmt = {Le16(fmt), Le16(fmt + 2), Le32(fmt + 4), Le32(fmt + 8), Le16(fmt + 12), Le16(fmt + 14)};
            skip = body - n;
        } else if (TagIs(tag, "fact")) {
            std::memcpy(m_header.factTag, tag, 4);
            m_header.factSize = size;
            std::uint8_t count[4] = {};
            const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(body, 4));
            reader->Read(count, n);
            m_header.factSampleCount = Le32(count);
            skip = body - n;
        } else if (TagIs(tag, "data")) {
            std::memcpy(m_header.dataTag, tag, 4);
            m_header.dataSize = static_cast<std::uint32_t>(body);
            QanWavChunk* entry = new QanWavChunk;
            // position has already moved past the 8-byte header, while the entry records where the
            // header begins.
            entry->offset = static_cast<std::int32_t>(position - 8);
            entry->size = static_cast<std::int32_t>(body);
            // Appended at the tail, which keeps the list in file order for play in both
            // directions.
            entry->prev = m_header.last;
            if (m_header.last)
                m_header.last->next = entry;
            else
                m_header.first = entry;
            m_header.last = entry;
        }
        if (skip > 0 && reader->Seek(static_cast<std::int32_t>(skip), 1) != 0)
            break;
        // Stops at a first chunk that is not RIFF, and after a body cut off by the end of the
        // stream, since nothing can follow it.
        if (!riffSeen || body < size)
            break;
    }
    reader->Seek(remembered, 0);
    return true;
}

QanCursor* QanWavDecoder::CreateCursor(QanStreamReader* reader)
{
    // Parsed once for all cursors; later ones share m_header and do not touch the reader here.
    if (m_needsParsing && Parse(reader))
        m_needsParsing = false;
    return new QanWavCursor(this, reader, &m_header);
}

QanWavCursor::QanWavCursor(QanWavDecoder* decoder, QanStreamReader* reader, const QanWavHeader* header)
    : QanCursor(decoder, reader)
{
    // A rejected file leaves m_sampleReader null. The cursor still exists, but it reads 0 bytes,
    // never plays and answers seeks with -1.
    if (!reader || !TagIs(header->riffTag, "RIFF") || !TagIs(header->formType, "WAVE") || !ValidFormat(*header))
        return;
    if (header->fmt.formatTag == 1)
        m_sampleReader = new QanWavPcmReader(reader, header);
    else
        m_sampleReader = new QanWavImaReader(reader, header);
    SetFormat(m_sampleReader->GetFormat());
}

std::int32_t QanWavCursor::Read(void* dst, std::int32_t bytes)
{
    return m_sampleReader ? m_sampleReader->Read(dst, bytes) : 0;
}

bool QanWavCursor::IsPlaying()
{
    return m_sampleReader && m_sampleReader->IsPlaying();
}

int QanWavCursor::Seek(std::int32_t frame)
{
    return m_sampleReader ? m_sampleReader->Seek(frame) : -1;
}

int QanWavCursor::SeekRaw(std::int32_t offset, int origin)
{
    return m_sampleReader ? m_sampleReader->SeekRaw(offset, origin) : -1;
}

std::int32_t QanWavCursor::TellRaw()
{
    return m_sampleReader ? m_sampleReader->TellRaw() : -1;
}

void QanWavCursor::GoToStart()
{
    if (m_sampleReader)
        m_sampleReader->GoToStart();
}

void QanWavCursor::GoToEnd()
{
    if (m_sampleReader)
        m_sampleReader->GoToEnd();
}

// The flag is kept in the sample reader, because that is where the wrap at the end of the data is
// done.
void QanWavCursor::SetLooping(bool looping)
{
    if (m_sampleReader)
        m_sampleReader->SetLooping(looping);
}

void QanWavCursor::SetReverse(bool reverse)
{
    if (m_sampleReader)
        m_sampleReader->SetReverse(reverse);
}

QanDecoder* QanCreateWavDecoder(const void*)
{
    return new QanWavDecoder();
}
