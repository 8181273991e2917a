// WAV files from arbitrary bytes: the chunk parse, then PCM or IMA ADPCM
// reads forward, in reverse and looping, seeks, on two cursors sharing the
// parsed header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qan/QanDecoder.h"
#include "qan/QanStream.h"

// Wraps the input in a memory stream and makes a fresh reader and cursor in each of two rounds,
// while the stream and decoder persist, so the second round meets what the first left in them. The
// last input byte sets the read size and the raw seek offset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size), 1, 0};
    QanStream* stream = QanCreateMemoryStream(&descriptor);
    QanDecoder* decoder = QanCreateWavDecoder(nullptr);
    const std::uint8_t knob = size ? data[size - 1] : 0;
    std::vector<std::uint8_t> buffer(4096 + 64);
    for (int round = 0; round < 2; ++round) {
        QanStreamReader* reader = stream->CreateReader();
        QanCursor* cursor = decoder->CreateCursor(reader);
        if (cursor && !cursor->HasEmptyFormat()) {
            // Ranges from 1 to 3844, mostly not a whole number of samples: a knob of 5 gives 306.
            // The second round adds 1 in reverse, still within the 4160-byte buffer.
            const std::int32_t slice = 1 + (knob & 0x3F) * 61;
            int reads = 0;
            // The cap ends the loop even if the cursor goes on playing and returning data.
            while (cursor->IsPlaying() && reads++ < 4096)
                if (cursor->Read(buffer.data(), slice) <= 0)
                    break;
            cursor->SetReverse(true);
            cursor->GoToEnd();
            for (int i = 0; i < 64 && cursor->IsPlaying(); ++i)
                cursor->Read(buffer.data(), slice + round);
            const QanSoundFormat format = cursor->GetFormat();
            cursor->Seek(format.length / 2);
            cursor->Read(buffer.data(), 4096);
            cursor->SetReverse(false);
            cursor->SetLooping(true);
            // Starts at the last position so that looping reads wrap almost at once; a zero length
            // starts at 0.
            cursor->Seek(format.length > 0 ? format.length - 1 : 0);
            for (int i = 0; i < 8; ++i)
                cursor->Read(buffer.data(), 4096);
            cursor->SetReverse(true);
            for (int i = 0; i < 8; ++i)
                cursor->Read(buffer.data(), 4096);
            cursor->SeekRaw(knob, 1);
            cursor->TellRaw();
            cursor->Read(buffer.data(), 4096);
            cursor->GoToStart();
            cursor->Read(buffer.data(), 4096);
        }
        // The cursor goes before the reader it was created on.
        decoder->DestroyCursor(cursor);
        stream->DestroyReader(reader);
    }
    delete decoder;
    delete stream;
    return 0;
}
