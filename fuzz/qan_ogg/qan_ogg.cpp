// Ogg Vorbis streams from arbitrary bytes through the sound engine's cursor.
#include "../qan_common/CompressedCursorFuzz.h"

// Debian's libvorbisfile leaks its serial-number list when it refuses some
// damaged headers inside its own open; that is the library's, not the
// cursor's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzCompressedCursor(data, size, &QanCreateOggDecoder);
}
