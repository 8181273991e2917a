// The URL cutter on arbitrary text (up to the first zero byte): whatever it
// accepts has a host field, a host name taken from it, and a path that is
// empty or starts with a slash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Online/QVTovrinHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    QVTovrinUrl parts;
    if (!QVTovrinCutUrl(text.c_str(), &parts)) return 0;
    if (parts.hostField.empty()) __builtin_trap();
    if (parts.hostField.compare(0, parts.hostName.size(), parts.hostName) != 0) __builtin_trap();
    if (!parts.path.empty() && parts.path[0] != '/') __builtin_trap();
    if (parts.port == 0) __builtin_trap();
    return 0;
}
