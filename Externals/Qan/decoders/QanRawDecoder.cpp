// Raw PCM: headerless sample bytes in a format fixed at creation. A sound
// held in memory is handed out in place, without copying.
#include <algorithm>
#include <limits>

#include "qan/QanDecoder.h"
#include "qan/QanStream.h"

namespace {

// Copies the format it is given, so the caller's structure need not outlive the constructor.
// GetFixedFormat returns a pointer to that copy, which lives as long as the decoder.
class QanRawDecoder : public QanDecoder {
public:
    explicit QanRawDecoder(const QanSoundFormat* format)
    {
        if (format)
            m_format = *format;
    }
    QanCursor* CreateCursor(QanStreamReader* reader) override;
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 0; }
    const QanSoundFormat* GetFixedFormat() override { return &m_format; }

private:
    QanSoundFormat m_format{};
};

class QanRawCursor : public QanCursor {
public:
    QanRawCursor(QanDecoder* decoder, QanStreamReader* reader, const QanSoundFormat& format)
        : QanCursor(decoder, reader)
    {
        SetFormat(format);
    }

    // Fills the request across loop points. With a looping sound of 100 bytes, a request for 250
    // is served as 100, 100 and 50. A read that gives nothing ends the call, so an empty sound
    // cannot spin here.
    std::int32_t Read(void* dst, std::int32_t bytes) override
    {
        if (!m_reader || !dst)
            return 0;
        std::uint8_t* out = static_cast<std::uint8_t*>(dst);
        std::int32_t done = 0;
        while (done < bytes) {
            const std::int32_t n = m_reader->Read(out + done, bytes - done);
            if (n <= 0)
                break;
            done += n;
            if (m_looping && m_reader->IsEnd() && m_reader->Seek(0, 0) != 0)
                break;
        }
        return done;
    }

    std::int32_t ReadBuffer(void** buffer, std::int32_t bytes) override
    {
        if (!m_reader || !buffer)
            return 0;
        // Without memory to point into, *buffer must already point to storage for the requested
        // bytes, because Read writes there.
        if (!m_reader->IsInMemory())
            return Read(*buffer, bytes);
        // One in-place result is a single run of memory and cannot cross the loop point, so a
        // looping sound may return fewer bytes than asked; the rewind below serves the next call.
        const std::int32_t n = m_reader->ReadInPlace(buffer, bytes);
        if (m_looping && m_reader->IsEnd())
            m_reader->Seek(0, 0);
        return n;
    }

    // Also rewinds a looping sound that stands at its end, so asking can move the reader.
    bool IsPlaying() override
    {
        if (!m_reader)
            return false;
        if (m_looping && m_reader->IsEnd())
            Seek(0);
        return !m_reader->IsEnd();
    }

    int Seek(std::int32_t frame) override
    {
        // A frame equal to m_length is accepted and means the end of the sound.
        if (!m_reader || frame < 0 || frame > m_length)
            return -1;
        // Frame 1000 of 16-bit stereo is byte 4000. The product is taken in 64 bits so that it can
        // be checked before it is narrowed.
        const std::int64_t offset = static_cast<std::int64_t>(frame) * m_channels * (m_bitsPerSample >> 3);
        if (offset < 0 || offset > std::numeric_limits<std::int32_t>::max())
            return -1;
        // The reader's answer is passed on: a frame beyond the bytes the
        // stream holds is not reported as reached.
        return m_reader->Seek(static_cast<std::int32_t>(offset), 0) == 0 ? 0 : -1;
    }

    bool IsInMemory() override { return m_reader && m_reader->IsInMemory(); }
};

QanCursor* QanRawDecoder::CreateCursor(QanStreamReader* reader)
{
    return new QanRawCursor(this, reader, m_format);
}

} // namespace

QanDecoder* QanCreateRawDecoder(const void* format)
{
    return new QanRawDecoder(static_cast<const QanSoundFormat*>(format));
}

// Scales by 32768 and saturates: 0.5 gives 16384, -1.0 gives -32768, and 1.0 would give 32768, so
// it is held at 32767. The limits are tested before the cast because converting an out-of-range
// float to an integer is undefined.
std::int16_t QanFloatToS16(float sample)
{
    const float scaled = sample * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    // NaN fails both comparisons above and is the only value unequal to itself; it becomes
    // silence.
    if (scaled != scaled)
        return 0;
    return static_cast<std::int16_t>(scaled);
}
