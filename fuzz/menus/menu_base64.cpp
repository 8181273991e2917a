// Base64 text from arbitrary bytes: a decoded length matches the text's
// length and padding, and every decoded group encodes back to the text's
// significant bits, bytes outside the alphabet counting as 0. The bytes
// also drive a placeholder replacement whose replacement contains the
// pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "menus/MenuManager.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    char* out = nullptr;
    int length = 0;
    MenuManager::DecodeBase64(text.data(), static_cast<int>(text.size()), &out, &length);
    if (!out) std::abort();
    if (text.empty()) {
        if (length != 0) std::abort();
    } else {
        const int padding = (text.back() == '=') + (text.size() > 1 && text[text.size() - 2] == '=');
        const int expected = static_cast<int>(text.size() * 3 / 4) - padding;
        if (length != (expected > 0 ? expected : 0)) std::abort();
        // Re-encode the full groups of a text of whole groups and compare
        // them with the text, bytes outside the alphabet read as 'A'.
        if (text.size() % 4 == 0) {
            for (int g = 0; g + 3 <= length; g += 3) {
                const unsigned bits = static_cast<unsigned char>(out[g]) << 16 |
                                      static_cast<unsigned char>(out[g + 1]) << 8 |
                                      static_cast<unsigned char>(out[g + 2]);
                for (int k = 0; k < 4; ++k) {
                    const char c = text[static_cast<std::size_t>(g / 3 * 4 + k)];
                    const bool known = c != 0 && std::strchr(kAlphabet, c) != nullptr;
                    if (kAlphabet[bits >> (18 - 6 * k) & 63] != (known ? c : 'A')) std::abort();
                }
            }
        }
    }
    delete[] out;

    if (size >= 2) {
        const std::size_t split = data[0] % size;
        std::string body = text.substr(split);
        const std::string pattern = text.substr(1, data[1] % 4);
        MenuManager::ReplaceAll(body, pattern, pattern + pattern);
    }
    return 0;
}
