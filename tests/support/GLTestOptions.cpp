// Sanitizer defaults for binaries that create OpenGL contexts.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
