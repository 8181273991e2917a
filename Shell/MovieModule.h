#pragma once
// The shell's side of the movie decoder's module (MovieDecoderModule.h): a
// decoder whose first opening loads the module, and whose closing, when no
// other movie is open, unloads it with FFmpeg's libraries. A module that
// cannot be loaded (missing, or one of its libraries missing) opens no
// movie: the movie cannot be read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MovieDecoder.h"

namespace platform {
template <class Calls>
class LoadedModule;
} // namespace platform

namespace desktop {

struct MovieModuleDecoder;
struct MovieDecoderModuleCalls;

class LoadedMovieDecoder {
public:
    LoadedMovieDecoder();
    ~LoadedMovieDecoder();
    LoadedMovieDecoder(const LoadedMovieDecoder&) = delete;
    LoadedMovieDecoder& operator=(const LoadedMovieDecoder&) = delete;

    // MovieDecoder's calls, through the module.
    bool OpenFile(const std::string& path, std::string& error);
    bool HasAudio() const;
    MovieDecoder::Output Next(MovieFrame& frame, std::vector<std::int16_t>& audio, std::string& error);
    // Closes the movie; the module goes with the last open one.
    void Close();

private:
    std::shared_ptr<const platform::LoadedModule<MovieDecoderModuleCalls>> m_module;
    MovieModuleDecoder* m_decoder = nullptr;
};

// The module file movies are opened with; "" for the one built with the
// game.
void SetMovieDecoderModule(const std::string& path);
// True while the module is loaded (while a movie is open).
bool MovieDecoderModuleLoaded();

} // namespace desktop
