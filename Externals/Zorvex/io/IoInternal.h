#pragma once
// Small helpers shared by the io sources.
#include <cstddef>
#include <cstdint>

#include "zorvex/core/log.h"
#include "zorvex/core/stringc.h"

namespace zorvex::io::detail {

inline void toLowerAscii(core::stringc& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Position of the last '/' or '\\', or npos.
inline std::size_t lastSeparator(const core::stringc& text) {
    const std::size_t slash = text.rfind('/');
    const std::size_t back = text.rfind('\\');
    if (slash == core::stringc::npos) return back;
    if (back == core::stringc::npos) return slash;
    return slash > back ? slash : back;
}

// Keeps only the text after the last '/' or '\\', unless that separator is
// the first character.
inline void stripPath(core::stringc& text) {
    const std::size_t pos = lastSeparator(text);
    if (pos != core::stringc::npos && pos > 0) text.erase(0, pos + 1);
}

// Little-endian readers over raw bytes (no alignment assumed).
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void logError(const char* text, const char* hint) { core::logTextWithHint(text, hint, ELL_ERROR); }

// A relative name that stays inside its folder: not absolute and no ".."
// component that climbs above the start. Both '/' and '\\' separate.
bool staysInsideFolder(const char* name);

} // namespace zorvex::io::detail

#include <algorithm>
#include <utility>

namespace zorvex::io::detail {

// Index of the archive entry named `name` in entries sorted by `less` on
// their simple file names, the name lowered and stripped of its path as the
// archive's flags say; -1 when there is none.
template <class Entry, class Vector, class Less>
std::int32_t findSortedEntry(const Vector& files, const char* name, bool ignoreCase, bool ignorePaths, Less less) {
    if (!name) return -1;
    Entry key;
    key.simpleFileName = name;
    if (ignoreCase) toLowerAscii(key.simpleFileName);
    if (ignorePaths) stripPath(key.simpleFileName);
    auto found = std::lower_bound(files.begin(), files.end(), key, less);
    if (found == files.end() || found->simpleFileName != key.simpleFileName) return -1;
    return static_cast<std::int32_t>(found - files.begin());
}

// The engine's heap sort: a 1-based binary heap; a parent moves down only
// when it is strictly less than its larger child, and the right child is
// taken only when the left one is strictly less. Not stable.
template <class Vector, class Less>
void heapSink(Vector& a, std::size_t element, std::size_t max, Less less) {
    while ((element << 1) < max) {
        std::size_t j = element << 1;
        if (j + 1 < max && less(a[j - 1], a[j])) j = j + 1;
        if (less(a[element - 1], a[j - 1])) {
            using std::swap;
            swap(a[j - 1], a[element - 1]);
            element = j;
        } else {
            return;
        }
    }
}

template <class Vector, class Less>
void heapSort(Vector& a, Less less) {
    const std::size_t size = a.size();
    if (size < 2) return;
    for (std::size_t i = (size - 1) / 2 + 1; i >= 1; --i) heapSink(a, i, size + 1, less);
    for (std::size_t i = size - 1; i > 0; --i) {
        using std::swap;
        swap(a[0], a[i]);
        heapSink(a, 1, i + 1, less);
    }
}

// Finds relative (its components separated by '/' or '\\') under folder,
// matching each component without regard to ASCII case. The resolved path,
// or an empty string when some component has no match.
core::stringc resolveIgnoringCase(const core::stringc& folder, const char* relative);

} // namespace zorvex::io::detail
