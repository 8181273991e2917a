/*
 * Opens movies through a decoder that lives in a loadable module, with one loaded module shared
 * among the open decoders. OpenFile gets the module from LoadModule, which reuses the one a live
 * decoder holds or loads it afresh, and then asks the module's call table for a decoder. Each open
 * decoder keeps a shared_ptr while g_loaded merely watches, so the release of the last holder
 * unloads the module.
 */
#include "MovieModule.h"

#include <mutex>

#include "MovieDecoderModule.h"
#include "platform/LoadedModule.h"

namespace desktop {

namespace {

using LoadedMovieModule = platform::LoadedModule<MovieDecoderModuleCalls>;

std::mutex g_mutex;
std::string g_path;
// The module while a decoder holds it.
std::weak_ptr<const LoadedMovieModule> g_loaded;

// Run by the load as its check of the table: callers then use the four pointers without testing
// them for null.
bool HasEveryCall(const MovieDecoderModuleCalls& calls) {
    return calls.open && calls.close && calls.hasAudio && calls.next;
}

std::shared_ptr<const LoadedMovieModule> LoadModule(std::string& error) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (std::shared_ptr<const LoadedMovieModule> loaded = g_loaded.lock()) return loaded;
    const std::string path = g_path.empty() ? DRIVON_MOVIE_MODULE : g_path;
    std::shared_ptr<const LoadedMovieModule> loaded =
        LoadedMovieModule::Load(path, DRIVON_MOVIE_MODULE_ENTRY, "the movie decoder's module", &HasEveryCall, error);
    if (loaded) g_loaded = loaded;
    return loaded;
}

} // namespace

LoadedMovieDecoder::LoadedMovieDecoder() = default;

LoadedMovieDecoder::~LoadedMovieDecoder() { Close(); }

bool LoadedMovieDecoder::OpenFile(const std::string& path, std::string& error) {
    Close();
    m_module = LoadModule(error);
    if (!m_module) return false;
    m_decoder = m_module->calls().open(path.c_str(), &error);
    // A failed open gives its hold on the module back, so m_decoder being set implies m_module is
    // set, which HasAudio and Next rely on.
    if (!m_decoder) m_module.reset();
    return m_decoder != nullptr;
}

bool LoadedMovieDecoder::HasAudio() const { return m_decoder && m_module->calls().hasAudio(m_decoder); }

MovieDecoder::Output LoadedMovieDecoder::Next(MovieFrame& frame, std::vector<std::int16_t>& audio,
                                              std::string& error) {
    if (!m_decoder) {
        error = "no movie";
        return MovieDecoder::Output::Error;
    }
    return static_cast<MovieDecoder::Output>(m_module->calls().next(m_decoder, &frame, &audio, &error));
}

void LoadedMovieDecoder::Close() {
    // The decoder goes first: the close function is code inside the module and must run before
    // m_module is released.
    if (m_decoder) m_module->calls().close(m_decoder);
    m_decoder = nullptr;
    // The last decoder's module is unloaded here, with the lock held: a
    // decoder opening meanwhile loads it anew.
    const std::lock_guard<std::mutex> lock(g_mutex);
    m_module.reset();
}

void SetMovieDecoderModule(const std::string& path) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_path = path;
}

bool MovieDecoderModuleLoaded() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    return !g_loaded.expired();
}

} // namespace desktop
