/*
 * Converts text between CP1252, UTF-8 and code points, and answers questions about the system
 * through SDL, uname and sysconf. Text from the program goes byte by byte through the CP1252 table
 * and out as UTF-8; clipboard text takes the way back. The clipboard, link and keyboard calls run
 * Init first and report failure when it fails, while the version, clock and language calls do not
 * run it.
 */
#include "platform/Platform.h"
#include "PlatformInternal.h"

#include <SDL.h>

#include <cstdint>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {
namespace {

// Unicode code points of CP1252 bytes 0x80-0x9F; 0 marks an unassigned byte.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The lead byte tells the length and each later byte carries six bits: 0x20AC, the euro sign,
// becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; a malformed or truncated sequence
// yields U+FFFD and consumes one byte.
std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // E2 shifted right by four is 14, so two bytes follow; a stray continuation byte such as 82
    // fits no pattern and gives -1.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra == 0) {
        ++i;
        return lead;
    }
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload: for two following bytes the mask is 0x0F, so E2 leaves 2.
    std::uint32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Stepping past the lead byte alone lets a character that starts at the offending byte
            // still be decoded.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

} // namespace

std::uint32_t Cp1252ToCodePoint(unsigned char byte) {
    // Byte 0x80 gives 0x20AC; the unassigned 0x81 gives U+FFFD.
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : 0xFFFD;
    return byte;
}

char CodePointToCp1252(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int k = 0; k < 32; ++k) {
        if (kCp1252High[k] && kCp1252High[k] == cp) return static_cast<char>(0x80 + k);
    }
    // Covers U+FFFD too, so malformed UTF-8 ends up as question marks.
    return '?';
}

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        out += CodePointToCp1252(NextCodePoint(text, i));
    }
    return out;
}

bool SetClipboardTextCp1252(const std::string& text) {
    if (!Init()) return false;
    return SDL_SetClipboardText(Cp1252ToUtf8(text).c_str()) == 0;
}

bool GetClipboardTextCp1252(std::string& text) {
    if (!Init() || !SDL_HasClipboardText()) return false;
    char* raw = SDL_GetClipboardText();
    if (!raw) return false;
    text = Utf8ToCp1252(raw);
    SDL_free(raw);
    return true;
}

std::string OSVersionText() {
    utsname info{};
    if (uname(&info) != 0) return {};
    return info.release;
}

std::string KernelVersionText() {
    utsname info{};
    if (uname(&info) != 0) return {};
    return info.version;
}

long ClockRate() {
    long rate = sysconf(_SC_CLK_TCK);
    return rate > 0 ? rate : 0;
}

bool OpenURL(const std::string& url) {
    if (!Init()) return false;
    return SDL_OpenURL(url.c_str()) == 0;
}

std::vector<std::string> PreferredLanguages() {
    std::vector<std::string> out;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return out;
    // The list ends at an entry whose language is null; the country beside each language is left
    // out.
    for (SDL_Locale* l = locales; l->language; ++l) out.emplace_back(l->language);
    SDL_free(locales);
    return out;
}

bool KeyboardLayoutIsFrench() {
    if (!Init()) return false;
    // On an AZERTY layout the key in the place of the US Q types a.
    return SDL_GetKeyFromScancode(SDL_SCANCODE_Q) == SDLK_a;
}

std::uint32_t KeyCharacterForScancode(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES || !Init()) return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    // SDL sets this bit on keys that have no character of their own, such as the arrows.
    if (key == SDLK_UNKNOWN || (key & SDLK_SCANCODE_MASK)) return 0;
    return static_cast<std::uint32_t>(key);
}

} // namespace platform
