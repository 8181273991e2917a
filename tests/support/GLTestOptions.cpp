// Leak checking for binaries that create OpenGL contexts. Mesa's libraries
// are unloaded when a context goes away, which leaves their own allocations
// without a module to name them: keep them loaded for the whole run and
// suppress what Mesa, SDL and D-Bus keep for themselves, so the checker still
// reports every leak of ours. The same goes for FFmpeg's libraries, which
// the game's movie decoder module brings in and takes out again with the
// intro movie.
//
// Mesa's rasteriser also runs worker threads that wind down at exit, while
// the leak checker's tracer stops every thread to scan them ("Tracer caught
// signal 11" after every test had passed): the GL binaries rasterise on the
// calling thread and skip the on-disk shader cache, unless the environment
// already says otherwise.
#include <dlfcn.h>
#include <stdlib.h>

namespace {
__attribute__((constructor)) void KeepMesaLoaded() {
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    const char* libraries[] = {
        "libEGL_mesa.so.0",
        "libGLX_mesa.so.0",
        "libglapi.so.0",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
        "libavformat.so.59",
        "libavcodec.so.59",
        "libswscale.so.6",
        "libswresample.so.4",
        "libavutil.so.57",
    };
    for (const char* library : libraries) dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
} // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:kms_swrast_dri.so\n"
           "leak:libglapi.so\n"
           "leak:libSDL2\n"
           "leak:libdbus\n";
}
