/*
 * Declares the parsed form of a WAV file and the classes that play it. QanWavDecoder owns the
 * header and its chunk list, and QanWavCursor passes calls on to the sample reader it owns. That
 * reader is one of two kinds behind a common base, which holds the format, the direction and loop
 * flags, and the place in the chunk list. Readers keep pointers into the decoder's header, so
 * cursors have to be destroyed before their decoder.
 */
#pragma once
// WAV (RIFF/WAVE) decoding: the chunk parser shared by a data object's
// cursors and the two sample readers, 8/16/24/32-bit PCM and IMA ADPCM.

#include <cstdint>

#include "qan/QanDecoder.h"

class QanStreamReader;

// A node of the decoder's list of data chunks, linked both ways so that reverse play can step to
// the chunk before.
struct QanWavChunk : QanAllocated {
    std::int32_t offset = 0; // file offset of the chunk's header
    std::int32_t size = 0;   // data bytes, limited to what the stream holds
    QanWavChunk* next = nullptr;
    QanWavChunk* prev = nullptr;
};

// The parser fills this by position from a braced list, so the order of the members must match the
// order of the values there.
struct QanWavFmt {
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t sampleRate;
    std::uint32_t byteRate;
    // One frame for PCM, but a whole compressed block for ADPCM.
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
};

// Zeroed before each parse, so the tag of a chunk that was not found stays zero and fails the
// comparison with its name. If a kind of chunk occurs more than once, its fields describe the last
// one read, while the list keeps every data chunk.
struct QanWavHeader {
    char riffTag[4];
    std::uint32_t riffSize;
    char formType[4];
    char fmtTag[4];
    std::uint32_t fmtSize;
    QanWavFmt fmt;
    char dataTag[4];
    // Limited to the bytes the stream holds, unlike the other sizes here, which are kept as the
    // file states them.
    std::uint32_t dataSize;
    char factTag[4];
    std::uint32_t factSize;
    std::uint32_t factSampleCount;
    QanWavChunk* first;
    QanWavChunk* last;
};

// Common part of the two readers. Read counts in bytes, Seek in frames. The reader and the header
// are borrowed, and both must outlive the object.
class QanWavSampleReader : public QanAllocated {
public:
    QanWavSampleReader(QanStreamReader* reader, const QanWavHeader* header);
    virtual ~QanWavSampleReader() = default;
    virtual std::int32_t Read(void* dst, std::int32_t bytes) = 0;
    virtual int Seek(std::int32_t frame) = 0;
    virtual int SeekRaw(std::int32_t offset, int origin);
    virtual std::int32_t TellRaw();
    virtual void GoToStart() = 0;
    virtual void GoToEnd() = 0;
    virtual bool IsPlaying() = 0;
    // Changing the flag is enough for PCM, whose m_position is valid in both directions; the IMA
    // reader overrides this because it holds decoded frames.
    virtual void SetReverse(bool reverse) { m_reverse = reverse; }
    void NextChunk(bool reverse);
    bool HasNextChunk(bool reverse) const;

    void SetLooping(bool looping) { m_looping = looping; }
    // All zero when the constructor of the IMA reader gave up early.
    QanSoundFormat GetFormat() const { return {m_channels, m_sampleRate, m_bitsPerSample, m_length}; }

protected:
    QanStreamReader* m_reader;
    const QanWavHeader* m_header;
    QanWavChunk* m_current = nullptr;
    QanWavChunk* m_first;
    QanWavChunk* m_last;
    std::int32_t m_channels = 0;
    std::int32_t m_sampleRate = 0;
    std::int32_t m_bitsPerSample = 0;
    std::int32_t m_length = 0;
    std::int32_t m_position = 0;  // byte offset inside the current chunk's data
    std::int32_t m_chunkSize = 0; // size of the current chunk (0 without one)
    bool m_looping = false;
    bool m_reverse = false;
    // Stream offsets of the first data chunk's bytes, with the end exclusive. The IMA reader plays
    // between these two.
    std::int32_t m_dataStart = 0;
    std::int32_t m_dataEnd = 0;
};

class QanWavPcmReader : public QanWavSampleReader {
public:
    QanWavPcmReader(QanStreamReader* reader, const QanWavHeader* header);
    std::int32_t Read(void* dst, std::int32_t bytes) override;
    int Seek(std::int32_t frame) override;
    void GoToStart() override;
    void GoToEnd() override;
    bool IsPlaying() override;

private:
    // m_position counts down to 0 in reverse and up to the chunk size going forward.
    bool ChunkFinished() const { return m_reverse ? m_position <= 0 : m_position >= m_chunkSize; }

    std::int32_t m_blockAlign;
};

// Its place in the sound is the reader's own position together with m_usedFrames; the base's
// m_position is not kept up to date here.
class QanWavImaReader : public QanWavSampleReader {
public:
    QanWavImaReader(QanStreamReader* reader, const QanWavHeader* header);
    ~QanWavImaReader() override;
    std::int32_t Read(void* dst, std::int32_t bytes) override;
    int Seek(std::int32_t frame) override;
    void GoToStart() override;
    void GoToEnd() override;
    bool IsPlaying() override;
    void SetReverse(bool reverse) override;

    std::int32_t GetSamplesPerBlock() const { return m_samplesPerBlock; }

private:
    void DecodeBlock();
    bool AtEndOfData();

    // One block of interleaved frames, already in play order.
    std::int16_t* m_decoded = nullptr;
    std::uint8_t* m_raw = nullptr;
    std::int32_t m_blockAlign;
    std::int32_t m_samplesPerBlock = 0;
    std::int32_t m_decodedFrames = 0;
    // Frames of the block already handed out, from 0 to m_decodedFrames; when the two are equal,
    // Read decodes the next block.
    std::int32_t m_usedFrames = 0;
};

// Shares one parsed header among its cursors and frees the chunk list when it is destroyed.
class QanWavDecoder : public QanDecoder {
public:
    QanWavDecoder() = default;
    ~QanWavDecoder() override;
    QanCursor* CreateCursor(QanStreamReader* reader) override;
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 1; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }

    const QanWavHeader& GetHeader() const { return m_header; }

private:
    bool Parse(QanStreamReader* reader);
    void FreeChunks();

    QanWavHeader m_header{};
    // True until a parse succeeds, and again after FreeChunks.
    bool m_needsParsing = true;
};

class QanWavCursor : public QanCursor {
public:
    QanWavCursor(QanWavDecoder* decoder, QanStreamReader* reader, const QanWavHeader* header);
    ~QanWavCursor() override { delete m_sampleReader; }
    std::int32_t Read(void* dst, std::int32_t bytes) override;
    bool IsPlaying() override;
    int Seek(std::int32_t frame) override;
    int SeekRaw(std::int32_t offset, int origin) override;
    std::int32_t TellRaw() override;
    void GoToStart() override;
    void GoToEnd() override;
    void SetLooping(bool looping) override;
    void SetReverse(bool reverse) override;

    QanWavSampleReader* GetSampleReader() const { return m_sampleReader; }

private:
    // Owned by the cursor; null when the header was rejected, so users of GetSampleReader must
    // check for that.
    QanWavSampleReader* m_sampleReader = nullptr;
};
