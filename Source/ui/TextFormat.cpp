// Numbers, times and money amounts as the current language writes them.
// Every result is built whole and then copied into the caller's buffer, cut
// to its size and terminated.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/TextManager.h"

namespace {

// Without a text manager the language counts as 0, which gives blanks between groups, a decimal
// point and the currency in front.
int Language() {
    const TextManager* text = GetTextManager();
    return text ? text->GetLanguage() : 0;
}

const char* ThousandsSeparator(int language) {
    switch (language) {
    case 1: case 6: case 8: case 9: return ",";
    case 3: case 5: case 7: return ".";
    default: return " ";
    }
}

// Each language that groups with a dot is in this list and none that groups with a comma is, so
// the two signs never coincide in one number.
bool DecimalComma(int language) { return language == 2 || language == 3 || language == 4 || language == 5 || language == 7; }
bool NumberBeforeCurrency(int language) { return language == 2 || language == 3 || language == 5; }
bool UnitWithoutBlank(int language) { return language == 6 || language == 8 || language == 9; }

// Cuts to outSize - 1 bytes: "1,234" in a buffer of 4 becomes "1,2". A null buffer is skipped,
// which SplitTime relies on for parts nobody wants.
void CopyOut(const std::string& text, char* out, std::size_t outSize) {
    if (!out || outSize == 0) return;
    const std::size_t n = text.size() < outSize - 1 ? text.size() : outSize - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The digits grouped in threes with the language's separator; French and
// Spanish leave a four-digit number whole. The sign is not a digit.
std::string GroupDigits(const std::string& digits, bool negative) {
    const int language = Language();
    std::string text = negative ? "-" : "";
    if ((language == 2 || language == 4) && digits.size() == 4) return text + digits;
    const char* separator = ThousandsSeparator(language);
    // The first group takes what is left over from the threes: 7 digits split as 1, 234, 567. With
    // 6 digits the remainder is 0 and becomes 3, or the number would begin with a separator.
    std::size_t first = digits.size() % 3;
    if (first == 0) first = 3;
    text += digits.substr(0, first);
    for (std::size_t at = first; at < digits.size(); at += 3) {
        text += separator;
        text += digits.substr(at, 3);
    }
    return text;
}

// Callers stay within the range of an int, so the negation in 64 bits cannot overflow: -2147483648
// becomes 2147483648.
std::string Thousands(std::int64_t value, bool absolute) {
    const bool negative = value < 0 && !absolute;
    return GroupDigits(std::to_string(value < 0 ? -value : value), negative);
}

std::string Decimal(float value, int decimals, bool absolute) {
    if (decimals < 1) {
        // Truncated toward zero, within the range of an int.
        double whole = std::trunc(static_cast<double>(value));
        // The negated comparison also catches NaN, which fails every comparison and so becomes
        // INT_MIN; converting it to an integer as it is would be undefined.
        if (!(whole >= INT_MIN)) whole = INT_MIN;
        if (whole > INT_MAX) whole = INT_MAX;
        return Thousands(static_cast<std::int64_t>(whole), absolute);
    }
    const double magnitude = std::fabs(static_cast<double>(value));
    // Room for the 39 digits of the largest float and the fraction.
    std::vector<char> buffer(static_cast<std::size_t>(decimals) + 48);
    char* printed = buffer.data();
    // Only the magnitude is printed, so that GroupDigits sees nothing but digits; the sign is put
    // in front below. Infinity and NaN print as zero. Unlike the branch without decimals this one
    // rounds: 1234.567 with two decimals gives "1,234.57" in language 1 and "1234,57" in language
    // 2.
    std::snprintf(printed, buffer.size(), "%.*f", decimals, std::isfinite(magnitude) ? magnitude : 0.0);
    const char* point = std::strchr(printed, '.');
    const std::string whole = point ? std::string(printed, static_cast<std::size_t>(point - printed)) : std::string(printed);
    const std::string fraction = point ? std::string(point + 1) : std::string();
    std::string text = value < 0.0f && !absolute ? "-" : "";
    text += GroupDigits(whole, false);
    text += DecimalComma(Language()) ? "," : ".";
    return text + fraction;
}

// Empty when there is no manager or no such text, so the amount is still printed.
std::string Currency() {
    const TextManager* text = GetTextManager();
    const char* currency = text ? text->GetString(TextManager::kCurrencyTextId) : nullptr;
    return currency ? currency : "";
}

// The number comes without a sign, because the sign goes before the currency when that stands
// first. Mode 1 writes plus or minus, with plus for zero; mode 2 writes only the minus; other
// modes write none. In mode 2, -1500 is minus, currency, "1,500" in language 1 and "-1.500",
// blank, currency in language 3.
std::string Money(const std::string& number, bool negative, int signMode) {
    const char* sign = "";
    if (signMode == 1) sign = negative ? "-" : "+";
    if (signMode == 2 && negative) sign = "-";
    if (NumberBeforeCurrency(Language())) return sign + number + " " + Currency();
    return sign + Currency() + number;
}

// The format must take exactly one 64-bit value. The buffer holds the longest of these, 20
// characters with the sign.
std::string Printed(const char* format, std::int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// A part not asked for stays empty, and a separator leads the part it introduces, so the four
// strings can simply be joined.
struct TimeParts {
    std::string hours, minutes, seconds, fraction;
};

// The parts of a non-negative time; a part is made only when asked for.
TimeParts Split(std::int64_t ms, bool hours, bool minutes, bool seconds, bool fraction, int fractionDigits,
                bool withSeparators) {
    const char* first = withSeparators ? ":" : "";
    const char* second = withSeparators ? ":" : "";
    const char* third = withSeparators ? "." : "";
    const std::int64_t msPart = ms % 1000;
    const std::int64_t allSeconds = ms / 1000;
    const std::int64_t secPart = allSeconds % 60;
    const std::int64_t allMinutes = allSeconds / 60;
    const std::int64_t minPart = allMinutes % 60;
    const std::int64_t hourCount = allMinutes / 60;
    // The fraction is cut, not rounded: 999 ms gives 99 in hundredths. The unit is the number of
    // fraction steps in a second, needed when the fraction is shown alone.
    std::int64_t fractionValue = msPart / 10;
    std::int64_t unit = 100;
    if (fractionDigits == 1) {
        fractionValue = msPart / 100;
        unit = 10;
    } else if (fractionDigits == 3) {
        fractionValue = msPart;
        unit = 1000;
    } else {
        // Any count other than 1 or 3 is treated as 2, which also keeps the width in the format
        // below to a single digit.
        fractionDigits = 2;
    }
    TimeParts parts;
    if (hours) parts.hours = Printed("%01" PRId64, hourCount);
    // The largest part shown takes in what the missing larger ones would hold. 3725250 ms is
    // 1:02:05.25 with hours, 62:05.25 without them, and 3725.25 with seconds and fraction only.
    if (minutes)
        parts.minutes = hours ? first + Printed("%02" PRId64, minPart) : Printed("%01" PRId64, minPart + hourCount * 60);
    if (seconds)
        parts.seconds = minutes ? second + Printed("%02" PRId64, secPart)
                                : Printed("%01" PRId64, secPart + hourCount * 3600 + minPart * 60);
    if (fraction) {
        if (seconds) {
            char format[16];
            // Builds a format such as "%02" followed by the 64-bit conversion. The zero padding
            // matters: 50 ms in hundredths must read "05", not "5".
            std::snprintf(format, sizeof(format), "%%0%d" PRId64, fractionDigits);
            parts.fraction = third + Printed(format, fractionValue);
        } else {
            // Without seconds the whole time is counted in fraction steps: 3725250 ms gives 25 +
            // 100 * 3725 = 372525.
            parts.fraction =
                Printed("%01" PRId64, fractionValue + unit * (secPart + 60 * minPart + 3600 * hourCount));
        }
    }
    return parts;
}

} // namespace

void TextManager::FormatThousands(int value, char* out, std::size_t outSize, bool absolute) {
    CopyOut(Thousands(value, absolute), out, outSize);
}

void TextManager::FormatDecimal(float value, int decimals, char* out, std::size_t outSize, bool absolute) {
    CopyOut(Decimal(value, decimals, absolute), out, outSize);
}

// The digits are made without a sign and the sign is passed on separately, so that Money can place
// it before the currency.
void TextManager::FormatMoney(int amount, char* out, std::size_t outSize, int signMode) {
    CopyOut(Money(Thousands(amount, true), amount < 0, signMode), out, outSize);
}

void TextManager::FormatMoneyDecimal(float amount, int decimals, char* out, std::size_t outSize, int signMode) {
    CopyOut(Money(Decimal(amount, decimals, true), amount < 0.0f, signMode), out, outSize);
}

void TextManager::SplitTime(int ms, char* hoursOut, char* minutesOut, char* secondsOut, char* fractionOut,
                            std::size_t partSize, int fractionDigits, bool withSeparators) {
    // The buffers double as the choice of parts: with a null hoursOut the minutes run on past 59.
    // Negative times count as zero, and all the buffers must have partSize bytes.
    const TimeParts parts = Split(ms < 0 ? 0 : ms, hoursOut, minutesOut, secondsOut, fractionOut, fractionDigits,
                                  withSeparators);
    CopyOut(parts.hours, hoursOut, partSize);
    CopyOut(parts.minutes, minutesOut, partSize);
    CopyOut(parts.seconds, secondsOut, partSize);
    CopyOut(parts.fraction, fractionOut, partSize);
}

void TextManager::FormatTime(int ms, char* out, std::size_t outSize, bool showHours, bool showMinutes,
                             bool showSeconds, bool showFraction, int fractionDigits, bool withSeparators) {
    const bool negative = ms < 0;
    // Widened before the negation, since the smallest int has no positive counterpart in 32 bits.
    // -65000 with minutes and seconds gives "-1:05", and "- 1:05" in French.
    const std::int64_t magnitude = negative ? -static_cast<std::int64_t>(ms) : ms;
    const TimeParts parts =
        Split(magnitude, showHours, showMinutes, showSeconds, showFraction, fractionDigits, withSeparators);
    std::string text;
    if (negative) text = Language() == 2 ? "- " : "-";
    text += parts.hours + parts.minutes + parts.seconds + parts.fraction;
    CopyOut(text, out, outSize);
}

// The new text is built apart before it overwrites its own source. The read stops at textSize even
// when the buffer holds no NUL.
void TextManager::AppendUnit(char* text, std::size_t textSize, const char* unit) {
    if (!text || textSize == 0) return;
    const std::string joined =
        std::string(text, strnlen(text, textSize)) + (UnitWithoutBlank(Language()) ? "" : " ") + (unit ? unit : "");
    CopyOut(joined, text, textSize);
}

// An id of -1 means no unit, and then not even the blank is added.
void TextManager::AppendUnitText(char* text, std::size_t textSize, int unitTextId) {
    if (unitTextId == -1) return;
    const TextManager* manager = GetTextManager();
    AppendUnit(text, textSize, manager ? manager->GetString(unitTextId) : nullptr);
}

void TextManager::FormatThousandsWithUnit(int value, char* out, std::size_t outSize, int unitTextId) {
    FormatThousands(value, out, outSize, false);
    if (unitTextId != -1) AppendUnitText(out, outSize, unitTextId);
}

// The tags add up to 31 characters (24 before the text, 7 after it), so the buffer needs that much
// room beyond the text for the closing tag to fit.
void TextManager::AddColorMarkup(char* text, std::size_t textSize, int colour) {
    if (!text || textSize == 0) return;
    char tag[32];
    std::snprintf(tag, sizeof(tag), "<font color=\"#%X\">", static_cast<unsigned>(colour));
    CopyOut(tag + std::string(text, strnlen(text, textSize)) + "</font>", text, textSize);
}
