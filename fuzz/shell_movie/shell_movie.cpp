// The intro movie's demuxing and decoding, from a movie held in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MovieDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    desktop::MovieDecoder decoder;
    std::string error;
    if (!decoder.OpenMemory(data, size, error)) return 0;
    desktop::MovieFrame frame;
    std::vector<std::int16_t> sound;
    // A few dozen outputs reach every path; a long movie adds nothing.
    for (int i = 0; i < 48; ++i) {
        sound.clear();
        const auto out = decoder.Next(frame, sound, error);
        if (out == desktop::MovieDecoder::Output::End || out == desktop::MovieDecoder::Output::Error) break;
        if (out == desktop::MovieDecoder::Output::Video &&
            frame.rgba.size() != static_cast<std::size_t>(frame.width) * frame.height * 4)
            __builtin_trap();
    }
    return 0;
}
