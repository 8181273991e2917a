#pragma once
// The engine's narrow and wide strings (bodies from the engine allocator) and
// the conversions between them.

#include <string>

#include "zorvex/core/SAllocator.h"

namespace zorvex::core {

using stringc = std::basic_string<char, std::char_traits<char>, SAllocator<char>>;
using stringw = std::basic_string<wchar_t, std::char_traits<wchar_t>, SAllocator<wchar_t>>;

// One wide character per byte, each byte widened as a signed value (0xE9
// becomes -23). Null gives the empty string.
stringw stringc2stringw(const char* text);
// One byte per wide character: its low 8 bits. Null gives the empty string.
stringc stringw2stringc(const wchar_t* text);

// `count` characters drawn with the C library's rand() from
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// a count of 0 or less gives the empty string.
stringc randomString(int count);

} // namespace zorvex::core
