#pragma once
// The tests' recording video driver for fuzz targets that reach textures:
// its texture manager looks files up through the engine file system, as in
// the game, so texture names from the input travel the whole path.
#include <boost/intrusive_ptr.hpp>

#include "CRecordingVideoDriver.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CTextureManager.h"

namespace fuzzsupport {

inline testsupport::CRecordingVideoDriver* VideoDriver() {
    static testsupport::CRecordingVideoDriver* driver = [] {
        auto* made = new testsupport::CRecordingVideoDriver({64, 64});
        static boost::intrusive_ptr<zorvex::io::CFileSystem> files(new zorvex::io::CFileSystem());
        made->getTextureManager()->setFileSystem(files.get());
        return made;
    }();
    return driver;
}

// Forgets what one input left on the driver: recorded calls and textures.
inline void ForgetInput() {
    VideoDriver()->clearCalls();
    VideoDriver()->getTextureManager()->removeTextures(true);
}

} // namespace fuzzsupport
