#pragma once
// The file system of the device a driver belongs to (null without a device).
namespace zorvex::io {
class IFileSystem;
}
namespace zorvex::video {
class IVideoDriver;
io::IFileSystem* getDeviceFileSystem(IVideoDriver* driver);
} // namespace zorvex::video
