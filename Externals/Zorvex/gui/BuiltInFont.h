#pragma once
// The built-in font image: a 128 x 128, 4-bit Windows bitmap generated at
// build time (builtin_font/).
#include <cstddef>

namespace zorvex::gui::detail {

inline constexpr std::size_t BuiltInFontImageSize = 8266;
extern const unsigned char BuiltInFontImage[BuiltInFontImageSize];

} // namespace zorvex::gui::detail
