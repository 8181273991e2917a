#pragma once
// Names of numbered list attributes: a prefix followed by one character
// whose code is the entry's 1-based number ("Point\x01", "Point\x02", ...).
// Only 255 such names exist, so lists are written and read up to that many.
#include <string>

#include "zorvex/core/log.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::scene::detail {

constexpr u32 MaxNumberedAttributes = 255;

// The name of entry number (1-based) within prefix.
inline std::string numberedAttributeName(const char* prefix, u32 number)
{
  std::string name(prefix);
  name += char(static_cast<unsigned char>(number));
  return name;
}

// Logs that a list of count entries was cut to the names that exist.
inline void logDroppedNumberedAttributes(const char* prefix, std::size_t count)
{
  if (count > MaxNumberedAttributes)
    core::logf(ELL_WARNING, "Only %u \"%s\" attributes written, %zu dropped.", MaxNumberedAttributes, prefix,
               count - MaxNumberedAttributes);
}

} // namespace zorvex::scene::detail
