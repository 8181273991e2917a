// Ogg Vorbis through stb_vorbis. The library reads a FILE; the FILE here is
// a cookie stream over the cursor's stream reader (seeks become reader seeks
// from the start, the end of file is a read that gives no byte), opened as a
// section of the stream's size so that the library never seeks from the end.
#include <stdio.h>

#include <algorithm>
#include <limits>

#include "QanCompressedCursor.h"
#include "qan/QanStream.h"

// The library is linked from the distribution; its header declares only.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

ssize_t CookieRead(void* cookie, char* buffer, size_t size)
{
    QanStreamReader* reader = static_cast<QanStreamReader*>(cookie);
    if (!reader || size == 0)
        return 0;
    const std::int32_t n = reader->Read(
        buffer, static_cast<std::int32_t>(std::min<size_t>(size, std::numeric_limits<std::int32_t>::max())));
    return n > 0 ? n : 0;
}

int CookieSeek(void* cookie, off64_t* offset, int whence)
{
    QanStreamReader* reader = static_cast<QanStreamReader*>(cookie);
    if (!reader)
        return -1;
    std::int64_t target = *offset;
    if (whence == SEEK_CUR)
        target += reader->Tell();
    else if (whence == SEEK_END)
        target += reader->GetStream() ? reader->GetStream()->GetSize() : 0;
    if (target < 0 || target > std::numeric_limits<std::int32_t>::max())
        return -1;
    if (reader->Seek(static_cast<std::int32_t>(target), 0) != 0)
        return -1;
    *offset = target;
    return 0;
}

FILE* OpenReaderFile(QanStreamReader* reader)
{
    cookie_io_functions_t functions{};
    functions.read = &CookieRead;
    functions.seek = &CookieSeek;
    return fopencookie(reader, "rb", functions);
}

class QanOggDecoder : public QanDecoder {
public:
    ~QanOggDecoder() override
    {
        if (m_handle)
            stb_vorbis_close(m_handle);
    }
    QanCursor* CreateCursor(QanStreamReader* reader) override;
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 2; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }

private:
    stb_vorbis* m_handle = nullptr;
};

class QanOggCursor : public QanCompressedCursor {
public:
    QanOggCursor(QanDecoder* decoder, QanStreamReader* reader) : QanCompressedCursor(decoder, reader)
    {
        if (!reader)
            return;
        const std::int64_t start = reader->Tell();
        const std::int64_t size = reader->GetStream() ? reader->GetStream()->GetSize() : 0;
        if (start < 0 || size - start <= 0)
            return;
        m_file = OpenReaderFile(reader);
        if (!m_file)
            return;
        int error = 0;
        m_handle = stb_vorbis_open_file_section(m_file, 0, &error, nullptr, static_cast<unsigned>(size - start));
        if (!m_handle)
            return;
        const stb_vorbis_info info = stb_vorbis_get_info(m_handle);
        const unsigned int length = stb_vorbis_stream_length_in_samples(m_handle);
        if (info.channels <= 0) {
            stb_vorbis_close(m_handle);
            m_handle = nullptr;
            return;
        }
        SetFormat({info.channels, static_cast<std::int32_t>(info.sample_rate), 16,
                   static_cast<std::int32_t>(std::min<unsigned>(length, std::numeric_limits<std::int32_t>::max()))});
    }

    ~QanOggCursor() override
    {
        if (m_handle)
            stb_vorbis_close(m_handle);
        if (m_file)
            fclose(m_file);
    }

    std::int32_t Read(void* dst, std::int32_t bytes) override
    {
        if (!m_handle || !dst || bytes <= 0)
            return 0;
        int frames;
        if (m_bitsPerSample == 32)
            frames = stb_vorbis_get_samples_float_interleaved(m_handle, m_channels, static_cast<float*>(dst), bytes / 4);
        else
            frames = stb_vorbis_get_samples_short_interleaved(m_handle, m_channels, static_cast<short*>(dst), bytes / 2);
        m_position += static_cast<std::uint32_t>(frames);
        // A stream whose pages end before the announced length ends there.
        if (frames == 0 && bytes / 2 >= m_channels && m_position < Length())
            m_length = static_cast<std::int32_t>(m_position);
        if (m_looping && (frames == 0 || m_position == Length()))
            Seek(0);
        return frames * m_channels * (m_bitsPerSample >> 3);
    }

private:
    bool IsOpen() const override { return m_handle != nullptr; }
    bool RewindToStart() override
    {
        stb_vorbis_seek_start(m_handle);
        m_position = 0;
        return true;
    }

    FILE* m_file = nullptr;
    stb_vorbis* m_handle = nullptr;
};

QanCursor* QanOggDecoder::CreateCursor(QanStreamReader* reader)
{
    return new QanOggCursor(this, reader);
}

} // namespace

QanDecoder* QanCreateOggDecoder(const void*)
{
    return new QanOggDecoder();
}
