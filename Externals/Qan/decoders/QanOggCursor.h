#pragma once
// The Ogg Vorbis cursor: libvorbisfile over the cursor's stream reader.
// Interleaved 16-bit samples, or interleaved floats when the cursor's bits
// per sample are 32.
#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "QanCompressedCursor.h"

class QanStreamReader;

// The stream reader seen by libvorbisfile: the bytes from where the cursor
// was created to the stream's end.
struct QanOggReaderSource {
    QanStreamReader* reader = nullptr;
    std::int64_t start = 0;
    std::int64_t size = 0;
    // Bytes the open may still read; negative: no limit.
    std::int64_t budget = -1;
};

class QanOggCursor : public QanCompressedCursor {
public:
    QanOggCursor(QanDecoder* decoder, QanStreamReader* reader);
    ~QanOggCursor() override;

    std::int32_t Read(void* dst, std::int32_t bytes) override;

protected:
    bool IsOpen() const override { return m_open; }
    bool RewindToStart() override;

private:
    // Frames decoded into dst, at most values ÷ channels of them.
    std::int32_t ReadShorts(char* dst, std::int32_t values);
    std::int32_t ReadFloats(float* dst, std::int32_t values);
    void Close();

    QanOggReaderSource m_source;
    OggVorbis_File m_file{};
    bool m_open = false;
};
