// The movie decoder's module: MovieDecoder (FFmpeg) behind the table the
// shell loads (MovieDecoderModule.h).
#include "MovieDecoderModule.h"

#include "MovieDecoder.h"

namespace desktop {

struct MovieModuleDecoder {
    MovieDecoder decoder;
};

namespace {

MovieModuleDecoder* Open(const char* path, std::string* error) {
    auto opened = std::make_unique<MovieModuleDecoder>();
    // On failure the unique_ptr frees the decoder. On success ownership passes to the caller, who
    // ends it with Close.
    if (!opened->decoder.OpenFile(path, *error)) return nullptr;
    return opened.release();
}

void Close(MovieModuleDecoder* decoder) { delete decoder; }

bool HasAudio(const MovieModuleDecoder* decoder) { return decoder->decoder.HasAudio(); }

int Next(MovieModuleDecoder* decoder, MovieFrame* frame, std::vector<std::int16_t>* audio, std::string* error) {
    // The result crosses the table as a plain number: 0 picture, 1 sound, 2 end, 3 error.
    return static_cast<int>(decoder->decoder.Next(*frame, *audio, *error));
}

const MovieDecoderModuleCalls kCalls = {&Open, &Close, &HasAudio, &Next};

} // namespace
} // namespace desktop

// C linkage and default visibility keep the name findable when the module is loaded at run time.
extern "C" __attribute__((visibility("default"))) const desktop::MovieDecoderModuleCalls* drivon_movie_module() {
    return &desktop::kCalls;
}
