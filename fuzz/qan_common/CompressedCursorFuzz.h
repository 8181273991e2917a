/*
 * A decoder from the given factory reads the input through a memory stream, first in slices sized
 * by the last byte, then looping in full buffers after a rewind. The stream refers to the caller's
 * bytes, which must outlive the call.
 */
#pragma once
// Shared body of the compressed-format cursor fuzzers: the library reading
// through the stream reader, reads to the end, the rewind and looping reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qan/QanDecoder.h"
#include "qan/QanStream.h"

inline int FuzzCompressedCursor(const std::uint8_t* data, std::size_t size, QanDecoderFactory factory)
{
    if (size > (1u << 18))
        return 0;
    QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size), 1, 0};
    QanStream* stream = QanCreateMemoryStream(&descriptor);
    QanDecoder* decoder = factory(nullptr);
    QanStreamReader* reader = stream->CreateReader();
    QanCursor* cursor = decoder->CreateCursor(reader);
    if (cursor && !cursor->HasEmptyFormat()) {
        std::vector<std::uint8_t> buffer(8192);
        // Between 4 and 7399 bytes (4 + 255 * 29), so a slice fits the 8192-byte buffer.
        const std::int32_t slice = 4 + (size ? data[size - 1] : 0) * 29;
        int reads = 0;
        // Stops at 2000 reads, or sooner when a read returns nothing.
        while (cursor->IsPlaying() && reads++ < 2000)
            if (cursor->Read(buffer.data(), slice) <= 0)
                break;
        cursor->Seek(0);
        cursor->SetLooping(true);
        for (int i = 0; i < 16; ++i)
            cursor->Read(buffer.data(), 8192);
        cursor->IsPlaying();
        cursor->Seek(100);
    }
    // Teardown runs from user to used: cursor, reader, decoder, stream.
    decoder->DestroyCursor(cursor);
    stream->DestroyReader(reader);
    delete decoder;
    delete stream;
    return 0;
}
