// Process entry: starts the platform, launches the shell and runs its main
// loop until the player quits.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DesktopShell.h"
#include "platform/Platform.h"
#include "render/RaceSceneManager.h"
#include "zorvex/collada/CResFileManager.h"
#ifdef DRIVON_HAVE_GL_DRIVER
#include "zorvex/video/opengl/CProgrammableGLDriver.h"
#endif

int main() {
    // The game data first: without it the game would start to a black
    // screen and never say why.
    std::string resources = platform::ResourceDir();
    if (!resources.empty() && resources.back() == '/') resources.pop_back();
    if (const std::string missing = desktop::CheckResources(resources); !missing.empty()) {
        std::fprintf(stderr, "Drivon: %s\n", missing.c_str());
        return 1;
    }
    if (!platform::Init()) {
        std::fprintf(stderr, "Drivon: %s\n", platform::LastError());
        return 1;
    }
#ifdef DRIVON_HAVE_GL_DRIVER
    zorvex::video::registerDesktopGLSLDriver();
#endif
    zorvex::collada::registerResFileManager();
    // The device makes the game's scene manager.
    registerRaceSceneManagerFactory();
    int code = 0;
    {
        desktop::PlatformHost host;
        desktop::DrivonAppDelegate delegate(host, resources);
        delegate.applicationDidFinishLaunching();
#ifndef DRIVON_HAVE_GL_DRIVER
        delegate.view().driverType = 0;  // no OpenGL driver in this build: the null driver
#endif
        if (!host.HasWindow()) {
            std::fprintf(stderr, "Drivon: %s\n", platform::LastError());
            code = 1;
        } else {
            code = desktop::RunMainLoop(delegate);
        }
    }
    platform::Shutdown();
    return code;
}
