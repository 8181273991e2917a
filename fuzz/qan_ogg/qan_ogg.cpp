// Ogg Vorbis streams from arbitrary bytes through the sound engine's cursor.
#include "../qan_common/CompressedCursorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzCompressedCursor(data, size, &QanCreateOggDecoder);
}
