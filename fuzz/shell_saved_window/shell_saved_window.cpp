// The window fields the shell reads from a saved profile at start-up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DesktopShell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int width = 0, height = 0;
    bool fullScreen = false;
    desktop::ReadSavedWindow(std::string(reinterpret_cast<const char*>(data), size), width, height, fullScreen);
    return 0;
}
