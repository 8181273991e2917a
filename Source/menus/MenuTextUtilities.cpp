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
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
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
    if (length < 0 || length % 4 != 0) return;
    int padding = 0;
    if (text[length - 1] == '=') ++padding;
    if (text[length - 2] == '=') {
        // "x=y" is no padding.
        if (padding == 0) return;
        ++padding;
    }
    const int significant = length - padding;
    std::string values(static_cast<std::size_t>(significant), '\0');
    for (int i = 0; i < significant; ++i) {
        const int v = Base64Value(static_cast<unsigned char>(text[i]));
        if (v < 0) return;
        values[static_cast<std::size_t>(i)] = static_cast<char>(v);
    }
    const int size = length / 4 * 3 - padding;
    char* bytes = new char[static_cast<std::size_t>(size > 0 ? size : 1)];
    int written = 0;
    for (int i = 0; i < significant; i += 4) {
        const int left = std::min(4, significant - i);
        unsigned group = 0;
        for (int k = 0; k < 4; ++k)
            group = group << 6 | (k < left ? static_cast<unsigned char>(values[static_cast<std::size_t>(i + k)]) : 0u);
        const int count = left - 1;  // 4 characters: 3 bytes, 3: 2, 2: 1
        for (int k = 0; k < count && written < size; ++k)
            bytes[written++] = static_cast<char>(group >> (16 - 8 * k) & 0xff);
    }
    *out = bytes;
    *outLength = size;
}
