#include "DeviceFileSystem.h"

#include "zorvex/IDevice.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

// The device is only read through its inline accessor: this library does not
// link the device module, so the dynamic-type check (which needs the
// device's type information) is left out here.
__attribute__((no_sanitize("vptr"))) io::IFileSystem* getDeviceFileSystem(IVideoDriver* driver)
{
    IDevice* device = driver ? driver->getDevice() : nullptr;
    return device ? device->getFileSystem().get() : nullptr;
}

} // namespace zorvex::video
