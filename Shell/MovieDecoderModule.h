#pragma once
// What the movie decoder's module (MovieDecoderModule.cpp with
// MovieDecoder.cpp, built as a loadable module with FFmpeg) hands the shell
// that loads it (MovieModule.cpp): FFmpeg's libraries come into the process
// when a movie is opened and leave it when no movie is open, so the game
// does not carry them once the intro has played. Both sides are built
// together, from this one header.
#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

struct MovieFrame;
// A decoder of the module, seen from outside only through the calls.
struct MovieModuleDecoder;

struct MovieDecoderModuleCalls {
    // Opens a movie file: null, with the reason in error, when it cannot be
    // read or has no video stream it can decode.
    MovieModuleDecoder* (*open)(const char* path, std::string* error);
    void (*close)(MovieModuleDecoder* decoder);
    bool (*hasAudio)(const MovieModuleDecoder* decoder);
    // MovieDecoder::Next; the MovieDecoder::Output as its number.
    int (*next)(MovieModuleDecoder* decoder, MovieFrame* frame, std::vector<std::int16_t>* audio, std::string* error);
};

} // namespace desktop

// The module's one exported entry.
#define DRIVON_MOVIE_MODULE_ENTRY "drivon_movie_module"
extern "C" const desktop::MovieDecoderModuleCalls* drivon_movie_module();
