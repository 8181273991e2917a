// Module start and stop callbacks.

#include "zorvex/core/moduleCallbacks.h"

#include <vector>

#include "zorvex/core/SAllocator.h"

namespace zorvex::core {

namespace {

using CallbackList = std::vector<ModuleCallback, SAllocator<ModuleCallback>>;

// Created on first use: registration happens from other units' static
// initialisers, whose order relative to this unit is unspecified. Never
// destroyed, so that a device ending during static destruction still finds
// the list.
CallbackList& callbacks()
{
  static CallbackList* list = new (memory::EMH_DEFAULT) CallbackList;
  return *list;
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
