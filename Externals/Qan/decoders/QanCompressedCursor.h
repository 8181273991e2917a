#pragma once
// Base of the cursors over decoder libraries (Ogg Vorbis, Musepack): the
// position counts frames delivered since the start or the last rewind, only
// frame 0 can be sought, and a looping cursor found at its end rewinds.
#include <cstdint>

#include "qan/QanDecoder.h"

class QanCompressedCursor : public QanCursor {
public:
    using QanCursor::QanCursor;

    bool IsPlaying() override
    {
        if (!IsOpen())
            return false;
        if (m_position < Length())
            return true;
        if (!m_looping)
            return false;
        Seek(0);
        return m_position < Length();
    }

    int Seek(std::int32_t frame) override
    {
        if (!IsOpen() || frame != 0)
            return -1;
        return RewindToStart() ? 0 : -1;
    }

protected:
    virtual bool IsOpen() const = 0;
    // Back to the first frame; position 0 on success.
    virtual bool RewindToStart() = 0;
    std::uint32_t Length() const { return static_cast<std::uint32_t>(m_length); }

    std::uint32_t m_position = 0;
};
