// Construction hooks of attribute-exchanging objects, and the stop taken
// when an invariant assertion (such as dereferencing an empty handle, "px !=
// 0") fails: Boost's assertions go through this handler in every build type.

#include <cstdio>
#include <cstdlib>

#include "zorvex/core/IAttributeExchangingObject.h"

namespace zorvex::core {

void emptyConstructionHook(const void*) {}

void emptyDestructionHook(const void*) {}

} // namespace zorvex::core

namespace boost {

void assertion_failed(char const* expr, char const* function, char const* file, long line)
{
  std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed.\n", file, line, function, expr);
  std::fflush(stderr);
  std::abort();
}

void assertion_failed_msg(char const* expr, char const* msg, char const* function, char const* file,
                          long line)
{
  std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed: %s\n", file, line, function, expr,
               msg ? msg : "");
  std::fflush(stderr);
  std::abort();
}

} // namespace boost
