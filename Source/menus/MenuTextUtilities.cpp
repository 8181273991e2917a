// The manager's text utilities: placeholder replacement and Base64
// decoding. They depend on nothing else of the manager.
#include <algorithm>
#include <string>

#include "menus/MenuManager.h"

void MenuManager::ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) return;
    std::size_t from = 0;
    while ((from = text.find(pattern, from)) != std::string::npos) {
        text.replace(from, pattern.size(), replacement);
        from += replacement.size();
    }
}

namespace {
// Bytes outside the alphabet decode as 0.
unsigned Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}
} // namespace

void MenuManager::DecodeBase64(const char* text, int length, char** out, int* outLength) {
    if (!out || !outLength) return;
    if (!text) {
        *out = nullptr;
        *outLength = -1;
        return;
    }
    if (length == 0) {
        *out = new char[1]{0};
        *outLength = 0;
        return;
    }
    delete[] *out;
    *out = nullptr;
    *outLength = -1;
    if (length < 0) return;
    // The '=' among the last two characters (only one to look at in a text
    // of one character).
    int padding = 0;
    for (int i = std::max(0, length - 2); i < length; ++i)
        if (text[i] == '=') ++padding;
    const int significant = length - padding;
    std::string values(static_cast<std::size_t>(significant), '\0');
    for (int i = 0; i < significant; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<char>(Base64Value(static_cast<unsigned char>(text[i])));
    auto value = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(values[static_cast<std::size_t>(i)])); };
    // A text too short for its padding decodes to nothing.
    const int size = std::max(0, length * 3 / 4 - padding);
    char* bytes = new char[static_cast<std::size_t>(size > 0 ? size : 1)]();
    int written = 0;
    int read = 0;
    while (written < size - 2 && significant - read >= 4) {
        const unsigned group = value(read) << 18 | value(read + 1) << 12 | value(read + 2) << 6 | value(read + 3);
        bytes[written++] = static_cast<char>(group >> 16 & 0xff);
        bytes[written++] = static_cast<char>(group >> 8 & 0xff);
        bytes[written++] = static_cast<char>(group & 0xff);
        read += 4;
    }
    // The padded tail: the last bytes of the buffer from the last
    // significant characters (when the text has that many).
    if (padding == 1 && size >= 2 && significant >= 3) {
        const int c = significant - 3;
        bytes[size - 2] = static_cast<char>((value(c) << 2 | value(c + 1) >> 4) & 0xff);
        bytes[size - 1] = static_cast<char>(((value(c + 1) & 0x0f) << 4 | value(c + 2) >> 2) & 0xff);
    } else if (padding == 2 && size >= 1 && significant >= 2) {
        const int c = significant - 2;
        bytes[size - 1] = static_cast<char>((value(c) << 2 | value(c + 1) >> 4) & 0xff);
    }
    *out = bytes;
    *outLength = size;
}
