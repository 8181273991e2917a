// Conversions between narrow and wide engine strings, and random names.

#include "zorvex/core/stringc.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace zorvex::core {

// Converts strings one character at a time, without decoding multi-byte text, and builds random
// alphanumeric names. A null pointer gives an empty string.
stringw stringc2stringw(const char* text)
{
  stringw result;
  if (!text)
    return result;
  const std::size_t length = std::strlen(text);
  result.resize(length);
  for (std::size_t i = 0; i < length; ++i)
    result[i] = static_cast<wchar_t>(static_cast<signed char>(text[i]));
  return result;
}

stringc stringw2stringc(const wchar_t* text)
{
  stringc result;
  if (!text)
    return result;
  const std::size_t length = std::wcslen(text);
  result.resize(length);
  // Only the low byte survives: 0x20AC becomes 0xAC. Text widened by stringc2stringw comes back
  // unchanged, because sign extension leaves the low byte alone.
  for (std::size_t i = 0; i < length; ++i)
    result[i] = static_cast<char>(static_cast<unsigned>(text[i]) & 0xffu);
  return result;
}

stringc randomString(int count)
{
  static const char alphanum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  stringc result;
  if (count <= 0)
    return result;
  result.resize(static_cast<std::size_t>(count));
  // 10 digits and 26 letters in each case make 62, which keeps the index off the terminator.
  for (int i = 0; i < count; ++i)
    result[static_cast<std::size_t>(i)] = alphanum[std::rand() % 62];
  return result;
}

} // namespace zorvex::core
