// Musepack through libmpcdec, reading through the cursor's stream reader.
#include <algorithm>
#include <limits>

#include "QanCompressedCursor.h"
#include "qan/QanStream.h"

#include <mpc/mpcdec.h>

namespace {

// 0x4800 is 18432 bytes, or 4608 four-byte samples; the assertion stops the build if the library's
// buffer length or sample type changes.
constexpr std::size_t kDecodeBufferBytes = 0x4800; // MPC_DECODER_BUFFER_LENGTH floats
static_assert(kDecodeBufferBytes == MPC_DECODER_BUFFER_LENGTH * sizeof(MPC_SAMPLE_FORMAT));

QanStreamReader* ReaderOf(mpc_reader* r)
{
    return r ? static_cast<QanStreamReader*>(r->data) : nullptr;
}

mpc_int32_t MpcRead(mpc_reader* r, void* ptr, mpc_int32_t size)
{
    QanStreamReader* reader = ReaderOf(r);
    return reader ? std::max(reader->Read(ptr, size), 0) : 0;
}

// A seek past the end (the library looks for the seek table that a cut file
// no longer holds) stops at the end, so the intact part still opens and plays.
mpc_bool_t MpcSeek(mpc_reader* r, mpc_int32_t offset)
{
    QanStreamReader* reader = ReaderOf(r);
    if (!reader)
        return 0;
    QanStream* stream = reader->GetStream();
    // With a stream of 1000 bytes, a seek to 5000 lands on 1000, which the readers accept as the
    // end. Negative offsets pass through unchanged and are refused by the reader.
    if (stream && offset > 0 && offset > stream->GetSize())
        offset = stream->GetSize();
    return reader->Seek(offset, 0) == 0;
}

mpc_int32_t MpcTell(mpc_reader* r)
{
    QanStreamReader* reader = ReaderOf(r);
    return reader ? reader->Tell() : 0;
}

mpc_int32_t MpcGetSize(mpc_reader* r)
{
    QanStreamReader* reader = ReaderOf(r);
    return reader && reader->GetStream() ? reader->GetStream()->GetSize() : 0;
}

mpc_bool_t MpcCanSeek(mpc_reader*)
{
    return 1;
}

class QanMpcDecoder : public QanDecoder {
public:
    // The value is copied here, so the pointer need not outlive the call; -1 stands for no
    // override.
    explicit QanMpcDecoder(const std::int32_t* rateOverride) : m_rateOverride(rateOverride ? *rateOverride : -1) {}
    QanCursor* CreateCursor(QanStreamReader* reader) override;
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 3; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }

    std::int32_t GetRateOverride() const { return m_rateOverride; }

private:
    std::int32_t m_rateOverride;
};

// Decodes one library frame at a time into a float buffer and hands it out as 16-bit samples
// across as many Read calls as it takes. An open demuxer is the sign of a usable cursor: when any
// step of the constructor fails, m_demux stays null, and Read gives 0 and IsPlaying false.
class QanMpcCursor : public QanCompressedCursor {
public:
    QanMpcCursor(QanMpcDecoder* decoder, QanStreamReader* reader) : QanCompressedCursor(decoder, reader)
    {
        m_callbacks.read = &MpcRead;
        m_callbacks.seek = &MpcSeek;
        m_callbacks.tell = &MpcTell;
        m_callbacks.get_size = &MpcGetSize;
        m_callbacks.canseek = &MpcCanSeek;
        // The library keeps the address of m_callbacks and calls through it on later decodes and
        // seeks, so the cursor must stay at one address while the demuxer is open.
        m_callbacks.data = reader;
        if (!reader)
            return;
        m_buffer = static_cast<MPC_SAMPLE_FORMAT*>(QanAllocBuffer(kDecodeBufferBytes));
        if (!m_buffer)
            return;
        m_demux = mpc_demux_init(&m_callbacks);
        if (!m_demux)
            return;
        mpc_streaminfo info{};
        mpc_demux_get_info(m_demux, &info);
        // Only mono and stereo are accepted; closing the demuxer and clearing the pointer makes
        // the cursor count as not open.
        if (info.channels < 1 || info.channels > 2) {
            mpc_demux_exit(m_demux);
            m_demux = nullptr;
            return;
        }
        // An override changes only the rate that is reported; the samples are not resampled.
        const std::int32_t rateOverride = decoder->GetRateOverride();
        SetFormat({static_cast<std::int32_t>(info.channels),
                   rateOverride > 0 ? rateOverride : static_cast<std::int32_t>(info.sample_freq), 16,
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(mpc_streaminfo_get_length_samples(&info)))});
    }

    ~QanMpcCursor() override
    {
        if (m_demux)
            mpc_demux_exit(m_demux);
        QanFree(m_buffer);
    }

    std::int32_t Read(void* dst, std::int32_t bytes) override
    {
        if (!m_demux || !dst || bytes <= 0)
            return 0;
        std::int16_t* out = static_cast<std::int16_t*>(dst);
        const std::int32_t frameBytes = m_channels * (m_bitsPerSample >> 3);
        // Only whole frames are delivered: in 16-bit stereo a frame is 4 bytes, so a request for
        // 4098 bytes gives at most 1024 frames, or 4096 bytes.
        const std::int32_t wanted = bytes / frameBytes;
        std::int32_t delivered = 0;
        std::int32_t sinceRewind = 0;
        bool rewound = false;
        while (delivered < wanted) {
            // The end is tested before decoding, so a looping cursor can fill one request from the
            // tail and then the start. If the stream yields no frames at all, the first pass
            // rewinds and the second sees sinceRewind still 0 and stops.
            if (m_position >= Length()) {
                // A loop that yields nothing ends the call instead of spinning.
                if (!m_looping || (rewound && sinceRewind == 0) || !RewindToStart())
                    break;
                rewound = true;
                sinceRewind = 0;
                continue;
            }
            if (m_usedFrames >= m_decodedFrames && !DecodeFrame()) {
                // Frames ending before the announced length end the stream.
                m_length = static_cast<std::int32_t>(m_position);
                continue;
            }
            std::int32_t n = std::min(wanted - delivered, m_decodedFrames - m_usedFrames);
            // Takes the smallest of what is still wanted, what is left in the buffer and what
            // remains of the length, so samples decoded past the announced length are never
            // delivered.
            n = static_cast<std::int32_t>(std::min<std::uint32_t>(static_cast<std::uint32_t>(n), Length() - m_position));
            const MPC_SAMPLE_FORMAT* from = m_buffer + static_cast<std::ptrdiff_t>(m_usedFrames) * m_channels;
            std::int16_t* to = out + static_cast<std::ptrdiff_t>(delivered) * m_channels;
            for (std::int32_t i = 0; i < n * m_channels; ++i)
                to[i] = QanFloatToS16(from[i]);
            m_usedFrames += n;
            m_position += static_cast<std::uint32_t>(n);
            delivered += n;
            sinceRewind += n;
        }
        return delivered * frameBytes;
    }

private:
    bool IsOpen() const override { return m_demux != nullptr; }

    bool RewindToStart() override
    {
        // The state changes only if the library's seek succeeds. The buffer counts are cleared
        // because the samples still held belong to the old position; without that, they would be
        // played after the rewind.
        if (mpc_demux_seek_sample(m_demux, 0) != MPC_STATUS_OK)
            return false;
        m_position = 0;
        m_decodedFrames = 0;
        m_usedFrames = 0;
        return true;
    }

    // Decodes the next frame into the buffer; false at the end of the stream.
    bool DecodeFrame()
    {
        for (;;) {
            mpc_frame_info frame{};
            frame.buffer = m_buffer;
            // The library reports the end of the stream by setting bits to -1 while the status is
            // still OK, so both have to be checked.
            if (mpc_demux_decode(m_demux, &frame) != MPC_STATUS_OK || frame.bits == -1)
                return false;
            // A frame may decode without giving samples, which is not the end, so the next one is
            // tried.
            if (frame.samples == 0)
                continue;
            // The library counts samples per channel, so the cap is the buffer length divided by
            // the channels: 4608 / 2 = 2304 frames in stereo. This keeps Read inside m_buffer.
            m_decodedFrames = static_cast<std::int32_t>(
                std::min<std::uint32_t>(frame.samples, MPC_DECODER_BUFFER_LENGTH / static_cast<std::uint32_t>(m_channels)));
            m_usedFrames = 0;
            return true;
        }
    }

    // Frames held in m_buffer and how many of them Read has handed out; when the two are equal,
    // the next frame must be decoded.
    std::int32_t m_decodedFrames = 0;
    std::int32_t m_usedFrames = 0;
    mpc_demux* m_demux = nullptr;
    mpc_reader m_callbacks{};
    MPC_SAMPLE_FORMAT* m_buffer = nullptr;
};

QanCursor* QanMpcDecoder::CreateCursor(QanStreamReader* reader)
{
    // A cursor is returned even when the stream could not be opened; it then simply delivers
    // nothing.
    return new QanMpcCursor(this, reader);
}

} // namespace

QanDecoder* QanCreateMpcDecoder(const void* rateOverride)
{
    return new QanMpcDecoder(static_cast<const std::int32_t*>(rateOverride));
}
