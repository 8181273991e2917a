#pragma once
// Module start and stop callbacks: engine modules with process-wide state
// register a callback during static initialisation; the first live device
// starts them (in registration order), the last one stops them (in reverse).

namespace zorvex::core {

using ModuleCallback = void (*)(bool start);

// Appends a callback; returns the new number of callbacks.
int registerModuleCallback(ModuleCallback callback);
// Called by every device constructor; true when this was the first device.
bool startModules();
// Called by every device destructor; true when no device is left.
bool stopModules();

} // namespace zorvex::core
