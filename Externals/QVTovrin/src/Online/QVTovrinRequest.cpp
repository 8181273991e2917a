/*
 * Builds request texts and takes reply bodies apart. Replies are split once into views of the
 * caller's buffer, so that buffer must outlive the QVXFields object, while the Text methods return
 * copies. Numbers go through a terminated copy, because a view has no end mark.
 */
#include "Online/QVTovrinRequest.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Online/QVX.h"

void QVXAppendf(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures first, on a copy, because a va_list cannot be read twice. For "id=%d" with 42 this
    // gives 5; the string grows by 6 to hold the terminator and is then cut back by one. An error
    // or an empty result leaves out as it was.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(needed) + 1, format, args);
        out.resize(at + static_cast<std::size_t>(needed));
    }
    va_end(args);
}

bool QVXFieldValueOk(const char* value, bool caretToo) {
    if (!value) return true;
    if (std::strchr(value, '|')) return false;
    return !(caretToo && std::strchr(value, '^'));
}

bool QVXFieldValuesOk(std::initializer_list<const char*> values) {
    for (const char* value : values)
        if (!QVXFieldValueOk(value)) return false;
    return true;
}

QVXFields::QVXFields(const char* text, std::size_t length, char separator)
    : QVXFields(text ? std::string_view(text, length) : std::string_view(), separator) {}

QVXFields::QVXFields(std::string_view text, char separator) : m_whole(text), m_separator(separator) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // The rest after the last separator is a field even when empty: "a||b" gives "a", ""
            // and "b", and "a|" gives "a" and "".
            m_fields.push_back(text.substr(start));
            break;
        }
        m_fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string QVXFields::Text(std::size_t i, std::size_t maxChars) const {
    const std::string_view field = (*this)[i];
    return std::string(field.substr(0, maxChars));
}

int QVXFields::Int(std::size_t i) const { return QVXAtoiView((*this)[i]); }
double QVXFields::Real(std::size_t i) const { return QVXAtofView((*this)[i]); }

std::string QVXFields::TextWithSeparators(std::size_t i) const {
    if (i >= m_fields.size()) return std::string();
    const std::string_view field = m_fields[i];
    // Works on offsets in the whole body, since the separators lie outside the field's view. In
    // "a|||b", field 0 gives "a|||" and field 1, which is empty, gives "||".
    std::size_t end = static_cast<std::size_t>(field.data() - m_whole.data()) + field.size();
    while (end < m_whole.size() && m_whole[end] == m_separator) ++end;
    return std::string(field.data(), m_whole.data() + end);
}

namespace {
// The piece as a terminated text of at most 255 characters.
struct NumberText {
    explicit NumberText(std::string_view text) {
        const std::size_t n = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
        // Skips the copy for an empty view, whose data pointer may be null.
        if (n) std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    char buffer[256];
};
} // namespace

int QVXAtoiView(std::string_view text) { return QVXAtoi(NumberText(text).buffer); }
double QVXAtofView(std::string_view text) { return QVXAtof(NumberText(text).buffer); }
