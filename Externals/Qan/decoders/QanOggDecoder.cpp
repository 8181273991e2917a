// Ogg Vorbis through libvorbisfile, reading the cursor's stream reader
// through callbacks. Opening reads at most kOpenInputBudget bytes: a stream
// whose headers (and the scan for its length) need more is refused, so a
// damaged file cannot keep the open busy.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "QanOggCursor.h"
#include "qan/QanStream.h"

namespace {

// 4 << 20 is 4194304 bytes, counted over every read made while the stream is being opened.
constexpr std::int64_t kOpenInputBudget = 4 << 20;

// Gives libvorbisfile its data and returns whole items of size bytes, as fread does. A budget of
// zero or more caps the request and shrinks by what was read. Once it reaches 0 the library is
// told 0, which it takes as the end of the data. A negative budget means no limit.
size_t SourceRead(void* buffer, size_t size, size_t count, void* data)
{
    auto* source = static_cast<QanOggReaderSource*>(data);
    if (size == 0 || count == 0)
        return 0;
    // The reader counts in 32 bits, so a larger request is cut here; the library copes with short
    // reads.
    std::int64_t wanted = static_cast<std::int64_t>(std::min<size_t>(size * count, std::numeric_limits<std::int32_t>::max()));
    if (source->budget >= 0)
        wanted = std::min(wanted, source->budget);
    if (wanted <= 0)
        return 0;
    const std::int32_t n = source->reader->Read(buffer, static_cast<std::int32_t>(wanted));
    if (n <= 0)
        return 0;
    if (source->budget >= 0)
        source->budget -= n;
    return static_cast<size_t>(n) / size;
}

// The library's offsets count from where the Ogg data begins, the reader's from the start of its
// stream. With start 100 and size 1000, a seek to SEEK_END with offset 0 gives target 1000 and
// moves the reader to 1100. Targets outside 0 to size are refused without moving the reader.
int SourceSeek(void* data, ogg_int64_t offset, int whence)
{
    auto* source = static_cast<QanOggReaderSource*>(data);
    std::int64_t target = offset;
    if (whence == SEEK_CUR)
        target += source->reader->Tell() - source->start;
    else if (whence == SEEK_END)
        target += source->size;
    if (target < 0 || target > source->size)
        return -1;
    return source->reader->Seek(static_cast<std::int32_t>(source->start + target), 0) == 0 ? 0 : -1;
}

long SourceTell(void* data)
{
    auto* source = static_cast<QanOggReaderSource*>(data);
    return static_cast<long>(source->reader->Tell() - source->start);
}

// Keeps no state of its own. There is no fixed format to report, because each cursor learns its
// format from the stream's headers.
class QanOggDecoder : public QanDecoder {
public:
    QanCursor* CreateCursor(QanStreamReader* reader) override;
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 2; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }
};

} // namespace

QanOggCursor::QanOggCursor(QanDecoder* decoder, QanStreamReader* reader) : QanCompressedCursor(decoder, reader)
{
    if (!reader)
        return;
    m_source.reader = reader;
    m_source.start = reader->Tell();
    m_source.size = (reader->GetStream() ? reader->GetStream()->GetSize() : 0) - m_source.start;
    if (m_source.start < 0 || m_source.size <= 0)
        return;
    m_source.budget = kOpenInputBudget;
    // The null entry is the close callback: ov_clear then leaves the reader alone, and the cursor
    // does not close what it was handed.
    const ov_callbacks callbacks{&SourceRead, &SourceSeek, nullptr, &SourceTell};
    // When opening fails the library has already released what it set up, so m_open is not set and
    // Close will not call ov_clear on m_file.
    if (ov_open_callbacks(&m_source, &m_file, nullptr, 0, callbacks) != 0)
        return;
    // The budget is for opening only; -1 lifts it, otherwise playback would stop once the rest of
    // the budget was used.
    m_source.budget = -1;
    m_open = true;
    const vorbis_info* info = ov_info(&m_file, -1);
    const ogg_int64_t length = ov_pcm_total(&m_file, -1);
    if (!info || info->channels <= 0 || info->rate <= 0 || length < 0) {
        Close();
        return;
    }
    // The cursor starts out as 16-bit. Rate and length are capped at the 32-bit maximum, since a
    // plain cast could turn a huge value negative.
    SetFormat({info->channels, static_cast<std::int32_t>(std::min<long>(info->rate, std::numeric_limits<std::int32_t>::max())),
               16, static_cast<std::int32_t>(std::min<ogg_int64_t>(length, std::numeric_limits<std::int32_t>::max()))});
}

QanOggCursor::~QanOggCursor()
{
    Close();
}

// Takes a count of samples over all channels and returns frames. A request that ends inside a
// frame is rounded down: 7 values in stereo give 3 frames, or 12 bytes.
std::int32_t QanOggCursor::ReadShorts(char* dst, std::int32_t values)
{
    const std::int32_t frameBytes = 2 * m_channels;
    const std::int32_t wanted = values / m_channels * frameBytes;
    std::int32_t got = 0;
    while (got < wanted) {
        int section = 0;
        // One call returns at most what the library has decoded so far, hence the loop. The
        // arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
        const long n = ov_read(&m_file, dst + got, wanted - got, 0, 2, 1, &section);
        if (n == OV_HOLE)
            continue; // a gap in the data: decoding goes on after it
        if (n <= 0)
            break;
        got += static_cast<std::int32_t>(n);
    }
    return got / frameBytes;
}

std::int32_t QanOggCursor::ReadFloats(float* dst, std::int32_t values)
{
    const std::int32_t wanted = values / m_channels;
    std::int32_t frames = 0;
    while (frames < wanted) {
        float** channels = nullptr;
        int section = 0;
        // The library owns the sample arrays and they last only until its next call, so they are
        // copied out at once.
        const long n = ov_read_float(&m_file, &channels, wanted - frames, &section);
        if (n == OV_HOLE)
            continue;
        if (n <= 0)
            break;
        // The library gives each channel on its own; the cursor interleaves.
        const vorbis_info* info = ov_info(&m_file, -1);
        // A chained stream can change its channel count between sections, while the cursor's
        // format stays fixed. Missing channels are filled with silence and extra ones are dropped.
        const std::int32_t streamChannels = info ? info->channels : m_channels;
        for (long i = 0; i < n; ++i)
            for (std::int32_t c = 0; c < m_channels; ++c)
                dst[static_cast<std::ptrdiff_t>(frames + i) * m_channels + c] =
                    c < streamChannels ? channels[c][i] : 0.0f;
        frames += static_cast<std::int32_t>(n);
    }
    return frames;
}

std::int32_t QanOggCursor::Read(void* dst, std::int32_t bytes)
{
    if (!m_open || !dst || bytes <= 0 || m_channels <= 0)
        return 0;
    // A depth of 32 bits means float output; any other depth goes through the 16-bit path.
    const bool floats = m_bitsPerSample == 32;
    const std::int32_t frames =
        floats ? ReadFloats(static_cast<float*>(dst), bytes / 4) : ReadShorts(static_cast<char*>(dst), bytes / 2);
    m_position += static_cast<std::uint32_t>(frames);
    // A stream whose pages end before the announced length ends there.
    if (frames == 0 && bytes / (m_channels * (floats ? 4 : 2)) > 0 && m_position < Length())
        m_length = static_cast<std::int32_t>(m_position);
    // The wrap happens after the last frames are handed out, so a call can return short and the
    // next one starts from the beginning.
    if (m_looping && (frames == 0 || m_position == Length()))
        Seek(0);
    return frames * m_channels * (m_bitsPerSample >> 3);
}

bool QanOggCursor::RewindToStart()
{
    if (ov_pcm_seek(&m_file, 0) != 0)
        return false;
    m_position = 0;
    return true;
}

// Clearing m_open makes a second call harmless: the constructor may close a stream it rejects and
// the destructor calls this again.
void QanOggCursor::Close()
{
    if (m_open)
        ov_clear(&m_file);
    m_open = false;
}

QanCursor* QanOggDecoder::CreateCursor(QanStreamReader* reader)
{
    return new QanOggCursor(this, reader);
}

QanDecoder* QanCreateOggDecoder(const void*)
{
    return new QanOggDecoder();
}
