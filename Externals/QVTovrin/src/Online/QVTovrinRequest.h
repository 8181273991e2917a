#pragma once
// Small helpers of the service components: request texts built by appending
// formatted pieces, the check of a caller's value before it goes into a
// request field, and reply bodies read field by field.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Texts taken from replies are cut to fixed buffers: at most this many
// characters for buffers of 8, 16, 32, 128, 256 and 512 bytes.
constexpr std::size_t kQVChars8 = 7;
constexpr std::size_t kQVChars16 = 15;
constexpr std::size_t kQVChars32 = 31;
constexpr std::size_t kQVChars128 = 127;
constexpr std::size_t kQVChars256 = 255;
constexpr std::size_t kQVChars512 = 511;

// Appends printf-formatted text.
void QVXAppendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True for a non-null, non-empty text.
inline bool QVXHasText(const char* text) { return text && *text; }

// True when a caller's value cannot add or override request keys: it holds no
// "|" and, with caretToo, no "^" (the sub-field separator of replies that
// echo the value back). A null value passes (the caller checks presence).
bool QVXFieldValueOk(const char* value, bool caretToo = false);
// QVXFieldValueOk ("|" only) for every value.
bool QVXFieldValuesOk(std::initializer_list<const char*> values);

// A reply body split at one separator. Field i beyond the last reads as "".
// A body of n separators has n + 1 fields (an empty body has one, empty).
class QVXFields {
public:
    QVXFields() = default;
    QVXFields(const char* text, std::size_t length, char separator = '|');
    QVXFields(std::string_view text, char separator = '|');

    std::size_t size() const { return m_fields.size(); }
    std::string_view operator[](std::size_t i) const { return i < m_fields.size() ? m_fields[i] : std::string_view(); }
    bool Is(std::size_t i, std::string_view value) const { return (*this)[i] == value; }
    // Field i cut to maxChars characters.
    std::string Text(std::size_t i, std::size_t maxChars = std::string::npos) const;
    // Field i read as a decimal integer (leading part, as atoi) or real.
    int Int(std::size_t i) const;
    double Real(std::size_t i) const;
    // Field i and the separators that directly follow it, as the reply holds them.
    std::string TextWithSeparators(std::size_t i) const;

private:
    std::vector<std::string_view> m_fields;
    std::string_view m_whole;
    char m_separator = '|';
};

// Decimal integer of a text piece (at most 255 characters read).
int QVXAtoiView(std::string_view text);
double QVXAtofView(std::string_view text);
// The text, or null for an empty text.
inline const char* QVXTextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }
