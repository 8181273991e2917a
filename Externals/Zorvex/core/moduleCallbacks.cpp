// Module start and stop callbacks.

#include "zorvex/core/moduleCallbacks.h"

#include <vector>

#include "zorvex/core/SAllocator.h"

namespace zorvex::core {

namespace {

// Function-local statics: registration happens from other units' static
// initialisers, whose order relative to this unit is unspecified.
std::vector<ModuleCallback, SAllocator<ModuleCallback>>& callbacks()
{
  static std::vector<ModuleCallback, SAllocator<ModuleCallback>> list;
  return list;
}

int liveDevices = 0;

} // namespace

int registerModuleCallback(ModuleCallback callback)
{
  callbacks().push_back(callback);
  return static_cast<int>(callbacks().size());
}

bool startModules()
{
  const bool first = liveDevices == 0;
  if (first)
  {
    for (ModuleCallback callback : callbacks())
      callback(true);
  }
  ++liveDevices;
  return first;
}

bool stopModules()
{
  // A stop without a matching start would drive the count below zero and
  // stop the modules twice; it is ignored.
  if (liveDevices == 0)
    return true;
  if (--liveDevices != 0)
    return false;
  auto& list = callbacks();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    (*it)(false);
  return true;
}

} // namespace zorvex::core
