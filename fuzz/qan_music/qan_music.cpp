// Interactive music files from arbitrary bytes: the load, then reads with
// state changes on two cursors sharing the model, and the playlists' draws,
// peeks, rollbacks, position copies and resets on a copy of the set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qan/QanMusic.h"
#include "qan/QanStream.h"

// One decoder over a memory stream serves two rounds, each with its own reader and cursor, so the
// second round meets whatever the first left in the shared model. The last input byte sets the
// read size and shifts the choice of states, playlists and operations.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    // Seeding from the size makes draws through std::rand repeat for the same input.
    std::srand(static_cast<unsigned>(size));
    QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size), 1, 0};
    QanStream* stream = QanCreateMemoryStream(&descriptor);
    QanDecoder* decoder = QanCreateMusicDecoder(nullptr);
    auto* music = static_cast<QanMusicData*>(decoder);
    const std::uint8_t knob = size ? data[size - 1] : 0;
    std::vector<std::uint8_t> buffer(8192);
    for (int round = 0; round < 2; ++round) {
        QanStreamReader* reader = stream->CreateReader();
        auto* cursor = static_cast<QanMusicDecoder*>(decoder->CreateCursor(reader));
        if (!music->IsUnloaded()) {
            std::vector<std::string> names;
            for (const auto& [name, index] : music->Model().stateNames)
                names.push_back(name);
            // At most 4 + 63 * 127 = 8005 bytes, within the 8192-byte buffer.
            const std::int32_t slice = 4 + (knob & 0x3F) * 127;
            // The first pass reads even if the cursor is not playing; later passes need it to be.
            for (int i = 0; i < 200 && (i == 0 || cursor->IsPlaying()); ++i) {
                // Queues a state on passes 3, 20, 37 and so on, while the rewind below falls on
                // passes 40, 81, 122 and 163.
                if (!names.empty() && i % 17 == 3)
                    cursor->QueueState(names[static_cast<std::size_t>(i + knob) % names.size()].c_str());
                if (i % 41 == 40)
                    cursor->Rewind(cursor->GetRewindLimit() / 2);
                cursor->Read(buffer.data(), slice);
            }
            cursor->Restart();
            cursor->Read(buffer.data(), 4096);
            if (cursor->Playlists()) {
                // The operations change this copy; the cursor's own set is just the source for it
                // and for CopyCounters.
                QanPlaylistSet set(*cursor->Playlists());
                const std::int32_t count = set.Count();
                for (int i = 0; i < 64 && count > 0; ++i) {
                    // The remainder keeps p a valid playlist index; with five playlists and a knob
                    // of 0 it goes 0, 2, 4, 1, 3.
                    const std::int32_t p = (i * 7 + knob) % count;
                    switch ((i + knob) % 6) {
                    case 0:
                    case 1:
                        set.GetEntry(p, 0);
                        break;
                    case 2:
                        set.PeekEntry(p);
                        set.GetEntry(p, 2, i);
                        break;
                    case 3:
                        set.Rollback(p);
                        break;
                    case 4:
                        // Wraps to playlist 0 after the last, and with a single playlist both
                        // arguments are the same.
                        set.CopyPosition(p, (p + 1) % count);
                        break;
                    default:
                        set.ResetPlaylist(p);
                        set.CopyCounters(*cursor->Playlists());
                    }
                }
            }
        }
        decoder->DestroyCursor(cursor);
        stream->DestroyReader(reader);
    }
    delete decoder;
    delete stream;
    return 0;
}
