#pragma once
// A decoder belongs to one sound data object and knows its format; for every
// emitter playing the data it creates a cursor over the emitter's stream
// reader, which delivers interleaved samples on demand.
//
// Decoder kinds, which are also the factory indices: 0 raw PCM, 1 WAV,
// 2 Ogg Vorbis, 3 Musepack, 4 interactive music.

#include <cstdint>

#include "qan/QanAllocated.h"
#include "qan/QanSoundFormat.h"

class QanCursor;
class QanStreamReader;

class QanDecoder : public QanAllocated {
public:
    virtual ~QanDecoder() = default;
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    virtual QanCursor* CreateCursor(QanStreamReader* reader) = 0;
    // Destroys and frees the cursor; null is ignored.
    virtual void DestroyCursor(QanCursor* cursor) = 0;
    virtual std::int32_t GetKind() = 0;
    // A format known without reading the stream, or null.
    virtual const QanSoundFormat* GetFixedFormat() = 0;
    virtual void Reserved2() {}
};

class QanCursor : public QanAllocated {
public:
    QanCursor(QanDecoder* decoder, QanStreamReader* reader) : m_decoder(decoder), m_reader(reader) {}
    virtual ~QanCursor() = default;
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    // Writes interleaved samples; gives the bytes written, fewer than asked
    // when the data ends or a loop point is reached within the call.
    virtual std::int32_t Read(void* dst, std::int32_t bytes) = 0;
    virtual std::int32_t ReadBuffer(void** buffer, std::int32_t bytes) { return Read(*buffer, bytes); }
    // Data remains (after looping).
    virtual bool IsPlaying() = 0;
    virtual void Restart() { Seek(0); }
    virtual std::int32_t GetRewindLimit() { return 0; }
    virtual void Rewind(std::int32_t) {}
    // 0, or −1 when the frame cannot be reached.
    virtual int Seek(std::int32_t frame) = 0;
    virtual int SeekRaw(std::int32_t, int) { return -1; }
    virtual void GoToStart() {}
    virtual void GoToEnd() {}
    virtual void SetLooping(bool looping) { m_looping = looping; }
    virtual void SetReverse(bool) {}
    virtual std::int32_t TellRaw() { return -1; }
    virtual QanStreamReader* GetReader() { return m_reader; }
    virtual bool IsInMemory() { return false; }

    QanSoundFormat GetFormat() const { return {m_channels, m_sampleRate, m_bitsPerSample, m_length}; }
    // All four format values 0: the cursor cannot be played.
    bool HasEmptyFormat() const
    {
        return m_channels == 0 && m_sampleRate == 0 && m_bitsPerSample == 0 && m_length == 0;
    }
    QanDecoder* GetDecoder() const { return m_decoder; }
    bool IsLooping() const { return m_looping; }

protected:
    void SetFormat(const QanSoundFormat& format)
    {
        m_channels = format.channels;
        m_sampleRate = format.sampleRate;
        m_bitsPerSample = format.bitsPerSample;
        m_length = format.length;
    }

    std::int32_t m_channels = 0;
    std::int32_t m_sampleRate = 0;
    std::int32_t m_bitsPerSample = 0;
    std::int32_t m_length = 0;
    QanDecoder* m_decoder;
    QanStreamReader* m_reader;
    bool m_looping = false;
};

// Decoder factories, registered by the engine at the indices of their kinds.
using QanDecoderFactory = QanDecoder* (*)(const void* argument);
// Argument: a QanSoundFormat (the samples' fixed format) or null.
QanDecoder* QanCreateRawDecoder(const void* format);
// Argument ignored.
QanDecoder* QanCreateWavDecoder(const void* argument);
// Argument ignored.
QanDecoder* QanCreateOggDecoder(const void* argument);
// Argument: a signed 32-bit sample rate override, or null.
QanDecoder* QanCreateMpcDecoder(const void* rateOverride);
// Interactive music; argument ignored.
QanDecoder* QanCreateMusicDecoder(const void* argument);

// A decoder library's float sample as signed 16 bits: s × 32768 truncated
// toward zero and saturated; NaN gives 0.
std::int16_t QanFloatToS16(float sample);
