/*
 * Walks from driver to device to file system without taking a reference; a missing link gives
 * null.
 */
#include "DeviceFileSystem.h"

#include "zorvex/IDevice.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

io::IFileSystem* getDeviceFileSystem(IVideoDriver* driver)
{
    IDevice* device = driver ? driver->getDevice() : nullptr;
    return device ? device->getFileSystem().get() : nullptr;
}

} // namespace zorvex::video
